#include "drivers/video/pci/PCIVideoDevice.h"

#include "drivers/video/pci/AudioEngine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "drivers/video/pci/KernelThread.h"
#include "drivers/video/pci/UserClient.h"

namespace pcivideo {

namespace {

constexpr ULONG kTag = ZarnPoolTag("ZARN");
constexpr ULONG kDescriptorTag = ZarnPoolTag("fBPN");
constexpr uint32_t kRegisterEnable = 1024 / 4;
constexpr uint32_t kRegisterPage = 1028 / 4;
constexpr uint32_t kRegisterRing = 1032 / 4;
constexpr uint32_t kRingOffset = 32;
constexpr uint32_t kRecordBytes = 32;
constexpr uint32_t kSlots = 16;
constexpr uint32_t kRates[4] = {44100, 48000, 88200, 96000};
// Map registers of the data reservation: sixteen of the largest frames
// and a page, the two audio rings, then the descriptor memory's own pages.
constexpr ULONG kVideoPages = 21601;
constexpr ULONG kInputRingPages = 57;
constexpr ULONG kOutputRingPages = 49;

LARGE_INTEGER Relative(int64_t ms) {
  LARGE_INTEGER t;
  t.QuadPart = -ms * 10'000;
  return t;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

struct PCIVideoDevice::CardCommand {
  volatile LONG references = 1;
  uint32_t code = 0;
  uint32_t words[4] = {};
  bool read = false;
  bool synchronous = true;
  NTSTATUS status = STATUS_PENDING;
  KEVENT done;
  volatile LONG busy = 0;

  CardCommand() { KeInitializeEvent(&done, NotificationEvent, FALSE); }
  void Retain() { InterlockedIncrement(&references); }
  void Release() {
    if (InterlockedDecrement(&references) == 0) delete this;
  }
};

struct PCIVideoDevice::FrameWaiter {
  KEVENT event;
  uint32_t frame;
};

PCIVideoDevice::PCIVideoDevice() {
  KeInitializeEvent(&fReadyGate, NotificationEvent, TRUE);
  KeInitializeEvent(&fVideoReady, NotificationEvent, FALSE);
  KeInitializeEvent(&fVideoStartedEvent, NotificationEvent, FALSE);
  KeInitializeEvent(&fAudioClockEvent, NotificationEvent, FALSE);
  KeInitializeEvent(&fAudioRunningEvent, NotificationEvent, FALSE);
  LARGE_INTEGER frequency;
  KeQueryPerformanceCounter(&frequency);
  fCounterFactor = frequency.QuadPart * 65536 / 1831;
}

PCIVideoDevice::~PCIVideoDevice() {
  fStatusThread.reset();
  fWorkerThread.reset();
  fVideoMapping.Unmap();
  fDescriptorMapping.Unmap();
  FreeAudioPrograms();
  for (int i = 0; i < 2; ++i) {
    if (fAudioDescriptorMdl[i]) IoFreeMdl(fAudioDescriptorMdl[i]);
    if (fAudioAllocation[i]) ExFreePool(fAudioAllocation[i]);
  }
  if (fDescriptorMdl) IoFreeMdl(fDescriptorMdl);
  if (fDescriptorAllocation) ExFreePool(fDescriptorAllocation);
  if (fPage && fCommandAdapter)
    fCommandAdapter->DmaOperations->FreeCommonBuffer(fCommandAdapter, PAGE_SIZE, fPagePhysical, fPage, TRUE);
  if (fCommandAdapter) fCommandAdapter->DmaOperations->PutDmaAdapter(fCommandAdapter);
  fData.reset();
  for (int i = 0; i < 2; ++i)
    if (i == 0 ? fRegisters != nullptr : fAcknowledge != nullptr)
      MmUnmapIoSpace(const_cast<ULONG*>(i == 0 ? fRegisters : fAcknowledge), fRegisterBytes[i]);
}

uint32_t PCIVideoDevice::SampleRate() const { return kRates[fRateIndex & 3]; }

// ---- the PCI side ----

bool PCIVideoDevice::MapResources(PCM_RESOURCE_LIST translated) {
  if (!translated || translated->Count < 1) return false;
  const CM_PARTIAL_RESOURCE_LIST& list = translated->List[0].PartialResourceList;
  int memories = 0;
  for (ULONG i = 0; i < list.Count; ++i) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = list.PartialDescriptors[i];
    if (d.Type == CmResourceTypeInterrupt && !fHaveInterrupt) {
      fHaveInterrupt = true;
      fIrql = static_cast<KIRQL>(d.u.Interrupt.Level);
      fVector = d.u.Interrupt.Vector;
      fAffinity = d.u.Interrupt.Affinity;
      fInterruptMode = (d.Flags & 1) ? Latched : LevelSensitive;
      fShared = d.ShareDisposition == 3;
    } else if (d.Type == CmResourceTypeMemory && memories < 2) {
      void* va = MmMapIoSpace(d.u.Memory.Start, d.u.Memory.Length, MmNonCached);
      if (!va) return false;
      fRegisterBytes[memories] = d.u.Memory.Length;
      (memories == 0 ? fRegisters : fAcknowledge) = static_cast<volatile ULONG*>(va);
      ++memories;
    }
  }
  return fHaveInterrupt && memories == 2;
}

namespace {

NTSTATUS QueryDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

bool PCIVideoDevice::QueryBusInterface(PDEVICE_OBJECT device, BUS_INTERFACE_STANDARD* bus) {
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device);
  if (!top) return false;
  PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
  bool ok = false;
  if (irp) {
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_PNP;
    stack->MinorFunction = IRP_MN_QUERY_INTERFACE;
    stack->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
    stack->Parameters.QueryInterface.Size = sizeof(BUS_INTERFACE_STANDARD);
    stack->Parameters.QueryInterface.Version = 1;
    stack->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(bus);
    IoSetCompletionRoutine(irp, QueryDone, &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(top, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    ok = irp->IoStatus.Status == STATUS_SUCCESS && bus->GetBusData;
    IoFreeIrp(irp);
  }
  ObDereferenceObject(top);
  return ok;
}

bool PCIVideoDevice::ReadConfig(BUS_INTERFACE_STANDARD& bus, ULONG offset, void* data, ULONG length) {
  return bus.GetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, data, offset, length) == length;
}

bool PCIVideoDevice::WriteConfig(BUS_INTERFACE_STANDARD& bus, ULONG offset, const void* data, ULONG length) {
  return bus.SetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, const_cast<void*>(data), offset, length) == length;
}

ULONG PCIVideoDevice::FindExpressCapability(BUS_INTERFACE_STANDARD& bus) {
  UCHAR pointer = 0;
  if (!ReadConfig(bus, 0x34, &pointer, 1)) return 0;
  for (int guard = 0; guard < 48 && (pointer & ~3u); ++guard) {
    const ULONG at = pointer & ~3u;
    UCHAR entry[2];
    if (!ReadConfig(bus, at, entry, 2)) return 0;
    if (entry[0] == 0x10) return at;
    pointer = entry[1];
  }
  return 0;
}

ULONG PCIVideoDevice::ReadMaxReadRequest() {
  BUS_INTERFACE_STANDARD bus{};
  if (!QueryBusInterface(fTop, &bus)) return 512;
  ULONG result = 512;
  const ULONG capability = FindExpressCapability(bus);
  USHORT control = 0;
  if (capability && ReadConfig(bus, capability + 8, &control, 2))
    result = std::min<ULONG>(128u << ((control >> 12) & 7), 4096);
  bus.InterfaceDereference(bus.Context);
  return result;
}

bool PCIVideoDevice::DisableLinkPowerManagement(PDEVICE_OBJECT device) {
  BUS_INTERFACE_STANDARD bus{};
  if (!QueryBusInterface(device, &bus)) return false;
  const ULONG capability = FindExpressCapability(bus);
  if (capability) {
    USHORT link = 0;
    if (ReadConfig(bus, capability + 0x10, &link, 2) && (link & 3)) {
      link &= ~3u;
      WriteConfig(bus, capability + 0x10, &link, 2);
    }
  }
  bus.InterfaceDereference(bus.Context);
  return capability != 0;
}

bool PCIVideoDevice::DisableParentLinkPowerManagement() {
  ULONG busNumber = 0, bytes = 0;
  if (!NT_SUCCESS(IoGetDeviceProperty(fPhysical, DevicePropertyBusNumber, sizeof busNumber, &busNumber, &bytes)))
    return false;
  PDRIVER_OBJECT driver = fPhysical->DriverObject;
  ULONG count = 0;
  IoEnumerateDeviceObjectList(driver, nullptr, 0, &count);
  std::vector<PDEVICE_OBJECT> list(count + 8);
  if (!NT_SUCCESS(IoEnumerateDeviceObjectList(driver, list.data(), static_cast<ULONG>(list.size() * sizeof(PVOID)),
                                              &count)))
    return false;
  bool result = false, found = false;
  for (ULONG i = 0; i < count; ++i) {
    if (!found) {
      BUS_INTERFACE_STANDARD bus{};
      if (list[i] != fPhysical && QueryBusInterface(list[i], &bus)) {
        UCHAR header[36] = {};
        if (ReadConfig(bus, 0, header, sizeof header) && (header[14] & 0x7F) == 1 && header[25] == busNumber) {
          found = true;
          bus.InterfaceDereference(bus.Context);
          result = DisableLinkPowerManagement(list[i]);
        } else {
          bus.InterfaceDereference(bus.Context);
        }
      }
    }
    ObDereferenceObject(list[i]);
  }
  return result;
}

NTSTATUS PCIVideoDevice::ConnectInterrupt() {
  if (fInterrupt) return STATUS_SUCCESS;
  IO_CONNECT_INTERRUPT_PARAMETERS p{};
  p.Version = CONNECT_FULLY_SPECIFIED;
  p.FullySpecified.PhysicalDeviceObject = fPhysical;
  p.FullySpecified.InterruptObject = &fInterrupt;
  p.FullySpecified.ServiceRoutine = InterruptService;
  p.FullySpecified.ServiceContext = this;
  p.FullySpecified.Vector = fVector;
  p.FullySpecified.Irql = fIrql;
  p.FullySpecified.SynchronizeIrql = fIrql;
  p.FullySpecified.InterruptMode = fInterruptMode;
  p.FullySpecified.ShareVector = fShared;
  p.FullySpecified.ProcessorEnableMask = fAffinity;
  p.FullySpecified.FloatingSave = FALSE;
  return IoConnectInterruptEx(&p);
}

void PCIVideoDevice::DisconnectInterrupt() {
  if (!fInterrupt) return;
  IO_DISCONNECT_INTERRUPT_PARAMETERS p{};
  p.Version = CONNECT_FULLY_SPECIFIED;
  p.ConnectionContext.InterruptObject = fInterrupt;
  IoDisconnectInterruptEx(&p);
  fInterrupt = nullptr;
}

// ---- commands ----

NTSTATUS PCIVideoDevice::SendCommand(uint32_t code, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  if (fFailed) return STATUS_DEVICE_POWERED_OFF;
  auto* c = new (std::nothrow) CardCommand;
  if (!c) return STATUS_NO_MEMORY;
  c->code = code;
  c->words[0] = a0;
  c->words[1] = a1;
  c->words[2] = a2;
  c->words[3] = a3;
  const NTSTATUS status = Submit(c);
  c->Release();
  return status;
}

NTSTATUS PCIVideoDevice::QueryCommand(uint32_t code, uint32_t results[4]) {
  if (fFailed) return STATUS_DEVICE_POWERED_OFF;
  auto* c = new (std::nothrow) CardCommand;
  if (!c) return STATUS_NO_MEMORY;
  c->code = code;
  c->read = true;
  const NTSTATUS status = Submit(c);
  if (NT_SUCCESS(status)) std::memcpy(results, c->words, sizeof c->words);
  c->Release();
  return status;
}

NTSTATUS PCIVideoDevice::QueryKey(uint32_t code, uint32_t* value) {
  uint32_t results[4] = {};
  const NTSTATUS status = QueryCommand(code, results);
  if (NT_SUCCESS(status)) *value = results[0];
  return status;
}

NTSTATUS PCIVideoDevice::Submit(CardCommand* c) {
  if (InterlockedCompareExchange(&c->busy, 1, 0) != 0) return STATUS_SUCCESS;
  if (!c->synchronous) {
    c->Retain();
    const NTSTATUS status = QueueCommand(c);
    if (!NT_SUCCESS(status)) {
      InterlockedExchange(&c->busy, 0);
      c->Release();
    }
    return status;
  }
  NTSTATUS status = QueueCommand(c);
  if (!NT_SUCCESS(status)) {
    InterlockedExchange(&c->busy, 0);
    return status;
  }
  LARGE_INTEGER timeout = Relative(5000);
  if (KeWaitForSingleObject(&c->done, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT) return STATUS_IO_TIMEOUT;
  return c->status;
}

NTSTATUS PCIVideoDevice::QueueCommand(CardCommand* c) {
  LockHolder hold(fStatusLock);
  if (fLost) return STATUS_DEVICE_OFF_LINE;
  if (!fInterfaceUp) return STATUS_DEVICE_BUSY;
  c->Retain();  // the queue's
  fQueue.push_back(c);
  if (fQueue.size() == 1) WriteMailbox();
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::WriteMailbox() {
  if (fLost) return STATUS_DEVICE_OFF_LINE;
  if (fQueue.empty()) return STATUS_SUCCESS;
  CardCommand* head = fQueue.front();
  std::memcpy(fPage, &head->code, 4);
  std::memcpy(fPage + 4, head->words, 16);
  fPage[30] = head->read ? 1 : 0;
  KeMemoryBarrier();
  fCommandCounter = (fCommandCounter + 1) & 0x7F;
  __atomic_store_n(&fPage[31], static_cast<uint8_t>(fCommandCounter | 0x80), __ATOMIC_RELEASE);
  KeSetTimer(&fCommandTimer, Relative(2000), &fCommandDpc);
  return STATUS_SUCCESS;
}

void PCIVideoDevice::CompleteHead(NTSTATUS status, const uint32_t* results) {
  if (fQueue.empty()) return;
  KeCancelTimer(&fCommandTimer);
  InterlockedExchange(&fTimedOut, 0);
  CardCommand* done = fQueue.front();
  fQueue.pop_front();
  WriteMailbox();
  if (results && done->read) std::memcpy(done->words, results, 16);
  done->status = status;
  InterlockedExchange(&done->busy, 0);
  KeSetEvent(&done->done, IO_NO_INCREMENT, FALSE);
  done->Release();
}

// ---- interrupt, DPCs and threads ----

BOOLEAN PCIVideoDevice::InterruptService(PKINTERRUPT, PVOID context) {
  auto* self = static_cast<PCIVideoDevice*>(context);
  const uint8_t* ring = self->fPage + kRingOffset;
  uint32_t index = self->fInterruptIndex;
  if (__atomic_load_n(&ring[index * kRecordBytes + 31], __ATOMIC_ACQUIRE) == self->fLastSeen[index]) return FALSE;
  if (self->fInterruptMode == LevelSensitive) {
    WRITE_REGISTER_ULONG(self->fAcknowledge, 0);
    KeMemoryBarrier();
    KeStallExecutionProcessor(1);
  }
  const int64_t now = KeQueryPerformanceCounter(nullptr).QuadPart;
  for (uint32_t n = 0; n < kSlots; ++n) {
    const uint8_t sequence = __atomic_load_n(&ring[index * kRecordBytes + 31], __ATOMIC_ACQUIRE);
    if (sequence == self->fLastSeen[index]) break;
    self->fLastSeen[index] = sequence;
    self->fStamps[index] = now;
    index = (index + 1) % kSlots;
    InterlockedIncrement(&self->fPending);
  }
  self->fInterruptIndex = index;
  KeInsertQueueDpc(&self->fInterruptDpcObject, nullptr, nullptr);
  return TRUE;
}

void PCIVideoDevice::InterruptDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<PCIVideoDevice*>(context);
  if (self->fStatusThread) self->fStatusThread->Wake();
}

void PCIVideoDevice::CommandTimerDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<PCIVideoDevice*>(context);
  InterlockedExchange(&self->fTimedOut, 1);
  if (self->fStatusThread) self->fStatusThread->Wake();
}

void PCIVideoDevice::WatchdogDpc(PKDPC, PVOID context, PVOID, PVOID) {
  static_cast<PCIVideoDevice*>(context)->PostWork(0x80);
}

void PCIVideoDevice::IdleTimerDpc(PKDPC, PVOID context, PVOID, PVOID) {
  static_cast<PCIVideoDevice*>(context)->PostWork(0x400);
}

void PCIVideoDevice::PostWork(LONG bits) {
  InterlockedOr(&fWork, bits);
  if (fWorkerThread) fWorkerThread->Wake();
}

void PCIVideoDevice::HoldStatusThread(bool hold) {
  InterlockedExchange(&fHold, hold ? 1 : 0);
  if (!hold && fStatusThread) fStatusThread->Wake();
}

void PCIVideoDevice::StatusThreadWork() {
  if (InterlockedExchange(&fTimedOut, 0)) {
    LockHolder hold(fStatusLock);
    CompleteHead(STATUS_IO_TIMEOUT, nullptr);
  }
  if (!InterlockedCompareExchange(&fHold, 0, 0)) ProcessStatus();
}

void PCIVideoDevice::ProcessStatus() {
  LockHolder hold(fStatusLock);
  bool any = false;
  for (;;) {
    const LONG pending = InterlockedCompareExchange(&fPending, 0, 0);
    if (pending <= 0) break;
    if (pending > static_cast<LONG>(kSlots)) {
      // The card has written over records not yet handled: the newest
      // sixteen are handled, oldest first.
      const LONG skip = pending - static_cast<LONG>(kSlots);
      fReadIndex = (fReadIndex + static_cast<uint32_t>(skip)) % kSlots;
      fRecordsSkipped += static_cast<uint64_t>(skip);
      InterlockedExchangeAdd(&fPending, 15 - pending);
    } else {
      InterlockedDecrement(&fPending);
    }
    uint8_t record[kRecordBytes];
    std::memcpy(record, fPage + kRingOffset + fReadIndex * kRecordBytes, kRecordBytes);
    const int64_t stamp = fStamps[fReadIndex];
    fReadIndex = (fReadIndex + 1) % kSlots;
    any = true;
    HandleRecord(record, stamp);
    __atomic_add_fetch(&fRecordsHandled, 1, __ATOMIC_RELEASE);
  }
  if (any) {
    if (fWatchdogMs > 0) KeSetTimer(&fWatchdogTimer, Relative(fWatchdogMs), &fWatchdogDpc);
    else KeCancelTimer(&fWatchdogTimer);
  }
}

void PCIVideoDevice::HandleRecord(const uint8_t* record, int64_t stamp) {
  const uint32_t flags = Load32(record);
  uint32_t words[4];
  for (int i = 0; i < 4; ++i) words[i] = Load32(record + 4 + 4 * i);
  if (flags & (1u << 5)) {
    fSerialInFlight = false;
    ServeSerialQueues(false, false);
  }
  if (fReceiveRing) {
    const uint32_t stampField = fCounter ? *fCounter * 2 + fHalfFrame : 0;
    if (flags & (1u << 6)) fReceiveRing->Append(record[30], record + 20, stampField);
    else fReceiveRing->EndMessage();
  }
  if (flags & 1u) CompleteHead(STATUS_SUCCESS, words);
  const bool a = (flags >> 16) & 1, b = (flags >> 26) & 1;
  if (a != fFlagA || b != fFlagB) {
    fFlagA = a;
    fFlagB = b;
    PostWork(a ? 0x2 : 0x800);
  }
  if (a && !b) KeSetEvent(&fVideoReady, IO_NO_INCREMENT, FALSE);
  else KeClearEvent(&fVideoReady);
  const bool bit10 = (flags >> 10) & 1;
  if (bit10 && !fBit10) PostWork(0x8);
  fBit10 = bit10;
  const bool bit27 = (flags >> 27) & 1;
  if (bit27 != fBit27) {
    fBit27 = bit27;
    PostWork(0x40);
  }
  if (bit27 && !b) KeSetEvent(&fAudioClockEvent, IO_NO_INCREMENT, FALSE);
  else KeClearEvent(&fAudioClockEvent);
  if (!(flags & (1u << 28))) KeSetEvent(&fAudioRunningEvent, IO_NO_INCREMENT, FALSE);
  else KeClearEvent(&fAudioRunningEvent);
  if (flags & (1u << 2)) {
    fHalfFrame = 0;
    if (fVideoStarted && fCounter) {
      const uint32_t counter = ++*fCounter;
      for (auto it = fWaiters.begin(); it != fWaiters.end();) {
        if ((*it)->frame <= counter) {
          KeSetEvent(&(*it)->event, IO_NO_INCREMENT, FALSE);
          it = fWaiters.erase(it);
        } else {
          ++it;
        }
      }
      if (!fFrameTimeValid || counter - fFrameNumber > 24) {
        fFrameStamp = stamp;
        fFrameLatency = 240000;
        fFrameNumber = counter;
        fFrameTimeValid = true;
      }
    }
  } else if (flags & (1u << 7)) {
    fHalfFrame = 1;
    fSecondFieldSeen = true;
  }
  if ((flags & ((1u << 2) | (1u << 7))) && !(flags & (1u << 5)))
    ServeSerialQueues((flags & (1u << 7)) != 0, (flags & (1u << 2)) != 0);
  if ((flags & (1u << 1)) && fAudioDmaRunning) {
    const uint32_t g = words[1], h = words[2];
    if (fReportSeen && fVideoStarted && fCounter && ((flags & (1u << 2)) || h == fPreviousH)) {
      fAudioFrameNumber = *fCounter;
      fAudioFrameTime = h;
      fAudioFrameValid = true;
      if (flags & (1u << 2)) {
        fFrameStamp = stamp;
        fFrameLatency = static_cast<int64_t>(g - h);
        fFrameNumber = *fCounter;
        fFrameTimeValid = true;
      }
    }
    fPreviousH = h;
    fReportSeen = true;
    if (fEngine) fEngine->PositionStep(g, static_cast<uint64_t>(stamp));
  }
  if (flags & (1u << 3)) {
    fVideoStarted = true;
    KeSetEvent(&fVideoStartedEvent, IO_NO_INCREMENT, FALSE);
  }
  if (flags & (1u << 8)) PostWork(0x20);
  if (flags & (1u << 9)) PostWork(0x100);
  if (flags & (1u << 4)) PostWork(0x200);
}

void PCIVideoDevice::WorkerThreadWork() {
  LockHolder hold(fCommandLock);
  for (LONG work = InterlockedExchange(&fWork, 0); work; work = InterlockedExchange(&fWork, 0)) {
    // A rise and a drop that met in one pass are told once, as the flags
    // stand now: the rise's report reads them, so the drop's would repeat it.
    if ((work & 0x800) && !(work & 0x2)) BroadcastEvent(nullptr, kEventInputStatus, 0, 0);
    if (work & 0x2) {
      bool a, b;
      {
        LockHolder status(fStatusLock);
        a = fFlagA;
        b = fFlagB;
      }
      BroadcastEvent(nullptr, kEventInputStatus, a, b);
    }
    if (work & 0x40) {
      bool flag;
      {
        LockHolder status(fStatusLock);
        flag = fBit27;
      }
      if (fEngine) fEngine->OnClockFlag(flag);
    }
    if (work & 0x1000) SetAudioPeriod(0);
    if (work & 0x8) BroadcastEvent(nullptr, kEventVideoStopped);
    if (work & 0x20) RefreshKey(96);
    if (work & 0x100) RefreshKey(164);
    if (work & 0x200) {
      RefreshKey(0x200000E);
      RefreshKey(0x200000F);
    }
    if (work & 0x80) MarkLost();
    if (work & 0x400) ApplyIdleDirection(false);
  }
}

void PCIVideoDevice::RefreshKey(uint32_t key) {
  uint32_t value = 0;
  if (!NT_SUCCESS(QueryKey(key, &value))) return;
  uint32_t cached[3];
  if (CacheFind(key, cached) && cached[0] == value) return;
  const uint32_t values[3] = {value, 0, 0};
  CacheStore(key, values);
  BroadcastEvent(nullptr, kEventConfigChanged, key, value);
}

void PCIVideoDevice::MarkLost() {
  if (fLost) return;
  {
    LockHolder status(fStatusLock);
    fLost = true;
  }
  BroadcastEvent(nullptr, kEventCardLost);
}

void PCIVideoDevice::SurpriseRemoved() {
  {
    LockHolder status(fStatusLock);
    fLost = true;
    while (!fQueue.empty()) CompleteHead(STATUS_DEVICE_OFF_LINE, nullptr);
  }
  BroadcastEvent(nullptr, kEventCardLost);
}

void PCIVideoDevice::UpdateStatusPeriod() {
  LockHolder command(fCommandLock);
  LockHolder status(fStatusLock);
  const uint32_t p = fAudioDmaRunning && fAudioPeriod ? fAudioPeriod / 64 : fConnections.empty() ? 0 : 3750;
  if (p == fStatusPeriod) return;
  fStatusPeriod = p;
  uint32_t ms = 0;
  if (p != 0) ms = p < 688 ? 1000 : static_cast<uint32_t>((uint64_t{p} * 780903145u) >> 29) & 0x1FFFF;
  fWatchdogMs = 2 * ms;
  SetStatusReporting(0, 0, p, false);
}

NTSTATUS PCIVideoDevice::SetStatusReporting(uint32_t set, uint32_t clear, uint32_t period, bool synchronous) {
  uint32_t flags, word;
  {
    LockHolder status(fStatusLock);
    fReportFlags = set | (fReportFlags & ~clear);
    if (period) {
      fReportFlags |= 2;
      fReportWord = (period << 16) | 0xF3;
    } else {
      fReportFlags &= ~2u;
      fReportWord = 0xFFFF0000u | 0xF3;
    }
    flags = fReportFlags;
    word = fReportWord;
  }
  if (synchronous) return SendCommand(0x100010B, word, flags);
  if (fFailed) return STATUS_DEVICE_POWERED_OFF;
  auto* c = new (std::nothrow) CardCommand;
  if (!c) return STATUS_NO_MEMORY;
  c->code = 0x100010B;
  c->words[0] = word;
  c->words[1] = flags;
  c->synchronous = false;
  const NTSTATUS status = Submit(c);
  c->Release();
  return status;
}

NTSTATUS PCIVideoDevice::WaitUntilReady() {
  if (!fFailed && !KeReadStateEvent(&fReadyGate)) fCommandLock.WaitDropped(&fReadyGate, nullptr);
  return fFailed ? STATUS_DEVICE_POWERED_OFF : STATUS_SUCCESS;
}

void PCIVideoDevice::UpdateMeterWatchers() {
  const bool wanted =
      std::any_of(fConnections.begin(), fConnections.end(), [](UserClient* c) { return c->MeterWatcher(); });
  const bool changed = wanted != fMetersWanted;
  fMetersWanted = wanted;
  if (changed && fEngine) fEngine->SetMetersHeld(wanted);
}

// ---- start, stop, power ----

NTSTATUS PCIVideoDevice::InitializeCard() {
  if (!DisableLinkPowerManagement(fTop) || !DisableParentLinkPowerManagement()) return STATUS_UNSUCCESSFUL;
  {
    LockHolder status(fStatusLock);
    fCommandCounter = 0;
    fReadIndex = 0;
    fInterruptIndex = 0;
    InterlockedExchange(&fPending, 0);
    std::memset(fPage, 0, kRingOffset + kSlots * kRecordBytes);
    std::memset(fLastSeen, 0, sizeof fLastSeen);
    fSerialInFlight = false;
  }
  WRITE_REGISTER_ULONG(fRegisters + kRegisterEnable, 1);
  KeMemoryBarrier();
  WRITE_REGISTER_ULONG(fRegisters + kRegisterPage, static_cast<ULONG>(fPagePhysical.QuadPart));
  KeMemoryBarrier();
  WRITE_REGISTER_ULONG(fRegisters + kRegisterRing, static_cast<ULONG>(fPagePhysical.QuadPart + kRingOffset));
  KeMemoryBarrier();
  NTSTATUS status = ConnectInterrupt();
  if (!NT_SUCCESS(status)) return status;
  {
    LockHolder hold(fStatusLock);
    fInterfaceUp = true;
    fReportWord = 0xF3;
  }
  if (!NT_SUCCESS(status = SetStatusReporting(1, ~1u, 0, true))) return status;
  if (!NT_SUCCESS(status = SetStatusReporting(0x1C0107FC, 0, 0, true))) return status;
  if (!NT_SUCCESS(status = SetSampleRateIndex(fRateIndex))) return status;
  return SendCommand(0x2000008, 2);
}

void PCIVideoDevice::ShutdownCard() {
  if (fEngine) fEngine->ResetMeters();
  {
    LockHolder status(fStatusLock);
    fWatchdogMs = 0;
  }
  KeCancelTimer(&fWatchdogTimer);
  if (fInterfaceUp) {
    SetStatusReporting(0, ~1u, 0, true);
    SendCommand(0x1000009, 0);
    LockHolder status(fStatusLock);
    fInterfaceUp = false;
  }
  DisconnectInterrupt();
}

NTSTATUS PCIVideoDevice::Start(PCM_RESOURCE_LIST translated, PDEVICE_OBJECT physical, PDEVICE_OBJECT top,
                               AudioEngine* engine) {
  fPhysical = physical;
  fTop = top;
  fStatusThread.reset(new (std::nothrow) KernelThread(27, [this] { StatusThreadWork(); }));
  fWorkerThread.reset(new (std::nothrow) KernelThread(16, [this] { WorkerThreadWork(); }));
  if (!fStatusThread || !fWorkerThread) return STATUS_INSUFFICIENT_RESOURCES;
  KeInitializeTimer(&fCommandTimer);
  KeInitializeTimer(&fIdleTimer);
  KeInitializeTimer(&fWatchdogTimer);
  KeInitializeDpc(&fInterruptDpcObject, InterruptDpc, this);
  KeInitializeDpc(&fCommandDpc, CommandTimerDpc, this);
  KeInitializeDpc(&fIdleDpc, IdleTimerDpc, this);
  KeInitializeDpc(&fWatchdogDpc, WatchdogDpc, this);
  NTSTATUS status = fStatusThread->Start();
  if (NT_SUCCESS(status)) status = fWorkerThread->Start();
  if (!NT_SUCCESS(status)) return status;

  fMaxReadRequest = ReadMaxReadRequest();
  fBlockBytes = std::min<ULONG>(fMaxReadRequest, 512);
  fPerBlock = (fBlockBytes - 16) / 16;
  fPlaybackPiece = std::min<ULONG>(16 * fMaxReadRequest, 4096);
  fLargeRequests = fMaxReadRequest > 511;

  DEVICE_DESCRIPTION d{};
  d.Version = DEVICE_DESCRIPTION_VERSION;
  d.Master = TRUE;
  d.ScatterGather = TRUE;
  d.Dma32BitAddresses = TRUE;
  d.InterfaceType = PCIBus;
  d.MaximumLength = PAGE_SIZE;
  ULONG registers = 0;
  fCommandAdapter = IoGetDmaAdapter(physical, &d, &registers);
  if (!fCommandAdapter) return STATUS_INSUFFICIENT_RESOURCES;
  fPage = static_cast<uint8_t*>(
      fCommandAdapter->DmaOperations->AllocateCommonBuffer(fCommandAdapter, PAGE_SIZE, &fPagePhysical, TRUE));
  if (!fPage || fPagePhysical.QuadPart % PAGE_SIZE != 0) return STATUS_INSUFFICIENT_RESOURCES;
  const ULONG videoPiece = std::min<ULONG>(fPlaybackPiece, 1024);
  const ULONG perFrame = 1080 * ((5120 + videoPiece - 1) / videoPiece);
  fDescriptorBytes = kMaxFrames * ((perFrame + fPerBlock - 1) / fPerBlock) * (fPerBlock + 1) * 16;
  fDescriptorBytes = (fDescriptorBytes + PAGE_SIZE - 1) / PAGE_SIZE * PAGE_SIZE;
  // Page-aligned, so that no block the writer places inside one 4096-byte
  // piece of it crosses a page on the bus.
  fDescriptorAllocation = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPoolNx, fDescriptorBytes + PAGE_SIZE,
                                                                      kDescriptorTag));
  if (!fDescriptorAllocation) return STATUS_INSUFFICIENT_RESOURCES;
  fDescriptors = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(fDescriptorAllocation) + PAGE_SIZE - 1) /
                                            PAGE_SIZE * PAGE_SIZE);
  std::memset(fDescriptors, 0, fDescriptorBytes);
  fDescriptorMdl = IoAllocateMdl(fDescriptors, fDescriptorBytes, FALSE, FALSE, nullptr);
  if (!fDescriptorMdl) return STATUS_INSUFFICIENT_RESOURCES;
  MmBuildMdlForNonPagedPool(fDescriptorMdl);
  // The audio programs: input pieces of 512 bytes, output pieces of the
  // block size, in blocks that never cross a page.
  for (int i = 0; i < 2; ++i) {
    const ULONG ring = i == 0 ? AudioEngine::kInputRingBytes : AudioEngine::kOutputRingBytes;
    const ULONG piece = i == 0 ? 512 : fBlockBytes;
    const ULONG pages = ((ring / piece + 1) / fPerBlock + 1) / (PAGE_SIZE / ((fPerBlock + 1) * 16)) + 1;
    fAudioDescriptorBytes[i] = pages * PAGE_SIZE;
    fAudioAllocation[i] = static_cast<uint8_t*>(
        ExAllocatePoolWithTag(NonPagedPoolNx, fAudioDescriptorBytes[i] + PAGE_SIZE, kDescriptorTag));
    if (!fAudioAllocation[i]) return STATUS_INSUFFICIENT_RESOURCES;
    fAudioDescriptors[i] = reinterpret_cast<uint8_t*>(
        (reinterpret_cast<uintptr_t>(fAudioAllocation[i]) + PAGE_SIZE - 1) / PAGE_SIZE * PAGE_SIZE);
    std::memset(fAudioDescriptors[i], 0, fAudioDescriptorBytes[i]);
    fAudioDescriptorMdl[i] = IoAllocateMdl(fAudioDescriptors[i], fAudioDescriptorBytes[i], FALSE, FALSE, nullptr);
    if (!fAudioDescriptorMdl[i]) return STATUS_INSUFFICIENT_RESOURCES;
    MmBuildMdlForNonPagedPool(fAudioDescriptorMdl[i]);
  }
  fData = std::make_unique<DmaReservation>(
      true, kVideoPages + kInputRingPages + kOutputRingPages +
                (fDescriptorBytes + fAudioDescriptorBytes[0] + fAudioDescriptorBytes[1]) / PAGE_SIZE);

  LockHolder command(fCommandLock);
  if (!MapResources(translated)) return STATUS_INSUFFICIENT_RESOURCES;
  if (!NT_SUCCESS(status = InitializeCard())) return status;
  if (!NT_SUCCESS(status = QueryKey(48, &fFormatWord))) return status;
  if (!NT_SUCCESS(status = QueryKey(772, &fKey772))) return status;
  fInitialized = true;
  fVideoActive = false;
  ApplyIdleDirection(true);
  uint32_t id = 0;
  if (!NT_SUCCESS(status = QueryKey(0, &id))) return status;
  fModel.reset(PCIVideoModel::Create(id & 0x1FF, this));
  if (!fModel) return STATUS_DEVICE_CONFIGURATION_ERROR;
  fNoCopy = fModel->NoCopy();
  if (fModel->EndpointCount() > 0 && engine) {
    fEngine = engine;
    if (!fEngine->Init(this, std::max<ULONG>(fBlockBytes, 512), &fCommandLock, &fStatusLock) ||
        !fEngine->AllocateBuffers())
      return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (fModel->EndpointCount() > 0) RecheckRouting();
  if (fModel->Feature(1) || fModel->Feature(2)) fReceiveRing = std::make_unique<SerialReceiveRing>();
  fHasSendQueue = fModel->Feature(0) || fModel->Feature(1) || fModel->Feature(2);
  return STATUS_SUCCESS;
}

