// The sample clock of a simulated FireWire unit. It runs on the unit's own
// oscillator (the nominal rate with its drift) until the unit is clocked
// from the host's stream; then it follows the frames the unit hears, as
// the unit's clock recovery does: every frame is presented at its
// timestamp, so the host's timestamps carry the rate the unit must play
// and sample at. The clock measures the spacing of consecutive heard
// frames (its frequency) and pulls its own sampling instants onto the
// heard presentation instants (its phase), a little with every frame, so a
// host that sends at another rate than the oscillator's is followed
// without a slip. Back on its own clock it runs at the oscillator's rate
// again from the next frame on.
//
// Times are offset ticks (24.576 MHz) from the bus's cycle 0, as in
// UnitStreams; frames are counted from the stream's start.
#pragma once

#include <cstdint>

namespace hardware {

class SampleClock {
 public:
  static constexpr int64_t kTicksPerSecond = 24576000;
  // How far the recovered rate may lie from the oscillator's (a unit
  // cannot follow a stream much faster or slower than its own range).
  static constexpr double kLockRange = 0.02;
  // The loop's reach per heard frame: 1/256 of the measured spacing error,
  // 1/512 of the phase error.
  static constexpr double kFrequencyFrames = 256;
  static constexpr double kPhaseFrames = 512;

  SampleClock() = default;
  SampleClock(int64_t startTicks, double oscillatorHz);

  // The instant frame `frame` is sampled (and played).
  double TimeOf(uint64_t frame) const;
  // The frame, with its fraction, whose instant `ticks` is.
  double FrameAt(double ticks) const;
  // The oscillator's place at `ticks`, in its own periods since the start
  // (what a signal timed by the oscillator has reached then).
  double OscillatorPosition(double ticks) const;

  // Follows the host's frames (or goes back to the oscillator) from frame
  // `next` on, the first frame not sampled yet.
  void Follow(bool on, uint64_t next);
  bool Following() const { return fFollow; }
  // A frame the host presents at `ticks`, heard while frame `next` is the
  // first not sampled yet; ignored while not following.
  void Heard(double ticks, uint64_t next);

  // The period in ticks and the rate in Hz the clock runs at now.
  double PeriodTicks() const { return fPeriod; }
  double Hz() const { return static_cast<double>(kTicksPerSecond) / fPeriod; }
  double OscillatorHz() const { return fOscillatorHz; }
  // Whether any frame's instant has left the oscillator's grid.
  bool Retimed() const { return fRetimed; }

 private:
  // From frame `next` on: instants `shift` ticks later, at `period`.
  void Reanchor(uint64_t next, double period, double shift);

  int64_t fStart = 0;
  double fOscillatorHz = 48000;
  double fOscillatorPeriod = static_cast<double>(kTicksPerSecond) / 48000;
  double fPeriod = fOscillatorPeriod;
  bool fRetimed = false;
  uint64_t fAnchorFrame = 0;
  double fAnchorTicks = 0;
  bool fFollow = false;
  bool fHeard = false;
  double fLastHeard = 0;
};

}  // namespace hardware
