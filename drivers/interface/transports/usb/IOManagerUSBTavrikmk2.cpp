#include "drivers/interface/transports/usb/IOManagerUSBTavrikmk2.h"

#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/OutputBuffer.h"
#include "drivers/interface/transports/StreamUnits.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/usb/USBBusTime.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBProviderTavrikmk2.h"

namespace {

constexpr const char* kSource = "IOManagerUSBTavrikmk2";
constexpr const char* kInputSource = "InputBufferUSBTavrikmk2";
constexpr const char* kOutputSource = "OutputProgramUSBTavrikmk2";
constexpr uint32_t kErrorResources = 13;
constexpr int64_t kTicksPerCycle16 = 0x0C000000;
constexpr int64_t kOneCycle = int64_t{1} << 32;
constexpr int64_t kSecondCycles = int64_t{8000} << 32;
// The control's thresholds in cycles: resync 2.0, second tick 0.75, lock
// and unlock 0.02.
constexpr int64_t kResyncThreshold = 2 * kOneCycle;
constexpr int64_t kSecondTickThreshold = kOneCycle * 3 / 4;
constexpr int64_t kLockThreshold = kOneCycle / 50;
constexpr int64_t kUnlockThreshold = kOneCycle / 50;
constexpr uint32_t kShiftFrom = 5;
constexpr uint32_t kResetFrom = 12;
constexpr uint32_t kResetFromPublishing = 20;
constexpr uint32_t kMissedLimit = 199;
// A follower further than this many packets from the publisher's output
// shifts its own by whole packets.
constexpr int64_t kShiftThreshold = 4;

int64_t Wrap(int64_t raw) {
  raw %= kSecondCycles;
  if (raw > kSecondCycles / 2) raw -= kSecondCycles;
  if (raw < -kSecondCycles / 2) raw += kSecondCycles;
  return raw;
}

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

bool Gone(NTSTATUS status) {
  return status == STATUS_CANCELLED || status == STATUS_DEVICE_NOT_CONNECTED ||
         status == STATUS_DEVICE_POWER_FAILURE || status == STATUS_DEVICE_POWERED_OFF;
}

}  // namespace

IOManagerUSBTavrikmk2::IOManagerUSBTavrikmk2() { KeInitializeSpinLock(&fLock); }

// The generator writes its 16-bit samples by frame and channel of the
// stream's frames; here they land in a block laid out as the client's
// output area (16 samples a channel a row), as the 24-bit sample a frame
// slot would hold.
class IOManagerUSBTavrikmk2::WriterView final : public OutputBuffer {
 public:
  WriterView(int32_t g, int32_t framesPerPeriod, int32_t quadletsPerFrame)
      : OutputBuffer(g, framesPerPeriod, quadletsPerFrame, 8) {}
  void Aim(int32_t* block, uint32_t stride, uint32_t sampleOffset, uint32_t channels) {
    fBlock = block;
    fStride = stride;
    fSampleOffset = sampleOffset;
    fChannels = channels;
  }
  void WriteSample16(int32_t frame, int16_t value, int32_t channel) override {
    const uint32_t byte = static_cast<uint32_t>(channel) * 3;
    if (!fBlock || frame < 0 || byte < fSampleOffset || (byte - fSampleOffset) % 3) return;
    const uint32_t c = (byte - fSampleOffset) / 3;
    if (c >= fChannels) return;
    const uint32_t f = static_cast<uint32_t>(frame);
    fBlock[(f / 16) * fStride + c * 16 + f % 16] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16);
  }
  // No frames of its own: the edge events need the stream's packets.
  uint8_t* FrameData(int32_t) override { return nullptr; }

 private:
  int32_t* fBlock = nullptr;
  uint32_t fStride = 0;
  uint32_t fSampleOffset = 0;
  uint32_t fChannels = 0;
};

IOManagerUSBTavrikmk2::~IOManagerUSBTavrikmk2() {
  if (IsRunning()) Halt();
  delete fOutput;
  delete fInput;
  delete fWriterView;
  delete[] fWriterBlock;
}

// ---- set-up ----

