#include "hardware/firewire/FireWireUnit.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace hardware {

namespace {

uint32_t FromBus(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

void ToBus(uint32_t v, uint8_t* b) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};

}  // namespace

uint32_t FireWireUnit::Access::Quadlet() const { return bytes.size() >= 4 ? FromBus(bytes.data()) : 0; }

namespace {

// A unit without a profile of its own: the later models (the video
// interfaces and the third generation) carry MIDI at payload bytes 3
// (data) and 4 (flag) of the frames they hear, the others at 2 and 0.
// The KeldorHD, Ostrel, Vindle and Sollen8 (products 5, 9, 13, 15) send
// their timecode input's edges in the word at payload bytes 4-5 of the
// frames they talk, beside MIDI at 2 and 0. (The Lorvak's MIDI flag and
// the later models' device-data and position bits share the bytes their
// edge word would take; those units send no edges.)
FireWireUnit::Profile DefaultProfileFor(uint32_t product) {
  FireWireUnit::Profile profile;
  switch (product) {
    case 5: case 9: case 13: case 15:
      profile.stream.edgeWord = StreamLayout::EdgeWord::kPayload4;
      // Clock source 3 (the host's stream, also for SMPTE) in bits 0-2 of
      // the DSP units' configuration word.
      profile.hostClockMask = 0x7;
      profile.hostClockCode = 3;
      break;
    case 3: case 51:  // the other DSP units
      profile.hostClockMask = 0x7;
      profile.hostClockCode = 3;
      break;
    case 17: case 33:                    // the video interfaces
    case 21: case 23: case 25: case 27:  // the third generation
    case 48: case 53: case 55: case 57:  // and its hybrids
      profile.stream.listenMidiFlag = 4;
      profile.stream.listenMidiData = 3;
      profile.stream.positionBit = StreamLayout::PositionBit::kPayload0Inverted;
      // Clock code 2 (the host's stream, also for SMPTE) in bits 0-4.
      profile.hostClockMask = 0x1F;
      profile.hostClockCode = 2;
      break;
    default:
      break;
  }
  return profile;
}

}  // namespace

FireWireUnit::Profile FireWireUnit::DefaultProfile(uint32_t product) { return DefaultProfileFor(product); }

FireWireUnit::FireWireUnit(std::string name, const ConfigRom::Fields& fields)
    : FireWireUnit(std::move(name), fields, DefaultProfileFor(fields.softwareVersion)) {}

FireWireUnit::FireWireUnit(std::string name, const ConfigRom::Fields& fields, const Profile& profile)
    : Unit(BusFamily::kFireWire, std::move(name)), fFields(fields), fRom(fields), fProfile(profile) {}

uint32_t FireWireUnit::ProductId() const {
  uint32_t value = 0;
  return fRom.FindUnitEntry(ConfigRom::kKeySoftwareVersion, &value) ? value : 0;
}

bool FireWireUnit::RegisterOffset(uint64_t address, uint32_t* offset) {
  const uint32_t high = static_cast<uint32_t>(address >> 32) & 0xFFFF;
  const uint32_t low = static_cast<uint32_t>(address);
  if ((high != 0xFFFF && high != 0) || low < kRegisterBase32) return false;
  *offset = low - kRegisterBase32;
  return true;
}

FireWireUnit::Answer FireWireUnit::Decide(Continuation& later) {
  if (fResetDuring > 0) {
    --fResetDuring;
    return Answer::kBusReset;
  }
  if (fIgnore > 0) {
    --fIgnore;
    return Answer::kIgnored;
  }
  if (fHold > 0 && later) {
    --fHold;
    return Answer::kHeld;
  }
  return Answer::kNow;
}

