// Writes a DMA program: blocks of big-endian 16-byte descriptors, each
// block led by a link descriptor to the next, the last linked back to the
// first; a block never crosses a 4096-byte boundary of the descriptor
// memory. The first error stops all further work and stays the status.
#pragma once

#include <cstdint>

#include "platform/wdm/wdm.h"

namespace pcivideo {

class DmaMapping;

class DescriptorWriter {
 public:
  // `memory` (kernel address) is the descriptor memory, `mapping` its bus
  // mapping; P data descriptors a block at most.
  DescriptorWriter(uint8_t* memory, const DmaMapping* mapping, ULONG size, ULONG perBlock);

  void OpenBlock();
  void Add(const DmaMapping& data, ULONG offset, ULONG length);
  void CloseBlock();
  void Finish();

  NTSTATUS Status() const { return fStatus; }
  ULONG ProgramSize() const { return fProgramSize; }
  uint64_t ProgramAddress() const { return fFirstAddress; }
  ULONG Descriptors() const { return fDescriptors; }
  ULONG Blocks() const { return fBlocks; }

  // One descriptor in the card's byte order.
  static void Write(uint8_t* at, uint64_t address, ULONG length);

 private:
  uint8_t* fMemory;
  const DmaMapping* fMapping;
  ULONG fSize;
  ULONG fPerBlock;
  NTSTATUS fStatus = STATUS_SUCCESS;
  ULONG fUsed = 0;
  bool fOpen = false;
  ULONG fBlockStart = 0;
  ULONG fCount = 0;
  bool fHavePrevious = false;
  ULONG fPrevious = 0;
  ULONG fFirst = 0;
  uint64_t fFirstAddress = 0;
  ULONG fProgramSize = 0;
  ULONG fDescriptors = 0;
  ULONG fBlocks = 0;
};

}  // namespace pcivideo
