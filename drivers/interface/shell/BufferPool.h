// Sub-allocation from physically contiguous blocks below 4 GiB, for DMA.
// Blocks are chained through their first 8 bytes; single allocations are
// never freed, the blocks go with the pool. It takes no lock; its owner
// serialises access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class BufferPool : public PoolObject {
 public:
  BufferPool() = default;
  virtual ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // Allocates the first block; false when it cannot be had (the pool then
  // takes a block at its first allocation).
  bool Construct(uint32_t blockSize);
  // An address aligned to `alignment` (a power of two, 0 or 1 for none)
  // that does not cross a multiple of `boundary` (a power of two, 0 for
  // none); null when it does not fit even in a new block.
  void* Allocate(uint32_t size, uint32_t alignment, uint32_t boundary);

  uint32_t BlockSize() const { return fBlockSize; }
  uint8_t* NewestBlock() const { return fNewest; }
  uint8_t* NextFree() const { return fFree; }

 private:
  bool NewBlock();
  // The placement inside the newest block, or null when it does not fit.
  uint8_t* Place(uint32_t size, uint32_t alignment, uint32_t boundary) const;

  uint32_t fBlockSize = 0;
  uint8_t* fNewest = nullptr;
  uint8_t* fFree = nullptr;
};
