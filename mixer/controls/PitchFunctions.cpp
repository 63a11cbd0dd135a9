#include "mixer/controls/PitchFunctions.h"

#include <cmath>

int32_t NoteLetterIndex(int32_t semitone) {
  static constexpr int32_t kLetters[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  const int32_t r = semitone % 12;
  return r < 0 ? 7 : kLetters[r];
}

NotePitch SplitCents(double cents) {
  const double nearest = std::round(cents * 0.01);
  const int32_t n = static_cast<int32_t>(nearest);
  NotePitch pitch{};
  pitch.fDeviation = cents - nearest * 100;
  const int32_t r = n % 12;
  pitch.fNote = r < 0 ? r + 12 : r;
  pitch.fOctave = n / 12 - (r < 0 ? 1 : 0);
  return pitch;
}

double CentsAboveC0(double frequency, double reference) {
  return 1200.0 * std::log2(frequency / (reference * kC0PerA4));
}
