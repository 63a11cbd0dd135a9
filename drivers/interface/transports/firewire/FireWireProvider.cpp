#include "drivers/interface/transports/firewire/FireWireProvider.h"

#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/Irb1394Request.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/shell/SystemInfo.h"
#include "drivers/interface/transports/CycleTimeSampler.h"
#include "drivers/interface/transports/firewire/FireWireStreamEngine.h"
#include "drivers/interface/transports/firewire/QuadletRequest.h"

namespace {

constexpr const char* kSource = "FireWireProvider";
constexpr uint32_t kStaleGeneration = 0xC0120090u;
constexpr uint32_t kStaleMask = 0xFFFF00FFu;
constexpr uint32_t kErrorResources = 13;
constexpr uint32_t kErrorSystem = 18;
constexpr uint32_t kErrorBandwidth = 25;
constexpr uint32_t kErrorNetwork = 26;

void Report(StatusBlock* status, uint32_t code, uint32_t line) {
  if (status) DriverHoster::SetDriverError(status, code, kSource, line);
}

// Error 26 for the stale-generation status, else the code given.
void ReportBus(StatusBlock* status, NTSTATUS bus, uint32_t otherwise, uint32_t line) {
  const bool stale = (static_cast<uint32_t>(bus) & kStaleMask) == kStaleGeneration;
  Report(status, stale ? kErrorNetwork : otherwise, line);
}

NTSTATUS SubmitDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Whether the host answers the speed query: decided once per driver load.
int gSpeedQuery = -1;

}  // namespace

