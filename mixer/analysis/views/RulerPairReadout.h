// What hears of a plot's ruler pair (the oscilloscope's and XY plot's
// rulers): the two positions, lower first. UI thread only.
#pragma once

class RulerPairReadout {
 public:
  virtual ~RulerPairReadout() = default;
  virtual void RulersMoved(float lower, float upper) = 0;
};
