#include "hardware/usb/FirstGenerationUsbUnit.h"

#include <algorithm>
#include <cmath>

namespace hardware {

namespace {

constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr uint8_t kAlternates = 4;

void PutLe32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
void PutBe32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t GetBe32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// wMaxPacketSize for `bytes` a microframe: up to three transactions of at
// most 1024 bytes, the extra ones in bits 11-12.
uint16_t MaxPacketField(uint32_t bytes) {
  bytes = std::min<uint32_t>(bytes, 3072);
  const uint32_t transactions = std::max<uint32_t>(1, (bytes + 1023) / 1024);
  const uint32_t size = (bytes + transactions - 1) / transactions;
  return static_cast<uint16_t>(size | (transactions - 1) << 11);
}

uint32_t Multiplier(uint8_t alternate) { return alternate == 3 ? 4 : alternate; }

}  // namespace

bool FirstGenerationUsbUnit::IsFirstGeneration(uint32_t productId) {
  switch (productId) {
    case 48:
    case 51:
    case 53:
    case 55:
    case 57:
    case 69:
    case 71:
    case 87:
      return true;
    default:
      return false;
  }
}

FirstGenerationUsbUnit::Profile::Frames FirstGenerationUsbUnit::Profile::FramesAt(uint32_t multiplier) const {
  if (byRate) return at[multiplier >= 4 ? 2 : multiplier >= 2 ? 1 : 0];
  return {inSlots, inSampleOffset, inputs, outSlots, outSampleOffset, outputs};
}

FirstGenerationUsbUnit::Profile FirstGenerationUsbUnit::ProfileOf(uint32_t productId) {
  Profile p;
  switch (productId) {
    case 53:
      // The Tavrikmk3 Hybrid with its optical banks off: 18 inputs in 24
      // slots (14 in 20 at 4x), the samples from byte 12; 14 outputs in 20
      // slots at 1x, 12 at 2x and 10 at 4x in 20 and 16 slots from byte 18.
      p.byRate = true;
      p.at[0] = {24, 12, 18, 20, 12, 14};
      p.at[1] = {24, 12, 18, 20, 18, 12};
      p.at[2] = {20, 12, 14, 16, 18, 10};
      break;
    case 51:  // model code 6
    case 69:  // model code 21
      p.rateFieldMask = 0x300;
      p.rateFieldShift = 8;
      p.outMidiData = 8;
      p.outMidiFlag = 6;
      break;
    case 87:  // model code 9
      // Its optical ports off, as it powers up: 10 inputs in 16 slots and
      // 4 outputs in 8, the samples from byte 12.
      p.rateFieldMask = 0x18;
      p.rateFieldShift = 3;
      p.inSlots = 16;
      p.inputs = 10;
      p.outSlots = 8;
      p.outputs = 4;
      p.outMidiData = 8;
      p.outMidiFlag = 6;
      break;
    default:
      break;
  }
  return p;
}

FirstGenerationUsbUnit::FirstGenerationUsbUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial)
    : FirstGenerationUsbUnit(std::move(name), descriptor, serial, ProfileOf(descriptor.idProduct)) {}

FirstGenerationUsbUnit::FirstGenerationUsbUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial,
                                               const Profile& profile)
    : UsbUnit(std::move(name), descriptor, serial), fProfile(profile) {
  fRegisters[0] = 0x00010203;
  fRegisters[4] = static_cast<uint32_t>(serial);
  fRegisters[kConfigWord] = 1u << profile.rateFieldShift;  // 48 kHz
  fFrames = fProfile.FramesAt(1);
}

uint32_t FirstGenerationUsbUnit::AlternateCapacity(uint8_t alternate, bool in) const {
  if (alternate == 0 || alternate >= kAlternates) return 0;
  const uint32_t g = 8 * Multiplier(alternate);
  const Profile::Frames f = fProfile.FramesAt(Multiplier(alternate));
  const uint16_t field = MaxPacketField(g * FrameBytes(in ? f.inSlots : f.outSlots));
  return (field & 0x7FFu) * (1 + ((field >> 11) & 3));
}

