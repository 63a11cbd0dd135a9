#include "drivers/interface/models/Driver.h"

#include <cstdio>
#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/models/RegisterMap.h"
#include "drivers/interface/shell/FixedPoint64.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

constexpr const char kSource[] = "Driver";
constexpr NTSTATUS kIoTimeout = static_cast<NTSTATUS>(0xC00000B5u);
constexpr uint64_t kControlQuadletAddress = RegisterMap::Address(RegisterMap::kControlQuadlet);
constexpr uint64_t kStreamFormatAddress = RegisterMap::Address(RegisterMap::kStreamFormat);

Driver::ProviderMaker gProviderMaker = nullptr;

// One queued poll: its work item and the model it polls.
struct DeferredWork : PoolObject {
  PIO_WORKITEM workItem;
  Driver* model;
};
static_assert(sizeof(DeferredWork) == 16);

void Report(StatusBlock* status, uint32_t code, long line) {
  DriverHoster::SetDriverError(status, code, kSource, line);
}

}  // namespace

Driver::ProviderMaker Driver::SetProviderMaker(ProviderMaker maker) {
  return __atomic_exchange_n(&gProviderMaker, maker, __ATOMIC_SEQ_CST);
}

ProviderKind Driver::ProviderKindFor(uint32_t busKind, uint32_t productId) {
  switch (busKind) {
    case kBusFireWire:
      return ProviderKind::kFireWire;
    case kBusUSB:
      switch (productId) {
        case 3:
        case 4:
          return ProviderKind::kUSBTavrikmk2;
        case 48:
        case 51:
        case 53:
        case 55:
        case 57:
        case 69:
        case 71:
        case 87:
          return ProviderKind::kUSB;
        default:
          return ProviderKind::kNone;
      }
    case kBusPCIExpress:
      return ProviderKind::kThunderbolt;
    default:
      return ProviderKind::kNone;
  }
}

Driver::Driver(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
               uint32_t busKind)
    : fProductId(productId),
      fBusKind(busKind),
      fDescriptor(descriptor),
      fConfigWord(descriptor->finalStopBits),
      fDeviceObject(context.deviceObject),
      fIoGuard(context.ioGuard),
      fFactory(factory) {
  KeInitializeEvent(&fPedalEvent, NotificationEvent, FALSE);
  KeInitializeEvent(&fBootEvent, NotificationEvent, FALSE);
  KeInitializeTimer(&fPollRetryTimer);
  KeInitializeDpc(&fPollRetryDpc, &PollRetryRoutine, this);
  if (fDeviceObject) ObReferenceObject(fDeviceObject);
  const ProviderKind kind = ProviderKindFor(busKind, productId);
  if (kind == ProviderKind::kThunderbolt) {
    // The functional device made this provider to learn the product id; the
    // model takes it over.
    fProvider = context.thunderboltProvider;
    context.thunderboltProvider = nullptr;
    if (fProvider) fProvider->SetOwner(this);
  } else if (kind != ProviderKind::kNone && gProviderMaker) {
    fProvider = gProviderMaker(kind, productId, context);
    if (fProvider) fProvider->SetOwner(this);
  }
}

Driver::~Driver() {
  CancelPollRetry();
  delete fProvider;
  if (fDeviceObject) ObDereferenceObject(fDeviceObject);
  delete fFactory;
}

NTSTATUS Driver::KeepRequest(PDEVICE_OBJECT, void*, NTSTATUS) { return STATUS_MORE_PROCESSING_REQUIRED; }

