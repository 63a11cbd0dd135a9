#include "drivers/interface/transports/usb/InputBufferUSBTavrikmk2.h"

#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/UsbRoutines.h"

namespace {

constexpr int64_t kOneCycle = int64_t{1} << 32;
constexpr int64_t kSecondCycles = int64_t{8000} << 32;
constexpr int64_t kTicksPerCycle16 = 0x0C000000;

uint32_t Stamp(const uint8_t* b, int first, int second, int top, int high) {
  return (uint32_t{b[top]} & 7) << 24 | uint32_t{b[high]} << 16 | uint32_t{b[first]} << 8 | b[second];
}

bool Gone(NTSTATUS status) {
  return status == STATUS_CANCELLED || status == STATUS_DEVICE_NOT_CONNECTED ||
         status == STATUS_DEVICE_POWER_FAILURE || status == STATUS_DEVICE_POWERED_OFF;
}

}  // namespace

uint32_t InputBufferUSBTavrikmk2::StampA(const uint8_t* slot) { return Stamp(slot, 0, 1, 2, 3); }
uint32_t InputBufferUSBTavrikmk2::StampB(const uint8_t* slot) { return Stamp(slot, 4, 5, 6, 7); }

InputBufferUSBTavrikmk2::InputBufferUSBTavrikmk2() {
  KeInitializeSpinLock(&fLock);
  KeInitializeEvent(&fIdle, NotificationEvent, TRUE);
  KeInitializeTimer(&fTimer);
  KeInitializeDpc(&fDpc, &ScanDpc, this);
}

InputBufferUSBTavrikmk2::~InputBufferUSBTavrikmk2() {
  StopTransfers();
  delete[] fTable;
}

bool InputBufferUSBTavrikmk2::Initialize(uint32_t g, uint32_t e, uint32_t multiplier, const StreamFormat* layout,
                                         uint8_t* ring, PDEVICE_OBJECT lower, USBClock* clock, Driver* model) {
  if (!layout || !ring || g == 0 || e == 0) return false;
  fLayout = layout;
  fModel = model;
  fClock = clock;
  fG = g;
  fE = e;
  fMultiplier = multiplier ? multiplier : 1;
  fFrameBytes = layout->receiveQuadlets * 4;
  SetFormat(static_cast<int32_t>(g), static_cast<int32_t>(layout->receiveQuadlets), static_cast<int32_t>(e), 2, 2);
  fRing = ring;
  std::memset(fRing, 0, kRingBytes);
  for (uint32_t i = 0; i < kSlots; ++i) Slot(i)[6] = kEmptyTag << 4;
  fTableSize = kTablePeriods * e;
  fTable = new (std::nothrow) Entry[fTableSize];
  if (!fTable) return false;
  for (uint32_t i = 0; i < fTableSize; ++i) fTable[i] = {fRing, 0, 0};
  fLower = lower;
  if (!lower) return true;
  for (uint32_t i = 0; i < kTransfers; ++i) {
    fTransfers[i].Index = i;
    if (!fTransfers[i].Allocate(lower, fRing + i * kPacketsPerTransfer * kSlotBytes, kPacketsPerTransfer * kSlotBytes,
                                kPacketsPerTransfer, &TransferDone, this))
      return false;
  }
  return true;
}

void InputBufferUSBTavrikmk2::PrepareMidi() { fMidiPort = fModel ? fModel->GetDeviceId() : 0; }

void InputBufferUSBTavrikmk2::CopyFrames(uint32_t frames, const void* source, void* destination) {
  if (!fLayout) return;
  firewire::CopyFrames(static_cast<const uint8_t*>(source), fLayout->receiveQuadlets, fLayout->receiveSampleOffset,
                       fLayout->receiveChannels, frames, 0, static_cast<uint32_t*>(destination));
}

// ---- transfers ----

