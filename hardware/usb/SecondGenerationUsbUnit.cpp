#include "hardware/usb/SecondGenerationUsbUnit.h"

#include <algorithm>
#include <cmath>

namespace hardware {

namespace {

constexpr uint32_t kRates[4] = {44100, 48000, 88200, 96000};
constexpr size_t kKeptDurations = 512;
constexpr size_t kKeptTags = 64;

void PutBe32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t GetBe32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

}  // namespace

SecondGenerationUsbUnit::SecondGenerationUsbUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial,
                                                 uint32_t firmware)
    : UsbUnit(std::move(name), descriptor, serial) {
  fRegisters[kVersionRecord] = firmware;
  fRegisters[kUniqueId] = static_cast<uint32_t>(serial);
  fRegisters[kConfigWord] = 1u << 3;  // 48 kHz
}

std::vector<uint8_t> SecondGenerationUsbUnit::ConfigurationDescriptorBytes(uint8_t index) const {
  if (index != kConfigurationIndex) return {};
  std::vector<uint8_t> d = {9, 2, 0, 0, 1, 2, 0, 0x80, 250};
  auto endpoint = [&](uint8_t address, uint8_t attributes, uint16_t maxPacket, uint8_t interval) {
    d.insert(d.end(), {7, 5, address, attributes, static_cast<uint8_t>(maxPacket), static_cast<uint8_t>(maxPacket >> 8),
                       interval});
  };
  for (uint8_t alt = 0; alt < kAlternates; ++alt) {
    d.insert(d.end(), {9, 4, 0, alt, static_cast<uint8_t>(alt == 0 ? 2 : 5), 0xFF, 0, 0, 0});
    endpoint(kCommandOut, 2, 16, 0);
    endpoint(kResponseIn, 2, 16, 0);
    if (alt == 0) continue;
    endpoint(kIsochIn, 1, static_cast<uint16_t>(kAlternateSizes[alt][0]), 1);
    endpoint(kIsochOut, 1, static_cast<uint16_t>(kAlternateSizes[alt][1]), 1);
    endpoint(kNotifyIn, 3, 4, 1);
  }
  d[2] = static_cast<uint8_t>(d.size());
  d[3] = static_cast<uint8_t>(d.size() >> 8);
  return d;
}

bool SecondGenerationUsbUnit::SelectInterface(uint8_t interface, uint8_t alternate) {
  if (interface != 0 || alternate >= kAlternates) return false;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fAlternate = alternate;
  fStreaming = false;
  return true;
}

uint8_t SecondGenerationUsbUnit::Alternate() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fAlternate;
}

void SecondGenerationUsbUnit::ResetPort() {
  UsbUnit::ResetPort();
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fAlternate = 0;
  fStreaming = false;
  fResponses.clear();
  fNotifications.clear();
}

// ---- registers ----

void SecondGenerationUsbUnit::Answer(int64_t microframe, std::vector<uint8_t> reply) {
  fResponses.emplace_back(microframe, std::move(reply));
}

void SecondGenerationUsbUnit::ApplyWrite(uint32_t offset, uint32_t value) {
  fRegisters[offset] = value;
  fWrites[offset].push_back(value);
  if (offset == kStreamStop && value == 2) {
    fStreaming = false;
    fNotifications.clear();
  }
}

void SecondGenerationUsbUnit::BulkOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) {
  if (endpoint != kCommandOut || !bytes || length < 6) return;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const uint8_t sequence = bytes[0];
  const uint32_t address = GetBe32(bytes + 2);
  const bool ours = address >= kRegisterBase;
  if (bytes[1] == 4) {
    std::vector<uint8_t> reply(11, 0);
    reply[0] = sequence;
    reply[1] = 6;
    PutBe32(&reply[2], address);
    PutBe32(&reply[7], ours ? Register(address - kRegisterBase) : 0);
    Answer(microframe, std::move(reply));
  } else if (bytes[1] == 0 && length >= 10) {
    if (ours) ApplyWrite(address - kRegisterBase, GetBe32(bytes + 6));
    std::vector<uint8_t> ack(6, 0);
    ack[0] = sequence;
    ack[1] = 2;
    PutBe32(&ack[2], address);
    Answer(microframe, std::move(ack));
  }
}

