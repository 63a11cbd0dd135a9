#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"

#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/DescriptorProgram.h"
#include "drivers/interface/models/DmaChannel.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/DriverServices.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/PageBuffer.h"
#include "drivers/interface/models/PciBusInterface.h"
#include "drivers/interface/models/ResourceLock.h"
#include "drivers/interface/shell/SystemThread.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/ThunderboltClock.h"
#include "drivers/interface/transports/thunderbolt/IOManagerThunderbolt.h"

namespace {

constexpr const char* kSource = "ThunderboltProvider";
constexpr uint32_t kErrorResources = 13;
constexpr uint32_t kErrorSystem = 18;
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kSegmentBytes = 512;
constexpr uint32_t kElementsPerBlock = 31;
constexpr uint32_t kHighAddressFlag = 0x2000;
constexpr KPRIORITY kWorkerPriority = 27;

void Report(StatusBlock* status, uint32_t code, uint32_t line) {
  if (status) DriverHoster::SetDriverError(status, code, kSource, line);
}

uint32_t Load32(const volatile uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, const_cast<const uint8_t*>(p), 4);
  return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// ---- construction ----

TransportProvider* ThunderboltProvider::Make(PDEVICE_OBJECT lower, PCM_PARTIAL_RESOURCE_LIST resources,
                                             uint32_t* productId) {
  auto* provider = new (std::nothrow) ThunderboltProvider(lower, resources);
  if (!provider) return nullptr;
  if (!provider->IsReady()) {
    delete provider;
    return nullptr;
  }
  if (productId) *productId = provider->ProductId();
  return provider;
}

ThunderboltProvider::ThunderboltProvider(PDEVICE_OBJECT lower, PCM_PARTIAL_RESOURCE_LIST resources)
    : TransportProvider(lower, nullptr) {
  KeInitializeSpinLock(&fDeferredLock);
  KeInitializeEvent(&fWake, SynchronizationEvent, FALSE);
  KeInitializeTimer(&fTimeoutTimer);
  KeInitializeDpc(&fTimeoutDpc, &TimeoutDpc, this);
  KeInitializeDpc(&fInterruptDpc, &InterruptDpc, this);
  fStateLock = new (std::nothrow) ResourceLock;
  fDmaLock = new (std::nothrow) ResourceLock;
  if (!fStateLock || !fDmaLock || !fStateLock->IsValid() || !fDmaLock->IsValid()) return;

  // The first interrupt and the first two memory ranges.
  bool haveInterrupt = false;
  int memories = 0;
  for (ULONG i = 0; resources && i < resources->Count; ++i) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = resources->PartialDescriptors[i];
    if (d.Type == CmResourceTypeInterrupt && !haveInterrupt) {
      haveInterrupt = true;
      fVector = d.u.Interrupt.Vector;
      fIrql = static_cast<KIRQL>(d.u.Interrupt.Level);
      fAffinity = d.u.Interrupt.Affinity;
      fLatchedInterrupt = (d.Flags & 1) != 0;
      fSharedInterrupt = d.ShareDisposition == 3;
    } else if (d.Type == CmResourceTypeMemory && memories < 2) {
      const PHYSICAL_ADDRESS start = d.u.Memory.Start;
      const ULONG length = d.u.Memory.Length;
      fWindow[memories] = static_cast<volatile ULONG*>(MmMapIoSpace(start, length, MmNonCached));
      fWindowLength[memories] = length;
      ++memories;
    }
  }
  fHasInterrupt = haveInterrupt;
  if (!haveInterrupt || memories < 2 || !fWindow[0] || !fWindow[1]) return;

  fWorkerThread = StartSystemThread(&WorkerMain, this, kWorkerPriority);
  if (!fWorkerThread) return;
  fClock = new (std::nothrow) ThunderboltClock(this);
  if (!fClock) return;
  fPageChannel = new (std::nothrow) DmaChannel(lower, false);
  if (!fPageChannel) return;
  fPageChannel->AddBudget(1);
  if (!fPageChannel->GetAdapter()) return;
  fPage = new (std::nothrow) CommonBuffer(*fPageChannel, 1);
  if (!fPage || !fPage->IsValid()) return;
  fPageMemory = static_cast<volatile uint8_t*>(fPage->Virtual());
  fPageLogical = fPage->Logical();
  if (HardwareStart()) fReady = 1;
}

