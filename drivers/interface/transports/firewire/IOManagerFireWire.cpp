#include "drivers/interface/transports/firewire/IOManagerFireWire.h"

#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/BufferPool.h"
#include "drivers/interface/shell/TimerThread.h"
#include "drivers/interface/transports/CycleTimeSampler.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/StreamUnits.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/FireWireProvider.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"

namespace {

constexpr const char* kSource = "IOManagerFireWire";
constexpr uint32_t kErrorEngine = 13;

using FP = FixedPoint64;

FP Cycles(int64_t wholeCycles) { return FP::FromRaw(wholeCycles << 32); }
// 16.16 ticks as cycles.
FP TicksAsCycles(uint32_t ticks) { return FP::FromRaw(static_cast<int64_t>(uint64_t{ticks} * 64 / 3)); }
// A time pair {cycle word, 16.16 offset} as cycles.
FP PairAsCycles(uint64_t pair) {
  return FP::FromRaw((static_cast<int64_t>(firewire::CycleWordOf(pair) >> 12) << 32) +
                     static_cast<int64_t>(uint64_t{firewire::OffsetOf(pair)} * 64 / 3));
}
FP Times(FP a, int64_t k) { return FP::FromRaw(a.Raw() * k); }
FP Abs(FP a) { return a.Raw() < 0 ? FP::FromRaw(-a.Raw()) : a; }
// Within +-4000 cycles of `around`.
FP WrapNear(FP value, FP around) {
  const int64_t full = int64_t{8000} << 32, half = int64_t{4000} << 32;
  int64_t d = value.Raw() - around.Raw();
  while (d > half) d -= full, value = FP::FromRaw(value.Raw() - full);
  while (d < -half) d += full, value = FP::FromRaw(value.Raw() + full);
  return value;
}
// a modulo m, made non-negative (m > 0).
FP ModPositive(FP a, FP m) {
  if (m.Raw() <= 0) return FP();
  int64_t r = a.Raw() % m.Raw();
  if (r < 0) r += m.Raw();
  return FP::FromRaw(r);
}
// Rounded half up to a whole number.
int64_t RoundHalfUp(FP a) { return (a.Raw() + (int64_t{1} << 31)) >> 32; }
// a / b for cycles (b > 0): the quotient as cycles.
FP Divide(FP a, FP b) {
  if (b.Raw() == 0) return FP();
  return FP::FromRaw(static_cast<int64_t>((static_cast<__int128>(a.Raw()) << 32) / b.Raw()));
}

}  // namespace

IOManagerFireWire::IOManagerFireWire(Variant variant) : fVariant(variant) { KeInitializeTimer(&fLockTimer); }

IOManagerFireWire::~IOManagerFireWire() {
  KeCancelTimer(&fLockTimer);
  if (fWatchdog) fWatchdog->Stop();
  if (fQueue) fQueue->Shutdown();
  delete fOutput;
  fOutput = nullptr;
  delete fInput;
  fInput = nullptr;
  delete fWatchdog;
  delete fQueue;
  delete fPool;
}

LONG IOManagerFireWire::Users() const { return fStatus ? fStatus->Users() : 0; }

// ---- configuration ----

