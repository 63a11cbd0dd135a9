#include "drivers/interface/shell/RingNotifySink.h"

#include <cstring>

#include "drivers/interface/shell/MdlHelpers.h"

RingNotifySink::RingNotifySink(ClientBlock* block) : fBlock(block) {
  KeInitializeSpinLock(&fLock);
  if (!fBlock) return;
  auto* ring = static_cast<NotificationRing*>(DriverPool::Allocate(sizeof(NotificationRing)));
  if (ring) {
    *RingRegionSizeWord(ring) = kRingRegionSize;
    ring->writeIndex = 0;
    ring->readIndex = 0;
    PMDL mdl = BuildNonPagedMdl(ring, sizeof(NotificationRing));
    PVOID user = mdl ? MapMdl(mdl, UserMode) : nullptr;
    if (user) {
      fRing = ring;
      fRingMdl = mdl;
      fUserRing = user;
    } else {
      FreeNonPagedMdl(mdl);
      DriverPool::Free(ring);
    }
  }
  // A client whose ring could not be made sees an empty ring address.
  fBlock->ringAddress = reinterpret_cast<uint64_t>(fUserRing);
  PVOID event = nullptr;
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(fBlock->eventHandle));
  if (handle && NT_SUCCESS(ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode,
                                                     &event, nullptr)))
    fEvent = static_cast<PRKEVENT>(event);
}

RingNotifySink::~RingNotifySink() {
  if (fEvent) ObDereferenceObject(fEvent);
  if (fUserRing) MmUnmapLockedPages(fUserRing, fRingMdl);
  FreeNonPagedMdl(fRingMdl);
  DriverPool::Free(fRing);
}

bool RingNotifySink::HeaderMatches() const {
  return fBlock->leadingMagic == kClientBlockLeadingMagic && fBlock->size == sizeof(ClientBlock) &&
         fBlock->version == kClientBlockVersion && fBlock->trailingMagic == kClientBlockTrailingMagic;
}

bool RingNotifySink::Post(uint32_t kind, const void* payload, uint32_t size) {
  if (!fBlock) {
    if (fEvent) KeSetEvent(fEvent, IO_SOUND_INCREMENT, FALSE);
    return true;
  }
  if (!fRing || size > kMaxInlinePayload || (size && !payload)) return false;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  if (!HeaderMatches()) {
    KeReleaseSpinLock(&fLock, irql);
    return false;
  }
  auto* writeIndex = reinterpret_cast<volatile LONG*>(&fRing->writeIndex);
  auto* readIndex = reinterpret_cast<volatile LONG*>(&fRing->readIndex);
  const uint32_t w = static_cast<uint32_t>(InterlockedCompareExchange(writeIndex, 0, 0));
  const uint32_t r = static_cast<uint32_t>(InterlockedCompareExchange(readIndex, 0, 0));
  const uint32_t n = w + 1 >= kRingRecords ? 0 : w + 1;
  if (w >= kRingRecords || n == r) {
    KeReleaseSpinLock(&fLock, irql);
    return false;
  }
  NotificationRecord& record = fRing->records[w];
  record.kind = kind;
  if (size) {
    std::memcpy(record.payload, payload, size);
    record.payloadAddress = 0;
  } else {
    record.payloadAddress = reinterpret_cast<uint64_t>(payload);
  }
  // Published only once the record is complete.
  InterlockedExchange(writeIndex, static_cast<LONG>(n));
  KeReleaseSpinLock(&fLock, irql);
  if (fEvent) KeSetEvent(fEvent, IO_SOUND_INCREMENT, FALSE);
  return true;
}