std::vector<uint8_t> FirstGenerationUsbUnit::ConfigurationDescriptorBytes(uint8_t index) const {
  if (index != 0) return {};
  std::vector<uint8_t> d = {9, 2, 0, 0, 1, 1, 0, 0x80, 250};
  auto endpoint = [&](uint8_t address, uint8_t attributes, uint16_t maxPacket, uint8_t interval) {
    d.insert(d.end(), {7, 5, address, attributes, static_cast<uint8_t>(maxPacket), static_cast<uint8_t>(maxPacket >> 8),
                       interval});
  };
  for (uint8_t alt = 0; alt < kAlternates; ++alt) {
    d.insert(d.end(), {9, 4, 0, alt, static_cast<uint8_t>(alt == 0 ? 2 : 5), 0xFF, 0, 0, 0});
    endpoint(kCommandOut, 2, 512, 0);
    endpoint(kResponseIn, 2, 512, 0);
    if (alt == 0) continue;
    const uint32_t g = 8 * Multiplier(alt);
    const Profile::Frames f = fProfile.FramesAt(Multiplier(alt));
    endpoint(kIsochOut, 1, MaxPacketField(g * FrameBytes(f.outSlots)), 1);
    endpoint(kIsochIn, 1, MaxPacketField(g * FrameBytes(f.inSlots)), 1);
    endpoint(kNotifyIn, 3, 4, 1);
  }
  d[2] = static_cast<uint8_t>(d.size());
  d[3] = static_cast<uint8_t>(d.size() >> 8);
  return d;
}

bool FirstGenerationUsbUnit::SelectInterface(uint8_t interface, uint8_t alternate) {
  if (interface != 0 || alternate >= kAlternates) return false;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fAlternate = alternate;
  if (alternate == 0) fStreaming = false;
  return true;
}

uint8_t FirstGenerationUsbUnit::Alternate() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fAlternate;
}

void FirstGenerationUsbUnit::ResetPort() {
  UsbUnit::ResetPort();
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fAlternate = 0;
  fStreaming = false;
  fResponses.clear();
  fNotifications.clear();
}

void FirstGenerationUsbUnit::Answer(int64_t microframe, std::vector<uint8_t> reply) {
  int64_t due = microframe;
  if (fReplyCount > 0) {
    --fReplyCount;
    switch (fReply) {
      case Reply::kDrop:
        return;
      case Reply::kWrongKind:
        if (reply[1] == 6) {
          // A write acknowledgement where a read response was due.
          std::vector<uint8_t> ack(8, 0);
          ack[0] = reply[0];
          ack[1] = 2;
          std::copy(reply.begin() + 4, reply.begin() + 8, ack.begin() + 3);
          reply = ack;
        }
        break;
      case Reply::kLate:
        due += fLateMicroframes;
        break;
      case Reply::kNormal:
        break;
    }
  }
  fResponses.push_back({due, std::move(reply)});
}

void FirstGenerationUsbUnit::BulkOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) {
  if (endpoint != kCommandOut || !bytes) return;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fReceived.emplace_back(bytes, bytes + length);
  if (length < 2) return;
  const uint8_t sequence = bytes[0];
  switch (bytes[1]) {
    case 4: {  // read
      if (length < 6) return;
      const uint32_t address = GetLe32(bytes + 2);
      std::vector<uint8_t> reply(12, 0);
      reply[0] = sequence;
      reply[1] = 6;
      PutLe32(&reply[4], address);
      PutLe32(&reply[8], address >= kRegisterBase ? Register(address - kRegisterBase) : 0);
      Answer(microframe, std::move(reply));
      return;
    }
    case 0:    // write
    case 1: {  // block write
      if (length < 8) return;
      const uint32_t address = GetLe32(bytes + 4);
      if (bytes[1] == 0) {
        if (length < 12) return;
        if (address >= kRegisterBase) ApplyWrite(microframe, address - kRegisterBase, GetLe32(bytes + 8));
      } else {
        const uint32_t n = std::min<uint32_t>(bytes[2], length - 8);
        if (fBlockHandler && !fBlockHandler(address, bytes + 8, n)) return;
      }
      std::vector<uint8_t> ack(8, 0);
      ack[0] = sequence;
      ack[1] = 2;
      PutLe32(&ack[3], address);
      Answer(microframe, std::move(ack));
      return;
    }
    default:
      return;
  }
}

