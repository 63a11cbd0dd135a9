#include "hardware/fwvideo/FwVideoNode.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "hardware/decks/NinePinDeck.h"
#include "hardware/fwvideo/FwVideoDv.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/win32/clock.h"

namespace hardware {

namespace {

uint32_t FromBus(const uint8_t* b) {
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) | (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

void ToBus(uint32_t v, uint8_t* b) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

// The register of a node address: its low 32 bits, when the high part is
// the sign extension of the driver's 32-bit offset.
bool RegisterOf(uint64_t address, uint32_t* offset) {
  const uint32_t high = static_cast<uint32_t>(address >> 32) & 0xFFFF;
  const uint32_t low = static_cast<uint32_t>(address);
  if (high != ((low & 0x80000000u) ? 0xFFFFu : 0u)) return false;
  *offset = low;
  return true;
}

}  // namespace

std::vector<std::shared_ptr<FwVideoUnit>> FwVideoNode::Make(const std::string& name, const ConfigRom::Fields& fields) {
  auto node = std::make_shared<FwVideoNode>(fields.softwareVersion);
  std::vector<std::shared_ptr<FwVideoUnit>> units;
  for (uint32_t r = 0; r < 3; ++r) {
    const Role role = static_cast<Role>(r);
    ConfigRom::Fields f = fields;
    f.softwareVersion = node->SoftwareVersion(Role::kRs422);
    f.moreUnitSoftwareVersions = {node->SoftwareVersion(Role::kIsoc), node->SoftwareVersion(Role::kConfig)};
    f.unitIndex = r;
    units.push_back(std::make_shared<FwVideoUnit>(name, f, node, role));
  }
  for (const auto& u : units) node->fUnits.push_back(u);
  return units;
}

FwVideoNode::FwVideoNode(uint32_t product) : fProduct(product) {
  SetRegister(kFPGAStatusLow, kFPGAVersionNone);
  // A unit on the bus has long been locked to its reference.
  fTiming = TimingNow();
  fReferenced = ReferencePresent();
  fLockAt = -platform::kTicksPerSecond;
}

std::vector<uint8_t> FwVideoNode::MakeFPGAImage(uint32_t code, uint32_t size) {
  std::vector<uint8_t> image(size < 8 ? 8 : size);
  image[0] = 'Z', image[1] = 'F', image[2] = 'P', image[3] = 'G';
  ToBus(code, image.data() + 4);
  for (size_t i = 8; i < image.size(); ++i) image[i] = static_cast<uint8_t>(code * 31 + i * 13 + (i >> 9));
  return image;
}

void FwVideoNode::LoadFPGA(const std::vector<uint8_t>& image) {
  const bool named = image.size() >= 8 && image[0] == 'Z' && image[1] == 'F' && image[2] == 'P' && image[3] == 'G';
  const uint32_t code = named ? FromBus(image.data() + 4) & 0xFFFF : 0;
  SetRegister(kFPGAStatusLow, named ? ((code & 0xFF) << 8) | kFPGAVersionLoaded : kFPGAVersionNone);
  SetRegister(kFPGAStatusHigh, code >> 8);
}

uint32_t FwVideoNode::LoadedFPGAConfiguration() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const uint32_t low = Register(kFPGAStatusLow);
  if ((low & 0xFF) < 10) return 0;
  return ((low >> 8) & 0xFF) | ((Register(kFPGAStatusHigh) & 0xFF) << 8);
}

std::shared_ptr<FwVideoUnit> FwVideoNode::UnitOf(Role role) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const auto index = static_cast<size_t>(role);
  return index < fUnits.size() ? fUnits[index].lock() : nullptr;
}

uint32_t FwVideoNode::Register(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (const auto& [at, value] : fRegisters)
    if (at == offset) return value;
  return 0;
}

void FwVideoNode::SetRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (auto& [at, v] : fRegisters)
    if (at == offset) {
      v = value;
      return;
    }
  fRegisters.emplace_back(offset, value);
}

uint64_t FwVideoNode::ArmedAddress(uint32_t highRegister) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const uint32_t high = Register(highRegister);
  const uint32_t low = Register(highRegister + 4);
  if ((high == 0 && low == 0) || (high == kDisarmed && low == kDisarmed)) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

