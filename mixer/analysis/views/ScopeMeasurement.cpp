#include "mixer/analysis/views/ScopeMeasurement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mixer/analysis/views/AnalysisTicks.h"

std::string FormatScopeSampleCount(double x) {
  if (!std::isfinite(x)) return {};
  return std::to_string(static_cast<long long>(std::clamp(std::trunc(x), -9.0e18, 9.0e18)));
}

std::string FormatScopeSeconds(double t) {
  if (!std::isfinite(t)) return {};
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
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%s", t * scale, unit);
  return text;
}

std::string FormatScopeFrequency(double t) {
  const double f = 1.0 / t;
  if (!std::isfinite(f) || !(t > 0)) return {};
  char text[64];
  if (f < 1000)
    std::snprintf(text, sizeof text, "%.1f Hz", f);
  else
    std::snprintf(text, sizeof text, "%.2f kHz", f / 1000);
  return text;
}

std::string FormatScopeBpm(double t) {
  const double b = 60.0 / t;
  if (!(b >= 1 && b < 1000)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.2f bpm", b);
  return text;
}

std::string ScopeMeasurementText(double a, double b, double sampleRate, const NoteNamer& noteName) {
  static const double kLn2 = std::log(2.0);
  const double d = std::fabs(b - a);
  // The period in single precision, as the readout has always shown it
  // (2000 samples at 44.1 kHz read 22.0 Hz).
  const float t = static_cast<float>(d) / static_cast<float>(ScopeSampleRate(sampleRate));
  std::string text = "delta= " + FormatScopeSeconds(t) + ", " + FormatScopeSampleCount(d) + " samples";
  const std::string frequency = FormatScopeFrequency(t);
  if (frequency.empty()) return text;
  text += ", " + frequency;
  const double pitch = 12.0 * std::log((1.0 / t) / 27.5) / kLn2;
  if (noteName && std::isfinite(pitch) && pitch >= 0) {
    const std::string note = noteName(pitch);
    if (!note.empty()) text += ", " + note;
  }
  const std::string bpm = FormatScopeBpm(t);
  if (!bpm.empty()) text += ", " + bpm;
  return text;
}
