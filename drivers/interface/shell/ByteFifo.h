// The interface driver's byte queue between a producer at dispatch level (a
// device's receive path) and a consumer in an API call. A fixed ring with its
// own spin lock and a discard count that lets a reader drop bytes, also bytes
// that have not arrived yet.
#pragma once

#include <cstdint>

#include "platform/wdm/wdm.h"

class ByteFifo {
 public:
  explicit ByteFifo(uint32_t capacity);
  virtual ~ByteFifo();
  ByteFifo(const ByteFifo&) = delete;
  ByteFifo& operator=(const ByteFifo&) = delete;

  // 0 when the byte was stored or dropped by a pending discard, 1 when the
  // ring was full and refused it.
  int PutByte(uint8_t byte);
  // Bytes used (stored or dropped); bytes after a full ring stay the caller's.
  uint32_t Write(const uint8_t* bytes, uint32_t n);
  uint32_t FreeSpace();
  uint32_t Available();
  // Drops n bytes; what is not queued yet drops the next bytes to arrive.
  void Skip(uint32_t n);
  uint32_t Read(uint8_t* buffer, uint32_t n);
  // For a caller that already holds Lock().
  uint32_t ReadUnlocked(uint8_t* buffer, uint32_t n);
  // Empties the ring and cancels a pending discard.
  void Clear();

  // The ring's size; 0 when its storage could not be allocated, so that
  // every byte is refused.
  uint32_t Capacity() const { return fCapacity; }
  int32_t PendingDiscard() const { return fDiscard; }
  KSPIN_LOCK* Lock() { return &fLock; }

 private:
  void DropOldest();

  uint8_t* fStart = nullptr;
  uint8_t* fEnd = nullptr;
  uint8_t* fWritePos = nullptr;
  uint8_t* fReadPos = nullptr;
  uint32_t fCapacity = 0;
  uint32_t fCount = 0;
  uint8_t* fStorage = nullptr;
  int32_t fDiscard = 0;
  KSPIN_LOCK fLock;
};
