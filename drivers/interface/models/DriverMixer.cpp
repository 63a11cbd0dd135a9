// The driver model's two mixer images (what was last sent, what the unit
// last reported), talkback and listenback on the mixer and on the driver's
// own output audio.
#include <cstring>

#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ImageFields.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/SystemInfo.h"
#include "drivers/interface/transports/IOManager.h"

namespace {

using image_fields::Word;
using image_fields::SetWord;

constexpr uint32_t kMonitoredMixes = 4;
constexpr uint32_t kMonitoredInputs = 24;
constexpr uint8_t kMuteBit = 0x01;
constexpr uint32_t kChangeBitsKept = 0x0001FFFFu;
constexpr uint32_t kMinimumDim = 5;

uint16_t Level(const uint8_t* entry) { return image_fields::Half(entry); }
void SetLevel(uint8_t* entry, uint16_t value) { image_fields::SetHalf(entry, value); }

// Ticks of 1/60 second.
uint32_t CurrentTicks() { return static_cast<uint32_t>(GetTickMilliseconds() * 6 / 100); }

void ClearChangeBits(uint8_t* image) {
  for (uint32_t m = 0; m < Driver::kMixes; ++m) {
    SetWord(image, Driver::kMixBytes * m + Driver::kMixInputMask, 0);
    SetWord(image, Driver::kMixBytes * m + Driver::kMixOwnMask, 0);
  }
  SetWord(image, Driver::kMixerFlagsWord, Word(image, Driver::kMixerFlagsWord) & kChangeBitsKept);
  for (uint32_t i = 0; i < Driver::kMixInputs; ++i) image[Driver::kInputRecords + 3 * i] = 0;
}

}  // namespace

void Driver::GetMixerState(uint8_t* out) {
  if (!out) return;
  if (fCommitPending) {
    if (CurrentTicks() > fCommitDeadline) fCommitPending = 0;
    std::memcpy(out, fHostMixer, kMixerImageBytes);
    return;
  }
  if (fTalkback || fListenback) {
    std::memcpy(out, fHostMixer, kMixerImageBytes);
    ClearChangeBits(fHostMixer);
    return;
  }
  std::memcpy(out, fDeviceMixer, kMixerImageBytes);
  ClearChangeBits(fDeviceMixer);
  std::memcpy(fHostMixer, fDeviceMixer, kMixerImageBytes);
}

void Driver::CommitMixer(uint8_t* image) {
  if (!image) return;
  if (fTalkback || fListenback) {
    // The host image keeps the undimmed values; the unit gets them dimmed.
    std::memcpy(fHostMixer, image, kMixerImageBytes);
    // One pass per engaged mode: its own input is heard, the other mode's
    // input too where that mode acts on the same pair, the rest is dimmed.
    auto pass = [&](uint32_t ownInput, uint32_t dim, const uint32_t* ownOutputs, uint32_t otherInput,
                    bool otherEngaged, const uint32_t* otherOutputs) {
      for (uint32_t m = 0; m < kMonitoredMixes; ++m) {
        uint8_t* mix = image + kMixBytes * m;
        const uint8_t* deviceMix = fDeviceMixer + kMixBytes * m;
        const uint32_t pair = mix[kMixOutputByte] & 0x0F;
        if (pair == 0) continue;
        const uint32_t flag = pair - FirstMixOutput();
        if (flag >= 16 || !ownOutputs[flag]) continue;
        uint32_t mask = Word(mix, kMixInputMask);
        for (uint32_t i = 0; i < kMonitoredInputs; ++i) {
          const uint32_t bit = 1u << i;
          uint8_t* entry = mix + 8 * i;
          const uint8_t* deviceEntry = deviceMix + 8 * i;
          bool unchanged;
          if (i == ownInput) {
            entry[3] &= static_cast<uint8_t>(~kMuteBit);
            unchanged = entry[3] == deviceEntry[3];
          } else if (i == otherInput && otherEngaged && otherOutputs[flag]) {
            entry[3] &= static_cast<uint8_t>(~kMuteBit);
            if (entry[3] != deviceEntry[3]) mask |= bit;
            continue;
          } else if (entry[3] & kMuteBit) {
            continue;
          } else {
            const uint16_t level = static_cast<uint16_t>((static_cast<uint32_t>(Level(entry)) * dim) >> 7);
            SetLevel(entry, level);
            unchanged = level == Level(deviceEntry);
          }
          if (unchanged) {
            mask &= ~bit;
          } else {
            mask |= bit;
          }
        }
        SetWord(mix, kMixInputMask, mask);
      }
    };
    if (fTalkback)
      pass(fTalkbackInput, fTalkbackDim, fTalkbackOutputs, fListenbackInput, fListenback != 0, fListenbackOutputs);
    if (fListenback)
      pass(fListenbackInput, fListenbackDim, fListenbackOutputs, fTalkbackInput, fTalkback != 0, fTalkbackOutputs);
  }
  CopyMixerState(image);
  WriteMixerImage(image);
}

void Driver::CopyMixerState(const uint8_t* image) {
  if (!image) return;
  for (uint32_t i = 0; i < kMixInputs; ++i) {
    const uint32_t settings = kInputRecords + 3 * i + 2;
    fDeviceMixer[settings] = image[settings];
  }
  for (uint32_t m = 0; m < kMixes; ++m) {
    for (uint32_t i = 0; i < kMixInputs; ++i) {
      const uint32_t at = kMixBytes * m + 8 * i;
      const uint8_t* from = image + at;
      uint8_t* to = fDeviceMixer + at;
      if (from[4] != to[4] || from[5] != to[5] || ((from[6] ^ to[6]) & 1)) {
        to[4] = from[4];
        to[5] = from[5];
        to[6] = static_cast<uint8_t>((to[6] & ~1) | (from[6] & 1));
      }
    }
  }
  SetWord(fDeviceMixer, kPairingWord, Word(image, kPairingWord));
}