void IOManagerFireWire::Configure(StatusBlock* status, const FireWireEngineSetup& s) {
  auto fail = [&](long line) {
    if (status) DriverHoster::SetDriverError(status, kErrorEngine, kSource, line);
  };
  SetRateCode(static_cast<int32_t>(s.rateCode));
  fModel = s.model;
  fAudioDevice = s.audioDevice;
  fP = s.packetsPerPeriod;
  fN = s.framesPerPacket;
  fF = fN * fP;
  fTimecode = s.timecode;
  fProvider = s.provider;
  fProviderFw = dynamic_cast<FireWireProvider*>(s.provider);
  fClock = s.clock;
  fS = fN * 38 / 8;
  fMultiplier = s.multiplier ? s.multiplier : 1;
  // 2. The stream format.
  if (!s.layout || fN == 0 || fP == 0) return fail(106);
  const auto* words = static_cast<const uint32_t*>(s.layout);
  fFormat = {words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8],
             firewire::QuadletsPerFrame(words[1]), firewire::QuadletsPerFrame(words[5]), fModel};
  fPool = new (std::nothrow) BufferPool;
  fQueue = new (std::nothrow) CallbackQueue;
  if (!fPool || !fQueue) return fail(106);
  fPool->Construct(64 * 1024);
  // 3. The transmit program.
  fOutput = new (std::nothrow) OutputProgramFireWire(fPool, fN, this, this);
  const uint32_t modelCode = fModel ? fModel->GetModelDescriptorId() : 0;
  if (!fOutput || !NT_SUCCESS(fOutput->Initialize(fQueue, s.lowerDevice, fPool, fP, &fFormat, s.sourceId, this,
                                                  fProvider, modelCode)))
    return fail(110);
  // 4. The receive program.
  InputProgram* made = s.factory ? s.factory->CreateInputProgram() : nullptr;
  fInput = dynamic_cast<InputProgramFireWire*>(made);
  if (!fInput) {
    delete made;
    return fail(113);
  }
  // 5. Nominal ticks per frame.
  const uint32_t rate = RateFromCode(static_cast<int32_t>(s.rateCode));
  fNominalTicks = rate ? static_cast<uint32_t>(uint64_t{8000} * stream_units::kTicksPerCycle / rate) : 0;
  if (!NT_SUCCESS(fInput->Initialize(fQueue, s.factory, s.lowerDevice, fPool, fN, fP, &fFormat, fMultiplier, this,
                                     this, fTimecode, fProvider, fNominalTicks)))
    return fail(113);
  fOutput->SetTicksPerFrame(static_cast<int32_t>(fNominalTicks));
  // 6. Status, clock source, primers.
  fStatus = static_cast<SharedStreamStatus*>(s.sharedStatus);
  SetClockSource(s.clockSource);
  fOutput->Prime();
}

uint32_t IOManagerFireWire::GetReceiveDescriptorCount() { return fInput ? fInput->DescriptorCount() : 0; }
uint32_t IOManagerFireWire::GetTransmitDescriptorCount() { return fOutput ? fOutput->GetTransmitDescriptorCount() : 0; }
void IOManagerFireWire::SetReceiveResource(HANDLE resource) {
  if (fInput) fInput->SetResource(resource);
}
void IOManagerFireWire::SetTransmitResource(HANDLE resource) {
  if (fOutput) fOutput->SetResource(resource);
}

bool IOManagerFireWire::AttachBuffers() {
  if (fInput) fInput->StartAllRings();
  if (fOutput) fOutput->AttachPrimers();
  return true;
}

void IOManagerFireWire::Start() {
  // The streams already run (listen and talk came first): the first
  // periods may be on the worker now.
  auto start = [](void* self, uint64_t) { static_cast<IOManagerFireWire*>(self)->StartOnWorker(); };
  if (!fQueue || !fQueue->RunOnWorker(start, this)) StartOnWorker();
  if (!fWatchdog) fWatchdog = new (std::nothrow) TimerThread(&IOManagerFireWire::WatchdogRoutine, this);
  if (fWatchdog) fWatchdog->Start(kWatchdogMs, true);
}

void IOManagerFireWire::StartOnWorker() {
  fAppliedClockSource = 0;
  KeCancelTimer(&fLockTimer);
  fLockTimerArmed = false;
  InterlockedExchange(&fPeriodSeen, 0);
}

void IOManagerFireWire::Halt() {
  KeCancelTimer(&fLockTimer);
  fLockTimerArmed = false;
  if (fWatchdog) fWatchdog->Stop();
  if (IsPublishing() && GetClockSource() != 6) return;
  if (fAudioDevice && fAppliedClockSource != 0) {
    fAppliedClockSource = 0;
    fAudioDevice->RefreshClock();
  }
}

// The periods change the engine's state on the callback queue's worker; a
// start, a stop or a ring fault from any other thread is run there too, so
// that no period ever sees half of one.
void IOManagerFireWire::Stop() {
  auto stop = [](void* self, uint64_t) { static_cast<IOManagerFireWire*>(self)->StopOnWorker(); };
  if (!fQueue || !fQueue->RunOnWorker(stop, this)) StopOnWorker();
}

void IOManagerFireWire::StopOnWorker() {
  SetState(kStopped, 0);
  Halt();
  if (IsPublishing() && fStatus) {
    fStatus->ExchangeReference(nullptr);
    InterlockedExchange(&fStatus->notRunning, 1);
  }
  if (IsPublishing() && fModel) fModel->OnLockLost(fStatus);
}

