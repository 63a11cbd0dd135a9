#include "hardware/usbmidi/UsbMidiUnit.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/clock.h"

namespace hardware {

namespace {

constexpr uint8_t kIn1 = 0x81;
constexpr uint8_t kOut1 = 0x01;
constexpr uint8_t kOut2 = 0x02;
constexpr int64_t kMicroframesPerFrame = 8;

uint32_t NowFrame() { return static_cast<uint32_t>(platform::Clock::Now() / (platform::kTicksPerSecond / 1000)); }

void Interface(std::vector<uint8_t>& d, uint8_t number, uint8_t alternate, uint8_t endpoints, uint8_t cls,
               uint8_t subclass, uint8_t protocol) {
  d.insert(d.end(), {9, 4, number, alternate, endpoints, cls, subclass, protocol, 0});
}

void Endpoint(std::vector<uint8_t>& d, uint8_t address, uint8_t attributes, uint16_t maxPacket) {
  d.insert(d.end(), {7, 5, address, attributes, static_cast<uint8_t>(maxPacket), static_cast<uint8_t>(maxPacket >> 8), 1});
}

}  // namespace

bool UsbMidiUnit::IsUsbMidi(uint32_t productId) { return productId >= kProductMask && productId <= kProductSingle; }

UsbMidiUnit::Profile UsbMidiUnit::ProfileOf(uint32_t productId) {
  Profile p;
  switch (productId) {
    case kProductMask:
      p.family = Family::kMask;
      p.subclass = 3;
      p.product = u"ZARN Octet";
      p.outputs = 8;
      p.inputs = 8;
      p.maxPacket = 64;
      break;
    case kProductAv:
      p.family = Family::kSelect;
      p.subclass = 1;
      p.product = u"ZARN Hub AV";
      p.outputs = 8;
      p.inputs = 8;
      p.maxPacket = 16;
      p.identity = true;
      p.id.model = 3;
      break;
    case kProductXt:
      p.family = Family::kSelect;
      p.subclass = 1;
      p.product = u"ZARN Relay XT";
      p.outputs = 8;
      p.inputs = 8;
      p.maxPacket = 16;
      p.identity = true;
      p.id.model = 5;
      break;
    case kProductMicro:
      p.family = Family::kSelect;
      p.subclass = 1;
      p.product = u"ZARN Micro Relay";
      p.outputs = 6;
      p.inputs = 4;
      p.maxPacket = 16;
      p.identity = true;
      p.id.model = 6;
      break;
    default:
      p.family = Family::kSingle;
      p.subclass = 2;
      p.product = u"ZARN Brisklet";
      p.outputs = 2;
      p.inputs = 2;
      p.maxPacket = 8;
      break;
  }
  return p;
}

UsbUnit::DeviceDescriptor UsbMidiUnit::DescriptorOf(uint16_t productId, const Profile& profile) {
  DeviceDescriptor d;
  d.bcdUSB = 0x0110;
  d.bDeviceClass = 0xFF;
  d.bDeviceSubClass = profile.subclass;
  d.bDeviceProtocol = 0;
  d.bMaxPacketSize0 = 8;
  d.idVendor = 0x524E;
  d.idProduct = productId;
  return d;
}

UsbMidiUnit::UsbMidiUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial,
                         const Profile& profile)
    : UsbUnit(std::move(name), descriptor, serial), fProfile(profile), fProtocol(profile.id) {
  fFrame = NowFrame();
}