bool SecondGenerationUsbUnit::TakeIn(uint8_t endpoint, int64_t microframe, std::vector<uint8_t>* message) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto* queue = endpoint == kResponseIn ? &fResponses : endpoint == kNotifyIn ? &fNotifications : nullptr;
  if (!queue || queue->empty() || queue->front().first > microframe) return false;
  *message = std::move(queue->front().second);
  queue->pop_front();
  return true;
}

uint32_t SecondGenerationUsbUnit::Register(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fRegisters.find(offset);
  return it == fRegisters.end() ? 0 : it->second;
}

void SecondGenerationUsbUnit::SetRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fRegisters[offset] = value;
}

std::vector<uint32_t> SecondGenerationUsbUnit::WritesTo(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fWrites.find(offset);
  return it == fWrites.end() ? std::vector<uint32_t>{} : it->second;
}

void SecondGenerationUsbUnit::ClearAccesses() {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fWrites.clear();
}

void SecondGenerationUsbUnit::SendStatusWord(uint32_t word) {
  std::vector<uint8_t> m(10, 0);
  PutBe32(&m[6], word);
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fResponses.emplace_back(INT64_MIN, std::move(m));
}

// ---- streams ----

uint32_t SecondGenerationUsbUnit::RateCode() const {
  return std::min<uint32_t>((Register(kConfigWord) & 0x18) >> 3, 3);
}

uint32_t SecondGenerationUsbUnit::NominalRate() const { return kRates[RateCode()]; }

uint32_t SecondGenerationUsbUnit::FramesPerPacket() const { return RateCode() >= 2 ? 16 : 8; }

void SecondGenerationUsbUnit::SetDriftPpm(double ppm) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fDriftPpm = ppm;
}

void SecondGenerationUsbUnit::SetSignalSources(std::vector<std::string> sources) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fSources = std::move(sources);
}

void SecondGenerationUsbUnit::SendSyncWords(bool on) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fSyncWords = on;
}

uint64_t SecondGenerationUsbUnit::FramesSent() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fSent;
}

bool SecondGenerationUsbUnit::ChangeSignalSources(std::vector<std::string> sources) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fSources = std::move(sources);
  return fStreams ? fStreams->SetSources(fSources) : true;
}

void SecondGenerationUsbUnit::QueueMidiIn(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fMidiIn.insert(fMidiIn.end(), bytes.begin(), bytes.end());
}

double SecondGenerationUsbUnit::CountsAt(double ticks) const {
  return (ticks - static_cast<double>(fStartTicks)) * (kCountRate / UnitStreams::kTicksPerSecond) *
         (1.0 + fDriftPpm / 1e6);
}

uint32_t SecondGenerationUsbUnit::CountAt(int64_t ticks) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const double counts = std::floor(CountsAt(static_cast<double>(ticks)));
  return (fCountBase + static_cast<uint32_t>(static_cast<int64_t>(counts))) & kCountMask;
}

void SecondGenerationUsbUnit::StartStreams(int64_t microframe) {
  fG = FramesPerPacket();
  StreamLayout layout;
  layout.sendSlots = fFrames.inSlots;
  layout.inputs = fFrames.inputs;
  layout.listenSlots = fFrames.outSlots;
  layout.outputs = fFrames.outputs;
  fStreams = std::make_unique<UnitStreams>(0, layout, NominalRate(), fG, fDriftPpm);
  fStreams->SetSources(fSources);
  fStreams->Start(microframe);
  fStartTicks = microframe * kTicksPerMicroframe;
  // Somewhere in the counter's range, close enough to its wrap that a
  // minute of streaming crosses it.
  fCountBase = (0x7F00000u + static_cast<uint32_t>(microframe * 13)) & kCountMask;
  fSampled = fSent = 0;
  fRestarted = false;
  fPlaying = false;
  fUnderruns = fMismatches = 0;
  fOutPackets = fEmptyOut = fDataOut = fFormatOut = fMarkers = 0;
  fHeardMidi.clear();
  fNotifications.clear();
  fStreaming = true;
  ++fStarts;
}

