// The base of the older interfaces with host inputs (Lorvak, Sollen4,
// Sollen8 USB): trims of 0 dB up to a per-channel top, scope selectors that
// pick host inputs, and bus names that the console makes itself instead of
// asking the hardware.
#pragma once

#include "mixer/model/tables/DeviceLegacy.h"

class DeviceLorvakType : public DeviceLegacy {
 public:
  static constexpr uint32_t kFeatureMask = 0xCC;

  DeviceLorvakType(DeviceInfo info, uint32_t inputs, uint32_t buses, uint32_t outputs,
                   uint32_t hostInputs);

  void ScopeInputValues(Value** left, Value** right) override;
  uint32_t FeatureMask() override;
  bool Supports(int code) override;
  void CreateTrimValue(uint32_t channel) override;

  // The top of the channel's trim range in dB.
  virtual float MaxTrimOfChannel(uint32_t channel) = 0;

 protected:
  // Run once after the table builder: the category and ID names of inputs
  // and outputs and the bus names are no longer read from the hardware, the
  // bus names get the console's default names, and kInputPrePost is added.
  void AdjustValueTable();
};
