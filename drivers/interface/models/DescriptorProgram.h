// The DMA descriptor programs of the PCI Express interfaces, built in
// descriptor memory described by a scatter/gather list.
//
// Entry (16 bytes, every word big-endian): +0 zero; +4 control: bits 0-12
// the byte count, bit 13 an address at or above 4 GiB, bit 14 a channel is
// given, bits 15-19 the channel; +8 the upper and +12 the lower 32 bits of
// the bus address. A block is a header entry and up to the program's
// entries per block; a header links to the next block (its byte count is
// that block's size, its address that block's bus address), and the last
// links back to the first, so the program runs as a ring.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/pci.h"

// Walks a scatter/gather list forward: bus addresses of byte positions.
class ScatterCursor {
 public:
  explicit ScatterCursor(PSCATTER_GATHER_LIST list) : fList(list) {}
  // The bus address of byte `position` and the contiguous bytes from there
  // to the end of its element; 0 (remaining 0) before the current element
  // or past the list.
  uint64_t AddressAt(uint32_t position, uint32_t* remaining);

 private:
  PSCATTER_GATHER_LIST fList;
  uint32_t fIndex = 0;
  uint32_t fElementStart = 0;
};

class DescriptorProgram : public PoolObject {
 public:
  static constexpr uint32_t kEntryBytes = 16;
  static constexpr uint32_t kPageBytes = 4096;
  static constexpr uint32_t kControlHighAddress = 1u << 13;
  static constexpr uint32_t kControlChannel = 1u << 14;
  static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

  DescriptorProgram(void* memory, ScatterCursor* cursor, uint32_t capacity, uint32_t entriesPerBlock);

  void StartBlock();
  void AddEntry(ScatterCursor* data, uint32_t position, uint32_t length, uint32_t channel, bool useChannel);
  void CloseBlock();
  void Finish();
  NTSTATUS Status() const { return fStatus; }

  uint32_t WriteOffset() const { return fWrite; }
  uint32_t BlockStart() const { return fBlockStart; }
  uint32_t FirstBlockBytes() const { return fFirstSize; }

 private:
  void WriteEntry(uint32_t offset, uint64_t address, uint32_t control);

  uint8_t* fMemory;
  ScatterCursor* fCursor;
  uint32_t fCapacity;
  uint32_t fStartContiguous = 0;
  uint64_t fStartBus = 0;
  uint32_t fPerBlock;
  uint32_t fWrite = 0;
  uint32_t fBlockStart = kNoBlock;
  uint32_t fCount = 0;
  uint32_t fPreviousHeader = kNoBlock;
  uint32_t fFirstSize = 0;
  NTSTATUS fStatus = STATUS_SUCCESS;
};
