#include "drivers/video/fwvideo/FWVideoSinks.h"

#include <cstring>

#include "drivers/video/fwvideo/DriverApiSession.h"
#include "drivers/video/fwvideo/FWVideoDebug.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"

namespace {

template <typename T>
T LoadAt(const UCHAR* base, size_t at) {
  T v;
  std::memcpy(&v, base + at, sizeof v);
  return v;
}

template <typename T>
void StoreAt(UCHAR* base, size_t at, T v) {
  std::memcpy(base + at, &v, sizeof v);
}

}  // namespace

// ---- the ring ----

FWVideoRingSink* FWVideoRingSink::Create(UCHAR* header, KPROCESSOR_MODE mode) {
  auto* sink = new (std::nothrow) FWVideoRingSink(header);
  if (sink && !sink->Init(mode)) {
    delete sink;
    return nullptr;
  }
  return sink;
}

bool FWVideoRingSink::Init(KPROCESSOR_MODE mode) {
  fRing = static_cast<UCHAR*>(FWVideoPool::Allocate(kRingBytes));
  if (!fRing) return false;
  StoreAt<uint32_t>(fRing, 0, kRingBytes);
  StoreAt<uint32_t>(fRing, kRingWriteIndexAt, 0);
  StoreAt<uint32_t>(fRing, kRingReadIndexAt, 0);
  fRingMdl = IoAllocateMdl(fRing, kRingBytes, FALSE, FALSE, nullptr);
  if (!fRingMdl) return false;
  MmBuildMdlForNonPagedPool(fRingMdl);
  __try {
    fUserRing = MmMapLockedPagesSpecifyCache(fRingMdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    (void)GetExceptionCode();
    FWVideoPrint("invalid address exception");
    fUserRing = nullptr;
  }
  StoreAt<uint64_t>(fHeader, kHeaderRingAt, reinterpret_cast<uint64_t>(fUserRing));
  const HANDLE handle = reinterpret_cast<HANDLE>(LoadAt<uint64_t>(fHeader, kHeaderEventAt));
  PVOID event = nullptr;
  if (!NT_SUCCESS(ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, *ExEventObjectType, mode, &event, nullptr)))
    return false;
  fEvent = static_cast<PKEVENT>(event);
  return true;
}

FWVideoRingSink::~FWVideoRingSink() {
  if (fUserRing) MmUnmapLockedPages(fUserRing, fRingMdl);
  if (fRingMdl) IoFreeMdl(fRingMdl);
  FWVideoPool::Free(fRing);
  if (fEvent) ObDereferenceObject(fEvent);
}

bool FWVideoRingSink::Post(ULONG type, const void* payload, ULONG length, UCHAR flag) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  bool ok = fRing && fUserRing && LoadAt<uint32_t>(fHeader, kHeaderMagicAt) == kHeaderMagic &&
            LoadAt<uint32_t>(fHeader, kHeaderMagic2At) == kHeaderMagic2 &&
            LoadAt<uint32_t>(fHeader, kHeaderSizeAt) == kHeaderBytes;
  uint32_t next = 0;
  if (ok) {
    const uint32_t w = LoadAt<uint32_t>(fRing, kRingWriteIndexAt);
    const uint32_t r = __atomic_load_n(reinterpret_cast<uint32_t*>(fRing + kRingReadIndexAt), __ATOMIC_ACQUIRE);
    next = w + 1 >= kFWVideoRingRecords ? 0 : w + 1;
    // The record before the reader's is never written: a full ring and an
    // empty one would look the same.
    ok = next != r && w < kFWVideoRingRecords && (length == 0 || (length <= kRecordPayloadMax && payload));
    if (ok) {
      UCHAR* record = fRing + w * kRingRecordBytes;
      StoreAt<uint32_t>(record, kRecordTypeAt, type);
      if (length > 0) {
        std::memcpy(record + kRecordPayloadAt, payload, length);
        StoreAt<uint64_t>(record, kRecordPayloadAddressAt, 0);
      } else {
        StoreAt<uint64_t>(record, kRecordPayloadAddressAt, reinterpret_cast<uint64_t>(payload));
      }
      record[kRecordFlagAt] = flag;
    }
  }
  if (ok) __atomic_exchange_n(reinterpret_cast<uint32_t*>(fRing + kRingWriteIndexAt), next, __ATOMIC_SEQ_CST);
  KeReleaseSpinLock(&fLock, old);
  if (ok) KeSetEvent(fEvent, 8, FALSE);
  return ok;
}

// ---- the kernel callback ----

bool FWVideoCallbackSink::Post(ULONG type, const void* payload, ULONG length, UCHAR flag) {
  auto function = reinterpret_cast<Function>(LoadAt<uint64_t>(fHeader, kHeaderCallbackAt));
  if (function) function(fHeader, type, payload, length);
  if (flag) {
    auto* session = reinterpret_cast<DriverApiSession*>(LoadAt<uint64_t>(fHeader, kHeaderSessionAt));
    if (session) session->CompletionHook(type, reinterpret_cast<ULONG_PTR>(payload));
  }
  return true;
}