void IOManagerFireWire::WatchdogRoutine(void* context) {
  auto* self = static_cast<IOManagerFireWire*>(context);
  if (self->GetState() == kStopped) return;
  if (InterlockedExchange(&self->fPeriodSeen, 0) == 0 && self->fModel) self->fModel->RequestEngineReset(5);
}

// ---- the client's side ----

void IOManagerFireWire::EnableMidi(bool on) {
  if (fInput) fInput->EnableInput(on);
}

void IOManagerFireWire::GetMeasuredRate(FixedPoint64* rate) {
  if (!rate) return;
  *rate = FP();
  if (!fInput || !fInput->IsLocked()) return;
  const int64_t estimate = fInput->GetPeriodEstimate();
  if (estimate <= 0) return;
  const __int128 hz = (static_cast<__int128>(8000) * stream_units::kTicksPerCycle << 32) / estimate;
  *rate = FP::FromRaw(static_cast<int64_t>(hz));
}

void IOManagerFireWire::ReadInput(int32_t* block, int32_t* otherBlock, uint64_t* position, uint64_t* stamp) {
  if (!fInput) return;
  const uint32_t first = fFormat.firstInputChannel * 16;
  uint32_t firstTime = 0;
  fInput->ReadPeriod(block ? block + first : nullptr, otherBlock ? otherBlock + first : nullptr, GetClockSource(),
                     position, &firstTime);
  if (stamp) *stamp = firstTime;
  // The period's bus time is the engine's timecode position word.
  NoteTimecodeWord(firstTime);
  if (block) AfterReadInput(block);
}

bool IOManagerFireWire::TakeSyncBytes(uint32_t* count, const uint8_t** data) {
  return fInput && fInput->TakeSyncBytes(count, data);
}

void IOManagerFireWire::WriteOutput(const int32_t* block, const int32_t*) {
  if (!fOutput || !block) return;
  BeforeWriteOutput(const_cast<int32_t*>(block));
  fOutput->CopyOutput(block + fFormat.firstOutputChannel * 16);
  if (fTimecode && IsLocked() && AreBuffersMapped() && fModel && fModel->IsTimecodeOutputEnabled())
    fTimecode->RunWriter(fOutput->GetCurrentGroup(), static_cast<int32_t>(fF));
}

uint32_t IOManagerFireWire::SendMidiBytes(void*, const uint8_t* bytes, uint32_t count) {
  if (GetState() != kLocked || !fOutput) return 0;
  return fOutput->SendMidiBytes(bytes, count);
}

void IOManagerFireWire::NotifyPeriod(uint32_t event) {
  if (!fAudioDevice) return;
  uint32_t time = 0;
  if (Users() >= 2) {
    FP t = fTransmitTime;
    if (!IsPublishing() && GetState() != kStopped && fClock) t = fClock->TimeToReference(t);
    const int64_t us = (t.Raw() * 125) >> 32;
    time = static_cast<uint32_t>(((us % 1000000) + 1000000) % 1000000);
  }
  fAudioDevice->OnEngineEvent(event, time);
}

// ---- the states ----

void IOManagerFireWire::SetState(uint32_t state, uint32_t reason) {
  if (IsPublishing() && state >= 9 && state <= 16) state = kUnmuting;
  const uint32_t old = GetState();
  if (state == old) return;
  __atomic_store_n(&fState, state, __ATOMIC_SEQ_CST);
  fLastReason = reason;
  if (reason < 16) ++fReasonCounts[reason];
  if (state == kWaiting) {
    const int32_t source = GetClockSource();
    if (fAudioDevice && ((source == 3 && !IsPublishing()) || source == 6) && fAppliedClockSource != source) {
      fAppliedClockSource = source;
      fAudioDevice->RefreshClock();
    }
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(kLockTimeoutMs) * 10000;
    KeSetTimer(&fLockTimer, due, nullptr);
    fLockTimerArmed = true;
  }
  if (fModel) fModel->NotifyStreamCondition(state == kLocked);
  OnStateChange(state);
  if (state < 3 || state > 17) fReacquisitions = 0;
  if (state == 7) fBalance = 0;
  if (fStatus) {
    if (Users() >= 2) {
      if (state == kLocked) InterlockedIncrement(&fStatus->lockRegained);
      if (old == kLocked) InterlockedDecrement(&fStatus->lockRegained);
    }
    if (IsPublishing() && state < 3) InterlockedExchange(&fStatus->notRunning, 1);
  }
  if (state == kFault && fModel) fModel->RequestEngineReset(6);
  fRetryOpen = false;
  // The models that changed the unit's stream mode for a locked stream put
  // it back whenever the reference stream is not locked.
  if (IsPublishing() && state != kLocked && fModel) fModel->OnLockLost(fStatus);
}

