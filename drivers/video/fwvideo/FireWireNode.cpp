#include "drivers/video/fwvideo/FireWireNode.h"

#include <cstring>

#include "drivers/video/fwvideo/ConfigFWNode.h"
#include "drivers/video/fwvideo/FWVideoDebug.h"
#include "drivers/video/fwvideo/Quiven3IsocFWNode.h"
#include "drivers/video/fwvideo/RS422FWNode.h"
#include "drivers/video/fwvideo/RemovalGate.h"

namespace {

// The node address of a 32-bit register offset: sign-extended, so offsets
// with bit 31 set reach 0xFFFF'xxxx'xxxx.
ULONGLONG SignExtended(ULONG offset) { return static_cast<ULONGLONG>(static_cast<LONGLONG>(static_cast<LONG>(offset))) & 0xFFFFFFFFFFFFull; }

ULONG CycleWord(const CYCLE_TIME& t) {
  return (static_cast<ULONG>(t.CL_SecondCount) << 25) | (static_cast<ULONG>(t.CL_CycleCount) << 12) | t.CL_CycleOffset;
}

}  // namespace

// ---- construction ----

FireWireNode* FireWireNode::Create(const FWVideoNodeContext& context, ULONG deviceType) {
  FireWireNode* node = nullptr;
  switch (deviceType) {
    case 18:
    case 34:
      node = new (std::nothrow) RS422FWNode(context, deviceType);
      break;
    case 19:
    case 35:
      node = new (std::nothrow) Quiven3IsocFWNode(context, deviceType);
      break;
    case 20:
    case 36:
      node = new (std::nothrow) ConfigFWNode(context, deviceType);
      break;
    default:
      return nullptr;
  }
  if (node && !node->Init()) {
    delete node;
    return nullptr;
  }
  return node;
}

FireWireNode::FireWireNode(const FWVideoNodeContext& context, ULONG deviceType)
    : fContext(context), fDeviceType(deviceType) {
  KeInitializeSpinLock(&fCycleLock);
}

bool FireWireNode::Init() {
  if (!fCycleRequest.Init(this, OnCycleTime, this) || !fBlockRequest.Init(this, OnBlockWritten, this)) return false;
  fBlockBuffer = static_cast<UCHAR*>(FWVideoPool::Allocate(kBlockBytes));
  fBlockMdl = fBlockBuffer ? IoAllocateMdl(fBlockBuffer, kBlockBytes, FALSE, FALSE, nullptr) : nullptr;
  if (!fBlockMdl) return false;
  MmBuildMdlForNonPagedPool(fBlockMdl);
  RefreshGenerationCount();
  IRB irb{};
  irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
  irb.u.BusResetNotification.fulFlags = REGISTER_NOTIFICATION_ROUTINE;
  irb.u.BusResetNotification.ResetRoutine = OnReset;
  irb.u.BusResetNotification.ResetContext = this;
  fResetRegistered = NT_SUCCESS(CallBus(&irb, BusDevice()));
  if (fContext.events) {
    fContext.events->NodeJoined(this);
    fJoined = true;
  }
  fStreamBuffer = static_cast<UCHAR*>(FWVideoPool::Allocate(kStreamBytes));
  fStreamMdl = fStreamBuffer ? IoAllocateMdl(fStreamBuffer, kStreamBytes, FALSE, FALSE, nullptr) : nullptr;
  if (fStreamMdl) MmBuildMdlForNonPagedPool(fStreamMdl);
  return true;
}

FireWireNode::~FireWireNode() {
  if (fStreamMdl) IoFreeMdl(fStreamMdl);
  FWVideoPool::Free(fStreamBuffer);
  fStreamBuffer = nullptr;
  if (fJoined) fContext.events->NodeLeft(this);
  if (fResetRegistered) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
    irb.u.BusResetNotification.fulFlags = DEREGISTER_NOTIFICATION_ROUTINE;
    CallBus(&irb, BusDevice());
  }
  // The device closed its removal gate before: no block write or
  // cycle-time query is still with the bus.
  if (fBlockMdl) IoFreeMdl(fBlockMdl);
  FWVideoPool::Free(fBlockBuffer);
}

