#include "hardware/pcie/ThunderboltUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hardware/firewire/SignalSources.h"
#include "platform/win32/clock.h"

namespace hardware {

namespace {

constexpr uint32_t kWindowBytes = 0x1000;
constexpr uint32_t kDoorbell = 0x000;
constexpr uint32_t kCommandAddress = 0x404;
constexpr uint32_t kMessageAddress = 0x408;
constexpr uint32_t kTimingAddress = 0x40C;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr uint32_t kElementBytes = 16;
constexpr uint32_t kPage = 4096;
constexpr uint32_t kHighFlag = 0x2000;
constexpr uint32_t kMidiByte = 3;
constexpr uint32_t kMidiFlag = 4;
// Frames the rings carry ahead of the timing entries at most in one step
// while no timing entries are wanted.
constexpr uint64_t kDmaStep = 64;

uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutSample(uint8_t* p, int32_t sample) {
  const uint32_t v = static_cast<uint32_t>(sample) & 0xFFFFFF;
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}
int32_t GetSample(const uint8_t* p) {
  int32_t v = (int32_t(p[0]) << 16) | (p[1] << 8) | p[2];
  return v & 0x800000 ? v - 0x1000000 : v;
}
// Inputs and outputs from data byte 8, as many as the 120 bytes hold.
StreamLayout PlainLayout() {
  StreamLayout l;
  l.sendSampleOffset = l.listenSampleOffset = 8;
  l.inputs = l.outputs = (ThunderboltUnit::kFrameDataBytes - 8) / 3;
  return l;
}
constexpr uint32_t kEdgeFlag = 0x1000;
uint32_t GetBig32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

}  // namespace

ThunderboltUnit::ThunderboltUnit(std::string name, uint64_t serial, uint32_t product, uint32_t firmware)
    : PcieUnit(std::move(name),
               Identity{0x5A52, static_cast<uint16_t>(product), 0x5A52, static_cast<uint16_t>(product), 1, 0x040100},
               serial) {
  fRegisters = {{kRegFirmware, firmware}, {kRegProduct, product}, {kRegUnitId, static_cast<uint32_t>(serial)}};
  fLayout = PlainLayout();
}

ThunderboltUnit::ThunderboltUnit(std::string name, const Identity& identity, uint64_t serial, uint32_t firmware)
    : PcieUnit(std::move(name), identity, serial) {
  fRegisters = {{kRegFirmware, firmware}, {kRegProduct, identity.subsystemId}, {kRegUnitId, static_cast<uint32_t>(serial)}};
  fLayout = PlainLayout();
}

void ThunderboltUnit::SetBlockHandler(BlockHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fBlockHandler = std::move(handler);
}

void ThunderboltUnit::SetWriteHook(WriteHook hook) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fWriteHook = std::move(hook);
}

void ThunderboltUnit::SetFrameHooks(FrameHooks hooks) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fFrameHooks = std::move(hooks);
}

void ThunderboltUnit::SetFrameLayout(std::function<StreamLayout(uint32_t rate)> layoutFor) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fLayoutFor = std::move(layoutFor);
  PrepareFrames();
}

bool ThunderboltUnit::SetSignalSources(std::vector<std::string> sources) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fSourceWords = std::move(sources);
  PrepareFrames();
  return !fSources || fSources->SourceError().empty();
}

bool ThunderboltUnit::SetTimecodeSource(const std::string& word) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const bool had = fTimecode != nullptr;
  fTimecode.reset();
  bool known = word.empty();
  for (uint32_t fps : {24u, 25u, 30u})
    if (word == "ltc:" + std::to_string(fps)) {
      fTimecode = std::make_shared<LtcSignal>(fRate, fps, 0.5);
      known = true;
    }
  if (fTimecode) fTimecodeWired = true;
  if (fTimecodeWired && had != (fTimecode != nullptr)) fStatusDue = true;
  return known;
}

uint32_t ThunderboltUnit::StateWord() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return 0x2u | (fTimecode ? 0x8u : 0u);
}

