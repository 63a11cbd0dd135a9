// Executive resources: reader/writer locks that the owner may take again.
// As on Windows, a thread acquires one only inside a critical region
// (KeEnterCriticalRegion) and at most APC_LEVEL; breaking either rule is a
// bug check.
#pragma once

#include "platform/wdm/ke.h"

struct ERESOURCE {
  volatile LONG guard;
  PVOID owner;           // the exclusive owner, null when none
  ULONG exclusiveCount;  // the owner's recursion
  ULONG sharedCount;
  KEVENT released;
  BOOLEAN initialized;
};
typedef ERESOURCE* PERESOURCE;

NTSTATUS ExInitializeResourceLite(PERESOURCE resource);
NTSTATUS ExDeleteResourceLite(PERESOURCE resource);
// With wait FALSE answers FALSE at once when the resource is taken.
BOOLEAN ExAcquireResourceExclusiveLite(PERESOURCE resource, BOOLEAN wait);
BOOLEAN ExAcquireResourceSharedLite(PERESOURCE resource, BOOLEAN wait);
void ExReleaseResourceLite(PERESOURCE resource);
BOOLEAN ExIsResourceAcquiredExclusiveLite(PERESOURCE resource);