FireWireUnit::Answer FireWireUnit::Read(uint64_t address, uint8_t* bytes, uint32_t length, Continuation later) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  uint32_t offset = 0;
  const bool inside = RegisterOffset(address, &offset);
  fAccesses.push_back({false, inside ? offset : static_cast<uint32_t>(address), {}});
  const Answer answer = Decide(later);
  if (answer == Answer::kIgnored || answer == Answer::kBusReset) return answer;
  if (!inside && fReadHandler && answer == Answer::kNow)
    return fReadHandler(address, bytes, length) ? Answer::kNow : Answer::kIgnored;
  auto fill = [this, inside, offset, bytes, length] {
    std::lock_guard<std::recursive_mutex> inner(fLock);
    const std::vector<uint8_t> rom = fRom.Bytes();
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
      const uint32_t at = offset + i;
      uint32_t value = 0;
      if (!inside) {
        value = 0;
      } else if (at >= 0x400 && at + 4 <= 0x400 + rom.size()) {
        value = FromBus(rom.data() + (at - 0x400));
      } else {
        auto it = fRegisters.find(at);
        value = it == fRegisters.end() ? 0 : it->second;
      }
      ToBus(value, bytes + i);
    }
  };
  if (answer == Answer::kHeld) {
    fHeld.push_back([fill, later] {
      fill();
      later();
    });
    return answer;
  }
  fill();
  return answer;
}

FireWireUnit::Answer FireWireUnit::Write(uint64_t address, const uint8_t* bytes, uint32_t length, Continuation later) {
  uint32_t offset = 0;
  const bool inside = RegisterOffset(address, &offset);
  Answer answer;
  BlockHandler handler;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fAccesses.push_back({true, inside ? offset : static_cast<uint32_t>(address), std::vector<uint8_t>(bytes, bytes + length)});
    answer = Decide(later);
    if (answer == Answer::kIgnored || answer == Answer::kBusReset) return answer;
    handler = fBlockHandler;
    if (answer == Answer::kHeld) {
      std::vector<uint8_t> copy(bytes, bytes + length);
      fHeld.push_back([this, inside, offset, copy, address, handler, later] {
        if (!inside) {
          if (handler) handler(address, copy.data(), static_cast<uint32_t>(copy.size()));
        } else {
          for (uint32_t i = 0; i + 4 <= copy.size(); i += 4) ApplyWrite(offset + i, FromBus(copy.data() + i));
        }
        later();
      });
      return answer;
    }
  }
  // The write lands outside the unit's lock: a model's port may write to
  // the host from its handler.
  if (!inside) {
    if (!handler) return answer;
    return handler(address, bytes, length) ? Answer::kNow : Answer::kIgnored;
  }
  for (uint32_t i = 0; i + 4 <= length; i += 4) ApplyWrite(offset + i, FromBus(bytes + i));
  return answer;
}

void FireWireUnit::ApplyWrite(uint32_t offset, uint32_t value) {
  WriteHook hook;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fRegisters[offset] = value;
    if (offset == kStatusAddressHigh || offset == kStatusAddressLow) fPedalReported = false;
    if (offset == kControlQuadlet) {
      if ((value & kStartBits) == kStartBits) {
        fStreaming = true;
        fStreamsDue = true;
        fListenChannel = (value >> 24) & 0x3F;
        fTalkChannel = (value >> 16) & 0x3F;
      } else if ((value & kStartBits) == kStopBits) {
        fStreaming = false;
        fStreamsDue = false;
        if (fStreams) fStreams->Stop();
        fListenChannel = fTalkChannel = 64;
      }
    }
    auto it = fHooks.find(offset);
    if (it != fHooks.end()) hook = it->second;
  }
  if (hook) hook(*this, offset, value);
}

void FireWireUnit::IgnoreNext(int count) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fIgnore = count;
}

void FireWireUnit::ResetBusDuringNext(int count) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fResetDuring = count;
}

void FireWireUnit::HoldNext(int count) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fHold = count;
}

int FireWireUnit::ReleaseHeld() {
  std::deque<Continuation> held;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    held.swap(fHeld);
  }
  for (auto& c : held) c();
  return static_cast<int>(held.size());
}

int FireWireUnit::HeldCount() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return static_cast<int>(fHeld.size());
}

uint32_t FireWireUnit::Register(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fRegisters.find(offset);
  return it == fRegisters.end() ? 0 : it->second;
}

void FireWireUnit::SetRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fRegisters[offset] = value;
}

void FireWireUnit::SetWriteHook(uint32_t offset, WriteHook hook) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fHooks[offset] = std::move(hook);
}

std::vector<FireWireUnit::Access> FireWireUnit::Accesses() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fAccesses;
}

void FireWireUnit::ClearAccesses() {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fAccesses.clear();
}

std::vector<uint32_t> FireWireUnit::WritesTo(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  std::vector<uint32_t> out;
  for (const Access& a : fAccesses)
    if (a.write && a.offset == offset) out.push_back(a.Quadlet());
  return out;
}

