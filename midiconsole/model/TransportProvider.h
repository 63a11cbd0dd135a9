// What the transport, MMC device and pedal pages see of an interface's
// tape-style transport: play, stop, record and pause, locates, the record
// mode, the interface's track record-enable bits, and the external MMC
// machines with their time code and track record-ready bits.
#pragma once

#include <cstdint>

#include "midiconsole/model/Provider.h"
#include "midiconsole/model/SyncCount.h"
#include "midiconsole/model/WithReferenceCount.h"

enum RecordMode : uint8_t { kRecordSafe = 0, kRecordRehearse = 1, kRecordRecord = 2 };
enum TransportState : int { kTransportStopped = 0, kTransportPlaying = 1, kTransportRecording = 2, kTransportPaused = 3 };

class TransportProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void DevicesChanged() {}
    virtual void RecordModeChanged(RecordMode) {}
    virtual void TimecodeChanged(SYNCCOUNT) {}
    virtual void RegisterChanged(uint8_t, SYNCCOUNT) {}
    virtual void DeviceTimeChanged(uint8_t, SYNCCOUNT) {}
    virtual void DeviceTrackRecordChanged(uint8_t, uint8_t, bool) {}
    virtual void TrackRecordEnableChanged() {}
    virtual void VersionsChanged(uint32_t, uint32_t) {}
  };

  virtual uint8_t GetDeviceCount() = 0;
  virtual void SetRecordMode(RecordMode mode) = 0;
  virtual RecordMode GetRecordMode() = 0;
  virtual int GetTransportState() = 0;
  virtual void SetTransportState(int state) = 0;
  virtual void RequestTimecode() = 0;
  virtual void LocateTo(SYNCCOUNT time) = 0;
  virtual uint8_t GetRecordSubMode() = 0;
  virtual void SetRecordSubMode(uint8_t value) = 0;
  virtual uint8_t GetDeviceKind(uint8_t device) = 0;
  virtual uint8_t GetDeviceID(uint8_t device) = 0;
  virtual SYNCCOUNT GetDeviceTime(uint8_t device) = 0;
  virtual void SetDeviceOffset(uint8_t device, SYNCCOUNT offset) = 0;
  virtual bool IsDeviceTrackRecordEnabled(uint8_t device, uint8_t mask) = 0;
  virtual void SetDeviceTrackRecordEnable(uint8_t device, uint8_t track, bool on) = 0;
  virtual void LocateToZero() = 0;
  virtual void ReadRegister(uint8_t n) = 0;
  virtual void StoreRegister(uint8_t n, SYNCCOUNT time) = 0;
  virtual void LocateToRegister(uint8_t n) = 0;
  virtual bool IsTrackRecordEnabled(uint8_t device, uint8_t mask) = 0;
  virtual void SetTrackRecordEnable(uint8_t device, uint8_t mask, bool on) = 0;
};
