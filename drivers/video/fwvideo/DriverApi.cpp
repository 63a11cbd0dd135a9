#include "drivers/video/fwvideo/DriverApi.h"

#include <cstring>

#include "drivers/video/fwvideo/DriverApiSession.h"
#include "drivers/video/fwvideo/FWVideoCaller.h"
#include "drivers/video/fwvideo/FWVideoDebug.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "drivers/video/fwvideo/IsocStream.h"

using fwvideo_caller::Load;
using fwvideo_caller::Store;

namespace {

DriverApi* gApi = nullptr;
volatile LONG gApiLock = 0;

constexpr ULONG kHonl = FourCC("HONL");
constexpr ULONG kHofl = FourCC("HOFL");
constexpr ULONG kBusr = FourCC("BUSR");
constexpr ULONG kQwrt = FourCC("QWRT");
constexpr ULONG kIsoc = FourCC("isoc");
constexpr ULONG kAvid = FourCC("avid");
constexpr ULONG kMaxUploadBytes = 16u << 20;
constexpr ULONG kMaxReadBlock = 4096;

// The bytes of a selector's record after its status address.
constexpr size_t RecordBytes(ULONG selector) {
  switch (selector) {
    case kFWVideoApiRegisterClient: return 44;
    case kFWVideoApiUnregisterClient: return 12;
    case kFWVideoApiGetNthNode: return 12;
    case kFWVideoApiGetNodeProperty: return 20;
    case kFWVideoApiSetNodeProperty: return 24;
    case kFWVideoApiReadQuadlet: return 16;
    case kFWVideoApiWriteQuadlet: return 24;
    case kFWVideoApiWriteBlock: return 28;
    case kFWVideoApiReadBlock: return 24;
    case kFWVideoApiUploadConfig: return 28;
    case kFWVideoApiOpenIsoc:
    case kFWVideoApiCloseIsoc: return 16;
    case kFWVideoApiSetupIsoc: return 24;
    case kFWVideoApiTeardownIsoc:
    case kFWVideoApiStartIsoc:
    case kFWVideoApiStopIsoc: return 12;
    case kFWVideoApiAttachBuffer: return 20;
    case kFWVideoApiDetachBuffer: return 16;
    default: return 8;
  }
}

}  // namespace

// ---- the one object ----

DriverApi* DriverApi::Get() {
  while (InterlockedExchange(&gApiLock, 1)) {
  }
  if (!gApi) gApi = new (std::nothrow) DriverApi();
  DriverApi* api = gApi;
  InterlockedExchange(&gApiLock, 0);
  return api;
}

DriverApi* DriverApi::Existing() { return gApi; }

void DriverApi::Destroy() {
  DriverApi* api = gApi;
  gApi = nullptr;
  delete api;
}

DriverApi::DriverApi() {
  KeInitializeMutex(&fMutex, 0);
  KeInitializeSpinLock(&fClientLock);
  for (ULONG i = 0; i < kFWVideoMaxClients; ++i) fFreeIds[i] = kFWVideoFirstClientId + i;
  fFreeCount = kFWVideoMaxClients;
}

DriverApi::~DriverApi() {
  for (ULONG i = 0; i < fClientCount; ++i) FWVideoPool::Free(fClients[i]);
}

void DriverApi::SetManager(FWVideoApiManager* manager) { fManager = manager; }

ULONG DriverApi::NodeCount() {
  LockApi();
  const ULONG n = fNodeCount;
  UnlockApi();
  return n;
}

ULONG DriverApi::ClientCount() {
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  const ULONG n = fClientCount;
  KeReleaseSpinLock(&fClientLock, old);
  return n;
}

// ---- nodes ----

FireWireNode* DriverApi::FindNode(ULONG handle) {
  for (ULONG i = 0; i < fNodeCount; ++i)
    if (fNodes[i].handle == handle && handle != 0) return fNodes[i].node;
  return nullptr;
}

