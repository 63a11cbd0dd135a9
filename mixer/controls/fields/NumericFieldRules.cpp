#include "mixer/controls/fields/NumericFieldRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/items/LocalizedString.h"
#include "mixer/analysis/AnalysisValueRules.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

UString Bytes(const char* text) { return UString(text, UString::kUTF8); }

float Held(float v, float minimum, float maximum) {
  if (std::isnan(v)) return minimum;
  return std::clamp(v, minimum, maximum);
}

}  // namespace

// ---- displays

UString GeneralStringDisplay::Format(NumericField*, float value) {
  char text[128];
  // The format is the owner's constant; it formats one double.
  std::snprintf(text, sizeof text, fFormat.c_str(), static_cast<double>(value) * fScale);
  UString result = Bytes(text);
  result += fUnit;
  return result;
}

UString StringDisplayPercentage::Format(NumericField*, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.0f%%", static_cast<double>(value) * 100.0);
  return Bytes(text);
}

UString StringDisplaySignal::Format(NumericField*, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%1.3f", value > 0.0f ? "+" : "", static_cast<double>(value));
  return Bytes(text);
}

UString StringDisplaySample::Format(NumericField*, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.0f", static_cast<double>(value));
  return Bytes(text);
}

UString StringDisplayZoom::Format(NumericField*, float value) {
  analysis::StringDisplayZoom zoom;
  return Bytes(zoom.Text(value).c_str());
}

UString StringDisplayTimeNumericField::Format(NumericField*, float value) {
  const double v = value;
  const double magnitude = std::fabs(v);
  double shown = v;
  const char* unit = "s";
  if (magnitude >= 1.0) {
  } else if (magnitude >= 0.001) {
    shown = v * 1000.0, unit = "ms";
  } else if (magnitude >= 1e-6) {
    shown = v * 1e6, unit = "us";
  } else if (magnitude >= 1e-9) {
    shown = v * 1e9, unit = "ns";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%0.2f", shown);
  UString result = Bytes(text);
  result += Orvanta::GetLocalizedString(unit);
  return result;
}

// ---- warpers

float GeneralMouseTrackWarper::Warp(NumericField*, float value, float dx, float dy, float minimum, float maximum) {
  return Held(value + (dx - dy) * fStep, minimum, maximum);
}

float MouseTrackWarperPercentage::Warp(NumericField*, float value, float dx, float dy, float minimum,
                                       float maximum) {
  return Held(value + (dx - dy) * 0.01f, minimum, maximum);
}

float MouseTrackWarperZoom::Warp(NumericField*, float value, float dx, float dy, float minimum, float maximum) {
  const double factor = (std::atan((dx - dy) * 0.01) + kPi / 2) * 2.0 / kPi;
  return Held(static_cast<float>(value * factor), minimum, maximum);
}

float MouseTrackWarperSample::Warp(NumericField*, float value, float dx, float dy, float minimum, float maximum) {
  float k = fStep;
  if (fUnitsPerPixel) {
    const float perPixel = fUnitsPerPixel();
    if (perPixel > 0.0f && std::isfinite(perPixel)) k = fStep = perPixel;
  }
  return Held(value + (dx - dy) * k, minimum, maximum);
}

float MouseTrackWarperLogTime::Warp(NumericField*, float value, float dx, float dy, float minimum, float maximum) {
  return Held(value + (dx - dy) * (value * 0.99f / 60.0f + 0.01f), minimum, maximum);
}

float MouseTrackWarperTime::Warp(NumericField*, float value, float dx, float dy, float minimum, float maximum) {
  float k = 2.0f;
  if (fUnitsPerPixel) {
    const float perPixel = fUnitsPerPixel() / 88201.0f;
    if (perPixel > 0.0f && std::isfinite(perPixel)) k = perPixel;
  }
  return Held(value + (dx - dy) * k, minimum, maximum);
}

// ---- incrementors

float WholeNumberIncrementor::Increment(float value) { return analysis::StepUp(value); }
float WholeNumberIncrementor::Decrement(float value) { return analysis::StepDown(value); }

// ---- filter and parser

bool GeneralStringFilter::FilterKey(NumericField*, UString& text, int, char keyCode) {
  std::u16string kept;
  bool result = true;
  for (char16_t c : text.Units()) {
    if (fAllowed.Units().find(c) != std::u16string::npos)
      kept.push_back(c);
    else
      result = false;
  }
  text = UString(std::move(kept));
  const unsigned char code = static_cast<unsigned char>(keyCode);
  if (code < 0x20 || code == 0x7F) return true;
  return result;
}

bool GeneralStringToFloat::Parse(NumericField*, const UString& text, float, float, float& value) {
  const std::string bytes = text.ToUTF8();
  const char* start = bytes.c_str();
  char* end = nullptr;
  errno = 0;
  const float parsed = std::strtof(start, &end);
  if (end == start || std::isnan(parsed)) return false;
  value = parsed;
  return true;
}