bool FwVideoNode::Read(uint64_t address, uint8_t* bytes, uint32_t length) {
  uint32_t offset = 0;
  if (!RegisterOf(address, &offset) || (length & 3)) return false;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (uint32_t i = 0; i < length; i += 4) ToBus(Register(offset + i), bytes + i);
  return true;
}

bool FwVideoNode::Write(uint64_t address, const uint8_t* bytes, uint32_t length) {
  uint32_t offset = 0;
  if (!RegisterOf(address, &offset) || (length & 3) || length == 0) return false;
  if (offset == kRs422Port) {
    // An RS-422 record: {0, 0, length, 1, data, padding}.
    if (length < 4 || bytes[3] != 1 || 4u + bytes[2] > length) return false;
    std::shared_ptr<NinePinDeck> deck;
    {
      std::lock_guard<std::recursive_mutex> lock(fLock);
      fDeckReceived.insert(fDeckReceived.end(), bytes + 4, bytes + 4 + bytes[2]);
      deck = fDeck;
    }
    // The deck answers at once; its answer reaches the host after the
    // write's completion, as the bus posts both in order.
    if (deck) {
      deck->Receive(bytes + 4, bytes[2], platform::Clock::Now());
      for (const std::vector<uint8_t>& chunk : deck->TakeOutput()) {
        uint32_t sequence;
        {
          std::lock_guard<std::recursive_mutex> lock(fLock);
          sequence = ++fDeckSequence;
        }
        const uint8_t header[4] = {static_cast<uint8_t>(sequence >> 24), static_cast<uint8_t>(sequence >> 16),
                                   static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence)};
        DeckSend(3, header, chunk);
      }
    }
    return true;
  }
  bool due = false;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    for (uint32_t i = 0; i < length; i += 4)
      for (auto& [at, left] : fRefusals)
        if (at == offset + i && left > 0) {
          --left;
          return false;
        }
    for (uint32_t i = 0; i < length; i += 4) {
      OnRegisterWrite(offset + i, FromBus(bytes + i));
      bool counted = false;
      for (auto& [at, count] : fWritesTaken)
        if (at == offset + i) counted = ++count != 0;
      if (!counted) fWritesTaken.emplace_back(offset + i, 1);
    }
    due = fStatusDue;
    fStatusDue = false;
  }
  // What the write changed of the status goes to the host at once (not
  // to half an address: the host writes the low half last).
  if (offset != kConfigNotifyHigh) ReportStatus(platform::Clock::Now(), due);
  return true;
}

uint32_t FwVideoNode::WritesTaken(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (const auto& [at, count] : fWritesTaken)
    if (at == offset) return count;
  return 0;
}

void FwVideoNode::RefuseWrites(uint32_t offset, uint32_t count) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (auto& [at, left] : fRefusals)
    if (at == offset) {
      left = count;
      return;
    }
  fRefusals.emplace_back(offset, count);
}

void FwVideoNode::OnRegisterWrite(uint32_t offset, uint32_t value) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  SetRegister(offset, value);
  if (offset == kMode || offset == kCaptureWord || offset == kPlaybackWord) Retime(platform::Clock::Now());
  if (offset == kIsocNotifyHigh || offset == kIsocNotifyLow) {
    // Vertical syncs go to a new address from the next one on.
    const int64_t now = platform::Clock::Now();
    while (VSyncTick(fNextVSync) < now) ++fNextVSync;
    Reschedule();
  }
  if (offset == kConfigNotifyHigh || offset == kConfigNotifyLow) {
    // A new address (the host writes its low half last) hears where the
    // unit stands.
    if (offset == kConfigNotifyLow) fStatusDue = ArmedAddress(kConfigNotifyHigh) != 0;
    Reschedule();
  }
  if (offset == kStreamControl) {
    // Every stream command is answered with the status.
    fStatusDue = true;
    if ((value & 1) && Playing()) {
      // A DV playback takes frames of the committed word's DV kind: a
      // header quadlet and the video blocks of its DIF frame.
      const uint32_t word = Register(kPlaybackWord);
      const bool pal = ((word >> 4) & 3) == 1;
      uint32_t channels = 0, sequences = pal ? 12 : 10;
      switch (word & 0x7000) {
        case 0x0000: channels = 1; break;
        case 0x1000: channels = 2; break;
        case 0x4000: channels = 2, sequences = 10; break;
        case 0x5000: channels = 4, sequences = 12; break;
        case 0x6000: channels = 4, sequences = 10; break;
        default: break;  // uncompressed: the frame size as set
      }
      if (channels) fFrameBytes = 4 + channels * sequences * 135 * FwVideoDv::kBlockBytes;
    }
    if (value & 1) {
      // A stream start: capture begins with the source's first frame,
      // playback with an empty sink.
      fSent = 0;
      fTalkIndex = UINT64_MAX;
      fPlayed.clear();
      fPlayedCycles.clear();
      fPlayedEndCycles.clear();
      fNullPackets = 0;
    }
    if (value == kUploadBegin) {
      fUploading = true;
      fUpload.clear();
      fUploadPackets.clear();
    } else if (value == kUploadEnd && fUploading) {
      fUploading = false;
      fUploads.push_back(fUpload);
      LoadFPGA(fUpload);
    }
  }
}