void DriverApi::NodeJoined(FireWireNode* node) {
  LockApi();
  bool listed = false;
  for (ULONG i = 0; i < fNodeCount; ++i) listed = listed || fNodes[i].node == node;
  if (!listed && fNodeCount < kMaxNodes) {
    // Handles count up, skip 0 and any still in use.
    ULONG handle;
    do {
      handle = fNextHandle++;
    } while (handle == 0 || FindNode(handle));
    fNodes[fNodeCount++] = NodeEntry{node, handle};
    node->SetHandle(handle);
    listed = true;
  }
  UnlockApi();
  if (listed) PostToAll(kHonl, 0, 0, 0, 0);
}

void DriverApi::NodeLeft(FireWireNode* node) {
  LockApi();
  const ULONG handle = node->Handle();
  bool found = false;
  for (ULONG i = 0; i < fNodeCount; ++i) {
    if (fNodes[i].node != node) continue;
    found = true;
    KIRQL old;
    KeAcquireSpinLock(&fClientLock, &old);
    FWVideoClient* holders[kFWVideoMaxClients];
    ULONG n = 0;
    for (ULONG c = 0; c < fClientCount; ++c)
      if (fClients[c]->stream && fClients[c]->nodeHandle == handle) holders[n++] = fClients[c];
    KeReleaseSpinLock(&fClientLock, old);
    for (ULONG c = 0; c < n; ++c) CloseStream(holders[c]);
    fNodes[i] = fNodes[--fNodeCount];
    break;
  }
  UnlockApi();
  if (found) PostToAll(kHofl, handle, 0, 0, 0);
}

void DriverApi::BusReset() {
  // At DISPATCH_LEVEL: the work runs once for any number of resets that
  // come before it.
  if (__atomic_fetch_or(&fPendingWork, 1, __ATOMIC_SEQ_CST) != 0) return;
  PDEVICE_OBJECT control = fManager ? fManager->ControlDevice() : nullptr;
  PIO_WORKITEM item = control ? IoAllocateWorkItem(control) : nullptr;
  if (!item || !fManager->TakeUse()) {
    if (item) IoFreeWorkItem(item);
    InterlockedExchange(&fPendingWork, 0);
    return;
  }
  IoQueueWorkItem(item, OnResetWork, DelayedWorkQueue, item);
}

void DriverApi::OnResetWork(PDEVICE_OBJECT, PVOID context) {
  auto* item = static_cast<PIO_WORKITEM>(context);
  DriverApi* api = Existing();
  if (api) {
    while (InterlockedExchange(&api->fPendingWork, 0) != 0 && !api->fManager->IsShuttingDown()) {
      api->LockApi();
      for (ULONG i = 0; i < api->fNodeCount; ++i) api->fNodes[i].node->BusReset();
      api->UnlockApi();
      api->PostToAll(kBusr, 0, 0, 0, 0);
    }
    api->fManager->DropUse();
  }
  IoFreeWorkItem(item);
}

// ---- notifications ----

void DriverApi::Post(FWVideoClient* client, ULONG key, ULONG a, ULONG b, ULONG c) {
  FWVideoNotification n{};
  std::memcpy(n.target, client->target, sizeof n.target);
  n.key = key;
  n.a = a;
  n.b = b;
  n.c = c;
  client->session->Post(kNotificationType, &n, sizeof n, 0);
}

void DriverApi::PostToAll(ULONG key, ULONG a, ULONG b, ULONG c, ULONG exceptClient) {
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  for (ULONG i = 0; i < fClientCount; ++i)
    if (fClients[i]->id != exceptClient || exceptClient == 0) Post(fClients[i], key, a, b, c);
  KeReleaseSpinLock(&fClientLock, old);
}

void DriverApi::PostTo(ULONG clientId, ULONG key, ULONG a, ULONG b, ULONG c) {
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  for (ULONG i = 0; i < fClientCount; ++i)
    if (fClients[i]->id == clientId) Post(fClients[i], key, a, b, c);
  KeReleaseSpinLock(&fClientLock, old);
}

// ---- clients ----

FWVideoClient* DriverApi::FindClient(ULONG id, DriverApiSession* session) {
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  FWVideoClient* found = nullptr;
  for (ULONG i = 0; i < fClientCount; ++i)
    if (fClients[i]->id == id && (!session || fClients[i]->session == session)) found = fClients[i];
  KeReleaseSpinLock(&fClientLock, old);
  return found;
}

