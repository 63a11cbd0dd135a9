#include "mixer/analysis/AnalysisValueRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace analysis {

float StepUp(float value) {
  const float up = std::ceil(value);
  return up == value ? value + 1.0f : up;
}

float StepDown(float value) {
  const float down = std::floor(value);
  return down == value ? value - 1.0f : down;
}

namespace {
float Hold(float value, float minimum, float maximum) {
  // Written so a NaN result falls to the minimum rather than leaking out.
  if (!(value >= minimum)) return minimum;
  if (value > maximum) return maximum;
  return value;
}
}  // namespace

float MouseTrackWarperPercentage::Warp(float value, float start, float current, float minimum, float maximum) {
  return Hold(value + (start - current) * 0.01f, minimum, maximum);
}

float MouseTrackWarperZoom::Warp(float value, float start, float current, float minimum, float maximum) {
  const double factor = (std::atan((start - current) * 0.01) + std::numbers::pi / 2) * 2 / std::numbers::pi;
  return Hold(static_cast<float>(value * factor), minimum, maximum);
}

std::string StringDisplayPercentage::Text(float value) {
  char text[128];
  std::snprintf(text, sizeof text, "%0.0f%%", static_cast<double>(value) * 100.0);
  return text;
}

std::string StringDisplayZoom::Text(float value) {
  char text[128];
  const double v = value;
  if (v >= 1.0)
    std::snprintf(text, sizeof text, "%0.2fx", v);
  else if (v >= 0.1)
    std::snprintf(text, sizeof text, "1 / %0.2fx", 1.0 / v);
  else if (v >= 0.01)
    std::snprintf(text, sizeof text, "1 / %0.1fx", 1.0 / v);
  else if (v >= 0.001)
    std::snprintf(text, sizeof text, "1 / %0.0fx", 1.0 / v);
  else
    text[0] = 0;
  return text;
}

std::string FormatTick(int32_t digits, double step, double value) {
  if (!std::isfinite(value)) return {};
  if (step >= 1.0) {
    // Truncation toward zero, held inside the 32-bit range it is shown in.
    const double whole = std::clamp(std::trunc(value), -2147483648.0, 2147483647.0);
    return std::to_string(static_cast<int32_t>(whole));
  }
  int precision = digits - 1;
  if (std::isfinite(step) && step > 0) precision += static_cast<int>(std::ceil(std::fabs(std::log10(step))));
  precision = std::clamp(precision, 0, 20);
  char text[128];
  std::snprintf(text, sizeof text, "%.*f", precision, value);
  return text;
}

}  // namespace analysis