void IOManagerUSBTavrikmk2::SetUp(StatusBlock* status, const USBEngineSetup& s) {
  auto fail = [&](const char* source, long line) {
    if (status) DriverHoster::SetDriverError(status, kErrorResources, source, line);
  };
  // 1.
  SetRateCode(static_cast<int32_t>(s.rateCode));
  fModel = s.model;
  fAudioDevice = s.audioDevice;
  fFactory = s.factory;
  fG = s.framesPerPacket;
  fE = s.packetsPerPeriod;
  fFrames = fG * fE;
  fMultiplier = s.multiplier ? s.multiplier : 1;
  fTimecode = s.timecode;
  fProvider = s.secondGeneration;
  fClock = fProvider ? fProvider->GetUSBClock() : nullptr;
  fLocked = false;
  if (!fProvider || !fClock || !s.layout || fE == 0 || (fG != 8 && fG != 16)) return fail(kSource, 72);
  // 2.
  const uint32_t* w = s.layout;
  auto quadlets = [](uint32_t n) { return (n & 2) + 3 * (n / 4); };
  fLayout = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], quadlets(w[1]), quadlets(w[5]), fModel};
  fOutput = new (std::nothrow) OutputProgramUSBTavrikmk2(this, fClock, fG, fE, &fLayout);
  if (!fOutput || !fOutput->Buffer(0) || !fOutput->Buffer(1)) return fail(kSource, 82);
  // The generator's period block: made here, so the buffer period
  // allocates nothing.
  fWriterBlockWords = ((fFrames + 15) / 16) * fLayout.channelsPerBlock * 16;
  if (!fWriterBlock) fWriterBlock = new (std::nothrow) int32_t[fWriterBlockWords]();
  if (!fWriterView)
    fWriterView = new (std::nothrow) WriterView(static_cast<int32_t>(fG), static_cast<int32_t>(fFrames),
                                                static_cast<int32_t>(fLayout.transmitQuadlets));
  InputProgram* made = s.factory ? s.factory->CreateInputProgram() : nullptr;
  fInput = dynamic_cast<InputProgramUSBTavrikmk2*>(made);
  if (!fInput) {
    delete made;
    return fail(kSource, 86);
  }
  // 3.
  fOutput->SetHooks({&OutputDone, &WatchdogHook, this});
  if (!NT_SUCCESS(fOutput->Prepare(fProvider->OutputSet(0), fProvider->OutputSet(1), s.lowerDevice,
                                   fProvider->IsochOutPipe(), fProvider->IoGuard())))
    return fail(kOutputSource, 93);
  // 4.
  if (!fInput->Initialize(s.factory, fG, fE, fMultiplier, &fLayout, fProvider->InputRing(), s.lowerDevice, fClock,
                          fModel))
    return fail(kInputSource, 97);
  fInput->Buffer()->SetHooks({&LockedHook, &InputDone, nullptr, nullptr, nullptr, this});
  fInput->Buffer()->PrepareMidi();
  // 5.
  SetStatus(s.sharedStatus);
  SetClockSource(s.clockSource);
  // Only the engine that publishes names its clock in the shared word: a
  // follower set up after it would otherwise take the word over, and the
  // publisher, taking the follower's clock as its reference at its start
  // and its own back at the first tick with two users, would lose its
  // device-count pair with each change (its input positions jump by
  // several cycles and it loses its lock the moment the follower starts).
  if (fStatus && IsPublishing()) fStatus->ExchangeReference(fClock);
  fOutput->SetClockSource(s.clockSource.source);
  // 6.
  const uint32_t rate = RateFromCode(static_cast<int32_t>(s.rateCode));
  fNominalTicks = rate ? static_cast<int32_t>(int64_t{8000} * kTicksPerCycle16 / rate) : 0;
  fMeasuredTicks = fNominalTicks;
  fOutput->SetPeriod(fNominalTicks);
  fOutput->SetFrameDurationHeader(fOutput->Period());
}

// ---- the IOManager operations ----

void IOManagerUSBTavrikmk2::EnableMidi(bool on) {
  if (fInput) fInput->EnableInput(on);
}

void IOManagerUSBTavrikmk2::GetMeasuredRate(FixedPoint64* rate) {
  // The unit's rate is not measured here.
  if (rate) *rate = FixedPoint64();
}