void ThunderboltUnit::PrepareFrames() {
  fLayout = fLayoutFor ? fLayoutFor(fRate) : PlainLayout();
  // Samples stay inside the data area.
  const auto fit = [](uint32_t offset, uint32_t count) {
    return offset >= kFrameDataBytes ? 0u : std::min(count, (kFrameDataBytes - offset) / 3);
  };
  fLayout.inputs = fit(fLayout.sendSampleOffset, fLayout.inputs);
  fLayout.outputs = fit(fLayout.listenSampleOffset, fLayout.outputs);
  fSources.reset();
  if (fTimecode && fTimecode->FramesPerSecond() != 0)
    fTimecode = std::make_shared<LtcSignal>(fRate, fTimecode->FramesPerSecond(), 0.5);
  if (fSourceWords.empty()) return;
  // The sources' formulas and files, at the unit's rate (the streams'
  // FireWire timing is not used).
  fSources = std::make_unique<UnitStreams>(0, fLayout, fRate, 8, 0.0);
  fSources->SetSources(fSourceWords);
}

std::vector<PcieUnit::Bar> ThunderboltUnit::Bars() const {
  return {{Bar::Kind::kMemory, kWindowBytes}, {Bar::Kind::kMemory, kWindowBytes}};
}

uint32_t ThunderboltUnit::Register(uint32_t address) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (const auto& [a, v] : fRegisters)
    if (a == address) return v;
  return 0;
}

void ThunderboltUnit::SetRegister(uint32_t address, uint32_t value) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (auto& [a, v] : fRegisters)
    if (a == address) {
      v = value;
      return;
    }
  fRegisters.emplace_back(address, value);
}

void ThunderboltUnit::SetFault(Fault fault, int count) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fFault = fault;
  fFaultCount = count;
}

uint32_t ThunderboltUnit::ReadBar(uint32_t bar, uint32_t offset, uint32_t) {
  if (bar != 0 || offset >= kWindowBytes) return 0;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fWindow[offset / 4];
}

void ThunderboltUnit::WriteBar(uint32_t bar, uint32_t offset, uint32_t, uint32_t value) {
  bool raise = false;
  bool due = false;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (bar == 1) {
      if (offset != 0) return;
      ++fAcks;
      fAsserted = false;
      if (fPendingWhileAsserted) {
        // The line is still asserted for what came in meanwhile.
        fPendingWhileAsserted = false;
        fAsserted = true;
        raise = true;
      }
    } else {
      if (offset >= kWindowBytes) return;
      fWindow[offset / 4] = value;
      // A ring given anew starts at its first slot.
      if (offset == kMessageAddress) fMessageSlot = 0;
      if (offset == kTimingAddress) fTimingSlot = 0;
      if (offset == kDoorbell) {
        ++fDoorbells;
        fDoorbellLength = value;
        fDoorbellAt = platform::Clock::Now();
        due = true;
      }
    }
  }
  if (raise) {
    ++fRaised;
    if (Host* host = GetHost()) host->RaiseInterrupt();
  }
  // Outside the unit's lock: the bus asks NextDue under its own.
  if (due)
    if (Host* host = GetHost()) host->WorkDue();
}

uint8_t* ThunderboltUnit::Page(uint32_t address, uint32_t length) const {
  Host* host = GetHost();
  if (!host || address == 0) return nullptr;
  return static_cast<uint8_t*>(host->Dma(address, length));
}

int64_t ThunderboltUnit::FrameTime(uint64_t frame) const {
  // The unit's clock runs fast by the drift: its frames come sooner.
  const double seconds = static_cast<double>(frame) / fRate / (1.0 + fDriftPpm * 1e-6);
  return fEpoch + static_cast<int64_t>(std::ceil(seconds * kTicksPerSecond));
}

uint64_t ThunderboltUnit::FirstFrameFrom(int64_t now) const {
  if (now <= fEpoch) return 0;
  auto frame = static_cast<uint64_t>(static_cast<double>(now - fEpoch) / kTicksPerSecond * (1.0 + fDriftPpm * 1e-6) * fRate);
  while (frame > 0 && FrameTime(frame - 1) >= now) --frame;
  while (FrameTime(frame) < now) ++frame;
  return frame;
}

uint32_t ThunderboltUnit::CountOfFrame(uint64_t frame) const {
  return fCountBase + static_cast<uint32_t>(frame * kCountsPerSecond / fRate);
}

