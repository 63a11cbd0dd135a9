#include "mixer/analysis/PitchDetector.h"

#include <cmath>

namespace analysis {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGateThreshold = 0.0009765625;        // 2^-10
constexpr double kGateClose = 0.3678794503211975;      // e^-1 in single precision
constexpr double kSqrtHalf = 0.7071067690849304;       // sqrt(1/2), single precision
constexpr double kSinEighthPi = 0.3826834261417389;    // sin(pi/8), single precision
constexpr double kCosEighthPi = 0.9238795042037964;    // cos(pi/8), single precision
constexpr double kCentsPerNeper = 1731.2340490667561;  // 1200 / ln 2
constexpr uint32_t kSilenceClear = 22050;

}  // namespace

double PitchSpread(double variance, double period) {
  const double spread = std::log(std::sqrt(variance) * kCentsPerNeper / period);
  if (spread > 16.0) return 16.0;
  if (spread >= 1.0) return spread;
  return 1.0;  // also for a zero jitter (minus infinity) and NaN
}

void PitchDetector::Init(double sampleRate) {
  *this = PitchDetector{};
  tracker.b0 = 0.08966060458566984;
  tracker.a1 = -0.8206787908286604;
  SetSampleRate(sampleRate);
}

void PitchDetector::ComputeConditioner(double fs) {
  const double twoFs = 2.0 * fs;
  hpGain = twoFs / (twoFs + 16.0 * kPi);
  hpFeedback = (16.0 * kPi - twoFs) / (twoFs + 16.0 * kPi);
  gateB = 1.0 / (twoFs * 0.03125 + 1.0);
  gateDecay = 2.0 * gateB - 1.0;
  gateHold = 1.0 - gateB;
  const double w0 = 2.0 * kPi * 128.0;
  const double k = w0 * std::cos(2.0 * kPi * 64.0 / fs) / std::sin(2.0 * kPi * 64.0 / fs);
  const double inv4Pi = 1.0 / (4.0 * kPi);
  const double d = (k * k + w0 * w0) * inv4Pi + 128.0 * k;
  fadeB0 = w0 * w0 * inv4Pi / d;
  fadeB1 = 2.0 * fadeB0;
  fadeA1 = -2.0 * (k * k - w0 * w0) * inv4Pi / d;
  fadeA2 = 1.0 - 2.0 * 128.0 * k / d;
}

void BandPassCascade::Compute(double fs) {
  const double w1 = 2.0 * kPi * 14.8651 / fs;
  const double w2 = 2.0 * kPi * 9133.11 / fs;
  struct Section {
    bool highPass;
    double w;
    double factor;
  };
  const Section sections[kSections] = {
      {true, w1, kSqrtHalf}, {false, w2, kSinEighthPi}, {true, w1, kCosEighthPi}, {false, w2, kCosEighthPi}};
  for (int i = 0; i < kSections; ++i) {
    const double c = std::cos(sections[i].w);
    const double alpha = std::sin(sections[i].w) * sections[i].factor;
    const double norm = 1.0 + alpha;
    if (sections[i].highPass) {
      b0[i] = b2[i] = ((1.0 + c) / 2.0) / norm;
      b1[i] = -2.0 * b0[i];
    } else {
      b0[i] = b2[i] = ((1.0 - c) / 2.0) / norm;
      b1[i] = 2.0 * b0[i];
    }
    a1[i] = -2.0 * c / norm;
    a2[i] = (1.0 - alpha) / norm;
  }
}

void PitchDetector::SetSampleRate(double fs) {
  ComputeConditioner(fs);
  bandPass.Compute(fs);
  const double twoFs = 2.0 * fs;
  tiltLpGain = 14.0 * kPi / (twoFs + 14.0 * kPi);
  tiltHpGain = twoFs / (twoFs + 14.0 * kPi);
  tiltFeedback = (14.0 * kPi - twoFs) / (twoFs + 14.0 * kPi);
  const double w = 28.0 * kPi;
  const double k = w * std::cos(14.0 * kPi / fs) / std::sin(14.0 * kPi / fs);
  comparator.hpGain = k / (k + w);
  comparator.envGain = w / (k + w);
  comparator.feedback = 1.0 - 2.0 * k / (k + w);
  comparator.threshold = 0.3819660112501052;
}

void PitchDetectorState::Init() { *this = PitchDetectorState{}; }

void PitchDetectorState::ClearTracker() {
  sampleCounter = 0;
  lastEdge = 0;
  for (uint32_t& i : intervals) i = 0;
  count = 0;
  mode = 0;
  period = 0;
  periodSmooth1 = periodSmooth2 = 0;
  variance = 0;
  varianceSmooth1 = varianceSmooth2 = 0;
  hasData = false;
}