void IOManagerUSBTavrikmk2::ReadInput(int32_t* block, int32_t*, uint64_t* position, uint64_t* stamp) {
  if (stamp) *stamp = 0x11223344;
  if (position && fTimecode && GetClockSource() == static_cast<int32_t>(kTimecodeSource))
    *position = static_cast<uint64_t>(fTimecode->SamplePosition());
  if (!Input() || !block) return;
  if (position && GetClockSource() == static_cast<int32_t>(kSyncWordSource)) {
    // The sync word names the position of the period's first frame.
    uint32_t word = 0;
    Input()->ReadPeriod(block + fLayout.firstInputChannel * 16, &word);
    *position = word;
    return;
  }
  Input()->ReadPeriod(block + fLayout.firstInputChannel * 16);
}

bool IOManagerUSBTavrikmk2::TakeSyncBytes(uint32_t* count, const uint8_t** data) {
  return fInput && fInput->TakeSyncBytes(count, data);
}

void IOManagerUSBTavrikmk2::WriteOutput(const int32_t* block, const int32_t*) {
  if (!fOutput || !block) return;
  const int32_t* client = block + fLayout.firstOutputChannel * 16;
  const bool writer = fTimecode && IsLocked() && AreBuffersMapped() && fModel && fModel->IsTimecodeOutputEnabled() &&
                      fOutput->LastPlanned();
  if (writer && fTimecode->WriterMode() == TimecodeEngine::kAudio && fWriterView && fWriterBlock) {
    // The waveform joins the client's period before it is placed, so it
    // goes where the client's frames go (after the packets a plan placed
    // first, the rest held for the next plan).
    const uint32_t stride = fLayout.channelsPerBlock * 16;
    const uint32_t channels = fLayout.transmitChannels < 32 ? fLayout.transmitChannels : 32;
    const uint32_t rows = (fFrames + 15) / 16;
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(fWriterBlock + r * stride, client + r * stride, channels * 16 * sizeof(int32_t));
    fWriterView->Aim(fWriterBlock, stride, fLayout.transmitSampleOffset, channels);
    fTimecode->RunWriter(fWriterView, static_cast<int32_t>(fFrames));
    fOutput->CopyOutput(fWriterBlock);
    return;
  }
  fOutput->CopyOutput(client);
  if (writer) fTimecode->RunWriter(fOutput->LastPlanned(), static_cast<int32_t>(fFrames));
}

uint32_t IOManagerUSBTavrikmk2::SendMidiBytes(void*, const uint8_t* bytes, uint32_t count) {
  if (!IsLocked() || !fOutput) return 0;
  return fOutput->SendMidiBytes(bytes, count);
}

void IOManagerUSBTavrikmk2::NotifyPeriod(uint32_t event) {
  if (!fAudioDevice) return;
  uint32_t us = 0;
  if (fStatus && fStatus->Users() >= 2 && fClock) {
    int64_t raw = fOutputTime % kSecondCycles;
    FixedPoint64 t = FixedPoint64::FromRaw(raw < 0 ? raw + kSecondCycles : raw);
    if (!IsPublishing()) t = fClock->TimeToReference(t);
    us = static_cast<uint32_t>((static_cast<uint64_t>(t.Raw()) * 125) >> 32);
  }
  fAudioDevice->OnEngineEvent(event, us);
}

void IOManagerUSBTavrikmk2::FeedInputStatus() {
  if (Input()) Input()->FeedStatus(IsLocked());
}

// ---- lifecycle ----

void IOManagerUSBTavrikmk2::Start() {
  if (!fOutput || !Input() || !fProvider || !fClock || !fClock->BusTime()) return;
  const uint64_t frame = fClock->BusTime()->GetBusTime() + fProvider->CycleCounter();
  fStartFrame = frame;
  fStarting = true;
  fFirstPending = false;
  fFirstTick = false;
  fCalibrated = false;
  fPositionKnown = false;
  fCompletedOutput = fPreRolls = 0;
  fPreRollReset = false;
  fStepCount = fTicksSinceResync = fFailures = fMissed = 0;
  fShifts[0] = fShifts[1] = fShifts[2] = 0;
  fShiftRequests = 0;
  fDistance = FixedPoint64();
  fTickCount = 0;
  fReportedMode = 0;
  fAppliedClockSource = 0;
  __atomic_store_n(&fTicks, false, __ATOMIC_SEQ_CST);
  __atomic_store_n(&fRunning, true, __ATOMIC_SEQ_CST);
  if (!NT_SUCCESS(fInput->Start(fProvider->IsochInPipe(), fProvider->IoGuard(), frame))) {
    __atomic_store_n(&fRunning, false, __ATOMIC_SEQ_CST);
    fInput->Stop();
    return;
  }
  if (!NT_SUCCESS(fOutput->Start(frame))) {
    __atomic_store_n(&fRunning, false, __ATOMIC_SEQ_CST);
    fOutput->Stop();
    fInput->Stop();
  }
}

