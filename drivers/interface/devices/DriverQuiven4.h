// The Quiven4 (model code 11, product 33) and the Quiven3 (model code 10,
// product 17): FireWire video interfaces with an on-board audio mixer. The
// unit reports its mixer and meters as a byte stream in status blocks; the
// host writes mix entries into two register tables; talkback and
// listenback are switched by the unit through its assignment and output
// pair registers; dimmed mixes and the mirrored phones pair are applied by
// the transmit program from the gains kept here; and the video settings
// (conversion mode, video status, audio delay, sync to video, timecode
// word) live beside the audio ones.
#pragma once

#include "drivers/interface/models/DriverDSP.h"

class ByteFifo;

class DriverQuiven4 : public DriverDSP {
 public:
  static constexpr uint32_t kModelCode = 11;
  static constexpr uint32_t kPacketRingBytes = 32768;
  static constexpr uint64_t kAssignmentAddress = 0xFFFFF0000C04ull;
  static constexpr uint64_t kItem1Address = 0xFFFFF0000B24ull;
  static constexpr uint64_t kItem14Address = 0xFFFFF0000C90ull;
  static constexpr uint64_t kMainConfigAddress = 0xFFFFF0000C94ull;
  static constexpr uint64_t kVideoStatusAddress = 0xFFFFF0000C98ull;
  static constexpr uint64_t kTimecodeAddress = 0xFFFFF0000C9Cull;
  static constexpr uint64_t kLevelAddress = 0xFFFFF0000CA4ull;
  static constexpr uint64_t kPairBase = 0xFFFFF0000CC0ull;
  static constexpr uint64_t kHostStatusAddress = 0xFFFF00000030ull;
  static constexpr uint64_t kEntryBase = 0xF0004000ull;
  static constexpr uint64_t kBalanceBase = 0xF0006000ull;
  static constexpr uint64_t kPairingBase = 0xF0007000ull;
  static constexpr uint32_t kPairingChangeMask = 4392;
  static constexpr uint32_t kBalanceChangeMasks = 4396;
  static constexpr uint32_t kDimLevel = 4460;
  // The mixes the device image holds: packets that step past them are
  // dropped.
  static constexpr uint32_t kLastMix = 15;

  DriverQuiven4(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                uint32_t busKind);
  ~DriverQuiven4() override;