NTSTATUS InputBufferUSBTavrikmk2::StartTransfers(USBD_PIPE_HANDLE pipe, RemoveGate* guard, uint64_t frame) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  fSearching = true;
  fFound = 0;
  fScan = 0;
  fRunning = 0;
  fHaveLast = fHavePrevious = false;
  fFramesSince = 0;
  fTimecodeLock = 0;
  fTimecodeRead = 0;
  fLastStoredLocked = false;
  fErrorScans = 0;
  fWrite = fRead = 0;
  fSync.Reset();
  for (uint32_t i = 0; i < kSlots; ++i) Slot(i)[6] = kEmptyTag << 4;
  KeReleaseSpinLock(&fLock, irql);
  fPipe = pipe;
  fGuard = guard;
  InterlockedExchange(&fStopping, 0);
  NTSTATUS first = STATUS_SUCCESS;
  for (uint32_t i = 0; i < kTransfers; ++i) {
    USBTavrikmk2Transfer& t = fTransfers[i];
    for (ULONG p = 0; p < kPacketsPerTransfer; ++p) {
      t.Packet(p).Offset = p * kSlotBytes;
      t.Packet(p).Length = kSlotBytes;
      t.Packet(p).Status = 0;
    }
    if (InterlockedIncrement(&fInFlight) == 1) KeClearEvent(&fIdle);
    const NTSTATUS status = t.Submit(pipe, guard, frame + i * kFramesPerTransfer, kPacketsPerTransfer, true);
    if (status == STATUS_DELETE_PENDING || status == STATUS_INVALID_DEVICE_REQUEST) {
      if (InterlockedDecrement(&fInFlight) == 0) KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
    }
    if (!NT_SUCCESS(status) && NT_SUCCESS(first)) first = status;
  }
  StartScanTimer();
  return first;
}

NTSTATUS InputBufferUSBTavrikmk2::Resubmit(USBTavrikmk2Transfer* t) {
  if (__atomic_load_n(&fStopping, __ATOMIC_SEQ_CST)) return STATUS_DEVICE_REMOVED;
  for (ULONG p = 0; p < kPacketsPerTransfer; ++p) {
    t->Packet(p).Offset = p * kSlotBytes;
    t->Packet(p).Length = kSlotBytes;
    t->Packet(p).Status = 0;
  }
  if (InterlockedIncrement(&fInFlight) == 1) KeClearEvent(&fIdle);
  const NTSTATUS status =
      t->Submit(fPipe, fGuard, t->Frame() + kTransfers * kFramesPerTransfer, kPacketsPerTransfer, true);
  if (status == STATUS_DELETE_PENDING || status == STATUS_INVALID_DEVICE_REQUEST) {
    if (InterlockedDecrement(&fInFlight) == 0) KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
    return STATUS_DEVICE_REMOVED;
  }
  return status;
}

void InputBufferUSBTavrikmk2::TransferDone(void* context, USBTavrikmk2Transfer* t, NTSTATUS status) {
  auto* self = static_cast<InputBufferUSBTavrikmk2*>(context);
  const bool stopping = __atomic_load_n(&self->fStopping, __ATOMIC_SEQ_CST) != 0;
  if (!stopping && !Gone(status)) {
    if (self->fHooks.transferDone) self->fHooks.transferDone(self->fHooks.context, t, status);
    self->Resubmit(t);
  }
  if (InterlockedDecrement(&self->fInFlight) == 0) KeSetEvent(&self->fIdle, IO_NO_INCREMENT, FALSE);
}

void InputBufferUSBTavrikmk2::StartScanTimer() {
  InterlockedExchange(&fTimerOn, 1);
  LARGE_INTEGER due;
  due.QuadPart = -10000LL * kScanMs;
  KeSetTimer(&fTimer, due, &fDpc);
}

void InputBufferUSBTavrikmk2::ScanDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<InputBufferUSBTavrikmk2*>(context);
  if (!__atomic_load_n(&self->fTimerOn, __ATOMIC_SEQ_CST)) return;
  LARGE_INTEGER due;
  due.QuadPart = -10000LL * kScanMs;
  KeSetTimer(&self->fTimer, due, &self->fDpc);
  self->Scan();
}

void InputBufferUSBTavrikmk2::StopTransfers() {
  InterlockedExchange(&fTimerOn, 0);
  KeCancelTimer(&fTimer);
  InterlockedExchange(&fStopping, 1);
  if (fPipe && fLower && __atomic_load_n(&fInFlight, __ATOMIC_SEQ_CST) > 0) AbortPipe(fPipe, fLower);
  KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, nullptr);
}

// ---- scanning ----