NTSTATUS SubmitIrbAndWait(IRB* irb, PDEVICE_OBJECT lower) {
  if (!irb || !lower) return STATUS_INVALID_PARAMETER;
  PIRP irp = IoAllocateIrp(lower->StackSize, FALSE);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_1394_CLASS;
  next->Parameters.Others.Argument1 = irb;
  IoSetCompletionRoutine(irp, SubmitDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(lower, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  const NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

TransportProvider* FireWireProvider::Make(const DeviceContext& context) {
  if (!context.deviceObject) return nullptr;
  PDEVICE_OBJECT lower = IoGetLowerDeviceObject(context.deviceObject);
  auto* provider = new (std::nothrow) FireWireProvider(lower ? lower : context.deviceObject, nullptr, context.ioGuard);
  if (lower) ObDereferenceObject(lower);
  return provider;
}

FireWireProvider::FireWireProvider(PDEVICE_OBJECT lower, Driver* model, RemoveGate* guard)
    : TransportProvider(lower, model), fGuard(guard) {
  ExInitializeSListHead(&fQuadletFifo);
  ExInitializeSListHead(&fBlockFifo);
  KeInitializeSpinLock(&fQuadletLock);
  KeInitializeSpinLock(&fBlockLock);
  KeInitializeSpinLock(&fCycleLock);
  fCycleRequest = new (std::nothrow) Irb1394Request(lower, sizeof(IRB), Guard(), CycleTimeDone, this);
  fBlockRequest = new (std::nothrow) Irb1394Request(lower, sizeof(IRB), Guard(), WriteBlockDone, this);
  fBlockMdl = IoAllocateMdl(fBlockBuffer, sizeof fBlockBuffer, FALSE, FALSE, nullptr);
  if (fBlockMdl) MmBuildMdlForNonPagedPool(fBlockMdl);

  if (!NT_SUCCESS(RefreshGenerationCount())) return;
  IRB irb{};
  irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
  irb.u.BusResetNotification.fulFlags = REGISTER_NOTIFICATION_ROUTINE;
  irb.u.BusResetNotification.ResetRoutine = BusResetRoutine;
  irb.u.BusResetNotification.ResetContext = this;
  if (NT_SUCCESS(SubmitIrbAndWait(&irb, fLowerDevice))) fResetRegistered = 1;
  if (!FillFifo(fQuadletElements, kQuadletElements, 4, &fQuadletFifo, &fQuadletLock)) return;
  if (!FillFifo(fBlockElements, kBlockElements, kBlockBytes, &fBlockFifo, &fBlockLock)) return;
  fClock = new (std::nothrow) CycleTimeSampler(this, this);
  if (!fClock) return;
  DetermineSpeed();
  fReady = 1;
}

FireWireProvider::~FireWireProvider() {
  StopNotifications();
  TellListeners(fClock);
  delete fClock;
  IOManager* engine = fEngine;
  PublishEngine(nullptr);
  delete engine;
  if (fBlockMdl) IoFreeMdl(fBlockMdl);
  delete fCycleRequest;
  delete fBlockRequest;
  FreeFifo(fBlockElements, kBlockElements);
  FreeFifo(fQuadletElements, kQuadletElements);
}

// The bus completes the deregistration and each free after every
// notification it queued before them, so once these requests are back no
// routine of ours runs or is still to come.
void FireWireProvider::StopNotifications() {
  if (fResetRegistered) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
    irb.u.BusResetNotification.fulFlags = DEREGISTER_NOTIFICATION_ROUTINE;
    SubmitIrbAndWait(&irb, fLowerDevice);
    fResetRegistered = 0;
  }
  FreeRanges();
}

RemoveGate* FireWireProvider::Guard() const { return fGuard; }

// ---- FIFOs and host address ranges ----

bool FireWireProvider::FillFifo(FifoElement* elements, uint32_t count, ULONG bytes, PSLIST_HEADER head,
                                PKSPIN_LOCK lock) {
  for (uint32_t i = 0; i < count; ++i) {
    FifoElement& e = elements[i];
    e.buffer = DriverPool::Allocate(bytes < 4 ? 4 : bytes);
    if (!e.buffer) return false;
    e.size = bytes;
    e.fifo.FifoMdl = IoAllocateMdl(e.buffer, bytes, FALSE, FALSE, nullptr);
    if (!e.fifo.FifoMdl) return false;
    MmBuildMdlForNonPagedPool(e.fifo.FifoMdl);
    ExInterlockedPushEntrySList(head, &e.fifo.FifoList, lock);
  }
  return true;
}

void FireWireProvider::FreeFifo(FifoElement* elements, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (elements[i].fifo.FifoMdl) IoFreeMdl(elements[i].fifo.FifoMdl);
    DriverPool::Free(elements[i].buffer);
    elements[i] = FifoElement{};
  }
}

NTSTATUS FireWireProvider::AllocateRange(Range& range, uint64_t offset, ULONG length, PNOTIFICATION_ROUTINE routine,
                                         PSLIST_HEADER head, PKSPIN_LOCK lock) {
  IRB irb{};
  irb.FunctionNumber = REQUEST_ALLOCATE_ADDRESS_RANGE;
  auto& r = irb.u.AllocateAddressRange;
  r.nLength = length;
  r.MaxSegmentSize = length;
  r.fulAccessType = ACCESS_FLAGS_TYPE_WRITE;
  r.fulNotificationOptions = NOTIFY_FLAGS_AFTER_WRITE;
  r.Callback = routine;
  r.Context = this;
  r.Required1394Offset.Off_High = static_cast<USHORT>(offset >> 32);
  r.Required1394Offset.Off_Low = static_cast<ULONG>(offset);
  r.FifoSListHead = head;
  r.FifoSpinLock = lock;
  r.p1394AddressRange = &range.range;
  const NTSTATUS status = SubmitIrbAndWait(&irb, fLowerDevice);
  if (NT_SUCCESS(status)) range.handle = r.hAddressRange;
  return status;
}

void FireWireProvider::FreeRange(Range& range) {
  if (!range.handle) return;
  IRB irb{};
  irb.FunctionNumber = REQUEST_FREE_ADDRESS_RANGE;
  irb.u.FreeAddressRange.nAddressesToFree = 1;
  irb.u.FreeAddressRange.p1394AddressRange = &range.range;
  irb.u.FreeAddressRange.pAddressRange = &range.handle;
  SubmitIrbAndWait(&irb, fLowerDevice);
  range = Range{};
}

void FireWireProvider::FreeRanges() {
  FreeRange(fQuadletRange);
  FreeRange(fBlockRange);
}

NTSTATUS FireWireProvider::LocalNodeAddress(USHORT* address) {
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_ADDR_FROM_DEVICE_OBJECT;
  irb.u.Get1394AddressFromDeviceObject.fulFlags = USE_LOCAL_NODE;
  const NTSTATUS status = SubmitIrbAndWait(&irb, fLowerDevice);
  if (NT_SUCCESS(status)) {
    const NODE_ADDRESS& n = irb.u.Get1394AddressFromDeviceObject.NodeAddress;
    *address = static_cast<USHORT>(n.NA_Node_Number | (n.NA_Bus_Number << 6));
  }
  return status;
}

void FireWireProvider::GetNotifyAddresses(uint32_t* high, uint32_t* low) {
  FreeRanges();
  AllocateRange(fQuadletRange, kQuadletRangeOffset, 4, QuadletNotify, &fQuadletFifo, &fQuadletLock);
  AllocateRange(fBlockRange, kBlockRangeOffset, kBlockBytes, BlockNotify, &fBlockFifo, &fBlockLock);
  USHORT node = 0;
  if (!NT_SUCCESS(LocalNodeAddress(&node))) return;
  *high = (static_cast<uint32_t>(node) << 16) | fQuadletRange.range.AR_Off_High;
  *low = fQuadletRange.range.AR_Off_Low;
}

void FireWireProvider::GetBlockNotifyAddresses(uint32_t* high, uint32_t* low) {
  USHORT node = 0;
  if (!NT_SUCCESS(LocalNodeAddress(&node))) return;
  *high = (static_cast<uint32_t>(node) << 16) | fBlockRange.range.AR_Off_High;
  *low = fBlockRange.range.AR_Off_Low;
}

void FireWireProvider::QuadletNotify(PNOTIFICATION_INFO info) {
  auto* self = static_cast<FireWireProvider*>(info->Context);
  auto* element = reinterpret_cast<FifoElement*>(info->Fifo);
  if (self->fModel && info->nLength >= 4)
    self->fModel->HandleStatusWord(__builtin_bswap32(*static_cast<const uint32_t*>(element->buffer)));
  ExInterlockedPushEntrySList(&self->fQuadletFifo, &element->fifo.FifoList, &self->fQuadletLock);
}

void FireWireProvider::BlockNotify(PNOTIFICATION_INFO info) {
  auto* self = static_cast<FireWireProvider*>(info->Context);
  auto* element = reinterpret_cast<FifoElement*>(info->Fifo);
  if (self->fModel) self->fModel->HandleStatusBlock(static_cast<const uint8_t*>(element->buffer), info->nLength);
  ExInterlockedPushEntrySList(&self->fBlockFifo, &element->fifo.FifoList, &self->fBlockLock);
}

void FireWireProvider::BusResetRoutine(PVOID context) {
  auto* self = static_cast<FireWireProvider*>(context);
  if (self->fModel) self->fModel->RequestEngineReset(1);
}

// ---- identity ----

uint32_t FireWireProvider::ReadUnitDirectoryEntry(uint8_t key, PDEVICE_OBJECT lower) {
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
  if (!NT_SUCCESS(SubmitIrbAndWait(&irb, lower))) return 0;
  ULONG bytes = irb.u.GetConfigurationInformation.UnitDirectoryBufferSize & ~3u;
  if (bytes < 4) bytes = 4;
  auto* directory = static_cast<uint32_t*>(DriverPool::Allocate(bytes));
  auto* rom = static_cast<CONFIG_ROM*>(DriverPool::Allocate(sizeof(CONFIG_ROM)));
  uint32_t value = 0;
  if (directory && rom) {
    irb = IRB{};
    irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
    irb.u.GetConfigurationInformation.ConfigRom = rom;
    irb.u.GetConfigurationInformation.UnitDirectory = directory;
    irb.u.GetConfigurationInformation.UnitDirectoryBufferSize = bytes;
    if (NT_SUCCESS(SubmitIrbAndWait(&irb, lower))) {
      // The header's length bounds the scan, and so does the buffer.
      uint32_t n = __builtin_bswap32(directory[0]) >> 16;
      if (n > bytes / 4 - 1) n = bytes / 4 - 1;
      for (uint32_t i = 1; i <= n; ++i) {
        const uint32_t entry = __builtin_bswap32(directory[i]);
        if ((entry >> 24) == key) {
          value = entry & 0xFFFFFF;
          break;
        }
      }
    }
  }
  DriverPool::Free(directory);
  DriverPool::Free(rom);
  return value;
}

const uint32_t* FireWireProvider::GetFirmwareVersion() {
  const uint32_t v = ReadUnitDirectoryEntry(0x17, fLowerDevice);
  const uint8_t out[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>((v >> 4) & 0xE0),
                          static_cast<uint8_t>(v >> 12), static_cast<uint8_t>((v >> 20) & 0x0F)};
  fFirmware = uint32_t{out[0]} | (uint32_t{out[1]} << 8) | (uint32_t{out[2]} << 16) | (uint32_t{out[3]} << 24);
  return &fFirmware;
}

uint64_t FireWireProvider::GetUniqueID() {
  if (fUniqueId != kUniqueIdMarker) return fUniqueId;
  auto* directory = static_cast<uint32_t*>(DriverPool::Allocate(64));
  auto* rom = static_cast<CONFIG_ROM*>(DriverPool::Allocate(sizeof(CONFIG_ROM)));
  uint64_t id = 0;
  bool read = false;
  if (directory && rom) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
    irb.u.GetConfigurationInformation.ConfigRom = rom;
    irb.u.GetConfigurationInformation.UnitDirectory = directory;
    irb.u.GetConfigurationInformation.UnitDirectoryBufferSize = 64;
    if (NT_SUCCESS(SubmitIrbAndWait(&irb, fLowerDevice))) {
      id = (uint64_t{__builtin_bswap32(rom->CR_Node_UniqueID[0])} << 32) | __builtin_bswap32(rom->CR_Node_UniqueID[1]);
      read = true;
    }
  }
  DriverPool::Free(directory);
  DriverPool::Free(rom);
  // Only a read that succeeded is kept: a failure answers 0 this time and
  // the next call asks the bus again, so that units never share the 0.
  if (read) fUniqueId = id;
  return id;
}

