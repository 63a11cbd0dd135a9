// Singly linked lists pushed and popped under the caller's spin lock, as
// the executive's interlocked SList calls do (the 1394 bus driver takes
// address-range buffers from such a list). Any level up to dispatch.
#pragma once

#include "platform/wdm/irql.h"
#include "platform/wdm/ntdef.h"

struct SLIST_ENTRY {
  SLIST_ENTRY* Next;
};
typedef SLIST_ENTRY* PSLIST_ENTRY;

struct SLIST_HEADER {
  SLIST_ENTRY* First;
  USHORT Depth;
};
typedef SLIST_HEADER* PSLIST_HEADER;

inline void ExInitializeSListHead(PSLIST_HEADER head) {
  head->First = nullptr;
  head->Depth = 0;
}

inline PSLIST_ENTRY ExInterlockedPushEntrySList(PSLIST_HEADER head, PSLIST_ENTRY entry, PKSPIN_LOCK lock) {
  KIRQL old;
  KeAcquireSpinLock(lock, &old);
  PSLIST_ENTRY previous = head->First;
  entry->Next = previous;
  head->First = entry;
  ++head->Depth;
  KeReleaseSpinLock(lock, old);
  return previous;
}

inline PSLIST_ENTRY ExInterlockedPopEntrySList(PSLIST_HEADER head, PKSPIN_LOCK lock) {
  KIRQL old;
  KeAcquireSpinLock(lock, &old);
  PSLIST_ENTRY entry = head->First;
  if (entry) {
    head->First = entry->Next;
    --head->Depth;
  }
  KeReleaseSpinLock(lock, old);
  return entry;
}

inline USHORT ExQueryDepthSList(PSLIST_HEADER head) { return head->Depth; }