// A ring reports its fault from its request's completion, at dispatch
// level on the bus's thread.
void IOManagerFireWire::OnRingFault(IsochDescriptorRing*, NTSTATUS) {
  if (fQueue && !fQueue->OnWorker()) {
    auto fault = [](void* self, uint64_t) { static_cast<IOManagerFireWire*>(self)->SetState(kFault, 14); };
    fQueue->Post(fault, this, CallbackQueue::kFirstFlag);
    return;
  }
  SetState(kFault, 14);
}

// ---- the periods ----

void IOManagerFireWire::OnTransmitPeriod() {
  InterlockedExchange(&fPeriodSeen, 1);
  const uint32_t state = GetState();
  if (state == kFault || state == kStopped) return;
  fDirection = fDirection < 0 ? 0 : fDirection + 1;
  if (fDirection > kMaxOneSided && fModel) {
    fDirection = 0;
    if (fAudioDevice && fModel->IsStreamReady()) return SetState(kFault, 1);
  }
  fTransmitTime = PairAsCycles(fOutput->NextFrameTime());
  if (state == kLocked && fTimecode && !AreBuffersMapped() && fModel && fModel->IsTimecodeOutputEnabled())
    fTimecode->RunWriter(fOutput->GetCurrentGroup(), static_cast<int32_t>(fF));
  if (state == kLocked) {
    if (++fBalance == 1) NotifyPeriodNow();
  } else {
    if (state == 1) SetState(kWaiting, 1);
    if (state >= 7 && state <= 17) ++fBalance;
    if (fCountdown > 0) {
      if (--fCountdown == 0) NotifyPeriod(1);
    } else {
      NotifyPeriod(1);
    }
  }
  fOutput->AttachCurrent();
}

bool IOManagerFireWire::ErrorForcesReacquisition(FixedPoint64 error) { return (Abs(error).Raw() >> 32) > 2; }

void IOManagerFireWire::ExchangeReference(FP T, int32_t* r, FP* e, FP* R, FP* H) {
  if (IsPublishing()) {
    fStatus->Store(fStatus->busTime, T);
    const FP period = TicksAsCycles(static_cast<uint32_t>(*r));
    fStatus->Store(fStatus->period, period);
    const bool smooth = GetClockSource() != 6 && InterlockedCompareExchange(&fStatus->notRunning, 0, 0) != 0;
    const FP old = fStatus->Load(fStatus->smoothedPeriod);
    fStatus->Store(fStatus->smoothedPeriod, smooth ? FP::FromRaw((3 * old.Raw() + period.Raw()) / 4) : period);
    *R = *H = FP();
    return;
  }
  FP statusTime = fStatus->Load(fStatus->busTime);
  if (fClock) statusTime = fClock->TimeFromReference(statusTime);
  *R = WrapNear(statusTime, T);
  const FP p = GetState() == kLocked ? fStatus->Load(fStatus->smoothedPeriod) : fStatus->Load(fStatus->period);
  FP scaled = Times(p, 50000);
  if (fClock) scaled = fClock->DurationFromReference(scaled);
  *e = FP::FromRaw(scaled.Raw() / 50000);
  *r = CyclesToTicks(*e);
  *H = Times(*e, fF);
}