bool FirstGenerationUsbUnit::TakeIn(uint8_t endpoint, int64_t microframe, std::vector<uint8_t>* message) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (endpoint == kResponseIn) {
    if (fResponses.empty() || fResponses.front().due > microframe) return false;
    *message = std::move(fResponses.front().bytes);
    fResponses.pop_front();
    return true;
  }
  if (endpoint == kNotifyIn) {
    // The position word of each period whose first frame has been sampled.
    if (fStreaming && fPeriodFrames && fStreams &&
        fStreams->FrameTime(fNextPosition) <= static_cast<double>(microframe * kTicksPerMicroframe)) {
      std::vector<uint8_t> word(4);
      PutBe32(word.data(), FrameCount(fNextPosition));
      fNextPosition += fPeriodFrames;
      ++fPositionWords;
      fNotifications.push_back(std::move(word));
    }
    if (fNotifications.empty()) return false;
    *message = std::move(fNotifications.front());
    fNotifications.pop_front();
    return true;
  }
  return false;
}

uint32_t FirstGenerationUsbUnit::FrameCount(uint64_t frame) const {
  const double counts = std::floor(static_cast<double>(frame) * kDeviceCountRate / NominalRate());
  return fCountBase + static_cast<uint32_t>(static_cast<uint64_t>(counts));
}

uint32_t FirstGenerationUsbUnit::DeviceCountAt(int64_t ticks) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  const double hz = NominalRate() * (1.0 + fDriftPpm / 1e6);
  const double counts = static_cast<double>(ticks - fStartTicks) * kDeviceCountRate * (hz / NominalRate()) /
                        UnitStreams::kTicksPerSecond;
  return fCountBase + static_cast<uint32_t>(static_cast<int64_t>(std::floor(counts)));
}

void FirstGenerationUsbUnit::StartStreams(int64_t microframe) {
  const uint32_t rate = NominalRate();
  fG = FramesPerPacket();
  StreamLayout layout;
  fFrames = fProfile.FramesAt(fG / 8);
  layout.sendSlots = fFrames.inSlots;
  layout.inputs = fFrames.inputs;
  layout.listenSlots = fFrames.outSlots;
  layout.outputs = fFrames.outputs;
  fStreams = std::make_unique<UnitStreams>(0, layout, rate, fG, fDriftPpm);
  fStreams->SetSources(fSources);
  fStartTicks = microframe * kTicksPerMicroframe;
  fStreams->Start(microframe);
  fCountBase = 0x01000000u + static_cast<uint32_t>(microframe * 7);
  fSent = 0;
  fNextPosition = fPeriodFrames;
  fPositionWords = 0;
  fHeardMidi.clear();
  fOutPackets = fEmptyOut = 0;
  fStreaming = true;
}

void FirstGenerationUsbUnit::ApplyWrite(int64_t microframe, uint32_t offset, uint32_t value) {
  fRegisters[offset] = value;
  if (fWriteHook) fWriteHook(offset, value);
  if (offset != kControlQuadlet) return;
  if ((value & kStartBits) == kStartBits) {
    fPeriodFrames = 8 * (value & 0xFF);
    StartStreams(microframe);
  } else {
    fStreaming = false;
  }
}