NTSTATUS Driver::Start() {
  // The pedal and boot events were initialised by the constructor, so a
  // status word that arrives before Start is not lost.
  if (fDeviceObject && !fWorkItem) fWorkItem = IoAllocateWorkItem(fDeviceObject);
  if (!fProvider || !fProvider->IsReady()) return STATUS_UNSUCCESSFUL;
  NTSTATUS status = fProvider->Start();
  if (!NT_SUCCESS(status)) return status;
  status = InitializeHardware();
  if (!NT_SUCCESS(status)) return status;

  // Start takes no status record of its caller: its reports go to a scratch
  // record and only the returned status reaches the shell.
  StatusBlock scratch = {};
  const uint64_t config = fDescriptor->configRegister;
  fConfigRequest = fProvider->CreateWriteRequest(config, &KeepRequest, this);
  if (!fConfigRequest) {
    Report(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), 187);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  fConfigReadRequest = fProvider->CreateReadRequest(config, &KeepRequest, this);
  if (!fConfigReadRequest) {
    Report(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), 188);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  fUnMuteRequest = fProvider->CreateWriteRequest(config, &KeepRequest, const_cast<char*>("WriteUnMute"));
  if (!fUnMuteRequest) {
    Report(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), 190);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  OnLayoutChanged();
  const uint32_t* version = fProvider->GetFirmwareVersion();
  fFirmwareVersion = version ? version[0] : 0;
  if (fFactory) fTimecodeEngine = fFactory->CreateTimecodeEngine();
  fStarted = 1;
  NotifyStreamCondition(false);
  return STATUS_SUCCESS;
}

void Driver::ReleaseTransport() {
  // No status word, status block or bus reset may reach the model while its
  // device is unbound and its transport torn down.
  if (fProvider) fProvider->StopNotifications();
  fTearingDown = 1;
  CancelPollRetry();
  if (fAudioDevice) fAudioDevice->RequestRemoval();
  if (fStarted) {
    StatusBlock scratch = {};
    StopAudio(&scratch, true);
  }
  if (fWorkItem) {
    IoFreeWorkItem(fWorkItem);
    fWorkItem = nullptr;
  }
  ReleaseModelRequests();
  for (AsyncRequest** request : {&fConfigRequest, &fUnMuteRequest, &fConfigReadRequest}) {
    if (*request) (*request)->Release();
    *request = nullptr;
  }
  if (fProvider) {
    fProvider->SetOwner(nullptr);
    delete fProvider;
    fProvider = nullptr;
  }
  delete fTimecodeEngine;
  fTimecodeEngine = nullptr;
}

// The write request's status is passed on: the callers that check it
// (configuration registers, stream stop) then see a failed write instead of
// taking it for success.
NTSTATUS Driver::WriteRegister(uint64_t address, uint32_t value) {
  if (!fProvider) return STATUS_UNSUCCESSFUL;
  AsyncRequest* request = fProvider->CreateWriteRequest(address);
  if (!request) return STATUS_INSUFFICIENT_RESOURCES;
  request->SetValue(value);
  const NTSTATUS status = request->Execute();
  request->Release();
  return status;
}

bool Driver::ReadQuadlet(uint64_t address, uint32_t* out) {
  *out = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    AsyncRequest* request = fProvider ? fProvider->CreateReadRequest(address) : nullptr;
    if (!request) return false;
    const NTSTATUS status = request->Execute();
    const bool ok = NT_SUCCESS(status);
    if (ok) *out = request->GetValue();
    request->Release();
    if (ok) return true;
    if (status != kIoTimeout) return false;
  }
  return false;
}

uint32_t Driver::ReadRegisterChecked(StatusBlock* status, uint64_t address) {
  uint32_t value = 0;
  if (ReadQuadlet(address, &value)) {
    if (status) status->code = 0;
  } else if (status) {
    status->code = kErrorRegisterRead;
  }
  return value;
}

uint32_t Driver::ReadDeviceRegister(StatusBlock* status, uint64_t address) {
  AsyncRequest* request = fProvider ? fProvider->CreateReadRequest(address) : nullptr;
  if (!request) return 0;
  const NTSTATUS result = request->Execute();
  uint32_t value = 0;
  if (NT_SUCCESS(result)) {
    value = request->GetValue();
  } else if (status) {
    const bool stale = (static_cast<uint32_t>(result) & kStaleGenerationMask) == kStaleGenerationStatus;
    status->code = stale ? kErrorNetwork : kErrorRegisterRead;
  }
  request->Release();
  return value;
}