  // ---- model hooks ----
  void HandleDevicePacket(const uint8_t*) override {}
  bool CheckConnection() override;
  void ApplyTalkbackListenback(bool talkback, bool listenback) override;
  void HandleStatusWord(uint32_t word) override;
  void HandleStatusBlock(const uint8_t* bytes, uint32_t length) override;
  NTSTATUS WriteStreamFormat(uint32_t value) override { return WriteRegister(0xFFFFF0000B10ull, value); }
  void NotifyStreamCondition(bool flag) override;
  void WriteMixerImage(uint8_t* image) override {
    if (image) WriteMixerChanges(image);
  }
  void Poll() override;
  bool IsStreamReady() override { return false; }
  bool MirrorsOutputPair() override { return true; }
  bool AppliesChannelGain() override { return true; }
  uint32_t GetMirrorPair() override { return fPhonesPair; }
  uint32_t GetMirrorOffset() override { return 6; }
  uint32_t GetChannelGain(uint32_t channel) override { return fOutputGain[(channel / 2) & 15]; }
  bool IsTimecodeOutputEnabled() override { return fVideoSyncValue != 0; }
  void AfterMonitorConfig() override;
  uint32_t ComposeControlQuadlet(uint32_t flags) override;
  NTSTATUS InitializeHardware() override;
  uint32_t BeforePrepare(StatusBlock* status) override;
  bool HandleStatusFlags(uint32_t) override { return false; }
  uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex, uint32_t monitorWord,
                              uint32_t clockFlags) override;
  void PrepareStart(StatusBlock* status, uint32_t blockCount, const void* layout) override;
  void AfterNotifyAddress(StatusBlock* status) override;
  void WriteMixerChanges(uint8_t* image) override;
  void SetStreamMode(uint32_t kind) override;
  bool UsesStreamMode() override { return true; }
  void WriteMixes(uint8_t* image) override;

  // ---- services ----
  void GetMixerMeters(const uint8_t* request8, uint8_t* result144) override;
  void CommitMixer(uint8_t* image) override;
  void SetTalkbackOutput(uint32_t pair, uint32_t on) override;
  void SetListenbackOutput(uint32_t pair, uint32_t on) override;
  void SendPanelEvent(uint32_t channel, uint32_t value, uint32_t flag, uint32_t c) override;
  void SetItem1(uint32_t value) override { WriteRegister(kItem1Address, value); }
  uint32_t GetItem1() override;
  void SetItem17(uint32_t value) override;
  uint32_t GetItem17() override { return fAudioDelay; }
  uint32_t GetItem18() override { return fSyncToVideo; }
  void SetItem18(uint32_t value) override;
  void SetPhonesAssign(uint32_t value) override;
  void SetRateState(uint32_t value) override;
  uint32_t GetDeviceFeatureWord() override;
  uint32_t GetItem10() override;
  uint32_t GetItem12() override;
  uint32_t GetReturnAssign() override { return (GetItem12() - 2) / 2; }
  void SetMainConfigWord(uint32_t word) override;
  void SetItem14(uint32_t value) override;
  uint32_t GetWordClockOut() override { return fWordClockOut != 0; }
  void SetWordClockOut(uint32_t on) override { fWordClockOut = on ? 0x8000000u : 0; }
  void SetTimecodeStatus(const uint8_t* digits8) override;
  void OnLayoutChanged() override;
  uint32_t FirstMixOutput() override { return 0; }
  uint32_t GetDeviceFlag(uint32_t which) override;

  // What the transmit program and the tests read.
  uint32_t PhonesPair() const { return fPhonesPair; }
  uint32_t HardwarePair(uint32_t logical) const { return fOutputPairs[logical & 15].hardware; }
  uint32_t OutputGain(uint32_t logical) const { return fOutputGain[logical & 15]; }
  uint32_t ClockCode() const { return fClockCode; }
  uint32_t TimecodeWord() const { return fTimecodeWord; }

 protected:
  virtual const char* SourceName() const { return "DriverQuiven4"; }

 private:
  static NTSTATUS AssignmentRead(PDEVICE_OBJECT, void* context, NTSTATUS status);
  static NTSTATUS ConfigurationRead(PDEVICE_OBJECT, void* context, NTSTATUS status);
  static NTSTATUS VideoStatusRead(PDEVICE_OBJECT, void* context, NTSTATUS status);
  static NTSTATUS Item14Read(PDEVICE_OBJECT, void* context, NTSTATUS status);
  void ParsePackets();
  void ComputePhonesPair();
  void ComputeGains();
  void WriteAssignments();
  bool RefreshVideoStatus();
  void WriteVideoStatus();
  void WritePairBit(uint32_t pair, uint32_t bit, uint32_t on);
  void ExecuteControl(uint32_t flags);
  void TakeVideoStatus(uint32_t value);

  AsyncRequest* fAssignReadRequest = nullptr;
  AsyncRequest* fConfigReadRequest2 = nullptr;
  AsyncRequest* fItem1ReadRequest = nullptr;
  AsyncRequest* fTimecodeWriteRequest = nullptr;
  AsyncRequest* fMainConfigWriteRequest = nullptr;
  AsyncRequest* fVideoStatusReadRequest = nullptr;
  AsyncRequest* fControlRequest = nullptr;
  AsyncRequest* fItem14ReadRequest = nullptr;
  ByteFifo* fPacketRing = nullptr;
  uint32_t fPhonesPair = 0;
  struct OutputPair {
    uint32_t logical;
    uint32_t hardware;
  };
  OutputPair fOutputPairs[16] = {};
  uint32_t fOutputGain[16] = {};
  uint32_t fVideoStatusValue = 0;
  uint32_t fAudioDelay = 0;
  uint32_t fSyncToVideo = 0;
  uint32_t fWordClockOut = 0;
  uint32_t fLevelWord = 0;
  uint32_t fHostStatus = 0;
  uint32_t fTroubleCount = 0;
  uint32_t fClockCode = 0;
  uint8_t fStreamCondition = 0;
};

// The Quiven3 (product 17) adds nothing.
class DriverQuiven3 final : public DriverQuiven4 {
 public:
  static constexpr uint32_t kModelCode = 10;
  using DriverQuiven4::DriverQuiven4;
};