void IOManagerUSBTavrikmk2::Halt() {
  if (fModel) {
    StatusBlock scratch{};
    fModel->SetStopBits(&scratch, true);
  }
  __atomic_store_n(&fTicks, false, __ATOMIC_SEQ_CST);
  __atomic_store_n(&fRunning, false, __ATOMIC_SEQ_CST);
  // A stopped engine is no longer locked: the shared counter of locked
  // engines goes down with it, whether it stops for a reset or for good.
  if (__atomic_exchange_n(&fLocked, false, __ATOMIC_SEQ_CST) && fStatus)
    InterlockedDecrement(&fStatus->lockRegained);
  if (fOutput) fOutput->Stop();
  if (fInput) fInput->Stop();
  if (IsPublishing() && GetClockSource() != static_cast<int32_t>(kTimecodeSource)) return;
  fReportedMode = 0;
  if (fAudioDevice) fAudioDevice->RefreshClock();
}

void IOManagerUSBTavrikmk2::Stop() {
  Halt();
  if (fStatus && IsPublishing()) {
    fStatus->ExchangeReference(nullptr);
    InterlockedExchange(&fStatus->notRunning, 1);
    if (fModel) fModel->OnLockLost(fStatus);
  }
}

void IOManagerUSBTavrikmk2::ReportClockMode(int32_t mode) {
  if (fStatus) fClock->SetReferenceIfChanged(fStatus->Reference());
  const bool reports = (!IsPublishing() && GetClockSource() == 3) || GetClockSource() == 6;
  if (!reports || fReportedMode == mode) return;
  fReportedMode = mode;
  fAppliedClockSource = mode;
  if (fAudioDevice) fAudioDevice->RefreshClock();
}

void IOManagerUSBTavrikmk2::Reset(uint32_t reason) {
  if (fModel) fModel->RequestEngineReset(reason);
}

// ---- the hooks of the programs ----

bool IOManagerUSBTavrikmk2::LockedHook(void* context) { return static_cast<IOManagerUSBTavrikmk2*>(context)->IsLocked(); }

void IOManagerUSBTavrikmk2::WatchdogHook(void* context) {
  static_cast<IOManagerUSBTavrikmk2*>(context)->Reset(kResetWatchdog);
}

void IOManagerUSBTavrikmk2::InputDone(void* context, USBTavrikmk2Transfer* transfer, NTSTATUS status) {
  auto* self = static_cast<IOManagerUSBTavrikmk2*>(context);
  if (!self->IsRunning() || Gone(status) || !NT_SUCCESS(status)) return;
  self->Calibrate(transfer);
}

void IOManagerUSBTavrikmk2::Calibrate(USBTavrikmk2Transfer* t) {
  if (!fClock || fCompletedOutput <= kCalibrationTransfers) return;
  auto observe = [&](ULONG packet) {
    const USBD_ISO_PACKET_DESCRIPTOR& p = t->Packet(packet);
    if (!USBD_SUCCESS(p.Status) || p.Length < InputBufferUSBTavrikmk2::kHeaderBytes) return false;
    const uint8_t* slot = t->Buffer() + p.Offset;
    return fClock->ObserveDeviceCount(t->Frame() * 8 + packet, InputBufferUSBTavrikmk2::StampA(slot));
  };
  fCalibrated = observe(128) || observe(148);
}

void IOManagerUSBTavrikmk2::OutputDone(void* context, OutputBufferUSBTavrikmk2* buffer, NTSTATUS, ULONG errors,
                                       ULONG) {
  static_cast<IOManagerUSBTavrikmk2*>(context)->OnOutputTransfer(buffer, errors);
}

int64_t IOManagerUSBTavrikmk2::PeriodCycles() const {
  return static_cast<int64_t>(fFrames) * ((static_cast<int64_t>(fMeasuredTicks) << 16) / 3072);
}

