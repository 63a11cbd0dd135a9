// The older DSP mixer of the simulated Tavrikmk2 and its kin: the
// registers the host writes, the frames the unit talks as their layout and
// optical modes say, the device packets read back the way a host parses
// them (mixer state, front-panel changes, meters and sync sides), and the
// mix in the captured outputs and in the mix return (checked with numpy);
// the Lorvak family in its own register and packet forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hardware/MachineDescription.h"
#include "hardware/dspmixer/DspMixerUnit.h"
#include "platform/win32/testing/Numpy.h"

namespace hardware {
namespace {

ConfigRom::Fields Fields(uint32_t product) {
  ConfigRom::Fields f;
  f.vendorId = kSimulatedVendorId;
  f.uniqueId = 0x5A524E0000030001ull;
  f.modelId = product;
  f.specifierId = kSimulatedVendorId;
  f.softwareVersion = product;
  f.firmwareVersion = 0x010200;
  return f;
}

// What a host keeps of the packets: the entries of every mix by input
// (as the unit numbers them after each select), faders, outputs, the flag
// packets and the last meter of each channel.
struct Reading {
  struct Entry {
    int level = -1, pan = -1, flags = -1;
  };
  Entry entries[4][32];
  int fader[4] = {-1, -1, -1, -1};
  int output[4] = {-1, -1, -1, -1};
  int enable = -1, low = -1, high = -1;
  int meters[32];
  int sync[32];
  int settings[32];
  uint32_t mix = 0, input = 0;
  Reading() {
    for (int& m : meters) m = -1;
    for (int& s : sync) s = -1;
    for (int& s : settings) s = -1;
  }
  void Take(const uint8_t* p) {
    const uint32_t kind = p[0] >> 3, b = p[1];
    switch (kind) {
      case 1: mix = (b >> 5) & 3; input = b & 0x1F; break;
      case 2: if (input < 32) entries[mix][input].level = int(b); ++input; break;
      case 3: if (input < 32) entries[mix][input].pan = int(b); ++input; break;
      case 4: if (input < 32) entries[mix][input].flags = int(b); ++input; break;
      case 21: if (input < 32) settings[input] = int(b); ++input; break;
      case 5: fader[mix] = int(b); break;
      case 6: output[mix] = int(b); break;
      case 12: enable = int(b); break;
      case 13: low = int(b); break;
      case 14: high = int(b); break;
      case 31: (p[3] & 0x80 ? sync : meters)[p[3] & 0x1F] = int(b); break;
      default: break;
    }
  }
};

class DspMixerTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(3); }
  void Make(uint32_t product) { unit = std::make_unique<DspMixerUnit>("unit", Fields(product)); }
  DspMixer& Mixer() { return unit->Mixer(); }
  void Write(uint32_t offset, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    ASSERT_EQ(unit->Write(FireWireUnit::kRegisterBase + offset, bytes, 4, nullptr), FireWireUnit::Answer::kNow);
  }
  uint32_t Read(uint32_t offset) {
    uint8_t b[4] = {};
    EXPECT_EQ(unit->Read(FireWireUnit::kRegisterBase + offset, b, 4, nullptr), FireWireUnit::Answer::kNow);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  }

