#include "hardware/pcivideo/PciVideoCard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "hardware/decks/NinePinDeck.h"
#include "hardware/firewire/SignalSources.h"
#include "platform/win32/clock.h"

namespace hardware {

namespace {

constexpr uint32_t kRegisterEnable = 1024;
constexpr uint32_t kRegisterPage = 1028;
constexpr uint32_t kRegisterRing = 1032;
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kRecordBytes = 32;
constexpr uint32_t kSlots = 16;
constexpr uint32_t kSinkFrames = 64;
// Machine ticks (100 ns) between two parts of a serial reply.
constexpr int64_t kSerialTick = 10'000;
// How far ahead the firmware looks when it has nothing scheduled: the bus
// asks again soon in real time, so a command in the mailbox is seen.
constexpr int64_t kIdleLook = 10'000'000;
constexpr uint32_t kRates[4] = {44100, 48000, 88200, 96000};
constexpr int64_t kFramePeriodNs[8] = {41708375, 41666666, 40000000, 33366700, 33333333, 20000000, 16683350, 16666666};

uint32_t LoadBig(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
constexpr uint64_t kCaptureFrames = 1u << 19;

}  // namespace

PciVideoCard::PciVideoCard(std::string name, uint32_t model, uint64_t serial, uint32_t busNumber, bool levelTriggered)
    : PcieUnit(std::move(name), Identity{kVendorId, kDeviceId, kVendorId, static_cast<uint16_t>(model), 1, 0x040000},
               serial),
      fModel(model),
      fBusNumber(busNumber),
      fLevel(levelTriggered) {
  // Status and capability list, the PCI Express capability (version 2,
  // endpoint) with maximum read request 512 and both ASPM states on.
  const uint8_t status[2] = {0x10, 0x00};
  PresetConfig(0x06, status, 2);
  const uint8_t pointer = kCapability;
  PresetConfig(0x34, &pointer, 1);
  const uint8_t capability[4] = {0x10, 0x00, 0x02, 0x00};
  PresetConfig(kCapability, capability, 4);
  SetMaxReadRequestCode(2);
  const uint8_t link[2] = {0x03, 0x00};
  PresetConfig(kCapability + 0x10, link, 2);
  fKeys[0] = {model, 0, 0, 0};
  fKeys[96] = {0x13, 0, 0, 0};
  fKeys[164] = {0, 0, 0, 0};
  SetFactoryDefaults();
}

void PciVideoCard::SetFactoryDefaults() {
  fKeys[76] = {kBootLoaderVersion, 0, 0, 0};
  fKeys[0x2000001] = {1u << 8, 0, 0, 0};
  // A card leaves the factory running 486i at 29.97 from its first input,
  // a format it can put out, with colour correction neutral in both
  // directions: slope and power 1.0, offset 0 on every channel, saturation
  // 1.0 (4096) in the capture (low) and playback (high) fields.
  fKeys[kFormatWordKey] = {kFactoryFormat, 0, 0, 0};
  constexpr uint32_t kOne = 0x3F800000u;  // 1.0f
  for (uint32_t key : {kCaptureSlopeKey, kCapturePowerKey, kPlaybackSlopeKey, kPlaybackPowerKey})
    fKeys[key] = {kOne, kOne, kOne, 0};
  for (uint32_t key : {kCaptureOffsetKey, kPlaybackOffsetKey}) fKeys[key] = {0, 0, 0, 0};
  fKeys[kSaturationKey] = {kUnitSaturation, kUnitSaturation, 0, 0};
}

std::vector<PcieUnit::Bar> PciVideoCard::Bars() const {
  return {Bar{Bar::Kind::kMemory, kPageBytes}, Bar{Bar::Kind::kMemory, kPageBytes}};
}

uint32_t PciVideoCard::ReadBar(uint32_t bar, uint32_t offset, uint32_t) {
  std::lock_guard<std::mutex> lock(fLock);
  if (fFault == Fault::kPulled) return 0xFFFFFFFFu;
  if (bar == 0 && offset == kRegisterEnable) return fEnabled ? 1 : 0;
  if (bar == 0 && offset == kRegisterPage) return fPageBus;
  if (bar == 0 && offset == kRegisterRing) return fRingBus;
  return 0;
}

void PciVideoCard::WriteBar(uint32_t bar, uint32_t offset, uint32_t, uint32_t value) {
  std::lock_guard<std::mutex> lock(fLock);
  if (fFault == Fault::kPulled) return;
  if (bar == 1 && offset == 0) {
    fLevelAsserted = false;
    ++fAcks;
    return;
  }
  if (bar != 0) return;
  if (offset == kRegisterEnable) {
    fEnabled = value == 1;
    fSlot = 0;
    fLastCommandSequence = 0;
    fLastSerialSequence = 0;
    if (fEnabled && !(fShutDown && fFault == Fault::kFailedPowerUp)) fShutDown = false;
  } else if (offset == kRegisterPage) {
    fPageBus = value;
  } else if (offset == kRegisterRing) {
    fRingBus = value;
  }
}

uint8_t* PciVideoCard::Page(uint32_t offset, uint32_t length) const {
  Host* host = GetHost();
  if (!host || fPageBus == 0) return nullptr;
  return static_cast<uint8_t*>(host->Dma(fPageBus + offset, length));
}

int64_t PciVideoCard::NextDue() const {
  std::lock_guard<std::mutex> lock(fLock);
  if (fFault == Fault::kPulled || !GetHost()) return INT64_MAX;
  // What the firmware does at once it does at the machine's now.
  const int64_t now = std::max<int64_t>(fLastNow, platform::Clock::Now());
  int64_t due = now + kIdleLook;
  if (!fPending.empty()) return now;
  if (fEnabled) {
    const uint8_t* page = Page(0, 32);
    if (page) {
      const uint8_t command = std::atomic_ref<const uint8_t>(page[31]).load(std::memory_order_acquire);
      const uint8_t serial = std::atomic_ref<const uint8_t>(page[29]).load(std::memory_order_acquire);
      if (command != fLastCommandSequence || serial != fLastSerialSequence) return now;
    }
  }
  if (fBurst) due = std::min(due, fLastNow + 1);
  if (!fSerialReply.empty() || !fTimecodes.empty() || !fDeckChunks.empty()) due = std::min(due, fNextSerial);
  due = std::min({due, fNextReport, fNextField});
  return due;
}

uint32_t PciVideoCard::StateFlags() const {
  uint32_t flags = 0;
  if (fFlagA) flags |= 1u << 16;
  if (fFlagB) flags |= 1u << 26;
  if (fAudioClock) flags |= 1u << 27;
  if (!fAudioRunning[1]) flags |= 1u << 28;
  return flags & fReportFlags;
}

void PciVideoCard::Post(const Record& record) { fPending.push_back(record); }

void PciVideoCard::FlushPosts() {
  if (fPending.empty()) return;
  uint8_t* ring = Page(32, kSlots * kRecordBytes);
  if (!ring || !fEnabled) {
    fPending.clear();
    return;
  }
  for (Record r : fPending) {
    r.flags |= StateFlags();
    uint8_t* slot = ring + fSlot * kRecordBytes;
    Store32(slot, r.flags);
    for (int i = 0; i < 4; ++i) Store32(slot + 4 + 4 * i, r.words[i]);
    std::memcpy(slot + 20, r.serial, 8);
    slot[28] = slot[29] = 0;
    slot[30] = r.serialKind;
    fSequence = (fSequence + 1) & 0x7F;
    std::atomic_ref<uint8_t>(slot[31]).store(static_cast<uint8_t>(fSequence | 0x80), std::memory_order_release);
    ++fPosted;
    fSlot = (fSlot + 1) % kSlots;
  }
  fPending.clear();
  fLevelAsserted = fLevel;
  ++fInterrupts;
  if (Host* host = GetHost()) host->RaiseInterrupt();
}

void PciVideoCard::RunCommand(int64_t now) {
  uint8_t* page = Page(0, 32);
  if (!page) return;
  Command c{};
  c.code = Load32(page);
  for (int i = 0; i < 4; ++i) c.args[i] = Load32(page + 4 + 4 * i);
  c.read = page[30] != 0;
  fCommands.push_back(c);
  if (fFault == Fault::kNoAnswer || fShutDown) return;
  if (c.read && std::find(fUnanswered.begin(), fUnanswered.end(), c.code) != fUnanswered.end()) return;
  Record r;
  r.flags = 1;
  const uint32_t code = c.code;
  switch (code) {
    case 0x100010B:
      fReportFlags = c.args[1];
      fReportPeriod = c.args[0] >> 16;
      if (fReportPeriod != 0xFFFF && fReportPeriod != 0 && (fReportFlags & 2)) {
        fNextReport = NextReportAfter(now);
      } else {
        fNextReport = INT64_MAX;
      }
      break;
    case 0x1000001:
    case 0x1000002:
      fProgram[code - 0x1000001] = (uint64_t{c.args[0]} << 32) | c.args[1];
      break;
    case 0x1000101:
    case 0x1000102:
      fAudioProgram[code - 0x1000101] = (uint64_t{c.args[0]} << 32) | c.args[1];
      break;
    case 0x1000103:
    case 0x1000104: {
      const int which = static_cast<int>(code - 0x1000103);
      if (((c.args[0] & 0x2000) != 0) != ((fAudioProgram[which] >> 32) != 0)) ++fFlagViolations;
      fAudioProgramBytes[which] = c.args[0] & 0x1FFF;
      break;
    }
    case 0x1000105:
    case 0x1000106: {
      // 0x1000105 output, 0x1000106 input. The sample clock starts with
      // the first direction started.
      const int which = code == 0x1000105 ? 1 : 0;
      if (!fAudioRunning[0] && !fAudioRunning[1]) {
        fAudioStart = static_cast<double>(CardTime(now));
        fAudioFrames = 0;
      }
      fAudioCursor[which] = Cursor{};
      fAudioCursor[which].block = fAudioProgram[which];
      fAudioCursor[which].blockBytes = fAudioProgramBytes[which];
      fAudioRunning[which] = Fetch(fAudioCursor[which]);
      if (fNextReport != INT64_MAX) fNextReport = NextReportAfter(now);
      break;
    }
    case 0x1000107:
    case 0x1000108:
      fAudioRunning[code == 0x1000107 ? 1 : 0] = false;
      break;
    case 0x1000003:
    case 0x1000004: {
      const int which = static_cast<int>(code - 0x1000003);
      const bool high = (fProgram[which] >> 32) != 0;
      if (((c.args[0] & 0x2000) != 0) != high) ++fFlagViolations;
      fProgramBytes[which] = c.args[0] & 0x1FFF;
      break;
    }
    case 0x1000005:
    case 0x1000006: {
      const int which = static_cast<int>(code - 0x1000005);
      fCapture = which == 0;
      // Each stream starts from the source's first picture.
      fSourceFrame = 0;
      fTrailingAncillary = AncillaryLine{};
      fCursor = Cursor{};
      fCursor.block = fProgram[which];
      fCursor.blockBytes = fProgramBytes[which];
      fVideoRunning = Fetch(fCursor);
      fOutputPipe.clear();
      if (fVideoRunning) {
        fStartedPending = true;
        fSecondFieldNext = false;
        fNextField = now + FramePeriod();
      }
      break;
    }
    case 0x1000007:
    case 0x1000008:
      fVideoRunning = false;
      fNextField = INT64_MAX;
      break;
    case 0x1000009:
      fAudioRunning[0] = fAudioRunning[1] = false;
      fVideoRunning = false;
      fNextField = INT64_MAX;
      fNextReport = INT64_MAX;
      fReportFlags = 0;
      fShutDown = true;
      break;
    default:
      if (CardFlash::Handles(code)) {
        if (c.read) fFlash.Read(code, r.words);
        else fFlash.Write(code, c.args);
      } else if (c.read) {
        auto it = fKeys.find(code);
        if (it != fKeys.end())
          for (int i = 0; i < 4; ++i) r.words[i] = it->second[i];
      } else {
        fKeys[code] = {c.args[0], c.args[1], c.args[2], c.args[3]};
        if (code == 0x2000002 && (c.args[0] & 0x4000)) {
          // Factory defaults: the card forgets what it was told.
          const auto model = fKeys[0];
          fKeys.clear();
          fKeys[0] = model;
          SetFactoryDefaults();
        }
      }
      break;
  }
  Post(r);
  if (fStartedPending) {
    fStartedPending = false;
    Record started;
    started.flags = (1u << 3) & (fReportFlags | 1);
    started.flags |= 1u << 3;
    Post(started);
  }
}

void PciVideoCard::SetFirmwareUpdateMode(bool on) {
  std::lock_guard<std::mutex> lock(fLock);
  fKeys[0][0] = on ? fKeys[0][0] | 0x100u : fKeys[0][0] & ~0x100u;
}

void PciVideoCard::SetUnansweredRead(uint32_t key) {
  std::lock_guard<std::mutex> lock(fLock);
  fUnanswered.push_back(key);
}

void PciVideoCard::ServeSerial(int64_t now) {
  uint8_t* page = Page(0, 32);
  if (!page) return;
  SerialMessage m;
  std::memcpy(&m.message, page + 20, 8);
  m.kind = page[28];
  m.frame = fFrames;
  fSerialSent.push_back(m);
  Record ack;
  ack.flags = 1u << 5;
  Post(ack);
  if (m.kind == 1 && !fSerialScript.empty()) {
    fSerialReply = std::move(fSerialScript);
    fSerialScript.clear();
    fNextSerial = now + kSerialTick;
  } else if (m.kind == 1 && fDeck) {
    uint8_t bytes[8];
    std::memcpy(bytes, &m.message, 8);
    fDeck->Receive(bytes + 1, std::min<uint8_t>(bytes[0], 7), now);
    const bool idle = fSerialReply.empty() && fTimecodes.empty() && fDeckChunks.empty();
    for (std::vector<uint8_t>& chunk : fDeck->TakeOutput()) fDeckChunks.push_back(std::move(chunk));
    if (idle && !fDeckChunks.empty()) fNextSerial = now + kSerialTick;
  }
}

void PciVideoCard::AttachDeck(std::shared_ptr<NinePinDeck> deck) {
  std::lock_guard<std::mutex> lock(fLock);
  fDeck = std::move(deck);
}

std::shared_ptr<NinePinDeck> PciVideoCard::Deck() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fDeck;
}

int64_t PciVideoCard::FramePeriod() const {
  auto it = fKeys.find(48);
  const uint32_t word = it == fKeys.end() ? 0 : it->second[0];
  return kFramePeriodNs[(word >> 12) & 7] / 100;
}

void PciVideoCard::LineRanges(std::vector<std::pair<uint32_t, uint32_t>>* ranges) const {
  ranges->clear();
  auto valid = fKeys.find(84);
  auto lines = fKeys.find(80);
  if (valid != fKeys.end() && valid->second[0] == 1 && lines != fKeys.end()) {
    for (int field = 0; field < 2; ++field) {
      const uint32_t w = lines->second[(fCapture ? 0 : 2) + field];
      const uint32_t first = w & 0xFFFF;
      uint32_t last = w >> 16;
      if (!fCapture) last = last ? last - 1 : 0;
      if (field == 0 ? last >= first : last > first) ranges->push_back({first, last});
    }
    return;
  }
  auto format = fKeys.find(48);
  const uint32_t raster = format == fKeys.end() ? 0 : (format->second[0] >> 8) & 0xF;
  static constexpr uint32_t kHeights[6] = {487, 576, 720, 1080, 1080, 1080};
  ranges->push_back({0, kHeights[std::min<uint32_t>(raster, 5)] - 1});
}

bool PciVideoCard::Interlaced() const {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  LineRanges(&ranges);
  return ranges.size() == 2;
}

uint32_t PciVideoCard::Width() const {
  auto format = fKeys.find(48);
  const uint32_t raster = format == fKeys.end() ? 0 : (format->second[0] >> 8) & 0xF;
  return raster <= 1 ? 720 : raster == 2 ? 1280 : 1920;
}

uint32_t PciVideoCard::LineBytes() const {
  auto modes = fKeys.find(92);
  const uint32_t m = modes == fKeys.end() ? 0 : modes->second[0];
  const uint32_t width = Width();
  if (fCapture ? (m & 0x10) : (m & 0x08)) return width * 2;
  return (width + 47) / 48 * (!fCapture && (m & 0x04) ? 120 : 128);
}

bool PciVideoCard::Fetch(Cursor& cursor) {
  Host* host = GetHost();
  if (!host || cursor.blockBytes < 16 || cursor.blockBytes % 16) {
    ++fAddressFaults;
    return false;
  }
  if (cursor.block % kPageBytes + cursor.blockBytes > kPageBytes) ++fBlockViolations;
  const auto* block = static_cast<const uint8_t*>(host->Dma64(cursor.block, cursor.blockBytes));
  if (!block) {
    ++fAddressFaults;
    return false;
  }
  cursor.fetched.assign(block, block + cursor.blockBytes);
  cursor.index = 1;
  cursor.used = 0;
  return true;
}

bool PciVideoCard::Move(Cursor& cursor, uint8_t* data, uint32_t length, bool toHost) {
  Host* host = GetHost();
  // A ring without data descriptors would never end.
  uint32_t emptyBlocks = 0;
  while (length > 0) {
    if (cursor.index >= cursor.blockBytes / 16) {
      const uint8_t* link = cursor.fetched.data();
      const uint32_t size = LoadBig(link + 4);
      const uint64_t next = (uint64_t{LoadBig(link + 8)} << 32) | LoadBig(link + 12);
      if (((size & 0x2000) != 0) != ((next >> 32) != 0)) ++fFlagViolations;
      cursor.block = next;
      cursor.blockBytes = size & 0x1FFF;
      if (!Fetch(cursor) || ++emptyBlocks > 4096) return false;
      continue;
    }
    const uint8_t* d = cursor.fetched.data() + cursor.index * 16;
    const uint32_t word = LoadBig(d + 4);
    const uint32_t bytes = word & 0x1FFF;
    const uint64_t address = (uint64_t{LoadBig(d + 8)} << 32) | LoadBig(d + 12);
    if (cursor.used == 0 && ((word & 0x2000) != 0) != ((address >> 32) != 0)) ++fFlagViolations;
    if (bytes == 0) {
      ++cursor.index;
      continue;
    }
    emptyBlocks = 0;
    const uint32_t n = std::min(bytes - cursor.used, length);
    auto* memory = static_cast<uint8_t*>(host ? host->Dma64(address + cursor.used, n) : nullptr);
    if (!memory) {
      ++fAddressFaults;
      return false;
    }
    if (toHost) std::memcpy(memory, data, n);
    else std::memcpy(data, memory, n);
    data += n;
    length -= n;
    cursor.used += n;
    if (cursor.used == bytes) {
      ++cursor.index;
      cursor.used = 0;
    }
  }
  return true;
}

void PciVideoCard::FillLine(uint8_t* line, uint32_t bytes, uint32_t cardLine, uint32_t pictureLine,
                            uint32_t pictureLines) const {
  switch (fSource) {
    case Source::kFrameNumbers:
      for (uint32_t i = 0; i < bytes; ++i) line[i] = static_cast<uint8_t>(cardLine + i);
      if (bytes >= 8) {
        Store32(line, static_cast<uint32_t>(fFrames));
        Store32(line + 4, cardLine);
      }
      break;
    case Source::kBars: {
      static constexpr uint8_t kBars[8] = {235, 210, 170, 145, 106, 81, 41, 16};
      for (uint32_t i = 0; i < bytes; ++i) line[i] = kBars[i * 8 / bytes];
      break;
    }
    case Source::kFile: {
      // The file holds whole pictures of card-line length, lines in
      // picture order, one after the other; the card plays them in turn.
      const uint64_t frameBytes = uint64_t{bytes} * pictureLines;
      const uint64_t frames = frameBytes ? fFileBytes.size() / frameBytes : 0;
      if (frames == 0) {
        std::memset(line, 0, bytes);
        break;
      }
      const uint64_t at = (fSourceFrame % frames) * frameBytes + uint64_t{pictureLine} * bytes;
      std::memcpy(line, fFileBytes.data() + at, bytes);
      break;
    }
  }
}

uint32_t PciVideoCard::Raster() const {
  auto format = fKeys.find(48);
  return format == fKeys.end() ? 0 : (format->second[0] >> 8) & 0xF;
}

void PciVideoCard::MoveFrame() {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  LineRanges(&ranges);
  const uint32_t d = LineBytes();
  std::vector<uint8_t> line(d);
  std::vector<uint8_t> frame;
  uint32_t pictureLines = 0;
  for (auto [first, last] : ranges) pictureLines += last - first + 1;
  // Of two fields the first is the picture's even lines, except in the
  // 525-line raster, whose first field is the bottom one.
  const uint32_t raster = Raster();
  const auto stopped = [this] {
    fVideoRunning = false;
    fNextField = INT64_MAX;
  };
  // Playback's ancillary space: the words of its line, read with the
  // frame before or after the picture as the line lies in the raster.
  AncillaryLine ancillary;
  std::vector<uint8_t> words;
  bool ancillaryFirst = false;
  if (auto space = fKeys.find(184); !fCapture && space != fKeys.end() && space->second[0] && space->second[1]) {
    // The first picture line of each raster (field 1).
    static constexpr uint32_t kFirstPictureLine[6] = {20, 23, 26, 42, 21, 21};
    ancillary.line = space->second[0];
    words.resize((uint64_t{space->second[1]} + 2) / 3 * 8);
    ancillaryFirst = ancillary.line < kFirstPictureLine[std::min<uint32_t>(raster, 5)];
  }
  const auto readAncillary = [&] {
    if (words.empty()) return true;
    if (!Move(fCursor, words.data(), static_cast<uint32_t>(words.size()), false)) return false;
    for (size_t at = 0; at + 8 <= words.size(); at += 8) {
      const uint32_t first = Load32(words.data() + at), second = Load32(words.data() + at + 4);
      ancillary.luma.push_back(static_cast<uint16_t>((first >> 10) & 0x3FF));
      ancillary.luma.push_back(static_cast<uint16_t>(second & 0x3FF));
      ancillary.luma.push_back(static_cast<uint16_t>((second >> 20) & 0x3FF));
    }
    return true;
  };
  if (ancillaryFirst && !readAncillary()) return stopped();
  for (size_t r = 0; r < ranges.size(); ++r) {
    const auto [first, last] = ranges[r];
    const uint32_t odd = ranges.size() == 2 ? (raster == 0 ? (r == 0 ? 1 : 0) : static_cast<uint32_t>(r)) : 0;
    for (uint32_t l = first; l <= last; ++l) {
      const uint32_t i = l - first;
      const uint32_t picture = ranges.size() == 2 ? 2 * i + odd : i;
      if (fCapture) FillLine(line.data(), d, l, picture, pictureLines);
      if (!Move(fCursor, line.data(), d, fCapture)) return stopped();
      if (!fCapture) frame.insert(frame.end(), line.begin(), line.end());
    }
  }
  if (!ancillaryFirst && !readAncillary()) return stopped();
  if (!ancillaryFirst && !words.empty()) {
    // Read at the end of this frame, the line leaves with the next one.
    AncillaryLine next = std::move(ancillary);
    ancillary = std::move(fTrailingAncillary);
    ancillary.line = next.line;
    fTrailingAncillary = std::move(next);
  }
  ++fFrames;
  ++fSourceFrame;
  // A played frame goes into the output pipeline with its ancillary line;
  // both leave kOutputDelayFrames frame starts later (PutOut).
  if (!fCapture) fOutputPipe.push_back({std::move(frame), std::move(ancillary)});
}

std::vector<uint16_t> PciVideoCard::LineLuma(const uint8_t* line) const {
  auto modes = fKeys.find(92);
  const uint32_t m = modes == fKeys.end() ? 0 : modes->second[0];
  const uint32_t width = Width();
  std::vector<uint16_t> luma;
  luma.reserve(width);
  if (m & 0x08) {
    // 8-bit: Cb Y Cr Y.
    for (uint32_t x = 0; x < width; ++x) luma.push_back(static_cast<uint16_t>(line[2 * x + 1] << 2));
  } else if (m & 0x04) {
    // Packed 10-bit: four samples to five bytes, least significant bits
    // first, Cb Y Cr Y.
    for (uint32_t g = 0; 2 * g < width; ++g) {
      uint64_t bits = 0;
      for (int b = 4; b >= 0; --b) bits = (bits << 8) | line[5 * g + b];
      luma.push_back(static_cast<uint16_t>((bits >> 10) & 0x3FF));
      luma.push_back(static_cast<uint16_t>((bits >> 30) & 0x3FF));
    }
  } else {
    // 'v210': three samples to a word, six pixels to four words.
    for (uint32_t g = 0; 6 * g < width; ++g) {
      const uint8_t* w = line + 16 * g;
      const uint32_t w0 = Load32(w), w1 = Load32(w + 4), w2 = Load32(w + 8), w3 = Load32(w + 12);
      for (uint32_t v : {(w0 >> 10), w1, (w1 >> 20), (w2 >> 10), w3, (w3 >> 20)})
        luma.push_back(static_cast<uint16_t>(v & 0x3FF));
    }
  }
  luma.resize(width);
  return luma;
}

std::vector<uint16_t> PciVideoCard::OutputLuma(const std::vector<uint8_t>& frame, uint32_t line) const {
  std::lock_guard<std::mutex> lock(fLock);
  const uint32_t raster = Raster();
  if (raster > 1 || fCapture) return {};
  const uint32_t behind = raster == 0 ? 3 : 0;
  if (line < behind) return {};
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  LineRanges(&ranges);
  const uint32_t d = LineBytes();
  size_t at = 0;
  for (auto [first, last] : ranges) {
    if (line - behind >= first && line - behind <= last) {
      at += uint64_t{line - behind - first} * d;
      if (at + d > frame.size()) return {};
      return LineLuma(frame.data() + at);
    }
    at += uint64_t{last - first + 1} * d;
  }
  return {};
}

void PciVideoCard::PutOut(int64_t at) {
  if (fCapture || fOutputPipe.size() < kOutputDelayFrames) return;
  PipedFrame piped = std::move(fOutputPipe.front());
  fOutputPipe.pop_front();
  std::vector<uint8_t>& frame = piped.picture;
  // The output sample frame due at this frame start: those captured, and
  // those due but not yet moved (or moved ahead of it).
  int64_t sampleTime = -1;
  if (fAudioRunning[1]) {
    const double elapsed = static_cast<double>(CardTime(at)) - fAudioStart;
    const auto due = elapsed < 0 ? int64_t{0} : static_cast<int64_t>(std::floor(elapsed / CardTicksPerFrame()));
    sampleTime = static_cast<int64_t>(fCaptureStart + fOutputCapture[0].size()) + due -
                 static_cast<int64_t>(fAudioFrames);
  }
  // The deck on the RS-422 port sees the picture at its input as it
  // leaves.
  if (fDeck) fDeck->VideoIn(frame, at);
  fSink.push_back(std::move(frame));
  fSinkSampleTimes.push_back(sampleTime);
  fSinkAncillary.push_back(std::move(piped.ancillary));
  if (fSink.size() > kSinkFrames) fSink.pop_front();
  if (fSinkSampleTimes.size() > kSinkFrames) fSinkSampleTimes.pop_front();
  if (fSinkAncillary.size() > kSinkFrames) fSinkAncillary.pop_front();
}

// `at` is the field's time on the card's own grid: a tick handled late
// (after a command, or on a busy machine) still counts from it, so the
// next field stays one field period after this one and the card's video
// keeps its rate. Fields missed entirely are due at once, one by one, as
// the card's counter would count them.
void PciVideoCard::FieldTick(int64_t at, bool secondField) {
  Record r;
  if (!secondField) {
    // While it plays, the card's output is the video reference of the deck
    // on its RS-422 port, each frame starting on the card's grid.
    if (fDeck && !fCapture) fDeck->ReferenceIn(at);
    PutOut(at);
    MoveFrame();
    fLastFrameCardTime = CardTime(at);
    r.flags = (1u << 2) & fReportFlags;
  } else {
    r.flags = (1u << 7) & fReportFlags;
  }
  if (r.flags) Post(r);
  const int64_t period = FramePeriod();
  if (!fVideoRunning) return;
  if (Interlaced() && !secondField) {
    fSecondFieldNext = true;
    fNextField = at + period / 2;
  } else {
    fSecondFieldNext = false;
    fNextField = at + (Interlaced() ? period - period / 2 : period);
  }
}

void PciVideoCard::Advance(int64_t now) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (fFault == Fault::kPulled) return;
    fLastNow = std::max(fLastNow, now);
    now = fLastNow;
    if (fEnabled) {
      if (uint8_t* page = Page(0, 32)) {
        const uint8_t command = std::atomic_ref<uint8_t>(page[31]).load(std::memory_order_acquire);
        const uint8_t serial = std::atomic_ref<uint8_t>(page[29]).load(std::memory_order_acquire);
        if (command != fLastCommandSequence) {
          fLastCommandSequence = command;
          RunCommand(now);
        }
        if (serial != fLastSerialSequence) {
          fLastSerialSequence = serial;
          if (!fShutDown) ServeSerial(now);
        }
      }
      if (fBurst) {
        const uint32_t half = (fBurst + 1) / 2;
        for (uint32_t i = 0; i < half && fBurst; ++i, --fBurst) {
          Record r;
          r.words[0] = fBurst;
          Post(r);
        }
        FlushPosts();
      }
      if (now >= fNextReport) {
        Record r;
        r.flags = 1u << 1;
        r.words[1] = static_cast<uint32_t>(CardTime(now));
        r.words[2] = static_cast<uint32_t>(fLastFrameCardTime);
        r.words[1] += static_cast<uint32_t>(fSkew);
        fSkew = 0;
        MoveAudio(CardTime(now));
        Post(r);
        fNextReport = NextReportAfter(now);
      }
      if (now >= fNextField && fVideoRunning) FieldTick(fNextField, fSecondFieldNext);
      if (!fDeckChunks.empty() && now >= fNextSerial) {
        // A chunk of the deck's answer in records one after the other, so
        // that no other record splits the message.
        fNextSerial = now + kSerialTick;
        const std::vector<uint8_t> chunk = std::move(fDeckChunks.front());
        fDeckChunks.pop_front();
        for (size_t at = 0; at < chunk.size(); at += 7) {
          Record r;
          r.flags = 1u << 6;
          r.serialKind = 1;
          const size_t n = std::min<size_t>(7, chunk.size() - at);
          r.serial[0] = static_cast<uint8_t>(n);
          std::copy_n(chunk.begin() + at, n, r.serial + 1);
          Post(r);
        }
      } else if ((!fSerialReply.empty() || !fTimecodes.empty()) && now >= fNextSerial) {
        fNextSerial = now + kSerialTick;
        Record r;
        r.flags = 1u << 6;
        if (!fSerialReply.empty()) {
          const std::vector<uint8_t> part = std::move(fSerialReply.front());
          fSerialReply.pop_front();
          r.serialKind = 1;
          r.serial[0] = static_cast<uint8_t>(part.size());
          std::copy_n(part.begin(), std::min<size_t>(part.size(), 7), r.serial + 1);
        } else {
          r.serialKind = 2;
          std::copy_n(fTimecodes.front().begin(), 4, r.serial);
          fTimecodes.pop_front();
        }
        Post(r);
      }
    }
    if (!fBurst) FlushPosts();
  }
}

