// The simulated Quiven's on-board mixer: the host's three mix tables and
// output-pair registers set its state, which comes back as a byte stream
// in the status blocks the unit writes to the host's block address, read
// here the way a host parses it (a select starts each run of inputs);
// a mute and a dim pressed on the unit's panel, its dim and mirror levels
// and its input meters show in the next round; the host status word is
// answered outside the register space.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hardware/MachineDescription.h"
#include "hardware/firewire/profiles/QuivenUnit.h"

namespace hardware {
namespace {

ConfigRom::Fields Fields() {
  ConfigRom::Fields f;
  f.vendorId = kSimulatedVendorId;
  f.uniqueId = 0x5A524E0000210001ull;
  f.modelId = 33;
  f.specifierId = kSimulatedVendorId;
  f.softwareVersion = 33;
  return f;
}

// What a host keeps of the stream.
struct Reading {
  struct Entry {
    int level = -1, pan = -1, flags = -1, width = -1, balance = -1, pair = -1;
  };
  Entry entries[16][32];
  int fader[16], output[16];
  int dim = -1, mirror = -1;
  int meters[32];
  int unknown = 0;
  uint32_t mix = 0, input = 0;
  bool wantsData = false;
  uint8_t kind = 0;
  Reading() {
    for (int m = 0; m < 16; ++m) fader[m] = output[m] = -1;
    for (int& v : meters) v = -1;
  }
  void Take(const std::vector<uint8_t>& bytes) {
    for (const uint8_t byte : bytes) {
      if (!wantsData) {
        kind = byte;
        wantsData = kind != 0;
        continue;
      }
      wantsData = false;
      Entry* e = mix < 16 && input < 32 ? &entries[mix][input] : nullptr;
      switch (kind) {
        case 1: mix = byte & 0xF; input = 0; continue;
        case 2: if (e) e->level = byte; break;
        case 3: if (e) e->pan = byte; break;
        case 4: if (e) e->flags = byte; break;
        case 23: if (e) e->width = byte; break;
        case 24: if (e) e->balance = byte; break;
        case 25: if (e) e->pair = byte; break;
        case 31: if (input < 32) meters[input] = byte; break;
        case 5: fader[mix] = byte; continue;
        case 6: output[mix] = byte; continue;
        case 7: dim = byte; continue;
        case 8: mirror = byte; continue;
        default: ++unknown; continue;
      }
      ++input;
    }
  }
};

class QuivenMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unit = std::make_unique<QuivenUnit>("unit", Fields(), /*ownClock=*/false);
    unit->SetHostWriter([this](uint16_t node, uint64_t offset, const uint8_t* bytes, uint32_t length) {
      EXPECT_EQ(node, 0xFFC0u);
      EXPECT_EQ(offset, 0x0001'2000'0000ull);
      blocks.emplace_back(bytes, bytes + length);
      return true;
    });
  }
  void Write32(uint32_t offset, uint32_t value) {
    // The host writes the tables in the 32-bit form.
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    ASSERT_EQ(unit->Write(0xF0000000ull + offset, bytes, 4, nullptr), FireWireUnit::Answer::kNow);
  }
  // Two whole rounds of blocks, one a millisecond of machine time.
  void TwoRounds() {
    const int64_t n = 2 * (unit->Mixer().RoundLength() / QuivenMixer::kBlockBytes + 1) + 1;
    for (int64_t k = 0; k < n; ++k) {
      now += QuivenMixer::kBlockInterval;
      unit->ServiceTo(now);
    }
    for (const auto& block : blocks) {
      EXPECT_LE(block.size(), QuivenMixer::kBlockBytes);
      EXPECT_EQ(block.size() % 2, 0u) << "whole pairs";
      reading.Take(block);
    }
    blocks.clear();
  }

  std::unique_ptr<QuivenUnit> unit;
  std::vector<std::vector<uint8_t>> blocks;
  int64_t now = 1'000'000;
  Reading reading;
};

TEST_F(QuivenMixerTest, NothingIsSentBeforeTheHostSetsItsBlockAddress) {
  TwoRounds();
  EXPECT_EQ(reading.fader[0], -1);
}