void Driver::WriteDeviceRegister(StatusBlock*, uint64_t address, uint32_t value) {
  if (!fProvider) return;
  if (RegisterMap::IsResetAddress(address)) {
    DeviceMessage(kResetMessageId, value);
    return;
  }
  AsyncRequest* request = fProvider->CreateWriteRequest(address);
  if (!request) return;
  request->SetValue(value);
  request->Execute();
  request->Release();
}

NTSTATUS Driver::WriteConfigWord() { return WriteRegister(fDescriptor->configRegister, fConfigWord); }

void Driver::WriteConfigRegisters(StatusBlock* status) {
  fConfigWord = (fConfigWord & ~fDescriptor->muteMask) | fDescriptor->reconfigurationStopBits;
  if (fDescriptor->configRegister != kControlQuadletAddress) {
    const NTSTATUS result = WriteRegister(fDescriptor->configRegister, fConfigWord);
    if (!NT_SUCCESS(result)) {
      Report(status, static_cast<uint32_t>(result), 829);
      return;
    }
  }
  const NTSTATUS result = WriteRegister(kControlQuadletAddress, ComposeControlQuadlet(RegisterMap::kControlStart));
  if (!NT_SUCCESS(result)) Report(status, static_cast<uint32_t>(result), 834);
}

uint32_t Driver::ComposeControlQuadlet(uint32_t flags) {
  if (!fProvider) return 0;
  uint32_t word = flags | (fProvider->GetTransmitChannel() << 24) | (fProvider->GetReceiveChannel() << 16);
  if (fDescriptor->configRegister == kControlQuadletAddress) word |= fConfigWord;
  return word;
}

void Driver::SetBootVersion(uint32_t version) {
  if (fBootKnown) return;
  fBootVersion = version;
  fBootKnown = 1;
  KeSetEvent(&fBootEvent, IO_NO_INCREMENT, FALSE);
}

bool Driver::WriteUnMute() {
  fConfigWord = (fConfigWord & ~fDescriptor->muteMask) | fDescriptor->unmuteBits;
  if (fUnMuteRequest) {
    fUnMuteRequest->SetValue(fConfigWord);
    fUnMuteRequest->Execute();
  }
  return true;
}

void Driver::RequestEngineReset(uint32_t reason) {
  AudioDeviceHooks* device = GetAudioDevice();
  if (fTearingDown || !device) return;
  device->RequestEngineReset(reason);
}

uint32_t Driver::GetDeviceId() { return fAudioDevice ? fAudioDevice->GetDeviceId() : 0; }

uint64_t Driver::GetDeviceUniqueId() { return fProvider ? fProvider->GetUniqueID() : 0; }

bool Driver::CheckConnection() {
  fConnected = 1;
  return true;
}

NTSTATUS Driver::WriteStreamFormat(uint32_t value) {
  if (!fOpticalInIsOne) value |= 0x80;
  if (!fOpticalOutIsOne) value |= 0x40;
  return WriteRegister(kStreamFormatAddress, value);
}

void Driver::TrackPedal(uint32_t flags) {
  const uint8_t bit = static_cast<uint8_t>(flags & 1);
  if (!fPedalSeen) {
    fPedalInitial = bit;
    fPedalCurrent = bit;
    fPedalSeen = 1;
    KeSetEvent(&fPedalEvent, IO_NO_INCREMENT, FALSE);
    return;
  }
  if (bit == fPedalCurrent) return;
  fPedalCurrent = bit;
  if (AudioDeviceHooks* device = GetAudioDevice()) device->OnPedal(bit != fPedalInitial);
}