double PciVideoCard::CardTicksPerFrame() const {
  auto it = fKeys.find(0x2000001);
  const uint32_t rate = kRates[it == fKeys.end() ? 1 : (it->second[0] >> 8) & 3];
  return 120e6 / rate;
}

uint32_t PciVideoCard::ReportFrames() const {
  auto it = fKeys.find(0x2000001);
  const uint32_t index = it == fKeys.end() ? 1 : (it->second[0] >> 8) & 3;
  // Counted in frames of the base rate: twice as many at the double rates.
  return fReportPeriod * 64 * (index >= 2 ? 2 : 1);
}

int64_t PciVideoCard::ReportInterval() const {
  const double cardTicks = ReportFrames() * CardTicksPerFrame();
  return std::max<int64_t>(1, std::llround(cardTicks / (kCardTicksPerMachineTick * (1.0 + fDrift / 1e6))));
}

// While audio runs the reports fall on the frames that end a period, so
// the position the driver counts stays on the card's frames.
int64_t PciVideoCard::NextReportAfter(int64_t now) const {
  if (!fAudioRunning[0] && !fAudioRunning[1]) return now + ReportInterval();
  const double tick = CardTicksPerFrame();
  const double scale = kCardTicksPerMachineTick * (1.0 + fDrift / 1e6);
  const double elapsed = std::max(0.0, static_cast<double>(CardTime(now)) - fAudioStart);
  const uint64_t periods = static_cast<uint64_t>(elapsed / tick) / ReportFrames() + 1;
  const double card = fAudioStart + static_cast<double>(periods * ReportFrames()) * tick;
  return std::max<int64_t>(now + 1, static_cast<int64_t>(std::ceil(card / scale)));
}

