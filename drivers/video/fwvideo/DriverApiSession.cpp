#include "drivers/video/fwvideo/DriverApiSession.h"

#include <cstring>

#include "drivers/video/fwvideo/DriverApi.h"
#include "drivers/video/fwvideo/FWVideoCaller.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "drivers/video/fwvideo/FWVideoSinks.h"

namespace {

// The opens through file objects: pairs (file object, session), in pool
// taken on the first open and given back when the last one closes.
struct OpenPair {
  PFILE_OBJECT file;
  DriverApiSession* session;
};
constexpr ULONG kMaxOpens = 512;
OpenPair* gOpens = nullptr;
ULONG gOpenCount = 0;
KSPIN_LOCK gOpenLock;
volatile LONG gOpenLockReady = 0;

void LockOpens(KIRQL* old) {
  if (InterlockedExchange(&gOpenLockReady, 1) == 0) KeInitializeSpinLock(&gOpenLock);
  KeAcquireSpinLock(&gOpenLock, old);
}

bool AddOpen(PFILE_OBJECT file, DriverApiSession* session) {
  KIRQL old;
  LockOpens(&old);
  if (!gOpens) gOpens = static_cast<OpenPair*>(FWVideoPool::Allocate(sizeof(OpenPair) * kMaxOpens));
  const bool ok = gOpens && gOpenCount < kMaxOpens;
  if (ok) gOpens[gOpenCount++] = OpenPair{file, session};
  KeReleaseSpinLock(&gOpenLock, old);
  return ok;
}

DriverApiSession* TakeOpen(PFILE_OBJECT file) {
  KIRQL old;
  LockOpens(&old);
  DriverApiSession* session = nullptr;
  for (ULONG i = 0; i < gOpenCount; ++i) {
    if (gOpens[i].file != file) continue;
    session = gOpens[i].session;
    gOpens[i] = gOpens[--gOpenCount];
    break;
  }
  OpenPair* freed = nullptr;
  if (gOpens && gOpenCount == 0) {
    freed = gOpens;
    gOpens = nullptr;
  }
  KeReleaseSpinLock(&gOpenLock, old);
  FWVideoPool::Free(freed);
  return session;
}

template <typename T>
T HeaderField(PVOID header, size_t at) {
  T v;
  std::memcpy(&v, static_cast<UCHAR*>(header) + at, sizeof v);
  return v;
}

template <typename T>
void SetHeaderField(PVOID header, size_t at, T v) {
  std::memcpy(static_cast<UCHAR*>(header) + at, &v, sizeof v);
}

}  // namespace

DriverApiSession* DriverApiSession::OfFile(PFILE_OBJECT file) {
  KIRQL old;
  LockOpens(&old);
  DriverApiSession* session = nullptr;
  for (ULONG i = 0; i < gOpenCount; ++i)
    if (gOpens[i].file == file) session = gOpens[i].session;
  KeReleaseSpinLock(&gOpenLock, old);
  return session;
}

ULONG DriverApiSession::OpenSessions() {
  KIRQL old;
  LockOpens(&old);
  const ULONG n = gOpenCount;
  KeReleaseSpinLock(&gOpenLock, old);
  return n;
}

// ---- the session ----

DriverApiSession::DriverApiSession() { KeInitializeEvent(&fIdle, NotificationEvent, FALSE); }

DriverApiSession* DriverApiSession::Open(PVOID header, ULONG kind, KPROCESSOR_MODE mode) {
  auto* session = new (std::nothrow) DriverApiSession();
  if (!session) return nullptr;
  if (!session->Init(header, kind, mode)) {
    delete session;
    return nullptr;
  }
  return session;
}

bool DriverApiSession::Init(PVOID header, ULONG kind, KPROCESSOR_MODE mode) {
  if (!header) return false;
  fHeaderMdl = IoAllocateMdl(header, kHeaderBytes, FALSE, FALSE, nullptr);
  if (!fHeaderMdl) return false;
  if (kind == kFWVideoOpenUser) {
    __try {
      MmProbeAndLockPages(fHeaderMdl, mode, IoWriteAccess);
      fLocked = true;
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      (void)GetExceptionCode();
      return false;
    }
  } else if (kind == kFWVideoOpenKernel) {
    MmBuildMdlForNonPagedPool(fHeaderMdl);
  } else {
    return false;
  }
  fHeader = static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(fHeaderMdl, NormalPagePriority));
  if (!fHeader) return false;
  if (kind == kFWVideoOpenUser) {
    fSink = FWVideoRingSink::Create(fHeader, mode);
  } else {
    fKernel = true;
    fSink = new (std::nothrow) FWVideoCallbackSink(fHeader);
  }
  return fSink != nullptr;
}

