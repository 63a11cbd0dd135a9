#include "mixer/analysis/views/AnalysisTicks.h"

#include <cmath>
#include <cstdio>

#include "mixer/analysis/AnalysisValueRules.h"
#include "mixer/controls/graph/GraphPane.h"

namespace {

// More ticks than any screen has pixels for means the inputs were wrong.
constexpr double kMostTicks = 4096;

bool Usable(double v) { return std::isfinite(v) && v > 0; }

// first, n of the ticks on multiples of step within lo..hi; false when none.
bool TickSpan(double lo, double hi, double step, double& first, long& n) {
  if (!Usable(step) || !std::isfinite(lo) || !std::isfinite(hi)) return false;
  first = std::ceil(lo / step) * step;
  const double count = std::round((std::floor(hi / step) * step - first) / step);
  if (!std::isfinite(count) || count < 0 || count > kMostTicks) return false;
  n = static_cast<long>(count);
  return true;
}

float XPixel(const GraphPane& pane, float position) { return pane.fCanvasWidth * pane.fX.Map(position); }
float YPixel(const GraphPane& pane, float position) { return pane.fCanvasHeight * (1.0f - pane.fY.Map(position)); }

void Append(std::vector<AxisTick>& ticks, float position, float pixel, std::string label) {
  if (std::isfinite(pixel)) ticks.push_back(AxisTick{position, pixel, std::move(label)});
}

}  // namespace

double ScopeSampleRate(double rate) { return Usable(rate) ? rate : 44100.0; }

double PowerOfTen(int n) {
  double v = 1;
  for (int i = 0; i < std::abs(n); ++i) v *= 10;
  return n < 0 ? 1 / v : v;
}

void BuildSampleTicks(const GraphPane& pane, uint32_t maxCount, std::vector<AxisTick>& ticks) {
  ticks.clear();
  const double lo = pane.fX.lo, hi = pane.fX.hi, range = hi - lo;
  if (!Usable(range)) return;
  const double base = std::pow(10.0, std::floor(std::log10(range)));
  double step = base;
  for (double d : {10.0, 5.0, 2.0, 1.0, 0.5, 0.2, 0.1})
    if (maxCount > range / base * d) {
      step = base / d;
      break;
    }
  double first;
  long n;
  if (!TickSpan(lo, hi, step, first, n)) return;
  for (long i = 0; i <= n; ++i) {
    const double position = first + i * step;
    Append(ticks, static_cast<float>(position), XPixel(pane, static_cast<float>(position)),
           analysis::FormatTick(1, step, position));
  }
}

void BuildSecondsTicks(const GraphPane& pane, uint32_t maxCount, double sampleRate, std::vector<AxisTick>& ticks,
                       double& stepOut) {
  ticks.clear();
  stepOut = 0;
  sampleRate = ScopeSampleRate(sampleRate);
  const double lo = pane.fX.lo / sampleRate, hi = pane.fX.hi / sampleRate, range = std::fabs(hi - lo);
  if (!Usable(range)) return;
  const int p = static_cast<int>(std::floor(std::log10(range)));
  double step = PowerOfTen(p);
  const double o = range / step;
  if (maxCount > o * 10)
    step = PowerOfTen(p - 1);
  else if (maxCount > o * 5)
    step = 2 * PowerOfTen(p - 1);
  else if (maxCount > o * 2)
    step = 5 * PowerOfTen(p - 1);
  double first;
  long n;
  if (!TickSpan(lo, hi, step, first, n)) return;
  for (long i = 0; i <= n; ++i) {
    const double t = std::round((i * step + first) / step) * step;
    const float position = static_cast<float>(sampleRate * t);
    Append(ticks, position, XPixel(pane, position), FormatTimeTick(t, step));
  }
  stepOut = step;
}

void BuildAmplitudeTicks(const GraphPane& pane, uint32_t maxCount, float paneTop, std::vector<AxisTick>& ticks) {
  ticks.clear();
  const double lo = pane.fY.lo, hi = pane.fY.hi, range = hi - lo;
  if (!Usable(range)) return;
  const double base = std::pow(10.0, std::floor(std::log10(range)));
  double step = base;
  int digits = 1;
  const double divisors[] = {10, 4, 2, 1};
  const int digitCounts[] = {1, 2, 1, 1};
  for (int i = 0; i < 4; ++i)
    if (maxCount > range / base * divisors[i]) {
      step = base / divisors[i], digits = digitCounts[i];
      break;
    }
  double first;
  long n;
  if (!TickSpan(lo, hi, step, first, n)) return;
  for (long j = 0; j <= n; ++j) {
    const double position = j * step + first;
    Append(ticks, static_cast<float>(position), YPixel(pane, static_cast<float>(position)) + paneTop,
           analysis::FormatTick(digits, step, position));
  }
}

void BuildXYAxisTicks(const GraphPane& pane, uint32_t maxCount, bool vertical, std::vector<AxisTick>& ticks) {
  ticks.clear();
  const LogScale& axis = vertical ? pane.fY : pane.fX;
  if (!std::isfinite(axis.lo) || !std::isfinite(axis.hi)) return;
  const double lo = std::fmax(axis.lo, -1.0), hi = std::fmin(axis.hi, 1.0), span = hi - lo;
  if (!Usable(span)) return;
  double step = PowerOfTen(static_cast<int>(std::floor(std::log10(span))));
  int digits = 1;
  const double divisors[] = {10, 4, 2, 1};
  const int digitCounts[] = {1, 2, 1, 1};
  for (int i = 0; i < 4; ++i)
    if (maxCount > span / step * divisors[i]) {
      step = step / divisors[i], digits = digitCounts[i];
      break;
    }
  double first;
  long n;
  if (!TickSpan(lo, hi, step, first, n)) return;
  for (long j = 0; j <= n; ++j) {
    const float value = static_cast<float>(first + j * step);
    Append(ticks, value, vertical ? YPixel(pane, value) : XPixel(pane, value), analysis::FormatTick(digits, step, value));
  }
}

std::string FormatTimeTick(double t, double step) {
  const double a = std::fabs(t);
  double scale = 1;
  const char* unit = "s";
  if (a >= 1) {
  } else if (a >= 0.001) {
    scale = 1e3, unit = "ms";
  } else if (a >= 1e-6) {
    scale = 1e6, unit = "us";
  } else if (a >= 1e-9) {
    scale = 1e9, unit = "ns";
  }
  const double scaledT = t * scale, scaledStep = step * scale;
  char text[64];
  if (!std::isfinite(scaledT)) return {};
  // The origin reads as a bare 0 in seconds, whatever the step.
  if (scaledT == 0) return std::string("0") + unit;
  if (scaledStep >= 1) {
    std::snprintf(text, sizeof text, "%d%s", static_cast<int>(std::fmax(std::fmin(scaledT, 2147483647.0), -2147483648.0)), unit);
  } else {
    int digits = Usable(scaledStep) ? static_cast<int>(std::ceil(std::fabs(std::log10(scaledStep)))) : 0;
    if (digits > 20) digits = 20;
    std::snprintf(text, sizeof text, "%.*f%s", digits, scaledT, unit);
  }
  return text;
}