std::vector<uint8_t> UsbMidiUnit::ConfigurationDescriptorBytes(uint8_t index) const {
  if (index != 0) return {};
  std::vector<uint8_t> d = {9, 2, 0, 0, 0, 1, 0, 0x80, 50};
  switch (fProfile.family) {
    case Family::kMask:
      d[4] = 2;
      Interface(d, 0, 0, 0, 0xFF, 0, 0);
      Interface(d, 1, 0, 0, 0xFF, 3, 0);
      Interface(d, 1, 2, 2, 0xFF, 3, 0);
      d.insert(d.end(), {10, 0x24, 0x01, 0x00, fProfile.outputs, 0x00, 0x00, fProfile.inputs, 0x00,
                         static_cast<uint8_t>(fProfile.numbered ? 1 : 0)});
      Endpoint(d, kIn1, 3, fProfile.maxPacket);
      Endpoint(d, kOut2, 3, fProfile.maxPacket);
      break;
    case Family::kSelect:
      d[4] = 2;
      Interface(d, 0, 0, 2, 0xFF, 5, 0xFF);
      Endpoint(d, kIn1, 3, fProfile.maxPacket);
      Endpoint(d, kOut2, 1, fProfile.maxPacket);
      // The firmware loader's interface, which the MIDI driver leaves alone.
      Interface(d, 1, 0, 0, 0xFE, 1, 1);
      break;
    case Family::kSingle:
      d[4] = 1;
      Interface(d, 0, 0, static_cast<uint8_t>(2 * fProfile.outputs), 0xFF, 3, 0xFF);
      for (uint8_t port = 0; port < fProfile.outputs; ++port) {
        Endpoint(d, static_cast<uint8_t>(kIn1 + port), 1, fProfile.maxPacket);
        Endpoint(d, static_cast<uint8_t>(kOut1 + port), 1, fProfile.maxPacket);
      }
      break;
  }
  d[2] = static_cast<uint8_t>(d.size());
  d[3] = static_cast<uint8_t>(d.size() >> 8);
  return d;
}

std::vector<uint8_t> UsbMidiUnit::StringDescriptorBytes(uint8_t index, uint16_t) const {
  std::u16string text;
  switch (index) {
    case 0:
      return {4, 3, 0x09, 0x04};
    case 1:
      text = u"ZARN";
      break;
    case 2:
      text = fProfile.product;
      break;
    case 3: {
      char digits[17];
      std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(UniqueId()));
      for (const char* c = digits; *c; ++c) text.push_back(static_cast<char16_t>(*c));
      break;
    }
    default:
      return {};
  }
  std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
  for (char16_t c : text) d.insert(d.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  return d;
}

bool UsbMidiUnit::SelectInterface(uint8_t interface, uint8_t alternate) {
  const std::vector<uint8_t> d = ConfigurationDescriptorBytes(0);
  for (size_t at = 9; at + 4 <= d.size() && d[at] >= 2; at += d[at])
    if (d[at + 1] == 4 && d[at + 2] == interface && d[at + 3] == alternate) return true;
  return false;
}

void UsbMidiUnit::SetConfigured(bool configured) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (fConfigured && !configured) ++fUnconfigures;
  fConfigured = configured;
}

bool UsbMidiUnit::Configured() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fConfigured;
}

uint32_t UsbMidiUnit::Unconfigures() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fUnconfigures;
}

// ---- outputs ----

void UsbMidiUnit::DrainTo(uint32_t frame) {
  if (static_cast<int32_t>(frame - fFrame) <= 0) return;
  const uint64_t elapsed = frame - fFrame;
  fFrame = frame;
  for (auto& [port, out] : fOutputs) {
    uint64_t credit = out.credit + elapsed * kMilliBytesPerMs;
    while (credit >= 1000 && !out.buffer.empty()) {
      out.sent.push_back(out.buffer.front());
      out.buffer.pop_front();
      credit -= 1000;
    }
    // An idle line saves no time for later bytes.
    out.credit = out.buffer.empty() ? 0 : static_cast<uint32_t>(credit);
  }
}

void UsbMidiUnit::ToOutput(uint32_t output, uint8_t byte) {
  Output& out = fOutputs[output];
  if (out.buffer.size() >= kOutputBufferBytes) {
    ++out.dropped;
    return;
  }
  out.buffer.push_back(byte);
}

std::vector<uint8_t> UsbMidiUnit::OutputBytes(uint32_t output) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  DrainTo(NowFrame());
  auto it = fOutputs.find(output);
  return it == fOutputs.end() ? std::vector<uint8_t>{} : it->second.sent;
}