int32_t PciVideoCard::InputSample(uint32_t channel, uint64_t frame) const {
  const AudioSource& s = fSources[channel];
  switch (s.kind) {
    case AudioSource::kCounter:
      return static_cast<int32_t>(frame & 0x7FFFFF);
    case AudioSource::kSine: {
      const double t = static_cast<double>(frame) * CardTicksPerFrame() / 120e6;
      return static_cast<int32_t>(std::lround(s.level * std::sin(2.0 * M_PI * s.frequency * t) * 8388607.0));
    }
    case AudioSource::kLoopback: {
      if (frame < s.delay) return 0;
      const uint64_t at = frame - s.delay;
      const auto& c = fOutputCapture[s.output];
      return at >= fCaptureStart && at - fCaptureStart < c.size() ? c[at - fCaptureStart] : 0;
    }
    default:
      return 0;
  }
}

// Moves every frame whose stamp is at or before `cardTime` and the first
// one after it: output frames are read (and captured) before the input
// frame of the same index is sampled, so a loopback without delay hears
// the frame just played.
void PciVideoCard::MoveAudio(uint64_t cardTime) {
  if (!fAudioRunning[0] && !fAudioRunning[1]) return;
  const double tick = CardTicksPerFrame();
  const double elapsed = static_cast<double>(cardTime) - fAudioStart;
  const uint64_t until = elapsed < 0 ? 0 : static_cast<uint64_t>(std::floor(elapsed / tick)) + 2;
  uint8_t out[kOutputFrameBytes];
  uint8_t in[kInputFrameBytes];
  for (; fAudioFrames < until; ++fAudioFrames) {
    const uint64_t k = fAudioFrames;
    if (fAudioRunning[1]) {
      if (!Move(fAudioCursor[1], out, kOutputFrameBytes, false)) {
        fAudioRunning[1] = false;
      } else {
        if (fOutputCapture[0].size() >= kCaptureFrames) {
          for (auto& c : fOutputCapture) c.erase(c.begin(), c.begin() + kCaptureFrames / 2);
          fCaptureStart += kCaptureFrames / 2;
        }
        for (uint32_t ch = 0; ch < kAudioChannels; ++ch) {
          const uint8_t* p = out + 3 * ch;
          int32_t v = static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8));
          fOutputCapture[ch].push_back(v >> 8);
        }
      }
    }
    if (fAudioRunning[0]) {
      std::memset(in, 0, sizeof in);
      Store32(in, static_cast<uint32_t>(static_cast<uint64_t>(std::llround(fAudioStart + k * tick))));
      for (uint32_t ch = 0; ch < kAudioChannels; ++ch) {
        const uint32_t v = static_cast<uint32_t>(InputSample(ch, k));
        uint8_t* p = in + 8 + 3 * ch;
        p[0] = static_cast<uint8_t>(v >> 16);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v);
      }
      if (!Move(fAudioCursor[0], in, kInputFrameBytes, true)) fAudioRunning[0] = false;
    }
    if (!fAudioRunning[0] && !fAudioRunning[1]) break;
  }
}