void PCIVideoDevice::Stop() {
  {
    LockHolder command(fCommandLock);
    if (fVideoDmaRunning) {
      UserClient* owner = fOwner;
      StopVideoDMA(owner);
    }
    StopAudioDMA();
    KeCancelTimer(&fIdleTimer);
    if (fInitialized && !fFailed && !fLost) ApplyIdleDirection(false);
    if (fPage) ShutdownCard();
    if (fVideoMdl) {
      fVideoMapping.Unmap();
      MmUnlockPages(fVideoMdl);
      IoFreeMdl(fVideoMdl);
      fVideoMdl = nullptr;
    }
    if (fRegisters) WRITE_REGISTER_ULONG(fRegisters + kRegisterEnable, 0);
  }
  KeCancelTimer(&fCommandTimer);
  KeCancelTimer(&fWatchdogTimer);
  if (fStatusThread) fStatusThread->Stop();
  if (fWorkerThread) fWorkerThread->Stop();
  KeFlushQueuedDpcs();
  LockHolder status(fStatusLock);
  while (!fQueue.empty()) CompleteHead(STATUS_DEVICE_OFF_LINE, nullptr);
}

void PCIVideoDevice::PowerDown() {
  if (fFailed) return;
  LockHolder command(fCommandLock);
  BroadcastEvent(nullptr, kEventInputStatus, 0, 0);
  if (fVideoDmaRunning) StopVideoDMA(fOwner);
  // The engine hears of it as of a lost clock: it keeps its clients and
  // starts the rings again when the card reports its clock after waking.
  if (fEngine) fEngine->OnClockFlag(false);
  StopAudioDMA();
  const uint32_t remembered = fFormatWord;
  if (fInitialized) {
    SetVideoFormat((remembered & 0x07FFFFFF) | 0x40000000, true, fOwner);
    LARGE_INTEGER timeout = Relative(2000);
    fCommandLock.WaitDropped(&fVideoReady, &timeout);
  }
  fFormatWord = remembered;
  ShutdownCard();
  KeClearEvent(&fReadyGate);
}

