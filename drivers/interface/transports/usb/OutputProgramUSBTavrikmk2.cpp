#include "drivers/interface/transports/usb/OutputProgramUSBTavrikmk2.h"

#include <cstring>
#include <new>

#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/UsbRoutines.h"

namespace {

constexpr int64_t kOneCycle = int64_t{1} << 32;
constexpr int64_t kSecondCycles = int64_t{8000} << 32;
constexpr int64_t kTicksPerCycle16 = 0x0C000000;
constexpr uint32_t kGroup = 8;
// The MIDI bytes' spacing: 2 cycles and 0x07360000 ticks (about 325 us).
constexpr int64_t kMidiStepRaw = 2 * kOneCycle + (static_cast<int64_t>(0x07360000) << 32) / kTicksPerCycle16;

bool Gone(NTSTATUS status) {
  return status == STATUS_CANCELLED || status == STATUS_DEVICE_NOT_CONNECTED ||
         status == STATUS_DEVICE_POWER_FAILURE || status == STATUS_DEVICE_POWERED_OFF;
}

int64_t Wrap(int64_t raw) {
  raw %= kSecondCycles;
  if (raw > kSecondCycles / 2) raw -= kSecondCycles;
  if (raw < -kSecondCycles / 2) raw += kSecondCycles;
  return raw;
}

}  // namespace

OutputProgramUSBTavrikmk2::OutputProgramUSBTavrikmk2(IOManager* engine, USBClock* clock, uint32_t g, uint32_t e,
                                                     const StreamFormat* layout)
    : OutputProgram(nullptr, static_cast<int32_t>(g), engine, nullptr),
      fClock(clock),
      fLayout(layout),
      fG(g),
      fE(e) {
  KeInitializeSpinLock(&fLock);
  KeInitializeEvent(&fDrained, NotificationEvent, TRUE);
  KeInitializeTimer(&fWatchdog);
  KeInitializeDpc(&fWatchdogDpc, &WatchdogDpc, this);
  if (!layout) return;
  for (int i = 0; i < 2; ++i) {
    fBuffers[i] = new (std::nothrow) OutputBufferUSBTavrikmk2(static_cast<int32_t>(g), static_cast<int32_t>(g * e),
                                                              static_cast<int32_t>(layout->transmitQuadlets),
                                                              layout->receiveQuadlets);
    fContexts[i] = {this, fBuffers[i]};
  }
  fLast = fBuffers[1];
}

OutputProgramUSBTavrikmk2::~OutputProgramUSBTavrikmk2() {
  Stop();
  delete fBuffers[0];
  delete fBuffers[1];
}

NTSTATUS OutputProgramUSBTavrikmk2::Prepare(uint8_t* const* setA, uint8_t* const* setB, PDEVICE_OBJECT lower,
                                            USBD_PIPE_HANDLE pipe, RemoveGate* guard) {
  fPipe = pipe;
  fGuard = guard;
  fLower = lower;
  uint8_t* const* sets[2] = {setA, setB};
  for (int i = 0; i < 2; ++i) {
    if (!fBuffers[i]) return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS status = fBuffers[i]->Prepare(sets[i], lower, &TransferDone, &fContexts[i]);
    if (!NT_SUCCESS(status)) return status;
    fBuffers[i]->FillInitial();
  }
  fResync = true;
  fCarried = 0;
  fHeldFrames = 0;
  fMidiFrame = 0;
  fCountdown = 0;
  fLast = fBuffers[1];
  return STATUS_SUCCESS;
}

int64_t OutputProgramUSBTavrikmk2::CyclesPerPacket() const {
  return static_cast<int64_t>(fG) * ((static_cast<int64_t>(fPeriod) << 16) / 3072);
}

int64_t OutputProgramUSBTavrikmk2::NextTime() const { return fTime + static_cast<int64_t>(fCarried) * CyclesPerPacket(); }

void OutputProgramUSBTavrikmk2::SetPeriod(int32_t ticks) { fPeriod = ClampTicksPerFrame(ticks); }

