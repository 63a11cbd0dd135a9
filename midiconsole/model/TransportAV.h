// The MMC transport of a multiport interface. Model 3 speaks MMC to the
// interface and to the ADAT machines chained behind its sync port; the
// other models have no MMC transport, and there play and stop run the
// SMPTE generator.
#pragma once

#include <vector>

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/TransportProvider.h"

class SMPTEEngineAV;

class TransportAV : public TransportProvider,
                    public MIDIMediatorAV::GlobalParametersListener,
                    public MIDIMediatorAV::UnknownMsgListener {
 public:
  // MMC commands.
  static constexpr uint8_t kStop = 0x01, kDeferredPlay = 0x03, kRecordStrobe = 0x06, kRecordExit = 0x07,
                           kRecordPause = 0x08, kPause = 0x09;

  TransportAV(MIDIMediatorAV* engine, SMPTEEngineAV* smpte);
  ~TransportAV() override;

  uint8_t GetDeviceCount() override { return static_cast<uint8_t>(fDevices.size()); }
  void SetRecordMode(RecordMode mode) override;
  RecordMode GetRecordMode() override { return fRecordMode; }
  int GetTransportState() override { return fState; }
  void SetTransportState(int state) override;
  void RequestTimecode() override;
  void LocateTo(SYNCCOUNT time) override;
  uint8_t GetRecordSubMode() override { return 1; }
  void SetRecordSubMode(uint8_t) override {}
  uint8_t GetDeviceKind(uint8_t) override { return 0; }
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

  void GlobalParametersReceived() override;
  void UnknownMsgReceived(const uint8_t* bytes, unsigned long length) override;

 private:
  struct DeviceRecord {
    SYNCCOUNT time;
    uint8_t mask = 0;
    uint8_t saved = 0;
    uint8_t spare = 0;
  };
  uint8_t InterfaceID() const;
  uint8_t FirstADATID() const;
  void Send(uint8_t id, std::initializer_list<uint8_t> command);
  void Command(uint8_t command) { Send(InterfaceID(), {command}); }
  void SendRecordMode(uint8_t mode) { Send(InterfaceID(), {0x40, 0x03, 0x4C, 0x01, mode}); }
  void ReadField(uint8_t id, uint8_t field) { Send(id, {0x42, 0x01, field}); }
  void SendTrackRecordReady(uint8_t device);
  void SetMask(uint8_t device, uint8_t mask);
  void OffsetWrite(uint8_t id, SYNCCOUNT offset);

  MIDIMediatorAV* fEngine;
  SMPTEEngineAV* fSmpte;
  bool fNoMmc;
  int fState = kTransportStopped;
  RecordMode fRecordMode = kRecordSafe;
  std::vector<DeviceRecord> fDevices;
  bool fDamping = false;
  uint8_t fFirstADAT = 0;
  uint32_t fVersion = 0;
  uint32_t fNetworkVersion = 0;
};
