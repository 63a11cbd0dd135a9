// What the pages see of one knob of model 3: its range, step, default and
// the short or SysEx message it sends.
#pragma once

#include <cstdint>

#include "midiconsole/model/Provider.h"
#include "midiconsole/model/WithReferenceCount.h"

class KnobProvider : public EZProvider, public WithReferenceCount {
 public:
  virtual uint8_t GetKnobId() = 0;
  virtual uint8_t GetMaximum() = 0;
  virtual void SetMaximum(uint8_t value) = 0;
  virtual uint8_t GetMinimum() = 0;
  virtual void SetMinimum(uint8_t value) = 0;
  virtual uint8_t GetStepsPerClick() = 0;
  virtual void SetStepsPerClick(uint8_t value) = 0;
  virtual uint8_t GetDefaultValue() = 0;
  virtual void SetDefaultValue(uint8_t value) = 0;
  virtual bool IsSysEx() = 0;
  virtual void SetSysExFlag(uint8_t value) = 0;
  // out: cable, status, data.
  virtual void GetShortMessage(uint8_t out[3]) = 0;
  virtual void SetShortMessage(uint8_t cable, uint8_t status, uint8_t data) = 0;
  // out: count, cable, then the count bytes (at most kMaxSysExBytes).
  virtual void GetSysExMessage(uint8_t* out) = 0;
  // Answers false (and changes nothing) when the bytes do not fit the knob.
  virtual bool SetSysExMessage(uint8_t count, uint8_t cable, const uint8_t* bytes) = 0;
  virtual void SendKnob() = 0;

  // The knob buffer holds 46 bytes: 17 of frame and 29 SysEx bytes.
  static constexpr size_t kBufferSize = 46;
  static constexpr size_t kMaxSysExBytes = kBufferSize - 17;
};