void IOManagerUSBTavrikmk2::PlanFirst(OutputBufferUSBTavrikmk2* completed) {
  Input()->RestartTable();
  fOutput->RequestResync();
  fOutput->SetPeriod(fMeasuredTicks);
  // The completed buffer takes the plan.
  fOutput->PlanAfter(completed == fOutput->Buffer(0) ? fOutput->Buffer(1) : fOutput->Buffer(0));
  fOutput->Plan();
  fOutput->Submit();
  fTicksSinceResync = 0;
  PublishTiming();
  ReportClockMode(GetClockSource());
}

void IOManagerUSBTavrikmk2::OnOutputTransfer(OutputBufferUSBTavrikmk2* buffer, ULONG errors) {
  if (!IsRunning()) return;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  ++fCompletedOutput;
  if (fStarting) {
    if (errors != 0 && fProvider) fProvider->AdvanceCycleCounter();
    FixedPoint64 position;
    int32_t measured = 0;
    if (Input()->GetPositionTime(&position, &measured)) {
      fPositionKnown = true;
      fPosition = position;
      fMeasuredTicks = fOutput->ClampTicksPerFrame(measured);
    }
    if (fPositionKnown && fCalibrated && fCompletedOutput > kCalibrationTransfers + 1) {
      PlanFirst(buffer);
      fStarting = false;
      fFirstPending = true;
    } else if (fPreRolls < kPreRollTransfers) {
      ++fPreRolls;
      fOutput->Resubmit(buffer);
    } else if (!fPreRollReset) {
      fPreRollReset = true;
      KeReleaseSpinLock(&fLock, irql);
      Reset(kResetPreRoll);
      return;
    }
  } else if (fFirstPending) {
    fFirstPending = false;
    FixedPoint64 position;
    int32_t measured = 0;
    if (Input()->GetPositionTime(&position, &measured) || fPositionKnown) {
      if (measured) fMeasuredTicks = fOutput->ClampTicksPerFrame(measured);
      PlanFirst(buffer);
      fFirstTick = true;
      __atomic_store_n(&fTicks, true, __ATOMIC_SEQ_CST);
    } else {
      KeReleaseSpinLock(&fLock, irql);
      Reset(kResetNoPosition);
      return;
    }
  }
  KeReleaseSpinLock(&fLock, irql);
}

// ---- the tick ----

void IOManagerUSBTavrikmk2::OnPositionWord(uint32_t) {
  if (!IsRunning() || !TicksEnabled() || !fOutput || !Input()) return;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  ++fTickCount;
  // 1.
  if (fStatus && fStatus->Users() >= 2 && IsPublishing()) {
    fStatus->ExchangeReference(fClock);
    fClock->SetReferenceIfChanged(fStatus->Reference());
  }
  FixedPoint64 position;
  int32_t measured = 0;
  const bool known = Input()->GetPositionTime(&position, &measured);
  // 2.
  const int64_t out = IsLocked() ? fOutputTime : fOutput->NextTime();
  // 3.
  if (known) {
    fPositionKnown = true;
    fPosition = position;
    fMeasuredTicks = fOutput->ClampTicksPerFrame(measured);
    if (fFirstTick) {
      // The output's lead over the input, kept from here on.
      fLead = Wrap(out - position.Raw());
      fFirstTick = false;
    }
    int64_t error = Wrap(position.Raw() + fLead - out);
    // A period early or late is the same place in the stream.
    const int64_t period = PeriodCycles();
    if (period > 0) {
      error %= period;
      if (error > period / 2) error -= period;
      if (error < -period / 2) error += period;
    }
    if (GetClockSource() == static_cast<int32_t>(kTimecodeSource) && fTimecode) {
      // Clock source 6: the timecode input of the period, then the control
      // in its timecode form at the reader's period; a locked engine that
      // sees a larger error measures it again against the output time now
      // and takes the smaller.
      Input()->ProcessTimecode(fTimecode, IsLocked());
      if (IsLocked() && Abs(error) > kLockThreshold) {
        const int64_t again = Wrap(position.Raw() + fLead - fOutput->NextTime());
        if (Abs(again) < Abs(error)) error = again;
      }
      const int32_t period = fTimecode->AveragePeriod();
      Control(error, period > 0 ? fOutput->ClampTicksPerFrame(period) : fMeasuredTicks, false, true);
    } else if (IsPublishing() || !fStatus) {
      Control(error, fMeasuredTicks, false);
    } else {
      const FixedPoint64 smoothed = fStatus->Load(fStatus->smoothedPeriod);
      if (smoothed.Raw() == 0 || !fStatus->Reference()) {
        // Following another unit that publishes nothing yet: nothing to
        // plan.
        KeReleaseSpinLock(&fLock, irql);
        return;
      }
      int32_t derived = 0;
      const bool pending = Follow(out, smoothed, &derived);
      Control(error, derived, pending);
    }
    fMissed = 0;
  } else if (IsPublishing() && ++fMissed > kMissedLimit) {
    fMissed = 0;
    KeReleaseSpinLock(&fLock, irql);
    Reset(kResetMissedPositions);
    KeAcquireSpinLock(&fLock, &irql);
  }
  // 4.
  fOutput->SetLocked(IsLocked());
  fOutput->Plan();
  // A shift the plan took moved the output on purpose: the lead moves
  // with it, so the error does not see it.
  fLead = Wrap(fLead + fOutput->TakeShiftTime());
  fOutput->Submit();
  KeReleaseSpinLock(&fLock, irql);
  FeedInputStatus();
  NotifyPeriodNow();
  if (fTimecode && IsLocked() && !AreBuffersMapped() && fModel && fModel->IsTimecodeOutputEnabled() &&
      fOutput->LastPlanned())
    fTimecode->RunWriter(fOutput->LastPlanned(), static_cast<int32_t>(fFrames));
  KeAcquireSpinLock(&fLock, &irql);
  PublishTiming();
  KeReleaseSpinLock(&fLock, irql);
}

