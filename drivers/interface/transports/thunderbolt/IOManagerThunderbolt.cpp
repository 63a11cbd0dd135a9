#include "drivers/interface/transports/thunderbolt/IOManagerThunderbolt.h"

#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/PageBuffer.h"
#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/ThunderboltClock.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"

namespace {

constexpr const char* kSource = "IOManagerThunderbolt";
constexpr uint32_t kErrorResources = 13;
constexpr uint32_t kCyclesPerSecond = 8000;
constexpr uint64_t kTicksPerCycle = 0x0C000000ull;  // 3072 offsets in 16.16

uint32_t QuadletsFor(uint32_t channels) { return (channels / 4) * 3 + (channels & 2); }

uint32_t RateHz(int32_t code) {
  static constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
  return code >= 0 && code < 6 ? kRates[code] : 48000;
}

// The slot of frame f, channel c in a client block of 16-frame groups.
inline uint32_t ClientSlot(uint32_t stride, uint32_t frame, uint32_t channel) {
  return (frame - frame % 16) * stride + channel * 16 + frame % 16;
}

}  // namespace

// The outgoing period's frames for the timecode writer: frame i is the
// data area of the transmit entry P + i after the period start.
class IOManagerThunderbolt::RingOutput final : public OutputBuffer {
 public:
  explicit RingOutput(IOManagerThunderbolt& engine)
      : OutputBuffer(1, static_cast<int32_t>(engine.fFrames), 32, 1), fEngine(engine) {}
  uint8_t* FrameData(int32_t packet) override {
    const uint32_t index = fEngine.Wrap(int64_t{fEngine.fPeriodStart} + fEngine.fFrames + packet);
    return fEngine.TransmitEntry(index) + kDataOffset;
  }

 private:
  IOManagerThunderbolt& fEngine;
};

IOManagerThunderbolt::IOManagerThunderbolt() {
  KeInitializeSpinLock(&fLock);
  KeInitializeTimer(&fMidiTimer);
  KeInitializeDpc(&fMidiDpc, &MidiTimerDpc, this);
}

IOManagerThunderbolt::~IOManagerThunderbolt() {
  if (fMidiTimerRunning) {
    KeCancelTimer(&fMidiTimer);
    KeRemoveQueueDpc(&fMidiDpc);
  }
  delete fOutput;
  delete fReceive;
  delete fTransmit;
  if (fLayout) DriverPool::Free(fLayout);
}

void IOManagerThunderbolt::Initialize(StatusBlock* status, Driver* model, AudioDeviceHooks* client,
                                      uint32_t framesPerPeriod, const AudioLayout* layout, SharedStreamStatus* shared,
                                      const ClockSourceSetting& clock, TimecodeEngine* timecode,
                                      ThunderboltProvider* provider, int32_t rateCode) {
  // 1.
  SetRateCode(rateCode);
  StatusBlock scratch{};
  fHoster = DriverHoster::Instance(&scratch);
  fModel = model;
  fClient = client;
  fProvider = provider;
  fFrames = framesPerPeriod;
  // 2. The layout record.
  fLayout = static_cast<Layout*>(DriverPool::Allocate(sizeof(Layout)));
  if (!fLayout) {
    DriverHoster::SetDriverError(status, kErrorResources, kSource, 99);
    return;
  }
  std::memset(fLayout, 0, sizeof(Layout));
  if (layout) fLayout->layout = *layout;
  fLayout->inputQuadlets = QuadletsFor(fLayout->layout.inputSlots);
  fLayout->outputQuadlets = QuadletsFor(fLayout->layout.outputSlots);
  fLayout->model = model;
  // 3.
  fTimecode = timecode;
  SetStatus(shared);
  fMultiplier = rateCode < 2 ? 1 : rateCode < 4 ? 2 : 4;
  // 4.
  SetClockSource(clock);
  // 5. The geometry: the fewest whole periods that hold 1024 frames per
  // rate multiple, three of them in each ring.
  const uint32_t p = fFrames ? fFrames : 1;
  uint32_t k = (fMultiplier * 1024 + p - 1) / p;
  if (k < 2) k = 1;
  fPeriodsPerChunk = k;
  fChunk = p * k;
  fEntries = 3 * fChunk;
  if (GetClockSource() == 6 && fTimecode) {
    fTimecode->Reader().SetCapacity(fChunk);
    fTimecode->MarkChanged();
  }
  // 6. The rings.
  fReceive = new (std::nothrow) PageBuffer(fEntries * kEntryBytes, true);
  if (!fReceive || !fReceive->IsValid()) {
    DriverHoster::SetDriverError(status, kErrorResources, kSource, 125);
    return;
  }
  fTransmit = new (std::nothrow) PageBuffer(fEntries * kEntryBytes, true);
  if (!fTransmit || !fTransmit->IsValid()) {
    DriverHoster::SetDriverError(status, kErrorResources, kSource, 128);
    return;
  }
  fReceiveMemory = static_cast<uint8_t*>(fReceive->GetSystemAddress());
  fTransmitMemory = static_cast<uint8_t*>(fTransmit->GetSystemAddress());
  std::memset(fReceiveMemory, 0, fEntries * kEntryBytes);
  std::memset(fTransmitMemory, 0, fEntries * kEntryBytes);
  // 7. The writer's view of the outgoing period. Without it no event is
  // written, and the set-up fails: samples would otherwise go nowhere.
  fOutput = new (std::nothrow) RingOutput(*this);
  if (!fOutput) {
    DriverHoster::SetDriverError(status, kErrorResources, kSource, 131);
    return;
  }
  fOutput->SetEventFormat(0, 0x1000, 0x2000);
}

