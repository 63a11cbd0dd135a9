// What the kit's drivers share beside their COM entry: the lock a driver
// takes around its state, the host's error text, the stream interface's
// 64-bit values and a driver's one clock source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/asio/asio.h"
#include "platform/win32/sync.h"

namespace zarnkit {

class DriverLock {
 public:
  explicit DriverLock(CRITICAL_SECTION* section) : fSection(section) { EnterCriticalSection(fSection); }
  ~DriverLock() { LeaveCriticalSection(fSection); }
  DriverLock(const DriverLock&) = delete;
  DriverLock& operator=(const DriverLock&) = delete;

 private:
  CRITICAL_SECTION* fSection;
};

// At most the host's 124 bytes of a driver's error text, terminated.
inline void CopyErrorText(char* text, const char (&from)[128]) {
  if (!text) return;
  std::memcpy(text, from, 123);
  text[123] = 0;
}

// A 64-bit sample count or time as the stream interface's high and low halves.
inline ASIOSamples Split(uint64_t value) {
  return {static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)};
}

// The record of a driver's only clock source, the current one, tied to no
// channel or group.
inline void DescribeOnlyClock(ASIOClockSource* clock, const char* name) {
  std::memset(clock, 0, sizeof *clock);
  clock->index = 0;
  clock->associatedChannel = -1;
  clock->associatedGroup = -1;
  clock->isCurrentSource = ASIOTrue;
  std::snprintf(clock->name, sizeof clock->name, "%s", name);
}

}  // namespace zarnkit