  // Streams at a rate code (the two-bit field in bits 3-4 of 0x0B14).
  void Start(uint32_t rateCode, std::vector<std::string> sources) {
    unit->SetSignalSources(std::move(sources));
    Write(0x0B14, rateCode << 3);
    Write(0x0B00, 0xC1C20000u);
  }
  // The host's end, cycle by cycle: every talked frame's packet parsed,
  // its mix-return samples kept; silence played back on time.
  void Run(int cycles) {
    for (int i = 0; i < cycles; ++i, ++cycle) {
      std::vector<uint8_t> packet;
      ASSERT_TRUE(unit->TalkPacket(cycle, 1, &packet));
      if (packet.size() <= 8) continue;
      const uint32_t q = packet[1];
      quadlets = q;
      const uint32_t frames = uint32_t(packet.size() - 8) / (4 * q);
      for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t* payload = packet.data() + 8 + f * 4 * q + 4;
        if (payload[0] > 7) {
          reading.Take(payload);
          ++packets;
        }
        for (uint32_t side = 0; side < 2; ++side) {
          const uint8_t* s = payload + 6 + 3 * side;
          mixReturn[side].push_back(int32_t(uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8) >> 8);
        }
      }
      const uint32_t hq = listenQuadlets;
      std::vector<uint8_t> host(8 + frames * hq * 4, 0);
      host[1] = uint8_t(hq);
      for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t* talked = packet.data() + 8 + f * 4 * q;
        const uint32_t stamp = uint32_t(talked[0]) << 24 | uint32_t(talked[1]) << 16 | uint32_t(talked[2]) << 8 | talked[3];
        const uint32_t word = ((((stamp >> 12) & 0x1FFF) + 2) % 8000) << 12 | (stamp & 0xFFF);
        uint8_t* frame = host.data() + 8 + f * hq * 4;
        frame[0] = uint8_t(word >> 24);
        frame[1] = uint8_t(word >> 16);
        frame[2] = uint8_t(word >> 8);
        frame[3] = uint8_t(word);
      }
      unit->HearPacket(cycle, 1, host.data(), uint32_t(host.size()));
    }
  }
  // Frames enough for two whole rounds at the single rate
  // (six frames a cycle at 48 kHz; the round under way when a change
  // came, then a whole one).
  void TwoRounds() { Run(int(3 * Mixer().RoundLength(1) / 6 + 20)); }

  std::unique_ptr<DspMixerUnit> unit;
  int64_t cycle = 100;
  uint32_t quadlets = 0;
  uint32_t listenQuadlets = 13;
  uint64_t packets = 0;
  Reading reading;
  std::vector<int32_t> mixReturn[2];
};

TEST_F(DspMixerTest, TheMachineDescriptionsTavrikmk2CarriesTheMixer) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("firewire Tavrikmk2 product=3 sources=silence,silence,sine:1000:0.5\n", &d,
                                        &error))
      << error;
  auto made = MakeUnit(d.units[0]);
  auto* mk2 = dynamic_cast<DspMixerUnit*>(made.get());
  ASSERT_NE(mk2, nullptr);
  EXPECT_EQ(mk2->SignalSources().size(), 3u);
  // The older DSP units carry it; the units before them and the updater
  // do not.
  for (uint32_t product : {5u, 9u, 13u, 15u, 51u, 69u}) {
    ASSERT_TRUE(MachineDescription::Parse("firewire U product=" + std::to_string(product) + "\n", &d, &error)) << error;
    EXPECT_NE(dynamic_cast<DspMixerUnit*>(MakeUnit(d.units[0]).get()), nullptr) << product;
  }
  // "mixer=0": the bare unit of the product.
  ASSERT_TRUE(MachineDescription::Parse("firewire U product=9 mixer=0\n", &d, &error)) << error;
  EXPECT_EQ(dynamic_cast<DspMixerUnit*>(MakeUnit(d.units[0]).get()), nullptr);
  EXPECT_NE(MakeUnit(d.units[0]), nullptr);
  for (uint32_t product : {1u, 2u, 4u}) {
    ASSERT_TRUE(MachineDescription::Parse("firewire U product=" + std::to_string(product) + "\n", &d, &error)) << error;
    EXPECT_EQ(dynamic_cast<DspMixerUnit*>(MakeUnit(d.units[0]).get()), nullptr) << product;
  }
}