uint32_t IOManagerThunderbolt::Wrap(int64_t index) const {
  const int64_t n = fEntries ? fEntries : 1;
  int64_t r = index % n;
  if (r < 0) r += n;
  return static_cast<uint32_t>(r);
}

uint8_t* IOManagerThunderbolt::ReceiveEntry(uint32_t index) const {
  return fReceiveMemory + size_t{index % fEntries} * kEntryBytes;
}

uint8_t* IOManagerThunderbolt::TransmitEntry(uint32_t index) const {
  return fTransmitMemory + size_t{index % fEntries} * kEntryBytes;
}

uint32_t IOManagerThunderbolt::Stamp(uint32_t index) const {
  uint32_t v;
  std::memcpy(&v, ReceiveEntry(index), 4);
  return v;
}

uint32_t IOManagerThunderbolt::CountNow() {
  if (fCountSource) return fCountSource(fCountContext);
  ThunderboltClock* clock = fProvider ? fProvider->Clock() : nullptr;
  if (!clock) return 0;
  return clock->DeviceCountAtCounter(KeQueryPerformanceCounter(nullptr).QuadPart);
}

void IOManagerThunderbolt::Start() {
  fSyncActive = false;
  fUnlocked = true;
  fTicksPerPeriod = 0;
  fUnlockedFrames = 0;
  fPeriodCount = 0;
  if (fClockSource != fAppliedClockSource) {
    fAppliedClockSource = fClockSource;
    if (fClient) fClient->RefreshClock();
  }
}

void IOManagerThunderbolt::Stop() {
  Halt();
  if (IsPublishing() && fStatus) {
    InterlockedExchange64(reinterpret_cast<volatile LONG64*>(&fStatus->reference), 0);
    InterlockedExchange(&fStatus->notRunning, 1);
    if (fModel) fModel->OnLockLost(fStatus);
  }
}

void IOManagerThunderbolt::NotifyPeriod(uint32_t event) {
  if (fClient) fClient->OnEngineEvent(event, 0);
}

void IOManagerThunderbolt::GetMeasuredRate(FixedPoint64* rate) {
  if (!IsLocked()) {
    *rate = FixedPoint64();
    return;
  }
  const double hz = static_cast<double>(kCountsPerSecond) / fTicksPerPeriod * fFrames;
  *rate = FixedPoint64::FromDouble(hz);
}