void Driver::HandleStatusWord(uint32_t word) {
  TrackPedal(word >> 24);
  const bool reset = HandleStatusFlags(word >> 24);
  if ((word & 0x80000000u) == 0) {
    if (reset) RequestEngineReset(2);
    if (word & 0x58000000u) QueueDeferredWork();
  }
  if (GetAudioDevice()) {
    CollectMidiByte(static_cast<uint8_t>(word));
    CollectMidiByte(static_cast<uint8_t>(word >> 8));
    CollectMidiByte(static_cast<uint8_t>(word >> 16));
  }
}

void Driver::CollectMidiByte(uint8_t byte) {
  if (byte == 0xFF) return;
  if (fMidiLength == 0) {
    if (byte == 0xF0) {
      fMidiBuffer[0] = byte;
      fMidiLength = 1;
    }
    return;
  }
  if (byte < 0x80) {
    fMidiBuffer[fMidiLength++] = byte;
    if (fMidiLength < kMidiCollectorBytes) return;
  }
  if (AudioDeviceHooks* device = GetAudioDevice()) device->OnMachineControlMessage(fMidiBuffer, fMidiLength);
  fMidiLength = 0;
}

void Driver::Poll() {
  const uint32_t rateBefore = fCurrentRateIndex;
  if (fProvider) {
    fProvider->UpdateGenerationCount();
    // The poll runs in D0: after a wake, or for what a status word asked.
    fProvider->NoteAwake();
  }
  const bool wasConnected = fConnected != 0;
  const uint32_t nowMs = static_cast<uint32_t>(KeQueryInterruptTime() / 10000);
  PollTransport(nowMs, PowerDeviceD0, wasConnected ? 1u : 0u);
  if (!fConnected) return;
  fPollRetries = 0;
  if (fAudioDevice) {
    fAudioDevice->ReloadTalkbackConfig();
    if (fCurrentRateIndex != rateBefore) fAudioDevice->OnFrontPanelRate(fCurrentRateIndex, fClockRoute.ownsClock != 0);
  }
}

void Driver::SchedulePollRetry() {
  if (fTearingDown || fPollRetries >= kPollRetryLimit) return;
  ++fPollRetries;
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(kPollRetryDelayMs) * 10'000;
  KeSetTimer(&fPollRetryTimer, due, &fPollRetryDpc);
}

void Driver::CancelPollRetry() {
  KeCancelTimer(&fPollRetryTimer);
  KeFlushQueuedDpcs();
}

void Driver::PollRetryRoutine(PKDPC, PVOID context, PVOID, PVOID) {
  Driver* model = static_cast<Driver*>(context);
  if (!model->fTearingDown) model->QueueDeferredWork();
}

void Driver::WriteNotifyAddress(StatusBlock* status) {
  if (!fProvider) return;
  uint32_t high = 0;
  uint32_t low = 0;
  fProvider->GetNotifyAddresses(&high, &low);
  NTSTATUS result = WriteRegister(RegisterMap::Address(RegisterMap::kNotifyAddressHigh), high);
  if (!NT_SUCCESS(result)) {
    Report(status, static_cast<uint32_t>(result), 1706);
    return;
  }
  result = WriteRegister(RegisterMap::Address(RegisterMap::kNotifyAddressLow), low);
  if (!NT_SUCCESS(result)) {
    Report(status, static_cast<uint32_t>(result), 1709);
    return;
  }
  AfterNotifyAddress(status);
}

uint32_t Driver::CompleteInputStamp(uint32_t stamp, uint32_t cycleTime) {
  constexpr uint32_t kCycleAndOffset = 0x01FFFFFFu;
  uint32_t seconds = cycleTime >> 25;
  if ((stamp & kCycleAndOffset) > (cycleTime & kCycleAndOffset)) seconds = (seconds - 1) & 0x7F;
  return ((seconds << 25) | (stamp & kCycleAndOffset)) & 0x0FFFFFFFu;
}