TEST_F(DspMixerTest, RegisterWritesSetTheMixerState) {
  // Mix entries: the marker, flags, pan and level; one without the marker
  // is not the host's and changes nothing.
  Write(0x4000 + 256 * 1 + 4 * 2, 0xC3000000u | 1u << 16 | 0x20u << 8 | 0x80u);
  Write(0x4000 + 256 * 3 + 4 * 19, 0xC3000000u | 2u << 16 | 0x40u << 8 | 0x10u);
  Write(0x4000 + 256 * 0 + 4 * 0, 0x00000080u);
  EXPECT_EQ(Mixer().EntryAt(1, 2).level, 0x80);
  EXPECT_EQ(Mixer().EntryAt(1, 2).pan, 0x20);
  EXPECT_EQ(Mixer().EntryAt(1, 2).flags, 1);
  EXPECT_EQ(Mixer().EntryAt(3, 19).flags, 2);
  EXPECT_EQ(Mixer().EntryAt(3, 19).level, 0x10);
  EXPECT_EQ(Mixer().EntryAt(0, 0).level, 0) << "no marker";
  EXPECT_EQ(Mixer().EntryAt(0, 0).pan, 64) << "centre at power-up";
  // Mix outputs: code in bits 8-12, fader in the low byte.
  Write(0x0C24, 0x03000000u | 6u << 8 | 0x40u);
  EXPECT_EQ(Mixer().MixAt(1).output, 6);
  EXPECT_EQ(Mixer().MixAt(1).fader, 0x40);
  EXPECT_EQ(Mixer().MixAt(0).fader, 128) << "unity at power-up";
  // The assignment: phones with bit 24, optical modes with bit 25; a read
  // answers the fields alone.
  Write(0x0C04, 0x03000000u | 2u << 10 | 1u << 8 | 6u);
  EXPECT_EQ(Mixer().PhonesCode(), 6u);
  EXPECT_EQ(Mixer().OpticalInputMode(), 1u);
  EXPECT_EQ(Mixer().OpticalOutputMode(), 2u);
  Write(0x0C04, 0x01000000u | 0x500u | 3u);
  EXPECT_EQ(Mixer().PhonesCode(), 3u);
  EXPECT_EQ(Mixer().OpticalInputMode(), 1u) << "bit 25 clear: the modes stay";
  EXPECT_EQ(Read(0x0C04), 2u << 10 | 1u << 8 | 3u);
  // Flag bytes and the mixer enable, by register and by command.
  Write(0x0C14, 0x5A);
  Write(0x0C08, 0xA5);
  EXPECT_EQ(Mixer().LowFlagByte(), 0x5A);
  EXPECT_EQ(Mixer().HighFlagByte(), 0xA5);
  EXPECT_EQ(Read(0x0C18), 1u) << "enabled at power-up";
  Write(0x0B2C, 0xC00);
  EXPECT_FALSE(Mixer().Enabled());
  EXPECT_EQ(Read(0x0C18), 0u);
  Write(0x0C18, 1);
  EXPECT_TRUE(Mixer().Enabled());
}

TEST_F(DspMixerTest, ThePanelTakesItsTextClaimsEventsAndTheMeterSource) {
  EXPECT_EQ(Mixer().PanelText(), std::string(16, ' '));
  const char text[17] = "Take 3 Vocals   ";
  for (uint32_t q = 0; q < 4; ++q)
    Write(0x0C60 + 4 * q, uint32_t(uint8_t(text[4 * q])) << 24 | uint32_t(uint8_t(text[4 * q + 1])) << 16 |
                              uint32_t(uint8_t(text[4 * q + 2])) << 8 | uint8_t(text[4 * q + 3]));
  EXPECT_EQ(Mixer().PanelText(), text);
  Write(0x0B2C, 0x1001);
  EXPECT_TRUE(Mixer().PanelClaimed());
  Write(0x0B2C, 0x1002);
  EXPECT_FALSE(Mixer().PanelClaimed());
  Write(0x0B2C, 0x1004);
  EXPECT_EQ(Mixer().PanelRefreshes(), 1u);
  // A panel event is its two commands; a second half alone is none.
  Write(0x0B2C, 0x12001300u | 1u << 16 | 9u);
  Write(0x0B2C, 0x11001400u | 3u << 16 | 0x44u);
  Write(0x0B2C, 0x12001300u | 1u << 16 | 7u);
  const auto events = Mixer().PanelEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].channel, 3u);
  EXPECT_EQ(events[0].value, 0x44u);
  EXPECT_EQ(events[0].flag, 1u);
  EXPECT_EQ(events[0].c, 7u);
  Write(0x0B2C, 0xB05);
  EXPECT_EQ(Mixer().MeterSource(), 5u);
}

TEST_F(DspMixerTest, PresetsStoreTheMixerUnderANameAndRecallIt) {
  EXPECT_EQ(Read(0x5000 + 16 * 4), 0x50726573u) << "\"Pres\" at power-up";
  Write(0x4000 + 4 * 3, 0xC3000000u | 0x4080u);
  const char name[17] = "Drums           ";
  for (uint32_t q = 0; q < 4; ++q)
    Write(0x0C40 + 4 * q, uint32_t(uint8_t(name[4 * q])) << 24 | uint32_t(uint8_t(name[4 * q + 1])) << 16 |
                              uint32_t(uint8_t(name[4 * q + 2])) << 8 | uint8_t(name[4 * q + 3]));
  Write(0x0C50, 0x02000004u);
  EXPECT_EQ(Read(0x5000 + 16 * 4), 0x4472756Du) << "\"Drum\"";
  Write(0x4000 + 4 * 3, 0xC3000000u | 0x4010u);
  Write(0x0C50, 0x01000004u);
  EXPECT_EQ(Mixer().EntryAt(0, 3).level, 0x80);
  // A preset never stored is the power-up mixer.
  Write(0x0C50, 0x01000009u);
  EXPECT_EQ(Mixer().EntryAt(0, 3).level, 0);
}