bool FireWireProvider::IsHostCapable() {
  GET_LOCAL_HOST_INFO2 info{};
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_LOCAL_HOST_INFO;
  irb.u.GetLocalHostInformation.nLevel = GET_HOST_CAPABILITIES;
  irb.u.GetLocalHostInformation.Information = &info;
  if (!NT_SUCCESS(SubmitIrbAndWait(&irb, fLowerDevice))) return false;
  const ULONG needed = HOST_INFO_PACKET_BASED | HOST_INFO_SUPPORTS_RETURNING_ISO_HDR;
  return (info.HostCapabilities & needed) == needed;
}

// ---- generation, speed, cycle time ----

uint16_t FireWireProvider::GetStatusBits() {
  return static_cast<uint16_t>((fGeneration & 0xFFFu) | (fSpeed & 0xFu) << 12);
}

void FireWireProvider::Poll(uint32_t, uint32_t powerState, uint32_t) {
  if (powerState == PowerDeviceD0) RefreshGenerationCount();
}

void FireWireProvider::PeriodStep(uint32_t, uint32_t, uint32_t) { GetCycleTime(); }

NTSTATUS FireWireProvider::RefreshGenerationCount() {
  RemoveGate* guard = Guard();
  if (guard && !NT_SUCCESS(guard->Acquire())) return STATUS_DELETE_PENDING;
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
  const NTSTATUS status = SubmitIrbAndWait(&irb, fLowerDevice);
  if (NT_SUCCESS(status)) fGeneration = irb.u.GetGenerationCount.GenerationCount;
  if (guard) guard->Release();
  return status;
}

