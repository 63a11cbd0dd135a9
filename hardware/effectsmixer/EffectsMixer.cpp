#include "hardware/effectsmixer/EffectsMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace hardware {

namespace {

constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr float kFullScale = 8388608.0f;

enum Family { kTavrikmk3, kVuvuzara3, kZudovadu3, kVavarazo3 };

Family FamilyOf(uint32_t productId) {
  switch (productId) {
    case 23:
      return kVuvuzara3;
    case 25:
      return kZudovadu3;
    case 27:
      return kVavarazo3;
    default:
      return kTavrikmk3;
  }
}

// 1, 2 or 4 for a rate code.
uint32_t ClassOf(uint32_t rateCode) { return rateCode >= 4 ? 4 : rateCode >= 2 ? 2 : 1; }

// The mode of a bank from the main configuration word: 0 off, 1 TOSLINK,
// 2 ADAT.
uint32_t BankMode(uint32_t word, uint32_t onBit, uint32_t toslinkBit) {
  if (!(word & onBit)) return 0;
  return (word & toslinkBit) ? 1 : 2;
}

// Pairs a bank adds to the mixer at a rate class.
uint32_t BankPairs(uint32_t mode, uint32_t rateClass) {
  if (rateClass == 4 || mode == 0) return 0;
  if (mode == 1) return 1;
  return rateClass == 1 ? 4 : 2;
}

// Stream channels a bank adds (a TOSLINK bank: its pair and two unused).
uint32_t BankChannels(uint32_t mode, uint32_t rateClass) {
  if (rateClass == 4 || mode == 0) return 0;
  if (mode == 1) return 4;
  return rateClass == 1 ? 8 : 4;
}

uint32_t RoundUp4(uint32_t v) { return (v + 3) & ~3u; }

void PutLe32(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

EffectsMixer::Model EffectsMixer::ModelOf(uint32_t productId) {
  Model m;
  m.productId = productId;
  switch (FamilyOf(productId)) {
    case kTavrikmk3:
      m.productId = productId == 0 ? 21 : productId;
      m.meterOffset = 54;
      m.maxInputs = 28;
      m.maxOutputs = 30;
      m.clipIndicators = 2;
      break;
    case kVuvuzara3:
      m.meterOffset = 48;
      m.maxInputs = 28;
      m.maxOutputs = 32;
      m.clipIndicators = 8;
      break;
    case kVavarazo3:
      m.meterOffset = 48;
      m.maxInputs = 28;
      m.maxOutputs = 30;
      m.clipIndicators = 4;
      break;
    case kZudovadu3:
      m.meterOffset = 42;
      m.maxInputs = 10;
      m.maxOutputs = 14;
      m.clipIndicators = 2;
      break;
  }
  return m;
}

uint32_t EffectsMixer::MixerProductOf(uint32_t product) {
  switch (product) {
    case 48:
      return 25;
    case 55:
      return 23;
    case 53:
    case 57:
    case 71:
      return 21;
    default:
      return 0;
  }
}

bool EffectsMixer::Watches(uint32_t offset) {
  return offset == kStreamCondition || offset == kPanelCommand || offset == kAssignment || offset == kPresetCommand ||
         offset == kMainConfigWord;
}

EffectsMixer::EffectsMixer(MixerPort& port, const Model& model, const MixerPort::FrameFormat& frames)
    : fPort(port), fModel(model), fFrames(frames), fLink(this) {
  LoadDefaults();
  for (uint32_t n = 0; n < kPresets; ++n) {
    char name[17];
    std::snprintf(name, sizeof name, "Preset %-9u", n + 1);
    for (uint32_t q = 0; q < 4; ++q)
      fPort.SetRegister(kInfoBlocks + 16 * n + 4 * q,
                        uint32_t(uint8_t(name[4 * q])) << 24 | uint32_t(uint8_t(name[4 * q + 1])) << 16 |
                            uint32_t(uint8_t(name[4 * q + 2])) << 8 | uint8_t(name[4 * q + 3]));
  }
}

EffectsMixer::~EffectsMixer() = default;

FrameHooks EffectsMixer::Hooks() {
  FrameHooks hooks;
  hooks.talked = [this](uint64_t frame, const int32_t* inputs, uint32_t count, uint8_t* payload, uint32_t bytes) {
    OnTalked(frame, inputs, count, payload, bytes);
  };
  hooks.heard = [this](uint64_t frame, const int32_t* inputs, uint32_t count, int32_t* outputs, uint32_t n) {
    OnHeard(frame, inputs, count, outputs, n);
  };
  return hooks;
}

void EffectsMixer::LoadDefaults() {
  fStore.clear();
  for (uint32_t m = 0; m < kMixes; ++m) {
    fStore[MixOwn(m, 0)] = {1, static_cast<uint8_t>(m), 0};
    fStore[MixOwn(m, 2)] = {4, 0, 1.0f};
  }
}

// ---- stream layout ----

StreamLayout EffectsMixer::LayoutFor(uint32_t rateCode) const {
  const uint32_t c = ClassOf(rateCode);
  const uint32_t word = fPort.Register(kMainConfigWord);
  const uint32_t inBanks = BankChannels(BankMode(word, 1u << 0, 1u << 16), c) +
                           BankChannels(BankMode(word, 1u << 1, 1u << 20), c);
  const uint32_t outBanks = BankChannels(BankMode(word, 1u << 8, 1u << 18), c) +
                            BankChannels(BankMode(word, 1u << 9, 1u << 22), c);
  StreamLayout l;
  // The serial sample position rides inverted in bit 1 of payload byte 0;
  // MIDI sits at payload bytes 3 (data) and 4 (flag bit 0) of the frames
  // both ways, as on every unit of the third generation.
  l.positionBit = StreamLayout::PositionBit::kPayload0Inverted;
  l.listenMidiFlag = 4;
  l.listenMidiData = 3;
  switch (FamilyOf(fModel.productId)) {
    case kTavrikmk3:
      l.inputs = c == 4 ? 14 : 18 + inBanks;
      l.outputs = c == 4 ? 8 : (c == 1 ? 14 : 12) + outBanks;
      l.sendSlots = RoundUp4(l.inputs + 2);
      l.listenSlots = RoundUp4(l.outputs + 4 + (c > 1 ? 2 : 0) - 2);
      l.sendSampleOffset = 6;
      l.listenSampleOffset = c > 1 ? 12 : 6;
      break;
    case kVuvuzara3:
    case kVavarazo3: {
      const bool vuvu = FamilyOf(fModel.productId) == kVuvuzara3;
      l.inputs = c == 4 ? 10 : (c == 1 ? 18 : 14) + inBanks;
      if (vuvu)
        l.outputs = c == 4 ? 10 : (c == 1 ? 18 : 14) + outBanks;
      else
        l.outputs = c == 4 ? 10 : 14 + outBanks;
      l.sendSlots = vuvu ? RoundUp4(l.inputs + 2) : l.inputs + 2;
      l.listenSlots = vuvu ? RoundUp4(l.outputs + 2) : l.outputs + 2;
      l.sendSampleOffset = l.listenSampleOffset = 6;
      break;
    }
    case kZudovadu3:
      l.inputs = c == 4 ? 10 : (c == 1 ? 16 : 14);
      l.outputs = c == 4 ? 12 : 14;
      l.sendSlots = RoundUp4(l.inputs + 2);
      l.listenSlots = RoundUp4(l.outputs + 2);
      l.sendSampleOffset = l.listenSampleOffset = 6;
      break;
  }
  return l;
}

uint32_t EffectsMixer::RateClassLocked() const {
  const uint32_t code = (fPort.Register(kConfigWord) & 0x700) >> 8;
  return ClassOf(code < 6 ? code : 0);
}

EffectsMixer::MeterLayout EffectsMixer::CurrentMeterLayout() const {
  return MeterLayoutOf(fPort.Register(kConfigWord), fPort.Register(kMainConfigWord));
}

EffectsMixer::MeterLayout EffectsMixer::MeterLayoutOf(uint32_t configWord, uint32_t word) const {
  MeterLayout l;
  const uint32_t code = std::min<uint32_t>((configWord & 0x700) >> 8, 5);
  const uint32_t c = ClassOf(code);
  const uint32_t inA = BankPairs(BankMode(word, 1u << 0, 1u << 16), c);
  const uint32_t inB = BankPairs(BankMode(word, 1u << 1, 1u << 20), c);
  const uint32_t outA = BankPairs(BankMode(word, 1u << 8, 1u << 18), c);
  const uint32_t outB = BankPairs(BankMode(word, 1u << 9, 1u << 22), c);
  std::fill(std::begin(l.inputPairs), std::end(l.inputPairs), -1);
  std::fill(std::begin(l.outputPairs), std::end(l.outputPairs), -1);
  int32_t next = 0;
  auto in = [&](uint32_t pair) { l.inputPairs[pair] = next++; };
  auto optical = [&](int32_t* table, uint32_t first, uint32_t pairs) {
    for (uint32_t k = 0; k < pairs && first + k < 16; ++k) table[first + k] = next++;
  };
  const bool low = c < 4;
  switch (FamilyOf(fModel.productId)) {
    case kTavrikmk3:
      for (uint32_t p = 0; p < 5; ++p) in(p);
      if (low) in(5);
      optical(l.inputPairs, 6, inA);
      optical(l.inputPairs, 10, inB);
      next = 0;
      if (c == 4) {
        for (uint32_t p = 1; p <= 4; ++p) l.outputPairs[p] = next++;
      } else {
        for (uint32_t p = 0; p < (c == 1 ? 7u : 6u); ++p) l.outputPairs[p] = next++;
        optical(l.outputPairs, 7, outA);
        optical(l.outputPairs, 11, outB);
      }
      break;
    case kVuvuzara3:
    case kVavarazo3:
      for (uint32_t p = 0; p < 4; ++p) in(p);
      if (low) {
        in(5);
        in(4);
      }
      optical(l.inputPairs, 6, inA);
      optical(l.inputPairs, 10, inB);
      next = 0;
      if (FamilyOf(fModel.productId) == kVuvuzara3) {
        if (c == 4) {
          for (uint32_t p = 0; p < 5; ++p) l.outputPairs[p] = next++;
        } else {
          l.outputPairs[6] = next++;
          for (uint32_t p = 0; p < 6; ++p) l.outputPairs[p] = next++;
          if (c == 1) l.outputPairs[7] = next++;
          optical(l.outputPairs, 8, outA);
          optical(l.outputPairs, 12, outB);
        }
      } else {
        if (c == 4) {
          for (uint32_t p = 0; p < 4; ++p) l.outputPairs[p] = next++;
          l.outputPairs[6] = next++;
        } else {
          l.outputPairs[5] = next++;
          for (uint32_t p = 0; p < 5; ++p) l.outputPairs[p] = next++;
          l.outputPairs[6] = next++;
          optical(l.outputPairs, 7, outA);
          optical(l.outputPairs, 11, outB);
        }
      }
      break;
    case kZudovadu3:
      for (uint32_t p = 0; p < 4; ++p) in(p);
      if (low) in(4);
      next = 0;
      if (c == 4) {
        for (uint32_t p = 0; p < 5; ++p) l.outputPairs[p] = next++;
        l.outputPairs[6] = next++;
      } else {
        l.outputPairs[5] = next++;
        for (uint32_t p = 0; p < 5; ++p) l.outputPairs[p] = next++;
        l.outputPairs[6] = next++;
      }
      break;
  }
  uint32_t q = 0, p = 0;
  for (int32_t v : l.inputPairs) q += v >= 0;
  for (int32_t v : l.outputPairs) p += v >= 0;
  l.presentInputs = 2 * q;
  l.presentOutputs = 2 * p;
  l.rateClass = c;
  l.mixChannels = fModel.mixChannels[c == 1 ? 0 : c == 2 ? 1 : 2];
  // The samples of one 1/30-s tick, less the frame, per rate step.
  const float x = static_cast<float>(kRates[code]);
  const int32_t s = static_cast<int32_t>(x * 0.033333335f + 0.5f);
  const int32_t used = 4 * static_cast<int32_t>(c) *
                       static_cast<int32_t>(8 * p + 14 * q + fModel.clipIndicators + 2 * l.mixChannels + 2);
  const int32_t a = (s - used) / static_cast<int32_t>(c) + 3;
  l.trailingBytes = a > 0 ? static_cast<uint32_t>(a / 4 * 4) : 0;
  return l;
}

// ---- messages and status blocks ----

bool EffectsMixer::TakeMessage(const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::mutex> lock(fLock);
  if (fRefuse > 0) {
    --fRefuse;
    ++fRefused;
    return false;
  }
  ++fReceived;
  fLink.Receive(bytes, length);
  return true;
}

void EffectsMixer::Service(int64_t now) {
  std::vector<std::vector<uint8_t>> packets;
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (fLastSent < 0) fLastSent = now - kSendInterval;
    const int most = fPort.MostBlocksAtOnce();
    int n = 0;
    while (now - fLastSent >= kSendInterval && n < most) {
      fLastSent += kSendInterval;
      packets.push_back(fLink.BuildPacket());
      ++n;
    }
    if (now - fLastSent >= kSendInterval) fLastSent = now;
  }
  for (const auto& packet : packets) fPort.SendStatusBlock(packet.data(), static_cast<uint32_t>(packet.size()));
}

void EffectsMixer::SendPacket() {
  std::vector<uint8_t> packet;
  {
    std::lock_guard<std::mutex> lock(fLock);
    packet = fLink.BuildPacket();
  }
  fPort.SendStatusBlock(packet.data(), static_cast<uint32_t>(packet.size()));
}

void EffectsMixer::All() { QueueAll(); }

void EffectsMixer::QueueAll() {
  // Runs of consecutive addresses inside one block of 256, bytes and
  // floats apart.
  auto flush = [this](bool floats) {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
    std::vector<float> values;
    auto emit = [&] {
      if (floats && !values.empty()) fLink.QueueFloats(start, values.data(), static_cast<uint32_t>(values.size()));
      if (!floats && !bytes.empty()) fLink.QueueBytes(start, bytes.data(), static_cast<uint32_t>(bytes.size()));
      bytes.clear();
      values.clear();
    };
    uint32_t last = 0;
    for (const auto& [address, v] : fStore) {
      if ((v.width == 4) != floats) continue;
      const size_t count = floats ? values.size() : bytes.size();
      if (count == 0 || address != last + 1 || (address & ~0xFFu) != (start & ~0xFFu) || count == 255) {
        emit();
        start = address;
      }
      if (floats)
        values.push_back(v.value);
      else
        bytes.push_back(v.byte);
      last = address;
    }
    emit();
  };
  flush(false);
  flush(true);
}

// Areas 5 and above name no parameter: such values are not kept.
void EffectsMixer::Byte(uint32_t address, uint8_t value) {
  if ((address >> 24) <= 4) fStore[address] = {1, value, static_cast<float>(value)};
}

void EffectsMixer::Float(uint32_t address, float value) {
  if ((address >> 24) <= 4) fStore[address] = {4, 0, value};
}

bool EffectsMixer::HasValue(uint32_t address) const {
  std::lock_guard<std::mutex> lock(fLock);
  return fStore.count(address) != 0;
}

float EffectsMixer::FloatAt(uint32_t address) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fStore.find(address);
  return it == fStore.end() ? 0.0f : it->second.value;
}