DriverApiSession::~DriverApiSession() {
  InterlockedExchange(&fClosing, 1);
  if (InterlockedDecrement(&fInFlight) != 0) KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, nullptr);
  delete fSink;
  fSink = nullptr;
  if (fHeaderMdl) {
    if (fLocked) MmUnlockPages(fHeaderMdl);
    IoFreeMdl(fHeaderMdl);
  }
}

bool DriverApiSession::Post(ULONG type, const void* payload, ULONG length, UCHAR flag) {
  if (__atomic_load_n(&fClosing, __ATOMIC_SEQ_CST)) {
    InterlockedIncrement(&fRefused);
    return false;
  }
  InterlockedIncrement(&fInFlight);
  bool ok = false;
  if (!__atomic_load_n(&fClosing, __ATOMIC_SEQ_CST) && fSink) ok = fSink->Post(type, payload, length, flag);
  else InterlockedIncrement(&fRefused);
  if (InterlockedDecrement(&fInFlight) == 0) KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
  return ok;
}

ULONG DriverApiSession::CallMethod(ULONG selector, ULONGLONG record, KPROCESSOR_MODE mode) {
  return DriverApi::Get()->CallMethod(this, selector, record, mode);
}

// ---- the six functions ----

ULONG DriverApiSession::HandleIOControl(PVOID header, ULONG function, ULONG selector, ULONGLONG argument,
                                        PFILE_OBJECT file, PIRP irp) {
  const KPROCESSOR_MODE mode = irp ? static_cast<KPROCESSOR_MODE>(irp->RequestorMode) : static_cast<KPROCESSOR_MODE>(KernelMode);
  switch (function) {
    case 1: {
      const ULONG kind = static_cast<ULONG>(argument);
      // The kernel kind calls the header's function pointer in kernel
      // mode: only a kernel requestor may ask for it.
      if (kind == kFWVideoOpenKernel && mode != KernelMode) return 0;
      if (file && DriverApiSession::OfFile(file)) return 0;
      DriverApiSession* session = Open(header, kind, mode);
      if (!session) return 0;
      if (file) {
        if (!AddOpen(file, session)) {
          delete session;
          return 0;
        }
      } else {
        SetHeaderField<uint64_t>(header, kHeaderSessionAt, reinterpret_cast<uint64_t>(session));
      }
      return 1;
    }
    case 2: {
      DriverApiSession* session = nullptr;
      if (file) {
        session = TakeOpen(file);
      } else if (header) {
        session = reinterpret_cast<DriverApiSession*>(HeaderField<uint64_t>(header, kHeaderSessionAt));
        SetHeaderField<uint64_t>(header, kHeaderSessionAt, 0);
      }
      if (session) {
        DriverApi::Get()->UnregisterSessionClients(session);
        delete session;
      }
      return 1;
    }
    case 3: {
      DriverApiSession* session =
          file ? OfFile(file)
               : (header ? reinterpret_cast<DriverApiSession*>(HeaderField<uint64_t>(header, kHeaderSessionAt)) : nullptr);
      if (!session) return 0;
      const ULONG result = session->CallMethod(selector, argument, mode);
      if (file) {
        if (selector == kFWVideoApiRegisterClient && result) session->SetClientId(result);
        if (selector == kFWVideoApiUnregisterClient) session->SetClientId(0);
      }
      return result;
    }
    case 4: {
      UCHAR record[32] = {};
      fwvideo_caller::Read(record, argument, sizeof record, mode);
      DriverApiSession* session = nullptr;
      if (file) {
        session = OfFile(file);
      } else {
        const auto* h = reinterpret_cast<PVOID>(fwvideo_caller::Load<uint64_t>(record, 0));
        if (h) session = reinterpret_cast<DriverApiSession*>(HeaderField<uint64_t>(const_cast<PVOID>(h), kHeaderSessionAt));
      }
      if (session && record[28])
        session->CompletionHook(fwvideo_caller::Load<uint32_t>(record, 24),
                                static_cast<ULONG_PTR>(fwvideo_caller::Load<uint64_t>(record, 8)));
      return 1;
    }
    case 5: {
      if (mode != KernelMode) return 0;
      const uint64_t entry = reinterpret_cast<uint64_t>(GatewayEntry());
      fwvideo_caller::Write(argument + 16, &entry, sizeof entry, mode);
      return 1;
    }
    case 6: {
      const uint64_t zero = 0;
      fwvideo_caller::Write(argument + 16, &zero, sizeof zero, mode);
      return 1;
    }
    default:
      return 0;
  }
}