void IOManagerThunderbolt::Tick(uint32_t t) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  // 1. The position.
  if (!fUnlocked) {
    fPeriodStart = Wrap(int64_t{fPeriodStart} + fFrames);
    const uint32_t stamp = Stamp(Wrap(int64_t{fPeriodStart} - kLockCheckBack));
    const int32_t distance = static_cast<int32_t>(stamp - t);
    if (distance > static_cast<int32_t>(kLockWindow) || distance < -static_cast<int32_t>(kLockWindow)) {
      fUnlocked = true;
      fTicksPerPeriod = 0;
      fSyncActive = false;
      fUnlockedFrames = 0;
      fPeriodCount = 0;
    } else {
      fTicksPerPeriod = t - fLastTick;
    }
  } else {
    uint32_t found = fEntries;
    for (uint32_t i = 0; i < fEntries; ++i) {
      const uint32_t stamp = Stamp(i);
      if (stamp != 0 && stamp - t < kSearchWindow) {
        found = i;
        break;
      }
    }
    if (found < fEntries) {
      fPeriodStart = found;
      fUnlocked = false;
      fNextMidi = t;
      if (fStatus && (IsPublishing() || __atomic_load_n(&fStatus->notRunning, __ATOMIC_SEQ_CST) != 0))
        InterlockedIncrement(&fStatus->lockRegained);
    } else {
      // Every later use folds the start into the ring.
      fPeriodStart = 0;
    }
  }
  fLastTick = t;
  if (static_cast<int32_t>(t - fNextMidi) > 0) fNextMidi = t;
  KeReleaseSpinLock(&fLock, old);

  // 2. Once a chunk on the timecode clock.
  if (GetClockSource() == 6 && fTicksPerPeriod != 0) {
    if (++fPeriodCount >= fPeriodsPerChunk) {
      fPeriodCount = 0;
      SyncStep();
    }
  }
  // 3.
  NotifyPeriodNow();
  // 4. Per-frame data for the mixer's listeners.
  if (fClient && fClient->HasMixerListeners() && fModel && !fUnlocked) {
    for (uint32_t i = 0; i < fFrames; ++i)
      fModel->HandleDevicePacket(ReceiveEntry(Wrap(int64_t{fPeriodStart} - fFrames + i)) + kDataOffset);
  }
  // 5. The previous period's transmit entries are played: clear them.
  for (uint32_t i = 0; i < fFrames; ++i)
    std::memset(TransmitEntry(Wrap(int64_t{fPeriodStart} - fFrames + i)), 0, kEntryBytes);
  // 6.
  if (fTimecode && fOutput && !fUnlocked && !AreBuffersMapped() && fModel && fModel->IsTimecodeOutputEnabled())
    fTimecode->RunWriter(fOutput, static_cast<int32_t>(fFrames));
}

void IOManagerThunderbolt::ReadInput(int32_t* block, int32_t*, uint64_t* position, uint64_t* stamp) {
  if (stamp) *stamp = 0x11223344;
  if (fTimecode && GetClockSource() == 6 && position) {
    *position = static_cast<uint64_t>(fTimecode->SamplePosition());
    const uint32_t state = fTimecode->StateClass();
    if (state == 1 || state == 3) *position += uint64_t{fPeriodCount} * fFrames;
  }
  if (!block || !fLayout || !fReceiveMemory) return;
  const AudioLayout& l = fLayout->layout;
  const uint32_t offset = kDataOffset + l.inputExtra;
  const uint32_t first = Wrap(int64_t{fPeriodStart} - fFrames);
  for (uint32_t f = 0; f < fFrames; ++f) {
    const uint8_t* entry = ReceiveEntry(Wrap(int64_t{first} + f));
    for (uint32_t c = 0; c < l.inputChannels; ++c) {
      const uint8_t* s = entry + offset + 3 * c;
      if (offset + 3 * c + 3 > kEntryBytes) break;
      auto* slot = reinterpret_cast<uint8_t*>(block + ClientSlot(l.stride, f, l.firstInput + c));
      // The top three bytes of the little-endian slot; the lowest is left.
      slot[3] = s[0];
      slot[2] = s[1];
      slot[1] = s[2];
    }
  }
}

void IOManagerThunderbolt::WriteOutput(const int32_t* block, const int32_t*) {
  if (block && fLayout && fTransmitMemory) {
    const AudioLayout& l = fLayout->layout;
    const uint32_t offset = kDataOffset + l.outputExtra;
    for (uint32_t f = 0; f < fFrames; ++f) {
      uint8_t* entry = TransmitEntry(Wrap(int64_t{fPeriodStart} + fFrames + f));
      for (uint32_t c = 0; c < l.outputChannels; ++c) {
        if (offset + 3 * c + 3 > kEntryBytes) break;
        const auto* slot = reinterpret_cast<const uint8_t*>(block + ClientSlot(l.stride, f, l.firstOutput + c));
        uint8_t* s = entry + offset + 3 * c;
        s[0] = slot[3];
        s[1] = slot[2];
        s[2] = slot[1];
      }
    }
  }
  if (fTimecode && fOutput && IsLocked()) {
    fOutput->SetEventScale(static_cast<int32_t>((uint64_t{fTicksPerPeriod} * 12916u) / (fFrames ? fFrames : 1)));
    if (AreBuffersMapped() && fModel && fModel->IsTimecodeOutputEnabled())
      fTimecode->RunWriter(fOutput, static_cast<int32_t>(fFrames));
  }
}