uint8_t EffectsMixer::ByteAt(uint32_t address) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fStore.find(address);
  return it == fStore.end() ? 0 : it->second.byte;
}

void EffectsMixer::TurnKnob(uint32_t address, float value) {
  std::lock_guard<std::mutex> lock(fLock);
  fStore[address] = {4, 0, value};
  fLink.QueueFloat(address, value);
}

void EffectsMixer::PressSwitch(uint32_t address, uint8_t value) {
  std::lock_guard<std::mutex> lock(fLock);
  fStore[address] = {1, value, static_cast<float>(value)};
  fLink.QueueByte(address, value);
}

uint32_t EffectsMixer::LinkState() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fLink.State();
}

uint64_t EffectsMixer::PacketsReceived() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fReceived;
}

uint64_t EffectsMixer::PacketsRefused() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fRefused;
}

void EffectsMixer::RefuseNext(int count) {
  std::lock_guard<std::mutex> lock(fLock);
  fRefuse = count;
}

bool EffectsMixer::PanelClaimed() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fPanelClaimed;
}

uint32_t EffectsMixer::PanelRefreshes() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fRefreshes;
}

std::vector<std::vector<uint32_t>> EffectsMixer::PanelEvents() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fPanelEvents;
}

bool EffectsMixer::TalkbackEngaged() const { return (fPort.Register(kAssignment) & 0x800000) != 0; }
bool EffectsMixer::ListenbackEngaged() const { return (fPort.Register(kAssignment) & 0x400000) != 0; }