void InputBufferUSBTavrikmk2::Take(uint8_t* slot, bool locked, bool* sawError) {
  const uint8_t c5 = slot[2] >> 3;
  const uint32_t f = fHaveLast ? static_cast<uint32_t>((c5 - fLast5) & 31) : 0;
  fLast5 = c5;
  fHaveLast = true;
  const uint8_t tag = Tag(slot);
  if (tag == kRestartTag) {
    fRunning = 15;
  } else {
    fRunning += static_cast<int32_t>(f);
  }
  if (tag == kDataTag) {
    if (fWrite - fRead + 1 > fTableSize) {
      // Nobody read for a while: keep the newest periods.
      fRead = fWrite + 1 - fE - kReadSlack;
      ++fResyncs;
    }
    fTable[fWrite % fTableSize] = {slot, fRunning, StampB(slot)};
    ++fWrite;
    if (locked && __atomic_load_n(&fMidiOn, __ATOMIC_SEQ_CST)) PostMidi(slot);
    fRunning -= static_cast<int32_t>(fG);
    fLastStoredLocked = locked;
  }
  if (slot[6] & 0x08) *sawError = true;
  fLastB = StampB(slot);
  fFramesSince += f;
  slot[6] = static_cast<uint8_t>((slot[6] & 0x0F) | kEmptyTag << 4);
}

void InputBufferUSBTavrikmk2::Scan() {
  if (!fRing || !fTable) return;
  const bool locked = fHooks.isLocked && fHooks.isLocked(fHooks.context);
  bool sawError = false;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  if (fSearching) {
    for (uint32_t i = 0; i < kSlots && fSearching; ++i) {
      uint8_t* slot = Slot(i);
      if (Tag(slot) == kEmptyTag) continue;
      if (++fFound <= kDiscarded) {
        slot[6] = static_cast<uint8_t>((slot[6] & 0x0F) | kEmptyTag << 4);
        continue;
      }
      fSearching = false;
      fScan = i;
    }
  }
  if (!fSearching) {
    for (uint32_t n = 0; n < kSlots; ++n) {
      uint8_t* slot = Slot(fScan);
      if (Tag(slot) == kEmptyTag) break;
      Take(slot, locked, &sawError);
      fScan = (fScan + 1) % kSlots;
    }
  }
  bool reset = false;
  if (sawError && fLastStoredLocked && ++fErrorScans > kErrorScans) {
    fErrorScans = 0;
    reset = true;
  }
  KeReleaseSpinLock(&fLock, irql);
  if (!reset) return;
  if (fHooks.reset) {
    fHooks.reset(fHooks.context, kResetErrors);
  } else if (fModel) {
    fModel->RequestEngineReset(kResetErrors);
  }
}

bool InputBufferUSBTavrikmk2::GetPositionTime(FixedPoint64* position, int32_t* ticksPerFrame) {
  Scan();
  if (!fClock) return false;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  if (fFramesSince == 0) {
    KeReleaseSpinLock(&fLock, irql);
    return false;
  }
  const uint32_t frames = fFramesSince;
  const uint32_t b = fLastB;
  fFramesSince = 0;
  if (!fHavePrevious) {
    fHavePrevious = true;
    fPreviousB = b;
    KeReleaseSpinLock(&fLock, irql);
    return false;
  }
  const uint32_t counts = (b - fPreviousB) & kCountMask;
  fPreviousB = b;
  const int64_t perFrame = fClock->CountsToCycleDuration(counts).Raw() / frames;
  if (perFrame >= kOneCycle || fWrite == 0) {
    KeReleaseSpinLock(&fLock, irql);
    return false;
  }
  const int32_t ticks = static_cast<int32_t>((static_cast<__int128>(perFrame) * kTicksPerCycle16) >> 32);
  fMeasured = ClampTicksPerFrame(ticks);
  const Entry entry = fTable[(fWrite - 1) % fTableSize];
  const int64_t k = static_cast<int64_t>((fWrite - 1) % fE);
  const int64_t e = fE;
  const int64_t d = k < e - k ? k : k - e;
  KeReleaseSpinLock(&fLock, irql);
  int64_t raw = fClock->DeviceCountToCycleTime(entry.stampB).Raw() - (entry.count + d * fG) * perFrame;
  raw %= kSecondCycles;
  if (raw < 0) raw += kSecondCycles;
  if (position) *position = FixedPoint64::FromRaw(raw);
  if (ticksPerFrame) *ticksPerFrame = ticks;
  return true;
}

void InputBufferUSBTavrikmk2::RestartTable() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  fWrite = fRead = 0;
  KeReleaseSpinLock(&fLock, irql);
}