uint32_t IOManagerThunderbolt::SendMidiBytes(void*, const uint8_t* bytes, uint32_t count) {
  uint32_t placed = 0;
  for (; placed < count; ++placed) {
    const uint32_t now = CountNow();
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    if (fTicksPerPeriod == 0) {
      KeReleaseSpinLock(&fLock, old);
      break;
    }
    int32_t lead = static_cast<int32_t>(fNextMidi - now);
    if (lead < static_cast<int32_t>(kLockWindow)) lead = static_cast<int32_t>(kLockWindow);
    const int32_t sinceStart = static_cast<int32_t>(fLastTick - now);
    const uint32_t target = now + static_cast<uint32_t>(lead > sinceStart ? lead : sinceStart);
    const uint64_t offset = uint64_t{target - fLastTick} * fFrames / fTicksPerPeriod + 1;
    if (offset >= fEntries) {
      KeReleaseSpinLock(&fLock, old);
      break;
    }
    uint8_t* data = TransmitEntry(Wrap(int64_t{fPeriodStart} + static_cast<int64_t>(offset))) + kDataOffset;
    data[kMidiByte] = bytes[placed];
    data[kMidiFlag] |= 1;
    fNextMidi = target + kMidiSpacing;
    KeReleaseSpinLock(&fLock, old);
  }
  return placed;
}

void IOManagerThunderbolt::EnableMidi(bool on) {
  if (on == fMidiTimerRunning) return;
  if (on) {
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    fMidiRead = Wrap(int64_t{fPeriodStart} - 8);
    KeReleaseSpinLock(&fLock, old);
    LARGE_INTEGER due;
    due.QuadPart = -10000;  // 1 ms
    KeSetTimerEx(&fMidiTimer, due, 1, &fMidiDpc);
    fMidiTimerRunning = true;
  } else {
    KeCancelTimer(&fMidiTimer);
    fMidiTimerRunning = false;
  }
}

void IOManagerThunderbolt::MidiTimerDpc(PKDPC, PVOID context, PVOID, PVOID) {
  static_cast<IOManagerThunderbolt*>(context)->PollMidi();
}

void IOManagerThunderbolt::PollMidi() {
  if (!fReceiveMemory) return;
  uint8_t bytes[kMidiPollLimit];
  uint32_t n = 0;
  uint32_t r = fMidiRead;
  uint32_t current = Stamp(r);
  // Fresh, contiguous frames: each stamp a frame or so after the last.
  for (uint32_t walked = 0; walked < fEntries; ++walked) {
    const uint32_t next = Wrap(int64_t{r} + 1);
    const uint32_t stamp = Stamp(next);
    if (stamp == current || stamp - current >= kMidiFreshLimit) break;
    r = next;
    current = stamp;
    const uint8_t* data = ReceiveEntry(r) + kDataOffset;
    if ((data[kMidiFlag] & 1) && n < kMidiPollLimit) bytes[n++] = data[kMidiByte];
  }
  fMidiRead = r;
  if (!n) return;
  const uint32_t port = fModel ? fModel->GetDeviceId() : 0;
  if (fMidiSink) fMidiSink(fMidiSinkContext, port, bytes, n);
  else if (fHoster && fModel) fHoster->PostMidiBytes(port, bytes, n);
}