std::vector<uint32_t> EffectsMixer::StreamConditions() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fConditions;
}

// ---- registers ----

void EffectsMixer::RegisterWritten(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kStreamCondition: {
      std::lock_guard<std::mutex> lock(fLock);
      fConditions.push_back(value);
      if (value & 0x200000) LoadDefaults();
      break;
    }
    case kPanelCommand:
      OnPanelCommand(value);
      break;
    case kPresetCommand:
      OnPresetCommand(value);
      break;
    default:
      break;
  }
}

void EffectsMixer::OnPanelCommand(uint32_t value) {
  std::lock_guard<std::mutex> lock(fLock);
  const uint32_t code = value >> 16;
  switch (code) {
    case 0x5365:
      fPanelClaimed = true;
      return;
    case 0x5364:
      fPanelClaimed = false;
      return;
    case 0x5372:
      ++fRefreshes;
      QueueAll();
      return;
    case 0x5361:
      fPanelPending = {value};
      return;
    case 0x5366:
    case 0x5370:
      if (!fPanelPending.empty()) fPanelPending.push_back(value);
      return;
    default:
      if (fPanelPending.size() == 2 || fPanelPending.size() == 4) {
        fPanelPending.push_back(value);
        if (fPanelPending.size() == 5) {
          const uint32_t strip = (fPanelPending[0] >> 8) & 0xFF;
          const uint32_t channel = fPanelPending[0] & 0xFF;
          fPanelEvents.push_back({strip, channel, fPanelPending[2], fPanelPending[4]});
          fPanelPending.clear();
        }
      }
      return;
  }
}