void FireWireUnit::SetReadHandler(ReadHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fReadHandler = std::move(handler);
}

void FireWireUnit::SetBlockHandler(BlockHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fBlockHandler = std::move(handler);
}

void FireWireUnit::SetFrameHooks(FrameHooks hooks) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fFrameHooks = std::move(hooks);
}

void FireWireUnit::SetHostWriter(HostWriter writer) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fHost = std::move(writer);
}

bool FireWireUnit::SendTo(uint32_t highRegister, uint32_t lowRegister, const uint8_t* bytes, uint32_t length) {
  HostWriter host;
  uint32_t high, low;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    host = fHost;
    high = Register(highRegister);
    low = Register(lowRegister);
  }
  if (!host || (high == 0 && low == 0)) return false;
  const uint64_t offset = (static_cast<uint64_t>(high & 0xFFFF) << 32) | low;
  return host(static_cast<uint16_t>(high >> 16), offset, bytes, length);
}

bool FireWireUnit::SendToHost(uint64_t address, const uint8_t* bytes, uint32_t length) {
  HostWriter host;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    host = fHost;
  }
  if (!host) return false;
  return host(static_cast<uint16_t>(address >> 48), address & 0xFFFFFFFFFFFFull, bytes, length);
}

bool FireWireUnit::SendStatusQuadlet(uint32_t value) {
  uint8_t bytes[4];
  ToBus(value, bytes);
  return SendTo(kStatusAddressHigh, kStatusAddressLow, bytes, 4);
}

void FireWireUnit::ChangeOnPanel(uint32_t offset, uint32_t mask, uint32_t bits) {
  uint32_t word = kPollRequestWord;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    SetRegister(offset, (Register(offset) & ~mask) | (bits & mask));
    if (fPedalDown) word |= kPedalBit;
  }
  SendStatusQuadlet(word);
}

FireWireUnit::~FireWireUnit() { StopPedalSchedule(); }

void FireWireUnit::PressPedal(bool down) {
  bool baseline = false;
  uint32_t before = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (fPedalDown == down) return;
    before = fPedalDown ? kPedalBit : 0;
    baseline = !fPedalReported;
    fPedalDown = down;
  }
  if (baseline) SendStatusQuadlet(before);
  const bool sent = SendStatusQuadlet(down ? kPedalBit : 0);
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fPedalReported = fPedalReported || sent;
}

bool FireWireUnit::PedalDown() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fPedalDown;
}

void FireWireUnit::StopPedalSchedule() {
  if (!fPedalThread.joinable()) return;
  SetEvent(fPedalStop);
  fPedalThread.join();
  CloseHandle(fPedalStop);
  fPedalStop = nullptr;
}

void FireWireUnit::SetPedalSchedule(std::vector<std::pair<double, double>> presses) {
  StopPedalSchedule();
  if (presses.empty()) return;
  // Each change at its time on the machine clock, in order.
  std::vector<std::pair<platform::Ticks, bool>> changes;
  const platform::Ticks start = platform::Clock::Now();
  for (const auto& [down, up] : presses) {
    changes.emplace_back(start + static_cast<platform::Ticks>(down * platform::kTicksPerSecond), true);
    changes.emplace_back(start + static_cast<platform::Ticks>(up * platform::kTicksPerSecond), false);
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  fPedalStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = fPedalStop;
  fPedalThread = std::thread([this, stop, changes = std::move(changes)] {
    for (const auto& [at, down] : changes) {
      for (;;) {
        const platform::Ticks now = platform::Clock::Now();
        if (now >= at) break;
        const platform::Ticks ms = (at - now + platform::kTicksPerMillisecond - 1) / platform::kTicksPerMillisecond;
        if (WaitForSingleObject(stop, static_cast<DWORD>(ms)) == WAIT_OBJECT_0) return;
      }
      PressPedal(down);
    }
  });
}

bool FireWireUnit::SendStatusBlock(const uint8_t* bytes, uint32_t length) {
  if (length > kMaxStatusBlock || (length && !bytes)) return false;
  return SendTo(kBlockAddressHigh, kBlockAddressLow, bytes, length);
}

bool FireWireUnit::IsStreaming() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreaming;
}

