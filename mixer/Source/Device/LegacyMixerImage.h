// The interface driver's mixer image as the older FireWire, video and Lorvak
// core devices read it: 16 mixes of 32 inputs, the switch and pairing words
// and one record per input, 4468 little-endian bytes filled by the driver's
// GetMixerState. Only the fields the console reads have accessors; the
// change bits are the driver's and stay unread. Also the meter and monitor
// records those core devices read beside it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

class LegacyMixerImage {
 public:
  static constexpr uint32_t kBytes = 4468;
  static constexpr uint32_t kMixes = 16;
  static constexpr uint32_t kInputs = 32;
  static constexpr uint32_t kMixBytes = 268;
  static constexpr uint32_t kEntryBytes = 8;
  static constexpr uint32_t kFlagWordOffset = 4288;
  static constexpr uint32_t kPairingWordOffset = 4292;
  static constexpr uint32_t kInputRecordOffset = 4296;
  static constexpr uint32_t kValidWordOffset = 4464;

  uint8_t* Data() { return fBytes.data(); }
  const uint8_t* Data() const { return fBytes.data(); }

  // One input of one mix.
  uint16_t Level(uint32_t mix, uint32_t input) const { return U16(Entry(mix, input)); }
  uint8_t Pan(uint32_t mix, uint32_t input) const { return fBytes[Entry(mix, input) + 2]; }
  bool Mute(uint32_t mix, uint32_t input) const { return fBytes[Entry(mix, input) + 3] & 1; }
  bool Solo(uint32_t mix, uint32_t input) const { return fBytes[Entry(mix, input) + 3] & 2; }
  uint8_t Balance(uint32_t mix, uint32_t input) const { return fBytes[Entry(mix, input) + 4]; }
  uint8_t Width(uint32_t mix, uint32_t input) const { return fBytes[Entry(mix, input) + 5]; }
  // The pair is in balance/width mode.
  bool PairMode(uint32_t mix, uint32_t input) const { return fBytes[Entry(mix, input) + 6] & 1; }

  // One mix.
  uint16_t MixFader(uint32_t mix) const { return U16(Mix(mix) + 256); }
  uint8_t MixOutputByte(uint32_t mix) const { return fBytes[Mix(mix) + 258]; }
  // 0 none, n output pair strip n - 1.
  uint8_t MixOutput(uint32_t mix) const { return MixOutputByte(mix) & 0x0F; }
  bool MixMute(uint32_t mix) const { return MixOutputByte(mix) & 0x10; }

  // Switch A of input k is bit k, switch B bit 8 + k, pre/post bit 16.
  uint32_t FlagWord() const { return U32(kFlagWordOffset); }
  bool SwitchA(uint32_t input) const { return input < 8 && (FlagWord() >> input & 1); }
  bool SwitchB(uint32_t input) const { return input < 24 && (FlagWord() >> (8 + input) & 1); }
  bool PrePost() const { return FlagWord() >> 16 & 1; }
  // Bit p: inputs 2p and 2p + 1 are paired.
  uint32_t PairingWord() const { return U32(kPairingWordOffset); }
  uint8_t Trim(uint32_t input) const { return fBytes[Record(input) + 1]; }
  // Bit 0 paired, 1 phantom, 2 pad, 3 phase invert, 4 instrument mode.
  uint8_t InputFlags(uint32_t input) const { return fBytes[Record(input) + 2]; }
  uint32_t ValidWord() const { return U32(kValidWordOffset); }

  bool operator==(const LegacyMixerImage& other) const { return fBytes == other.fBytes; }

 private:
  static uint32_t Mix(uint32_t mix) { return (mix % kMixes) * kMixBytes; }
  static uint32_t Entry(uint32_t mix, uint32_t input) { return Mix(mix) + (input % kInputs) * kEntryBytes; }
  static uint32_t Record(uint32_t input) { return kInputRecordOffset + 3 * (input % kInputs); }
  uint16_t U16(uint32_t at) const { return uint16_t(fBytes[at] | fBytes[at + 1] << 8); }
  uint32_t U32(uint32_t at) const {
    return uint32_t(fBytes[at]) | uint32_t(fBytes[at + 1]) << 8 | uint32_t(fBytes[at + 2]) << 16 |
           uint32_t(fBytes[at + 3]) << 24;
  }

  std::array<uint8_t, kBytes> fBytes{};
};
static_assert(sizeof(LegacyMixerImage) == LegacyMixerImage::kBytes);

// What GetMixerMeters answers for one mix: the post-fader level of each
// input, then the mix's left and right levels.
struct LegacyMeterBlock {
  int32_t fInputs[32];
  int32_t fLeft;
  int32_t fRight;
  int32_t fUnused[2];
};
static_assert(sizeof(LegacyMeterBlock) == 144);

struct LegacyMeterRequest {
  uint32_t fMix;
  uint32_t fOutput;
};
static_assert(sizeof(LegacyMeterRequest) == 8);

// What GetMonitorConfig answers: the talkback and listenback inputs and dim
// levels, then one on-word per output pair for each.
struct LegacyMonitorRecord {
  uint32_t fTalkbackInput;
  uint32_t fListenbackInput;
  uint32_t fTalkbackDim;
  uint32_t fListenbackDim;
  uint32_t fTalkbackOutputs[16];
  uint32_t fListenbackOutputs[16];
};
static_assert(sizeof(LegacyMonitorRecord) == 144);