void Driver::ApplyTalkbackListenback(bool talkback, bool listenback) {
  uint8_t* copy = static_cast<uint8_t*>(DriverPool::Allocate(kMixerImageBytes));
  if (!copy) return;
  std::memcpy(copy, fHostMixer, kMixerImageBytes);
  fCommitPending = 1;
  fCommitDeadline = CurrentTicks() + kCommitTicks;
  if (!talkback && !listenback) {
    // The unit gets every input of every mix back at its own level.
    fCommitDeadline += kRestoreTicks;
    for (uint32_t m = 0; m < kMixes; ++m) SetWord(copy, kMixBytes * m + kMixInputMask, 0xFFFFFFFFu);
  }
  fListenback = listenback ? 1 : 0;
  fTalkback = talkback ? 1 : 0;
  CommitMixer(copy);
  DriverPool::Free(copy);
}

void Driver::ApplyTalkbackConfig(const TalkbackRecord* config) {
  if (!config) return;
  SetTalkbackInput(config->talkbackInput);
  SetListenbackInput(config->listenbackInput);
  SetTalkbackDimLevel(config->talkbackDimLevel);
  SetListenbackDimLevel(config->listenbackDimLevel);
  CopyTalkbackOutputs(config->talkbackOutputs);
  CopyListenbackOutputs(config->listenbackOutputs);
  AfterMonitorConfig();
}

void Driver::SetTalkback(bool on) {
  if (on == (fTalkback != 0)) return;
  ApplyTalkbackListenback(on, fTalkbackLink ? on : fListenback != 0);
}

void Driver::SetListenback(bool on) {
  if (on == (fListenback != 0)) return;
  ApplyTalkbackListenback(fTalkback != 0, on);
}

bool Driver::SetTalkbackLink(bool on) {
  if (on != (fTalkbackLink != 0)) {
    fTalkbackLink = on ? 1 : 0;
    if (fTalkback) SetListenback(true);
  }
  return on;
}

void Driver::CopyTalkbackOutputs(const uint32_t* flags) {
  for (uint32_t p = 0; p < 16; ++p) {
    if ((flags[p] != 0) != (fTalkbackOutputs[p] != 0)) SetTalkbackOutput(p, flags[p]);
  }
}

void Driver::CopyListenbackOutputs(const uint32_t* flags) {
  for (uint32_t p = 0; p < 16; ++p) {
    if ((flags[p] != 0) != (fListenbackOutputs[p] != 0)) SetListenbackOutput(p, flags[p]);
  }
}

void Driver::SetTalkbackOutput(uint32_t pair, uint32_t on) {
  if (pair < 16) fTalkbackOutputs[pair] = on != 0;
}

void Driver::SetListenbackOutput(uint32_t pair, uint32_t on) {
  if (pair < 16) fListenbackOutputs[pair] = on != 0;
}

uint32_t Driver::GetOutputDimGain(uint32_t pair) {
  if (pair >= 16) return kUnityDim;
  uint32_t g = kUnityDim;
  if (fTalkback && fTalkbackOutputs[pair]) g = fTalkbackDim;
  if (fListenback && fListenbackOutputs[pair] && fListenbackDim < g) g = fListenbackDim;
  return g < kMinimumDim ? 0 : g;
}

void Driver::DimOutputSamples(int32_t* block, uint32_t firstChannel, uint32_t channels, uint32_t frames,
                              uint32_t totalChannels, const uint32_t* gains) {
  constexpr uint32_t kGroup = 16;
  const uint32_t groups = frames / kGroup;
  const uint32_t own = channels < 32 ? channels : 32;
  for (uint32_t group = 0; group < groups; ++group) {
    int32_t* base = block + static_cast<size_t>(group) * totalChannels * kGroup;
    for (uint32_t ch = 0; ch < own; ++ch) {
      const uint32_t g = gains[ch / 2];
      int32_t* samples = base + static_cast<size_t>(firstChannel + ch) * kGroup;
      for (uint32_t k = 0; k < kGroup; ++k) {
        const uint32_t s = static_cast<uint32_t>(samples[k]);
        const int32_t cleared = static_cast<int32_t>(s & ~0x8000u) >> 7;
        samples[k] = static_cast<int32_t>((static_cast<uint32_t>(cleared) * g) | (s & 0x8000u));
      }
    }
  }
}

void Driver::ProcessOutputBuffer(int32_t* block, int32_t* otherBlock) {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (!engine) return;
  // The settings are read without a lock: a change takes effect from the
  // next block.
  if (block && (fTalkback || fListenback) && fLayout.stride != 0) {
    uint32_t gains[16];
    for (uint32_t p = 0; p < 16; ++p) gains[p] = GetOutputDimGain(p);
    uint32_t channels = fLayout.outputChannels;
    if (fLayout.firstOutput >= fLayout.stride) channels = 0;
    else if (channels > fLayout.stride - fLayout.firstOutput) channels = fLayout.stride - fLayout.firstOutput;
    DimOutputSamples(block, fLayout.firstOutput, channels, fLayoutBlocks * 16, fLayout.stride, gains);
  }
  engine->WriteOutput(block, otherBlock);
}
