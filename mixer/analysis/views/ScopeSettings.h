// The oscilloscope's stored numeric settings, as read back from a device's
// preference section. Stored values are not trusted: each is held to the
// range of the field that edits it, and a range whose ends are not apart by
// the field's minimum gap falls back to the first-opening default, so a
// damaged preference cannot leave an empty, inverted or unbounded axis.
#pragma once

struct ScopeStoredSettings {
  static constexpr float kXLimitMin = -44100, kXLimitMax = 44100;
  static constexpr float kMinXGap = 1.0f, kMinYGap = 0.001f;
  static constexpr float kYLimit = 2.0f;
  static constexpr float kHoldoffMax = 60.0f;

  float xMin = -3000, xMax = 3000;
  float yMin = -1, yMax = 1;
  float axesBrightness = 1.0f;
  float measureLow = -1000, measureHigh = 1000;
  float triggerValue = 0;
  float triggerHoldoff = 0;

  // Holds every value to its field's range (a non-finite one takes its
  // default) and restores a range that lost its minimum gap.
  void Sanitize();
};

// The XY scope's stored numeric settings, held the same way.
struct XYStoredSettings {
  static constexpr float kLimit = 2.0f, kMinGap = 0.001f;
  static constexpr int kLengthMax = 88201;

  float xMin = -1.1f, xMax = 1.1f;
  float yMin = -1.1f, yMax = 1.1f;
  float axesBrightness = 1.0f;
  int persistenceLength = 30000;
  float persistenceDecay = 0;
  float persistenceWarp = 0;

  void Sanitize();
};