void FireWireNode::OnReset(PVOID context) {
  auto* self = static_cast<FireWireNode*>(context);
  if (self->fContext.events) self->fContext.events->BusReset();
}

// ---- generation, identity, speed ----

void FireWireNode::RefreshGenerationCount() {
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
  if (NT_SUCCESS(CallBus(&irb, BusDevice())))
    __atomic_store_n(&fGeneration, irb.u.GetGenerationCount.GenerationCount, __ATOMIC_SEQ_CST);
}

bool FireWireNode::RefreshGeneration() {
  // Systems before class 4 keep the generation the node read (their bus
  // driver fills it in); a request sent again would meet the same answer.
  if (fContext.osClass < 4) return false;
  RefreshGenerationCount();
  return true;
}

ULONG FireWireNode::ReadDeviceType(PDEVICE_OBJECT lower) {
  IRB sizes{};
  sizes.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
  if (!NT_SUCCESS(CallBus(&sizes, lower))) return 0;
  ULONG bytes = sizes.u.GetConfigurationInformation.UnitDirectoryBufferSize;
  if (bytes > 256) bytes = 256;
  if (bytes < 8) return 0;
  auto* directory = static_cast<ULONG*>(FWVideoPool::Allocate(256));
  auto* rom = static_cast<CONFIG_ROM*>(FWVideoPool::Allocate(sizeof(CONFIG_ROM)));
  ULONG type = 0;
  if (directory && rom) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
    irb.u.GetConfigurationInformation.ConfigRom = rom;
    irb.u.GetConfigurationInformation.UnitDirectory = directory;
    irb.u.GetConfigurationInformation.UnitDirectoryBufferSize = bytes;
    if (NT_SUCCESS(CallBus(&irb, lower))) {
      const ULONG quadlets = irb.u.GetConfigurationInformation.UnitDirectoryBufferSize / 4;
      for (ULONG i = 1; i < quadlets && i <= 63; ++i) {
        const ULONG entry = __builtin_bswap32(directory[i]);
        if ((entry >> 24) == 0x13) {
          type = entry & 0xFFFFFF;
          break;
        }
      }
    }
  }
  FWVideoPool::Free(directory);
  FWVideoPool::Free(rom);
  return type;
}

ULONGLONG FireWireNode::UniqueId() {
  if (fUniqueIdRead) return fUniqueId;
  fUniqueIdRead = true;
  IRB sizes{};
  sizes.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
  auto* rom = static_cast<CONFIG_ROM*>(FWVideoPool::Allocate(sizeof(CONFIG_ROM)));
  auto* directory = static_cast<ULONG*>(FWVideoPool::Allocate(256));
  bool ok = rom && directory && NT_SUCCESS(CallBus(&sizes, BusDevice()));
  if (ok) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
    irb.u.GetConfigurationInformation.ConfigRom = rom;
    irb.u.GetConfigurationInformation.UnitDirectory = directory;
    irb.u.GetConfigurationInformation.UnitDirectoryBufferSize =
        sizes.u.GetConfigurationInformation.UnitDirectoryBufferSize > 256
            ? 256
            : sizes.u.GetConfigurationInformation.UnitDirectoryBufferSize;
    ok = NT_SUCCESS(CallBus(&irb, BusDevice()));
  }
  if (ok) {
    fUniqueId = (static_cast<ULONGLONG>(__builtin_bswap32(rom->CR_Node_UniqueID[0])) << 32) |
                __builtin_bswap32(rom->CR_Node_UniqueID[1]);
  } else {
    FWVideoPrint("Couldn't get unique ID");
    fUniqueId = 0;
  }
  FWVideoPool::Free(rom);
  FWVideoPool::Free(directory);
  return fUniqueId;
}

bool FireWireNode::HostHasCapability() {
  if (fContext.osClass != 5) return false;
  GET_LOCAL_HOST_INFO8 info{};
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_LOCAL_HOST_INFO;
  irb.u.GetLocalHostInformation.nLevel = GET_HOST_DMA_CAPABILITIES;
  irb.u.GetLocalHostInformation.Information = &info;
  return NT_SUCCESS(CallBus(&irb, BusDevice()));
}

