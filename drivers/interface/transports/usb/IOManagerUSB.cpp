#include "drivers/interface/transports/usb/IOManagerUSB.h"

#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/StreamUnits.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBProvider.h"

namespace {

constexpr const char* kSource = "IOManagerUSB";
constexpr const char* kInputSource = "InputBufferUSB";
constexpr uint32_t kErrorResources = 13;
constexpr int64_t kTicksPerCycle16 = 0x0C000000;
constexpr int64_t kOneCycle = int64_t{1} << 32;
constexpr int64_t kSecondCycles = int64_t{8000} << 32;

// A difference of cycle times folded into -4000 .. +4000 cycles.
int64_t WrapRaw(int64_t raw) {
  raw %= kSecondCycles;
  if (raw > kSecondCycles / 2) raw -= kSecondCycles;
  if (raw < -kSecondCycles / 2) raw += kSecondCycles;
  return raw;
}

}  // namespace

IOManagerUSB::~IOManagerUSB() {
  if (State() != kStopped) Halt();
  delete fWorker;
  delete fOutput;
  delete fInputStream;
  delete fInput;
}

int32_t IOManagerUSB::ClampPeriod(int32_t ticks) const {
  if (!fOutput) return ticks;
  return fOutput->ClampTicksPerFrame(ticks);
}

FixedPoint64 IOManagerUSB::CyclesPerFrame(int32_t ticks) const {
  return FixedPoint64::FromRaw((static_cast<int64_t>(ticks) << 16) / 3072);
}

// ---- set-up ----

void IOManagerUSB::SetUp(StatusBlock* status, const USBEngineSetup& s) {
  auto fail = [&](const char* source, long line) {
    if (status) DriverHoster::SetDriverError(status, kErrorResources, source, line);
  };
  // 1.
  SetRateCode(static_cast<int32_t>(s.rateCode));
  fModel = s.model;
  fAudioDevice = s.audioDevice;
  fG = s.framesPerPacket;
  fE = s.packetsPerPeriod;
  fFrames = fG * fE;
  fMultiplier = s.multiplier ? s.multiplier : 1;
  fTimecode = s.timecode;
  fProvider = s.provider;
  fClock = fProvider ? fProvider->GetUSBClock() : nullptr;
  fLocked = false;
  InterlockedExchange(&fRunState, kStopped);
  if (!fProvider || !fClock || !s.layout || fG == 0 || fE == 0) return fail(kSource, 70);
  fWorker = new (std::nothrow) WorkerThread(this, kWorkerPriority);
  if (!fWorker || !fWorker->HasThread()) return fail(kSource, 72);
  // 2.
  fInputStream = fProvider->CreateInputStream(&IOManagerUSB::InputDone, this);
  if (!fInputStream) return fail(kSource, 75);
  // 3.
  const uint32_t* w = s.layout;
  fLayout = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8],
             USBProvider::FrameBytes(w[1]) / 4, USBProvider::FrameBytes(w[5]) / 4, fModel};
  fOutput = new (std::nothrow) OutputProgramUSB(this, fClock, fG, fE, &fLayout);
  if (!fOutput || !fOutput->SetStream(fProvider->CreateOutputStream(&IOManagerUSB::OutputDone, this)))
    return fail(kSource, 83);
  // 4.
  InputBuffer* made = s.factory ? s.factory->CreateInputBuffer() : nullptr;
  fInput = dynamic_cast<InputBufferUSB*>(made);
  if (!fInput) {
    delete made;
    return fail(kSource, 88);
  }
  if (!fInput->Initialize(fG, fE, fMultiplier, &fLayout, fProvider->InputBuffer(), USBProvider::kStreamBufferBytes))
    return fail(kInputSource, 91);
  fInput->SetTimecode(fTimecode, fClock);
  fInput->PrepareMidi();
  fOutput->Prepare();
  // 5.
  SetStatus(s.sharedStatus);
  if (fStatus) fStatus->ExchangeReference(fClock);
  SetClockSource(s.clockSource);
  // 6.
  const uint32_t rate = RateFromCode(static_cast<int32_t>(s.rateCode));
  fCountsPerPeriod = rate ? static_cast<uint32_t>(uint64_t{fFrames} * (USBClock::kFirstGenerationRate / rate)) : 0;
  fMeasuredCounts = fCountsPerPeriod;
  fNominalTicks = rate ? static_cast<int32_t>(int64_t{8000} * kTicksPerCycle16 / rate) : 0;
  fMeasuredTicks = fNominalTicks;
  fPeriod = ClampPeriod(fNominalTicks);
  fInput->SetMeasuredTicks(static_cast<uint32_t>(fMeasuredTicks));
}