void Driver::ProcessInputBuffer(int32_t* block, int32_t* otherBlock, uint64_t* context, uint64_t* stamp) {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (!engine) return;
  uint64_t scratch = 0;
  if (!stamp) stamp = &scratch;
  engine->ReadInput(block, otherBlock, context, stamp);
  // The engines that keep the period's bus time as their timecode position
  // word give it back completed with the bus seconds (the stamp they left);
  // the others' stamp is completed as it is. On source 5 the decoded bytes
  // reach the machine-control collector either way.
  uint32_t word = 0;
  const bool kept = fProvider->GetEngineTimecodeWord(&word);
  const uint32_t completed = ReadTimecodeWord();
  *stamp = kept ? completed : CompleteInputStamp(static_cast<uint32_t>(*stamp), fProvider->GetCycleTime());
}

bool Driver::PrepareAudio(StatusBlock* status) {
  BeforePrepare(status);
  if (fProvider) fProvider->StartEngine(status);
  SetBuffersMapped(fBuffersMapped != 0);
  return InterlockedExchange(&fAudioRunning, 1) != 0;
}

uint32_t Driver::SetStopBits(StatusBlock*, bool final) {
  const uint32_t bits = final ? fDescriptor->finalStopBits : fDescriptor->reconfigurationStopBits;
  const uint32_t word = (fConfigWord & ~fDescriptor->muteMask) | bits;
  if (word == fConfigWord) return bits;
  fConfigWord = word;
  WriteRegister(fDescriptor->configRegister, word);
  return 0;
}

uint8_t Driver::GetInitialPedalState() {
  if (!fPedalSeen) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -1000 * 10'000;
    KeWaitForSingleObject(&fPedalEvent, Executive, KernelMode, FALSE, &timeout);
  }
  return fPedalInitial;
}

uint32_t Driver::GetClockMasterValue() {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (!engine) return 0;
  // The engine's counter pair is its measured rate in 32.32: folded, the
  // rate rounded to whole Hz.
  return ReadCounters();
}

void Driver::EnableMidiPort(bool on) {
  const LONG count = on ? InterlockedIncrement(&fMidiEnableCount) : InterlockedDecrement(&fMidiEnableCount);
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (engine) engine->EnableMidi(count != 0);
}

uint32_t Driver::SendMidiBytes(const uint8_t* bytes, uint32_t count) {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  return engine ? engine->SendMidiBytes(this, bytes, count) : count;
}

void Driver::Resynchronize() {
  if (fIoGuard && !NT_SUCCESS(fIoGuard->Acquire())) return;
  if (fProvider) fProvider->ApplyPendingReset();
  StatusBlock scratch = {};
  WriteNotifyAddress(&scratch);
  fConnected = CheckConnection() ? 1 : 0;
  if (fAudioDevice) fAudioDevice->ReloadTalkbackConfig();
  if (fIoGuard) fIoGuard->Release();
}

bool Driver::IsConnectedOrPoll() {
  if (!fConnected) QueueDeferredWork();
  return fConnected != 0;
}

void Driver::SetBuffersMapped(bool mapped) {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (engine) engine->SetBuffersMapped(mapped);
  fBuffersMapped = mapped ? 1 : 0;
}

void Driver::SetRateMultiplier(uint32_t value) {
  if (value == fRateMultiplier) return;
  fRateMultiplier = value;
  OnRateMultiplierChanged(value);
}

void Driver::QueueDeferredWork() {
  if (InterlockedExchange(&fWorkQueued, 1) == 1) return;
  if (fIoGuard && !NT_SUCCESS(fIoGuard->Acquire())) {
    // The device is being removed; the guard counted the refusal.
    InterlockedExchange(&fWorkQueued, 0);
    return;
  }
  DeferredWork* work = new (std::nothrow) DeferredWork;
  PIO_WORKITEM item = (work && fDeviceObject) ? IoAllocateWorkItem(fDeviceObject) : nullptr;
  if (item) {
    work->workItem = item;
    work->model = this;
    IoQueueWorkItem(item, &DeferredWorkRoutine, DelayedWorkQueue, work);
  } else {
    delete work;
    InterlockedExchange(&fWorkQueued, 0);
  }
  if (fIoGuard) fIoGuard->Release();
}

