// What the sync and transport pages see of an interface's SMPTE reader and
// generator and its synchronisation settings.
#pragma once

#include <cstdint>

#include "midiconsole/model/Provider.h"
#include "midiconsole/model/SyncCount.h"
#include "midiconsole/model/WithReferenceCount.h"

// Frame formats of the reader and generator.
enum SMPTE_Format : uint8_t {
  kFormat24 = 0,
  kFormat25 = 1,
  kFormat2997Drop = 2,
  kFormat30 = 3,
  kFormat2997NonDrop = 4,
  kFormat23976 = 5,
};

// The MMC time-code type bits of an hours byte for a frame format.
uint8_t TimecodeTypeBits(uint8_t format);

class SMPTEEngineProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void FrameFormatChanged(uint8_t) {}
    virtual void FreewheelChanged(uint8_t) {}
    virtual void LTCOutputLevelChanged(uint8_t) {}
    virtual void StartTimeChanged(SYNCCOUNT) {}
    virtual void SyncSourceChanged(uint8_t) {}
    virtual void SyncFlagChanged(int) {}
    virtual void SyncRoutingChanged(uint8_t, uint8_t) {}
    virtual void MMCRoutingChanged(uint8_t, uint8_t) {}
    virtual void SyncOptionsChanged() {}
    virtual void StillFrameSensitivityChanged(uint8_t) {}
    virtual void MMCIDChanged(uint8_t) {}
    virtual void TimecodeReceived(SYNCCOUNT) {}
    virtual void SyncStatusChanged() {}
  };

  virtual void RequestGlobals() = 0;
  virtual void RequestSMPTESettings() = 0;
  virtual bool IsGeneratorRunning() = 0;
  virtual void SetGeneratorRunning(bool running) = 0;
  virtual uint8_t GetFrameFormat() = 0;
  virtual void SetFrameFormat(uint8_t format) = 0;
  virtual uint8_t GetFreewheel() = 0;
  virtual void SetFreewheel(uint8_t value) = 0;
  virtual uint8_t GetLTCOutputLevel() = 0;
  virtual void SetLTCOutputLevel(uint8_t index) = 0;
  virtual SYNCCOUNT GetStartTime() = 0;
  virtual void SetStartTime(SYNCCOUNT time) = 0;
  virtual SYNCCOUNT GetTimebaseOffset() = 0;
  virtual void SetTimebaseOffset(SYNCCOUNT offset) = 0;
  virtual uint8_t GetMMCID() = 0;
  virtual void SetMMCID(uint8_t id) = 0;
  virtual uint32_t GetMeasuredTimebase() = 0;
  virtual uint8_t GetSyncStatusFlags() = 0;
  virtual uint8_t GetSyncSource() = 0;
  virtual void SetSyncSource(uint8_t source) = 0;
  virtual uint8_t GetSampleRate() = 0;
  virtual void SetSampleRate(uint8_t rate) = 0;
  virtual uint8_t GetSyncFlag() = 0;
  virtual void SetSyncFlag(uint8_t value) = 0;
  // Indexes 0 to 15; others read 0 and are not written.
  virtual uint8_t GetSyncRouting(uint8_t index) = 0;
  virtual void SetSyncRouting(uint8_t index, uint8_t value) = 0;
  // Indexes 0 to 23; others read 0 and are not written.
  virtual uint8_t GetMMCRouting(uint8_t index) = 0;
  virtual void SetMMCRouting(uint8_t index, uint8_t value) = 0;
  virtual uint8_t GetStillFrameSensitivity() = 0;
  virtual void SetStillFrameSensitivity(uint8_t value) = 0;
  virtual uint8_t GetADATChainOffsetHours() = 0;
  virtual void SetADATChainOffsetHours(uint8_t hours) = 0;
  // Bit 7 of the code picks global flag byte 15 (else 14), the rest the bits.
  virtual bool IsGlobalFlagSet(uint8_t code) = 0;
  virtual void SetGlobalFlag(uint8_t code, bool on) = 0;
  virtual bool IsSyncOptionSet(uint8_t mask) = 0;
  virtual void SetSyncOption(uint8_t mask, bool on) = 0;
};