uint32_t SecondGenerationUsbUnit::IsochIn(uint8_t endpoint, int64_t microframe, uint8_t* bytes, uint32_t room) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (endpoint != kIsochIn || fAlternate == 0 || room < kInHeaderBytes) return 0;
  if (!fStreaming) StartStreams(microframe);
  const double now = static_cast<double>(microframe * kTicksPerMicroframe);
  while (fStreams->FrameTime(fSampled) <= now) ++fSampled;
  const uint32_t frameBytes = FrameBytes(fFrames.inSlots);
  const uint32_t full = kInHeaderBytes + fG * frameBytes;
  uint8_t tag = 0xE;
  uint32_t length = kInHeaderBytes;
  if (!fRestarted) {
    if (fSampled >= kRestartFrames) {
      tag = 0xC;
      fSent = fSampled - kRestartFrames;
      fRestarted = true;
    }
  } else if (fSampled - fSent >= fG && room >= full) {
    tag = 0xD;
    length = full;
  }
  // The packet is built aside and its tag byte goes last: the host's
  // scan may look at the slot while the bus writes it.
  uint8_t header[kInHeaderBytes] = {};
  if (fFrozen && !fFrozenTaken) {
    fFrozenCount = CountAt(microframe * kTicksPerMicroframe);
    fFrozenTaken = true;
  }
  const uint32_t a = fFrozen ? fFrozenCount : CountAt(microframe * kTicksPerMicroframe);
  const uint32_t b = fFrozen ? fFrozenCount
                   : fSampled ? static_cast<uint32_t>(fCountBase + static_cast<uint32_t>(static_cast<int64_t>(
                                                                         std::floor(CountsAt(fStreams->FrameTime(fSampled - 1)))))) &
                                    kCountMask
                              : a;
  header[0] = static_cast<uint8_t>(a >> 8);
  header[1] = static_cast<uint8_t>(a);
  header[2] = static_cast<uint8_t>(((a >> 24) & 7) | (fSampled & 31) << 3);
  header[3] = static_cast<uint8_t>(a >> 16);
  header[4] = static_cast<uint8_t>(b >> 8);
  header[5] = static_cast<uint8_t>(b);
  header[7] = static_cast<uint8_t>(b >> 16);
  header[6] = static_cast<uint8_t>(((b >> 24) & 7) | tag << 4);
  if (fErrorBits > 0) {
    --fErrorBits;
    header[6] |= 0x08;
  }
  if (tag == 0xD) {
    std::fill(bytes + kInHeaderBytes, bytes + length, 0);
    for (uint32_t f = 0; f < fG; ++f) {
      const uint64_t k = fSent + f;
      uint8_t* frame = bytes + kInHeaderBytes + f * frameBytes;
      if (fSyncWords) {
        const uint64_t cycleStart = k - k % kSyncCycle;
        const uint32_t at = static_cast<uint32_t>(k % kSyncCycle);
        const uint32_t word = static_cast<uint32_t>(cycleStart + kSyncCycle) + kSyncOffset;
        bool set = true;  // idle
        if (at == kSyncIdle) set = false;  // the start bit
        else if (at > kSyncIdle) set = ((word >> (31 - (at - kSyncIdle - 1))) & 1) == 0;
        if (set) frame[0] |= 2;
      }
      if (!fMidiIn.empty()) {
        frame[0] |= 1;
        frame[2] = fMidiIn.front();
        fMidiIn.pop_front();
      }
      for (uint32_t ch = 0; ch < fFrames.inputs; ++ch) {
        const uint32_t at = fFrames.inSampleOffset + 3 * ch;
        if (at + 3 > frameBytes) break;
        const uint32_t v = static_cast<uint32_t>(fStreams->InputSample(ch, k)) & 0xFFFFFF;
        frame[at] = static_cast<uint8_t>(v >> 16);
        frame[at + 1] = static_cast<uint8_t>(v >> 8);
        frame[at + 2] = static_cast<uint8_t>(v);
      }
    }
    fSent += fG;
  }
  for (uint32_t i = 0; i < kInHeaderBytes; ++i)
    if (i != 6) bytes[i] = header[i];
  __atomic_store_n(&bytes[6], header[6], __ATOMIC_RELEASE);
  return length;
}