ULONG DriverApi::Register(FWVideoApiStatus* status, DriverApiSession* session, ULONG kind, const UCHAR* target,
                          KPROCESSOR_MODE mode) {
  if (kind > 2 || (kind == 0 && mode != KernelMode)) {
    SetError(status, kFWVideoErrorBadArgument, __LINE__);
    return 0;
  }
  if (fManager && fManager->IsShuttingDown()) {
    SetError(status, kFWVideoErrorShuttingDown, __LINE__);
    return 0;
  }
  auto* client = static_cast<FWVideoClient*>(FWVideoPool::Allocate(sizeof(FWVideoClient)));
  if (!client) {
    SetError(status, kFWVideoErrorBadArgument, __LINE__);
    return 0;
  }
  if (kind == 2) {
    client->holdsDeviceReference = fManager && fManager->TakeUse();
  }
  LockApi();
  for (ULONG i = 0; i < fNodeCount; ++i) fNodes[i].node->RefreshNotifyAddress();
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  ULONG id = 0;
  if (fFreeCount > 0 && fClientCount < kFWVideoMaxClients) {
    id = fFreeIds[fFreeHead];
    fFreeHead = (fFreeHead + 1) % kFWVideoMaxClients;
    --fFreeCount;
    std::memcpy(client->target, target, sizeof client->target);
    client->session = session;
    client->id = id;
    client->kind = kind;
    client->mappingMode = kind == 0 ? 0 : 1;
    fClients[fClientCount++] = client;
  }
  KeReleaseSpinLock(&fClientLock, old);
  UnlockApi();
  if (id == 0) {
    if (client->holdsDeviceReference) fManager->DropUse();
    FWVideoPool::Free(client);
    SetError(status, kFWVideoErrorBadArgument, __LINE__);
  }
  return id;
}

void DriverApi::RemoveMapping(FWVideoClient* client) {
  if (!client->mappingMdl) return;
  if (client->mapping && client->mappingMode == 1) MmUnmapLockedPages(client->mapping, client->mappingMdl);
  IoFreeMdl(client->mappingMdl);
  client->mappingMdl = nullptr;
  client->mapping = nullptr;
}

void DriverApi::CloseStream(FWVideoClient* client) {
  if (!client->stream) return;
  RemoveMapping(client);
  client->stream->Teardown();
  FireWireNode* node = FindNode(client->nodeHandle);
  client->stream = nullptr;
  if (node && node->IsocOwner() == client->id) {
    FWVideoApiStatus status{};
    node->CloseIsoc(&status, client->id);
  }
  client->nodeHandle = 0;
}

void DriverApi::Unregister(FWVideoClient* client) {
  KIRQL old;
  KeAcquireSpinLock(&fClientLock, &old);
  for (ULONG i = 0; i < fClientCount; ++i) {
    if (fClients[i] != client) continue;
    fClients[i] = fClients[--fClientCount];
    fFreeIds[(fFreeHead + fFreeCount) % kFWVideoMaxClients] = client->id;
    ++fFreeCount;
    break;
  }
  KeReleaseSpinLock(&fClientLock, old);
  LockApi();
  CloseStream(client);
  UnlockApi();
  if (client->kind == 2 && client->holdsDeviceReference && fManager) fManager->OweRelease();
  const ULONG id = client->id;
  FWVideoPool::Free(client);
  LockApi();
  for (ULONG i = 0; i < fNodeCount; ++i) {
    FWVideoApiStatus status{};
    fNodes[i].node->SetProperty(&status, id, kIsoc, 0);
    fNodes[i].node->SetProperty(&status, id, kAvid, 0);
  }
  UnlockApi();
}

void DriverApi::UnregisterSessionClients(DriverApiSession* session) {
  for (;;) {
    FWVideoClient* mine = nullptr;
    KIRQL old;
    KeAcquireSpinLock(&fClientLock, &old);
    for (ULONG i = 0; i < fClientCount && !mine; ++i)
      if (fClients[i]->session == session) mine = fClients[i];
    KeReleaseSpinLock(&fClientLock, old);
    if (!mine) return;
    Unregister(mine);
  }
}

// ---- the selectors ----