void PitchDetectorState::ClearFilters() {
  tiltLow = tiltHigh = 0;
  previousSquare = 0;
  for (int i = 0; i < 4; ++i) s1[i] = s2[i] = 0;
  used = false;
  high = false;
  comparatorHp = comparatorPower = 0;
}

void PitchDetectorState::Reset() {
  ClearFilters();
  hpState = holdEnvelope = fade1 = fade2 = 0;
  active = false;
  if (hasData) ClearTracker();
  processed = false;
}

void PitchDetector::Condition(const float* samples, uint32_t n, PitchDetectorState& state) const {
  for (uint32_t i = 0; i < n; ++i) state.block[i] = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    const double x = samples[i];
    const double y = hpGain * x + state.hpState;
    state.hpState = -hpGain * x - hpFeedback * y;
    bool open = true;
    if (std::fabs(y) > kGateThreshold) {
      state.holdEnvelope = gateHold;
    } else {
      const double e = state.holdEnvelope;
      state.holdEnvelope = -(gateDecay * e);
      if (e <= kGateClose) {
        open = false;
        if (state.active) {
          state.fade1 = state.fade2 = 0;
          state.holdEnvelope = 0;
          state.active = false;
        }
      }
    }
    if (!open) continue;
    state.active = true;
    const double c = fadeB0 + state.fade1;
    state.fade1 = fadeB1 - fadeA1 * c + state.fade2;
    state.fade2 = fadeB0 - fadeA2 * c;
    state.block[i] = y * c;
  }
}

void BandPassCascade::Process(double* block, uint32_t n, PitchDetectorState& state) const {
  for (int s = 0; s < kSections; ++s) {
    double s1 = state.s1[s], s2 = state.s2[s];
    for (uint32_t i = 0; i < n; ++i) {
      const double x = block[i];
      const double y = b0[s] * x + s1;
      s1 = b1[s] * x - a1[s] * y + s2;
      s2 = b2[s] * x - a2[s] * y;
      block[i] = y;
    }
    state.s1[s] = s1;
    state.s2[s] = s2;
  }
  state.used = true;
}

void EdgeComparator::Process(double* block, uint32_t n, PitchDetectorState& state) const {
  for (uint32_t i = 0; i < n; ++i) {
    const double x = block[i];
    const double y = hpGain * x + state.comparatorHp;
    state.comparatorHp = -hpGain * x - feedback * y;
    const double d = envGain * y * y;
    const double power = d + state.comparatorPower;
    state.comparatorPower = d - feedback * power;
    const bool strong = y * y > threshold * power;
    double out;
    if (y > 0) {
      if (state.high || strong) {
        state.high = true;
        out = 1;
      } else {
        out = 0;
      }
    } else if (!state.high) {
      out = 0;
    } else if (strong) {
      state.high = false;
      out = 0;
    } else {
      out = 1;
    }
    block[i] = out;
  }
}

bool PeriodTracker::Lock(PitchDetectorState& s, const double* values, int n, double limit, int32_t mode) const {
  if (s.count < 5) return false;
  double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    sum += values[i];
    squares += values[i] * values[i];
  }
  const double m = sum / n;
  const double v = squares / n - m * m;
  if (v > limit) return false;
  s.mode = mode;
  s.count = 0;
  s.period = m;
  s.variance = v;
  s.periodSmooth1 = s.periodSmooth2 = (1.0 - b0) * m;
  s.varianceSmooth1 = s.varianceSmooth2 = (1.0 - b0) * v;
  return true;
}

bool PeriodTracker::TryLockSingle(PitchDetectorState& s) const {
  const double v[5] = {double(s.intervals[0]), double(s.intervals[1]), double(s.intervals[2]),
                       double(s.intervals[3]), double(s.intervals[4])};
  return Lock(s, v, 5, 8.0, 1);
}

bool PeriodTracker::TryLockPairs(PitchDetectorState& s) const {
  const uint32_t* i = s.intervals;
  const double v[4] = {double(i[0]) + i[1], double(i[1]) + i[2], double(i[2]) + i[3], double(i[3]) + i[4]};
  return Lock(s, v, 4, 4.0, 2);
}

bool PeriodTracker::TryLockTriples(PitchDetectorState& s) const {
  const uint32_t* i = s.intervals;
  const double v[3] = {double(i[0]) + i[1] + i[2], double(i[1]) + i[2] + i[3], double(i[2]) + i[3] + i[4]};
  return Lock(s, v, 3, 2.0, 3);
}

