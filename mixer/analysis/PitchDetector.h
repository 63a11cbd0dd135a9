// The tuner's time-domain pitch detector: a gated high-pass conditioner
// with a soft fade-in, a band-pass cascade, a tilt towards the fundamental,
// a square wave with an amplitude hysteresis, its rising edges, and a small
// tracker that locks on one, two or three edge intervals per period. The
// coefficients for one sample rate live in PitchDetector, the running state
// of one signal in PitchDetectorState. Double precision throughout; no
// allocation on the signal path.
#pragma once

#include <cstdint>

namespace analysis {

struct PitchDetectorState;

struct BandPassCascade {
  static constexpr int kSections = 4;
  // Coefficients of each section (index = section); one spare slot per row.
  double b0[5] = {};
  double b1[5] = {};
  double b2[5] = {};
  double a1[5] = {};
  double a2[5] = {};

  void Compute(double sampleRate);
  void Process(double* block, uint32_t n, PitchDetectorState& state) const;
};

struct EdgeComparator {
  double hpGain = 0;
  double envGain = 0;
  double feedback = 0;
  double threshold = 0;

  // Turns the block into the square wave (0 or 1 per sample).
  void Process(double* block, uint32_t n, PitchDetectorState& state) const;
};

struct PeriodTracker {
  double b0 = 0;
  double a1 = 0;

  void Process(double* block, uint32_t n, PitchDetectorState& state) const;
  void Update(PitchDetectorState& state) const;
  bool TryLockSingle(PitchDetectorState& state) const;
  bool TryLockPairs(PitchDetectorState& state) const;
  bool TryLockTriples(PitchDetectorState& state) const;
  bool TrackSingle(PitchDetectorState& state) const;
  bool TrackPairs(PitchDetectorState& state) const;
  bool TrackTriples(PitchDetectorState& state) const;

 private:
  bool Lock(PitchDetectorState& state, const double* values, int n, double limit, int32_t mode) const;
  void Smooth(PitchDetectorState& state, double x, double d) const;
};

struct PitchDetector {
  // Conditioner
  double hpGain = 0;
  double hpFeedback = 0;
  double gateB = 0;
  double gateDecay = 0;
  double gateHold = 0;
  double fadeB0 = 0;
  double fadeB1 = 0;
  double fadeA1 = 0;
  double fadeA2 = 0;
  BandPassCascade bandPass;
  EdgeComparator comparator;
  PeriodTracker tracker;
  // Tilt filter
  double tiltLpGain = 0;
  double tiltHpGain = 0;
  double tiltFeedback = 0;

  void Init(double sampleRate);
  void SetSampleRate(double sampleRate);
  // Runs the chain over count samples in blocks of at most 32; answers the
  // state's block buffer.
  double* Process(const float* samples, uint32_t count, PitchDetectorState& state) const;

  void ComputeConditioner(double sampleRate);
  void Condition(const float* samples, uint32_t n, PitchDetectorState& state) const;
};

struct PitchDetectorState {
  static constexpr uint32_t kBlock = 32;
  static constexpr uint32_t kIntervals = 8;

  double tiltLow = 0;
  double tiltHigh = 0;
  double block[kBlock] = {};
  double previousSquare = 0;
  // Conditioner
  double hpState = 0;
  double holdEnvelope = 0;
  double fade1 = 0;
  double fade2 = 0;
  bool active = false;
  // Band-pass
  double s1[4] = {};
  double s2[4] = {};
  bool used = false;
  // Comparator
  bool high = false;
  double comparatorHp = 0;
  double comparatorPower = 0;
  // Period tracker
  uint32_t sampleCounter = 0;
  uint32_t lastEdge = 0;
  uint32_t intervals[kIntervals] = {};
  uint32_t count = 0;
  int32_t mode = 0;  // 0 search, 1..3 locked, 4 lost
  double period = 0;
  double periodSmooth1 = 0;
  double periodSmooth2 = 0;
  double variance = 0;
  double varianceSmooth1 = 0;
  double varianceSmooth2 = 0;
  bool hasData = false;
  bool processed = false;

  void Init();
  void Reset();
  void ClearTracker();
  void ClearFilters();
};

// The spread readout: ln of the period jitter in cents, clamped to 1..16.
double PitchSpread(double variance, double period);

}  // namespace analysis
