// The displayed pan of a mix input on the effects mixer. It stands for the
// pan, the balance or the width of the input, whichever the hardware reports
// (the pan mode travels with the value): pan and balance run from -1 to 1,
// the width from 0 to 1. Listeners receive the mode as their flags, and a
// ganged change gangs the parameter the mode stands for.
#pragma once

#include "mixer/model/fx/ValuePreemptive.h"

class ValuePanFX : public ValuePreemptive {
 public:
  enum PanMode : int { kPanMode = 0, kBalanceMode = 0x10000, kWidthMode = 0x20000 };

  using ValuePreemptive::ValuePreemptive;

  int PanModeOf() const { return fPanMode; }

  void GetPosition(float* position, int* extra) override;
  void GetValueAndExtra(float* value, int* extra) override;
  // The value and its mode, as the hardware reports them.
  void SetFromHardware(float v, int mode = 0) override;
  void SetFromControl(float position, int flags, Sender sender) override;
  void SetFromDisplay(float display, int flags) override;
  float DefaultPosition() override;
  void SetValue(float v, int flags, Sender sender) override;
  void NotifyAll() override;
  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  float ValueToDisplay(float v) override;
  float DisplayToValue(float display) override;

  // The mix-input parameter the mode stands for: kInputWidth, kInputBalance
  // or kInputPan.
  static uint32_t ParameterOfMode(int mode);

 private:
  int fPanMode = kPanMode;
};
