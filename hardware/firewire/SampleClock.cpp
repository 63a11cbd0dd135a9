#include "hardware/firewire/SampleClock.h"

#include <algorithm>
#include <cmath>

namespace hardware {

SampleClock::SampleClock(int64_t startTicks, double oscillatorHz)
    : fStart(startTicks),
      fOscillatorHz(oscillatorHz),
      fOscillatorPeriod(static_cast<double>(kTicksPerSecond) / oscillatorHz),
      fPeriod(fOscillatorPeriod) {}

double SampleClock::TimeOf(uint64_t frame) const {
  // On the oscillator's grid the instants come from the start alone, so a
  // long stream gathers no rounding.
  if (!fRetimed) return static_cast<double>(fStart) + static_cast<double>(frame) * kTicksPerSecond / fOscillatorHz;
  const double frames = frame >= fAnchorFrame ? static_cast<double>(frame - fAnchorFrame)
                                              : -static_cast<double>(fAnchorFrame - frame);
  return fAnchorTicks + frames * fPeriod;
}

double SampleClock::FrameAt(double ticks) const {
  if (!fRetimed) return (ticks - static_cast<double>(fStart)) * fOscillatorHz / kTicksPerSecond;
  return static_cast<double>(fAnchorFrame) + (ticks - fAnchorTicks) / fPeriod;
}

double SampleClock::OscillatorPosition(double ticks) const {
  return (ticks - static_cast<double>(fStart)) * fOscillatorHz / kTicksPerSecond;
}

void SampleClock::Reanchor(uint64_t next, double period, double shift) {
  fAnchorTicks = TimeOf(next) + shift;
  fAnchorFrame = next;
  fPeriod = period;
  fRetimed = true;
}

void SampleClock::Follow(bool on, uint64_t next) {
  if (on == fFollow) return;
  fFollow = on;
  fHeard = false;
  // Back on the oscillator: its rate from the next frame on, at the phase
  // the clock had reached.
  if (!on && fRetimed) Reanchor(next, fOscillatorPeriod, 0);
}

void SampleClock::Heard(double ticks, uint64_t next) {
  if (!fFollow) return;
  double period = fPeriod;
  if (fHeard) {
    // Only the spacing of two frames in a row tells the rate: a frame the
    // host left out, or a jump of its stream, is no measure of it.
    const double gap = ticks - fLastHeard;
    if (gap > 0.5 * fPeriod && gap < 1.5 * fPeriod) period += (gap - fPeriod) / kFrequencyFrames;
  }
  fHeard = true;
  fLastHeard = ticks;
  period = std::clamp(period, fOscillatorPeriod * (1 - kLockRange), fOscillatorPeriod * (1 + kLockRange));
  // The heard instant against the nearest own one: a later heard instant
  // moves the own instants later.
  const double at = FrameAt(ticks);
  const double phase = (at - std::round(at)) * fPeriod;
  Reanchor(next, period, phase / kPhaseFrames);
}

}  // namespace hardware