void PciVideoCard::SetDriftPpm(double ppm) {
  std::lock_guard<std::mutex> lock(fLock);
  fDrift = ppm;
}

bool PciVideoCard::ParseAudioSource(const std::string& w, AudioSource* out) {
  AudioSource s;
  char* end = nullptr;
  if (w == "silence" || w.empty()) {
  } else if (w == "counter") {
    s.kind = AudioSource::kCounter;
  } else if (w.rfind("sine:", 0) == 0) {
    s.kind = AudioSource::kSine;
    s.frequency = std::strtod(w.c_str() + 5, &end);
    if (end && *end == ':' && !ParseSourceLevel(end + 1, &end, &s.level)) return false;
    if (!(s.frequency > 0) || (end && *end)) return false;
  } else if (w.rfind("loopback:", 0) == 0) {
    s.kind = AudioSource::kLoopback;
    s.output = static_cast<uint32_t>(std::strtoul(w.c_str() + 9, &end, 10));
    if (end && *end == ':') s.delay = static_cast<uint32_t>(std::strtoul(end + 1, &end, 10));
    if (s.output >= kAudioChannels || (end && *end)) return false;
  } else {
    return false;
  }
  *out = s;
  return true;
}

bool PciVideoCard::IsAudioSource(const std::string& word) {
  AudioSource s;
  return ParseAudioSource(word, &s);
}