void FireWireProvider::DetermineSpeed() {
  fSpeed = SPEED_FLAGS_400;
  if (gSpeedQuery < 0) {
    gSpeedQuery = 0;
    if (GetOsGeneration() >= 5) {
      GET_LOCAL_HOST_INFO8 info{};
      IRB irb{};
      irb.FunctionNumber = REQUEST_GET_LOCAL_HOST_INFO;
      irb.u.GetLocalHostInformation.nLevel = GET_HOST_DMA_CAPABILITIES;
      irb.u.GetLocalHostInformation.Information = &info;
      gSpeedQuery = NT_SUCCESS(SubmitIrbAndWait(&irb, fLowerDevice)) ? 1 : 0;
    }
  }
  if (!gSpeedQuery) return;
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_SPEED_BETWEEN_DEVICES;
  irb.u.GetMaxSpeedBetweenDevices.fulFlags = USE_LOCAL_NODE;
  irb.u.GetMaxSpeedBetweenDevices.ulNumberOfDestinations = 1;
  irb.u.GetMaxSpeedBetweenDevices.hDestinationDeviceObjects[0] = fLowerDevice;
  if (!NT_SUCCESS(SubmitIrbAndWait(&irb, fLowerDevice))) return;
  const ULONG answer = irb.u.GetMaxSpeedBetweenDevices.fulSpeed;
  if ((answer & ~0x07u) || answer == SPEED_FLAGS_400) fSpeed = answer > SPEED_FLAGS_800 ? SPEED_FLAGS_800 : answer;
}