TEST_F(DspMixerTest, TheFramesFollowTheRateAndTheOpticalModes) {
  // Rate codes: bits 3-4 of 0x0B14 (3-5 on the KeldorHD and the Ostrel).
  const struct {
    uint32_t product, assignment, rateCode, inputs, inSlots, outputs, outSlots, present;
  } cases[] = {
      // Tavrikmk2: the mix return, 8 analog, 2 instrument, 2 digital ...
      {3, 0x000, 1, 14, 16, 14, 16, 12},
      {3, 0x100, 1, 22, 24, 14, 16, 20},  // ... ADAT in: eight channels more
      {3, 0x500, 1, 22, 24, 22, 24, 20},  // and out
      {3, 0x500, 3, 18, 20, 18, 20, 16},  // at the doubled rate, four
      {3, 0x200, 0, 14, 16, 14, 16, 12},  // TOSLINK in: no ADAT channels
      // KeldorHD: four slots more in, two out; only analog at 4x.
      {5, 0x000, 1, 12, 16, 14, 16, 10},
      {5, 0x500, 1, 20, 24, 22, 24, 18},
      {5, 0x500, 2, 16, 20, 18, 20, 14},
      {5, 0x500, 4, 8, 12, 8, 10, 8},
      // Ostrel: its items 10 and 12, two slots more.
      {9, 0x000, 1, 14, 16, 14, 16, 12},
      {9, 0x500, 1, 22, 24, 22, 24, 20},
      {9, 0x500, 3, 18, 20, 18, 20, 16},
      {9, 0x500, 5, 8, 10, 8, 10, 8},
      // Vindle: the same at every rate.
      {13, 0x000, 1, 12, 16, 14, 16, 10},
      {13, 0x000, 3, 12, 16, 14, 16, 10},
      // Sollen8: ADAT in 18 (20 slots) else 10, out 12 (16) else 4 (8).
      {15, 0x000, 1, 10, 12, 4, 8, 8},
      {15, 0x500, 3, 18, 20, 12, 16, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "product " << c.product << " assignment " << c.assignment << " rate code "
                                      << c.rateCode);
    Make(c.product);
    Write(0x0C04, 0x02000000u | c.assignment);
    const StreamLayout l = Mixer().LayoutFor(c.rateCode);
    EXPECT_EQ(l.inputs, c.inputs);
    EXPECT_EQ(l.outputs, c.outputs);
    EXPECT_EQ(l.sendSlots, c.inSlots);
    EXPECT_EQ(l.listenSlots, c.outSlots);
    EXPECT_EQ(l.sendSampleOffset, 6u);
    EXPECT_EQ(Mixer().PresentInputs(c.rateCode), c.present);
  }
  Make(3);
  // On the wire: 16 slots, 13 quadlets a frame at 48 kHz, 8 frames a packet.
  Write(0x0C04, 0x02000000u);
  Start(1, {});
  Run(20);
  EXPECT_EQ(quadlets, 13u);
  EXPECT_EQ(unit->NominalRate(), 48000u);
}

