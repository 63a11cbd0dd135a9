#include "hardware/pcicard/MixerDsp.h"

#include <algorithm>

namespace hardware {

namespace {

// The mixer's working memory, word indices from kBase: each side's voice
// words with the two meter words after voice 179, the outputs, the played
// pairs.
constexpr uint32_t kBase = 0x00F00000;
constexpr uint32_t kTable[2] = {0, 256};
constexpr uint32_t kOutputs = 512;
constexpr uint32_t kPlayed[2] = {640, 768};
constexpr uint32_t kOutputWords = 100;

constexpr uint32_t kVoiceMapWord = 0, kGainTableWord = 4, kRampTableWord = 8;
constexpr uint32_t kCrossfadeWord = 112, kRunSlotWord = 120;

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
}

bool MixerDsp::Frame(const int32_t* inputs, int32_t* outputs) {
  std::fill(outputs, outputs + kChannels, 0);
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
  return true;
}

uint32_t MixerDsp::MeterWord(int stage, int side) const {
  return fBus.words[kTable[side] + kVoices + static_cast<uint32_t>(stage)];
}

}  // namespace hardware