bool PciVideoCard::SetAudioSources(const std::vector<std::string>& words) {
  std::lock_guard<std::mutex> lock(fLock);
  bool understood = true;
  for (uint32_t i = 0; i < kAudioChannels; ++i) {
    AudioSource s;
    if (!ParseAudioSource(i < words.size() ? words[i] : "silence", &s)) understood = false;
    fSources[i] = s;
  }
  return understood && words.size() <= kAudioChannels;
}

void PciVideoCard::SetAudioClock(bool locked) {
  std::lock_guard<std::mutex> lock(fLock);
  fAudioClock = locked;
  Post(Record{});
}

void PciVideoCard::SkewNextReport(int32_t ticks) {
  std::lock_guard<std::mutex> lock(fLock);
  fSkew = ticks;
}

bool PciVideoCard::AudioInputRunning() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fAudioRunning[0];
}
bool PciVideoCard::AudioOutputRunning() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fAudioRunning[1];
}
uint64_t PciVideoCard::AudioFramesMoved() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fAudioFrames;
}
uint32_t PciVideoCard::AudioRate() const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fKeys.find(0x2000001);
  return kRates[it == fKeys.end() ? 1 : (it->second[0] >> 8) & 3];
}
std::vector<int32_t> PciVideoCard::OutputCapture(uint32_t channel, uint64_t from) const {
  std::lock_guard<std::mutex> lock(fLock);
  if (channel >= kAudioChannels) return {};
  const auto& c = fOutputCapture[channel];
  const uint64_t skip = from > fCaptureStart ? std::min<uint64_t>(from - fCaptureStart, c.size()) : 0;
  return {c.begin() + static_cast<ptrdiff_t>(skip), c.end()};
}
uint64_t PciVideoCard::OutputCaptureStart() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fCaptureStart;
}
bool PciVideoCard::LastMeterMessage(uint64_t* message) const {
  std::lock_guard<std::mutex> lock(fLock);
  for (auto it = fSerialSent.rbegin(); it != fSerialSent.rend(); ++it)
    if (it->kind == 0) {
      *message = it->message;
      return true;
    }
  return false;
}

