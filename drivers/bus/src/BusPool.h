// The bus driver's pool: non-paged, zero-filled, tagged "ZARN". The bus's
// objects derive from BusPoolObject so that `new (std::nothrow)` takes them
// from this pool and answers null when it is short.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/wdm/pool.h"

inline constexpr ULONG kBusPoolTag = ZarnPoolTag("ZARN");

inline void* BusAllocate(size_t bytes) {
  void* p = ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kBusPoolTag);
  if (p) std::memset(p, 0, bytes);
  return p;
}

inline void BusFree(void* p) {
  if (p) ExFreePoolWithTag(p, kBusPoolTag);
}

class BusPoolObject {
 public:
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return BusAllocate(bytes); }
  static void operator delete(void* p) noexcept { BusFree(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { BusFree(p); }
  // Bus objects are made only where a failed allocation can be answered.
  static void* operator new(size_t) = delete;
};
