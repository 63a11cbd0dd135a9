// The tuner's pitch arithmetic: note letters and the split of a pitch in
// cents above C0 into note, octave and deviation.
#pragma once

#include <cstdint>

struct NotePitch {
  int32_t fNote;      // 0 (C) .. 11 (B)
  int32_t fOctave;    // C0's octave is 0
  double fDeviation;  // cents from the note, −50 .. +50
};

// The ratio of C0 to A4, 2^(−57/12).
inline constexpr double kC0PerA4 = 0.03716272234383503;

// The letter C..B (0..6) of a semitone; a negative remainder gives 7.
int32_t NoteLetterIndex(int32_t semitone);
// The note nearest to the pitch (halves away from zero) and the deviation
// from it; octaves by floor division.
NotePitch SplitCents(double cents);
// The pitch of a frequency in cents above C0, for a given A4 reference.
double CentsAboveC0(double frequency, double reference);