void InputBufferUSBTavrikmk2::ReadPeriod(int32_t* destination, uint32_t* syncWord) {
  if (syncWord) *syncWord = 0;
  if (!fTable || !fLayout || !destination) return;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  if (fWrite < fE) {
    KeReleaseSpinLock(&fLock, irql);
    return;
  }
  if (fWrite - fRead < fE || fWrite - fRead > fTableSize - fE) {
    // The unit's packets and the ticks slipped apart: read the newest
    // period but one or two packets, so that the next ticks find theirs.
    fRead = fWrite >= fE + kReadSlack ? fWrite - fE - kReadSlack : fWrite - fE;
    ++fResyncs;
  }
  const uint32_t s = fLayout->channelsPerBlock * 16;
  for (uint32_t k = 0; k < fE; ++k) {
    const uint8_t* frames = fTable[(fRead + k) % fTableSize].packet + kHeaderBytes;
    if (fMultiplier >= 2) {
      CopyFrames(16, frames, destination + k * s);
    } else {
      firewire::CopyFrames(frames, fLayout->receiveQuadlets, fLayout->receiveSampleOffset, fLayout->receiveChannels, 8,
                           (k & 1) * 8, reinterpret_cast<uint32_t*>(destination + (k / 2) * s));
    }
  }
  if (syncWord) {
    // At the doubled rate the word rides the even frames of each packet.
    fSync.BeginPeriod();
    const bool doubled = fMultiplier >= 2;
    for (uint32_t k = 0; k < fE; ++k) {
      const uint8_t* frames = fTable[(fRead + k) % fTableSize].packet + kHeaderBytes;
      for (uint32_t f = 0; f < fG; ++f) fSync.Frame(frames + f * fFrameBytes, !doubled || f % 2 == 0, doubled);
    }
    *syncWord = fSync.Result();
  }
  fRead += fE;
  KeReleaseSpinLock(&fLock, irql);
}

bool InputBufferUSBTavrikmk2::TakeSyncBytes(uint32_t* count, const uint8_t** data) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const bool any = fSync.TakeBytes(count, data);
  KeReleaseSpinLock(&fLock, irql);
  return any;
}

void InputBufferUSBTavrikmk2::PostMidi(const uint8_t* packet) {
  const uint8_t* frames = packet + kHeaderBytes;
  const uint8_t* last = frames + (fG - 1) * fFrameBytes;
  if (!(last[0] & 1) && last[2] > 64) return;
  uint8_t bytes[kMaxMidiBytes];
  uint32_t got = 0;
  for (uint32_t f = 0; f < fG && got < kMaxMidiBytes; ++f) {
    const uint8_t* frame = frames + f * fFrameBytes;
    if ((frame[0] & 1) && frame[2] != 0xFE) bytes[got++] = frame[2];
  }
  if (got == 0) return;
  if (fHooks.postMidi) {
    fHooks.postMidi(fHooks.context, fMidiPort, bytes, got);
  } else if (DriverHoster* host = DriverHoster::Existing()) {
    host->PostMidiBytes(fMidiPort, bytes, got);
  }
}

void InputBufferUSBTavrikmk2::FeedStatus(bool locked) {
  if (!fModel || !fTable || fWrite < fE) return;
  bool listeners = false;
  if (fHooks.hasListeners) {
    listeners = fHooks.hasListeners(fHooks.context);
  } else if (DriverHoster* host = DriverHoster::Existing()) {
    listeners = host->HasMixerNotifyClients();
  }
  if (!listeners && !locked) return;
  for (uint32_t k = 0; k < fE; ++k) {
    const uint8_t* frames = fTable[(fWrite - fE + k) % fTableSize].packet + kHeaderBytes;
    for (uint32_t f = 0; f < fG; ++f) {
      const uint8_t* frame = frames + f * fFrameBytes;
      if (frame[0] > 7) fModel->HandleDevicePacket(frame);
    }
  }
}

bool InputBufferUSBTavrikmk2::FrameTime(uint32_t index, uint32_t frame, uint32_t* cycleWord, uint32_t* ticks) {
  if (!fClock || !fTable || fWrite <= index) return false;
  return EntryFrameTime(fWrite - 1 - index, frame, cycleWord, ticks);
}