void FwVideoNode::HearStream(uint32_t channel, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const uint32_t selected = Register(kChannel);
  if (!fUploading || !(selected & kUploadChannelFlag) || (selected & 0x3F) != channel) return;
  fUpload.insert(fUpload.end(), bytes, bytes + length);
  fUploadPackets.push_back(length);
}

bool FwVideoNode::WriteToHost(Role role, const uint8_t* bytes, uint32_t length) {
  static constexpr uint32_t kHigh[3] = {kRs422NotifyHigh, kIsocNotifyHigh, kConfigNotifyHigh};
  const uint64_t address = ArmedAddress(kHigh[static_cast<uint32_t>(role)]);
  auto unit = UnitOf(role);
  if (!address || !unit) return false;
  return unit->SendToHost(address, bytes, length);
}

bool FwVideoNode::SendQuadlet(Role role, uint32_t value) {
  uint8_t bytes[4];
  ToBus(value, bytes);
  return WriteToHost(role, bytes, 4);
}

bool FwVideoNode::DeckSend(uint8_t type, const uint8_t header[4], const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> packet(8 + payload.size());
  packet[2] = static_cast<uint8_t>(payload.size());
  packet[3] = type;
  std::copy(header, header + 4, packet.begin() + 4);
  std::copy(payload.begin(), payload.end(), packet.begin() + 8);
  packet.resize((packet.size() + 3) & ~size_t{3});
  return WriteToHost(Role::kRs422, packet.data(), static_cast<uint32_t>(packet.size()));
}

void FwVideoNode::AttachDeck(std::shared_ptr<NinePinDeck> deck) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fDeck = std::move(deck);
}

std::shared_ptr<NinePinDeck> FwVideoNode::Deck() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fDeck;
}

void FwVideoNode::SetPacketBytes(uint32_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fPacketBytes = bytes ? bytes : 1;
}

void FwVideoNode::SetFrameBytes(uint32_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fFrameBytes = bytes ? bytes : 1;
  fTalkIndex = UINT64_MAX;
}

uint32_t FwVideoNode::FrameBytes() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fFrameBytes;
}

bool FwVideoNode::SetFrameSource(const std::string& source) {
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    const uint32_t before = InputKind();
    if (!TakeFrameSource(source)) return false;
    const int64_t now = platform::Clock::Now();
    changed = InputKind() != before;
    if (changed) {
      // Another format at the input: told once, and the timing follows.
      fFormatChanged = true;
      if ((Register(kMode) & kAutoDetectMask) == kAutoDetectFormat && InputKind()) {
        // Detecting the format itself, the unit takes the input's SD
        // standard and rate into its capture word and asks the host to
        // read its settings again.
        const DvKind kind = FwVideoDv::KindOf(InputKind());
        if (kind.signalType == 0 || kind.signalType == 4) {
          const uint32_t word = Register(kCaptureWord) & ~0x7730u;
          SetRegister(kCaptureWord, word | (kind.fiftyHz ? 0x10u | 0x200u : 0x300u) | (kind.signalType == 4 ? 0x1000u : 0u));
          fReloadDue = true;
        }
      }
      Retime(now);
    }
  }
  if (changed) ReportStatus(platform::Clock::Now(), false);
  return true;
}

