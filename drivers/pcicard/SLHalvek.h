// The Halvek (model type 5 of family 1): one bank of 24 analog channels,
// a word-clock input. Mode byte m, clock option and word-clock output
// range travel in bytes 10, 11 and 15 of F0 00 00 33 20 7F 02 01 01 00 m c
// 7F 7F 7F w F7.
#pragma once

#include "drivers/pcicard/LinkMessage.h"
#include "drivers/pcicard/SLInterface.h"

namespace sl {

class SLHalvek final : public SLInterface {
 public:
  SLHalvek();

  void Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family, uint32_t modelType,
              const uint8_t* identity, uint32_t identityLength) override;
  void ResetState() override;
  bool IsBusy() const override { return !fMessage.IsDone(); }
  void CancelMessages() override { fMessage.Stop(); }
  bool ClaimsModel(uint32_t family, uint32_t modelType) const override { return family == 1 && modelType == 5; }
  void AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values, uint32_t valueBytes) override;
  bool SupportsRateMultiple(uint32_t m) const override { return m == 1 || m == 2; }
  bool SupportsLinkMultiple(uint32_t m) const override { return m == 1 || m == 2; }
  void SetRateMultiple(StatusBlock* status, uint32_t m) override;
  void SaveState(ByteStream& out) override;
  void LoadState(ByteStream& in) override;
  void SendState() override { Send(true); }
  uint32_t GetModelNumber() const override { return kHalvekCode; }
  void GetName(char16_t* buffer) const override { CopyName(buffer, "Halvek"); }
  bool GetClockSourceName(uint32_t index, char16_t* buffer) const override;
  bool IsRateDependentClockSource(uint32_t) const override { return false; }
  int32_t GetSyncBank() override;
  bool IsLocked() const override { return (fMode & 7) == 2; }
  void SetSyncBank(int32_t bank) override;
  void ClearSyncBank() override;
  uint32_t GetBankCount() const override { return 1; }
  uint32_t GetBankChannelCount(uint32_t bank) const override { return bank == 0 ? 24 : 0; }
  bool GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const override;
  void SetBankFormat(StatusBlock*, uint32_t, uint32_t) override {}
  uint32_t GetBankFormat(uint32_t) const override { return 0; }
  bool IsChannelPresent(uint32_t channel, uint32_t) const override { return channel < kChannels; }
  bool IsChannelAnalog(uint32_t) const override { return true; }

 private:
  class Confirmed final : public LinkMessage {
   public:
    bool Matches(const uint8_t* a, uint32_t n) override {
      const uint8_t* s = Message();
      return n >= 16 && a[10] == s[10] && a[11] == s[11] && a[15] == s[15];
    }
  };

  void Build();
  void Send(bool confirmed);

  Confirmed fMessage;
  uint8_t fMode = 0x42;
  uint8_t fClockOption = 0;
  uint8_t fWordOutRange = 0;
};

}  // namespace sl