void EffectsMixer::OnPresetCommand(uint32_t value) {
  const uint32_t n = value & 0xF;
  if ((value & 0xFF000000u) == 0x02000000u) {
    uint32_t words[4];
    for (uint32_t q = 0; q < 4; ++q) words[q] = fPort.Register(kPresetName + 4 * q);
    {
      std::lock_guard<std::mutex> lock(fLock);
      fPresetStore[n] = fStore;
    }
    for (uint32_t q = 0; q < 4; ++q) fPort.SetRegister(kInfoBlocks + 16 * n + 4 * q, words[q]);
  } else if ((value & 0xFF000000u) == 0x01000000u) {
    std::lock_guard<std::mutex> lock(fLock);
    if (fPresetStore[n].empty())
      LoadDefaults();
    else
      fStore = fPresetStore[n];
    QueueAll();
  }
}

// ---- mixing and meters ----

float EffectsMixer::StoredFloat(uint32_t address, float otherwise) const {
  auto it = fStore.find(address);
  return it == fStore.end() ? otherwise : it->second.value;
}

bool EffectsMixer::StoredOn(uint32_t address) const {
  auto it = fStore.find(address);
  return it != fStore.end() && it->second.value != 0;
}

void EffectsMixer::MixerInputs(const int32_t* inputs, uint32_t count, float* out) const {
  const uint32_t c = RateClassLocked();
  const uint32_t word = fPort.Register(kMainConfigWord);
  const uint32_t modeA = BankMode(word, 1u << 0, 1u << 16);
  const uint32_t widthA = BankChannels(modeA, c);
  auto at = [&](int64_t stream) { return stream >= 0 && stream < count ? inputs[stream] / kFullScale : 0.0f; };
  const Family family = FamilyOf(fModel.productId);
  for (uint32_t ch = 0; ch < 32; ++ch) {
    int64_t stream = -1;
    if (family == kTavrikmk3) {
      if (ch < 10) stream = ch;
      else if (ch < 12) stream = c < 4 ? 14 + (ch - 10) : -1;
    } else {
      if (ch < 8) stream = 2 + ch;
      else if (ch < 12 && c < 4 && !(family == kZudovadu3 && ch >= 10)) stream = 10 + (ch - 8);
    }
    if (ch >= 12 && c < 4 && family != kZudovadu3) {
      const uint32_t base = family == kTavrikmk3 ? 18 : (c == 1 ? 18 : 14);
      if (ch < 20)
        stream = ch - 12 < widthA ? base + (ch - 12) : -1;
      else
        stream = base + widthA + (ch - 20);
    }
    out[ch] = at(stream);
  }
}