uint32_t FwVideoNode::DvPacketBytes(uint32_t code) {
  switch (code) {
    case 0x64766320:  // 'dvc '
    case 0x64767070:  // 'dvpp'
      return 416;
    case 0x6476356E:  // 'dv5n'
    case 0x64763570:  // 'dv5p'
      return 832;
    case 0x64766832:  // 'dvh2'
      return 2000;
    case 0x64766835:  // 'dvh5'
    case 0x64766833:  // 'dvh3'
    case 0x64766836:  // 'dvh6'
      return 1664;
    case 0x64766870:  // 'dvhp'
    case 0x64766871:  // 'dvhq'
      return 1696;
    default:
      return 0;
  }
}

uint32_t FwVideoNode::InputKind() const { return fSource == "file" && fDvFrames ? fDvCode : 0; }

bool FwVideoNode::TakeFrameSource(const std::string& source) {
  fTalkIndex = UINT64_MAX;
  if (source == "bars" || source == "numbered") {
    fSource = source;
    fFile.clear();
    fDvFrames = fLineFrames = false;
    return true;
  }
  const bool dv = source.rfind("dv:", 0) == 0;
  const bool lines = source.rfind("lines:", 0) == 0;
  if (!dv && !lines && source.rfind("file:", 0) != 0) return false;
  std::ifstream in(source.substr(source.find(':') + 1), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  if (bytes.empty()) return false;
  if (dv) {
    const uint32_t code = FwVideoDv::CodeOfDifFrame(bytes.data(), bytes.size());
    const DvKind kind = FwVideoDv::KindOf(code);
    const uint32_t dif = FwVideoDv::DifFrameBytes(kind);
    if (bytes.size() < dif) return false;
    fDifFrameBytes = dif;
    fDvCode = code;
    fFrameBytes = 4 + kind.channels * kind.sequences * 135 * FwVideoDv::kBlockBytes;
    // The stream's packets are the size the DV kind's bus format gives
    // (its start quadlet carries it).
    if (const uint32_t packet = DvPacketBytes(code)) fPacketBytes = packet;
  }
  fSource = "file";
  fDvFrames = dv;
  fLineFrames = lines;
  fFile = std::move(bytes);
  return true;
}

void FwVideoNode::WriteStartQuadlet(uint8_t* at) const {
  // The packet size big-endian, the channel, and 0xA1.
  at[0] = static_cast<uint8_t>(fPacketBytes >> 8);
  at[1] = static_cast<uint8_t>(fPacketBytes);
  at[2] = static_cast<uint8_t>(Register(kChannel) & 0x3F);
  at[3] = 0xA1;
}

std::vector<uint8_t> FwVideoNode::SourceFrame(uint64_t k) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  std::vector<uint8_t> frame(fFrameBytes);
  if (fSource == "file" && fDvFrames) {
    const DvKind kind = FwVideoDv::KindOf(fDvCode);
    const size_t count = fFile.size() / fDifFrameBytes;
    const std::vector<uint8_t> video =
        FwVideoDv::DeviceFrame(fFile.data() + (k % count) * fDifFrameBytes, fDifFrameBytes, kind);
    WriteStartQuadlet(frame.data());
    std::copy(video.begin(), video.begin() + std::min<size_t>(video.size(), frame.size() - 4), frame.begin() + 4);
    for (size_t at = 4; at < frame.size(); at += FwVideoDv::kBlockBytes) frame[at] &= 0xF0;
  } else if (fSource == "file" && fLineFrames && fFrameBytes >= 4) {
    WriteStartQuadlet(frame.data());
    const uint64_t picture = fFrameBytes > 4 ? fFrameBytes - 4 : 0;
    for (uint32_t i = 4; i < fFrameBytes; ++i) frame[i] = fFile[(k * picture + i - 4) % fFile.size()];
  } else if (fSource == "file") {
    for (uint32_t i = 0; i < fFrameBytes; ++i) frame[i] = fFile[(k * fFrameBytes + i) % fFile.size()];
  } else if (fSource == "bars") {
    static constexpr uint8_t kBands[8] = {0xEB, 0xD2, 0xAA, 0x91, 0x6A, 0x51, 0x29, 0x10};
    for (uint32_t i = 0; i < fFrameBytes; ++i) frame[i] = kBands[(i * 8) / fFrameBytes];
  } else {
    for (uint32_t i = 0; i < fFrameBytes; ++i) frame[i] = static_cast<uint8_t>(k * 131 + i * 7 + (i >> 8));
    for (uint32_t i = 0; i < 8 && i < fFrameBytes; ++i) frame[i] = static_cast<uint8_t>(k >> (8 * i));
  }
  return frame;
}