void IOManagerFireWire::OnReceivePeriod() {
  InterlockedExchange(&fPeriodSeen, 1);
  uint32_t state = GetState();
  if (state == kFault || state == kStopped || !fModel) return;
  const bool publishing = IsPublishing();
  if (fStatus) {
    if (publishing && fClock) {
      fStatus->ExchangeReference(fClock);
    } else if (!publishing && fClock) {
      StreamClock* reference = fStatus->Reference();
      if (reference && reference != fClock && reference != fFollowed) {
        fFollowed = reference;
        fClock->SetReference(reference);
      }
    }
  }
  ScanInput();
  fDirection = fDirection > 0 ? 0 : fDirection - 1;
  if (fDirection < -kMaxOneSided) return SetState(kFault, 3);
  if (state == kConfigured) SetState(1, 4);
  const bool referenceWaiting = !publishing && fStatus && ReferenceWaiting();
  const int32_t source = GetClockSource();
  // The model is ready while it says so or the unit last reported its link.
  const bool ready = fModel->IsStreamReady() || fModel->GetReadyWord() != 0;
  if (!fInput->IsLocked() || referenceWaiting || !ready) {
    // Waiting: the receive side has no lock, the reference is not valid or
    // the model is not ready. Five seconds of it since the last entry into
    // state 2 is a fault.
    SetState(kWaiting, 5);
    if (fLockTimerArmed && KeReadStateTimer(&fLockTimer)) {
      KeCancelTimer(&fLockTimer);
      fLockTimerArmed = false;
      return SetState(kFault, 3);
    }
    if (!ready && !publishing && fAppliedClockSource == 3 && fStatus) {
      FP smoothed = fStatus->Load(fStatus->smoothedPeriod);
      if (fClock) smoothed = fClock->DurationFromReference(smoothed);
      fOutput->SetTicksPerFrame(CyclesToTicks(smoothed));
    }
    fInput->StartCurrentRing();
    return;
  }
  state = GetState();
  // a. The predicted transmit time.
  const uint32_t estimate = static_cast<uint32_t>(fInput->GetPeriodEstimate());
  const FP e = TicksAsCycles(estimate);
  const FP tIn = PairAsCycles(fInput->LastTime());
  const FP T = fTransmitTime;
  const int32_t surplus = fInput->Surplus();
  FP w = tIn + Times(e, fF) + e - Times(e, int64_t{surplus} * fN) - Cycles(3);
  w = WrapNear(w, T) + Times(e, fS);
  // b. Rate and cycles per frame.
  int32_t r = static_cast<int32_t>(estimate);
  FP ep = e;
  if (source == 6 && fTimecode) {
    fTimecode->ApplySettings();
    r = fTimecode->AveragePeriod();
    ep = TicksAsCycles(static_cast<uint32_t>(r));
  }
  // c. The common reference.
  FP R, H;
  if (fStatus && Users() >= 2) ExchangeReference(T, &r, &ep, &R, &H);
  int32_t ticks = r;
  if (state >= 1 && state <= 6) {
    if (state == kAligning) {
      if (publishing) {
        const FP ahead = T - w;
        if (ahead.Raw() >= 0) fInput->SetSkipRequest(ahead.Integer());
      } else {
        const FP p = ModPositive(T - R, H);
        fOutput->AddCycleSkip(static_cast<uint32_t>(p.Integer()));
        fTransmitTime = T - p;
        const FP k = ModPositive(fTransmitTime - w, H);
        const int64_t rounded = RoundHalfUp(k);
        if (rounded > 1) fInput->SetSkipRequest(static_cast<int32_t>(rounded));
      }
    }
    SetState(state + 1, 6);
  } else {
    --fBalance;
    if (fBalance < 0 || fBalance > 1) {
      if (state == 7 && fBalance == -1) {
        fBalance = 0;
      } else {
        return SetState(kFault, 7);
      }
    }
    if (fBalance == 1) w = w + Times(e, fF);
    FP E = w - T;
    bool reacquire = false;
    if (!publishing) {
      FP x;
      if (H.Raw() != 0) {
        x = FP::FromRaw((R - T).Raw() % H.Raw());
        const int64_t half = H.Raw() / 2;
        if (x.Raw() < -half) x = x + H;
        if (x.Raw() > half) x = x - H;
      }
      fPhase = x;
      if (ErrorForcesReacquisition(E)) {
        reacquire = true;
      } else if (state == kFrameCorrection || state >= 16) {
        const FP b = (source == 3 || source == 6) ? E : x;
        const int64_t f = -RoundHalfUp(Divide(b, ep));
        const int64_t limit = state == kFrameCorrection ? 0 : fN;
        if ((f < 0 ? -f : f) > limit) {
          SetState(kFrameCorrection, 8);
          fOutput->SetFrameAdjustment(static_cast<int32_t>(f));
        }
      }
      E = x;
    }
    fTimeError = E;
    state = GetState();
    if (reacquire || Abs(E).Raw() > (int64_t{6} << 32)) {
      if (++fReacquisitions <= kMaxReacquisitions) SetState(kAligning, 10);
      else return SetState(kFault, 9);
    } else {
      if (source != 6) {
        int32_t correction = CyclesToTicks(FP::FromRaw(E.Raw() / static_cast<int64_t>(fF)));
        if (state == kLocked) correction /= 4;
        ticks = r + correction;
      }
      if (!publishing) {
        const int32_t nominal = static_cast<int32_t>(fNominalTicks);
        const int32_t spread = nominal / 1000;
        if (ticks < nominal - spread) ticks = nominal - spread;
        if (ticks > nominal + spread) ticks = nominal + spread;
      }
      if (fUnmutePending) fModel->OnUnmutePending();
      if (state < kUnmuting && !fUnmutePending && (Abs(E).Raw() <= FP::FromRaw((int64_t{1} << 32) / 50).Raw() || source == 6))
        SetState(state + 1, 11);
      state = GetState();
      if (state == kUnmuting) {
        fRetries = 0;
        if (fModel->WriteUnMute()) SetState(kLocked, 12);
      } else if (state == kLocked) {
        if (fRetryFrames > 0) {
          fRetryFrames -= fF;
          if (fRetryFrames <= 0) --fRetries;
        }
        if (fUnmutePending && !fRetryOpen) {
          if (fRetries >= 4) return SetState(kFault, 13);
          ++fRetries;
          FP rate;
          GetMeasuredRate(&rate);
          fRetryFrames = rate.Integer() / 2;
          fRetryOpen = true;
        } else if (!fUnmutePending && fRetryOpen) {
          if (fModel->WriteUnMute()) fRetryOpen = false;
        }
        if (fBalance == 1) NotifyPeriodNow();
      }
    }
  }
  fOutput->SetTicksPerFrame(ticks);
  fInput->StartCurrentRing();
}

