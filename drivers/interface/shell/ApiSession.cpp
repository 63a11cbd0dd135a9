#include "drivers/interface/shell/ApiSession.h"

#include "drivers/interface/shell/ApiMethodHost.h"
#include "drivers/interface/shell/CallbackNotifySink.h"
#include "drivers/interface/shell/MdlHelpers.h"
#include "drivers/interface/shell/RingNotifySink.h"
#include "drivers/interface/shell/SessionDirectory.h"

namespace {
ApiMethodHost* gHost = nullptr;
thread_local ApiMethodHost* tRequestHost = nullptr;
}

void ApiSession::SetMethodHost(ApiMethodHost* host) { __atomic_store_n(&gHost, host, __ATOMIC_SEQ_CST); }
ApiMethodHost* ApiSession::MethodHost() { return __atomic_load_n(&gHost, __ATOMIC_SEQ_CST); }

ApiSession::RequestHostScope::RequestHostScope(ApiMethodHost* host) : fPrevious(tRequestHost) { tRequestHost = host; }
ApiSession::RequestHostScope::~RequestHostScope() { tRequestHost = fPrevious; }

ApiSession::ApiSession(KPROCESSOR_MODE mode) : fMode(mode), fHost(tRequestHost) {}

ApiSession::~ApiSession() {
  SessionDirectory::Unregister(fId);
  fGate.CloseAndWait();
  // The block's driver-session field names no session after its detach.
  // The block may already carry a newer session of the same client: only
  // this session's own reference is cleared.
  if (fBlock && fId && fBlock->driverSession == fId) fBlock->driverSession = 0;
  if (fBlock) MmUnmapLockedPages(fBlock, fBlockMdl);
  if (fBlockMdl) {
    if (fPagesLocked) {
      MmUnlockPages(fBlockMdl);
      IoFreeMdl(fBlockMdl);
    } else {
      FreeNonPagedMdl(fBlockMdl);
    }
  }
  delete fSink;
}

bool ApiSession::AssignId() {
  if (!fId) fId = SessionDirectory::Register(this);
  return fId != 0;
}

bool ApiSession::Open(uint64_t clientBlock, uint32_t attachValue, KPROCESSOR_MODE mode) {
  fAttachValue = attachValue;
  fMode = mode;
  fClientAddress = clientBlock;
  fGate.Reopen();
  // Only the two attach values open a session, and a user caller never
  // gets callbacks into kernel code.
  if (attachValue != kUserAttachValue && attachValue != kKernelAttachValue) return false;
  if (mode == UserMode && attachValue != kUserAttachValue) return false;
  if (!clientBlock) return false;

  auto* address = reinterpret_cast<PVOID>(static_cast<uintptr_t>(clientBlock));
  PMDL mdl = IoAllocateMdl(address, sizeof(ClientBlock), FALSE, FALSE, nullptr);
  if (!mdl) return false;
  if (mode == UserMode) {
    bool locked = false;
    __try {
      MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
      locked = true;
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      locked = false;
    }
    if (!locked) {
      IoFreeMdl(mdl);
      return false;
    }
    fPagesLocked = true;
  } else {
    if (!platform::wdm::Pool::IsKernelAddress(address, sizeof(ClientBlock))) {
      IoFreeMdl(mdl);
      return false;
    }
    MmBuildMdlForNonPagedPool(mdl);
  }
  fBlockMdl = mdl;
  fBlock = static_cast<ClientBlock*>(MapMdl(mdl, KernelMode));
  if (!fBlock) return false;
  if (fBlock->trailingMagic != kClientBlockTrailingMagic) return false;

  if (attachValue == kUserAttachValue) fSink = new (std::nothrow) RingNotifySink(fBlock);
  else fSink = new (std::nothrow) CallbackNotifySink(fBlock, clientBlock);
  return fSink != nullptr;
}

bool ApiSession::Post(uint32_t kind, const void* payload, uint32_t size) {
  if (!NT_SUCCESS(fGate.Acquire())) return false;
  const bool delivered = fSink && fSink->Post(kind, payload, size);
  fGate.Release();
  return delivered;
}

bool ApiSession::PostToSession(uint64_t sessionId, uint32_t kind, const void* payload, uint32_t size) {
  ApiSession* session = SessionDirectory::Acquire(sessionId);
  if (!session) return false;
  const bool delivered = session->fSink && session->fSink->Post(kind, payload, size);
  session->fGate.Release();
  return delivered;
}

uint32_t ApiSession::CheckApiVersion(uint64_t argument) {
  // The version travels zero-extended in the ParamBlock field.
  const uint32_t version = static_cast<uint32_t>(argument);
  if (version == kDriverApiVersion) return 0;
  return version < kDriverApiVersion ? kApiVersionTooOld : kApiVersionTooNew;
}

uint32_t ApiSession::CallMethod(uint32_t selector, uint64_t paramBlock) {
  if (selector == 0) return CheckApiVersion(paramBlock);
  ApiMethodHost* host = Host();
  return host ? host->CallMethod(*this, selector, paramBlock) : 0;
}
