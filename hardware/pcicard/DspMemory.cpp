#include "hardware/pcicard/DspMemory.h"

namespace hardware {

uint32_t DspMemory::Read(uint32_t address) const {
  auto it = fChunks.find(address >> 16);
  if (it == fChunks.end()) return 0;
  return it->second->words[(address & 0xFFFF) >> 2];
}

void DspMemory::Write(uint32_t address, uint32_t value) {
  auto& chunk = fChunks[address >> 16];
  if (!chunk) chunk = std::make_unique<Chunk>();
  const uint32_t index = (address & 0xFFFF) >> 2;
  chunk->words[index] = value;
  chunk->written.set(index);
}

bool DspMemory::Written(uint32_t address, uint32_t bytes) const {
  for (uint64_t a = address & ~3u; a < static_cast<uint64_t>(address) + bytes; a += 4) {
    auto it = fChunks.find(static_cast<uint32_t>(a >> 16));
    if (it == fChunks.end()) return false;
    if ((a & 0xFFFF) == 0 && a + 0x10000 <= static_cast<uint64_t>(address) + bytes) {
      if (!it->second->written.all()) return false;
      a += 0x10000 - 4;
      continue;
    }
    if (!it->second->written.test((a & 0xFFFF) >> 2)) return false;
  }
  return true;
}

void DspMemory::ReadBytes(uint32_t address, uint8_t* out, uint32_t bytes) const {
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t a = address + i;
    out[i] = static_cast<uint8_t>(Read(a & ~3u) >> (8 * (a & 3)));
  }
}

}  // namespace hardware
