#include "drivers/interface/devices/DriverKeldor.h"

#include "drivers/interface/devices/DriverTavrik.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/shell/TimerThread.h"
#include "drivers/interface/transports/IOManager.h"

namespace {
constexpr const char kSource[] = "DriverKeldor";
constexpr long kRequestLine = 66;
constexpr long kRefusedLine = 249;
}  // namespace

DriverKeldor::DriverKeldor(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                           const ModelDescriptor* descriptor, uint32_t busKind)
    : Driver(productId, context, factory, descriptor, busKind) {
  fSignalTimer = new (std::nothrow) TimerThread(&SignalTick, this);
  if (fDeviceObject) fWordClockItem = IoAllocateWorkItem(fDeviceObject);
}

DriverKeldor::~DriverKeldor() {
  InterlockedExchange(&fClosing, 1);
  if (fSignalTimer) fSignalTimer->Stop();
  if (fB1CRequest) fB1CRequest->Release();
  fB1CRequest = nullptr;
  ReleaseTransport();
  delete fSignalTimer;
  if (fWordClockItem) IoFreeWorkItem(fWordClockItem);
}

void DriverKeldor::SetOpticalInputMode(uint32_t mode) {
  if (!first_generation::ChangeOpticalMode(fOpticalInputMode, mode, 1u << 15, fConfigWord)) return;
  WriteConfigWord();
  if (fAudioDevice) fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
}

void DriverKeldor::SetOpticalOutputMode(uint32_t mode) {
  if (!first_generation::ChangeOpticalMode(fOpticalOutputMode, mode, 1u << 14, fConfigWord)) return;
  WriteConfigWord();
  if (fAudioDevice) fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
}

void DriverKeldor::OnUnmutePending() {
  if (!fB1CRequest) return;
  fB1CRequest->SetValue(fUnmuteValue);
  fB1CRequest->Execute();
}

NTSTATUS DriverKeldor::InitializeHardware() {
  fB1CRequest = fProvider ? fProvider->CreateWriteRequest(kUnmuteRegister, &KeepRequest, this) : nullptr;
  if (!fB1CRequest) {
    StatusBlock scratch = {};
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), kSource,
                                 kRequestLine);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

void DriverKeldor::ReadBootVersion(PKEVENT, uint32_t, char16_t*) {
  StatusBlock scratch = {};
  const uint32_t b = ReadDeviceRegister(&scratch, kMeasureRegister);
  SetBootVersion((b >> 24) & 0xF);
}

bool DriverKeldor::HandleStatusFlags(uint32_t flags) {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (engine) engine->SetUnmutePending((flags & 0xA) != 0);
  if ((flags & 0x10) && fWordClockItem && InterlockedExchange(&fWordClockCheckQueued, 1) == 0) {
    if (fIoGuard && !NT_SUCCESS(fIoGuard->Acquire())) {
      // Being removed: the guard counted the refusal.
      InterlockedExchange(&fWordClockCheckQueued, 0);
    } else {
      IoQueueWorkItem(fWordClockItem, &WordClockWork, DelayedWorkQueue, this);
    }
  }
  return (flags & 0x4) != 0;
}

void DriverKeldor::WordClockWork(PDEVICE_OBJECT, PVOID context) {
  DriverKeldor* model = static_cast<DriverKeldor*>(context);
  while (InterlockedCompareExchange(&model->fWordClockCheckQueued, 0, 1) == 1) {
    if (model->fIoGuard && model->fIoGuard->IsClosing()) break;
    if (model->fClockRoute.source == 4) model->MeasureWordClock();
  }
  if (model->fIoGuard) model->fIoGuard->Release();
}

uint32_t DriverKeldor::ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex,
                                          uint32_t monitorWord, uint32_t clockFlags) {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (engine && ((rateIndex > 1) != (fCurrentRateIndex > 1))) {
    // Single and higher rates use different stream formats.
    DriverHoster::SetDriverError(status, kErrorRefused, kSource, kRefusedLine);
    return 0;
  }
  fLastMonitorWord = monitorWord;
  fCurrentRateIndex = rateIndex;
  fLastClockFlags = clockFlags;
  uint32_t source = route.source;
  if (source == 0) {
    fExternalHighRate = 0;
  } else if (source != 4) {
    fExternalHighRate = rateIndex > 1 ? 1 : 0;
  }
  if (fExternalHighRate) clockFlags |= kHighRateBit;
  uint32_t rate = rateIndex;
  if (source == 2) {
    if (fSignalTimer && !fSignalTimerRunning) {
      fSignalTimer->Start(kSignalPeriodMs, true);
      fSignalTimerRunning = 1;
    }
    // Without a signal the unit runs on its own clock at 48 kHz; the
    // selected source stays, so the timer sees the signal come back.
    if (fSignalLost) {
      source = 0;
      rate = 1;
    }
  } else {
    if (fSignalTimer && fSignalTimerRunning) fSignalTimer->Stop();
    fSignalTimerRunning = 0;
    fSignalLost = 0;
  }
  if (source == 6) source = 3;
  const uint32_t monitorBits = (monitorWord & 0x40) ? 0 : ((monitorWord & ~0x40u) | 0x4000);
  return source | ((rate & 3) << 3) | monitorBits | clockFlags;
}

void DriverKeldor::PrepareStart(StatusBlock*, uint32_t, const void*) {
  if (fClockRoute.source == 4) MeasureWordClock();
}

void DriverKeldor::AfterClockChange() {
  const uint8_t value = fClockRoute.source != 0 ? 8 : 4;
  if (value == fClockModeShadow) return;
  WriteRegister(kClockModeRegister, value);
  fClockModeShadow = value;
}

void DriverKeldor::MeasureWordClock() {
  StatusBlock scratch = {};
  const uint32_t m = ReadDeviceRegister(&scratch, kMeasureRegister) & 0xFFFF;
  uint8_t doubled = fExternalHighRate;
  if (m < kDoubledBelow) {
    doubled = 1;
  } else if (m > kSingleAbove) {
    doubled = 0;
  }
  if (doubled == fExternalHighRate) return;
  fExternalHighRate = doubled;
  ReClock();
}

void DriverKeldor::CheckOpticalSignal() {
  if (fClockRoute.source != 2 || fCurrentRateIndex > 1) return;
  StatusBlock scratch = {};
  const uint8_t lost = (ReadDeviceRegister(&scratch, kMeasureRegister) & 0xFF) < kSignalLevel ? 1 : 0;
  if (lost == fSignalLost) return;
  fSignalLost = lost;
  ReClock();
}

void DriverKeldor::SignalTick(void* context) {
  DriverKeldor* model = static_cast<DriverKeldor*>(context);
  if (model->fIoGuard && model->fIoGuard->IsClosing()) return;
  model->CheckOpticalSignal();
}

void DriverKeldor::ReClock() {
  DriverHoster* host = DriverHoster::Existing();
  PKMUTEX mutex = host ? host->ApiMutex() : nullptr;
  if (mutex) {
    // A bounded wait, again and again, so that a destructor running under
    // the mutex while it stops these threads is not waited for forever.
    LARGE_INTEGER slice;
    slice.QuadPart = -100 * 10'000;
    while (KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, &slice) != STATUS_SUCCESS) {
      if (__atomic_load_n(&fClosing, __ATOMIC_SEQ_CST)) return;
    }
  }
  StatusBlock scratch = {};
  ClockRoute route = fClockRoute;
  SetClock(&scratch, route, fCurrentRateIndex, fLastMonitorWord, fLastClockFlags);
  if (mutex) KeReleaseMutex(mutex, FALSE);
}