bool InputBufferUSBTavrikmk2::EntryFrameTime(uint64_t at, uint32_t frame, uint32_t* cycleWord, uint32_t* ticks) {
  if (!fClock || !fTable) return false;
  const Entry& entry = fTable[at % fTableSize];
  // The frame period measured last; the nominal 48 kHz one before any.
  const int32_t perFrameTicks = fMeasured ? fMeasured : static_cast<int32_t>(int64_t{8000} * kTicksPerCycle16 / 48000);
  const int64_t perFrame = (static_cast<__int128>(perFrameTicks) << 32) / kTicksPerCycle16;
  // As the position is reckoned: the packet's first frame lies `count`
  // frames before the frame stamp B gives the time of.
  int64_t raw = fClock->DeviceCountToCycleTime(entry.stampB).Raw() - (entry.count - static_cast<int64_t>(frame)) * perFrame;
  raw %= kSecondCycles;
  if (raw < 0) raw += kSecondCycles;
  const uint64_t u = static_cast<uint64_t>(raw);
  *cycleWord = static_cast<uint32_t>((u >> 32) % 8000) << 12;
  *ticks = static_cast<uint32_t>(((u & 0xFFFFFFFFu) * 3072) >> 16);
  return true;
}

int64_t InputBufferUSBTavrikmk2::ProcessTimecode(TimecodeEngine* tc, bool locked) {
  if (!tc) return 0;
  fTimecodeLock = locked ? (fTimecodeLock < 100 ? fTimecodeLock + 1 : 100) : 0;
  const int64_t before = tc->SamplePosition();
  if (!fTable || !fLayout || fWrite == 0) return before;
  if (tc->ReaderMode() == TimecodeEngine::kAudio) {
    // Room for the samples of a table's packets (made once), the last few
    // kept.
    tc->Reader().SetCapacity(fTableSize * fG);
    tc->Reader().KeepLastSamples();
  }
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  // The data packets the table took since the last call, each once: the
  // ticks and the unit's packets do not keep step exactly, and the reader
  // needs every frame in turn. After a restart of the table (or more
  // packets than it holds) it starts again a period back.
  uint64_t from = fTimecodeRead;
  if (from > fWrite || fWrite - from > fTableSize) from = fWrite >= fE ? fWrite - fE : 0;
  const uint64_t to = fWrite;
  fTimecodeRead = to;
  switch (tc->ReaderMode()) {
    case TimecodeEngine::kEdges:
      for (uint64_t at = from; at < to; ++at) {
        const uint8_t* frames = fTable[at % fTableSize].packet + kHeaderBytes;
        for (uint32_t f = 0; f < fG; ++f) {
          const uint8_t* frame = frames + f * fFrameBytes;
          const uint32_t word = frame[4] | uint32_t{frame[5]} << 8;
          uint32_t cycleWord = 0, ticks = 0;
          if ((word & 0x8000) && fTimecodeLock > 6 && EntryFrameTime(at, f, &cycleWord, &ticks))
            tc->EdgeInput(word & 0xFFF, cycleWord, ticks, static_cast<uint32_t>(fMeasured));
          tc->CountSample(locked);
        }
      }
      break;
    case TimecodeEngine::kAudio: {
      tc->ApplySettings();
      SMPTEReader& reader = tc->Reader();
      const uint32_t offset = fLayout->receiveSampleOffset + 3 * tc->ReaderChannel();
      const uint32_t step = fMultiplier ? fMultiplier : 1;
      if (offset + 2 <= fFrameBytes) {
        for (uint64_t at = from; at < to; ++at) {
          const uint8_t* frames = fTable[at % fTableSize].packet + kHeaderBytes;
          for (uint32_t f = 0; f < fG; f += step) {
            const uint8_t* frame = frames + f * fFrameBytes;
            uint32_t cycleWord = 0, ticks = 0;
            if (!EntryFrameTime(at, f, &cycleWord, &ticks)) continue;
            reader.PushSample(cycleWord | (ticks >> 16),
                              static_cast<int16_t>(uint16_t{frame[offset]} << 8 | frame[offset + 1]));
          }
        }
      }
      KeReleaseSpinLock(&fLock, irql);
      reader.ProcessSamples(tc, static_cast<uint32_t>(step) * static_cast<uint32_t>(fMeasured));
      return before;
    }
    default:
      for (uint64_t n = (to - from) * fG; n > 0; --n) tc->CountSample(locked);
      break;
  }
  KeReleaseSpinLock(&fLock, irql);
  return before;
}
