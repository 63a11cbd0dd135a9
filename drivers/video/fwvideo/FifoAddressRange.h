// A host address range the unit writes into: twelve FIFO buffers of n + 4
// bytes on a lock-free list that the bus driver takes them from, with
// notification after each write. A write that does not fit its buffer is
// ignored; either way the buffer goes back on the list.
#pragma once

#include "platform/bus/1394.h"
#include "platform/wdm/wdm.h"

class BusTarget;

class FifoAddressRange {
 public:
  static constexpr int kElements = 12;
  // Runs at DISPATCH_LEVEL with the write's offset in the range, its
  // length and the buffer that holds it.
  using Handler = void (*)(void* owner, ULONG offset, ULONG length, const UCHAR* data);

  FifoAddressRange(BusTarget* node, Handler handler, void* owner);
  ~FifoAddressRange();
  FifoAddressRange(const FifoAddressRange&) = delete;
  FifoAddressRange& operator=(const FifoAddressRange&) = delete;

  // (Re)allocates the buffers and a range of n + 4 bytes at any offset.
  bool Allocate(ULONG n);
  void Free();
  bool IsAllocated() const { return fRange != nullptr; }
  // The range's address as the unit's register pair takes it: high =
  // host node address << 16 | offset bits 32-47, low = offset bits 0-31
  // rounded up to a multiple of 4.
  bool Address(ULONG* high, ULONG* low) const;

 private:
  struct Element {
    ADDRESS_FIFO fifo;  // first: the list entry is the element
    UCHAR* buffer;
    ULONG size;
  };
  static void OnWrite(PNOTIFICATION_INFO info);
  void FreeBuffers();

  BusTarget* fNode;
  Handler fHandler;
  void* fOwner;
  Element fElements[kElements] = {};
  SLIST_HEADER fList;
  KSPIN_LOCK fLock;
  HANDLE fRange = nullptr;
  ADDRESS_RANGE fAddress{};
};