uint64_t UsbMidiUnit::Dropped(uint32_t output) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fOutputs.find(output);
  return it == fOutputs.end() ? 0 : it->second.dropped;
}

// A byte of the select family's data for the current output port.
void UsbMidiUnit::Route(uint8_t byte) {
  if (fSelectPending) {
    fSelectPending = false;
    fOutPort = byte;
    return;
  }
  if (byte == 0xF5) {
    fSelectPending = true;
    return;
  }
  if (fOutPort == 0) {
    for (uint32_t port = 1; port <= fProfile.outputs; ++port) ToOutput(port, byte);
    Tap(byte);
  } else if (fOutPort <= fProfile.outputs) {
    ToOutput(fOutPort, byte);
  } else if (fOutPort == kSyncPort) {
    Tap(byte);
  }
}

// The interface's own SysEx engine listens to port 0 and the sync port.
void UsbMidiUnit::Tap(uint8_t byte) {
  if (!fProfile.identity || byte >= 0xF8) return;
  if (byte == 0xF0) {
    fTap.assign(1, byte);
    return;
  }
  if (fTap.empty()) return;
  if (byte == 0xF7) {
    fTap.push_back(byte);
    for (const auto& reply : fProtocol.Take(fTap.data(), fTap.size())) fReplies.insert(fReplies.end(), reply.begin(), reply.end());
    fTap.clear();
    return;
  }
  if (byte & 0x80) {
    fTap.clear();
    return;
  }
  fTap.push_back(byte);
}

void UsbMidiUnit::Record(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) {
  fOutPackets.push_back(
      {endpoint, static_cast<uint32_t>(microframe / kMicroframesPerFrame), std::vector<uint8_t>(bytes, bytes + length)});
}

std::vector<UsbMidiUnit::OutPacket> UsbMidiUnit::OutPackets() const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  return fOutPackets;
}

void UsbMidiUnit::ClearOutPackets() {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fOutPackets.clear();
}

void UsbMidiUnit::BulkOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) {
  if (fProfile.family != Family::kMask || endpoint != kOut2 || !bytes || length == 0) return;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  DrainTo(static_cast<uint32_t>(microframe / kMicroframesPerFrame));
  Record(endpoint, microframe, bytes, length);
  for (uint32_t i = 2; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (fMaskState == 1) {
      if (b == 0) continue;
      fMask = b;
      fMaskState = 2;
      continue;
    }
    uint32_t port = 0;
    while (port < 8 && !(fMask & (1u << port))) ++port;
    if (port < fProfile.outputs) {
      fMask = static_cast<uint8_t>(fMask & ~(1u << port));
      ToOutput(port, b);
      if (fMask == 0) fMaskState = 1;
    } else {
      fMaskState = 1;
    }
  }
}

void UsbMidiUnit::IsochOut(uint8_t endpoint, int64_t microframe, const uint8_t* bytes, uint32_t length) {
  if (!bytes || length == 0) return;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  DrainTo(static_cast<uint32_t>(microframe / kMicroframesPerFrame));
  Record(endpoint, microframe, bytes, length);
  if (fProfile.family == Family::kSelect && endpoint == kOut2) {
    // A transport command starts or stops the generator from now on.
    RunMtcTo(microframe / kMicroframesPerFrame);
    // The data before the counter and the closing 00, without the fill.
    for (uint32_t i = 0; i + 2 < length; ++i)
      if (bytes[i] != 0xFF) Route(bytes[i]);
  } else if (fProfile.family == Family::kSingle && endpoint >= kOut1 && endpoint < kOut1 + fProfile.outputs) {
    for (uint32_t i = 0; i < length; ++i) ToOutput(endpoint - kOut1, bytes[i]);
  }
}

// ---- inputs ----

void UsbMidiUnit::ReceiveAtInput(uint32_t input, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto& queue = fInputs[input];
  queue.insert(queue.end(), bytes.begin(), bytes.end());
}