void SecondGenerationUsbUnit::IsochOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (endpoint != kIsochOut || fAlternate == 0) return;
  if (!fStreaming) StartStreams(microframe);
  ++fOutPackets;
  if (!bytes || length < kOutHeaderBytes) {
    ++fMismatches;
    return;
  }
  const uint8_t tag = bytes[20] >> 4;
  fTags.push_back(tag);
  if (fTags.size() > kKeptTags) fTags.pop_front();
  // The declared payload: bytes 16-17 hold 0x3FF - P in two ways.
  const uint32_t payload = length - kOutHeaderBytes;
  const uint32_t left = payload <= 0x3FF ? 0x3FF - payload : 0;
  if (payload > 0x3FF || bytes[17] != static_cast<uint8_t>(left >> 3) || (bytes[16] & 0xF) != ((left >> 6) & 0xF))
    ++fMismatches;
  if (bytes[22] & 0x10) fDurationHeader = static_cast<int32_t>((bytes[22] & 0xF) << 8 | bytes[23]);
  if (bytes[22] & 0x80) {
    ++fMarkers;
    fNotifications.emplace_back(microframe, std::vector<uint8_t>(4, 0));
  }
  if (tag == 0xC) ++fFormatOut;
  if (tag != 0xD) {
    ++fEmptyOut;
    return;
  }
  ++fDataOut;
  const uint32_t frameBytes = FrameBytes(fFrames.outSlots);
  const uint32_t frames = payload / frameBytes;
  const uint32_t eighth = std::max<uint32_t>(1, fG / 8);
  const double now = CountsAt(static_cast<double>(microframe * kTicksPerMicroframe));
  if (!fPlaying) {
    fPlaying = true;
    fPlayAt = now + kPlayLatencyCounts;
    fLeast = fGreatest = kPlayLatencyCounts;
  }
  const double nominal = kCountRate / NominalRate();
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* frame = bytes + kOutHeaderBytes + f * frameBytes;
    if (f % eighth == 0) {
      fDuration = (frame[1] & 0x08) ? ((uint32_t{frame[1]} >> 4) << 8 | frame[3]) + 1 : 0;
      if (fDuration) {
        fDurations.push_back(fDuration);
        if (fDurations.size() > kKeptDurations) fDurations.pop_front();
      }
    }
    if (fPlayAt < now) {
      // Its turn went by: the unit played nothing meanwhile.
      ++fUnderruns;
      fPlayAt = now + kPlayLatencyCounts;
    }
    const double lead = fPlayAt - now;
    fLeast = std::min(fLeast, lead);
    fGreatest = std::max(fGreatest, lead);
    if ((frame[0] & 1) && fHeardMidi.size() < UnitStreams::kMaxHeardLog) fHeardMidi.push_back(frame[2]);
    int32_t outputs[64] = {};
    const uint32_t count = std::min<uint32_t>(fFrames.outputs, 64);
    for (uint32_t ch = 0; ch < count; ++ch) {
      const uint32_t off = fFrames.outSampleOffset + 3 * ch;
      if (off + 3 > frameBytes) break;
      uint32_t v = uint32_t{frame[off]} << 16 | uint32_t{frame[off + 1]} << 8 | frame[off + 2];
      if (v & 0x800000) v |= 0xFF000000u;
      outputs[ch] = static_cast<int32_t>(v);
    }
    const double ticks = static_cast<double>(fStartTicks) +
                         fPlayAt / ((kCountRate / UnitStreams::kTicksPerSecond) * (1.0 + fDriftPpm / 1e6));
    fStreams->Present(microframe, static_cast<int64_t>(std::floor(ticks)), outputs, count);
    fPlayAt += fDuration ? fDuration : nominal;
  }
}

