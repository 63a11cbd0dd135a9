#include "drivers/interface/shell/ByteFifo.h"

#include <cstring>

#include "drivers/interface/shell/DriverPool.h"

ByteFifo::ByteFifo(uint32_t capacity) {
  KeInitializeSpinLock(&fLock);
  const uint32_t size = capacity < 4 ? 4 : capacity;
  fStorage = static_cast<uint8_t*>(DriverPool::Allocate(size));
  // Without storage the ring is treated as one of capacity 0: full and empty
  // at once, so nothing is ever stored or read through a null pointer.
  fCapacity = fStorage ? capacity : 0;
  fStart = fStorage;
  fEnd = fStorage ? fStorage + capacity : nullptr;
  fWritePos = fReadPos = fStart;
}

ByteFifo::~ByteFifo() {
  if (fStorage) DriverPool::Free(fStorage);
}

void ByteFifo::DropOldest() {
  if (++fReadPos == fEnd) fReadPos = fStart;
  --fCount;
  --fDiscard;
}

int ByteFifo::PutByte(uint8_t byte) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  int result = 0;
  if (fDiscard > 0) {
    --fDiscard;
  } else if (fCount >= fCapacity) {
    result = 1;
  } else {
    *fWritePos = byte;
    if (++fWritePos == fEnd) fWritePos = fStart;
    ++fCount;
  }
  KeReleaseSpinLock(&fLock, irql);
  return result;
}

uint32_t ByteFifo::Write(const uint8_t* bytes, uint32_t n) {
  if (!bytes) return 0;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  uint32_t used = 0;
  while (used < n && fCount < fCapacity) {
    if (fDiscard > 0) {
      --fDiscard;
    } else {
      *fWritePos = bytes[used];
      if (++fWritePos == fEnd) fWritePos = fStart;
      ++fCount;
    }
    ++used;
  }
  KeReleaseSpinLock(&fLock, irql);
  return used;
}

uint32_t ByteFifo::FreeSpace() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const uint32_t space = fCapacity - fCount;
  KeReleaseSpinLock(&fLock, irql);
  return space;
}

uint32_t ByteFifo::Available() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const uint32_t count = fCount;
  KeReleaseSpinLock(&fLock, irql);
  return count;
}

void ByteFifo::Skip(uint32_t n) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const int64_t total = static_cast<int64_t>(fDiscard) + n;
  fDiscard = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
  while (fDiscard > 0 && fCount > 0) DropOldest();
  KeReleaseSpinLock(&fLock, irql);
}

uint32_t ByteFifo::ReadUnlocked(uint8_t* buffer, uint32_t n) {
  while (fDiscard > 0) {
    if (fCount == 0) return 0;
    DropOldest();
  }
  uint32_t copied = 0;
  if (!buffer) return 0;
  while (copied < n && fCount > 0) {
    buffer[copied++] = *fReadPos;
    if (++fReadPos == fEnd) fReadPos = fStart;
    --fCount;
  }
  return copied;
}

uint32_t ByteFifo::Read(uint8_t* buffer, uint32_t n) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const uint32_t copied = ReadUnlocked(buffer, n);
  KeReleaseSpinLock(&fLock, irql);
  return copied;
}

void ByteFifo::Clear() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  fCount = 0;
  fDiscard = 0;
  fWritePos = fReadPos = fStart;
  KeReleaseSpinLock(&fLock, irql);
}