uint32_t FireWireProvider::GetCycleTime() {
  KIRQL old;
  KeAcquireSpinLock(&fCycleLock, &old);
  const uint32_t last = fLastCycleTime;
  const bool send = !fCycleInFlight && fCycleRequest && fCycleRequest->Irp();
  if (send) fCycleInFlight = 1;
  KeReleaseSpinLock(&fCycleLock, old);
  if (send) {
    auto* irb = static_cast<IRB*>(fCycleRequest->RequestBlock());
    std::memset(irb, 0, sizeof(IRB));
    irb->FunctionNumber = REQUEST_ISOCH_QUERY_CYCLE_TIME;
    fCycleRequest->Submit();
  }
  return last;
}

NTSTATUS FireWireProvider::CycleTimeDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* self = static_cast<FireWireProvider*>(context);
  const auto* irb = static_cast<const IRB*>(self->fCycleRequest->RequestBlock());
  uint32_t value = 0;
  if (NT_SUCCESS(irp->IoStatus.Status)) {
    const CYCLE_TIME& t = irb->u.IsochQueryCycleTime.CycleTime;
    value = (uint32_t{t.CL_SecondCount} << 25) | (uint32_t{t.CL_CycleCount} << 12) | t.CL_CycleOffset;
  }
  KIRQL old;
  KeAcquireSpinLock(&self->fCycleLock, &old);
  self->fLastCycleTime = value;
  self->fCycleInFlight = 0;
  KeReleaseSpinLock(&self->fCycleLock, old);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// ---- block writes ----

bool FireWireProvider::WriteBlock(uint64_t address, const void* data, uint32_t length) {
  // A longer block would not fit the transmit buffer; the caller is told it
  // was not sent, so that the message is not counted as delivered.
  if (length > kMaxWriteBlock || !fBlockRequest || !fBlockMdl || (length && !data)) return false;
  if (InterlockedCompareExchange(&fWriteInFlight, 1, 0) != 0) return false;
  std::memcpy(fBlockBuffer, data, length);
  fBlockMdl->ByteCount = length;
  auto* irb = static_cast<IRB*>(fBlockRequest->RequestBlock());
  std::memset(irb, 0, sizeof(IRB));
  irb->FunctionNumber = REQUEST_ASYNC_WRITE;
  auto& w = irb->u.AsyncWrite;
  w.DestinationAddress.IA_Destination_Offset.Off_High = static_cast<USHORT>(address >> 32);
  w.DestinationAddress.IA_Destination_Offset.Off_Low = static_cast<ULONG>(address);
  w.nNumberOfBytesToWrite = length;
  w.nBlockSize = length;
  w.Mdl = fBlockMdl;
  w.ulGeneration = fGeneration;
  const NTSTATUS status = fBlockRequest->Submit();
  if (!NT_SUCCESS(status)) {
    InterlockedExchange(&fWriteInFlight, 0);
    return false;
  }
  return true;
}

NTSTATUS FireWireProvider::WriteBlockDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  InterlockedExchange(&static_cast<FireWireProvider*>(context)->fWriteInFlight, 0);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// ---- register requests ----

AsyncRequest* FireWireProvider::CreateReadRequest(uint64_t address, AsyncRequest::Callback callback, void* context) {
  RemoveGate* guard = Guard();
  if (!fModel || !guard) return nullptr;
  auto* request = new (std::nothrow) QuadletReadRequest(fLowerDevice, this, guard);
  if (!request) return nullptr;
  if (!request->Prepare(address, callback, context)) {
    request->Release();
    return nullptr;
  }
  return request;
}