void Driver::DeferredWorkRoutine(PDEVICE_OBJECT, PVOID context) {
  DeferredWork* work = static_cast<DeferredWork*>(context);
  Driver* model = work->model;
  model->Poll();
  InterlockedExchange(&model->fWorkQueued, 0);
  IoFreeWorkItem(work->workItem);
  delete work;
}

void Driver::QueueBusResetWork() {
  if (!fWorkItem) return;
  if (InterlockedCompareExchange(&fWorkPending, 1, 0) != 0) return;
  IoQueueWorkItem(fWorkItem, &BusResetWorkRoutine, DelayedWorkQueue, this);
}

void Driver::BusResetWorkRoutine(PDEVICE_OBJECT, PVOID context) {
  Driver* model = static_cast<Driver*>(context);
  if (InterlockedCompareExchange(&model->fWorkPending, 0, 1) != 1) return;
  if (model->fProvider) model->fProvider->MarkResetPending(model);
  if (model->IsUSB() || model->fBusKind == kBusPCIExpress) model->RequestEngineReset(3);
}

void Driver::SetClock(StatusBlock* status, ClockRoute& route, uint32_t rateIndex, uint32_t monitorWord,
                      uint32_t clockFlags) {
  fClockRoute = route;
  // The stream engine is started with the source as chosen: it applies a
  // followed clock (3) or the timecode (6) itself once it waits for its
  // lock, and the unit is programmed for it when the clock is sent again.
  // Started with the substitute, it would never apply either.
  fRequestedRoute = route;
  const uint32_t code = fDescriptor->modelCode;
  if (route.source == 3 || (route.source == 6 && code != 10 && code != 11)) {
    IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
    route.source = engine ? engine->GetAppliedClockSource() : 0;
    fClockRoute.source = route.source;
  }
  const uint32_t bits = ComputeClockConfig(status, fClockRoute, rateIndex, monitorWord, clockFlags);
  if (status && status->code != 0) {
    Report(status, status->code, 451);
    return;
  }
  const uint32_t word = bits | (fDescriptor->muteMask & fConfigWord);
  if (word != fConfigWord || !fConfigWritten) {
    fConfigWritten = 1;
    fConfigWord = word;
    if (fConfigRequest) {
      fConfigRequest->SetValue(word);
      fConfigRequest->Execute();
    }
  }
  AfterClockChange();
}

void Driver::StartAudio(StatusBlock* status, uint32_t blockCount, const void* layout, void* sharedBlock,
                        bool opticalInIsOne, bool opticalOutIsOne) {
  PrepareStart(status, blockCount, layout);
  if (status->code != 0) {
    Report(status, status->code, 779);
    return;
  }
  fOpticalInIsOne = opticalInIsOne;
  fOpticalOutIsOne = opticalOutIsOne;
  if (layout) {
    fLayout = *static_cast<const AudioLayout*>(layout);
    fLayoutBlocks = blockCount;
  }
  if (!fProvider) {
    Report(status, kErrorNoProvider, 792);
    return;
  }
  const StreamStart start = {blockCount,    layout,        sharedBlock, fDescriptor, fTimecodeEngine,
                             &fRequestedRoute, fFactory,  fConfigWord, fAudioDevice};
  fProvider->StartStreaming(status, start);
  if (status->code != 0) {
    StopAudio(status, true);
    return;
  }
  if (IOManager* engine = fProvider->GetEngine()) {
    engine->EnableMidi(__atomic_load_n(&fMidiEnableCount, __ATOMIC_SEQ_CST) != 0);
  }
}