ULONG FireWireNode::Speed() {
  if (fSpeedKnown) return fSpeed;
  fSpeedKnown = true;
  // The speed between the host and the node, asked of the bus on every
  // system (the host's DMA capabilities are another matter); a bus that
  // cannot say leaves S400.
  fSpeed = SPEED_FLAGS_400;
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_SPEED_BETWEEN_DEVICES;
  irb.u.GetMaxSpeedBetweenDevices.fulFlags = USE_LOCAL_NODE;
  irb.u.GetMaxSpeedBetweenDevices.ulNumberOfDestinations = 1;
  irb.u.GetMaxSpeedBetweenDevices.hDestinationDeviceObjects[0] = BusDevice();
  if (!NT_SUCCESS(CallBus(&irb, BusDevice()))) return fSpeed;
  const ULONG code = irb.u.GetMaxSpeedBetweenDevices.fulSpeed;
  if (code >= SPEED_FLAGS_800)
    fSpeed = SPEED_FLAGS_800;
  else if (code == SPEED_FLAGS_100 || code == SPEED_FLAGS_200 || code == SPEED_FLAGS_400)
    fSpeed = code;
  return fSpeed;
}

ULONG FireWireNode::LinkSpeedCode() {
  switch (Speed()) {
    case SPEED_FLAGS_100:
      return kSpeedCodeS100;
    case SPEED_FLAGS_200:
      return kSpeedCodeS200;
    case SPEED_FLAGS_400:
      return kSpeedCodeS400;
    default:
      return kSpeedCodeS800;
  }
}

void FireWireNode::BusReset() {
  // The topology may have changed: the speed to the node is asked again.
  fSpeedKnown = false;
  OnBusReset();
}

// ---- properties ----

ULONG FireWireNode::GetProperty(FWVideoApiStatus*, ULONG, ULONG key) {
  switch (key) {
    case 0:
      return fDeviceType;
    case 1:
      return static_cast<ULONG>(UniqueId());
    case 2:
      return static_cast<ULONG>(UniqueId() >> 32);
    case 3:
      return LinkSpeedCode();
    case 4:
      return ReadBusCycleTime();
    case 5:
      return 0x40000;
    case 6:
      return 0x82586;
    default:
      return 0;
  }
}

ULONG FireWireNode::SetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key, ULONG) {
  return GetProperty(status, clientId, key);
}

// ---- registers ----

ULONG FireWireNode::ReadQuadlet(FWVideoApiStatus* status, ULONG offset) {
  AsyncReadRequest* request = AsyncReadRequest::Create(this, SignExtended(offset));
  if (!request) {
    FWVideoSetError(status, kFWVideoErrorRequest, "FireWireNode", __LINE__);
    return 0;
  }
  const NTSTATUS result = request->Run();
  ULONG value = 0;
  if (!NT_SUCCESS(result)) {
    FWVideoSetError(status, IsGenerationFailure(result) ? kFWVideoErrorGeneration : kFWVideoErrorBus, "FireWireNode",
                    __LINE__);
  } else {
    value = request->GetQuadlet();
  }
  request->Release();
  return value;
}

void FireWireNode::WriteQuadlet(FWVideoApiStatus* status, ULONG, ULONG offset, ULONG value) {
  AsyncWriteRequest* request = AsyncWriteRequest::Create(this, SignExtended(offset));
  if (!request) {
    FWVideoSetError(status, kFWVideoErrorRequest, "FireWireNode", __LINE__);
    return;
  }
  request->SetQuadlet(value);
  const NTSTATUS result = request->Run();
  // A write that never arrived is reported, not counted as done.
  if (!NT_SUCCESS(result))
    FWVideoSetError(status, IsGenerationFailure(result) ? kFWVideoErrorGeneration : kFWVideoErrorBus, "FireWireNode",
                    __LINE__);
  request->Release();
}

