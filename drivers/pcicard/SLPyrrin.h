// The Pyrrin and the Morvath (model types 3 and 6 of family 1): one bank
// of 24 channels, 0 to 11 present, with an AES pair in and out; the clock
// code, the AES pairs, the rate answer and the options travel in bytes 7
// to 10 of the state message F0 00 00 33 22 01 00 s7 s8 s9 s10 00 00 00 00
// F7, confirmed by the query F0 00 00 33 23 01 F7.
#pragma once

#include "drivers/pcicard/LinkMessage.h"
#include "drivers/pcicard/SLInterface.h"

namespace sl {

class SLPyrrin final : public SLInterface {
 public:
  SLPyrrin();

  void Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family, uint32_t modelType,
              const uint8_t* identity, uint32_t identityLength) override;
  void ResetState() override;
  bool IsBusy() const override { return !fMessage.IsDone(); }
  void CancelMessages() override { fMessage.Stop(); }
  bool ClaimsModel(uint32_t family, uint32_t modelType) const override {
    return family == 1 && (modelType == 3 || modelType == 6);
  }
  void AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values, uint32_t valueBytes) override;
  bool SupportsRateMultiple(uint32_t m) const override { return m == 1 || m == 2 || (m == 4 && Morvath()); }
  bool SupportsLinkMultiple(uint32_t m) const override { return m == 1 || (m == 2 && Morvath()); }
  void SetRateMultiple(StatusBlock* status, uint32_t m) override;
  void SaveState(ByteStream& out) override;
  void LoadState(ByteStream& in) override;
  void SendState() override { Send(true, true); }
  uint32_t GetModelNumber() const override { return Morvath() ? kMorvathCode : kPyrrinCode; }
  void GetName(char16_t* buffer) const override { CopyName(buffer, Morvath() ? "Morvath" : "Pyrrin"); }
  bool GetClockSourceName(uint32_t index, char16_t* buffer) const override;
  bool IsRateDependentClockSource(uint32_t index) const override { return index == 0; }
  int32_t GetSyncBank() override { return fSyncBank; }
  bool IsLocked() const override { return fSyncBank == 255 || fSyncBank == 0; }
  void SetSyncBank(int32_t bank) override;
  void ClearSyncBank() override;
  void SetSampleRate(uint32_t rate, bool flag) override;
  uint32_t GetBankCount() const override { return 1; }
  uint32_t GetBankChannelCount(uint32_t bank) const override { return bank == 0 ? 24 : 0; }
  bool GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const override;
  void SetBankFormat(StatusBlock*, uint32_t, uint32_t) override {}
  uint32_t GetBankFormat(uint32_t) const override { return 0; }
  bool IsChannelPresent(uint32_t channel, uint32_t) const override { return channel < 12; }
  bool GetChannelConnectorName(uint32_t channel, uint32_t direction, char16_t* buffer) const override;
  bool IsChannelAnalog(uint32_t channel) const override;
  void Resync() override;

  const uint8_t* StateBytes() { return fMessage.Message(); }

 private:
  class Confirmed final : public LinkMessage {
   public:
    bool Matches(const uint8_t* a, uint32_t n) override {
      const uint8_t* s = Message();
      return n >= 11 && a[7] == s[7] && a[8] == s[8] && a[10] == s[10] && (a[9] & ~0x10) == (s[9] & ~0x10);
    }
  };

  bool Morvath() const { return fModelType == 6; }
  void Recompute(uint32_t rate);
  void Build(bool sendFlag);
  // Rebuilds and sends; confirmed or once.
  void Send(bool sendFlag, bool confirmed);

  Confirmed fMessage;
  uint8_t fAesMode = 0;
  uint8_t fClockCode = 1;
  uint8_t fSyncBank = 255;
  uint8_t fAesInputPair = 0;
  uint8_t fAesOutputPair = 0;
  uint8_t fRateOption = 0;
  uint8_t fRateAnswer = 0;
  uint8_t fOption7 = 0;
  uint8_t fOption8 = 4;
  uint8_t fOption9 = 1;
  uint8_t fDoubleLink = 0;
  uint8_t fReset = 1;
};

}  // namespace sl