void OutputProgramUSBTavrikmk2::SetFrameDurationHeader(int32_t ticks) {
  if (!fClock || ticks <= 0) return;
  // v: the device counts of one frame to the nearest integer.
  const int64_t cycles = (static_cast<int64_t>(ticks) << 16) / 3072;
  const int64_t counts = fClock->CycleDurationToCounts(FixedPoint64::FromRaw(cycles)).Raw();
  const int64_t v = (counts + (kOneCycle / 2)) >> 32;
  fDurationHeader = static_cast<uint32_t>(v > 0 ? v - 1 : 0);
  for (auto* b : fBuffers)
    if (b) b->SetDurationHeader(fDurationHeader);
}

void OutputProgramUSBTavrikmk2::ShiftTime(int64_t cyclesRaw) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  fTime += cyclesRaw;
  KeReleaseSpinLock(&fLock, irql);
}

NTSTATUS OutputProgramUSBTavrikmk2::Start(uint64_t startFrame) {
  if (!fBuffers[0] || !fBuffers[1]) return STATUS_INSUFFICIENT_RESOURCES;
  InterlockedExchange(&fStopping, 0);
  InterlockedExchange(&fInFlight, 0);
  __atomic_store_n(&fCompleted, 0, __ATOMIC_SEQ_CST);
  KeClearEvent(&fDrained);
  const int64_t microframe = static_cast<int64_t>(startFrame) * 8;
  fBus = microframe + kInitialBuffers * OutputBufferUSBTavrikmk2::kPacketsPerTransfer;
  fTime = fBus * kOneCycle;
  fResync = true;
  fCarried = 0;
  fHeldFrames = 0;
  fCountdown = 0;
  fStarted = true;
  fNextFrame = startFrame;
  NTSTATUS result = STATUS_SUCCESS;
  for (int i = 0; i < 2; ++i) {
    if (fBuffers[i]->Submit(fPipe, fGuard, &fNextFrame, &fInFlight) == 0) {
      result = STATUS_DEVICE_REMOVED;
      break;
    }
  }
  fLast = fBuffers[1];
  InterlockedExchange(&fActivity, 0);
  ArmWatchdog();
  return result;
}

void OutputProgramUSBTavrikmk2::Stop() {
  if (!fStarted) return;
  InterlockedExchange(&fStopping, 1);
  KeCancelTimer(&fWatchdog);
  if (fPipe && fLower && InFlight() > 0) AbortPipe(fPipe, fLower);
  if (InFlight() > 0) KeWaitForSingleObject(&fDrained, Executive, KernelMode, FALSE, nullptr);
  fStarted = false;
}

void OutputProgramUSBTavrikmk2::ArmWatchdog() {
  LARGE_INTEGER due;
  due.QuadPart = -10000LL * kWatchdogMs;
  KeSetTimer(&fWatchdog, due, &fWatchdogDpc);
}

void OutputProgramUSBTavrikmk2::WatchdogDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<OutputProgramUSBTavrikmk2*>(context);
  if (__atomic_load_n(&self->fStopping, __ATOMIC_SEQ_CST)) return;
  if (InterlockedExchange(&self->fActivity, 0) != 0) {
    self->ArmWatchdog();
    return;
  }
  if (self->fHooks.watchdog) self->fHooks.watchdog(self->fHooks.context);
}

void OutputProgramUSBTavrikmk2::TransferDone(void* context, USBTavrikmk2Transfer* transfer, NTSTATUS status) {
  auto* c = static_cast<Context*>(context);
  OutputProgramUSBTavrikmk2* self = c->program;
  InterlockedExchange(&self->fActivity, 1);
  __atomic_add_fetch(&self->fCompleted, 1, __ATOMIC_SEQ_CST);
  const LONG left = InterlockedDecrement(&self->fInFlight);
  if (__atomic_load_n(&self->fStopping, __ATOMIC_SEQ_CST)) {
    if (left <= 0) KeSetEvent(&self->fDrained, IO_NO_INCREMENT, FALSE);
    return;
  }
  if (Gone(status) || !self->fHooks.transferDone) return;
  self->fHooks.transferDone(self->fHooks.context, c->buffer, status, transfer->ErrorCount(), transfer->Packets());
}