// Whether the reference this engine follows is not valid yet. A FireWire
// engine that publishes raises the not-running flag as it starts (and as
// it loses its lock), and its followers wait until it did. The engines of
// the other buses keep that flag by rules of their own (the first USB
// generation never raises it while it runs): a reference of another clock
// domain is also valid once it is published with a period.
bool IOManagerFireWire::ReferenceWaiting() const {
  if (InterlockedCompareExchange(&fStatus->notRunning, 0, 0) != 0) return false;
  StreamClock* reference = fStatus->Reference();
  if (!reference || reference->BusClockFlag()) return true;
  return fStatus->Load(fStatus->smoothedPeriod).Raw() == 0 && fStatus->Load(fStatus->period).Raw() == 0;
}

// ---- the variants ----

void IOManagerFireWire::ScanInput() {
  InputBufferFireWire* ring = fInput ? fInput->LastRing() : nullptr;
  if (!ring) return;
  if (fVariant == Variant::kOutputDelay) {
    fUnmutePending = fInput->GetReceiveStatus();
    if (!fBootVersionPassed && fModel) {
      fBootVersionPassed = true;
      fModel->SetBootVersion(fInput->FrameFlags());
    }
  }
  ring->FeedStatus(IsLocked());
}

void IOManagerFireWire::DelayChannels(int32_t* area, const uint32_t* channels, uint32_t count, int32_t* stored) {
  const uint32_t s = fFormat.channelsPerBlock * 16;
  for (uint32_t b = 0; b < fF / 16; ++b) {
    for (uint32_t i = 0; i < count; ++i) {
      if (channels[i] >= fFormat.channelsPerBlock) continue;
      int32_t* run = area + b * s + channels[i] * 16;
      const int32_t last = run[15];
      for (uint32_t k = 15; k > 0; --k) run[k] = run[k - 1];
      run[0] = stored[i];
      stored[i] = last;
    }
  }
}

void IOManagerFireWire::AfterReadInput(int32_t* clientInput) {
  if (fVariant != Variant::kInputDelay) return;
  const uint32_t first = fFormat.firstInputChannel;
  uint32_t channels[5] = {first, first + 2, first + 4, first + 6, first + fFormat.receiveChannels - 2};
  const uint32_t count = fFormat.receiveChannels >= 2 ? 5 : 4;
  DelayChannels(clientInput, channels, count, fDelayIn);
}

void IOManagerFireWire::BeforeWriteOutput(int32_t* clientOutput) {
  if (fVariant != Variant::kOutputDelay) return;
  const uint32_t first = fFormat.firstOutputChannel;
  const uint32_t channels[4] = {first, first + 2, first + 4, first + 6};
  DelayChannels(clientOutput, channels, 4, fDelayOut);
}

void IOManagerFireWire::OnStateChange(uint32_t state) {
  if (fVariant == Variant::kPlain || state != kLocked) return;
  for (int32_t& v : fDelayIn) v = 0;
  for (int32_t& v : fDelayOut) v = 0;
}
