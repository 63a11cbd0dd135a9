#include "hardware/pcicard/MixerDsp.h"

#include <algorithm>
#include <iterator>

namespace hardware {

namespace {

// The mixer's working memory, word indices from kBase: each side's voice
// words with the two meter words after voice 179, the outputs, the played
// pairs.
constexpr uint32_t kBase = 0x00F00000;
constexpr uint32_t kTable[2] = {0, 256};
constexpr uint32_t kOutputs = 512;
constexpr uint32_t kPlayed[2] = {640, 768};
constexpr uint32_t kPlayedWords = 128;
constexpr uint32_t kOutputWords = 100;

constexpr uint32_t kVoiceMapWord = 0, kGainTableWord = 4, kRampTableWord = 8;
constexpr uint32_t kCrossfadeWord = 112, kRunSlotWord = 120;
constexpr uint32_t kResultWord = 32, kSlotMapWord = 40, kMeterBusyWord = 48;

// A 24-bit sample's peak as a 15-bit meter value.
uint16_t Peak15(int64_t sample) {
  const int64_t a = sample < 0 ? -sample : sample;
  return static_cast<uint16_t>(std::min<int64_t>(0x7FFF, a >> 8));
}

uint32_t Address(uint32_t index) { return kBase + 4 * index; }

}  // namespace

uint32_t MixerDsp::Bus::ReadWord(uint32_t address) {
  const uint32_t index = (address - kBase) / 4;
  return address >= kBase && index < words.size() ? words[index] : 0;
}

void MixerDsp::Bus::WriteWord(uint32_t address, uint32_t value) {
  const uint32_t index = (address - kBase) / 4;
  if (address >= kBase && index < words.size()) words[index] = value;
}

void MixerDsp::OnSwitch(const DspMemory& memory, uint32_t block) {
  const uint32_t slot = memory.Read(block + kRunSlotWord);
  auto length = fLengths.find(slot);
  if (length == fLengths.end() || !length->second) return;
  std::vector<uint32_t> words(length->second);
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = memory.Read(slot + 4 * i);
  fDsp.Load(words.data(), static_cast<uint32_t>(words.size()));
  fStep = memory.Read(block + kCrossfadeWord) >> 16;
  fFadeLeft = fStep ? 0x10000 / fStep : 0;
  fRising = 0;
  fFalling = 0xFFFF;
  fFault.clear();
}

void MixerDsp::OnRamp(DspMemory& memory, uint32_t block) {
  const uint32_t gains = memory.Read(block + kGainTableWord);
  const uint32_t ramps = memory.Read(block + kRampTableWord);
  if (!gains || !ramps) return;
  for (uint32_t v = 0; v < kVoices; ++v) {
    const uint32_t ramp = memory.Read(ramps + 4 * v);
    if (!ramp) continue;
    const int32_t steps[2] = {static_cast<int16_t>(ramp >> 16), static_cast<int16_t>(ramp & 0xFFFF)};
    for (int side = 0; side < 2; ++side) {
      const uint32_t address = gains + 8 * v + 4 * static_cast<uint32_t>(side);
      memory.Write(address, memory.Read(address) + static_cast<uint32_t>(steps[side]) * 1024u * 240u);
    }
    memory.Write(ramps + 4 * v, 0);
  }
}

void MixerDsp::BeginPeriod(const DspMemory& memory, uint32_t block) {
  const uint32_t map = memory.Read(block + kVoiceMapWord);
  const uint32_t gains = memory.Read(block + kGainTableWord);
  bool used[kChannels] = {};
  for (uint32_t v = 0; v < kVoices; ++v) {
    const uint32_t index = v ^ 3;
    const uint8_t byte = static_cast<uint8_t>(memory.Read(map + 4 * (index / 4)) >> (8 * (index % 4)));
    const uint32_t channel = byte % 25 < 24 ? (byte / 25) * 24 + byte % 25 : kChannels;
    fChannel[v] = static_cast<uint8_t>(std::min(channel, kChannels));
    fGain[v][0] = memory.Read(gains + 8 * v);
    fGain[v][1] = memory.Read(gains + 8 * v + 4);
    if ((fGain[v][0] || fGain[v][1]) && channel < kChannels) used[channel] = true;
  }
  fUsed.clear();
  for (uint32_t c = 0; c < kChannels; ++c)
    if (used[c]) fUsed.push_back(c);
  UpdateUsed();
}

void MixerDsp::UpdateUsed() {
  if (!fMetering) return;
  for (uint32_t s = 0; s < fMeterSlots; ++s) {
    const uint32_t c = fMeterChannel[s];
    if (c < kChannels && std::find(fUsed.begin(), fUsed.end(), c) == fUsed.end()) fUsed.push_back(c);
  }
}

void MixerDsp::OnMeterRequest(DspMemory& memory, uint32_t block, uint32_t value) {
  const uint32_t mapToggle = (value >> 1) & 1, requestToggle = value & 1;
  const uint32_t map = memory.Read(block + kSlotMapWord - 4 * mapToggle);
  const uint32_t results = memory.Read(block + kResultWord - 4 * requestToggle);
  uint16_t halves[52] = {};
  for (uint32_t s = 0; s < fMeterSlots && s < 48; ++s) {
    const uint32_t c = fMeterChannel[s];
    if (fMetering && c < kChannels) halves[s ^ 1] = fPeak[c];
  }
  for (uint32_t i = 0; i < 4; ++i) halves[(fMeterSlots + i) ^ 1] = fBusPeak[i];
  for (uint32_t w = 0; w < 26; ++w) memory.Write(results + 4 * w, halves[2 * w] | (static_cast<uint32_t>(halves[2 * w + 1]) << 16));
  // The slot map for the next peaks: byte of slot s at s XOR 3, link x 25
  // + channel.
  for (uint32_t s = 0; s < 48; ++s) {
    const uint32_t index = s ^ 3;
    const uint8_t byte = map ? static_cast<uint8_t>(memory.Read(map + 4 * (index / 4)) >> (8 * (index % 4))) : 0xFF;
    fMeterChannel[s] = static_cast<uint8_t>(byte % 25 < 24 && byte / 25 < 4 ? (byte / 25) * 24 + byte % 25 : kChannels);
  }
  fMetering = map != 0;
  std::fill(std::begin(fPeak), std::end(fPeak), 0);
  std::fill(std::begin(fBusPeak), std::end(fBusPeak), 0);
  UpdateUsed();
  memory.Write(block + kMeterBusyWord, 0);
}

void MixerDsp::SetPlayed(const int32_t* samples, uint32_t count) {
  auto& w = fBus.words;
  for (uint32_t side = 0; side < 2; ++side) std::fill_n(w.begin() + kPlayed[side], kPlayedWords, 0u);
  for (uint32_t s = 0; s < count && s / 2 * 2 + 1 < kPlayedWords; ++s) {
    const uint32_t word = static_cast<uint32_t>(samples[s]) << 8;
    const uint32_t swapped = (word << 16) | (word >> 16);
    const uint32_t at = kPlayed[s & 1] + 2 * (s / 2);
    w[at] = swapped;
    w[at + 1] = swapped;
  }
}

bool MixerDsp::Frame(const int32_t* inputs, int32_t* outputs) {
  std::fill(outputs, outputs + kChannels, 0);
  if (fMetering)
    for (uint32_t s = 0; s < fMeterSlots && s < 48; ++s) {
      const uint32_t c = fMeterChannel[s];
      if (c < kChannels) fPeak[c] = std::max(fPeak[c], Peak15(inputs[c]));
    }
  if (!Running()) return false;
  uint32_t b0 = 0;
  if (fFadeLeft) {
    b0 = (fRising << 16) | fFalling;
    fRising = std::min<uint32_t>(0xFFFF, fRising + fStep);
    fFalling = fFalling > fStep ? fFalling - fStep : 0;
    --fFadeLeft;
  }
  auto& w = fBus.words;
  for (uint32_t v = 0; v < kVoices; ++v) {
    const int64_t sample = fChannel[v] < kChannels ? static_cast<int64_t>(inputs[fChannel[v]]) * 256 : 0;
    for (int side = 0; side < 2; ++side) {
      const int64_t word = (sample * fGain[v][side]) >> 31;
      w[kTable[side] + v] = static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(word, INT32_MIN, INT32_MAX)));
    }
  }
  std::fill(w.begin() + kOutputs, w.begin() + kOutputs + kOutputWords, 0);
  for (int side = 0; side < 2; ++side) {
    fDsp.Register(side, 12) = static_cast<int32_t>(Address(kTable[side] + 31));
    fDsp.Register(side, 13) = static_cast<int32_t>(Address(kTable[side] + 94));
    fDsp.Register(side, 14) = static_cast<int32_t>(Address(kTable[side] + 157));
    fDsp.Register(side, 15) = static_cast<int32_t>(Address(kOutputs + static_cast<uint32_t>(side)));
    fDsp.Register(side, 1) = static_cast<int32_t>(Address(kPlayed[side]));
    fDsp.Register(side, 11) = 16;
  }
  fDsp.A(0) = 8;
  fDsp.B(0) = static_cast<int32_t>(b0);
  const auto result = fDsp.RunLoaded(fBus, 20000);
  if (!result.ok) {
    fFault = result.error;
    std::fill(w.begin() + kOutputs, w.begin() + kOutputs + kOutputWords, 0);
    return false;
  }
  for (uint32_t c = 0; c < kChannels; ++c)
    outputs[c] = static_cast<int32_t>(w[kOutputs + c + c / 24]) >> 8;
  // The metered pair's two stages, left and right: bit 15 marks a clip.
  for (uint32_t i = 0; i < 4; ++i) {
    const int32_t v = static_cast<int32_t>(MeterWord(static_cast<int>(i / 2), static_cast<int>(i % 2)));
    uint16_t p = Peak15(v);
    if (p == 0x7FFF) p |= 0x8000;
    fBusPeak[i] = std::max(fBusPeak[i], p);
  }
  fLastCycles = result.cycles;
  return true;
}

uint32_t MixerDsp::MeterWord(int stage, int side) const {
  return fBus.words[kTable[side] + kVoices + static_cast<uint32_t>(stage)];
}

}  // namespace hardware
