// The displayed pan of a mix input on the older interfaces: 0 to 128 with
// the centre at 64 ("-64" to "+64"), standing for the pan, the balance or the
// width as the hardware reports (the pan mode travels with the value). A
// width is shown from 0 to 128 unless the model centres it. Hardware reports
// are held off for two seconds after a change.
#pragma once

#include "mixer/model/values/ValueTimer.h"

class ValuePanLegacy : public ValueTimer {
 public:
  enum PanMode : int { kPanMode = 0, kBalanceMode = 0x10000, kWidthMode = 0x20000 };

  ValuePanLegacy(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel,
                 bool widthIsCentred);

  int PanModeOf() const { return fPanMode; }

  void GetPosition(float* position, int* extra) override;
  void GetValueAndExtra(float* value, int* extra) override;
  void SetFromHardware(float v, int mode = 0) override;
  float GetDefault() override;
  void SetValue(float v, int flags, Sender sender) override;
  void NotifyAll() override;
  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  UString FormatValue(float position) override;
  UString TextOfValue(float v) override;

 private:
  // Shown from 0 to 128 rather than around the centre.
  bool IsUncentredWidth() const { return fPanMode == kWidthMode && !fWidthIsCentred; }
  static UString CentredText(int n);

  int fPanMode = kPanMode;
  bool fWidthIsCentred;
};