bool FwVideoNode::StreamRunning() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return (Register(kStreamControl) & 1) && (Register(kMode) & (kModeCapture | kModePlayback));
}

bool FwVideoNode::Capturing() const { return StreamRunning() && (Register(kMode) & kModeCapture); }
bool FwVideoNode::Playing() const { return StreamRunning() && (Register(kMode) & kModePlayback) && !(Register(kMode) & kModeCapture); }
uint32_t FwVideoNode::StreamChannel() const { return Register(kChannel) & 0x3F; }

bool FwVideoNode::TalkVideo(std::vector<uint8_t>* packet) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (!Capturing() || !fSignal) return false;
  const uint64_t frame = fSent / fFrameBytes;
  if (frame != fTalkIndex) {
    bool damage = false;
    while (!fInputFaults.empty() && fInputFaults.front().frame <= fFramesBegun) {
      const InputFault fault = fInputFaults.front();
      fInputFaults.erase(fInputFaults.begin());
      if (!fault.stall) {
        damage = true;
        continue;
      }
      // The cable comes out before this frame: nothing goes out, and the
      // lost lock is reported on the next cycle.
      const int64_t now = platform::Clock::Now();
      fSignal = false;
      fSignalBackAt = now + fault.outTicks;
      fStatusChangedAt = now;
      Retime(now);
      return false;
    }
    ++fFramesBegun;
    fTalkFrame = SourceFrame(frame);
    fTalkIndex = frame;
    if ((damage || fDamagedHeaders > 0) && fTalkFrame.size() >= 4) {
      if (!damage) --fDamagedHeaders;
      fTalkFrame[3] ^= 0xFF;
    }
  }
  const uint32_t at = static_cast<uint32_t>(fSent % fFrameBytes);
  const uint32_t bytes = std::min(fPacketBytes, fFrameBytes - at);
  packet->assign(fTalkFrame.begin() + at, fTalkFrame.begin() + at + bytes);
  fSent += bytes;
  return true;
}

uint64_t FwVideoNode::FramesSent() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fSent / fFrameBytes;
}

void FwVideoNode::HearVideo(const uint8_t* bytes, uint32_t length, int64_t cycle) {
  std::vector<uint8_t> completed;
  std::shared_ptr<NinePinDeck> deck;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!Playing()) return;
    if (length <= 4) {
      ++fNullPackets;
      return;
    }
    if (fPlayed.size() % fFrameBytes == 0) fPlayedCycles.push_back(cycle);
    const size_t framesBefore = fPlayed.size() / fFrameBytes;
    fPlayed.insert(fPlayed.end(), bytes, bytes + length);
    const size_t frames = fPlayed.size() / fFrameBytes;
    if (frames > framesBefore) {
      fPlayedEndCycles.push_back(cycle);
      if (fRecord.is_open()) {
        const auto end = fPlayed.begin() + static_cast<std::ptrdiff_t>(frames * fFrameBytes);
        fRecord.write(reinterpret_cast<const char*>(&*(end - fFrameBytes)), fFrameBytes);
        fRecord.flush();
      }
    }
    // The unit's video output carries each frame it played whole: the
    // deck on its RS-422 port sees it at its input.
    if (fDeck && frames > framesBefore) {
      const auto end = fPlayed.begin() + static_cast<std::ptrdiff_t>(frames * fFrameBytes);
      completed.assign(end - fFrameBytes, end);
      deck = fDeck;
    }
  }
  if (deck) deck->VideoIn(completed, platform::Clock::Now());
}

uint64_t FwVideoNode::FramesPlayed() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fPlayed.size() / fFrameBytes;
}

std::vector<int64_t> FwVideoNode::PlayedFrameCycles() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fPlayedCycles;
}

std::vector<int64_t> FwVideoNode::PlayedFrameEndCycles() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fPlayedEndCycles;
}

bool FwVideoNode::SetRecordFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (fRecord.is_open()) fRecord.close();
  if (fFieldRecord.is_open()) fFieldRecord.close();
  fRecordPath = path;
  if (path.empty()) return true;
  fRecord.open(path, std::ios::binary | std::ios::trunc);
  fFieldRecord.open(path + ".fields", std::ios::trunc);
  return fRecord.is_open() && fFieldRecord.is_open();
}