void EffectsMixer::MixFrame(const float* in, float mix[kMixes][2]) const {
  for (uint32_t m = 0; m < kMixes; ++m) {
    float l = 0, r = 0;
    if (!StoredOn(MixOwn(m, 1))) {
      for (uint32_t ch = 0; ch < 32; ++ch) {
        if (in[ch] == 0) continue;
        const float fader = StoredFloat(MixInput(m, ch, 3), 0.0f);
        if (fader == 0 || StoredOn(MixInput(m, ch, 0))) continue;
        const float pan = std::clamp(StoredFloat(MixInput(m, ch, 2), 0.0f), -1.0f, 1.0f);
        const float angle = (pan + 1.0f) * 0.785398163f;
        l += in[ch] * fader * std::cos(angle);
        r += in[ch] * fader * std::sin(angle);
      }
      const float bus = StoredFloat(MixOwn(m, 2), 1.0f);
      l *= bus;
      r *= bus;
    }
    mix[m][0] = l;
    mix[m][1] = r;
  }
}

void EffectsMixer::OnTalked(uint64_t, const int32_t* inputs, uint32_t count, uint8_t* payload, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(fLock);
  float in[32];
  MixerInputs(inputs, count, in);
  float mix[kMixes][2];
  MixFrame(in, mix);
  for (uint32_t ch = 0; ch < 32; ++ch) {
    fInputLevels.peak[ch] = std::max(fInputLevels.peak[ch], std::fabs(in[ch]));
    fInputLevels.sum[ch] += double(in[ch]) * in[ch];
  }
  for (uint32_t m = 0; m < kMixes; ++m)
    for (uint32_t side = 0; side < 2; ++side) {
      const float v = mix[m][side];
      fMixLevels.peak[2 * m + side] = std::max(fMixLevels.peak[2 * m + side], std::fabs(v));
      fMixLevels.sum[2 * m + side] += double(v) * v;
    }
  ++fInputFrames;

  if (fMeterPosition >= fMeterFrame.size() * fMeterRepeat) BuildMeterFrame();
  const uint8_t meterByte = fMeterFrame.empty() ? 0 : fMeterFrame[fMeterPosition / fMeterRepeat];
  ++fMeterPosition;
  if (bytes > fFrames.messageByte) {
    // Above 7 marks the device packet; bit 1 stays the serial position's.
    if (fFrames.markDevicePacket) payload[0] |= kDevicePacketMark;
    payload[fFrames.messageByte] = meterByte;
  }
  if (fFrames.meterOffset + 6 <= bytes) {
    for (uint32_t k = 0; k < 2; ++k) {
      const uint32_t v = static_cast<uint32_t>(std::lround(std::clamp(in[k], -1.0f, 0.99999988f) * kFullScale));
      uint8_t* at = payload + fFrames.meterOffset + 3 * k;
      at[0] = static_cast<uint8_t>(v >> 16);
      at[1] = static_cast<uint8_t>(v >> 8);
      at[2] = static_cast<uint8_t>(v);
    }
  }
}

