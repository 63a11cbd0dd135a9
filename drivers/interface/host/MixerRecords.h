// The records the mixer, meter and talkback operations exchange with their
// callers and with the devices' driver models. Each has a fixed wire size;
// the layouts are little-endian with every field at its natural alignment.
#pragma once

#include <cstddef>
#include <cstdint>

// One input of one mix.
struct MixEntry {
  uint16_t level;   // 0..32768
  uint8_t pan;      // 0..128
  uint8_t bits;     // bit 0 mute, bit 1 solo
  uint8_t balance;
  uint8_t width;
  uint8_t stereo;   // bit 0
  uint8_t unused;
};
static_assert(sizeof(MixEntry) == 8);

struct MixBlock {
  MixEntry entries[32];
  uint16_t fader;  // 0..32768
  uint8_t output;  // bits 0-3 output number, bit 4 mute
  uint8_t unused;
  uint32_t entryChanges;  // bit i: entry i changed
  uint32_t mixChanges;    // bit 31: fader or output changed
};
static_assert(sizeof(MixBlock) == 268);
static_assert(offsetof(MixBlock, fader) == 256 && offsetof(MixBlock, entryChanges) == 260);

// Per-input hardware settings.
struct InputRecord {
  uint8_t changes;  // bit 0 pairing, 1 flag B, 2 flag C, 3 flag D, 4 trim
  uint8_t trim;     // 6 bits
  uint8_t flags;    // bit 0 paired, 1 flag B, 2 flag C, 3 flag D
};
static_assert(sizeof(InputRecord) == 3);

// The driver's image of an on-board mixer: 16 mixes of 32 inputs.
struct MixerImage {
  static constexpr uint32_t kMixes = 16;
  static constexpr uint32_t kInputs = 32;
  // Flag word bits.
  static constexpr uint32_t kMixerEnabled = 1u << 16;
  static constexpr uint32_t kEnabledChanged = 1u << 29;
  static constexpr uint32_t kSwitchAChanged = 1u << 30;
  static constexpr uint32_t kSwitchBChanged = 1u << 31;
  static constexpr uint32_t kFlagChangeBits = 0xFFFE0000u;  // bits 17-31
  static constexpr uint32_t kFaderOrOutputChanged = 1u << 31;

  MixBlock mixes[kMixes];
  uint32_t flagWord;     // bits 0-7 switch A, 8-15 switch B of inputs 0-7
  uint32_t pairingWord;  // bit n: inputs 2n and 2n+1 are a pair
  InputRecord inputs[kInputs];
  uint32_t pairingChanges;
  uint32_t balanceWidthChanges[kMixes];
  uint32_t unused;
  uint32_t valid;
};
static_assert(sizeof(MixerImage) == 4468);
static_assert(offsetof(MixerImage, flagWord) == 4288 && offsetof(MixerImage, inputs) == 4296);
static_assert(offsetof(MixerImage, pairingChanges) == 4392 && offsetof(MixerImage, balanceWidthChanges) == 4396);
static_assert(offsetof(MixerImage, valid) == 4464);

// A mixer-message record: the length and up to 256 bytes.
struct MixerMessageRecord {
  uint32_t length;
  uint8_t data[256];
};
static_assert(sizeof(MixerMessageRecord) == 260);

struct PeekRequest {
  uint32_t wanted;
  uint32_t consume;
};
static_assert(sizeof(PeekRequest) == 8);

// 192 bytes from each of the two meter queues.
struct MeterQueueBlock {
  uint32_t count;
  uint8_t first[192];
  uint8_t second[192];
};
static_assert(sizeof(MeterQueueBlock) == 388);

// The records of GetMixerMeters; their contents are the driver model's.
constexpr uint32_t kMixerMeterRequestBytes = 8;
constexpr uint32_t kMixerMeterResultBytes = 144;

// A device's talkback and listenback configuration.
struct TalkbackRecord {
  static constexpr uint32_t kNoInput = 4095;
  static constexpr uint32_t kOutputs = 16;
  uint32_t talkbackInput;
  uint32_t listenbackInput;
  uint32_t talkbackDimLevel;
  uint32_t listenbackDimLevel;
  uint32_t talkbackOutputs[kOutputs];
  uint32_t listenbackOutputs[kOutputs];
};
static_assert(sizeof(TalkbackRecord) == 144);
