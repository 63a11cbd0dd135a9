// A box whose identity no other class claims: named "unknown", one bank
// "bank" of 24 channels, all present, no clock sources and no state.
#pragma once

#include "drivers/pcicard/SLInterface.h"

namespace sl {

class SLUnknownInterface final : public SLInterface {
 public:
  void ResetState() override {}
  void CancelMessages() override {}
  bool ClaimsModel(uint32_t, uint32_t) const override { return true; }
  void SendState() override {}
  uint32_t GetModelNumber() const override { return kUnknownCode; }
  void GetName(char16_t* buffer) const override { CopyName(buffer, "unknown"); }
  bool GetClockSourceName(uint32_t, char16_t*) const override { return false; }
  bool IsRateDependentClockSource(uint32_t) const override { return false; }
  int32_t GetSyncBank() override { return -1; }
  bool IsLocked() const override { return true; }
  void SetSyncBank(int32_t) override {}
  void ClearSyncBank() override {}
  uint32_t GetBankCount() const override { return 1; }
  uint32_t GetBankChannelCount(uint32_t bank) const override { return bank == 0 ? 24 : 0; }
  bool GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const override {
    if (bank != 0 || format != 0) return false;
    CopyName(buffer, "bank");
    return true;
  }
  void SetBankFormat(StatusBlock*, uint32_t, uint32_t) override {}
  uint32_t GetBankFormat(uint32_t) const override { return 0; }
  bool IsChannelPresent(uint32_t channel, uint32_t) const override { return channel < kChannels; }
};

}  // namespace sl