uint32_t ThunderboltUnit::CountAt(int64_t now) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const double seconds = static_cast<double>(now - fEpoch) / kTicksPerSecond * (1.0 + fDriftPpm * 1e-6);
  return fCountBase + static_cast<uint32_t>(static_cast<int64_t>(seconds * kCountsPerSecond));
}

uint32_t ThunderboltUnit::IntervalFrames() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const uint32_t v = fFlags >> 16;
  if (v == 0xFFFF || !(fControl & 2)) return 0;
  const uint32_t multiplier = fRate >= 176400 ? 4 : fRate >= 88200 ? 2 : 1;
  return (v + 1) * ((fFlags & 1) ? 64 : 48) * multiplier;
}

bool ThunderboltUnit::Running() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return (fControl & 1) != 0;
}

bool ThunderboltUnit::DmaRunning() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fDma;
}

int64_t ThunderboltUnit::NextDue() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  int64_t due = fDoorbellAt;
  const uint32_t v = fFlags >> 16;
  if ((fControl & 3) == 3 && v != 0xFFFF) due = std::min(due, FrameTime(fNextTimingFrame));
  else if (fDma) due = std::min(due, FrameTime(fDmaFrame + kDmaStep));
  return due;
}

void ThunderboltUnit::Advance(int64_t now) {
  bool raise = false;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (fDoorbellAt <= now) {
      RunCommand(now);
      raise = true;
    }
    const uint32_t v = fFlags >> 16;
    if ((fControl & 3) == 3 && v != 0xFFFF) {
      const uint32_t multiplier = fRate >= 176400 ? 4 : fRate >= 88200 ? 2 : 1;
      const uint64_t interval = uint64_t(v + 1) * ((fFlags & 1) ? 64 : 48) * multiplier;
      while (FrameTime(fNextTimingFrame) <= now) {
        RunFrames(FrameTime(fNextTimingFrame));
        PostTiming(CountOfFrame(fNextTimingFrame));
        if (fStatusDue) {
          fStatusDue = false;
          PostStatusWord(StateWord());
        }
        fNextTimingFrame += interval;
        raise = true;
      }
    } else if (fDma) {
      RunFrames(now);
    }
  }
  if (raise) Interrupt();
}

void ThunderboltUnit::Interrupt() {
  bool raise = true;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fLatched) {
      // A level line stays asserted until the host acknowledges it.
      if (fAsserted) {
        fPendingWhileAsserted = true;
        raise = false;
      } else {
        fAsserted = true;
      }
    }
  }
  if (!raise) return;
  ++fRaised;
  if (Host* host = GetHost()) host->RaiseInterrupt();
}

void ThunderboltUnit::RunCommand(int64_t now) {
  const uint32_t length = std::min(fDoorbellLength, kCommandBytes);
  fDoorbellAt = INT64_MAX;
  const uint8_t* c = Page(fWindow[kCommandAddress / 4], kCommandBytes);
  if (!c || length < 2) return;
  fCommands.push_back(Command{std::vector<uint8_t>(c, c + length)});
  const uint8_t sequence = c[0];
  const uint8_t kind = c[1];
  uint8_t reply[12] = {};
  uint32_t replyLength = 0;
  if (kind == 4 && length >= 6) {
    const uint32_t address = Get32(c + 2);
    uint32_t value = 0;
    for (const auto& [a, v] : fRegisters)
      if (a == address) value = v;
    reply[1] = 6;
    Put32(reply + 4, address);
    Put32(reply + 8, value);
    replyLength = 12;
  } else if (kind == 0 && length >= 12) {
    const uint32_t address = Get32(c + 4);
    WriteRegister(address, Get32(c + 8), now);
    reply[1] = 2;
    Put32(reply + 3, address);
    replyLength = 7;
  } else if (kind == 1 && length >= 8) {
    const uint32_t n = std::min<uint32_t>(c[2], length - 8);
    const uint32_t address = Get32(c + 4);
    const uint8_t* data = c + 8;
    if (address == kRegStreamControl && n >= 8) WriteStreamControl(Get32(data), Get32(data + 4), now);
    else if (address == kRegReceiveTable && n >= 8) fRxTable = (uint64_t(Get32(data)) << 32) | Get32(data + 4);
    else if (address == kRegTransmitTable && n >= 8) fTxTable = (uint64_t(Get32(data)) << 32) | Get32(data + 4);
    else if (fBlockHandler && !fBlockHandler(address, data, n)) return;
    reply[1] = 2;
    Put32(reply + 3, address);
    replyLength = 7;
  } else {
    return;
  }
  if (fFaultCount > 0 && fFault != Fault::kNone) {
    const Fault fault = fFault;
    if (--fFaultCount == 0) fFault = Fault::kNone;
    if (fault == Fault::kNoReply) return;
    reply[0] = static_cast<uint8_t>((sequence + 1) & 0x7F);
  } else {
    reply[0] = sequence;
  }
  PostMessage(reply, replyLength);
}