void FwVideoNode::RecordFields(int64_t n) {
  if (!fFieldRecord.is_open() || !Playing()) return;
  // The fields of the frame period that vertical sync n ends: the newest
  // frame come whole before each field began (-1 before the first).
  const int64_t perSecond = static_cast<int64_t>(fTiming.num) * fTiming.fields;
  for (uint32_t f = 0; f < fTiming.fields; ++f) {
    const int64_t field = (n - 1) * fTiming.fields + f;
    const int64_t tick = fAnchor + field * platform::kTicksPerSecond * fTiming.den / perSecond;
    int64_t shown = -1;
    for (size_t k = 0; k < fPlayedEndCycles.size() && (fPlayedEndCycles[k] + 1) * kTicksPerCycle <= tick; ++k)
      shown = static_cast<int64_t>(k);
    fFieldRecord << shown << '\n';
  }
  fFieldRecord.flush();
}

std::vector<int64_t> FwVideoNode::OutputFields() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  std::vector<int64_t> fields;
  if (fPlayedEndCycles.empty()) return fields;
  const int64_t perSecond = static_cast<int64_t>(fTiming.num) * fTiming.fields;
  auto fieldTick = [&](int64_t f) { return fAnchor + f * platform::kTicksPerSecond * fTiming.den / perSecond; };
  auto came = [&](size_t k) { return (fPlayedEndCycles[k] + 1) * kTicksPerCycle; };
  const int64_t last = VSyncTick(fNextVSync - 1);
  // The first field that begins once the first frame is whole.
  int64_t f = (came(0) - fAnchor) * perSecond / (platform::kTicksPerSecond * fTiming.den);
  while (fieldTick(f) < came(0)) ++f;
  size_t shown = 0;
  for (; fieldTick(f) <= last; ++f) {
    while (shown + 1 < fPlayedEndCycles.size() && came(shown + 1) <= fieldTick(f)) ++shown;
    fields.push_back(static_cast<int64_t>(shown));
  }
  return fields;
}

// ---- the unit's own reports ----

FwVideoNode::Timing FwVideoNode::TimingNow() const {
  static constexpr uint32_t kNum[8] = {24000, 24, 25, 30000, 30, 50, 60000, 60};
  static constexpr uint32_t kDen[8] = {1001, 1, 1, 1001, 1, 1, 1001, 1};
  const uint32_t mode = Register(kMode);
  const bool playback = (mode & kModePlayback) && !(mode & kModeCapture);
  Timing t;
  const uint32_t kind = playback ? 0 : InputKind();
  if (kind) {
    // The input's own timing.
    const DvKind dv = FwVideoDv::KindOf(kind);
    const bool progressive = dv.signalType == 0x18;
    t.fiftyHz = dv.fiftyHz;
    t.num = dv.fiftyHz ? (progressive ? 50 : 25) : (progressive ? 60000 : 30000);
    t.den = dv.fiftyHz ? 1 : 1001;
    t.fields = progressive ? 1 : 2;
    return t;
  }
  const uint32_t word = Register(playback ? kPlaybackWord : kCaptureWord);
  const bool pal = ((word >> 4) & 3) == 1;
  const uint32_t raster = (word >> 6) & 3;
  const uint32_t code = (word >> 8) & 7;
  t.fiftyHz = pal;
  if (word & 0x4000) {
    if (raster == 0 || code < 5) {
      t.num = kNum[code];
      t.den = kDen[code];
    } else {
      t.num = pal ? 25 : 30000;
      t.den = pal ? 1 : 1001;
    }
    t.fiftyHz = t.num == 25 || t.num == 50;
    t.fields = raster >= 2 ? 2 : 1;
  } else {
    t.num = pal ? 25 : 30000;
    t.den = pal ? 1 : 1001;
    t.fields = 2;
  }
  return t;
}

bool FwVideoNode::OwnClock() const {
  const uint32_t mode = Register(kMode);
  const bool playback = (mode & kModePlayback) && !(mode & kModeCapture);
  return playback && (Register(kPlaybackWord) & kClockSourceMask) == 0;
}

bool FwVideoNode::ReferencePresent() const {
  const uint32_t mode = Register(kMode);
  const bool playback = (mode & kModePlayback) && !(mode & kModeCapture);
  // Playback runs on its own clock or a reference input, unless it takes
  // the clock from the selected input.
  if (playback && (Register(kPlaybackWord) & kClockSourceMask) != kClockSelectedInput) return true;
  return fSignal;
}

