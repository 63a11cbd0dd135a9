// Reads and writes of a caller's memory in the caller's mode: a user
// caller's addresses are probed and copied through the kernel's user-memory
// copies (a fault raises STATUS_ACCESS_VIOLATION for the request's
// guard); a kernel caller's are plain memory.
#pragma once

#include <cstring>

#include "platform/wdm/probe.h"
#include "platform/wdm/wdm.h"

namespace fwvideo_caller {

inline void Read(void* to, ULONGLONG from, size_t n, KPROCESSOR_MODE mode) {
  if (n == 0) return;
  const void* source = reinterpret_cast<const void*>(static_cast<uintptr_t>(from));
  if (mode == KernelMode) {
    if (!source) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    std::memcpy(to, source, n);
    return;
  }
  ProbeForRead(source, n, 1);
  if (!platform::wdm::CopyFromUserMemory(to, source, n)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

inline void Write(ULONGLONG to, const void* from, size_t n, KPROCESSOR_MODE mode) {
  if (n == 0) return;
  void* target = reinterpret_cast<void*>(static_cast<uintptr_t>(to));
  if (mode == KernelMode) {
    if (!target) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    std::memcpy(target, from, n);
    return;
  }
  ProbeForWrite(target, n, 1);
  if (!platform::wdm::CopyToUserMemory(target, from, n)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

template <typename T>
T Load(const UCHAR* record, size_t at) {
  T v;
  std::memcpy(&v, record + at, sizeof v);
  return v;
}

template <typename T>
void Store(UCHAR* record, size_t at, T v) {
  std::memcpy(record + at, &v, sizeof v);
}

}  // namespace fwvideo_caller
