// The base of every level meter of the console: a view that listens to up
// to 32 channels of meter Values and keeps, per channel, the last level, a
// peak-hold mark timed by the system clock, a secondary (RMS) level and a
// clip state. Subclasses draw from these numbers (LevelMeters.h).
//
// Peak hold: the hold time is shared by every meter of the process (the
// last code applied by any meter wins); a fresh bind holds the marks still
// for 0.25 s so a new binding does not start with a stale peak. A silent
// channel's mark falls 0.015 per report, not per unit of time.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class Path;
class PngImage;
}
class Value;

inline constexpr uint32_t kMeterChannels = 32;

// The hold time of a kPeakHoldTime code in seconds: 1 none (0), 2 2 s,
// 3 4 s, 4 10 s, 5 60 s, 6 300 s, 7 infinite (-1), anything else 4 s.
double PeakHoldSeconds(int32_t code);

// Meter scales: the drawn fraction of a meter of `length` pixels for a
// linear reading p. 0 for p = 0 or at most -144 dB (6.309573e-8).
// Over-range: full scale (p = 1) lies `zone` pixels below the end and the
// zone covers p from 1 to 4.
float MeterFractionOverRange(float p, float length, float zone);
// Plain: p = 1 and above fill the meter.
float MeterFractionPlain(float p, float length);
// The small (67 px) meters of the meter pages.
float MeterFractionSmall(float p);
float MeterFractionSmallOverRange(float p);

// A pixel position from a fraction times a length, truncated: a fraction
// that came from a whole pixel count (ceil(...) / L) lands on that pixel
// even where float arithmetic leaves it a hair below.
inline float MeterPixel(float x) { return static_cast<float>(static_cast<int>(x + 1e-3f)); }

class LevelMeterView : public Orvanta::View, public UIControl {
 public:
  LevelMeterView();
  ~LevelMeterView() override;
  LevelMeterView(const LevelMeterView&) = delete;
  LevelMeterView& operator=(const LevelMeterView&) = delete;

  void Draw(Orvanta::DrawingContext& context) override = 0;

  virtual void BindStereo(Value* left, Value* right);
  virtual void BindMono(Value* value);
  virtual void BindStereoSecondary(Value* left, Value* right);
  virtual void BindMonoSecondary(Value* value);
  virtual void BindStereoClip(Value* left, Value* right);
  virtual void BindMonoClip(Value* value);

  // One channel of the level or secondary set; the count is left alone.
  // An index of 32 or more binds nothing and answers false.
  bool BindLevelAt(Value* value, uint32_t index);
  bool BindSecondaryAt(Value* value, uint32_t index);
  void BindPeakHoldValue(Value* value);
  void DetachValues();
  void ResetLevels();
  void UpdatePeakHold(int32_t code);
  void SetLevel(uint32_t index, float position);

  void PositionChanged(Value* sender, float position) override;
  bool IsActive() override;

  // The hold time shared by all meters (0 none, -1 infinite).
  static double SharedHoldTime();

  uint32_t fCount = 0;
  float fLevel[kMeterChannels];
  float fPeak[kMeterChannels];
  float fSecondary[kMeterChannels];
  float fClip[kMeterChannels];
  Value* fLevelValues[kMeterChannels];
  Value* fSecondaryValues[kMeterChannels];
  Value* fClipValues[kMeterChannels];
  Value* fPeakHoldValue = nullptr;
  double fHoldDeadline[kMeterChannels];
  double fBindGate = 0.0;

 protected:
  // Stores a bind of one channel slot: gate, listener, first position.
  void BindSlot(Value** slot, float* number, Value* value);
};