int64_t FwVideoNode::VSyncTick(int64_t n) const {
  return fAnchor + n * platform::kTicksPerSecond * fTiming.den / fTiming.num;
}

void FwVideoNode::Retime(int64_t now) {
  const Timing t = TimingNow();
  const bool referenced = ReferencePresent();
  const int64_t period = platform::kTicksPerSecond * t.den / t.num;
  if (!(t == fTiming)) {
    // A new timing runs on from the last vertical sync of the old one, a
    // period of its own later (as a timing generator takes a new rate at
    // its next frame); locked to an input or a reference it takes two
    // frames to lock, on its own clock it is the reference.
    // (The new timing starts on the cycle the last sync fell in.)
    const int64_t last = VSyncTick(fNextVSync - 1) / kTicksPerCycle * kTicksPerCycle;
    fTiming = t;
    fAnchor = last <= now ? last : (now / kTicksPerCycle + 1) * kTicksPerCycle;
    fNextVSync = 1;
    while (VSyncTick(fNextVSync) <= now) ++fNextVSync;
    if (!OwnClock()) fLockAt = now + 2 * period;
  } else if (referenced && !fReferenced) {
    fLockAt = now + 2 * period;
  }
  fReferenced = referenced;
  Reschedule();
}

uint32_t FwVideoNode::StatusAt(int64_t now) const {
  uint32_t status = 0;
  const int64_t period = platform::kTicksPerSecond * fTiming.den / fTiming.num;
  if (fReferenced && now >= fLockAt) status |= kStatusGenlocked;
  if (fReferenced && now >= fLockAt + period) status |= kStatusAudioLocked;
  const uint32_t mode = Register(kMode);
  if ((mode & (kModeCapture | kModePlayback)) && (Register(kStreamControl) & 0x11)) status |= kStatusStreamArmed;
  if (fFormatChanged) status |= kStatusFormatChanged;
  if (fReloadDue) status |= kStatusReload;
  return status;
}

void FwVideoNode::Reschedule() {
  int64_t next = -1;
  auto consider = [&](int64_t tick) {
    const int64_t cycle = tick / kTicksPerCycle + 1;
    if (next < 0 || cycle < next) next = cycle;
  };
  if (ArmedAddress(kIsocNotifyHigh)) consider(VSyncTick(fNextVSync));
  if (fSignalBackAt >= 0) consider(fSignalBackAt);
  if (fStatusChangedAt >= 0 && fStatusChangedAt >= fStatusEvaluated) consider(fStatusChangedAt);
  if (ArmedAddress(kConfigNotifyHigh) && fReferenced) {
    const int64_t period = platform::kTicksPerSecond * fTiming.den / fTiming.num;
    for (const int64_t at : {fLockAt, fLockAt + period})
      if (at > fStatusEvaluated) consider(at);
  }
  fNextReport.store(next);
}

int64_t FwVideoNode::NextReportCycle() const { return fNextReport.load(); }

void FwVideoNode::ReportStatus(int64_t now, bool always) {
  std::lock_guard<std::mutex> order(fReportLock);
  uint32_t word = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    word = StatusAt(now);
    if (!always && word == fReported) return;
    if (!ArmedAddress(kConfigNotifyHigh)) return;
    fReported = word;
    fFormatChanged = fReloadDue = false;
  }
  SendQuadlet(Role::kConfig, word);
}