void PCIVideoDevice::PowerUp() {
  if (fFailed) return;
  LockHolder command(fCommandLock);
  uint32_t key92[3];
  const bool had92 = CacheFind(92, key92);
  fCache.clear();
  KeSetEvent(&fReadyGate, IO_NO_INCREMENT, FALSE);
  KeClearEvent(&fVideoReady);
  {
    LockHolder status(fStatusLock);
    fFlagA = fFlagB = false;
    // The first record after waking tells the audio clock anew.
    fBit27 = false;
  }
  NTSTATUS status = InitializeCard();
  if (NT_SUCCESS(status)) status = SetVideoFormat(fFormatWord, true, fOwner);
  if (!NT_SUCCESS(status)) {
    fFailed = true;
    return;
  }
  if (had92) {
    const uint32_t values[4] = {key92[0], key92[1], key92[2], 0};
    WriteConfigQuadlets(nullptr, 92, values, false);
  }
  fStatusPeriod = ~0u;
  UpdateStatusPeriod();
}

// ---- connections ----

void PCIVideoDevice::BroadcastEvent(UserClient* originator, uint32_t code, uint64_t a1, uint64_t a2, uint32_t a3,
                                    uint32_t a4) {
  LockHolder command(fCommandLock);
  for (UserClient* c : fConnections)
    if (c != originator) c->PostDeviceEvent(code, a1, a2, a3, a4);
}

