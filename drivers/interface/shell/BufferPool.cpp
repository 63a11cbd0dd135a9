#include "drivers/interface/shell/BufferPool.h"

#include <cstring>

#include "drivers/interface/shell/SystemInfo.h"
#include "platform/wdm/wdm.h"

namespace {
constexpr uint32_t kLinkBytes = 8;
}

BufferPool::~BufferPool() {
  uint8_t* block = fNewest;
  while (block) {
    uint8_t* previous = nullptr;
    std::memcpy(&previous, block, sizeof(previous));
    MmFreeContiguousMemory(block);
    block = previous;
  }
}

bool BufferPool::Construct(uint32_t blockSize) {
  fBlockSize = blockSize;
  return NewBlock();
}

bool BufferPool::NewBlock() {
  if (fBlockSize <= kLinkBytes) return false;
  PHYSICAL_ADDRESS highest;
  highest.QuadPart = 0xFFFFFFFFLL;
  auto* block = static_cast<uint8_t*>(MmAllocateContiguousMemory(fBlockSize, highest));
  if (!block) return false;
  std::memcpy(block, &fNewest, sizeof(fNewest));
  fNewest = block;
  fFree = block + kLinkBytes;
  return true;
}

uint8_t* BufferPool::Place(uint32_t size, uint32_t alignment, uint32_t boundary) const {
  if (!fNewest) return nullptr;
  uintptr_t address = reinterpret_cast<uintptr_t>(fFree);
  if (alignment > 1) address = (address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  if (boundary > 1 && size > 0) {
    const uintptr_t next = (address | (boundary - 1)) + 1;  // the next boundary multiple
    if (address + size > next) address = next;
  }
  const uintptr_t end = reinterpret_cast<uintptr_t>(fNewest) + fBlockSize;
  if (address > end || size > end - address) return nullptr;
  return reinterpret_cast<uint8_t*>(address);
}

void* BufferPool::Allocate(uint32_t size, uint32_t alignment, uint32_t boundary) {
  uint8_t* place = Place(size, alignment, boundary);
  if (!place) {
    if (!NewBlock() || !(place = Place(size, alignment, boundary))) {
      DebugPrint("Failed with new block in BufferPool::Allocate");
      return nullptr;
    }
  }
  fFree = place + size;
  return place;
}