TEST_F(DspMixerTest, TheDevicePacketsReportTheStateAPanelMuteAndTheMeters) {
  Write(0x4000 + 256 * 1 + 4 * 2, 0xC3000000u | 0x4020u);
  Write(0x4000 + 256 * 2 + 4 * 19, 0xC3000000u | 2u << 16 | 0x6080u);
  Write(0x0C28, 0x03000000u | 3u << 8 | 0x50u);
  Write(0x0C14, 0x11);
  Write(0x0C08, 0x22);
  Write(0x0B2C, 0xB03);  // meter source 3, present
  Mixer().SetSyncPresent(3, true);
  // -6 dBFS on mixer input 0 (stream channel 2), silence elsewhere.
  Start(1, {"silence", "silence", "sine:1000:0.5"});
  TwoRounds();
  EXPECT_EQ(packets, mixReturn[0].size()) << "every frame carries a packet";
  EXPECT_EQ(reading.entries[1][2].level, 0x20);
  EXPECT_EQ(reading.entries[1][2].pan, 0x40);
  EXPECT_EQ(reading.entries[1][2].flags, 0);
  EXPECT_EQ(reading.entries[2][19].level, 0x80);
  EXPECT_EQ(reading.entries[2][19].pan, 0x60);
  EXPECT_EQ(reading.entries[2][19].flags, 2);
  EXPECT_EQ(reading.entries[0][20].level, -1) << "twenty entries a mix";
  EXPECT_EQ(reading.fader[2], 0x50);
  EXPECT_EQ(reading.output[2], 3);
  EXPECT_EQ(reading.fader[0], 128);
  EXPECT_EQ(reading.enable, 1);
  EXPECT_EQ(reading.low, 0x11);
  EXPECT_EQ(reading.high, 0x22);
  // Meters: the sine's peak in 128ths (0x40 = half scale), silent inputs
  // 0, twelve channels; the selected source's two sides present.
  EXPECT_EQ(reading.meters[0], 0x40);
  EXPECT_EQ(reading.meters[1], 0);
  EXPECT_EQ(reading.meters[11], 0);
  EXPECT_EQ(reading.meters[12], -1);
  EXPECT_EQ(reading.sync[6], 0x80);
  EXPECT_EQ(reading.sync[7], 0x80);
  // A mute pressed on the panel is in the next round.
  Mixer().PressMute(1, 2);
  Mixer().SetSyncPresent(3, false);
  TwoRounds();
  EXPECT_EQ(reading.entries[1][2].flags, 1);
  EXPECT_EQ(reading.entries[1][2].level, 0x20) << "the level stays";
  EXPECT_EQ(reading.sync[6], 0);
}

TEST_F(DspMixerTest, TheModelsOwnRegistersAndReports) {
  // The Ostrel's input settings: a byte per input with bit 7, read back
  // without it.
  Make(9);
  Write(0x0C1C, 0x80u | 0x40u | 5u | (0x80u | 0x3Fu) << 8);
  EXPECT_EQ(Mixer().InputSetting(0), 0x45);
  EXPECT_EQ(Mixer().InputSetting(1), 0x3F);
  EXPECT_EQ(Read(0x0C1C), 0x3F45u);
  Write(0x0C1C, 0x80u << 16);
  EXPECT_EQ(Read(0x0C1C), 0x3F45u) << "input 2 at 0, the others as they were";
  // The Vindle's assignment takes its mains volume with bit 26 and its
  // input values (32-bit form) group by group; they come back as kind 21
  // packets after the entries, ten a round.
  Make(13);
  Write(0x0C04, 0x05000000u | 2u << 16 | 4u);
  EXPECT_EQ(Read(0x0C04), 2u << 16 | 4u);
  const uint8_t bytes[4] = {0x00, 0x00, 0x80 | 0x20 | 0x07, 0x00};  // input 5: flag and 7
  ASSERT_EQ(unit->Write(0xF0000C74ull, bytes, 4, nullptr), FireWireUnit::Answer::kNow);
  EXPECT_EQ(Mixer().InputSetting(5), 0x27);
  EXPECT_EQ(Mixer().InputSetting(4), 0);
  listenQuadlets = 13;
  Start(1, {});
  Run(int(3 * Mixer().RoundLength(1) / 6 + 20));
  EXPECT_EQ(reading.entries[0][9].level, 0);
  EXPECT_EQ(reading.entries[0][10].level, -1) << "ten entries a mix";
  EXPECT_EQ(reading.settings[5], 0x27);
  EXPECT_EQ(reading.settings[4], 0);
  EXPECT_EQ(reading.settings[10], -1);
  EXPECT_EQ(reading.meters[9], 0);
  EXPECT_EQ(reading.meters[10], -1) << "ten inputs metered";
  // The KeldorHD's mixer reset.
  Make(5);
  Write(0x4000 + 4 * 1, 0xC3000000u | 0x4080u);
  Write(0x0B1C, 2560);
  EXPECT_EQ(Mixer().EntryAt(0, 1).level, 0x80) << "a stream mode is no reset";
  Write(0x0B1C, 1024);
  EXPECT_EQ(Mixer().EntryAt(0, 1).level, 0);
}