bool IOManagerUSBTavrikmk2::Follow(int64_t out, FixedPoint64 smoothed, int32_t* derived) {
  // The published frame period in this clock's cycles, scaled up for the
  // conversion's precision, then as ticks per frame.
  constexpr int64_t kScale = 50000;
  const int64_t local = fClock->DurationFromReference(FixedPoint64::FromRaw(smoothed.Raw() * kScale)).Raw() / kScale;
  int64_t ticks = (static_cast<__int128>(local) * 3072) >> 16;
  // Where the publisher's output stands against ours, folded into half a
  // period either way (a whole period off is in step).
  const FixedPoint64 published = fClock->TimeFromReference(fStatus->Load(fStatus->busTime));
  const int64_t period = static_cast<int64_t>(fFrames) * local;
  int64_t distance = Wrap(published.Raw() - out);
  if (period > 0) {
    distance %= period;
    if (distance > period / 2) distance -= period;
    if (distance < -period / 2) distance += period;
  }
  fDistance = FixedPoint64::FromRaw(distance);
  bool pending = fShifts[0] != 0 || fShifts[1] != 0 || fShifts[2] != 0;
  fShifts[2] = fShifts[1];
  fShifts[1] = fShifts[0];
  fShifts[0] = 0;
  const int64_t packet = static_cast<int64_t>(fG) * local;
  if (!IsLocked() && !pending && packet > 0) {
    const int64_t packets = distance / packet;
    if (packets > kShiftThreshold || packets < -kShiftThreshold) {
      fShifts[0] = static_cast<int32_t>(packets);
      fOutput->SetPendingShift(fShifts[0]);
      ++fShiftRequests;
      pending = true;
    } else {
      // A quarter of the proportional correction brings the rest in. It
      // moves the output on purpose, so the lead moves with it and the
      // error against the unit's own input does not see it.
      const int64_t delta =
          static_cast<int64_t>((static_cast<__int128>(distance) * kTicksPerCycle16 / fFrames) >> 32) / 4;
      ticks += delta;
      fLead = Wrap(fLead + static_cast<int64_t>(fFrames) * ((delta << 16) / 3072));
    }
  }
  *derived = static_cast<int32_t>(ticks);
  return pending;
}