ThunderboltProvider::~ThunderboltProvider() {
  DeviceStop();
  KeCancelTimer(&fTimeoutTimer);
  if (fWorkerThread) {
    InterlockedExchange(&fStopping, 1);
    KeSetEvent(&fWake, IO_NO_INCREMENT, FALSE);
    KeWaitForSingleObject(fWorkerThread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(fWorkerThread);
  }
  KeRemoveQueueDpc(&fTimeoutDpc);
  KeRemoveQueueDpc(&fInterruptDpc);
  PublishEngine(nullptr);
  delete fTbEngine;
  fTbEngine = nullptr;
  ReleaseRings();
  for (int i = 0; i < 2; ++i)
    if (fWindow[i]) MmUnmapIoSpace(const_cast<ULONG*>(fWindow[i]), fWindowLength[i]);
  delete fPage;
  delete fPageChannel;
  TellListeners(fClock);
  delete fClock;
  delete fStateLock;
  delete fDmaLock;
}

bool ThunderboltProvider::HardwareStart() {
  // 1. Clock and ring state.
  if (fClock) fClock->Reset();
  InterlockedExchange(&fTimingIndex, 0);
  InterlockedExchange(&fMessageIndex, 0);
  InterlockedExchange(&fTimingPending, 0);
  InterlockedExchange(&fMessagePending, 0);
  fTimingPosition = fMessagePosition = 0;
  std::memset(fTimingSeen, 0, sizeof fTimingSeen);
  std::memset(fMessageSeen, 0, sizeof fMessageSeen);
  std::memset(const_cast<uint8_t*>(fPageMemory), 0, kMessageOffset + kRingSlots * kMessageEntryBytes);

  // 2. The interrupt.
  if (!fInterrupt) {
    const NTSTATUS connected =
        IoConnectInterrupt(&fInterrupt, &InterruptRoutine, this, nullptr, fVector, fIrql, fIrql,
                           fLatchedInterrupt ? Latched : LevelSensitive, fSharedInterrupt ? TRUE : FALSE, fAffinity,
                           FALSE);
    if (!NT_SUCCESS(connected)) {
      fInterrupt = nullptr;
      return false;
    }
  }

  // 3. Where the rings are.
  WRITE_REGISTER_ULONG(fWindow[0] + 0x404 / 4, static_cast<ULONG>(fPageLogical + kCommandOffset));
  KeMemoryBarrier();
  WRITE_REGISTER_ULONG(fWindow[0] + 0x408 / 4, static_cast<ULONG>(fPageLogical + kMessageOffset));
  KeMemoryBarrier();
  WRITE_REGISTER_ULONG(fWindow[0] + 0x40C / 4, static_cast<ULONG>(fPageLogical));
  KeMemoryBarrier();

  // 4. The unit runs, no timing yet.
  fStateLock->Acquire();
  fFlags = kInitialFlags | 0xFFFF0000u;
  fControl = 1;
  fInterval = 0;
  fStateLock->Release();
  AsyncRequest* control = CreateBlockWriteRequest(kRegStreamControl);
  if (!control) return false;
  uint32_t words[2] = {fFlags, fControl};
  control->SetData(words, sizeof words);
  NTSTATUS status = control->Execute();
  control->Release();
  if (!NT_SUCCESS(status)) return false;

  // 5. Started; the product.
  InterlockedExchange(&fStarted, 1);
  AsyncRequest* product = CreateReadRequest(kRegProduct);
  if (!product) return false;
  status = product->Execute();
  fProductId = product->GetValue();
  product->Release();
  if (!NT_SUCCESS(status)) return false;

  // 6. Timing entries every 1920 frames.
  fStateLock->Acquire();
  fInterval = kStartInterval;
  SetInterval(&fFlags, &fControl, kStartInterval);
  fStateLock->Release();
  control = CreateBlockWriteRequest(kRegStreamControl);
  if (!control) return false;
  words[0] = fFlags;
  words[1] = fControl;
  control->SetData(words, sizeof words);
  status = control->Execute();
  control->Release();
  return NT_SUCCESS(status);
}

void ThunderboltProvider::SetInterval(uint32_t* flags, uint32_t* control, uint32_t frames) {
  if (frames == 0) {
    *flags |= 0xFFFF0000u;
    *control &= ~2u;
    return;
  }
  *flags &= ~(0xFFFF0000u | 1u);
  if (frames % 64 == 0) {
    *flags |= 1u | ((frames / 64 - 1) << 16);
  } else if (frames % 48 == 0) {
    *flags |= (frames / 48 - 1) << 16;
  }
  *control |= 2u;
}

NTSTATUS ThunderboltProvider::Start() {
  AsyncRequest* firmware = CreateReadRequest(kRegFirmware);
  if (!firmware) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = firmware->Execute();
  const uint32_t v = firmware->GetValue();
  firmware->Release();
  if (!NT_SUCCESS(status)) return status;
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>((v >> 4) & 0xE0),
                            static_cast<uint8_t>(v >> 12), static_cast<uint8_t>(v >> 20)};
  std::memcpy(&fVersion[0], bytes, 4);
  AsyncRequest* unit = CreateReadRequest(kRegUnitId);
  if (!unit) return STATUS_INSUFFICIENT_RESOURCES;
  status = unit->Execute();
  fUniqueId = unit->GetValue();
  unit->Release();
  return NT_SUCCESS(status) ? STATUS_SUCCESS : status;
}

