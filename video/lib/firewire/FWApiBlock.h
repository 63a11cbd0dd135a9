// One parameter block of a FireWire video driver operation: the status
// record's address, then u32 fields and buffer descriptors (an 8-byte
// address and a u32 length) at 4-byte steps, as the driver reads them.
#pragma once

#include <cstdint>
#include <cstring>

#include "video/lib/FWVideoApi.h"

namespace zarnfw {

class FWApiBlock {
 public:
  explicit FWApiBlock(FWVideoApiStatus* status) {
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(status));
    std::memcpy(fBytes, &at, 8);
  }
  FWApiBlock& U32(uint32_t value) {
    if (fAt + 4 <= sizeof fBytes) std::memcpy(fBytes + fAt, &value, 4);
    fAt += 4;
    return *this;
  }
  FWApiBlock& Buffer(const void* data, uint32_t length) {
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
    if (fAt + 12 <= sizeof fBytes) {
      std::memcpy(fBytes + fAt, &at, 8);
      std::memcpy(fBytes + fAt + 8, &length, 4);
    }
    fAt += 12;
    return *this;
  }
  uint32_t Call(uint32_t selector) { return CallFWVideoApi(selector, fBytes); }

 private:
  alignas(8) uint8_t fBytes[48] = {};
  size_t fAt = 8;
};

}  // namespace zarnfw