void EffectsMixer::OnHeard(uint64_t, const int32_t* inputs, uint32_t count, int32_t* outputs, uint32_t outputCount) {
  std::lock_guard<std::mutex> lock(fLock);
  float in[32];
  MixerInputs(inputs, count, in);
  float mix[kMixes][2];
  MixFrame(in, mix);
  for (uint32_t m = 0; m < kMixes; ++m) {
    auto it = fStore.find(MixOwn(m, 0));
    if (it == fStore.end()) continue;
    const uint32_t pair = it->second.byte;
    for (uint32_t side = 0; side < 2; ++side) {
      const uint32_t ch = 2 * pair + side;
      if (ch >= outputCount || mix[m][side] == 0) continue;
      const double v = double(outputs[ch]) + double(mix[m][side]) * kFullScale;
      outputs[ch] = static_cast<int32_t>(std::clamp(std::lround(v), -8388608L, 8388607L));
    }
  }
  for (uint32_t ch = 0; ch < std::min<uint32_t>(outputCount, 32); ++ch) {
    const float v = outputs[ch] / kFullScale;
    fOutputLevels.peak[ch] = std::max(fOutputLevels.peak[ch], std::fabs(v));
    fOutputLevels.sum[ch] += double(v) * v;
  }
  ++fOutputFrames;
}