bool SecondGenerationUsbUnit::TakeIsochOutcome(uint8_t endpoint, IsochOutcome* outcome) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fOutcomes.find(endpoint);
  if (it == fOutcomes.end() || it->second.empty()) return false;
  *outcome = it->second.front();
  it->second.pop_front();
  return true;
}

void SecondGenerationUsbUnit::SetErrorBit(uint32_t count) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fErrorBits = count;
}

void SecondGenerationUsbUnit::JumpCounter(int32_t counts) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fCountBase = (fCountBase + static_cast<uint32_t>(counts)) & kCountMask;
}

void SecondGenerationUsbUnit::FreezeCounter(bool frozen) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  // The count stands at the one of the next packet.
  if (frozen && !fFrozen) fFrozenTaken = false;
  fFrozen = frozen;
}

void SecondGenerationUsbUnit::HoldOutput(bool held) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fHeld = held;
}

bool SecondGenerationUsbUnit::HoldsIsoch(uint8_t endpoint) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fHeld && endpoint == kIsochOut;
}

void SecondGenerationUsbUnit::FailNextTransfer(uint8_t endpoint, uint32_t status, uint32_t errors) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fOutcomes[endpoint].push_back({status, errors});
}

bool SecondGenerationUsbUnit::IsStreaming() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreaming;
}

std::vector<int32_t> SecondGenerationUsbUnit::Capture(uint32_t output) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams && output < fFrames.outputs ? fStreams->Capture(output) : std::vector<int32_t>{};
}

std::vector<uint8_t> SecondGenerationUsbUnit::HeardMidi() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fHeardMidi;
}

uint64_t SecondGenerationUsbUnit::Underruns() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fUnderruns;
}

uint64_t SecondGenerationUsbUnit::LengthMismatches() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fMismatches;
}

uint64_t SecondGenerationUsbUnit::OutPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fOutPackets;
}

uint64_t SecondGenerationUsbUnit::EmptyOutPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fEmptyOut;
}

uint64_t SecondGenerationUsbUnit::DataOutPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fDataOut;
}

uint64_t SecondGenerationUsbUnit::FormatPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fFormatOut;
}

uint64_t SecondGenerationUsbUnit::Markers() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fMarkers;
}

uint64_t SecondGenerationUsbUnit::Starts() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStarts;
}

int32_t SecondGenerationUsbUnit::DurationHeader() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fDurationHeader;
}

std::vector<uint32_t> SecondGenerationUsbUnit::Durations() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return {fDurations.begin(), fDurations.end()};
}

double SecondGenerationUsbUnit::PlayLead(int64_t ticks) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fPlaying ? fPlayAt - CountsAt(static_cast<double>(ticks)) : 0;
}

double SecondGenerationUsbUnit::LeastLead() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fLeast;
}

double SecondGenerationUsbUnit::GreatestLead() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fGreatest;
}

std::vector<uint8_t> SecondGenerationUsbUnit::RecentTags() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return {fTags.begin(), fTags.end()};
}

void SecondGenerationUsbUnit::ChangeOnPanel(uint32_t offset, uint32_t mask, uint32_t bits) {
  SetRegister(offset, (Register(offset) & ~mask) | (bits & mask));
  SendStatusWord(kPollRequestWord);
}

}  // namespace hardware