// ---- the IOManager operations ----

void IOManagerUSB::EnableMidi(bool on) {
  if (fInput) fInput->Enable(on);
}

void IOManagerUSB::SetClockSource(const ClockSourceSetting& setting) {
  IOManager::SetClockSource(setting);
  if (fInput) fInput->ArmTimecode(setting.source == static_cast<int32_t>(kTimecodeSource));
}

void IOManagerUSB::GetMeasuredRate(FixedPoint64* rate) {
  if (!rate) return;
  *rate = FixedPoint64();
  const int32_t p = fPeriod;
  if (!IsLocked() || p <= 0) return;
  // 8000 / (p / 0x0C000000) Hz.
  *rate = FixedPoint64::FromRaw(static_cast<int64_t>((static_cast<__int128>(8000) * kTicksPerCycle16 << 32) / p));
}

void IOManagerUSB::ReadInput(int32_t* block, int32_t*, uint64_t* position, uint64_t* stamp) {
  if (stamp) *stamp = 0x11223344;
  if (position && fTimecode && GetClockSource() == static_cast<int32_t>(kTimecodeSource))
    *position = static_cast<uint64_t>(fTimecode->SamplePosition());
  if (fInput && block) fInput->ReadPeriod(fE, block + fLayout.firstInputChannel * 16);
}

void IOManagerUSB::WriteOutput(const int32_t* block, const int32_t*) {
  if (!fOutput || !block) return;
  fOutput->CopyOutput(block + fLayout.firstOutputChannel * 16);
  if (fTimecode && IsLocked() && AreBuffersMapped() && fModel && fModel->IsTimecodeOutputEnabled())
    fTimecode->RunWriter(fOutput->Buffer(), static_cast<int32_t>(fFrames));
}

uint32_t IOManagerUSB::SendMidiBytes(void*, const uint8_t* bytes, uint32_t count) {
  if (!IsLocked() || !fOutput) return 0;
  return fOutput->SendMidiBytes(bytes, count);
}

void IOManagerUSB::Stop() {
  Halt();
  if (fStatus && IsPublishing()) {
    fStatus->ExchangeReference(nullptr);
    InterlockedExchange(&fStatus->notRunning, 1);
    if (fModel) fModel->OnLockLost(fStatus);
  }
}

void IOManagerUSB::NotifyPeriod(uint32_t event) {
  if (!fAudioDevice) return;
  uint32_t us = 0;
  if (fStatus && fStatus->Users() >= 2 && fClock) {
    FixedPoint64 t = fClock->DeviceCountToCycleTime(fPrevious);
    if (!IsPublishing()) t = fClock->TimeToReference(t);
    us = static_cast<uint32_t>((static_cast<uint64_t>(t.Raw()) * 125) >> 32);
  }
  fAudioDevice->OnEngineEvent(event, us);
}

void IOManagerUSB::FeedInputStatus() {
  if (fInput) fInput->FeedStatus(IsLocked());
}

// ---- lifecycle ----

void IOManagerUSB::Start() {
  if (!fInputStream || !fOutput) return;
  fReportedMode = 0;
  fAppliedClockSource = 0;
  InterlockedExchange(&fFirstWord, 1);
  InterlockedExchange(&fFillPending, 0);
  InterlockedExchange(&fUnmutePending, 0);
  fAccumulator = 0;
  fMissingStamps = 0;
  fFirstAfterLock = false;
  fDeadline = KeQueryInterruptTime() + kWaitDeadline100ns;
  const uint32_t word = fProvider ? fProvider->GetStreamWord() : 0;
  fDecimation = word > 128 ? word / 128 : 0;
  fCountdown = 0;
  InterlockedExchange(&fRunState, kWaitingForStamp);
  fInputStream->Start();
}

void IOManagerUSB::Halt() {
  if (fModel) {
    StatusBlock scratch{};
    fModel->SetStopBits(&scratch, true);
  }
  InterlockedExchange(&fRunState, kStopped);
  if (fOutput) fOutput->Stop();
  if (fInputStream) fInputStream->Stop();
  if (IsPublishing() && GetClockSource() != static_cast<int32_t>(kTimecodeSource)) return;
  fReportedMode = 0;
  if (fAudioDevice) fAudioDevice->RefreshClock();
}

void IOManagerUSB::ReportClockMode(int32_t mode) {
  const bool reports = (!IsPublishing() && GetClockSource() == 3) || GetClockSource() == 6;
  if (!reports || fReportedMode == mode) return;
  fReportedMode = mode;
  fAppliedClockSource = mode;
  if (fAudioDevice) fAudioDevice->RefreshClock();
}

// ---- the input transfers ----