// ---- requests ----

BusRequest* ThunderboltProvider::MakeRequest(uint64_t address, uint32_t kind, AsyncRequest::Callback callback,
                                             void* context) {
  BusRequest* request = nullptr;
  if (kind == kKindBlock) request = BlockRequest::Create();
  else request = RegisterRequest::Create();
  if (!request) return nullptr;
  request->Prepare(this, static_cast<uint32_t>(address), kind, nullptr, nullptr);
  if (callback) request->SetRequestCallback(callback, context, fLowerDevice);
  return request;
}

AsyncRequest* ThunderboltProvider::CreateReadRequest(uint64_t address, AsyncRequest::Callback callback,
                                                     void* context) {
  return MakeRequest(address, kKindRead, callback, context);
}

AsyncRequest* ThunderboltProvider::CreateWriteRequest(uint64_t address, AsyncRequest::Callback callback,
                                                      void* context) {
  return MakeRequest(address, kKindWrite, callback, context);
}

AsyncRequest* ThunderboltProvider::CreateBlockWriteRequest(uint64_t address, AsyncRequest::Callback callback,
                                                           void* context) {
  return MakeRequest(address, kKindBlock, callback, context);
}

// Answers whether the unit took the block: a write it refused (no reply,
// so the command timed out), one refused before the start or after a pull,
// and one that could not be made are false, and the caller sends it again.
bool ThunderboltProvider::WriteBlock(uint64_t address, const void* data, uint32_t length) {
  AsyncRequest* request = CreateBlockWriteRequest(address);
  if (!request) return false;
  request->SetData(data, length);
  const NTSTATUS status = request->Execute();
  request->Release();
  return NT_SUCCESS(status);
}

NTSTATUS ThunderboltProvider::WriteQuadlet(uint32_t address, uint32_t value) {
  AsyncRequest* request = CreateWriteRequest(address);
  if (!request) return STATUS_INSUFFICIENT_RESOURCES;
  request->SetValue(value);
  const NTSTATUS status = request->Execute();
  request->Release();
  return status;
}

NTSTATUS ThunderboltProvider::QueueRequest(BusRequest* request) {
  if (AsyncRequest::IsLinked(request)) return STATUS_UNSUCCESSFUL;
  const uint32_t address = request->RequestId();
  const bool allowedBeforeStart = address == kRegDeviceStop || address == kRegStreamControl;
  if (KeGetCurrentIrql() >= DISPATCH_LEVEL) {
    // The state lock cannot be taken here: the flags are read as they are,
    // the worker sends the request.
    if (IsGone()) return STATUS_DEVICE_OFF_LINE;
    if (!IsStarted() && !allowedBeforeStart) return STATUS_DEVICE_BUSY;
    KIRQL old;
    KeAcquireSpinLock(&fDeferredLock, &old);
    AsyncRequest::Link(request, &fDeferred);
    KeReleaseSpinLock(&fDeferredLock, old);
    KeSetEvent(&fWake, IO_NO_INCREMENT, FALSE);
    return STATUS_SUCCESS;
  }
  fStateLock->Acquire();
  NTSTATUS status = STATUS_SUCCESS;
  if (IsGone()) {
    status = STATUS_DEVICE_OFF_LINE;
  } else if (!IsStarted() && !allowedBeforeStart) {
    status = STATUS_DEVICE_BUSY;
  } else {
    const bool wasEmpty = fPending == nullptr;
    AsyncRequest::Link(request, &fPending);
    if (wasEmpty) SendHead();
  }
  fStateLock->Release();
  return status;
}