TEST_F(QuivenMixerTest, TheHostsTablesComeBackInTheByteStream) {
  Write32(0x0B38, 0xFFC00001u);
  Write32(0x0B3C, 0x20000000u);
  // Mix 15, input 31: the last entry of the tables.
  Write32(0x4000 + 256 * 15 + 4 * 31, 0xFF000000u | 1u << 20 | 2u << 16 | 0x30u << 8 | 0x80u);
  Write32(0x6000 + 256 * 15 + 4 * 31, 0xC0000000u | 0x50u << 8 | 0x22u);
  Write32(0x4000 + 256 * 2 + 4 * 3, 0x00000080u);  // no marker: not the host's
  Write32(0x7000 + 4 * 5, 1);
  // Output pair 15: mix 15's fader, on its pair; the talkback bit is kept.
  Write32(0x0CC0 + 4 * 15, 0x03000000u | 1u << 16 | 0x8000u | 0x40u);
  const QuivenMixer::Entry e = unit->Mixer().EntryAt(15, 31);
  EXPECT_EQ(e.level, 0x80);
  EXPECT_EQ(e.pan, 0x30);
  EXPECT_EQ(e.flags, 2);
  EXPECT_TRUE(e.stereo);
  EXPECT_EQ(e.balance, 0x50);
  EXPECT_EQ(e.width, 0x22);
  EXPECT_EQ(unit->Mixer().EntryAt(2, 3).level, 0);
  EXPECT_TRUE(unit->Mixer().PairingBit(5));
  EXPECT_EQ(unit->Mixer().MixAt(15).fader, 0x40);
  EXPECT_TRUE(unit->Mixer().MixAt(15).on);
  EXPECT_EQ(unit->Register(0x0CC0 + 4 * 15) & 0x10000u, 0x10000u);

  unit->Mixer().PressDim(15);
  unit->Mixer().PressMute(0, 0);
  unit->Mixer().TurnDimLevel(0x40);
  unit->Mixer().TurnMirrorLevel(0x60);
  unit->Mixer().SetInputSignal(7, 0x20);
  TwoRounds();
  const Reading::Entry& r = reading.entries[15][31];
  EXPECT_EQ(r.level, 0x80);
  EXPECT_EQ(r.pan, 0x30);
  EXPECT_EQ(r.flags, 2 | 0x10) << "the stereo bit in bit 4";
  EXPECT_EQ(r.width, 0x22);
  EXPECT_EQ(r.balance, 0x50);
  EXPECT_EQ(reading.entries[0][5].pair, 1);
  EXPECT_EQ(reading.entries[0][4].pair, 0);
  EXPECT_EQ(reading.entries[0][0].flags, 1) << "the panel's mute";
  EXPECT_EQ(reading.entries[3][0].pan, 64) << "centre at power-up";
  EXPECT_EQ(reading.fader[15], 0x40);
  EXPECT_EQ(reading.output[15], 0xC0) << "on its pair and dimmed";
  EXPECT_EQ(reading.output[0], 0);
  EXPECT_EQ(reading.fader[0], 0x80) << "unity at power-up";
  EXPECT_EQ(reading.dim, 0x40);
  EXPECT_EQ(reading.mirror, 0x60);
  EXPECT_EQ(reading.meters[7], 0x20);
  EXPECT_EQ(reading.meters[6], 0);
  EXPECT_EQ(reading.unknown, 0);
}

TEST_F(QuivenMixerTest, AHostThatFallsBehindGetsAFewBlocksNotABacklog) {
  Write32(0x0B38, 0xFFC00001u);
  Write32(0x0B3C, 0x20000000u);
  unit->ServiceTo(now);
  blocks.clear();
  unit->ServiceTo(now + 1000 * QuivenMixer::kBlockInterval);
  EXPECT_EQ(blocks.size(), 4u);
  blocks.clear();
  unit->ServiceTo(now + 1000 * QuivenMixer::kBlockInterval);
  EXPECT_TRUE(blocks.empty()) << "nothing more due";
}

TEST_F(QuivenMixerTest, TheHostStatusWordIsAnsweredOutsideTheRegisterSpace) {
  unit->SetHostStatus(0xC0000000u);
  uint8_t b[4] = {};
  ASSERT_EQ(unit->Read(QuivenUnit::kHostStatusAddress, b, 4, nullptr), FireWireUnit::Answer::kNow);
  EXPECT_EQ(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3], 0xC0000000u);
  ASSERT_EQ(unit->Read(0xFFFF00000040ull, b, 4, nullptr), FireWireUnit::Answer::kNow);
  EXPECT_EQ(b[0] | b[1] | b[2] | b[3], 0) << "zeros elsewhere";
}

}  // namespace
}  // namespace hardware
