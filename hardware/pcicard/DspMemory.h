// The memory the card's DSP addresses (32-bit address space, 32-bit
// little-endian words), kept sparse in 64 KiB chunks that appear when first
// written. It also remembers which words were written, so that a boot
// check can tell a cleared range from one never touched.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>

namespace hardware {

class DspMemory {
 public:
  uint32_t Read(uint32_t address) const;
  void Write(uint32_t address, uint32_t value);
  // Whether every word of [address, address + bytes) was written.
  bool Written(uint32_t address, uint32_t bytes) const;
  // The bytes at the address (unwritten bytes read 0).
  void ReadBytes(uint32_t address, uint8_t* out, uint32_t bytes) const;
  void Clear() { fChunks.clear(); }

 private:
  static constexpr uint32_t kChunkWords = 16384;
  struct Chunk {
    std::array<uint32_t, kChunkWords> words{};
    std::bitset<kChunkWords> written;
  };
  std::map<uint32_t, std::unique_ptr<Chunk>> fChunks;  // by address >> 16
};

}  // namespace hardware