// Under the state lock. A head that cannot be sent is failed at once and
// the next one tried.
void ThunderboltProvider::SendHead() {
  while (fPending) {
    auto* request = static_cast<BusRequest*>(fPending);
    if (IsGone()) {
      AsyncRequest::Unlink(request, &fPending);
      request->Complete(STATUS_DEVICE_OFF_LINE, 0);
      continue;
    }
    fSequence = static_cast<uint8_t>(fSequence == 127 ? 0 : fSequence + 1);
    uint8_t record[kCommandBytes] = {};
    uint32_t length = 0;
    const uint32_t address = request->RequestId();
    record[0] = fSequence;
    switch (request->Argument()) {
      case kKindRead:
        record[1] = 4;
        Store32(record + 2, address);
        length = 6;
        break;
      case kKindWrite:
        Store32(record + 4, address);
        Store32(record + 8, request->GetValue());
        length = 12;
        break;
      default: {
        const uint32_t n = request->Length();
        record[1] = 1;
        record[2] = static_cast<uint8_t>(n);
        Store32(record + 4, address);
        std::memcpy(record + 8, request->GetData(), n);
        length = n + 8;
        break;
      }
    }
    std::memcpy(const_cast<uint8_t*>(fPageMemory) + kCommandOffset, record, length);
    KeMemoryBarrier();
    fSentAt = KeQueryInterruptTime();
    WRITE_REGISTER_ULONG(fWindow[0], length);
    KeMemoryBarrier();
    LARGE_INTEGER due;
    due.QuadPart = kReplyTimeout;
    KeSetTimer(&fTimeoutTimer, due, &fTimeoutDpc);
    return;
  }
}

// Under the state lock: the head fails with `status`, the next is sent.
void ThunderboltProvider::FailPending(NTSTATUS status) {
  auto* request = static_cast<BusRequest*>(fPending);
  if (!request) return;
  KeCancelTimer(&fTimeoutTimer);
  AsyncRequest::Unlink(request, &fPending);
  SendHead();
  request->Complete(status, 0);
}

// ---- interrupt, DPCs, worker ----

BOOLEAN ThunderboltProvider::InterruptRoutine(PKINTERRUPT, PVOID context) {
  auto* self = static_cast<ThunderboltProvider*>(context);
  volatile uint8_t* page = self->fPageMemory;
  bool ours = false;
  // Every new entry since the last interrupt (edges that came close
  // together may have been taken as one).
  for (uint32_t n = 0; n < kRingSlots; ++n) {
    const uint32_t i = static_cast<uint32_t>(self->fTimingIndex);
    const uint8_t sequence = __atomic_load_n(page + i * kTimingEntryBytes, __ATOMIC_ACQUIRE);
    if (__atomic_exchange_n(&self->fTimingSeen[i], sequence, __ATOMIC_SEQ_CST) == sequence) break;
    self->fArrival[i] = KeQueryPerformanceCounter(nullptr).QuadPart;
    InterlockedExchange(&self->fTimingIndex, static_cast<LONG>((i + 1) % kRingSlots));
    InterlockedIncrement(&self->fTimingPending);
    ours = true;
  }
  for (uint32_t n = 0; n < kRingSlots; ++n) {
    const uint32_t i = static_cast<uint32_t>(self->fMessageIndex);
    const uint8_t sequence = __atomic_load_n(page + kMessageOffset + i * kMessageEntryBytes, __ATOMIC_ACQUIRE);
    if (__atomic_exchange_n(&self->fMessageSeen[i], sequence, __ATOMIC_SEQ_CST) == sequence) break;
    InterlockedExchange(&self->fMessageIndex, static_cast<LONG>((i + 1) % kRingSlots));
    InterlockedIncrement(&self->fMessagePending);
    ours = true;
  }
  // A level line is acknowledged even when the rings hold nothing new: an
  // entry taken by the last pass may have asserted it again, and a line
  // left asserted raises nothing more, so the worker would starve.
  if (!self->fLatchedInterrupt) {
    WRITE_REGISTER_ULONG(self->fWindow[1], 0);
    KeStallExecutionProcessor(1);
  }
  if (!ours) return FALSE;
  KeInsertQueueDpc(&self->fInterruptDpc, nullptr, nullptr);
  return TRUE;
}

void ThunderboltProvider::InterruptDpc(PKDPC, PVOID context, PVOID, PVOID) {
  KeSetEvent(&static_cast<ThunderboltProvider*>(context)->fWake, IO_NO_INCREMENT, FALSE);
}

void ThunderboltProvider::TimeoutDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<ThunderboltProvider*>(context);
  InterlockedExchange(&self->fTimeout, 1);
  KeSetEvent(&self->fWake, IO_NO_INCREMENT, FALSE);
}