// The KeldorHD at 176.4 kHz: only the analog inputs stream and mix, from
// channel 0; output code 2 is the first analog pair, there outputs 0-1.
TEST_F(DspMixerTest, AtTheQuadrupledRateTheAnalogChannelsMix) {
  Make(5);
  Write(0x4000 + 4 * 0, 0xC3000000u | 0x4080u);
  Write(0x0C20, 0x03000000u | 2u << 8 | 0x80u);
  listenQuadlets = 9;  // ten slots
  Start(4, {"sine:1000:0.5"});
  Run(2000);
  EXPECT_EQ(quadlets, 10u) << "twelve slots";
  EXPECT_EQ(reading.meters[0], 0x40);
  EXPECT_EQ(reading.meters[8], -1) << "eight inputs metered";
  const std::vector<int32_t> left = unit->Capture(0);
  ASSERT_GT(left.size(), 20000u);
  int32_t loudest = 0;
  for (size_t k = 1000; k < left.size(); ++k) loudest = std::max(loudest, std::abs(left[k]));
  EXPECT_NEAR(20 * std::log10(loudest / 8388608.0), -6.02 - 3.01, 0.05);
}

TEST_F(DspMixerTest, TheMixPlaysOnItsOutputPairAndReturnsMixOne) {
  // Mixer input 0 at unity, centre, in mix 1 (returned) and mix 2 (on
  // code 2: outputs 2-3); input 1 in mix 2 muted.
  Write(0x4000 + 4 * 0, 0xC3000000u | 0x4080u);
  Write(0x4000 + 256 + 4 * 0, 0xC3000000u | 0x4080u);
  Write(0x4000 + 256 + 4 * 1, 0xC3000000u | 1u << 16 | 0x4080u);
  Write(0x0C24, 0x03000000u | 2u << 8 | 0x80u);
  Start(1, {"silence", "silence", "sine:1000:0.5", "sine:300:0.5"});
  Run(3000);
  const std::vector<int32_t> left = unit->Capture(2), right = unit->Capture(3), other = unit->Capture(4);
  ASSERT_GT(left.size(), 12000u);
  std::vector<double> out;
  ASSERT_TRUE(platform::testing::RunNumpy(
      "db = lambda x: 20 * np.log10(np.max(np.abs(x[2000:])) / 8388608.0)\n"
      "s = np.abs(np.fft.rfft(d[0][2000:14000]))\n"
      "print(db(d[0]))\nprint(db(d[1]))\nprint(20 * np.log10(s[75] / s[250]))\n"
      "print(np.max(np.abs(d[2])))\nprint(db(d[3]))\nprint(db(d[4]))",
      &out, {left, right, other, mixReturn[0], mixReturn[1]}, "dspmix"))
      << "numpy runs";
  ASSERT_EQ(out.size(), 6u);
  // -6 dBFS, centre pan -3 dB a side.
  EXPECT_NEAR(out[0], -6.02 - 3.01, 0.05);
  EXPECT_NEAR(out[1], -6.02 - 3.01, 0.05);
  EXPECT_LT(out[2], -60.0) << "the muted input's 300 Hz is not in the mix";
  EXPECT_EQ(out[3], 0.0) << "no mix on outputs 4-5";
  EXPECT_NEAR(out[4], -6.02 - 3.01, 0.05) << "mix 1 returns on channel 0";
  EXPECT_NEAR(out[5], -6.02 - 3.01, 0.05);
  // A disabled mixer is silent.
  Write(0x0B2C, 0xC00);
  const size_t before = unit->Capture(2).size();
  Run(500);
  const std::vector<int32_t> after = unit->Capture(2);
  int32_t loudest = 0;
  for (size_t k = before + 200; k < after.size(); ++k) loudest = std::max(loudest, std::abs(after[k]));
  EXPECT_EQ(loudest, 0);
}