ULONG DriverApi::CallMethod(DriverApiSession* session, ULONG selector, ULONGLONG address, KPROCESSOR_MODE mode) {
  if (selector == kFWVideoApiCheckVersion) {
    const ULONG version = static_cast<ULONG>(address);
    return version == kFWVideoApiVersion ? 0 : (version > kFWVideoApiVersion ? 1 : 2);
  }
  if (selector == kFWVideoApiNop) return 1;
  if (selector < kFWVideoApiRegisterClient || selector > kFWVideoApiDetachBuffer) return 0;

  // The record is read whole before any lock is taken: a fault in the
  // caller's memory ends the request, never a held mutex.
  UCHAR r[44] = {};
  fwvideo_caller::Read(r, address, RecordBytes(selector), mode);
  const ULONGLONG statusAddress = Load<uint64_t>(r, 0);
  FWVideoApiStatus status{};
  ULONG result = 0;
  auto u32 = [&](size_t at) { return Load<uint32_t>(r, at); };
  auto u64 = [&](size_t at) { return Load<uint64_t>(r, at); };
  // A caller names a client it registered itself; any other id is
  // unknown to it.
  auto mine = [&](ULONG id) { return FindClient(id, session); };

  switch (selector) {
    case kFWVideoApiRegisterClient:
      result = Register(&status, session, u32(8), r + 12, mode);
      break;
    case kFWVideoApiUnregisterClient: {
      FWVideoClient* client = mine(u32(8));
      if (!client) {
        SetError(&status, kFWVideoErrorNoClient, __LINE__);
        break;
      }
      Unregister(client);
      break;
    }
    case kFWVideoApiGetNodeCount:
      result = NodeCount();
      break;
    case kFWVideoApiGetNthNode: {
      LockApi();
      const ULONG index = u32(8);
      if (index >= fNodeCount) SetError(&status, kFWVideoErrorBadArgument, __LINE__);
      else result = fNodes[index].handle;
      UnlockApi();
      break;
    }
    case kFWVideoApiGetNodeProperty:
    case kFWVideoApiSetNodeProperty:
    case kFWVideoApiWriteQuadlet: {
      const ULONG clientId = u32(8);
      if (!mine(clientId)) {
        SetError(&status, kFWVideoErrorNoClient, __LINE__);
        break;
      }
      LockApi();
      FireWireNode* node = FindNode(u32(12));
      if (!node) {
        SetError(&status, kFWVideoErrorNoNode, __LINE__);
      } else if (selector == kFWVideoApiGetNodeProperty) {
        result = node->GetProperty(&status, clientId, u32(16));
      } else if (selector == kFWVideoApiSetNodeProperty) {
        result = node->SetProperty(&status, clientId, u32(16), u32(20));
      } else {
        node->WriteQuadlet(&status, clientId, u32(16), u32(20));
      }
      UnlockApi();
      if (selector == kFWVideoApiWriteQuadlet && node && status.code == 0 && u32(16) != 8 && u32(16) != 28)
        PostToAll(kQwrt, u32(12), u32(16), u32(20), clientId);
      break;
    }
    case kFWVideoApiReadQuadlet: {
      LockApi();
      FireWireNode* node = FindNode(u32(8));
      if (!node) SetError(&status, kFWVideoErrorNoNode, __LINE__);
      else result = node->ReadQuadlet(&status, u32(12));
      UnlockApi();
      break;
    }
    case kFWVideoApiWriteBlock: {
      const ULONG length = u32(24);
      UCHAR data[FireWireNode::kBlockBytes];
      const ULONG copy = length < sizeof data ? length : sizeof data;
      fwvideo_caller::Read(data, u64(16), copy, mode);
      LockApi();
      FireWireNode* node = FindNode(u32(8));
      if (!node) SetError(&status, kFWVideoErrorNoNode, __LINE__);
      else result = node->WriteBlock(&status, u32(12), data, length);
      UnlockApi();
      break;
    }
    case kFWVideoApiReadBlock: {
      const ULONG length = u32(20) < kMaxReadBlock ? u32(20) : kMaxReadBlock;
      UCHAR* buffer = static_cast<UCHAR*>(FWVideoPool::Allocate(length ? length : 1));
      LockApi();
      FireWireNode* node = FindNode(u32(8));
      if (!node) SetError(&status, kFWVideoErrorNoNode, __LINE__);
      else if (buffer) result = node->ReadBlock(&status, u64(12) ? buffer : nullptr, length);
      UnlockApi();
      if (result && buffer) {
        __try {
          fwvideo_caller::Write(u64(12), buffer, result, mode);
        } __except (EXCEPTION_EXECUTE_HANDLER) {
          FWVideoPool::Free(buffer);
          ExRaiseStatus(GetExceptionCode());
        }
      }
      FWVideoPool::Free(buffer);
      break;
    }
    case kFWVideoApiUploadConfig: {
      const ULONG length = u32(24);
      if (length > kMaxUploadBytes) {
        SetError(&status, kFWVideoErrorBadArgument, __LINE__);
        break;
      }
      UCHAR* data = nullptr;
      if (u64(16) && length) {
        data = static_cast<UCHAR*>(FWVideoPool::AllocatePaged(length, FWVideoPool::kTag));
        if (!data) {
          SetError(&status, kFWVideoErrorBadArgument, __LINE__);
          break;
        }
        __try {
          fwvideo_caller::Read(data, u64(16), length, mode);
        } __except (EXCEPTION_EXECUTE_HANDLER) {
          FWVideoPool::Free(data);
          ExRaiseStatus(GetExceptionCode());
        }
      }
      LockApi();
      FireWireNode* node = FindNode(u32(8));
      if (!node) SetError(&status, kFWVideoErrorNoNode, __LINE__);
      else node->UploadConfig(&status, u32(12), data, data ? length : 0);
      UnlockApi();
      FWVideoPool::Free(data);
      break;
    }
    case kFWVideoApiOpenIsoc: {
      LockApi();
      FireWireNode* node = FindNode(u32(12));
      FWVideoClient* client = mine(u32(8));
      if (!node) {
        SetError(&status, kFWVideoErrorNoNode, __LINE__);
      } else if (node->IsocOwner() != 0) {
        SetError(&status, kFWVideoErrorIsocTaken, __LINE__);
      } else if (!client) {
        SetError(&status, kFWVideoErrorRequest, __LINE__);
      } else {
        IsocStream* stream = node->OpenIsoc(&status, client->id, client->mappingMode);
        if (status.code == 0 && stream) {
          client->stream = stream;
          client->nodeHandle = u32(12);
        }
      }
      UnlockApi();
      break;
    }
    case kFWVideoApiCloseIsoc: {
      FWVideoClient* client = mine(u32(8));
      if (!client) {
        SetError(&status, kFWVideoErrorNoClient, __LINE__);
        break;
      }
      LockApi();
      FireWireNode* node = FindNode(u32(12));
      if (!node) {
        SetError(&status, kFWVideoErrorNoNode, __LINE__);
      } else {
        RemoveMapping(client);
        if (client->stream) client->stream->Teardown();
        client->stream = nullptr;
        client->nodeHandle = 0;
        if (node->IsocOwner() == client->id) node->CloseIsoc(&status, client->id);
      }
      UnlockApi();
      break;
    }
    case kFWVideoApiSetupIsoc: {
      FWVideoClient* client = mine(u32(8));
      UCHAR setup[kIsocSetupBytes] = {};
      const bool sized = u64(12) && u32(20) == kIsocSetupBytes;
      if (sized) fwvideo_caller::Read(setup, u64(12), sizeof setup, mode);
      if (!sized || Load<uint32_t>(setup, 8) != kIsocSetupBytes || !client || !client->stream) {
        SetError(&status, kFWVideoErrorBadArgument, __LINE__);
        break;
      }
      LockApi();
      IsocStream* stream = client->stream;
      RemoveMapping(client);
      const bool ok = stream->Setup(Load<uint32_t>(setup, 12) == 0, Load<uint32_t>(setup, 16),
                                    Load<uint32_t>(setup, 20), Load<uint32_t>(setup, 24));
      uint64_t mapped = 0;
      if (!ok) {
        SetError(&status, kFWVideoErrorIsocSetup, __LINE__);
      } else if (stream->BufferBytes() > 0) {
        if (client->mappingMode == 0) {
          mapped = reinterpret_cast<uint64_t>(stream->BufferAddress());
        } else {
          client->mappingMdl = IoAllocateMdl(stream->BufferAddress(), stream->BufferBytes(), FALSE, FALSE, nullptr);
          if (client->mappingMdl) {
            MmBuildMdlForNonPagedPool(client->mappingMdl);
            __try {
              client->mapping =
                  MmMapLockedPagesSpecifyCache(client->mappingMdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority);
            } __except (EXCEPTION_EXECUTE_HANDLER) {
              (void)GetExceptionCode();
              FWVideoPrint("invalid address exception");
              client->mapping = nullptr;
            }
            mapped = reinterpret_cast<uint64_t>(client->mapping);
          }
        }
      }
      const uint32_t channel = stream->Channel();
      UnlockApi();
      if (ok) {
        Store<uint64_t>(setup, 0, mapped);
        Store<uint32_t>(setup, 28, 0);
        Store<uint32_t>(setup, 32, channel);
        fwvideo_caller::Write(u64(12), setup, sizeof setup, mode);
      }
      break;
    }
    case kFWVideoApiTeardownIsoc:
    case kFWVideoApiStartIsoc:
    case kFWVideoApiStopIsoc:
    case kFWVideoApiAttachBuffer:
    case kFWVideoApiDetachBuffer: {
      FWVideoClient* client = mine(u32(8));
      if (!client || !client->stream) {
        SetError(&status, kFWVideoErrorNoClient, __LINE__);
        break;
      }
      LockApi();
      IsocStream* stream = client->stream;
      if (selector == kFWVideoApiTeardownIsoc) {
        RemoveMapping(client);
        stream->Teardown();
      } else if (selector == kFWVideoApiStartIsoc) {
        stream->Start();
      } else if (selector == kFWVideoApiStopIsoc) {
        stream->Stop();
      } else if (selector == kFWVideoApiAttachBuffer) {
        if (!stream->AttachBuffer(u32(12), u32(16))) SetError(&status, kFWVideoErrorAttach, __LINE__);
      } else {
        stream->DetachBuffer(u32(12));
      }
      UnlockApi();
      break;
    }
    default:
      break;
  }
  if (status.code != 0) result = 0;
  if (statusAddress) fwvideo_caller::Write(statusAddress, &status, sizeof status, mode);
  return result;
}