bool PciVideoCard::WriteOutputWav(const std::string& path, uint32_t left, uint32_t right) const {
  const std::vector<int32_t> l = OutputCapture(left), r = OutputCapture(right);
  const uint32_t rate = AudioRate();
  const uint32_t frames = static_cast<uint32_t>(std::min(l.size(), r.size()));
  std::vector<uint8_t> bytes(44 + frames * 6);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(bytes.data(), "RIFF", 4);
  put(4, 36 + frames * 6, 4);
  std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 2, 2);
  put(24, rate, 4);
  put(28, rate * 6, 4);
  put(32, 6, 2);
  put(34, 24, 2);
  std::memcpy(bytes.data() + 36, "data", 4);
  put(40, frames * 6, 4);
  for (uint32_t k = 0; k < frames; ++k) {
    put(44 + 6 * k, static_cast<uint32_t>(l[k]), 3);
    put(47 + 6 * k, static_cast<uint32_t>(r[k]), 3);
  }
  const std::string temporary = path + ".part";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(temporary.c_str());
    return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

void PciVideoCard::SetFault(Fault fault) {
  std::lock_guard<std::mutex> lock(fLock);
  fFault = fault;
}

void PciVideoCard::QueueBurst(uint32_t count) {
  std::lock_guard<std::mutex> lock(fLock);
  fBurst = count;
}