uint32_t OutputProgramUSBTavrikmk2::Resubmit(OutputBufferUSBTavrikmk2* buffer) {
  if (!buffer) return 0;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const int64_t packets = buffer->PlannedPackets();
  fTime += packets * kOneCycle;
  fBus += packets;
  KeReleaseSpinLock(&fLock, irql);
  return buffer->Submit(fPipe, fGuard, &fNextFrame, &fInFlight);
}

bool OutputProgramUSBTavrikmk2::Plan() {
  OutputBufferUSBTavrikmk2* b = fLast == fBuffers[0] ? fBuffers[1] : fBuffers[0];
  if (!b || fPeriod <= 0) return false;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  OutputBufferUSBTavrikmk2::Slot slots[OutputBufferUSBTavrikmk2::kMaxPackets];
  const int64_t m = CyclesPerPacket();
  int64_t l = Wrap(fTime - fBus * kOneCycle);
  if (l >= 2 * kOneCycle || l <= -2 * kOneCycle) l = 0;
  fCarriedBefore = fCarried;
  // A shift request is taken up to the bound and never so far that the
  // plan places nothing; the countdown moves with it, so the period
  // marker keeps its place among the client's frames.
  int32_t shift = fPendingShift > kMaxShift ? kMaxShift : fPendingShift < -kMaxShift ? -kMaxShift : fPendingShift;
  if (static_cast<int64_t>(fE) + fCarried + shift < 1) shift = 1 - static_cast<int32_t>(fE + fCarried);
  fPendingShift = 0;
  int64_t n = static_cast<int64_t>(fE) + fCarried + shift;
  if (shift != 0) {
    // The countdown holds the packets left in the client's period (0 at
    // the start stands for a period ending now, as 1 does).
    if (fCountdown < 1) fCountdown = 1;
    fCountdown += shift;
    if (fCountdown < 1) fCountdown += static_cast<int32_t>(fE);
  }
  uint32_t count = 0;
  int32_t format = -1;
  int64_t best = 0;
  const int64_t owed = n;
  while (n >= 1 && count + kGroup <= OutputBufferUSBTavrikmk2::kMaxPackets) {
    if (n < static_cast<int64_t>(kGroup) && l + n * m < static_cast<int64_t>(kGroup) * kOneCycle) break;
    for (uint32_t i = 0; i < kGroup; ++i, ++count) {
      OutputBufferUSBTavrikmk2::Slot& s = slots[count];
      s = {false, false};
      if (l <= 0 && n >= 1) {
        s.data = true;
        if (--fCountdown == static_cast<int32_t>(kMarkerCount)) s.marker = true;
        if (fCountdown < 1) fCountdown = static_cast<int32_t>(fE);
        --n;
        l += m;
      } else if (fResync && count < 16 && l > 0 && (format < 0 || l < best)) {
        format = static_cast<int32_t>(count);
        best = l;
      }
      l -= kOneCycle;
    }
  }
  if (!b->Write(slots, count, format, fLocked, fDurationHeader)) {
    ++fCollisions;
    KeReleaseSpinLock(&fLock, irql);
    return false;
  }
  const int64_t placed = owed - n;
  fTime += placed * m;
  fShiftTime += shift * m;
  fBus += count;
  fCarried = static_cast<uint32_t>(n);
  if (format >= 0) fResync = false;
  // The MIDI place moves back by the frames of the previous plan.
  const uint32_t previous = fLast ? fLast->DataPackets() * fG : 0;
  fMidiFrame = fMidiFrame > previous ? fMidiFrame - previous : 0;
  fLast = b;
  if (fClockSource == 3 || fClockSource == 6) WriteDurations(b);
  KeReleaseSpinLock(&fLock, irql);
  return true;
}

void OutputProgramUSBTavrikmk2::WriteDurations(OutputBufferUSBTavrikmk2* b) {
  if (!fClock) return;
  const int64_t cycles = (static_cast<int64_t>(fPeriod) << 16) / 3072;
  const int64_t perFrame = fClock->CycleDurationToCounts(FixedPoint64::FromRaw(cycles)).Raw();
  const uint32_t step = fG / 8 ? fG / 8 : 1;
  const uint32_t frameBytes = fLayout->transmitQuadlets * 4;
  int64_t acc = fCountAccumulator.Raw();
  for (uint32_t k = 0; k < b->DataPackets(); ++k) {
    uint8_t* frames = b->FrameData(static_cast<int32_t>(k));
    for (uint32_t f = 0; f < fG; f += step) {
      acc += perFrame;
      const int64_t whole = acc >> 32;
      acc -= whole << 32;
      const uint32_t v = static_cast<uint32_t>(whole > 0 ? whole - 1 : 0);
      uint8_t* frame = frames + f * frameBytes;
      frame[3] = static_cast<uint8_t>(v);
      frame[1] = static_cast<uint8_t>((((v >> 8) & 0xF) << 4) | 0x08);
    }
  }
  fCountAccumulator = FixedPoint64::FromRaw(acc);
}

