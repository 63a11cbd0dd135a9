// One knob of model 3, kept as the interface's last knob message.
#pragma once

#include "midiconsole/model/KnobProvider.h"

class KnobListAV;
class MIDIMediatorAV;

class KnobAV : public KnobProvider {
 public:
  KnobAV(MIDIMediatorAV* engine, KnobListAV* list, uint8_t knob);
  ~KnobAV() override;

  uint8_t GetKnobId() override { return fKnob; }
  uint8_t GetMaximum() override { return fBuffer[8]; }
  void SetMaximum(uint8_t value) override { Put(8, value); }
  uint8_t GetMinimum() override { return fBuffer[9]; }
  void SetMinimum(uint8_t value) override { Put(9, value); }
  uint8_t GetStepsPerClick() override { return fBuffer[10]; }
  void SetStepsPerClick(uint8_t value) override { Put(10, value); }
  uint8_t GetDefaultValue() override { return fBuffer[11]; }
  void SetDefaultValue(uint8_t value) override { Put(11, value); }
  bool IsSysEx() override { return fBuffer[12] != 0; }
  void SetSysExFlag(uint8_t value) override { Put(12, value); }
  void GetShortMessage(uint8_t out[3]) override;
  void SetShortMessage(uint8_t cable, uint8_t status, uint8_t data) override;
  void GetSysExMessage(uint8_t* out) override;
  bool SetSysExMessage(uint8_t count, uint8_t cable, const uint8_t* bytes) override;
  void SendKnob() override;

  // Takes a received knob message; answers whether any byte changed. The
  // caller has checked that it fits the buffer.
  bool Take(const uint8_t* bytes, size_t length);
  size_t Length() const { return fLength; }
  const uint8_t* Bytes() const { return fBuffer; }

 private:
  void Put(size_t position, uint8_t value);

  MIDIMediatorAV* fEngine;
  KnobListAV* fList;
  uint8_t fKnob;
  uint8_t fBuffer[kBufferSize] = {};
  uint8_t fLength = 0;
};