void PeriodTracker::Smooth(PitchDetectorState& s, double x, double d) const {
  double y1 = b0 * x + s.periodSmooth1;
  s.periodSmooth1 = b0 * x - a1 * y1;
  double y2 = b0 * y1 + s.periodSmooth2;
  s.periodSmooth2 = b0 * y1 - a1 * y2;
  s.period = y2;
  y1 = b0 * d + s.varianceSmooth1;
  s.varianceSmooth1 = b0 * d - a1 * y1;
  y2 = b0 * y1 + s.varianceSmooth2;
  s.varianceSmooth2 = b0 * y1 - a1 * y2;
  s.variance = y2;
}

bool PeriodTracker::TrackSingle(PitchDetectorState& s) const {
  double x = s.intervals[0];
  double d = (x - s.period) * (x - s.period);
  if (d > 8.0 && d > 16.0 * s.variance) {
    x *= 0.5;
    d = (x - s.period) * (x - s.period);
    if (d > 4.0 && d > 11.3137085 * s.variance) return false;
  }
  s.mode = 1;
  s.count = 0;
  Smooth(s, x, d);
  return true;
}

bool PeriodTracker::TrackPairs(PitchDetectorState& s) const {
  const double x = double(s.intervals[0]) + s.intervals[1];
  const double d = (x - s.period) * (x - s.period);
  if (d > 4.0 && d > 8.0 * s.variance) return false;
  s.mode = 2;
  s.count = 0;
  Smooth(s, x, d);
  return true;
}

bool PeriodTracker::TrackTriples(PitchDetectorState& s) const {
  const double x = double(s.intervals[0]) + s.intervals[1] + s.intervals[2];
  const double d = (x - s.period) * (x - s.period);
  if (d > 2.0 && d > 2.0 * s.variance) return false;
  s.mode = 3;
  s.count = 0;
  Smooth(s, x, d);
  return true;
}

void PeriodTracker::Update(PitchDetectorState& s) const {
  switch (s.mode) {
    case 0:
      if (!TryLockSingle(s) && !TryLockPairs(s)) TryLockTriples(s);
      return;
    case 1:
    case 2:
    case 3: {
      const bool held = s.mode == 1 ? TrackSingle(s) : s.mode == 2 ? TrackPairs(s) : TrackTriples(s);
      if (!held) {
        s.mode = 4;
        s.count = 0;
      }
      return;
    }
    default:
      if (TrackSingle(s) || TrackPairs(s) || TrackTriples(s)) return;
      if (s.count >= 16) {
        s.mode = 0;
        s.count = 0;
        s.variance = 0;
        s.period = 0;
        s.periodSmooth1 = s.periodSmooth2 = 0;
        s.varianceSmooth1 = s.varianceSmooth2 = 0;
      }
      return;
  }
}

void PeriodTracker::Process(double* block, uint32_t n, PitchDetectorState& s) const {
  for (uint32_t i = 0; i < n; ++i) {
    if (block[i] == 1.0) {
      const uint32_t position = s.sampleCounter + i;
      for (uint32_t k = PitchDetectorState::kIntervals - 1; k > 0; --k) s.intervals[k] = s.intervals[k - 1];
      s.intervals[0] = position - s.lastEdge;
      s.lastEdge = position;
      if (s.intervals[0] != 0) ++s.count;
      Update(s);
    }
    block[i] = s.period;
  }
  if (n > 0) {
    s.sampleCounter += n;
    s.hasData = true;
  }
  if (s.sampleCounter - s.lastEdge > kSilenceClear && s.hasData) s.ClearTracker();
}

double* PitchDetector::Process(const float* samples, uint32_t count, PitchDetectorState& state) const {
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = count - done < PitchDetectorState::kBlock ? count - done : PitchDetectorState::kBlock;
    Condition(samples + done, n, state);
    done += n;
    if (!state.active) {
      state.ClearFilters();
      if (state.hasData) state.ClearTracker();
      state.processed = true;
      continue;
    }
    bandPass.Process(state.block, n, state);
    for (uint32_t i = 0; i < n; ++i) {
      const double x = state.block[i];
      const double y1 = tiltLpGain * x + state.tiltLow;
      state.tiltLow = tiltLpGain * x - tiltFeedback * y1;
      const double y2 = tiltHpGain * y1 + state.tiltHigh;
      state.tiltHigh = -tiltHpGain * y1 - tiltFeedback * y2;
      state.block[i] = y2;
    }
    comparator.Process(state.block, n, state);
    for (uint32_t i = 0; i < n; ++i) {
      const double q = state.block[i];
      state.block[i] = (q > 0 && state.previousSquare <= 0) ? 1.0 : 0.0;
      state.previousSquare = q;
    }
    tracker.Process(state.block, n, state);
    state.processed = true;
  }
  return state.block;
}

}  // namespace analysis
