#include "drivers/interface/models/DescriptorProgram.h"

uint64_t ScatterCursor::AddressAt(uint32_t position, uint32_t* remaining) {
  *remaining = 0;
  if (!fList || position < fElementStart) return 0;
  while (fIndex < fList->NumberOfElements && position - fElementStart >= fList->Elements[fIndex].Length) {
    fElementStart += fList->Elements[fIndex].Length;
    ++fIndex;
  }
  if (fIndex >= fList->NumberOfElements) return 0;
  const uint32_t into = position - fElementStart;
  *remaining = fList->Elements[fIndex].Length - into;
  return static_cast<uint64_t>(fList->Elements[fIndex].Address.QuadPart) + into;
}

DescriptorProgram::DescriptorProgram(void* memory, ScatterCursor* cursor, uint32_t capacity, uint32_t entriesPerBlock)
    : fMemory(static_cast<uint8_t*>(memory)), fCursor(cursor), fCapacity(capacity), fPerBlock(entriesPerBlock) {
  fStartBus = cursor ? cursor->AddressAt(0, &fStartContiguous) : 0;
}

void DescriptorProgram::WriteEntry(uint32_t offset, uint64_t address, uint32_t control) {
  const uint32_t words[4] = {0, __builtin_bswap32(control), __builtin_bswap32(static_cast<uint32_t>(address >> 32)),
                             __builtin_bswap32(static_cast<uint32_t>(address))};
  __builtin_memcpy(fMemory + offset, words, sizeof words);
}

void DescriptorProgram::StartBlock() {
  if (!NT_SUCCESS(fStatus)) return;
  const uint32_t bytes = (fPerBlock + 1) * kEntryBytes;
  uint32_t start = fWrite;
  // A block never straddles a page: it starts on the next one instead.
  if (start / kPageBytes != (start + bytes - 1) / kPageBytes) start = (start / kPageBytes + 1) * kPageBytes;
  if (start + bytes > fCapacity) {
    fStatus = STATUS_DATA_OVERRUN;
    return;
  }
  fBlockStart = start;
  fCount = 0;
}

void DescriptorProgram::AddEntry(ScatterCursor* data, uint32_t position, uint32_t length, uint32_t channel,
                                 bool useChannel) {
  if (!NT_SUCCESS(fStatus)) return;
  if (fBlockStart == kNoBlock) StartBlock();
  if (fCount == fPerBlock) {
    CloseBlock();
    StartBlock();
  }
  if (!NT_SUCCESS(fStatus)) return;
  uint32_t contiguous = 0;
  const uint64_t address = data ? data->AddressAt(position, &contiguous) : 0;
  if (contiguous < length) {
    fStatus = STATUS_DATATYPE_MISALIGNMENT_ERROR;
    return;
  }
  uint32_t control = length & 0x1FFF;
  if (address >= 0x100000000ull) control |= kControlHighAddress;
  if (useChannel) control |= kControlChannel | ((channel & 0x1F) << 15);
  WriteEntry(fBlockStart + (fCount + 1) * kEntryBytes, address, control);
  ++fCount;
}

void DescriptorProgram::CloseBlock() {
  if (!NT_SUCCESS(fStatus) || fBlockStart == kNoBlock) return;
  const uint32_t size = (fCount + 1) * kEntryBytes;
  if (fPreviousHeader == kNoBlock) {
    fFirstSize = size;
  } else {
    uint32_t contiguous = 0;
    const uint64_t address = fCursor ? fCursor->AddressAt(fBlockStart, &contiguous) : 0;
    if (contiguous < size) {
      fStatus = STATUS_DATATYPE_MISALIGNMENT_ERROR;
      return;
    }
    WriteEntry(fPreviousHeader, address, size & 0x1FFF);
  }
  fPreviousHeader = fBlockStart;
  fWrite = fBlockStart + size;
  fBlockStart = kNoBlock;
  fCount = 0;
}

void DescriptorProgram::Finish() {
  if (!NT_SUCCESS(fStatus)) return;
  if (fBlockStart != kNoBlock) CloseBlock();
  if (!NT_SUCCESS(fStatus) || fPreviousHeader == kNoBlock) return;
  if (fFirstSize > fStartContiguous) {
    fStatus = STATUS_DATATYPE_MISALIGNMENT_ERROR;
    return;
  }
  WriteEntry(fPreviousHeader, fStartBus, fFirstSize & 0x1FFF);
}
