// The transport of a synchroniser: MMC to the box and to the machines
// chained behind it. The machines and their kinds are learned from the
// box's properties (03 00 the list's generation, 03 00 c a machine's kind,
// 03 00 c 00 its options and MMC device ID).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "midiconsole/model/MIDIMediatorDQV.h"
#include "midiconsole/model/TransportProvider.h"

class SMPTEEngineDQV;

class TransportDQV : public TransportProvider,
                     public MIDIMediatorDQV::GSPropertyListener,
                     public MIDIMediatorDQV::UnknownMsgListener {
 public:
  // MMC commands.
  static constexpr uint8_t kStop = 0x01, kDeferredPlay = 0x03, kRecordStrobe = 0x06, kRecordExit = 0x07,
                           kRecordPause = 0x08, kPause = 0x09;
  // Machine kinds as the MMC devices panel names them.
  static constexpr uint8_t kKindADAT = 0, kKindDA88 = 1, kKindSony = 2;
  // Per-machine options, each bit set in the property meaning off.
  static constexpr uint8_t kWaitOnPlay = 0x20, kOption40 = 0x40;

  TransportDQV(MIDIMediatorDQV* engine, SMPTEEngineDQV* smpte);
  ~TransportDQV() override;

  uint8_t GetDeviceCount() override { return static_cast<uint8_t>(fDevices.size()); }
  void SetRecordMode(RecordMode mode) override;
  RecordMode GetRecordMode() override { return fRecordMode; }
  int GetTransportState() override { return fState; }
  void SetTransportState(int state) override;
  void RequestTimecode() override;
  void LocateTo(SYNCCOUNT time) override;
  uint8_t GetRecordSubMode() override { return fRecordSubMode; }
  void SetRecordSubMode(uint8_t value) override;
  uint8_t GetDeviceKind(uint8_t device) override;
  uint8_t GetDeviceID(uint8_t device) override;
  SYNCCOUNT GetDeviceTime(uint8_t device) override;
  void SetDeviceOffset(uint8_t device, SYNCCOUNT offset) override;
  bool IsDeviceTrackRecordEnabled(uint8_t device, uint8_t mask) override;
  void SetDeviceTrackRecordEnable(uint8_t device, uint8_t track, bool on) override;
  void LocateToZero() override;
  void ReadRegister(uint8_t n) override;
  void StoreRegister(uint8_t n, SYNCCOUNT time) override;
  void LocateToRegister(uint8_t n) override;
  bool IsTrackRecordEnabled(uint8_t device, uint8_t mask) override;
  void SetTrackRecordEnable(uint8_t device, uint8_t mask, bool on) override;

  void GSPropertyReceived(GSProperty* property) override;
  void UnknownMsgReceived(const uint8_t* bytes, unsigned long length) override;

 private:
  struct DeviceRecord {
    SYNCCOUNT time;
    uint8_t mask = 0;
    uint8_t saved = 0;
    std::vector<uint8_t> key;  // 03 00 c 00 40
  };
  void Send(uint8_t id, std::initializer_list<uint8_t> command);
  void Command(uint8_t command) { fEngine->SendMmc(&command, 1); }
  void SendRecordMode();
  void SendTrackRecordReady(uint8_t device);
  void SetMask(uint8_t device, uint8_t mask);

  MIDIMediatorDQV* fEngine;
  SMPTEEngineDQV* fSmpte;
  int fState = kTransportStopped;
  RecordMode fRecordMode = kRecordSafe;
  uint8_t fRecordSubMode = 1;
  std::vector<DeviceRecord> fDevices;
  std::vector<std::pair<uint8_t, uint8_t>> fKinds;  // {kind, key byte c}
  uint32_t fVersion = 0;
  uint8_t fGeneration = 0;
};