uint32_t FireWireUnit::ListenChannel() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fListenChannel;
}

uint32_t FireWireUnit::TalkChannel() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fTalkChannel;
}

uint32_t FireWireUnit::RateCode() const {
  return (Register(fProfile.configRegister) & fProfile.rateFieldMask) >> fProfile.rateFieldShift;
}

uint32_t FireWireUnit::NominalRate() const {
  const uint32_t code = RateCode();
  return code < 6 ? kRates[code] : 0;
}

UnitStreams* FireWireUnit::StreamsAt(int64_t cycle, uint8_t node) {
  if (!fStreaming) return nullptr;
  if (fStreamsDue) {
    const uint32_t code = RateCode();
    if (code >= 6) return nullptr;
    const uint32_t n = 8u << (code / 2);
    const StreamLayout layout = fProfile.layoutFor ? fProfile.layoutFor(code) : fProfile.stream;
    if (fStreams) {
      // Input the old stream had not sent yet goes out on the new one.
      std::vector<uint8_t> left = fStreams->TakeMidiIn();
      left.insert(left.end(), fMidiInWaiting.begin(), fMidiInWaiting.end());
      fMidiInWaiting = std::move(left);
    }
    fStreams = std::make_unique<UnitStreams>(node, layout, kRates[code], n, fDriftPpm);
    fStreams->SetSources(fSources);
    fStreams->SetTimecode(fTimecodeSource);
    fStreams->SetHooks(fFrameHooks);
    fStreams->SetJitterUs(fJitterUs);
    fStreams->SetFollowHost(ClockedFromHost());
    fStreams->QueueMidiIn(fMidiInWaiting);
    fMidiInWaiting.clear();
    fStreams->Start(cycle);
    fStreamsDue = false;
  }
  return fStreams && fStreams->Running() ? fStreams.get() : nullptr;
}

bool FireWireUnit::TalkPacket(int64_t cycle, uint8_t node, std::vector<uint8_t>* packet) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  UnitStreams* s = StreamsAt(cycle, node);
  if (!s) return false;
  *packet = s->PacketAt(cycle);
  return true;
}

void FireWireUnit::HearPacket(int64_t cycle, uint8_t node, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (UnitStreams* s = StreamsAt(cycle, node)) {
    s->SetFollowHost(ClockedFromHost());
    s->Hear(cycle, bytes, length);
  }
}

bool FireWireUnit::ChangeSignalSources(std::vector<std::string> sources) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fSources = std::move(sources);
  return fStreams ? fStreams->SetSources(fSources) : true;
}

bool FireWireUnit::ClockedFromHost() const {
  return fProfile.hostClockMask != 0 &&
         (Register(fProfile.configRegister) & fProfile.hostClockMask) == fProfile.hostClockCode;
}

double FireWireUnit::StreamClockHz() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams ? fStreams->Clock().Hz() : 0;
}

std::vector<int32_t> FireWireUnit::Capture(uint32_t output) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (!fStreams || output >= fStreams->Layout().outputs) return {};
  return fStreams->Capture(output);
}

uint64_t FireWireUnit::LateFrames() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams ? fStreams->LateFrames() : 0;
}

uint64_t FireWireUnit::MissingFrames() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams ? fStreams->MissingFrames() : 0;
}

std::vector<HeardPacket> FireWireUnit::HeardPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams ? fStreams->HeardPackets() : std::vector<HeardPacket>{};
}

uint64_t FireWireUnit::CounterErrors() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams ? fStreams->CounterErrors() : 0;
}

std::vector<HeardMidiByte> FireWireUnit::HeardMidi() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fStreams ? fStreams->HeardMidi() : std::vector<HeardMidiByte>{};
}

void FireWireUnit::QueueMidiIn(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (fStreams)
    fStreams->QueueMidiIn(bytes);
  else
    fMidiInWaiting.insert(fMidiInWaiting.end(), bytes.begin(), bytes.end());
}

bool FireWireUnit::WriteCaptureWav(const std::string& path, std::string* error) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (!fStreams) {
    if (error) *error = "the unit has not streamed";
    return false;
  }
  return fStreams->WriteCaptureWav(path, error);
}

double FireWireUnit::SampleClockHz() const { return NominalRate() * (1.0 + fDriftPpm / 1e6); }

}  // namespace hardware