// ---- the control device's requests ----

NTSTATUS DriverApi::DispatchDeviceControl(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  NTSTATUS status = STATUS_SUCCESS;
  irp->IoStatus.Information = 0;
  if (irp->RequestorMode == UserMode) {
    irp->IoStatus.Information = 4;
    __try {
      UCHAR block[kCallBlockBytes];
      PVOID input = stack->Parameters.DeviceIoControl.Type3InputBuffer;
      ProbeForWrite(input, kCallBlockBytes, 1);
      fwvideo_caller::Read(block, reinterpret_cast<ULONGLONG>(input), sizeof block, UserMode);
      ProbeForWrite(irp->UserBuffer, 4, 1);
      const ULONG function = FWVideoFunction(code);
      ULONG result = 0;
      if (function != 0) {
        PVOID header = reinterpret_cast<PVOID>(Load<uint64_t>(block, kCallHeaderAt));
        result = DriverApiSession::HandleIOControl(header, function, Load<uint32_t>(block, kCallSelectorAt),
                                                   Load<uint64_t>(block, kCallArgumentAt), stack->FileObject, irp);
      }
      fwvideo_caller::Write(reinterpret_cast<ULONGLONG>(irp->UserBuffer), &result, sizeof result, UserMode);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      status = GetExceptionCode();
    }
  } else if (code == kFWVideoRawGatewayCode) {
    const uint64_t entry = reinterpret_cast<uint64_t>(DriverApiSession::GatewayEntry());
    void* out = irp->MdlAddress ? MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority)
                                : (irp->UserBuffer ? irp->UserBuffer : irp->AssociatedIrp.SystemBuffer);
    if (out && stack->Parameters.DeviceIoControl.OutputBufferLength >= sizeof entry) {
      std::memcpy(out, &entry, sizeof entry);
      irp->IoStatus.Information = sizeof entry;
    }
  }
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}