void ThunderboltUnit::WriteRegister(uint32_t address, uint32_t value, int64_t now) {
  switch (address) {
    case kRegReceiveTableLength:
      fRxTableLength = value;
      break;
    case kRegTransmitTableLength:
      fTxTableLength = value;
      break;
    case kRegDmaStart2:
      StartDma(now);
      break;
    case kRegDmaStop1:
    case kRegDmaStop2:
      fDma = false;
      break;
    case kRegDeviceStop:
      fDma = false;
      fControl = 0;
      break;
    case kRegConfigWord: {
      constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
      const uint32_t code = (value & 0x700) >> 8;
      if (code >= 6) break;
      if (fDma) fPendingRate = kRates[code];
      else ApplyRate(kRates[code], now);
      break;
    }
    default:
      break;
  }
  bool found = false;
  for (auto& [a, v] : fRegisters)
    if (a == address) {
      v = value;
      found = true;
      break;
    }
  if (!found) fRegisters.emplace_back(address, value);
  if (fWriteHook) fWriteHook(address, value);
}

void ThunderboltUnit::WriteStreamControl(uint32_t flags, uint32_t control, int64_t now) {
  const bool wasTiming = (fControl & 3) == 3 && (fFlags >> 16) != 0xFFFF;
  const uint32_t previousInterval = fFlags >> 16;
  const uint32_t previousFlags = fFlags;
  if (!(fControl & 1) && (control & 1)) {
    // Starting: the unit's clock and frames begin now.
    fEpoch = now;
    fNextTimingFrame = 0;
    if (fTimecodeWired) fStatusDue = true;
  }
  fFlags = flags;
  fControl = control;
  const bool timing = (fControl & 3) == 3 && (fFlags >> 16) != 0xFFFF;
  if (timing && (!wasTiming || (flags >> 16) != previousInterval || (flags & 1) != (previousFlags & 1))) {
    // The first entry comes one interval after timing was asked for (or
    // the interval changed).
    const uint32_t multiplier = fRate >= 176400 ? 4 : fRate >= 88200 ? 2 : 1;
    const uint64_t interval = uint64_t((fFlags >> 16) + 1) * ((fFlags & 1) ? 64 : 48) * multiplier;
    fNextTimingFrame = FirstFrameFrom(now) + interval;
  }
}

void ThunderboltUnit::PostMessage(const uint8_t* bytes, uint32_t length) {
  uint8_t* ring = Page(fWindow[kMessageAddress / 4], kMessageEntries * kMessageEntryBytes);
  if (!ring) return;
  uint8_t* slot = ring + fMessageSlot * kMessageEntryBytes;
  fMessageSlot = (fMessageSlot + 1) % kMessageEntries;
  // Body first, the sequence byte last: the host takes a slot whose
  // sequence changed as complete.
  std::memset(slot + 1, 0, kMessageEntryBytes - 1);
  std::memcpy(slot + 1, bytes + 1, std::min(length, kMessageEntryBytes) - 1);
  __atomic_store_n(slot, bytes[0], __ATOMIC_RELEASE);
}

void ThunderboltUnit::PostTiming(uint32_t count) {
  uint8_t* ring = Page(fWindow[kTimingAddress / 4], kTimingEntries * kTimingEntryBytes);
  if (!ring) return;
  uint8_t* slot = ring + fTimingSlot * kTimingEntryBytes;
  fTimingSlot = (fTimingSlot + 1) % kTimingEntries;
  Put32(slot + 4, 2);
  Put32(slot + 8, count);
  fTimingSequence = static_cast<uint8_t>(fTimingSequence + 1);
  __atomic_store_n(slot, fTimingSequence, __ATOMIC_RELEASE);
  fLastTimingCount = count;
  ++fTimingPosted;
}