uint32_t OutputProgramUSBTavrikmk2::Submit() {
  if (!fLast) return 0;
  return fLast->Submit(fPipe, fGuard, &fNextFrame, &fInFlight);
}

void OutputProgramUSBTavrikmk2::CopyOutput(const int32_t* client) {
  OutputBufferUSBTavrikmk2* b = fLast;
  if (!client || !b || !fLayout) return;
  const uint32_t channels = fLayout->transmitChannels < 32 ? fLayout->transmitChannels : 32;
  const uint32_t frameBytes = fLayout->transmitQuadlets * 4;
  const uint32_t offset = fLayout->transmitSampleOffset;
  const uint32_t stride = fLayout->channelsPerBlock * 16;
  const uint32_t room = b->DataPackets() * fG;
  const uint32_t period = fG * fE;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  auto put = [&](uint32_t at, auto sample) {
    uint8_t* frame = b->FrameData(static_cast<int32_t>(at / fG)) + (at % fG) * frameBytes + offset;
    for (uint32_t c = 0; c < channels; ++c, frame += 3) {
      const uint32_t v = static_cast<uint32_t>(sample(c));
      frame[0] = static_cast<uint8_t>(v >> 24);
      frame[1] = static_cast<uint8_t>(v >> 16);
      frame[2] = static_cast<uint8_t>(v >> 8);
    }
  };
  uint32_t at = 0;
  // First the frames the previous plan had no packets for: held from the
  // previous copy, silence where no copy came before (the first periods).
  const uint32_t owed = fCarriedBefore * fG;
  for (; owed > fHeldFrames && at < owed - fHeldFrames && at < room; ++at) put(at, [](uint32_t) { return 0; });
  const uint32_t held = fHeldFrames < room - at ? fHeldFrames : room - at;
  for (uint32_t f = 0; f < held; ++f, ++at) put(at, [&](uint32_t c) { return fHeld[f * 32 + c]; });
  uint32_t f = 0;
  for (; f < period && at < room; ++f, ++at) {
    const int32_t* block = client + (f / 16) * stride + f % 16;
    put(at, [&](uint32_t c) { return block[c * 16]; });
  }
  // The rest waits for the packets the next plan places first.
  uint32_t kept = 0;
  for (; f < period && kept < kMaxHeld; ++f, ++kept) {
    const int32_t* block = client + (f / 16) * stride + f % 16;
    for (uint32_t c = 0; c < channels; ++c) fHeld[kept * 32 + c] = block[c * 16];
  }
  fHeldFrames = kept;
  KeReleaseSpinLock(&fLock, irql);
}

uint32_t OutputProgramUSBTavrikmk2::SendMidiBytes(const uint8_t* bytes, uint32_t count) {
  OutputBufferUSBTavrikmk2* b = fLast;
  if (!bytes || !b || fPeriod <= 0) return 0;
  const int64_t perFrame = (static_cast<int64_t>(fPeriod) << 16) / 3072;
  const uint32_t spacing = static_cast<uint32_t>((kMidiStepRaw + perFrame - 1) / perFrame);
  const uint32_t frameBytes = fLayout->transmitQuadlets * 4;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  uint32_t sent = 0;
  const uint32_t frames = b->DataPackets() * fG;
  for (; sent < count && fMidiFrame < frames; ++sent, fMidiFrame += spacing) {
    uint8_t* frame = b->FrameData(static_cast<int32_t>(fMidiFrame / fG)) + (fMidiFrame % fG) * frameBytes;
    frame[0] |= 1;
    frame[2] = bytes[sent];
  }
  KeReleaseSpinLock(&fLock, irql);
  return sent;
}