void IOManagerUSB::InputDone(void* context) {
  auto* self = static_cast<IOManagerUSB*>(context);
  while (USBIsochStream::Transfer* t = self->fInputStream->GetCompleted()) {
    if (self->State() >= kWaitingForStamp) self->OnInputTransfer(t);
    self->fInputStream->Requeue(t);
  }
}

void IOManagerUSB::OnInputTransfer(USBIsochStream::Transfer* t) {
  const auto& x = t->urb->UrbIsochronousTransfer;
  const uint32_t frameBytes = fLayout.receiveQuadlets * 4;
  const uint32_t stride = fInputStream->BytesPerPacket();
  uint32_t stamp = 0, expected = 0;
  uint64_t microframe = 0;
  bool found = false;
  for (ULONG p = 0; p < x.NumberOfPackets && !found; ++p) {
    if (!USBD_SUCCESS(x.IsoPacket[p].Status) || frameBytes == 0) continue;
    const uint8_t* packet = t->slice + static_cast<size_t>(p) * stride;
    const uint32_t frames = x.IsoPacket[p].Length / frameBytes;
    for (uint32_t f = 0; f < frames && !found; ++f) {
      const uint8_t* frame = packet + f * frameBytes;
      if (!(frame[5] & 4) || (frame[5] & 3) != expected) continue;
      stamp |= uint32_t{frame[4]} << (8 * expected);
      if (++expected < 4) continue;
      // The microframe of the stamp: the packet's own with its low five
      // bits replaced by the unit's, a wrap back when that lies ahead.
      const uint64_t own = t->frame * 8 + p;
      microframe = (own & ~uint64_t{31}) | (frame[5] >> 3);
      if (microframe > own) microframe -= 32;
      found = true;
    }
  }
  if (!found) {
    ++fMissingStamps;
    // Before the first stamp the unit may not stream yet (the model starts
    // it after the engine's start): only stamps lost once they came are a
    // fault.
    if (fModel && State() >= kStamped) fModel->RequestEngineReset(kResetNoTickStamp);
    return;
  }
  if (fClock->ObserveDeviceCount(microframe, stamp))
    InterlockedCompareExchange(&fRunState, kStamped, kWaitingForStamp);
}

// ---- the position word ----

void IOManagerUSB::OnPositionWord(uint32_t w1) {
  if (InterlockedCompareExchange(&SuspendFlag, 0, 0) != 0) return;
  const LONG state = State();
  if (state == kStopped || !fInput || !fOutput) return;
  // 1.
  if (fDecimation) {
    if (++fCountdown < fDecimation) return;
    fCountdown = 0;
  }
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  // 2.
  if (InterlockedExchange(&fFirstWord, 0) != 0) {
    fPrevious = w1;
    KeReleaseSpinLock(&fLock, irql);
    return;
  }
  // 3.
  const uint32_t d = w1 - fPrevious;
  const uint32_t o = fCountsPerPeriod ? (d + fCountsPerPeriod / 2) / fCountsPerPeriod : 0;
  if (o == 0) {
    KeReleaseSpinLock(&fLock, irql);
    return;
  }
  fInput->Scan();
  fMeasuredCounts = d / o;
  fPrevious = w1;
  // 4.
  if (fStatus && fStatus->Users() >= 2 && IsPublishing()) {
    fStatus->ExchangeReference(fClock);
    fClock->SetReferenceIfChanged(fStatus->Reference());
  }
  // 5.
  if (GetClockSource() == static_cast<int32_t>(kTimecodeSource) && fTimecode) {
    fMeasuredTicks = fTimecode->AveragePeriod();
  } else {
    const int64_t duration = fClock->CountsToCycleDuration(fMeasuredCounts).Raw();
    fMeasuredTicks = static_cast<int32_t>((static_cast<__int128>(duration) * kTicksPerCycle16 / fFrames) >> 32);
  }
  fInput->SetMeasuredTicks(static_cast<uint32_t>(fMeasuredTicks));
  // 6.
  if (fStatus && IsPublishing()) {
    fStatus->Store(fStatus->busTime, fClock->DeviceCountToCycleTime(w1));
    const FixedPoint64 period = CyclesPerFrame(fMeasuredTicks);
    const bool smooth = GetClockSource() != static_cast<int32_t>(kTimecodeSource) &&
                        InterlockedCompareExchange(&fStatus->notRunning, 0, 0) != 0;
    const FixedPoint64 old = fStatus->Load(fStatus->smoothedPeriod);
    fStatus->Store(fStatus->period, period);
    fStatus->Store(fStatus->smoothedPeriod, smooth ? FixedPoint64::FromRaw((period.Raw() + 3 * old.Raw()) / 4) : period);
  }
  // 7.
  if (state == kRunning) {
    fAccumulator += int64_t{o} * fFrames;
    const int64_t position = (fAccumulator + fFrames) / fG;
    KeReleaseSpinLock(&fLock, irql);
    FeedInputStatus();
    if (IsLocked()) {
      fOutput->SetReadPosition(position);
      NotifyPeriodNow();
    }
    if (fTimecode && IsLocked() && !AreBuffersMapped() && fModel && fModel->IsTimecodeOutputEnabled())
      fTimecode->RunWriter(fOutput->Buffer(), static_cast<int32_t>(fFrames));
    return;
  }
  // 8.
  const int64_t low = int64_t{fNominalTicks} * 990 / 1000;
  const int64_t high = int64_t{fNominalTicks} * 1010 / 1000;
  const bool inWindow = fMeasuredTicks > low && fMeasuredTicks < high;
  if ((!inWindow && KeQueryInterruptTime() < fDeadline) || state != kStamped) {
    KeReleaseSpinLock(&fLock, irql);
    return;
  }
  const uint32_t lead = fFrames >= 256 ? 1 : 192 / fFrames + 1;
  const uint32_t target = w1 + lead * fMeasuredCounts;
  const int64_t busCycle = USBClock::Cycles16ToCycles(fClock->DeviceCountToBusTime(target));
  fAccumulator = -int64_t{lead} * fFrames;
  fPeriod = ClampPeriod(fMeasuredTicks);
  fStartOffset = target - fClock->BusTimeToDeviceCount(USBClock::CyclesToCycles16(busCycle));
  InterlockedExchange(&fRunState, kRunning);
  const int32_t period = fPeriod;
  KeReleaseSpinLock(&fLock, irql);
  fOutput->Start(busCycle, period);
  ReportClockMode(GetClockSource());
}