void ThunderboltUnit::PostStatusWord(uint32_t value) {
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    uint8_t m[12] = {};
    m[0] = static_cast<uint8_t>(0x80 | (fStatusSequence++ & 0x7F));
    m[1] = 0;
    Put32(m + 4, 4);
    Put32(m + 8, value);
    PostMessage(m, sizeof m);
  }
  Interrupt();
}

void ThunderboltUnit::PostStatusBlock(const uint8_t* data, uint32_t length, uint32_t claimed) {
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    uint8_t m[kMessageEntryBytes] = {};
    length = std::min(length, kMessageEntryBytes - 8);
    m[0] = static_cast<uint8_t>(0x80 | (fStatusSequence++ & 0x7F));
    m[1] = 1;
    const uint16_t field = static_cast<uint16_t>(claimed ? claimed : length);
    std::memcpy(m + 2, &field, 2);
    Put32(m + 4, 8);
    std::memcpy(m + 8, data, length);
    PostMessage(m, length + 8);
  }
  Interrupt();
}

std::vector<ThunderboltUnit::Command> ThunderboltUnit::Commands() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fCommands;
}

// ---- frame rings ----

ThunderboltUnit::TableWalk ThunderboltUnit::Walk(uint64_t address, uint32_t length) const {
  TableWalk walk;
  Host* host = GetHost();
  if (!host || address == 0) return walk;
  const uint64_t first = address;
  uint32_t blockLength = length & 0x1FFF;
  // A table of a few thousand blocks at most; a longer chain is a loop
  // that never closes.
  for (int guard = 0; guard < 4096; ++guard) {
    if (blockLength < kElementBytes || blockLength % kElementBytes) return walk;
    if (address / kPage != (address + blockLength - 1) / kPage) walk.blockCrossesPage = true;
    const auto* block = static_cast<const uint8_t*>(host->Dma64(address, blockLength));
    if (!block) return walk;
    const uint32_t elements = blockLength / kElementBytes;
    walk.elementsPerBlock.push_back(elements - 1);
    for (uint32_t e = 1; e < elements; ++e) {
      const uint8_t* el = block + e * kElementBytes;
      const uint32_t word = GetBig32(el + 4);
      const uint64_t a = (uint64_t(GetBig32(el + 8)) << 32) | GetBig32(el + 12);
      walk.segments.push_back(Segment{a, word & 0x1FFF, (word & kHighFlag) != 0});
    }
    const uint32_t nextLength = GetBig32(block + 4) & 0x1FFF;
    const uint64_t next = (uint64_t(GetBig32(block + 8)) << 32) | GetBig32(block + 12);
    if (next == first) {
      walk.closed = true;
      walk.ok = true;
      return walk;
    }
    address = next;
    blockLength = nextLength;
  }
  return walk;
}

ThunderboltUnit::TableWalk ThunderboltUnit::ReceiveTable() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fRx;
}

ThunderboltUnit::TableWalk ThunderboltUnit::TransmitTable() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fTx;
}

void ThunderboltUnit::ApplyRate(uint32_t hz, int64_t now) {
  fPendingRate = 0;
  if (hz == fRate) return;
  // The count runs on through the change; frames and timing entries start
  // again from now at the new rate.
  fCountBase = CountAt(now);
  fEpoch = now;
  fRate = hz;
  const uint32_t v = fFlags >> 16;
  fNextTimingFrame = 0;
  if ((fControl & 3) == 3 && v != 0xFFFF) {
    const uint32_t multiplier = fRate >= 176400 ? 4 : fRate >= 88200 ? 2 : 1;
    fNextTimingFrame = uint64_t(v + 1) * ((fFlags & 1) ? 64 : 48) * multiplier;
  }
  PrepareFrames();
}

uint32_t ThunderboltUnit::SampleRate() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fRate;
}

