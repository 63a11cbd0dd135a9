// The argument frame of one numbered driver operation as a stub builds it:
// the caller's StatusBlock address at +0, then the operation's parameters
// packed with no padding. The driver reads each field at its fixed offset,
// so every width here is part of the wire format: u32 4 bytes, byte flags
// 1 byte, device ids and caller addresses 8 bytes (zero-extended), buffer
// descriptors 12 bytes, notification targets 24 bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "drivers/interface/shell/ControlProtocol.h"

namespace clientapi {

// Every stub reserves this much for its block; no operation needs more
// than 44 bytes.
constexpr uint32_t kParamBlockArea = 256;

class ParamBlockWriter {
 public:
  explicit ParamBlockWriter(StatusBlock* status) { Address(status); }

  void U32(uint32_t value) { Put(&value, sizeof(value)); }
  void U64(uint64_t value) { Put(&value, sizeof(value)); }
  void Byte(uint8_t value) { Put(&value, sizeof(value)); }
  void Address(const void* address) { U64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address))); }
  void Buffer(const void* address, uint32_t length) {
    BufferDescriptor descriptor{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)), length};
    Put(&descriptor, sizeof(descriptor));
  }
  void Target(const ClientTarget& target) { Put(&target, sizeof(target)); }

  void* Data() { return fBytes; }
  uint32_t Size() const { return fSize; }

 private:
  void Put(const void* value, uint32_t bytes) {
    if (fSize + bytes > kParamBlockArea) return;
    std::memcpy(fBytes + fSize, value, bytes);
    fSize += bytes;
  }

  alignas(8) uint8_t fBytes[kParamBlockArea] = {};
  uint32_t fSize = 0;
};

// The StatusBlock that the first field of a ParamBlock names.
inline StatusBlock* StatusOfBlock(const void* block) {
  uint64_t address = 0;
  std::memcpy(&address, block, sizeof(address));
  return reinterpret_cast<StatusBlock*>(static_cast<uintptr_t>(address));
}

// The dispatcher's own failures: the code with an empty text.
inline void SetStatusError(const void* block, uint32_t code) {
  if (!block) return;
  if (StatusBlock* status = StatusOfBlock(block)) {
    status->text[0] = '\0';
    status->code = code;
  }
}

}  // namespace clientapi
