// A 64-byte-aligned buffer for vector code.
#pragma once

#include <cstddef>

namespace Orvanta {

class AutoVMBuffer {
 public:
  // Allocates size + 63 bytes; on failure the start is null and the size 0.
  explicit AutoVMBuffer(size_t size);
  ~AutoVMBuffer();
  AutoVMBuffer(const AutoVMBuffer&) = delete;
  AutoVMBuffer& operator=(const AutoVMBuffer&) = delete;

  void* Get() const { return fStart; }
  size_t Size() const { return fSize; }

 private:
  void* fRaw = nullptr;
  void* fStart = nullptr;
  size_t fSize = 0;
};

}  // namespace Orvanta
