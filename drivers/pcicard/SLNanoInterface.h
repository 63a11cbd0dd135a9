// A self-describing box (family 2): after it is attached it is asked its
// descriptor step by step (name and counts, bank kinds and names, channel
// counts, clock sources and their names, channel bitmaps); until the
// descriptor is read it is one bank "bank" of 24 channels named
// "interface". Its state is the raw clock index in byte 10 of
// F0 00 00 33 20 7F 02 01 01 00 r F7.
//
// The descriptor comes from the box: every count and index is bounded to
// the arrays here, and a reply that does not fit them is dropped like one
// with a wrong checksum (the step is asked again, ten times at most).
#pragma once

#include "drivers/pcicard/LinkMessage.h"
#include "drivers/pcicard/SLInterface.h"

namespace sl {

class SLNanoInterface final : public SLInterface {
 public:
  static constexpr uint32_t kBanks = 8;          // banks A to H
  static constexpr uint32_t kClockSources = 16;
  static constexpr uint32_t kTextChars = 50;
  static constexpr uint32_t kStepAttempts = 10;

  SLNanoInterface();

  void Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family, uint32_t modelType,
              const uint8_t* identity, uint32_t identityLength) override;
  void ResetState() override { SendState(); }
  bool IsBusy() const override { return !fMessage.IsDone() || fReader.IsActive(); }
  void CancelMessages() override;
  bool ClaimsModel(uint32_t family, uint32_t) const override { return family == 2; }
  void AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values, uint32_t valueBytes) override;
  void SendState() override;
  uint32_t GetModelNumber() const override { return kNanoCode; }
  void GetName(char16_t* buffer) const override;
  bool GetClockSourceName(uint32_t index, char16_t* buffer) const override;
  bool IsRateDependentClockSource(uint32_t) const override { return false; }
  int32_t GetSyncBank() override { return fSelected; }
  bool IsLocked() const override;
  void SetSyncBank(int32_t entry) override;
  void ClearSyncBank() override;
  void SetSampleRate(uint32_t rate, bool flag) override;
  uint32_t GetBankCount() const override { return fRead ? fBankCount : 1; }
  uint32_t GetBankChannelCount(uint32_t bank) const override;
  bool GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const override;
  void SetBankFormat(StatusBlock*, uint32_t, uint32_t) override {}
  uint32_t GetBankFormat(uint32_t) const override { return 0; }
  bool IsChannelPresent(uint32_t channel, uint32_t direction) const override;
  bool IsChannelAnalog(uint32_t channel) const override;

  bool DescriptorRead() const { return fRead; }
  uint32_t ClockSourceCount() const { return fListed; }
  uint8_t RawClockIndex() const { return fMessage.Message()[10]; }

 private:
  class Confirmed final : public LinkMessage {
   public:
    bool Matches(const uint8_t* a, uint32_t n) override { return n > 10 && a[10] == Message()[10]; }
  };
  // The descriptor's steps as one transaction re-registered per request.
  class Reader final : public LinkTransaction {
   public:
    explicit Reader(SLNanoInterface& owner) : fOwner(owner) {}
    bool Ask(LinkManager* manager, uint32_t link, const uint8_t* request, uint32_t length);
    void OnReply(const uint8_t* m, uint32_t n) override { fOwner.OnDescriptorReply(m, n); }
    void OnTimeout() override { fOwner.AskAgain(); }

   private:
    SLNanoInterface& fOwner;
    uint8_t fRequest[11] = {};
  };

  void Ask();
  void AskAgain();
  void OnDescriptorReply(const uint8_t* m, uint32_t n);
  bool TakeStep(const uint8_t* data, uint32_t n);
  void NextNameOrStep();
  void Finish();
  int32_t InternalFor(uint32_t rate) const;
  void SetRaw(int32_t raw);
  const char* KindName(uint32_t kind, uint32_t bank) const;

  Confirmed fMessage;
  Reader fReader{*this};
  uint32_t fIdentityValue = 0;
  bool fRead = false;
  uint32_t fStep = 0;
  int32_t fNameIndex = -1;  // inside a name step: the bank or source asked
  uint32_t fAttempts = 0;
  char fName[kTextChars] = {};
  uint32_t fBankCount = 0;
  uint8_t fBankKinds[kBanks] = {};
  char fBankNames[kBanks][kTextChars] = {};
  uint8_t fChannelCounts[kBanks] = {};
  uint8_t fComputedCounts[kBanks] = {};
  uint32_t fClockCount = 0;
  uint8_t fClockKinds[kClockSources] = {};
  char fClockNames[kClockSources][kTextChars] = {};
  uint8_t fBitmaps[8] = {};
  // The listed clock sources: their raw indexes.
  uint8_t fEntries[kClockSources] = {};
  uint32_t fListed = 0;
  int32_t fPlainInternal = -1;
  int32_t fInternal[3] = {-1, -1, -1};  // 44100, 48000, 96000
  int32_t fSelected = -1;
};

}  // namespace sl