// The Lorvak family numbers its mixer inputs apart from the stream (its
// inputs 4-5 are the host's 8-9 and the other way round): its packets,
// read the way its host reads them (exchanging those inputs at every
// select), give each entry, setting and meter under the host's number.
struct LorvakReading {
  struct Entry {
    int level = -1, pan = -1, flags = -1, byte4 = -1, byte5 = -1;
  };
  Entry entries[4][32];
  int output[4] = {-1, -1, -1, -1};
  int values[32], options[32], meters[32];
  int others = 0;  // packets of kinds the family does not send
  uint32_t mix = 0, input = 0;
  LorvakReading() {
    for (int i = 0; i < 32; ++i) values[i] = options[i] = meters[i] = -1;
  }
  static uint32_t Exchange(uint32_t i) { return i == 4 ? 8 : i == 8 ? 4 : i == 5 ? 9 : i == 9 ? 5 : i; }
  void Take(const uint8_t* p) {
    const uint32_t kind = p[0] >> 3, b = p[1];
    Entry* e = input < 32 ? &entries[mix][input] : nullptr;
    switch (kind) {
      case 1: mix = (b >> 5) & 3; input = Exchange(b & 0x1F); return;
      case 2: if (e) e->level = int(b); break;
      case 3: if (e) e->pan = int(b); break;
      case 4: if (e) e->flags = int(b); break;
      case 23: if (e) e->byte4 = int(b); break;
      case 24: if (e) e->byte5 = int(b); break;
      case 21: if (input < 32) values[input] = int(b); break;
      case 22: if (input < 32) options[input] = int(b); break;
      case 5: case 12: return;
      case 6: output[mix] = int(b); return;
      case 31: meters[Exchange(p[2] & 0x1F)] = int(b); if (p[3] != 0) ++others; return;
      default: ++others; return;
    }
    ++input;
  }
};

TEST_F(DspMixerTest, TheLorvakFamilyTakesItsOwnRegisterFormsAndReportsUnderTheHostsNumbers) {
  for (const uint32_t product : {51u, 69u}) {
    SCOPED_TRACE(product);
    Make(product);
    auto write32 = [&](uint32_t offset, uint32_t value) {
      // The family's registers are written in the 32-bit form.
      const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
      ASSERT_EQ(unit->Write(0xF0000000ull + offset, bytes, 4, nullptr), FireWireUnit::Answer::kNow);
    };
    // Host input 4 (the S/PDIF left) is the unit's input 8: at unity,
    // centre, with the option bit, in mix 3; its fourth and fifth bytes.
    write32(0x4000 + 256 * 2 + 4 * 8, 0xFF000000u | 0x40000u | 1u << 16 | 0x40u << 8 | 0x80u);
    write32(0x4000 + 256 * 2 + 4 * 8, 0x80800000u | 0x33u << 8);
    write32(0x4000 + 256 * 2 + 4 * 8, 0x80400000u | 0x44u << 8);
    write32(0x4000 + 256 * 2 + 4 * 1, 0xC3000000u | 0x80u);  // not the family's marker
    EXPECT_EQ(Mixer().EntryAt(2, 8).level, 0x80);
    EXPECT_EQ(Mixer().EntryAt(2, 8).flags, 5);
    EXPECT_EQ(Mixer().EntryAt(2, 8).byte5, 0x33);
    EXPECT_EQ(Mixer().EntryAt(2, 8).byte4, 0x44);
    EXPECT_EQ(Mixer().EntryAt(2, 1).level, 0) << "another marker changes nothing";
    // Mix 3 plays on the S/PDIF pair (code 7), bit 4 kept.
    write32(0x0C28, 0x03000000u | 0x17u << 8 | 0x80u);
    EXPECT_EQ(Mixer().MixAt(2).output, 0x17);
    // Only the phones field of the assignment.
    write32(0x0C04, 0x01000000u | 6u);
    EXPECT_EQ(Mixer().PhonesCode(), 6u);
    // Input values (input 5 in byte 1 of 0x0C74; a byte without bit 7
    // changes nothing), two-bit settings, pair settings.
    write32(0x0C74, (0x80u | 0x40u | 0x15u) << 8 | 0x11u);
    EXPECT_EQ(Mixer().InputSetting(5), 0x55);
    EXPECT_EQ(Mixer().InputSetting(4), 0) << "no bit 7";
    write32(0x0C80, 0x83838283u);
    EXPECT_EQ(Mixer().InputOptions(0), 6);
    EXPECT_EQ(Mixer().InputOptions(1), 4);
    EXPECT_EQ(Mixer().InputOptions(3), product == 69 ? 6 : 0) << "the Sollen4 takes four inputs";
    write32(0x0C84, 0x00810081u);
    EXPECT_EQ(Mixer().InputOptions(0) & 1, 1);
    EXPECT_EQ(Mixer().InputOptions(1) & 1, 1) << "the pair (0,1)";
    EXPECT_EQ(Mixer().InputOptions(2) & 1, 0) << "no bit 7 for (2,3)";
    EXPECT_EQ(Mixer().InputOptions(5) & 1, 1) << "the pair (4,5)";
    Mixer().SetSignalBit(1, true);
    Mixer().SetSignalBit(6, true);

    // Eight inputs and outputs in twelve slots; the rate code in bits 8-10.
    listenQuadlets = 10;
    unit->SetSignalSources({"silence", "silence", "silence", "silence", "silence", "silence", "sine:1000:0.5"});
    Write(0x0B14, 1u << 8);
    Write(0x0B00, 0xC1C20000u);
    const StreamLayout layout = Mixer().LayoutFor(1);
    EXPECT_EQ(layout.inputs, 8u);
    EXPECT_EQ(layout.sendSlots, 12u);
    EXPECT_EQ(layout.outputs, 8u);
    LorvakReading r;
    std::vector<uint8_t> packet;
    const int cycles = int(3 * Mixer().RoundLength(1) / 6 + 20);
    std::vector<int32_t> played;
    for (int i = 0; i < cycles; ++i, ++cycle) {
      packet.clear();
      ASSERT_TRUE(unit->TalkPacket(cycle, 1, &packet));
      if (packet.size() <= 8) continue;
      const uint32_t q = packet[1];
      EXPECT_EQ(q, 10u) << "twelve slots";
      for (uint32_t f = 0; f < uint32_t(packet.size() - 8) / (4 * q); ++f) {
        const uint8_t* payload = packet.data() + 8 + f * 4 * q + 4;
        if (payload[0] > 7) r.Take(payload);
      }
    }
    EXPECT_EQ(r.others, 0) << "no flag bytes 13 and 14, nothing in p3";
    EXPECT_EQ(r.entries[2][4].level, 0x80) << "the host's input 4";
    EXPECT_EQ(r.entries[2][4].pan, 0x40);
    EXPECT_EQ(r.entries[2][4].flags, 5);
    EXPECT_EQ(r.entries[2][4].byte4, 0x44);
    EXPECT_EQ(r.entries[2][4].byte5, 0x33);
    EXPECT_EQ(r.entries[2][8].level, 0) << "the unit's input 4";
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(r.entries[3][i].pan, 64) << i;
    EXPECT_EQ(r.output[2], 0x17);
    EXPECT_EQ(r.values[5], 0x55) << "input values in the stream's order";
    EXPECT_EQ(r.options[0], 7);
    EXPECT_EQ(r.options[1], 5 | 8) << "the signal bit below input 4";
    EXPECT_EQ(r.options[6], 0) << "none from input 4 on";
    // The -6 dBFS S/PDIF left (stream channel 6) is the host's input 4.
    EXPECT_EQ(r.meters[4], 64);
    EXPECT_EQ(r.meters[0], 0);
    EXPECT_EQ(r.meters[6], -1) << "the unit's inputs 6-7 stream nothing";
  }
}

