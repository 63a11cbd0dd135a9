#include "drivers/video/pci/DescriptorWriter.h"

#include "drivers/video/pci/DmaReservation.h"

namespace pcivideo {

namespace {

constexpr ULONG kBoundary = 4096;
constexpr ULONG kHighFlag = 0x2000;

void PutBig(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

DescriptorWriter::DescriptorWriter(uint8_t* memory, const DmaMapping* mapping, ULONG size, ULONG perBlock)
    : fMemory(memory), fMapping(mapping), fSize(size), fPerBlock(perBlock) {
  if (!memory || !mapping || perBlock == 0) fStatus = STATUS_INSUFFICIENT_RESOURCES;
}

void DescriptorWriter::Write(uint8_t* at, uint64_t address, ULONG length) {
  PutBig(at, 0);
  PutBig(at + 4, length | ((address >> 32) ? kHighFlag : 0));
  PutBig(at + 8, static_cast<uint32_t>(address >> 32));
  PutBig(at + 12, static_cast<uint32_t>(address));
}

void DescriptorWriter::OpenBlock() {
  if (!NT_SUCCESS(fStatus)) return;
  const ULONG largest = (fPerBlock + 1) * 16;
  ULONG start = fUsed;
  if (start % kBoundary + largest > kBoundary) start = (start / kBoundary + 1) * kBoundary;
  if (start + largest > fSize) {
    fStatus = STATUS_DATA_OVERRUN;
    return;
  }
  fBlockStart = start;
  fCount = 0;
  fOpen = true;
}

void DescriptorWriter::Add(const DmaMapping& data, ULONG offset, ULONG length) {
  if (!NT_SUCCESS(fStatus)) return;
  if (!fOpen) OpenBlock();
  if (fCount == fPerBlock) {
    CloseBlock();
    OpenBlock();
    if (!NT_SUCCESS(fStatus)) return;
  }
  uint64_t address = 0;
  ULONG contiguous = 0;
  if (!data.Lookup(offset, &address, &contiguous) || contiguous < length) {
    fStatus = STATUS_DATATYPE_MISALIGNMENT_ERROR;
    return;
  }
  Write(fMemory + fBlockStart + 16 * (1 + fCount), address, length);
  ++fCount;
  ++fDescriptors;
}

void DescriptorWriter::CloseBlock() {
  if (!NT_SUCCESS(fStatus) || !fOpen) return;
  const ULONG size = (fCount + 1) * 16;
  uint64_t address = 0;
  ULONG contiguous = 0;
  if (!fMapping->Lookup(fBlockStart, &address, &contiguous) || contiguous < size) {
    fStatus = STATUS_DATATYPE_MISALIGNMENT_ERROR;
    return;
  }
  if (fHavePrevious) {
    Write(fMemory + fPrevious, address, size);
  } else {
    fFirst = fBlockStart;
    fFirstAddress = address;
    fProgramSize = size;
  }
  fHavePrevious = true;
  fPrevious = fBlockStart;
  fUsed = fBlockStart + size;
  fOpen = false;
  ++fBlocks;
}

void DescriptorWriter::Finish() {
  if (fOpen) CloseBlock();
  if (!NT_SUCCESS(fStatus)) return;
  if (!fHavePrevious) {
    fStatus = STATUS_INVALID_PARAMETER;
    return;
  }
  Write(fMemory + fPrevious, fFirstAddress, fProgramSize);
  uint64_t address = 0;
  ULONG contiguous = 0;
  if (!fMapping->Lookup(fFirst, &address, &contiguous) || contiguous < fProgramSize)
    fStatus = STATUS_DATATYPE_MISALIGNMENT_ERROR;
}

}  // namespace pcivideo