void ThunderboltUnit::StartDma(int64_t now) {
  fRx = Walk(fRxTable, fRxTableLength);
  fTx = Walk(fTxTable, fTxTableLength);
  if (!fRx.ok || !fTx.ok) return;
  if (fPendingRate) ApplyRate(fPendingRate, now);
  fDma = true;
  fRingIndex = 0;
  PrepareFrames();
  // The rings start at the clock's next frame.
  fDmaFrame = FirstFrameFrom(now);
}

uint8_t* ThunderboltUnit::FrameEntry(const TableWalk& walk, uint64_t index, uint8_t* scratch, bool* split) const {
  Host* host = GetHost();
  *split = false;
  uint64_t total = 0;
  for (const auto& s : walk.segments) total += s.length;
  const uint64_t entries = total / kFrameEntryBytes;
  if (!host || entries == 0) return nullptr;
  uint64_t offset = (index % entries) * kFrameEntryBytes;
  uint32_t copied = 0;
  for (const auto& s : walk.segments) {
    if (offset >= s.length) {
      offset -= s.length;
      continue;
    }
    const uint32_t n = std::min<uint32_t>(s.length - static_cast<uint32_t>(offset), kFrameEntryBytes - copied);
    auto* p = static_cast<uint8_t*>(host->Dma64(s.address + offset, n));
    if (!p) return nullptr;
    if (copied == 0 && n == kFrameEntryBytes) return p;
    *split = true;
    std::memcpy(scratch + copied, p, n);
    copied += n;
    offset = 0;
    if (copied == kFrameEntryBytes) return scratch;
  }
  return nullptr;
}

void ThunderboltUnit::PutFrameEntry(const TableWalk& walk, uint64_t index, const uint8_t* entry) {
  Host* host = GetHost();
  uint64_t total = 0;
  for (const auto& s : walk.segments) total += s.length;
  const uint64_t entries = total / kFrameEntryBytes;
  if (!host || entries == 0) return;
  uint64_t offset = (index % entries) * kFrameEntryBytes;
  uint32_t done = 0;
  for (const auto& s : walk.segments) {
    if (offset >= s.length) {
      offset -= s.length;
      continue;
    }
    const uint32_t n = std::min<uint32_t>(s.length - static_cast<uint32_t>(offset), kFrameEntryBytes - done);
    auto* p = static_cast<uint8_t*>(host->Dma64(s.address + offset, n));
    if (!p) return;
    std::memcpy(p, entry + done, n);
    done += n;
    offset = 0;
    if (done == kFrameEntryBytes) return;
  }
}