NTSTATUS PCIVideoDevice::RemoveUserClient(UserClient* connection) {
  {
    LockHolder command(fCommandLock);
    auto it = std::find(fConnections.begin(), fConnections.end(), connection);
    if (it == fConnections.end()) return STATUS_UNSUCCESSFUL;
    uint32_t outcome = 0;
    SetIsochPriority(connection, 0, nullptr, &outcome);
    fConnections.erase(std::find(fConnections.begin(), fConnections.end(), connection));
    UpdateMeterWatchers();
  }
  UpdateStatusPeriod();
  connection->Release();
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::SetSampleRate(uint32_t rate) {
  LockHolder command(fCommandLock);
  if (rate == SampleRate()) return STATUS_SUCCESS;
  const uint32_t* at = std::find(std::begin(kRates), std::end(kRates), rate);
  if (at == std::end(kRates)) return STATUS_INVALID_PARAMETER;
  return SetSampleRateIndex(static_cast<uint32_t>(at - kRates));
}

NTSTATUS PCIVideoDevice::SetSampleRateIndex(uint32_t index) {
  LockHolder command(fCommandLock);
  fRateIndex = index & 3;
  NTSTATUS status = SendCommand(0x2000001, fRateIndex << 8);
  if (!NT_SUCCESS(status)) return status;
  const uint32_t values[3] = {fRateIndex << 8, 0, 0};
  CacheStore(0x2000001, values);
  if (!NT_SUCCESS(status = SendCommand(20, 512))) return status;
  if (fModel && fModel->EndpointCount() > 0) RecheckRouting();
  BroadcastEvent(nullptr, kEventSampleRate, fRateIndex, SampleRate());
  return STATUS_SUCCESS;
}

}  // namespace pcivideo