void ThunderboltProvider::WorkerMain(PVOID context) {
  static_cast<ThunderboltProvider*>(context)->Worker();
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void ThunderboltProvider::Worker() {
  for (;;) {
    KeWaitForSingleObject(&fWake, Executive, KernelMode, FALSE, nullptr);
    if (fStopping) return;
    fStateLock->Acquire();
    Drain();
    // 2. A command that had no answer in time.
    if (InterlockedExchange(&fTimeout, 0) != 0 && fPending) {
      // A timer that fired for a command answered meanwhile finds a newer
      // command that has not had its time yet.
      if (KeQueryInterruptTime() - fSentAt >= static_cast<ULONGLONG>(-kReplyTimeout)) FailPending(STATUS_LINK_TIMEOUT);
    }
    fStateLock->Release();
    // 3. Requests from raised IRQL.
    for (;;) {
      KIRQL old;
      KeAcquireSpinLock(&fDeferredLock, &old);
      auto* request = static_cast<BusRequest*>(fDeferred);
      if (request) {
        request->AddReference();
        AsyncRequest::Unlink(request, &fDeferred);
      }
      KeReleaseSpinLock(&fDeferredLock, old);
      if (!request) break;
      const NTSTATUS status = QueueRequest(request);
      if (!NT_SUCCESS(status)) request->Complete(status, 0);
      request->Release();
    }
  }
}

// Under the state lock. The pending counts are the interrupt routine's,
// changed with interlocked operations: read as one.
void ThunderboltProvider::Drain() {
  for (;;) {
    if (__atomic_load_n(&fTimingPending, __ATOMIC_ACQUIRE) != 0) {
      const LONG count = __atomic_load_n(&fTimingPending, __ATOMIC_ACQUIRE);
      if (count > static_cast<LONG>(kRingSlots)) {
        // Overrun: the oldest entries are gone, the last 12 are read: the
        // position moves past the overwritten ones only, so it ends where
        // the interrupt routine takes the next entry (moving it past one
        // more would leave every later read an entry eleven periods old).
        const LONG old = InterlockedExchange(&fTimingPending, static_cast<LONG>(kRingSlots) - 1);
        fTimingPosition = (fTimingPosition + static_cast<uint32_t>(old - kRingSlots)) % kRingSlots;
      } else {
        InterlockedDecrement(&fTimingPending);
      }
      ProcessTiming(fTimingPosition);
      fTimingPosition = (fTimingPosition + 1) % kRingSlots;
      continue;
    }
    if (__atomic_load_n(&fMessagePending, __ATOMIC_ACQUIRE) == 0) return;
    const LONG count = __atomic_load_n(&fMessagePending, __ATOMIC_ACQUIRE);
    if (count > static_cast<LONG>(kRingSlots)) {
      // As for the timing ring: past the overwritten messages only.
      const LONG old = InterlockedExchange(&fMessagePending, static_cast<LONG>(kRingSlots) - 1);
      fMessagePosition = (fMessagePosition + static_cast<uint32_t>(old - kRingSlots)) % kRingSlots;
    } else {
      InterlockedDecrement(&fMessagePending);
    }
    const uint32_t slot = fMessagePosition;
    fMessagePosition = (fMessagePosition + 1) % kRingSlots;
    ProcessMessage(slot);
  }
}

void ThunderboltProvider::ProcessTiming(uint32_t slot) {
  ++fTimingProcessed;
  const volatile uint8_t* entry = fPageMemory + slot * kTimingEntryBytes;
  const uint32_t flags = Load32(entry + 4);
  const uint32_t count = Load32(entry + 8);
  if (flags & 2) {
    if (fClock) fClock->Update(fArrival[slot], count, fTbEngine != nullptr);
    if (fDmaRunning && fTbEngine) fTbEngine->Tick(count);
    UpdateInterval();
  }
  __atomic_add_fetch(&fTimingDone, 1, __ATOMIC_RELEASE);
}

void ThunderboltProvider::ProcessMessage(uint32_t slot) {
  // A copy: the unit may rewrite the slot while it is read.
  uint8_t m[kMessageEntryBytes];
  std::memcpy(m, const_cast<const uint8_t*>(fPageMemory) + kMessageOffset + slot * kMessageEntryBytes, sizeof m);
  const uint8_t sequence = m[0];
  const uint8_t kind = m[1];
  switch (kind) {
    case 0:
      if (IsStarted() && Load32(m + 4) == 4 && fModel) fModel->HandleStatusWord(Load32(m + 8));
      return;
    case 1: {
      uint16_t length;
      std::memcpy(&length, m + 2, 2);
      // The length field is the unit's word: a block that claims more than
      // its slot holds is dropped, not read past the slot.
      if (length > kMaxStatusBlock) return;
      if (IsStarted() && Load32(m + 4) == 8 && fModel) fModel->HandleStatusBlock(m + 8, length);
      return;
    }
    case 2:
    case 6: {
      auto* request = static_cast<BusRequest*>(fPending);
      if (!request || sequence != fSequence) return;
      const bool read = request->Argument() == kKindRead;
      if ((kind == 6) != read) return;
      const uint32_t first = kind == 6 ? Load32(m + 4) : Load32(m + 3);
      if (first != request->RequestId()) return;
      if (read) request->SetValue(Load32(m + 8));
      KeCancelTimer(&fTimeoutTimer);
      InterlockedExchange(&fTimeout, 0);
      AsyncRequest::Unlink(request, &fPending);
      SendHead();
      request->Complete(STATUS_SUCCESS, 0);
      return;
    }
    default:
      return;
  }
}

NTSTATUS ThunderboltProvider::IntervalWritten(void* context, uint32_t, NTSTATUS, uint32_t) {
  static_cast<AsyncRequest*>(context)->Release();
  return STATUS_SUCCESS;
}

// Under the state lock.
void ThunderboltProvider::UpdateInterval() {
  uint32_t n = 0;
  if (fTbEngine) {
    n = fTbEngine->GetFramesPerPeriod();
    const int32_t rate = fTbEngine->GetRateCode();
    if (rate == 2 || rate == 3) n /= 2;
    else if (rate == 4 || rate == 5) n /= 4;
  } else {
    static constexpr uint32_t kByLevel[3] = {30 * 48, 100 * 48, 3000 * 48};
    const uint32_t level = fClock ? fClock->Level() : 0;
    n = kByLevel[level > 2 ? 2 : level];
  }
  if (n == fInterval) return;
  fInterval = n;
  SetInterval(&fFlags, &fControl, n);
  WriteStreamControl(false);
}

void ThunderboltProvider::WriteStreamControl(bool wait) {
  BusRequest* request = MakeRequest(kRegStreamControl, kKindBlock, nullptr, nullptr);
  if (!request) return;
  const uint32_t words[2] = {fFlags, fControl};
  request->SetData(words, sizeof words);
  if (wait) {
    request->Execute();
    request->Release();
    return;
  }
  // Released by its own completion.
  request->Prepare(this, kRegStreamControl, kKindBlock, &IntervalWritten, request);
  if (!NT_SUCCESS(request->Execute())) request->Release();
}

// ---- streaming ----

void ThunderboltProvider::StartStreaming(StatusBlock* status, const StreamStart& start) {
  if (fTbEngine) StopStreaming(status, false);
  // 1. The engine.
  auto* engine = new (std::nothrow) IOManagerThunderbolt;
  if (!engine) return Report(status, kErrorResources, 550);
  // 2. Its rings and layout.
  const uint32_t rate = start.descriptor ? RateCodeOf(*start.descriptor, start.configWord) : 1;
  ClockSourceSetting clock{};
  if (start.clockRoute) {
    clock.source = static_cast<int32_t>(start.clockRoute->source);
    clock.publish = start.clockRoute->ownsClock;
  }
  StatusBlock scratch{};
  engine->Initialize(&scratch, fModel, start.audioDevice, 16 * start.blockCount,
                     static_cast<const AudioLayout*>(start.layout), static_cast<SharedStreamStatus*>(start.sharedBlock),
                     clock, start.timecode, this, static_cast<int32_t>(rate));
  if (scratch.code) {
    delete engine;
    return Report(status, scratch.code, 555);
  }
  // 3. The unit learns where the rings are.
  fDmaLock->Acquire();
  fTbEngine = engine;
  const bool programmed = ProgramRings();
  fDmaLock->Release();
  if (!programmed) {
    fDmaLock->Acquire();
    ReleaseRings();
    fDmaLock->Release();
    fTbEngine = nullptr;
    delete engine;
    return Report(status, kErrorSystem, 562);
  }
  // 4. Stored for the worker.
  fStateLock->Acquire();
  PublishEngine(engine);
  fStateLock->Release();
}

bool ThunderboltProvider::BuildTable(PageBuffer* ring, bool transmit, uint32_t slot, uint64_t* address,
                                     uint32_t* length) {
  const uint32_t ringBytes = ring->Size();
  const uint32_t pages = ((ringBytes / kSegmentBytes + 30) / 31 + 7) / 8;
  const int32_t have = static_cast<int32_t>(pages) - fTableShortBy;
  if (have <= 0) return false;
  auto* table = new (std::nothrow) PageBuffer(static_cast<uint32_t>(have) * kPageBytes, true);
  if (!table) return false;
  fTable[transmit ? 1 : 0] = table;
  if (!table->IsValid()) return false;
  void* memory = table->GetSystemAddress();
  std::memset(memory, 0, table->Size());
  // The ring: to the device for the transmit ring, from it for the receive.
  auto* ringMap = new (std::nothrow) ScatterGatherTransfer(*fRingChannel, ring->GetMdl(), 0, ringBytes, transmit);
  fMapping[slot] = ringMap;
  if (!ringMap || !ringMap->List()) return false;
  auto* tableMap = new (std::nothrow) ScatterGatherTransfer(*fRingChannel, table->GetMdl(), 0, table->Size(), true);
  fMapping[slot + 1] = tableMap;
  if (!tableMap || !tableMap->List()) return false;

  ScatterCursor tableCursor(tableMap->List());
  ScatterCursor dataCursor(ringMap->List());
  DescriptorProgram program(memory, &tableCursor, table->Size(), kElementsPerBlock);
  // Segments of at most 512 bytes, none across a page of the ring.
  ScatterCursor probe(ringMap->List());
  for (uint32_t position = 0; position < ringBytes;) {
    uint32_t contiguous = 0;
    const uint64_t bus = probe.AddressAt(position, &contiguous);
    if (contiguous == 0) return false;
    uint32_t n = kSegmentBytes;
    if (n > ringBytes - position) n = ringBytes - position;
    if (n > contiguous) n = contiguous;
    const uint32_t toPage = kPageBytes - static_cast<uint32_t>(bus % kPageBytes);
    if (n > toPage) n = toPage;
    program.AddEntry(&dataCursor, position, n, 0, false);
    position += n;
  }
  program.Finish();
  NTSTATUS built = program.Status();
  // A table buffer too short for the chain is the same fault as one whose
  // blocks cannot be reached.
  if (built == STATUS_DATA_OVERRUN) built = STATUS_DATATYPE_MISALIGNMENT_ERROR;
  fLastTableStatus = built;
  if (!NT_SUCCESS(built)) return false;
  uint32_t contiguous = 0;
  *address = ScatterCursor(tableMap->List()).AddressAt(0, &contiguous);
  *length = program.FirstBlockBytes();
  if (*address >= 0x100000000ull) *length |= kHighAddressFlag;
  return true;
}

// Under the DMA lock.
bool ThunderboltProvider::ProgramRings() {
  fLastTableStatus = STATUS_SUCCESS;
  PageBuffer* rings[2] = {fTbEngine->ReceiveRing(), fTbEngine->TransmitRing()};
  if (!rings[0] || !rings[1]) return false;
  fRingChannel = new (std::nothrow) DmaChannel(fLowerDevice, true);
  if (!fRingChannel) return false;
  uint32_t budget = 0;
  for (PageBuffer* ring : rings) {
    const uint32_t pages = (ring->Size() + kPageBytes - 1) / kPageBytes + 1;
    budget += pages + ((ring->Size() / kSegmentBytes + 30) / 31 + 7) / 8 + 1;
  }
  fRingChannel->AddBudget(budget);
  if (!fRingChannel->GetAdapter()) return false;
  uint64_t txAddress = 0, rxAddress = 0;
  uint32_t txLength = 0, rxLength = 0;
  if (!BuildTable(rings[1], true, 0, &txAddress, &txLength)) return false;
  if (!BuildTable(rings[0], false, 2, &rxAddress, &rxLength)) return false;
  const uint32_t tx[2] = {static_cast<uint32_t>(txAddress >> 32), static_cast<uint32_t>(txAddress)};
  const uint32_t rx[2] = {static_cast<uint32_t>(rxAddress >> 32), static_cast<uint32_t>(rxAddress)};
  auto writeBlock = [this](uint32_t address, const uint32_t* words) {
    AsyncRequest* r = CreateBlockWriteRequest(address);
    if (!r) return STATUS_INSUFFICIENT_RESOURCES;
    r->SetData(words, 8);
    const NTSTATUS s = r->Execute();
    r->Release();
    return s;
  };
  if (!NT_SUCCESS(writeBlock(kRegTransmitTable, tx))) return false;
  if (!NT_SUCCESS(WriteQuadlet(kRegTransmitTableLength, txLength))) return false;
  if (!NT_SUCCESS(writeBlock(kRegReceiveTable, rx))) return false;
  return NT_SUCCESS(WriteQuadlet(kRegReceiveTableLength, rxLength));
}

// Under the DMA lock.
void ThunderboltProvider::ReleaseRings() {
  for (auto*& m : fMapping) {
    delete m;
    m = nullptr;
  }
  for (auto*& t : fTable) {
    delete t;
    t = nullptr;
  }
  delete fRingChannel;
  fRingChannel = nullptr;
}

void ThunderboltProvider::StartEngine(StatusBlock* status) {
  fStateLock->Acquire();
  UpdateInterval();
  fStateLock->Release();
  if (fTbEngine) fTbEngine->Start();
  fDmaLock->Acquire();
  bool ok = NT_SUCCESS(WriteQuadlet(kRegDmaStart1, 0));
  if (ok) {
    fDmaRunning = 1;
    if (!NT_SUCCESS(WriteQuadlet(kRegDmaStart2, 0))) {
      WriteQuadlet(kRegDmaStop1, 0);
      fDmaRunning = 0;
      ok = false;
    }
  }
  fDmaLock->Release();
  if (!ok) {
    StatusBlock scratch{};
    StopStreaming(&scratch, false);
    Report(status, kErrorSystem, 584);
  }
}

// Under the DMA lock.
void ThunderboltProvider::StopDma() {
  if (!fDmaRunning) return;
  fDmaRunning = 0;
  WriteQuadlet(kRegDmaStop2, 0);
  WriteQuadlet(kRegDmaStop1, 0);
}

void ThunderboltProvider::StopStreaming(StatusBlock* status, bool) {
  fDmaLock->Acquire();
  StopDma();
  ReleaseRings();
  fDmaLock->Release();
  if (!fTbEngine) return Report(status, kErrorResources, 596);
  fTbEngine->Halt();
  fStateLock->Acquire();
  IOManagerThunderbolt* engine = fTbEngine;
  engine->Stop();
  fTbEngine = nullptr;
  PublishEngine(nullptr);
  delete engine;
  UpdateInterval();
  fStateLock->Release();
}

void ThunderboltProvider::MarkResetPending(Driver*) {
  if (fPageMemory) HardwareStart();
}

void ThunderboltProvider::StopDevice() { DeviceStop(); }

bool ThunderboltProvider::CheckPresence() {
  PciBusInterface bus(fLowerDevice);
  USHORT vendor = 0xFFFF;
  if (!bus.IsObtained() || !bus.ReadConfig(0, &vendor, sizeof vendor) || vendor == 0xFFFF) {
    InterlockedExchange(&fGone, 1);
    return false;
  }
  return true;
}

void ThunderboltProvider::Shutdown() {
  CheckPresence();
  DeviceStop();
}

uint16_t ThunderboltProvider::GetStatusBits() { return static_cast<uint16_t>(fInterval > 0xFFFF ? 0xFFFF : fInterval); }

void ThunderboltProvider::Poll(uint32_t, uint32_t powerState, uint32_t) {
  if (powerState == PowerDeviceD0 && !IsGone()) CheckPresence();
}

bool ThunderboltProvider::CompletePendingRequest(uint32_t address, uint32_t value) {
  if (!fStateLock) return false;
  fStateLock->Acquire();
  auto* request = static_cast<BusRequest*>(fPending);
  if (!request || request->RequestId() != address) {
    fStateLock->Release();
    return false;
  }
  if (request->Argument() == kKindRead) request->SetValue(value);
  KeCancelTimer(&fTimeoutTimer);
  InterlockedExchange(&fTimeout, 0);
  AsyncRequest::Unlink(request, &fPending);
  SendHead();
  fStateLock->Release();
  request->Complete(STATUS_SUCCESS, 0);
  return true;
}

void ThunderboltProvider::DeviceStop() {
  if (!fStateLock || !fDmaLock) return;
  fDmaLock->Acquire();
  StopDma();
  fDmaLock->Release();
  if (InterlockedExchange(&fStarted, 0) != 0 && !IsGone()) {
    fStateLock->Acquire();
    fControl &= 1u;
    fFlags |= 0xFFFF0000u;
    fInterval = 0;
    fStateLock->Release();
    // The stop words go out although the device no longer counts as
    // started: these two addresses are always let through.
    WriteStreamControl(true);
    WriteQuadlet(kRegDeviceStop, 0);
  }
  fStateLock->Acquire();
  KeCancelTimer(&fTimeoutTimer);
  while (fPending) {
    auto* request = static_cast<BusRequest*>(fPending);
    AsyncRequest::Unlink(request, &fPending);
    request->Complete(STATUS_DEVICE_OFF_LINE, 0);
  }
  for (;;) {
    KIRQL old;
    KeAcquireSpinLock(&fDeferredLock, &old);
    auto* request = static_cast<BusRequest*>(fDeferred);
    if (request) {
      request->AddReference();
      AsyncRequest::Unlink(request, &fDeferred);
    }
    KeReleaseSpinLock(&fDeferredLock, old);
    if (!request) break;
    request->Complete(STATUS_DEVICE_OFF_LINE, 0);
    request->Release();
  }
  fStateLock->Release();
  DisconnectInterrupt();
}

void ThunderboltProvider::DisconnectInterrupt() {
  if (!fInterrupt) return;
  IoDisconnectInterrupt(fInterrupt);
  fInterrupt = nullptr;
}