void ThunderboltUnit::RunFrames(int64_t until) {
  if (!fDma) return;
  uint8_t scratch[kFrameEntryBytes];
  uint8_t rx[kFrameEntryBytes];
  while (FrameTime(fDmaFrame) <= until) {
    const uint32_t count = CountOfFrame(fDmaFrame);
    // Play the transmit entry of this ring position.
    bool split = false;
    const uint8_t* tx = FrameEntry(fTx, fRingIndex, scratch, &split);
    uint8_t played[kFrameDataBytes] = {};
    if (tx) {
      const uint32_t stamp = Get32(tx);
      if (stamp & 1) {
        // Signed distance of the stamp from the frame's own count.
        const int32_t late = static_cast<int32_t>(count - stamp);
        if (late > static_cast<int32_t>(kCountsPerSecond / fRate)) ++fLate;
        else ++fPlayed;
      } else {
        ++fUnstamped;
      }
      std::memcpy(played, tx + 8, kFrameDataBytes);
      if (played[kMidiFlag] & 1) fMidiOut.push_back(played[kMidiByte]);
      if (fFrameHooks.heard && fLayout.outputs) {
        // The model's mix joins the host's outputs before they are heard.
        int32_t outputs[kFrameDataBytes / 3];
        int32_t inputs[kFrameDataBytes / 3] = {};
        for (uint32_t c = 0; c < fLayout.outputs; ++c) outputs[c] = GetSample(played + fLayout.listenSampleOffset + 3 * c);
        const uint32_t inputCount = fSources ? fLayout.inputs : 0;
        for (uint32_t c = 0; c < inputCount; ++c) inputs[c] = fSources->InputSample(c, fDmaFrame);
        fFrameHooks.heard(fDmaFrame, inputs, inputCount, outputs, fLayout.outputs);
        for (uint32_t c = 0; c < fLayout.outputs; ++c) PutSample(played + fLayout.listenSampleOffset + 3 * c, outputs[c]);
      }
      for (size_t c = 0; c < fCaptured.size(); ++c) {
        if (fCaptured[c].size() >= fCaptureLimit) continue;
        if (fCaptureOffset + 3 * c + 3 > kFrameDataBytes) break;
        const uint8_t* s = played + fCaptureOffset + 3 * c;
        int32_t v = (int32_t(s[0]) << 16) | (s[1] << 8) | s[2];
        if (v & 0x800000) v -= 0x1000000;
        fCaptured[c].push_back(v);
      }
    }
    // Capture: the loopback of what was played, or a counter per channel.
    std::memset(rx, 0, sizeof rx);
    Put32(rx, count);
    uint8_t* data = rx + 8;
    int32_t inputs[kFrameDataBytes / 3] = {};
    if (fSources) {
      for (uint32_t c = 0; c < fLayout.inputs; ++c) {
        inputs[c] = fSources->InputSample(c, fDmaFrame);
        PutSample(data + fLayout.sendSampleOffset + 3 * c, inputs[c]);
      }
    } else if (fLoopback) {
      std::memcpy(data, played, kFrameDataBytes);
    } else {
      for (uint32_t c = 0; c < (kFrameDataBytes - 8) / 3; ++c) {
        const uint32_t v = (static_cast<uint32_t>(fDmaFrame) * 256 + c) & 0xFFFFFF;
        data[8 + 3 * c] = static_cast<uint8_t>(v >> 16);
        data[9 + 3 * c] = static_cast<uint8_t>(v >> 8);
        data[10 + 3 * c] = static_cast<uint8_t>(v);
      }
    }
    if (fCounterAt >= 0 && fCounterAt + 3 <= static_cast<int>(kFrameDataBytes)) {
      const uint32_t v = static_cast<uint32_t>(fDmaFrame) & 0xFFFFFF;
      data[fCounterAt] = static_cast<uint8_t>(v >> 16);
      data[fCounterAt + 1] = static_cast<uint8_t>(v >> 8);
      data[fCounterAt + 2] = static_cast<uint8_t>(v);
    }
    data[kMidiByte] = 0;
    data[kMidiFlag] = 0;
    if (!fMidiIn.empty()) {
      data[kMidiByte] = fMidiIn.front();
      data[kMidiFlag] = 1;
      fMidiIn.pop_front();
    }
    if (fTimecode) {
      // The timecode input's word replaces whatever the loopback put there.
      uint16_t word = 0;
      double fraction = 0;
      if (fTimecode->TransitionIn(fDmaFrame, &fraction)) {
        const double halfTicks = std::round(fraction * 49152000.0 / fRate);
        word = static_cast<uint16_t>(kEdgeFlag | static_cast<uint32_t>(std::clamp(halfTicks, 0.0, 2047.0)) << 1);
        ++fEdges;
      }
      data[0] = static_cast<uint8_t>(word);
      data[1] = static_cast<uint8_t>(word >> 8);
    }
    if (fFrameHooks.talked) fFrameHooks.talked(fDmaFrame, inputs, fSources ? fLayout.inputs : 0, data, kFrameDataBytes);
    PutFrameEntry(fRx, fRingIndex, rx);
    ++fRingIndex;
    ++fDmaFrame;
  }
}

std::vector<uint8_t> ThunderboltUnit::MidiOut() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fMidiOut;
}

void ThunderboltUnit::SendMidi(uint8_t byte) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fMidiIn.push_back(byte);
}

void ThunderboltUnit::CaptureOutputs(uint32_t channels, size_t limit, uint32_t dataOffset) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fCaptureOffset = dataOffset;
  fCaptured.assign(channels, {});
  fCaptureLimit = limit;
}

std::vector<int32_t> ThunderboltUnit::Captured(uint32_t channel) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return channel < fCaptured.size() ? fCaptured[channel] : std::vector<int32_t>{};
}

void ThunderboltUnit::ChangeOnPanel(uint32_t address, uint32_t mask, uint32_t bits) {
  SetRegister(address, (Register(address) & ~mask) | (bits & mask));
  PostStatusWord(kPollRequestWord);
}

}  // namespace hardware

