// A logarithmic control law from a minimum a to a maximum b that puts a chosen
// middle value c at position 0.5: with k = (b·a − c²) / (2c − b − a) (0 unless
// a < c < b), position = (log10(v + k) − log10(a + k)) / (log10(b + k) −
// log10(a + k)). Stand-in for the mixer controls' scale until that subsystem
// lands.
#pragma once

#include "mixer/model/services/ControlScale.h"

class LogControlScale : public ControlScale {
 public:
  LogControlScale(float minimum, float maximum, float middle, float smallStep, float largeStep);

  void SetRange(float minimum, float maximum) override;
  float Clamp(float value) const override;
  float Minimum() const override { return fMinimum; }
  float Maximum() const override { return fMaximum; }
  // Clamped to the range.
  float ValueOfPosition(float position) const override;
  // Clamped to 0..1.
  float PositionOfValue(float value) const override;
  float SmallStep() const override { return fSmallStep; }
  float LargeStep() const override { return fLargeStep; }
  float RoundToSmallStep(float value) const override;
  float RoundToLargeStep(float value) const override;

 private:
  void Recompute();

  float fMinimum;
  float fMaximum;
  float fMiddle;
  float fSmallStep;
  float fLargeStep;
  double fOffsetK = 0;
  double fLogMinimum = 0;
  double fLogSpan = 1;
};