void IOManagerThunderbolt::SyncStep() {
  if (!fModel || !fTimecode) return;
  const uint32_t rate = RateHz(GetRateCode());
  // 1. No timecode at the unit for half a second.
  if (fModel->GetModeByte() == 0) {
    fUnlockedFrames += fChunk;
    if (fUnlockedFrames >= rate / 2) {
      fModel->RequestEngineReset(0);
      fSyncActive = false;
      fPreviousChunkCount = fLastTick;
      return;
    }
  }
  ThunderboltClock* clock = fProvider ? fProvider->Clock() : nullptr;
  auto busTimeOf = [clock](uint32_t count, uint32_t* cycle, uint64_t* ticks) {
    const FixedPoint64 t = clock ? clock->CycleTimeForDeviceCount(count) : FixedPoint64();
    const uint64_t raw = static_cast<uint64_t>(t.Raw());
    *cycle = static_cast<uint32_t>((raw >> 32) % kCyclesPerSecond);
    *ticks = ((raw & 0xFFFFFFFFull) * kTicksPerCycle) >> 32;
  };
  if (!fSyncActive) {
    // 2. The stamps start one chunk and a period ahead.
    busTimeOf((fPeriodsPerChunk + 1) * fTicksPerPeriod + fLastTick, &fAccCycle, &fAccTicks);
    fStampPeriod = kCyclesPerSecond * kTicksPerCycle / rate;
    fSyncActive = true;
  } else {
    // 3. By the reader's input.
    const uint32_t mode = fTimecode->ReaderMode();
    if (mode == 2) {
      for (uint32_t i = 0; i < fChunk; ++i) fTimecode->CountSample(false);
    } else {
      fTimecode->ApplySettings();
      uint32_t cycle = 0, previousCycle = 0;
      uint64_t ticks = 0, previousTicks = 0;
      busTimeOf(fPreviousChunkCount, &previousCycle, &previousTicks);
      busTimeOf(fLastTick, &cycle, &ticks);
      int64_t cycles = static_cast<int64_t>(cycle) - previousCycle;
      if (cycles < 0) cycles += kCyclesPerSecond;
      const uint64_t span = cycles * kTicksPerCycle + ticks - previousTicks;
      const uint64_t framePeriod = span / (fChunk ? fChunk : 1);
      uint32_t runCycle = previousCycle;
      uint64_t runTicks = previousTicks;
      auto advance = [&](uint64_t by) {
        runTicks += by;
        while (runTicks >= kTicksPerCycle) {
          runTicks -= kTicksPerCycle;
          runCycle = (runCycle + 1) % kCyclesPerSecond;
        }
      };
      const uint32_t first = Wrap(int64_t{fPeriodStart} - fChunk);
      if (mode == 1) {
        SMPTEReader& reader = fTimecode->Reader();
        reader.KeepLastSamples();
        const uint32_t offset = kDataOffset + fLayout->layout.inputExtra + 3 * fTimecode->ReaderChannel();
        for (uint32_t i = 0; i < fChunk; i += fMultiplier) {
          const uint8_t* s = ReceiveEntry(Wrap(int64_t{first} + i)) + offset;
          reader.PushSample((runCycle << 12) | static_cast<uint32_t>(runTicks >> 16),
                            static_cast<int16_t>((s[0] << 8) | s[1]));
          advance(framePeriod * fMultiplier);
        }
        reader.ProcessSamples(fTimecode, static_cast<uint32_t>(framePeriod * fMultiplier));
      } else {
        for (uint32_t i = 0; i < fChunk; ++i) {
          const uint8_t* data = ReceiveEntry(Wrap(int64_t{first} + i)) + kDataOffset;
          const uint16_t word = static_cast<uint16_t>(data[0] | (data[1] << 8));
          if (word & 0x1000)
            fTimecode->EdgeInput((word >> 1) & 0x7FF, runCycle << 12, static_cast<uint32_t>(runTicks),
                                 static_cast<uint32_t>(framePeriod));
          fTimecode->CountSample(false);
          advance(framePeriod);
        }
      }
    }
    // The stamp period follows the reader's; faster while it is not locked.
    const int64_t average = fTimecode->AveragePeriod();
    const int64_t difference = average - static_cast<int64_t>(fStampPeriod);
    if (average > 0) fStampPeriod += static_cast<uint64_t>(fTimecode->StateClass() == 1 ? difference >> 6 : difference >> 3);
    const uint32_t from = Wrap(int64_t{fPeriodStart} + fChunk);
    for (uint32_t i = 0; i < fChunk; ++i) {
      const FixedPoint64 at = FixedPoint64::FromRaw((int64_t{fAccCycle} << 32) |
                                              static_cast<int64_t>((fAccTicks << 32) / kTicksPerCycle));
      const uint32_t count = (clock ? clock->DeviceCountForCycleTime(at) : 0) | 1u;
      std::memcpy(TransmitEntry(Wrap(int64_t{from} + i)), &count, 4);
      fAccTicks += fStampPeriod;
      while (fAccTicks >= kTicksPerCycle) {
        fAccTicks -= kTicksPerCycle;
        fAccCycle = (fAccCycle + 1) % kCyclesPerSecond;
      }
    }
  }
  // 4.
  fPreviousChunkCount = fLastTick;
}