void Driver::StopAudio(StatusBlock* status, bool final) {
  BeforeStop(status, final);
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (engine) {
    engine->Stop();
    if (!fTearingDown) {
      const uint32_t bits = final ? fDescriptor->finalStopBits : fDescriptor->reconfigurationStopBits;
      fConfigWord = (fConfigWord & ~fDescriptor->muteMask) | bits;
      bool written = true;
      if (fDescriptor->configRegister != kControlQuadletAddress) {
        if (!NT_SUCCESS(WriteRegister(fDescriptor->configRegister, fConfigWord))) {
          if (status) status->code = kErrorNoProvider;
          written = false;
        }
      }
      if (written) WriteRegister(kControlQuadletAddress, ComposeControlQuadlet(RegisterMap::kControlStop));
    }
  }
  InterlockedExchange(&fAudioRunning, 0);
  if (fProvider) fProvider->StopStreaming(status, final);
  if (ClearsFlagOnStop()) {
    fConfigWord &= ~0x01000000u;
    WriteRegister(fDescriptor->configRegister, fConfigWord);
  }
}

void Driver::PrepareForPowerDown() {
  if (fClockRoute.source == 3 || fClockRoute.source == 6) {
    fConfigWord = ClockToInternal(fConfigWord);
    WriteRegister(fDescriptor->configRegister, fConfigWord);
  }
  StatusBlock scratch = {};
  StopAudio(&scratch, false);
  if (fProvider) fProvider->StopDevice();
}

void Driver::FormatVersion(uint32_t quadlet, char* out, size_t capacity) {
  const int major = static_cast<int>(quadlet >> 24);
  const int minor = static_cast<int>((quadlet >> 20) & 0xF);
  const int patch = static_cast<int>((quadlet >> 16) & 0xF);
  const uint32_t stage = (quadlet >> 8) & 0xFF;
  const int build = static_cast<int>(quadlet & 0xFF);
  if (stage == 0x80) {
    if (patch != 0) {
      std::snprintf(out, capacity, "%d.%d%d", major, minor, patch);
    } else {
      std::snprintf(out, capacity, "%d.%d", major, minor);
    }
    return;
  }
  const char letter = "xdab????"[stage >> 5];
  if (patch != 0) {
    std::snprintf(out, capacity, "%d.%d%d%c%d", major, minor, patch, letter, build);
  } else {
    std::snprintf(out, capacity, "%d.%d%c%d", major, minor, letter, build);
  }
}

void Driver::GetVersionText(StatusBlock* status, uint32_t kind, char16_t* text, size_t capacity) {
  char narrow[32] = {};
  if (kind == 1) {
    FormatVersion(fFirmwareVersion, narrow, sizeof(narrow));
  } else if (kind == 2) {
    if (!fBootKnown) ReadBootVersion(&fBootEvent, 0, text);
    if (!fBootKnown) {
      std::snprintf(narrow, sizeof(narrow), "n/a");
    } else if (fBootVersion < 256) {
      std::snprintf(narrow, sizeof(narrow), "v%d", static_cast<int>(fBootVersion));
    } else {
      FormatVersion(fBootVersion, narrow, sizeof(narrow));
    }
  } else {
    Report(status, kErrorRefused, 1662);
    return;
  }
  if (!text || capacity == 0) return;
  size_t i = 0;
  for (; i + 1 < capacity && narrow[i] != 0; ++i) text[i] = static_cast<char16_t>(narrow[i]);
  text[i] = 0;
}

void Driver::CopyTalkbackRecord(TalkbackRecord* record) {
  if (!record) return;
  record->talkbackInput = fTalkbackInput;
  record->listenbackInput = fListenbackInput;
  record->talkbackDimLevel = fTalkbackDim;
  record->listenbackDimLevel = fListenbackDim;
  for (uint32_t i = 0; i < TalkbackRecord::kOutputs; ++i) {
    record->talkbackOutputs[i] = fTalkbackOutputs[i];
    record->listenbackOutputs[i] = fListenbackOutputs[i];
  }
}
