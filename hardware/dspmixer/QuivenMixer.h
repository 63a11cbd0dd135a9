// The on-board mixer of the simulated Quiven3 and Quiven4: sixteen mixes
// of thirty-two inputs set through the host's register tables, reported
// back as a byte stream in the status blocks the unit writes to the host's
// block address.
//
// Registers (offsets from 0xFFFF_F000_0000; the host uses the 32-bit form
// 0xF000_xxxx for the three tables):
//   0x4000 + 256 m + 4 i  entry of input i in mix m: 0xFF in bits 24-31,
//           the stereo bit in bit 20, flags in bits 16-17 (bit 0 mute,
//           bit 1 solo), pan in bits 8-15, the level's high byte in 0-7
//   0x6000 + 256 m + 4 i  0xC0 in bits 24-31 (the top two bits): the
//           balance in bits 8-15, the width in bits 0-7
//   0x7000 + 4 i  the pairing bit of input i (bit 0)
//   0x0CC0 + 4 p  output pair p: 0x03 in bits 24-31, the fader of mix p in
//           bits 0-7, bit 15 the mix on its pair; bits 16-17 (talkback and
//           listenback) are kept as written
//
// The byte stream: a kind byte and one data byte (kind 0 alone). One round:
// per mix a select (1, the mix) before each run of its 32 levels (2),
// pans (3), flags (4: flags in bits 0-1, the stereo bit in bit 4), widths
// (23), balances (24) and pairing bits (25), then its fader (5) and output
// (6: bit 7 the mix on its pair, bit 6 dimmed); the dim level (7), the
// phones mirror level (8); a select of mix 0 and the input meters (31, the
// signal of each input). A front-panel change shows in the next round. The
// unit sends at most one block each millisecond, in whole pairs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace hardware {

class FireWireUnit;

class QuivenMixer {
 public:
  static constexpr uint32_t kMixes = 16;
  static constexpr uint32_t kInputs = 32;
  static constexpr uint32_t kEntries = 0x4000;
  static constexpr uint32_t kBalances = 0x6000;
  static constexpr uint32_t kPairing = 0x7000;
  static constexpr uint32_t kOutputPairs = 0x0CC0;
  // Bytes of one status block and the machine time between two (100 ns).
  static constexpr uint32_t kBlockBytes = 256;
  static constexpr int64_t kBlockInterval = 10000;

  struct Entry {
    uint8_t level = 0;  // high byte of the level, 0x80 unity
    uint8_t pan = 64;
    uint8_t flags = 0;  // bit 0 mute, bit 1 solo
    bool stereo = false;
    uint8_t balance = 64;
    uint8_t width = 0;
  };
  struct Mix {
    Entry entries[kInputs];
    uint8_t fader = 0x80;
    bool on = false;      // the mix plays on its pair
    bool dimmed = false;  // set on the unit's panel
  };

  explicit QuivenMixer(FireWireUnit& unit);
  ~QuivenMixer();
  QuivenMixer(const QuivenMixer&) = delete;
  QuivenMixer& operator=(const QuivenMixer&) = delete;

  Entry EntryAt(uint32_t mix, uint32_t input) const;
  Mix MixAt(uint32_t mix) const;
  bool PairingBit(uint32_t input) const;
  // Bytes in one round.
  uint32_t RoundLength() const;

  // ---- the front panel ----
  void PressMute(uint32_t mix, uint32_t input);
  void PressDim(uint32_t mix);
  void TurnDimLevel(uint8_t level);
  void TurnMirrorLevel(uint8_t level);
  // The signal an input's meter shows (its peak's high byte).
  void SetInputSignal(uint32_t input, uint8_t level);

  // Sends the blocks that fell due up to machine time `now`.
  void Service(int64_t now);
  // Blocks the host's address took.
  uint64_t BlocksTaken() const { return fTaken; }

 private:
  void OnRegister(uint32_t offset, uint32_t value);
  void BuildRound();

  FireWireUnit& fUnit;
  mutable std::mutex fLock;
  Mix fMixes[kMixes];
  bool fPairing[kInputs] = {};
  uint8_t fDimLevel = 128;
  uint8_t fMirrorLevel = 0;
  uint8_t fSignal[kInputs] = {};
  std::vector<uint8_t> fRound;
  size_t fRoundAt = 0;
  int64_t fLastSent = -1;
  std::atomic<uint64_t> fTaken{0};
};

}  // namespace hardware