void PciVideoCard::SetInputFlags(bool flagA, bool flagB) {
  std::lock_guard<std::mutex> lock(fLock);
  fFlagA = flagA;
  fFlagB = flagB;
  // The change shows in the next record; send one now.
  Post(Record{});
}

void PciVideoCard::SetInputSignal(uint32_t detectedIndex) {
  std::lock_guard<std::mutex> lock(fLock);
  if (fKeys[96][0] == detectedIndex) return;
  fKeys[96] = {detectedIndex, 0, 0, 0};
  Record changed;
  changed.flags = 1u << 8;
  Post(changed);
}

void PciVideoCard::SetReferenceSignal(uint32_t detectedIndex) {
  std::lock_guard<std::mutex> lock(fLock);
  if (fKeys[164][0] == detectedIndex) return;
  fKeys[164] = {detectedIndex, 0, 0, 0};
  Record changed;
  changed.flags = 1u << 9;
  Post(changed);
}

void PciVideoCard::SetKey(uint32_t key, uint32_t value0, uint32_t value1, uint32_t value2, uint32_t value3) {
  std::lock_guard<std::mutex> lock(fLock);
  fKeys[key] = {value0, value1, value2, value3};
}

void PciVideoCard::SetMaxReadRequestCode(uint32_t code) {
  uint8_t control[2] = {0x10, static_cast<uint8_t>((code & 7) << 4)};
  PresetConfig(kCapability + 8, control, 2);
}

