// The FireWire video driver's pool: non-paged, zero-filled, tagged "ZARN".
// Driver objects derive from FWVideoObject so that `new (std::nothrow)`
// takes them from this pool and answers null when it is short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class FWVideoPool {
 public:
  // The tag reads "ZARN" in memory.
  static constexpr uint32_t kTag = 0x4E52415A;
  static void* Allocate(size_t bytes);
  static void* AllocatePaged(size_t bytes, uint32_t tag);
  static void Free(void* p);
};

class FWVideoObject {
 public:
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return FWVideoPool::Allocate(bytes); }
  static void operator delete(void* p) noexcept { FWVideoPool::Free(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { FWVideoPool::Free(p); }
  // Driver objects are made only where a failed allocation can be answered.
  static void* operator new(size_t) = delete;
};