AsyncRequest* FireWireProvider::CreateWriteRequest(uint64_t address, AsyncRequest::Callback callback, void* context) {
  RemoveGate* guard = Guard();
  if (!fModel || !guard) return nullptr;
  auto* request = new (std::nothrow) QuadletWriteRequest(fLowerDevice, this, guard);
  if (!request) return nullptr;
  if (!request->Prepare(address, callback, context)) {
    request->Release();
    return nullptr;
  }
  return request;
}

// ---- streams ----

NTSTATUS FireWireProvider::Isoch(ULONG function, HANDLE handle) {
  IRB irb{};
  irb.FunctionNumber = function;
  if (function == REQUEST_ISOCH_STOP) irb.u.IsochStop.hResource = handle;
  else if (function == REQUEST_ISOCH_FREE_RESOURCES) irb.u.IsochFreeResources.hResource = handle;
  else if (function == REQUEST_ISOCH_LISTEN) irb.u.IsochListen.hResource = handle;
  else if (function == REQUEST_ISOCH_TALK) irb.u.IsochTalk.hResource = handle;
  return SubmitIrbAndWait(&irb, fLowerDevice);
}

void FireWireProvider::StartStreaming(StatusBlock* status, const StreamStart& start) {
  // 1. Frames per packet and packets per period from the rate code.
  const uint32_t r = start.descriptor ? RateCodeOf(*start.descriptor, start.configWord) : 0;
  const uint32_t n = r >= 4 ? 32 : r >= 2 ? 16 : 8;
  const uint32_t multiplier = RateMultiplierOfCode(r);
  const uint32_t packets = 2 * start.blockCount / multiplier;

  // 2. The local node.
  USHORT node = 0;
  NTSTATUS bus = LocalNodeAddress(&node);
  if (!NT_SUCCESS(bus)) return ReportBus(status, bus, kErrorSystem, 836);

  // 3.-5. A new engine, configured.
  if (fEngine) StopStreaming(status, false);
  IOManager* made = start.factory ? start.factory->CreateEngine() : nullptr;
  auto* engine = dynamic_cast<FireWireStreamEngine*>(made);
  if (!engine) {
    delete made;
    return Report(status, kErrorResources, 847);
  }
  PublishEngine(engine);
  FireWireEngineSetup setup{};
  setup.factory = start.factory;
  setup.model = fModel;
  setup.audioDevice = start.audioDevice;
  setup.framesPerPacket = n;
  setup.packetsPerPeriod = packets;
  setup.layout = start.layout;
  setup.multiplier = multiplier;
  setup.lowerDevice = fLowerDevice;
  setup.sharedStatus = start.sharedBlock;
  if (start.clockRoute) {
    setup.clockSource.source = static_cast<int32_t>(start.clockRoute->source);
    setup.clockSource.publish = start.clockRoute->ownsClock;
  }
  setup.timecode = start.timecode;
  setup.provider = this;
  setup.rateCode = r;
  setup.clock = fClock;
  setup.sourceId = node & 0x3F;
  StatusBlock scratch{};
  engine->Configure(&scratch, setup);
  if (scratch.code) return Report(status, scratch.code, 859);

  // 6.-7. Speed and packet sizes.
  DetermineSpeed();
  const uint32_t transmitBytes = n * engine->TransmitQuadletsPerFrame() * 4 + 28;
  const uint32_t receiveBytes = n * engine->ReceiveQuadletsPerFrame() * 4 + 28;

  // 8. Bandwidth for both streams.
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_BANDWIDTH;
  irb.u.IsochAllocateBandwidth.nMaxBytesPerFrameRequested = transmitBytes + receiveBytes;
  irb.u.IsochAllocateBandwidth.fulSpeed = fSpeed;
  bus = SubmitIrbAndWait(&irb, fLowerDevice);
  if (!NT_SUCCESS(bus)) return ReportBus(status, bus, kErrorBandwidth, 868);
  fBandwidth = irb.u.IsochAllocateBandwidth.hBandwidth;

  // 9. Any free channel for each direction.
  for (uint32_t* channel : {&fTransmitChannel, &fReceiveChannel}) {
    irb = IRB{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
    irb.u.IsochAllocateChannel.nRequestedChannel = ISOCH_ANY_CHANNEL;
    bus = SubmitIrbAndWait(&irb, fLowerDevice);
    if (!NT_SUCCESS(bus)) return ReportBus(status, bus, kErrorBandwidth, channel == &fTransmitChannel ? 874 : 877);
    *channel = irb.u.IsochAllocateChannel.Channel;
  }

  // 10. The resources: talking, then listening packet by packet.
  struct Side {
    HANDLE* handle;
    ULONG flags;
    uint32_t channel;
    uint32_t bytes;
    uint32_t buffers;
    uint32_t line;
  };
  const Side sides[2] = {
      {&fTransmitResource, RESOURCE_USED_IN_TALKING, fTransmitChannel, transmitBytes,
       engine->GetTransmitDescriptorCount(), 887},
      {&fReceiveResource, RESOURCE_USED_IN_LISTENING | RESOURCE_USE_PACKET_BASED, fReceiveChannel, receiveBytes,
       engine->GetReceiveDescriptorCount(), 893},
  };
  for (const Side& side : sides) {
    irb = IRB{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
    auto& a = irb.u.IsochAllocateResources;
    a.fulSpeed = fSpeed;
    a.fulFlags = side.flags;
    a.nChannel = side.channel;
    a.nMaxBytesPerFrame = side.bytes;
    a.nNumberOfBuffers = side.buffers;
    a.nMaxBufferSize = side.bytes;
    bus = SubmitIrbAndWait(&irb, fLowerDevice);
    if (!NT_SUCCESS(bus)) return ReportBus(status, bus, kErrorBandwidth, side.line);
    *side.handle = a.hResource;
  }

  // 11. The engine's buffers on the resources.
  engine->SetTransmitResource(fTransmitResource);
  engine->SetReceiveResource(fReceiveResource);
  if (!engine->AttachBuffers()) return Report(status, kErrorResources, 900);

  // 12. The stream format; the driver model then writes its configuration
  // registers, the control quadlet with the start flags last.
  if (fModel) {
    bus = fModel->WriteStreamFormat(fSpeed > 7 ? 3 : 2);
    if (!NT_SUCCESS(bus)) return ReportBus(status, bus, kErrorSystem, 909);
    fModel->WriteConfigRegisters(status);
  }
}

void FireWireProvider::StopStreaming(StatusBlock*, bool) {
  if (fReceiveResource) Isoch(REQUEST_ISOCH_STOP, fReceiveResource);
  if (fTransmitResource) Isoch(REQUEST_ISOCH_STOP, fTransmitResource);
  if (IOManager* engine = fEngine) {
    engine->Stop();
    PublishEngine(nullptr);
    delete engine;
  }
  for (HANDLE* handle : {&fReceiveResource, &fTransmitResource}) {
    if (!*handle) continue;
    Isoch(REQUEST_ISOCH_FREE_RESOURCES, *handle);
    *handle = nullptr;
  }
  for (uint32_t* channel : {&fTransmitChannel, &fReceiveChannel}) {
    if (*channel == kNoChannel) continue;
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_FREE_CHANNEL;
    irb.u.IsochFreeChannel.nChannel = *channel;
    SubmitIrbAndWait(&irb, fLowerDevice);
    *channel = kNoChannel;
  }
  if (fBandwidth) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_FREE_BANDWIDTH;
    irb.u.IsochFreeBandwidth.hBandwidth = fBandwidth;
    SubmitIrbAndWait(&irb, fLowerDevice);
    fBandwidth = nullptr;
  }
}

void FireWireProvider::StartEngine(StatusBlock* status) {
  if (!NT_SUCCESS(Isoch(REQUEST_ISOCH_LISTEN, fReceiveResource))) return Report(status, kErrorSystem, 1000);
  if (!NT_SUCCESS(Isoch(REQUEST_ISOCH_TALK, fTransmitResource))) {
    Isoch(REQUEST_ISOCH_STOP, fReceiveResource);
    return Report(status, kErrorSystem, 1007);
  }
  if (fEngine) fEngine->Start();
}

NTSTATUS FireWireProvider::Shutdown() {
  StopStreaming(nullptr, true);
  StopNotifications();
  return STATUS_SUCCESS;
}