void PciVideoCard::SetCaptureSource(Source source, const std::string& file) {
  std::vector<uint8_t> bytes;
  if (source == Source::kFile) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size > 0) {
      bytes.resize(static_cast<size_t>(size));
      in.seekg(0);
      if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
    }
  }
  std::lock_guard<std::mutex> lock(fLock);
  fSource = source;
  fFileBytes = std::move(bytes);
}

void PciVideoCard::ScriptSerialReply(std::vector<std::vector<uint8_t>> parts) {
  std::lock_guard<std::mutex> lock(fLock);
  fSerialScript.assign(parts.begin(), parts.end());
}

void PciVideoCard::ScriptTimecode(const std::array<uint8_t, 4>& bytes) {
  std::lock_guard<std::mutex> lock(fLock);
  if (fTimecodes.empty() && fSerialReply.empty())
    fNextSerial = std::max<int64_t>(fLastNow, platform::Clock::Now()) + kSerialTick;
  fTimecodes.push_back(bytes);
}

std::vector<PciVideoCard::Command> PciVideoCard::Commands() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fCommands;
}

std::array<uint32_t, 4> PciVideoCard::Key(uint32_t key) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fKeys.find(key);
  return it == fKeys.end() ? std::array<uint32_t, 4>{} : it->second;
}

std::vector<PciVideoCard::SerialMessage> PciVideoCard::SerialSent() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fSerialSent;
}

uint64_t PciVideoCard::RecordsPosted() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fPosted;
}

uint32_t PciVideoCard::Acknowledgements() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fAcks;
}
uint32_t PciVideoCard::InterruptsRaised() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fInterrupts;
}
bool PciVideoCard::Enabled() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fEnabled;
}
bool PciVideoCard::VideoRunning() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fVideoRunning;
}
uint64_t PciVideoCard::FramesMoved() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fFrames;
}
uint32_t PciVideoCard::BlockViolations() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fBlockViolations;
}
uint32_t PciVideoCard::FlagViolations() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fFlagViolations;
}
uint32_t PciVideoCard::AddressFaults() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fAddressFaults;
}
std::vector<std::vector<uint8_t>> PciVideoCard::SinkFrames() const {
  std::lock_guard<std::mutex> lock(fLock);
  return {fSink.begin(), fSink.end()};
}
std::vector<PciVideoCard::AncillaryLine> PciVideoCard::SinkAncillary() const {
  std::lock_guard<std::mutex> lock(fLock);
  return {fSinkAncillary.begin(), fSinkAncillary.end()};
}
std::vector<int64_t> PciVideoCard::SinkSampleTimes() const {
  std::lock_guard<std::mutex> lock(fLock);
  return {fSinkSampleTimes.begin(), fSinkSampleTimes.end()};
}

}  // namespace hardware
