// The fixed-point words of the USB interfaces' DSP, computed on the host
// from console values (dB, Hz, ms, ratios, pan and width). Double precision
// throughout, except the steps the DSP's own design narrows to single
// precision; every word is saturated (see Saturate).
#pragma once

#include <array>
#include <cstdint>

namespace Pennaplex::dsp {

using Word = uint32_t;

// Clamps to [-2^31, 2^31 - 1] (NaN to -2^31), then truncates toward zero;
// the result's bit pattern as the DSP takes it.
Word Saturate(double x);
// Adds 0.5 to positive values and -0.5 to others, then saturates.
Word RoundHalfAway(double x);
// 2^(dB × 0.166096404744368).
double DbToGain(double dB);
// Frequencies at or below 20 Hz (and NaN) count as 20, at or above 20000 as
// 20000.
double ClampFrequency(double hz);

// The one-pole coefficient of a 10 ms time constant at a sixteenth of the
// rate, written to every rate-dependent smoothing parameter.
Word SmoothingWord(double rate);
Word SineFrequencyWord(double hz, double rate);
// A generator level in Q1.31.
Word LevelWord(double dB);

// Four Q3.29 words in the order even-to-left, odd-to-left, even-to-right,
// odd-to-right.
std::array<Word, 4> InputMatrixWords(double trimEvenDb, double trimOddDb, double width, bool stereo, bool midSide,
                                     bool oddIsMidOrLeft, bool invertEven, bool invertOdd);
// Left and right Q3.29 gains of a mono input's send.
std::array<Word, 2> MonoSendWords(double busGain, bool busMuted, double sendGain, double pan, bool inputMuted,
                                  bool inputSolo, bool anySolo);
// A stereo pair's send, in the order left-to-left, left-to-right,
// right-to-left, right-to-right.
std::array<Word, 4> StereoSendWords(double busGain, bool busMuted, double sendGain, double balance, double width,
                                    bool balanceMode, bool inputMuted, bool inputSolo, bool anySolo);

// The pole angle of second-order section `section` of an order-`order`
// pass filter (its sine is the section's damping).
double PassSectionAngle(uint32_t order, uint32_t section);
// Three sections {k, cos, mode} of a pass filter: mode 1 second order, 0
// first order, -1 unused or disabled.
std::array<Word, 9> PassFilterWords(double freqHz, uint32_t order, bool enabled, double rate);
// Frequency (Q20.12), gain (Q6.26) and bandwidth (Q6.26) of a band.
std::array<Word, 3> BandWords(double freqHz, double gainDb, double q, uint32_t type, bool enabled, double rate);
std::array<Word, 5> ShelfWords(bool lowShelf, double freqHz, double gainDb, double q, uint32_t type, bool enabled,
                               double rate);
// Threshold, knee, slope, attack, release, bypass and the two make-up
// stages (at most 24 dB in the first).
std::array<Word, 8> CompressorWords(double thresholdDb, double kneeDb, double ratio, double makeupDb, double attackMs,
                                    double releaseMs, bool enabled, double rate);
std::array<Word, 4> TimeConstantWords(double aMs, double bMs, double cMs, double rate);

}  // namespace Pennaplex::dsp
