// The audio device of the Zudovadu3 (model code 14) and its hybrid form
// (16, FireWire or USB): no optical banks, no options, the base optical
// mode names and no bank or word-clock-output operations.
#pragma once

#include "drivers/interface/devices/ZarnMk3AudioDevice.h"

class ZarnZudovadu3AudioDevice final : public ZarnMk3AudioDevice {
 public:
  static constexpr uint32_t kModelCode = 14;
  static constexpr uint32_t kHybridModelCode = 16;

  ZarnZudovadu3AudioDevice(DriverHoster* owner, uint64_t uniqueId, uint32_t modelCode)
      : ZarnMk3AudioDevice(owner, uniqueId, modelCode) {}

  const char16_t* DeviceName() override {
    return fModelCode == kHybridModelCode ? u"Vindle mk3 Hybrid" : u"Vindle mk3";
  }
  uint32_t HasCapability(uint32_t value) override { return value <= 3; }
  uint32_t GetDeviceParameter(uint32_t) override { return 0; }

  // The base optical names and modes, no banks, no word-clock output.
  bool OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) override {
    return FWAudioDevice::OpticalModeName(mode, buffer, count);
  }
  uint32_t GetOpticalInputMode() override { return FWAudioDevice::GetOpticalInputMode(); }
  uint32_t GetOpticalOutputMode() override { return FWAudioDevice::GetOpticalOutputMode(); }
  void SetOpticalInputMode(uint32_t mode) override { FWAudioDevice::SetOpticalInputMode(mode); }
  void SetOpticalOutputMode(uint32_t mode) override { FWAudioDevice::SetOpticalOutputMode(mode); }
  uint32_t GetBankModeName(StatusBlock* s, uint32_t b, uint8_t d, char16_t* n, uint32_t c, uint32_t m) override {
    return FWAudioDevice::GetBankModeName(s, b, d, n, c, m);
  }
  uint32_t GetBankMode(StatusBlock* s, uint32_t b, uint8_t d) override { return FWAudioDevice::GetBankMode(s, b, d); }
  void SetBankMode(StatusBlock* s, uint32_t b, uint8_t d, uint32_t m) override { FWAudioDevice::SetBankMode(s, b, d, m); }
  uint32_t GetWordOut(StatusBlock* s) override { return FWAudioDevice::GetWordOut(s); }
  uint32_t GetWordOutName(StatusBlock* s, char16_t* n, uint32_t c, uint32_t i) override {
    return FWAudioDevice::GetWordOutName(s, n, c, i);
  }
  void SetWordOut(StatusBlock* s, uint32_t v) override { FWAudioDevice::SetWordOut(s, v); }

  // No options: every request is refused.
  bool GetOptionName(uint32_t, char16_t*, uint32_t) override { return false; }
  bool GetOptionChoiceName(StatusBlock* status, uint32_t, uint32_t, char16_t*, uint32_t) override {
    Refuse(status, 1);
    return false;
  }
  uint32_t GetOption(StatusBlock* status, uint32_t) override {
    Refuse(status, 2);
    return 0;
  }
  void SetOption(StatusBlock* status, uint32_t, uint32_t) override { Refuse(status, 3); }

 protected:
  void BuildSegments(bool input, uint32_t multiplier, Segments& out) override;
  uint32_t CountFor(bool input, uint32_t multiplier) override;
  uint32_t SlotsFor(bool, uint32_t, uint32_t count) override { return (count + (OnUsb() ? 4 : 2) + 3) & ~3u; }
  uint32_t ExtraFor(bool, uint32_t) override { return OnUsb() ? 12 : 6; }
  const uint8_t* ClockHead(uint32_t* length) override;
  uint32_t ClockHeadAtX4() override { return 2; }
  const PairRow* PairRows(uint32_t* count) override;
  bool OffersMixes() override { return fModelCode == kHybridModelCode && Multiplier() < 4; }
  const char* SourceName() override { return "ZarnZudovadu3AudioDevice"; }
  bool TimecodeSourcePlaceholder() override { return false; }
};