void IOManagerUSBTavrikmk2::Control(int64_t error, int32_t measured, bool shifting, bool timecode) {
  fLastError = FixedPoint64::FromRaw(error);
  if (shifting) {
    // The output moves by whole packets for the alignment: the rest of
    // the control waits until those shifts have been taken.
    fOutput->SetPeriod(fOutput->ClampTicksPerFrame(measured));
    return;
  }
  const int64_t magnitude = Abs(error);
  const bool publishing = IsPublishing() && !timecode;
  auto decideLock = [&] {
    // A follower locks only while the publisher runs locked: its period
    // is the publisher's.
    const bool publisherLocked = fStatus && InterlockedCompareExchange(&fStatus->notRunning, 0, 0) == 0;
    // A follower locks once it is also in step with the publisher's output.
    const bool aligned = publishing || timecode || !fStatus || Abs(fDistance.Raw()) <= kLockThreshold;
    if (!IsLocked() && magnitude <= kLockThreshold && aligned && (publishing || timecode || publisherLocked || !fStatus)) {
      __atomic_store_n(&fLocked, true, __ATOMIC_SEQ_CST);
      if (fStatus) InterlockedIncrement(&fStatus->lockRegained);
      fOutput->ClearPhaseCorrection();
    } else if (IsLocked() && magnitude > kUnlockThreshold) {
      __atomic_store_n(&fLocked, false, __ATOMIC_SEQ_CST);
      if (fStatus) InterlockedDecrement(&fStatus->lockRegained);
    }
  };
  // The publishing form decides the lock first, so the tick that locks
  // already takes the locked rule.
  if (publishing) decideLock();
  const int32_t p = fOutput->Period();
  int64_t next = measured;
  if (magnitude > kResyncThreshold) {
    // 1.
    ++fStepCount;
    if (fStepCount >= kShiftFrom) fOutput->ShiftTime(-kOneCycle);
    if (fStepCount >= (publishing ? kResetFromPublishing : kResetFrom))
      Reset(publishing ? kResetLargeErrorsPublishing : kResetLargeErrors);
    fTicksSinceResync = 0;
    fOutput->RequestResync();
  } else if (fTicksSinceResync == 1 && magnitude > kSecondTickThreshold) {
    // 2. The output starts its phase again at the format packet, and the
    // error is measured from where it stands now: without moving the
    // lead a resync would change nothing the error sees, and every tick
    // after it would ask again without ever correcting.
    fTicksSinceResync = 0;
    fOutput->RequestResync();
    fLead = Wrap(fLead - error);
  } else if (fTicksSinceResync >= 1) {
    // 3.
    fStepCount = 0;
    const int64_t c = static_cast<int64_t>((static_cast<__int128>(error) * kTicksPerCycle16 / fFrames) >> 32);
    if (IsLocked()) {
      next = measured + c / 4;
      fFailures = 0;
    } else if (publishing) {
      next = measured + c + (measured - p);
    } else {
      // Following and timecode forms: the output time moves by the
      // error, at most one frame period.
      const int64_t frame = (static_cast<int64_t>(measured) << 16) / 3072;
      const int64_t shift = error > frame ? frame : error < -frame ? -frame : error;
      fOutput->ShiftTime(shift);
      if (shift == error && ++fFailures > 64) Reset(kResetMissedPositions);
    }
  }
  ++fTicksSinceResync;
  if (!publishing) decideLock();
  // 5.
  fOutput->SetPeriod(static_cast<int32_t>(next));
}

void IOManagerUSBTavrikmk2::PublishTiming() {
  fPreviousOutputTime = fOutputTime;
  fOutputTime = fOutput->NextTime();
  if (!fStatus || !IsPublishing()) return;
  InterlockedExchange(&fStatus->notRunning, IsLocked() ? 0 : 1);
  int64_t raw = fOutputTime % kSecondCycles;
  if (raw < 0) raw += kSecondCycles;
  fStatus->Store(fStatus->busTime, FixedPoint64::FromRaw(raw));
  const FixedPoint64 period = FixedPoint64::FromRaw((static_cast<int64_t>(fOutput->Period()) << 16) / 3072);
  const FixedPoint64 old = fStatus->Load(fStatus->smoothedPeriod);
  fStatus->Store(fStatus->period, period);
  const bool smooth = InterlockedCompareExchange(&fStatus->notRunning, 0, 0) != 0 && old.Raw() != 0;
  fStatus->Store(fStatus->smoothedPeriod, smooth ? FixedPoint64::FromRaw((period.Raw() + 7 * old.Raw()) / 8) : period);
}

void IOManagerUSBTavrikmk2::Update() {
  IOManager::Update();
  if (!IsRunning()) return;
  if (InputBufferUSBTavrikmk2* input = Input()) input->Scan();
}