uint32_t FirstGenerationUsbUnit::IsochIn(uint8_t endpoint, int64_t microframe, uint8_t* bytes, uint32_t room) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (endpoint != kIsochIn || !fStreaming || fAlternate == 0 || !fStreams) return 0;
  const double now = static_cast<double>(microframe * kTicksPerMicroframe);
  // Packets of microframes nobody asked for went out unheard.
  while (fStreams->FrameTime(fSent + 2 * fG - 1) <= now) fSent += fG;
  if (fStreams->FrameTime(fSent + fG - 1) > now) return 0;
  const uint32_t frameBytes = FrameBytes(fFrames.inSlots);
  const uint32_t length = fG * frameBytes;
  if (length > room) {
    fSent += fG;
    return 0;
  }
  std::fill(bytes, bytes + length, 0);
  const uint32_t tick = DeviceCountAt(microframe * kTicksPerMicroframe);
  for (uint32_t f = 0; f < fG; ++f) {
    const uint64_t k = fSent + f;
    uint8_t* frame = bytes + f * frameBytes;
    PutBe32(frame, FrameCount(k));
    if (f < 4) {
      frame[4] = static_cast<uint8_t>(tick >> (8 * f));
      frame[5] = static_cast<uint8_t>(0x04 | f | (microframe & 31) << 3);
    }
    if (!fMidiIn.empty()) {
      frame[9] = fMidiIn.front();
      frame[10] = 1;
      fMidiIn.pop_front();
    }
    int32_t inputs[64];
    const uint32_t count = std::min<uint32_t>(fFrames.inputs, 64);
    for (uint32_t ch = 0; ch < count; ++ch) {
      inputs[ch] = fStreams->InputSample(ch, k);
      const uint32_t at = fFrames.inSampleOffset + 3 * ch;
      if (at + 3 > frameBytes) continue;
      const uint32_t v = static_cast<uint32_t>(inputs[ch]) & 0xFFFFFF;
      frame[at] = static_cast<uint8_t>(v >> 16);
      frame[at + 1] = static_cast<uint8_t>(v >> 8);
      frame[at + 2] = static_cast<uint8_t>(v);
    }
    if (fFrameHooks.talked) fFrameHooks.talked(k, inputs, count, frame, frameBytes);
  }
  bytes[11] = 0xAA;
  fSent += fG;
  return length;
}

void FirstGenerationUsbUnit::IsochOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (endpoint != kIsochOut || !fStreaming || fAlternate == 0 || !fStreams) return;
  ++fOutPackets;
  const uint32_t frameBytes = FrameBytes(fFrames.outSlots);
  if (length < frameBytes) {
    ++fEmptyOut;
    return;
  }
  const double hz = NominalRate() * (1.0 + fDriftPpm / 1e6);
  const uint32_t countNow = DeviceCountAt(microframe * kTicksPerMicroframe);
  for (uint32_t at = 0; at + frameBytes <= length; at += frameBytes) {
    const uint8_t* frame = bytes + at;
    // The stamp's distance from the counter now, across the 32-bit wrap.
    const int32_t ahead = static_cast<int32_t>(GetBe32(frame) - countNow);
    const double ticks = static_cast<double>(microframe * kTicksPerMicroframe) +
                         ahead * UnitStreams::kTicksPerSecond / (kDeviceCountRate * hz / NominalRate());
    if ((frame[fProfile.outMidiFlag] & 1) && fHeardMidi.size() < UnitStreams::kMaxHeardLog)
      fHeardMidi.push_back(frame[fProfile.outMidiData]);
    int32_t outputs[64] = {};
    const uint32_t count = std::min<uint32_t>(fFrames.outputs, 64);
    for (uint32_t ch = 0; ch < count; ++ch) {
      const uint32_t off = fFrames.outSampleOffset + 3 * ch;
      if (off + 3 > frameBytes) break;
      uint32_t v = uint32_t{frame[off]} << 16 | uint32_t{frame[off + 1]} << 8 | frame[off + 2];
      if (v & 0x800000) v |= 0xFF000000u;
      outputs[ch] = static_cast<int32_t>(v);
    }
    if (fFrameHooks.heard) {
      // The unit's inputs of the frame sampled nearest the one played.
      const double since = ticks - fStreams->FrameTime(0);
      const uint64_t k = since <= 0 ? 0 : static_cast<uint64_t>(std::llround(since * hz / UnitStreams::kTicksPerSecond));
      int32_t inputs[64];
      const uint32_t inputCount = std::min<uint32_t>(fFrames.inputs, 64);
      for (uint32_t ch = 0; ch < inputCount; ++ch) inputs[ch] = fStreams->InputSample(ch, k);
      fFrameHooks.heard(k, inputs, inputCount, outputs, count);
    }
    fStreams->Present(microframe, static_cast<int64_t>(std::floor(ticks)), outputs, count);
  }
}

