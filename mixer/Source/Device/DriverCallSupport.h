// What the core devices that send numbered interface-driver operations share:
// one checked call (the error record names the calling class and line, and
// a driver error becomes a CnslException), the conversions of a float Value
// into the operations' words, and the two ways a Value takes a state read
// from the hardware.
#pragma once

#include <cmath>
#include <cstdint>

#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceHelpers.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/types.h"

class UString;

namespace driver_call {

// Runs `op` with the record's StatusBlock and throws on a driver error.
template <class Op>
uint32_t Checked(const char* source, uint32_t line, Op&& op) {
  CnslException error(source, line);
  const uint32_t result = op(error.Status());
  ThrowIfApiError(error);
  return result;
}

// The float truncated toward zero; NaN and values past the range give 0
// rather than an undefined conversion.
inline int32_t Integer(float v) {
  if (!(std::fabs(v) < 2147483648.0f)) return 0;
  return int32_t(v);
}
inline uint32_t Unsigned(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return 0xFFFFFFFFu;
  return uint32_t(v);
}
inline uint32_t On(float v) { return v != 0.0f ? 1 : 0; }
inline uint32_t IsOne(float v) { return v == 1.0f ? 1 : 0; }

// A polled state: set and announced only when it differs (a Value held
// after a console change ignores it); true when the Value changed.
inline bool UpdateIfChanged(Value* value, float v) {
  if (!value) return false;
  const float before = value->GetValue();
  if (before == v) return false;
  value->UpdateFromHardwareAndNotify(v, 0);
  return value->GetValue() != before;
}
// A state the console itself decided: set and announced in any case.
inline void SetAndAnnounce(Value* value, float v, int mode = 0) {
  if (!value) return;
  value->SetFromHardwareAndNotify(v, mode);
}

// A name the driver wrote into a buffer of `capacity` characters, up to its
// first zero and never past the buffer, also when it wrote no terminator.
UString BoundedText(const WCHAR* buffer, uint32_t capacity);
// A preset name as the interface stores it: one-byte text (a character
// outside the single-byte range becomes a space), at most 16 characters,
// zero-filled to the buffer's 32.
void PresetNameBuffer(const UString& name, WCHAR (&buffer)[32]);

}  // namespace driver_call