// ---- the output transfers ----

void IOManagerUSB::OutputDone(void* context, USBIsochStream::Transfer*) {
  static_cast<IOManagerUSB*>(context)->OnOutputTransfer();
}

void IOManagerUSB::OnOutputTransfer() {
  if (State() != kRunning || InterlockedCompareExchange(&SuspendFlag, 0, 0) != 0) return;
  // 1.
  fOutput->OnTransferDone();
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  // 2.
  const int64_t cpf = CyclesPerFrame(fMeasuredTicks).Raw();
  const int64_t transferFrames = int64_t{fG} * OutputProgramUSB::kPacketsPerTransfer;
  const int64_t expected =
      fClock->DeviceCountToCycleTime(fPrevious - fStartOffset).Raw() + (transferFrames - fAccumulator) * cpf;
  // 3.
  const int64_t f = WrapRaw(expected - fOutput->CurrentOutputTime().Raw());
  fPhaseError = FixedPoint64::FromRaw(f);
  // 4.
  fAccumulator -= transferFrames;
  // 5.
  bool lockNow = false;
  const int64_t magnitude = f < 0 ? -f : f;
  if (GetClockSource() == static_cast<int32_t>(kTimecodeSource)) {
    fPeriod -= (fPeriod - fMeasuredTicks) >> (fLocked ? 6 : 3);
    fPeriod = ClampPeriod(fPeriod);
    lockNow = !fLocked && magnitude < kOneCycle / 2;
  } else {
    int64_t c = static_cast<int64_t>((static_cast<__int128>(f) * kTicksPerCycle16 / transferFrames) >> 32);
    if (!fFirstAfterLock) c /= 4;
    fFirstAfterLock = false;
    fPeriod = ClampPeriod(static_cast<int32_t>(fMeasuredTicks + c));
    lockNow = !fLocked && magnitude < kOneCycle / 20;
  }
  if (lockNow && (IsPublishing() || (fStatus && InterlockedCompareExchange(&fStatus->notRunning, 0, 0) != 0) ||
                  !fStatus)) {
    if (fStatus) InterlockedIncrement(&fStatus->lockRegained);
    fLocked = true;
    fFirstAfterLock = true;
    // The unmute is a register write: it goes out from the worker.
    InterlockedExchange(&fUnmutePending, 1);
  }
  KeReleaseSpinLock(&fLock, irql);
  // 6.
  if (InterlockedExchange(&fFillPending, 1) != 0) fOutput->FillNext(fPeriod);
  if (fWorker) fWorker->Wake();
}

void IOManagerUSB::DoWork() {
  if (InterlockedExchange(&fFillPending, 0) != 0 && State() == kRunning) fOutput->FillNext(fPeriod);
  if (InterlockedExchange(&fUnmutePending, 0) != 0 && fModel) fModel->WriteUnMute();
}