void EffectsMixer::BuildMeterFrame() {
  // Called from the stream hooks, which run under the unit's lock.
  const MeterLayout l = MeterLayoutOf(fPort.Register(kConfigWord), fPort.Register(kMainConfigWord));
  const uint32_t n = fModel.clipIndicators;
  const uint32_t inputs = l.presentInputs;
  const uint32_t outputs = l.presentOutputs;
  const uint32_t mixes = l.mixChannels;
  std::vector<float> block(l.BlockFloats(n), 0.0f);
  const double inFrames = fInputFrames ? double(fInputFrames) : 1.0;
  const double outFrames = fOutputFrames ? double(fOutputFrames) : 1.0;
  auto slot = [](const int32_t* pairs, uint32_t ch) -> int32_t {
    const int32_t p = ch / 2 < 16 ? pairs[ch / 2] : -1;
    return p < 0 ? -1 : 2 * p + static_cast<int32_t>(ch % 2);
  };
  for (uint32_t k = 0; k < n; ++k) block[k] = fInputLevels.peak[k] >= 1.0f ? 1.0f : 0.0f;
  for (uint32_t ch = 0; ch < 32; ++ch) {
    const int32_t s = slot(l.inputPairs, ch);
    if (s < 0 || static_cast<uint32_t>(s) >= inputs) continue;
    const float peak = fInputLevels.peak[ch];
    const float square = static_cast<float>(fInputLevels.sum[ch] / inFrames);
    block[n + s] = peak;                                     // pre
    block[n + inputs + mixes + s] = peak;                    // post
    block[n + 2 * inputs + mixes + outputs + s] = square;    // pre RMS
    block[n + 3 * inputs + 2 * mixes + outputs + s] = square;  // post RMS
    block[n + 4 * inputs + 2 * mixes + 2 * outputs + s] = square;  // compressor input
    block[n + 5 * inputs + 2 * mixes + 3 * outputs + s] = 1.0f;    // compressor gain
    block[n + 6 * inputs + 2 * mixes + 3 * outputs + outputs / 2 + s] = 1.0f;  // leveler gain
  }
  for (uint32_t k = 0; k < mixes && k < 2 * kMixes; ++k) {
    block[n + inputs + k] = fMixLevels.peak[k];
    block[n + 3 * inputs + mixes + outputs + k] = static_cast<float>(fMixLevels.sum[k] / inFrames);
  }
  for (uint32_t ch = 0; ch < 32; ++ch) {
    const int32_t s = slot(l.outputPairs, ch);
    if (s < 0 || static_cast<uint32_t>(s) >= outputs) continue;
    block[n + 2 * inputs + mixes + s] = fOutputLevels.peak[ch];
    const float square = static_cast<float>(fOutputLevels.sum[ch] / outFrames);
    block[n + 4 * inputs + 2 * mixes + outputs + s] = square;
    block[n + 5 * inputs + 2 * mixes + 2 * outputs + s] = square;
    if (s % 2 == 0) {
      block[n + 6 * inputs + 2 * mixes + 3 * outputs + s / 2] = 1.0f;
      block[n + 7 * inputs + 2 * mixes + 3 * outputs + outputs / 2 + s / 2] = 1.0f;
    }
  }
  fMeterFrame.assign(8, 0xFF);
  for (float v : block) PutLe32(fMeterFrame, v);
  fMeterFrame.insert(fMeterFrame.end(), l.trailingBytes, 0);
  fMeterRepeat = l.rateClass;
  fMeterPosition = 0;
  fInputLevels = {};
  fMixLevels = {};
  fOutputLevels = {};
  fInputFrames = fOutputFrames = 0;
}

}  // namespace hardware
