// The USB MIDI driver's pool: non-paged, zero-filled, tagged "ZARN". Its
// objects derive from UsbMidiPoolObject so that `new (std::nothrow)` takes
// them from this pool and answers null when it is short.
#pragma once

#include <cstddef>
#include <new>

#include "platform/wdm/pool.h"

inline constexpr ULONG kUsbMidiPoolTag = 0x4E52415A;  // "ZARN" in memory

inline void* UsbMidiAllocate(size_t bytes) { return ExAllocatePoolZero(NonPagedPool, bytes, kUsbMidiPoolTag); }
inline void UsbMidiFree(void* p) {
  if (p) ExFreePoolWithTag(p, kUsbMidiPoolTag);
}

class UsbMidiPoolObject {
 public:
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return UsbMidiAllocate(bytes); }
  static void operator delete(void* p) noexcept { UsbMidiFree(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { UsbMidiFree(p); }
  static void* operator new(size_t) = delete;
};