void FireWireNode::WriteAddress(ULONG highOffset, ULONG lowOffset, ULONG high, ULONG low) {
  FWVideoApiStatus status{};
  WriteQuadlet(&status, 0, highOffset, high);
  WriteQuadlet(&status, 0, lowOffset, low);
}

ULONG FireWireNode::WriteBlock(FWVideoApiStatus*, ULONG offset, const UCHAR* data, ULONG length) {
  if (InterlockedExchange(&fBlockBusy, 1) != 0) return 1;
  if (length > kBlockBytes || !data || length == 0) {
    InterlockedExchange(&fBlockBusy, 0);
    return 0;
  }
  std::memcpy(fBlockBuffer, data, length);
  std::memset(&fBlockIrb, 0, sizeof fBlockIrb);
  fBlockIrb.FunctionNumber = REQUEST_ASYNC_WRITE;
  auto& w = fBlockIrb.u.AsyncWrite;
  w.DestinationAddress.IA_Destination_Offset.Off_High = 0;
  w.DestinationAddress.IA_Destination_Offset.Off_Low = offset;
  w.nNumberOfBytesToWrite = length;
  w.nBlockSize = length;
  w.Mdl = fBlockMdl;
  w.ulGeneration = Generation();
  fBlockRequest.Submit(&fBlockIrb);
  return 0;
}

void FireWireNode::OnBlockWritten(void* context, NTSTATUS) {
  InterlockedExchange(&static_cast<FireWireNode*>(context)->fBlockBusy, 0);
}

void FireWireNode::SendStream(FWVideoApiStatus* status, const UCHAR* data, ULONG length, ULONG channel) {
  FWVideoSetError(status, kFWVideoErrorBadArgument, "FireWireNode", __LINE__);
  if (!fStreamBuffer || !fStreamMdl) {
    FWVideoSetError(status, kFWVideoErrorRequest, "FireWireNode", __LINE__);
    return;
  }
  if (!data || length == 0 || channel > 63) return;
  AsyncStreamRequest* request = AsyncStreamRequest::Create(this, channel);
  if (!request) {
    FWVideoSetError(status, kFWVideoErrorRequest, "FireWireNode", __LINE__);
    return;
  }
  FWVideoSetError(status, kFWVideoErrorBus, "FireWireNode", __LINE__);
  for (ULONG sent = 0; sent < length;) {
    const ULONG n = length - sent > kStreamBytes ? kStreamBytes : length - sent;
    std::memcpy(fStreamBuffer, data + sent, n);
    request->SetChunk(fStreamMdl, n);
    const NTSTATUS result = request->Run();
    KeStallExecutionProcessor(10);
    if (!NT_SUCCESS(result)) {
      request->Release();
      return;
    }
    sent += n;
  }
  request->Release();
  status->code = kFWVideoErrorNone;
  status->text[0] = 0;
}

// ---- the cycle time ----

ULONG FireWireNode::ReadBusCycleTime() {
  KIRQL old;
  KeAcquireSpinLock(&fCycleLock, &old);
  if (__atomic_load_n(&fCycleBusy, __ATOMIC_SEQ_CST)) {
    FWVideoPrint("fReadBusCycleTimeRequest is still in use!\n");
  } else {
    InterlockedExchange(&fCycleBusy, 1);
    std::memset(&fCycleIrb, 0, sizeof fCycleIrb);
    fCycleIrb.FunctionNumber = REQUEST_ISOCH_QUERY_CYCLE_TIME;
    fCycleRequest.Submit(&fCycleIrb);
    if (__atomic_load_n(&fCycleBusy, __ATOMIC_SEQ_CST)) FWVideoPrint("ReadBusCycleTime did not complete synchronously!\n");
  }
  const ULONG result = fCycleTime;
  KeReleaseSpinLock(&fCycleLock, old);
  return result;
}

void FireWireNode::OnCycleTime(void* context, NTSTATUS status) {
  auto* self = static_cast<FireWireNode*>(context);
  self->fCycleTime = NT_SUCCESS(status) ? CycleWord(self->fCycleIrb.u.IsochQueryCycleTime.CycleTime) : 0;
  InterlockedExchange(&self->fCycleBusy, 0);
}
