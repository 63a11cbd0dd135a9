// What the pedal pages see of an interface's foot-pedal inputs: model 3's
// pedals A and B (PedalMCVAVProvider) and the single pedal of models 5 and
// 6 (PedalType2Provider), listed by PedalListProvider.
#pragma once

#include <cstddef>
#include <cstdint>

#include "midiconsole/model/Provider.h"
#include "midiconsole/model/WithReferenceCount.h"

class PedalProvider : public EZProvider, public WithReferenceCount {
 public:
  // 0x01 pedal A, 0x11 pedal B (model 3), 2 the pedal of models 5 and 6.
  virtual uint8_t GetPedalKey() = 0;
  virtual int GetPolarity() = 0;
  virtual void SetPolarity(uint8_t polarity) = 0;
  virtual int GetPedalMode() = 0;
  virtual void SetPedalMode(int mode) = 0;
  // threshold, decay, cable, status and channel, data 1, data 2.
  virtual void GetClickSettings(uint8_t out[6]) = 0;
  virtual void SetClickSettings(const uint8_t in[6]) = 0;
  virtual void SendPedal() = 0;
};

class PedalMCVAVProvider : public PedalProvider {
 public:
  // The largest SysEx message a footswitch holds (its 30-byte record: the
  // count, the cable and the data).
  static constexpr uint8_t kMaxSysExBytes = 28;

  virtual void GetValueBytes(uint8_t out[5]) = 0;
  virtual void SetValueBytes(const uint8_t in[3]) = 0;
  virtual void GetShortMessage(uint8_t out[3]) = 0;
  virtual void SetShortMessage(const uint8_t in[3]) = 0;
  // out: n, cable, n data bytes (30 bytes).
  virtual void GetSysExMessage(uint8_t out[30]) = 0;
  // in: n, cable, n data bytes; n above kMaxSysExBytes changes nothing.
  virtual void SetSysExMessage(const uint8_t* in) = 0;
  virtual void GetCurve(uint8_t out[128]) = 0;
  virtual void SetCurve(const uint8_t in[128]) = 0;
};

class PedalType2Provider : public PedalProvider {
 public:
  static constexpr int kListBytes = 47;

  virtual int GetPackedValue() = 0;
  virtual void SetPackedValue(int value) = 0;
  // List 0 the down list, any other the up list.
  virtual int GetMessageCount(int list) = 0;
  virtual bool AddMessage(int list, const uint8_t* bytes, uint8_t count) = 0;
  virtual int GetMessage(int list, int index, uint8_t* out) = 0;
  virtual void ClearMessages() = 0;
  virtual int GetBytesRemaining(int list) = 0;
};

class PedalListProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void PedalAdded(PedalProvider*) {}
    virtual void PedalChanged(PedalProvider*) {}
    virtual void PedalCurveChanged(PedalProvider*) {}
  };

  // Null past the count.
  virtual PedalProvider* GetPedal(size_t index) = 0;
  virtual int GetPedalCount() = 0;
};
