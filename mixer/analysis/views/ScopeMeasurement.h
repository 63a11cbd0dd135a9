// The oscilloscope's readout of the distance between its two rulers: time,
// sample count, frequency, the note of that frequency and, where it makes
// sense, a tempo. Rulers at the same place have no frequency: the readout
// then shows only the time and the count.
#pragma once

#include <functional>
#include <string>

// Truncated toward zero.
std::string FormatScopeSampleCount(double x);
// "%.2f" in s, ms, us or ns by the size of t.
std::string FormatScopeSeconds(double t);
// Of the period t: "22.0 Hz", "1.00 kHz"; empty when t is not a positive
// finite period.
std::string FormatScopeFrequency(double t);
// Of the period t: "60.00 bpm" for 1 to 1000 bpm, else empty.
std::string FormatScopeBpm(double t);

// The name of the note at a pitch in semitones above 27.5 Hz; asked only
// for a finite pitch at or above 0. May answer empty.
using NoteNamer = std::function<std::string(double pitch)>;

// "delta= 45.35ms, 2000 samples, 22.0 Hz[, note][, bpm]" for rulers at a
// and b samples; a rate that is not positive and finite counts as 44100.
std::string ScopeMeasurementText(double a, double b, double sampleRate, const NoteNamer& noteName);