void FwVideoNode::ReportAt(int64_t cycle) {
  std::lock_guard<std::mutex> order(fReportLock);
  const int64_t now = cycle * kTicksPerCycle;
  bool sync = false;
  uint32_t syncTime = 0;
  bool status = false;
  uint32_t word = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (ArmedAddress(kIsocNotifyHigh) && VSyncTick(fNextVSync) / kTicksPerCycle + 1 <= cycle) {
      // The cycle time of the sync itself, as the bus's clock read then.
      const int64_t tick = VSyncTick(fNextVSync);
      const int64_t at = tick / kTicksPerCycle;
      syncTime = static_cast<uint32_t>(((at / 8000) & 0x7F) << 25 | (at % 8000) << 12 |
                                       (tick % kTicksPerCycle) * 3072 / kTicksPerCycle);
      sync = true;
      ++fVSyncs;
      RecordFields(fNextVSync);
      if (fVSyncCycles.size() >= 100000) fVSyncCycles.erase(fVSyncCycles.begin(), fVSyncCycles.begin() + 50000);
      fVSyncCycles.push_back(at);
    }
    while (VSyncTick(fNextVSync) / kTicksPerCycle + 1 <= cycle) ++fNextVSync;
    if (fSignalBackAt >= 0 && fSignalBackAt <= now) {
      // A stall's cable back in: the input locks again as a new signal does.
      fSignal = true;
      fSignalBackAt = -1;
      Retime(now);
    }
    if (fStatusChangedAt >= 0 && fStatusChangedAt <= now) fStatusChangedAt = -1;
    fStatusEvaluated = now;
    word = StatusAt(now);
    if (word != fReported && ArmedAddress(kConfigNotifyHigh)) {
      status = true;
      fReported = word;
      fFormatChanged = fReloadDue = false;
    }
    Reschedule();
  }
  // The status first: a sync that comes with the lock is a locked one.
  if (status) SendQuadlet(Role::kConfig, word);
  if (sync) SendQuadlet(Role::kIsoc, syncTime);
}

uint32_t FwVideoNode::Status() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return StatusAt(platform::Clock::Now());
}

double FwVideoNode::VSyncRate() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return static_cast<double>(fTiming.num) / fTiming.den;
}

uint32_t FwVideoNode::FieldsPerFrame() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fTiming.fields;
}

uint64_t FwVideoNode::VSyncsReported() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fVSyncs;
}

std::vector<int64_t> FwVideoNode::ReportedVSyncCycles() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fVSyncCycles;
}

void FwVideoNode::SetInputSignal(bool present) {
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fSignal = present;
    Retime(platform::Clock::Now());
  }
  ReportStatus(platform::Clock::Now(), false);
}

void FwVideoNode::ChangeOnUnit(uint32_t offset, uint32_t value) {
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    SetRegister(offset, value);
    fReloadDue = true;
    Retime(platform::Clock::Now());
  }
  ReportStatus(platform::Clock::Now(), false);
}

void FwVideoNode::ScheduleInputFaults(std::vector<InputFault> faults) {
  std::stable_sort(faults.begin(), faults.end(),
                   [](const InputFault& a, const InputFault& b) { return a.frame < b.frame; });
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fInputFaults = std::move(faults);
}

bool FwVideoNode::ParseInputFaults(const std::string& text, std::vector<InputFault>* faults, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  faults->clear();
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    unsigned long long frame = 0;
    unsigned ms = 0;
    char tail = 0;
    InputFault fault;
    if (std::sscanf(item.c_str(), "stall:%llu:%u%c", &frame, &ms, &tail) == 2 && ms > 0 && ms <= 60000) {
      fault.stall = true;
      fault.outTicks = static_cast<int64_t>(ms) * platform::kTicksPerMillisecond;
    } else if (std::sscanf(item.c_str(), "header:%llu%c", &frame, &tail) != 1) {
      *why = "bad fault \"" + item + "\" (stall:<frame>:<ms> with 1 to 60000 ms, or header:<frame>)";
      return false;
    }
    if (frame > 10000000) {
      *why = "bad fault \"" + item + "\" (a frame up to 10000000)";
      return false;
    }
    fault.frame = frame;
    faults->push_back(fault);
    if (faults->size() > 64) {
      *why = "more than 64 faults";
      return false;
    }
    at = comma + 1;
  }
  return true;
}

void FwVideoNode::DamageNextFrameHeaders(uint32_t frames) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fDamagedHeaders = frames;
}

std::vector<uint8_t> FwVideoNode::PlayedBytes() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fPlayed;
}

std::vector<std::vector<uint8_t>> FwVideoNode::PlayedFrames() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + fFrameBytes <= fPlayed.size(); at += fFrameBytes)
    frames.emplace_back(fPlayed.begin() + at, fPlayed.begin() + at + fFrameBytes);
  return frames;
}

uint64_t FwVideoNode::NullPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fNullPackets;
}

std::vector<std::vector<uint8_t>> FwVideoNode::Uploads() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fUploads;
}

std::vector<uint32_t> FwVideoNode::UploadPacketSizes() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fUploadPackets;
}

std::vector<uint8_t> FwVideoNode::DeckReceived() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fDeckReceived;
}

}  // namespace hardware