bool UsbMidiUnit::TakeMaskPacket(std::vector<uint8_t>* message) {
  const uint32_t size = fProfile.maxPacket;
  message->assign({0xA0, 0x00});
  bool any = false;
  while (message->size() + 2 <= size) {
    uint8_t mask = 0;
    uint32_t room = size - static_cast<uint32_t>(message->size()) - 1;
    for (uint32_t port = 0; port < 8 && room > 0; ++port) {
      auto it = fInputs.find(port);
      if (it == fInputs.end() || it->second.empty()) continue;
      mask = static_cast<uint8_t>(mask | 1u << port);
      --room;
    }
    if (mask == 0) break;
    message->push_back(mask);
    for (uint32_t port = 0; port < 8; ++port) {
      if (!(mask & (1u << port))) continue;
      auto& queue = fInputs[port];
      message->push_back(queue.front());
      queue.pop_front();
    }
    any = true;
  }
  return any;
}

bool UsbMidiUnit::TakeSelectPacket(std::vector<uint8_t>* message) {
  const uint32_t size = fProfile.maxPacket;
  // The source: the engine's answers first, then the inputs in turn.
  uint32_t port = 0;
  std::deque<uint8_t>* source = nullptr;
  if (!fReplies.empty()) {
    source = &fReplies;
  } else {
    for (uint32_t k = 0; k < fProfile.inputs && !source; ++k) {
      const uint32_t input = 1 + (fNextInput + k) % fProfile.inputs;
      auto it = fInputs.find(input);
      if (it != fInputs.end() && !it->second.empty()) {
        source = &it->second;
        port = input;
        fNextInput = input % fProfile.inputs;
      }
    }
  }
  if (!source) return false;
  message->assign(1, 0);
  if (port != fInPort) {
    message->insert(message->end(), {0xF5, static_cast<uint8_t>(port)});
    fInPort = port;
  }
  // A data byte 0xFF would read as fill: the line cannot carry it.
  while (message->size() < size && !source->empty()) {
    const uint8_t b = source->front();
    source->pop_front();
    if (b != 0xFF) message->push_back(b);
  }
  (*message)[0] = static_cast<uint8_t>(message->size() + 1);
  message->resize(size, 0xFF);
  return true;
}

void UsbMidiUnit::RunMtcTo(int64_t frame) {
  if (!fProfile.identity) return;
  if (fMtcFrame >= 0 && frame > fMtcFrame) {
    const std::vector<uint8_t> quarters = fProtocol.AdvanceMtc(frame - fMtcFrame);
    fReplies.insert(fReplies.end(), quarters.begin(), quarters.end());
  }
  if (frame > fMtcFrame) fMtcFrame = frame;
}

bool UsbMidiUnit::TakeIn(uint8_t endpoint, int64_t microframe, std::vector<uint8_t>* message) {
  if (endpoint != kIn1 || fProfile.family == Family::kSingle) return false;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  // An interrupt endpoint polled once a frame.
  const int64_t frame = microframe / kMicroframesPerFrame;
  if (fProfile.family == Family::kSelect) RunMtcTo(frame);
  if (frame == fLastInFrame) return false;
  const bool any = fProfile.family == Family::kMask ? TakeMaskPacket(message) : TakeSelectPacket(message);
  if (any) fLastInFrame = frame;
  return any;
}

uint32_t UsbMidiUnit::IsochIn(uint8_t endpoint, int64_t, uint8_t* bytes, uint32_t room) {
  if (fProfile.family != Family::kSingle || endpoint < kIn1 || endpoint >= kIn1 + fProfile.outputs) return 0;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fInputs.find(endpoint - kIn1);
  if (it == fInputs.end()) return 0;
  uint32_t n = 0;
  while (n < room && n < fProfile.maxPacket && !it->second.empty()) {
    bytes[n++] = it->second.front();
    it->second.pop_front();
  }
  return n;
}

}  // namespace hardware