uint32_t FirstGenerationUsbUnit::Register(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fRegisters.find(offset);
  return it == fRegisters.end() ? 0 : it->second;
}

void FirstGenerationUsbUnit::SetRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fRegisters[offset] = value;
}

void FirstGenerationUsbUnit::SetBlockHandler(BlockHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fBlockHandler = std::move(handler);
}

void FirstGenerationUsbUnit::SetWriteHook(WriteHook hook) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fWriteHook = std::move(hook);
}

void FirstGenerationUsbUnit::SetFrameHooks(FrameHooks hooks) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fFrameHooks = std::move(hooks);
}

std::vector<std::vector<uint8_t>> FirstGenerationUsbUnit::Received() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fReceived;
}

void FirstGenerationUsbUnit::SetReply(Reply reply, int count, int64_t lateMicroframes) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fReply = reply;
  fReplyCount = count;
  fLateMicroframes = lateMicroframes;
}

void FirstGenerationUsbUnit::SendStatusWord(uint32_t word) {
  std::vector<uint8_t> m(12, 0);
  PutLe32(&m[4], kStatusTag);
  PutLe32(&m[8], word);
  SendRaw(std::move(m));
}

void FirstGenerationUsbUnit::SendStatusBlock(const uint8_t* bytes, uint32_t length) {
  length = std::min<uint32_t>(length, 248);
  std::vector<uint8_t> m(8 + length, 0);
  m[1] = 1;
  m[2] = static_cast<uint8_t>(length);
  PutLe32(&m[4], kBlockTag);
  std::copy(bytes, bytes + length, m.begin() + 8);
  SendRaw(std::move(m));
}

void FirstGenerationUsbUnit::SendRaw(std::vector<uint8_t> message) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fResponses.push_back({INT64_MIN, std::move(message)});
}

bool FirstGenerationUsbUnit::IsStreaming() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreaming;
}

uint32_t FirstGenerationUsbUnit::RateCode() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fRegisters.find(kConfigWord);
  const uint32_t word = it == fRegisters.end() ? 0 : it->second;
  return std::min<uint32_t>((word & fProfile.rateFieldMask) >> fProfile.rateFieldShift, 5);
}

uint32_t FirstGenerationUsbUnit::NominalRate() const { return kRates[RateCode()]; }

uint32_t FirstGenerationUsbUnit::FramesPerPacket() const {
  const uint32_t code = RateCode();
  return code >= 4 ? 32 : code >= 2 ? 16 : 8;
}

void FirstGenerationUsbUnit::QueueMidiIn(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fMidiIn.insert(fMidiIn.end(), bytes.begin(), bytes.end());
}

std::vector<int32_t> FirstGenerationUsbUnit::Capture(uint32_t output) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams && output < fFrames.outputs ? fStreams->Capture(output) : std::vector<int32_t>{};
}

uint64_t FirstGenerationUsbUnit::LateFrames() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams ? fStreams->LateFrames() : 0;
}

uint64_t FirstGenerationUsbUnit::EmptyOutPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fEmptyOut;
}

uint64_t FirstGenerationUsbUnit::OutPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fOutPackets;
}

std::vector<uint8_t> FirstGenerationUsbUnit::HeardMidi() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fHeardMidi;
}

uint64_t FirstGenerationUsbUnit::PositionWordsSent() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fPositionWords;
}

void FirstGenerationUsbUnit::ChangeOnPanel(uint32_t offset, uint32_t mask, uint32_t bits) {
  SetRegister(offset, (Register(offset) & ~mask) | (bits & mask));
  SendStatusWord(kPollRequestWord);
}

}  // namespace hardware