TEST_F(DspMixerTest, TheLorvaksMixPlaysOnThePairItsCodeNames) {
  Make(51);
  // The unit's input 8 (stream channel 6) at unity, centre, in mix 3 on
  // the S/PDIF pair (code 7: outputs 6-7).
  Write(0x4000 + 256 * 2 + 4 * 8, 0xFF000000u | 0x40u << 8 | 0x80u);
  Write(0x0C28, 0x03000000u | 0x17u << 8 | 0x80u);
  listenQuadlets = 10;
  unit->SetSignalSources({"silence", "silence", "silence", "silence", "silence", "silence", "sine:1000:0.5"});
  Write(0x0B14, 1u << 8);
  Write(0x0B00, 0xC1C20000u);
  Run(1000);
  const std::vector<int32_t> left = unit->Capture(6), analog = unit->Capture(2);
  ASSERT_GT(left.size(), 4000u);
  int32_t loudest = 0, other = 0;
  for (size_t k = 1000; k < left.size(); ++k) loudest = std::max(loudest, std::abs(left[k]));
  for (size_t k = 1000; k < analog.size(); ++k) other = std::max(other, std::abs(analog[k]));
  // Half scale, -3 dB a side.
  EXPECT_NEAR(loudest / 8388608.0, 0.5 * std::cos(3.14159265 / 4), 0.005);
  EXPECT_EQ(other, 0) << "nothing on the analog pair";
}

}  // namespace
}  // namespace hardware
