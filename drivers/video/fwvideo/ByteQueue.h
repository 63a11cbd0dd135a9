// A spin-locked FIFO of bytes kept in 4096-byte pages of non-paged pool.
#pragma once

#include "platform/wdm/wdm.h"

class ByteQueue {
 public:
  static constexpr ULONG kPageBytes = 4096;

  ByteQueue() { KeInitializeSpinLock(&fLock); }
  ~ByteQueue() { Clear(); }
  ByteQueue(const ByteQueue&) = delete;
  ByteQueue& operator=(const ByteQueue&) = delete;

  // Appends the bytes; false when a page could not be had (what fitted
  // stays).
  bool Push(const UCHAR* bytes, ULONG n);
  // Moves up to n bytes out, oldest first; answers how many.
  ULONG Pop(UCHAR* buffer, ULONG n);
  ULONG Count();
  void Clear();

 private:
  struct Page {
    Page* next;
    UCHAR bytes[kPageBytes];
  };
  KSPIN_LOCK fLock;
  Page* fFirst = nullptr;
  Page* fLast = nullptr;
  ULONG fReadAt = 0;   // in the first page
  ULONG fWriteAt = 0;  // in the last page
  ULONG fCount = 0;
};
