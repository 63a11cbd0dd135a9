#include "drivers/video/fwvideo/ByteQueue.h"

#include "drivers/video/fwvideo/FWVideoPool.h"

bool ByteQueue::Push(const UCHAR* bytes, ULONG n) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  bool ok = true;
  for (ULONG i = 0; i < n; ++i) {
    if (!fLast || fWriteAt == kPageBytes) {
      auto* page = static_cast<Page*>(FWVideoPool::Allocate(sizeof(Page)));
      if (!page) {
        ok = false;
        break;
      }
      if (fLast) fLast->next = page;
      else fFirst = page;
      fLast = page;
      fWriteAt = 0;
    }
    fLast->bytes[fWriteAt++] = bytes[i];
    ++fCount;
  }
  KeReleaseSpinLock(&fLock, old);
  return ok;
}

ULONG ByteQueue::Pop(UCHAR* buffer, ULONG n) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  ULONG moved = 0;
  while (moved < n && fCount > 0) {
    buffer[moved++] = fFirst->bytes[fReadAt++];
    --fCount;
    if (fReadAt == kPageBytes || fCount == 0) {
      // A page read to its end (or the queue emptied) is given back.
      Page* done = fFirst;
      fFirst = done->next;
      if (!fFirst) fLast = nullptr;
      FWVideoPool::Free(done);
      fReadAt = 0;
      if (!fLast) fWriteAt = 0;
    }
  }
  KeReleaseSpinLock(&fLock, old);
  return moved;
}

ULONG ByteQueue::Count() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  const ULONG n = fCount;
  KeReleaseSpinLock(&fLock, old);
  return n;
}

void ByteQueue::Clear() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  while (fFirst) {
    Page* next = fFirst->next;
    FWVideoPool::Free(fFirst);
    fFirst = next;
  }
  fLast = nullptr;
  fReadAt = fWriteAt = fCount = 0;
  KeReleaseSpinLock(&fLock, old);
}
