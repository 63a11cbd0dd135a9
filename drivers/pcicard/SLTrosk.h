// The Trosk and the Troskmk3 (model types 2 and 4 of family 1): three
// banks of 8 channels, each ADAT or TDIF, one of them analog, bank C also
// S/PDIF. The mode byte m (sync mode, digital input, double rate) and the
// format byte f travel in bytes 10 and 11 of the state message
// F0 00 00 33 20 7F 02 01 01 00 m f F7; the Troskmk3 adds 7F 7F x w (x the
// video sync bits and option 10, w the word-clock output range and the
// timecode output) before the F7.
#pragma once

#include "drivers/pcicard/LinkMessage.h"
#include "drivers/pcicard/SLInterface.h"

namespace sl {

class SLTrosk final : public SLInterface {
 public:
  SLTrosk();

  void Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family, uint32_t modelType,
              const uint8_t* identity, uint32_t identityLength) override;
  void ResetState() override;
  bool IsBusy() const override { return !fMessage.IsDone(); }
  void CancelMessages() override { fMessage.Stop(); }
  bool ClaimsModel(uint32_t family, uint32_t modelType) const override {
    return family == 1 && (modelType == 2 || modelType == 4);
  }
  void AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values, uint32_t valueBytes) override;
  bool SupportsRateMultiple(uint32_t m) const override { return m == 1 || (m == 2 && Mk3()); }
  bool SupportsLinkMultiple(uint32_t m) const override { return m == 1 || (m == 2 && Mk3()); }
  void SetRateMultiple(StatusBlock* status, uint32_t m) override;
  void SaveState(ByteStream& out) override;
  void LoadState(ByteStream& in) override;
  void SendState() override;
  uint32_t GetModelNumber() const override { return Mk3() ? kTroskmk3Code : kTroskCode; }
  void GetName(char16_t* buffer) const override { CopyName(buffer, Mk3() ? "Troskmk3" : "Trosk"); }
  bool GetClockSourceName(uint32_t index, char16_t* buffer) const override;
  bool IsRateDependentClockSource(uint32_t) const override { return false; }
  int32_t GetSyncBank() override;
  bool IsLocked() const override { return (fMode & 7) == 2; }
  void SetSyncBank(int32_t bank) override;
  void ClearSyncBank() override;
  uint32_t GetBankCount() const override { return 3; }
  uint32_t GetBankChannelCount(uint32_t bank) const override { return bank < 3 ? 8 : 0; }
  bool GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const override;
  void SetBankFormat(StatusBlock* status, uint32_t bank, uint32_t format) override;
  uint32_t GetBankFormat(uint32_t bank) const override;
  bool IsBankHalved(uint32_t bank) const override;
  bool IsChannelPresent(uint32_t channel, uint32_t direction) const override;
  uint32_t HasTimecodeInput() const override { return Mk3() ? 1 : 0; }
  uint32_t HasTimecodeOutput() const override { return Mk3() ? 1 : 0; }
  void SetTimecodeOutput(bool on) override;
  void GetSpdifChannels(uint32_t* first, uint32_t* count) const override;
  bool IsChannelAnalog(uint32_t channel) const override { return IsAnalogBank(channel / 8); }
  bool HasVideoSync() const override { return Mk3(); }
  void SetVideoSync(uint32_t a, uint32_t b, uint32_t c) override;

  // The mode byte as the box keeps it (tests set an impossible mode).
  void SetModeByte(uint8_t m) { fMode = m; }

 private:
  class Confirmed final : public LinkMessage {
   public:
    bool Matches(const uint8_t* a, uint32_t n) override {
      const uint8_t* s = Message();
      if (n < Length() || a[10] != s[10] || a[11] != s[11]) return false;
      if (n >= 15 && a[14] != s[14]) return false;
      return n < 16 || a[15] == s[15];
    }
  };

  bool Mk3() const { return fModelType == 4; }
  bool HasAnalogBank() const { return (fFormat & 8) != 0; }
  bool IsAnalogBank(uint32_t bank) const { return HasAnalogBank() && ((fFormat >> 4) & 3) == bank + 1; }
  bool IsSpdif() const { return (fFormat & 0x40) != 0; }
  bool DoubleRate() const { return (fMode & 0x20) != 0; }
  void Build();
  void Send(bool confirmed);

  Confirmed fMessage;
  uint8_t fMode = 0x42;
  uint8_t fFormat = 0x18;
  uint8_t fSyncOption = 0;
  uint8_t fOption10 = 0;
  uint8_t fWordOutRange = 0;
  uint8_t fVideoSync = 0;
  bool fTimecodeOutput = false;
};

}  // namespace sl
