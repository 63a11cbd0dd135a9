// The effects mixer of the simulated mk3 units: the mixer-message link as
// the host sees it through the unit's message port and status blocks, the
// store by wire address, the front panel, presets and registers, the mix
// in the captured outputs (checked with numpy) and the meter stream that
// rides in the talked frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/MachineDescription.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "platform/win32/testing/Numpy.h"

namespace hardware {
namespace {

std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> FloatMessage(uint32_t address, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  std::vector<uint8_t> m = {'f'};
  for (uint8_t b : Le32(address)) m.push_back(b);
  for (uint8_t b : Le32(bits)) m.push_back(b);
  return m;
}

std::vector<uint8_t> ByteMessage(uint32_t address, uint8_t value) {
  std::vector<uint8_t> m = {'i', value};
  for (uint8_t b : Le32(address)) m.push_back(b);
  return m;
}

ConfigRom::Fields Fields(uint32_t product) {
  ConfigRom::Fields f;
  f.vendorId = kSimulatedVendorId;
  f.uniqueId = 0x5A524E0000150001ull;
  f.modelId = product;
  f.specifierId = kSimulatedVendorId;
  f.softwareVersion = product;
  f.firmwareVersion = 0x010400;
  return f;
}

// The host's end: packets into the message port, status blocks out of the
// unit through its block address.
class EffectsMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unit = std::make_unique<EffectsMixerUnit>("Tavrikmk3", Fields(21), false);
    unit->SetRegister(FireWireUnit::kBlockAddressHigh, 0xFFC1);
    unit->SetRegister(FireWireUnit::kBlockAddressLow, 0x00030000);
    unit->SetHostWriter([this](uint16_t, uint64_t, const uint8_t* bytes, uint32_t length) {
      blocks.emplace_back(bytes, bytes + length);
      return true;
    });
  }
  EffectsMixer& Mixer() { return unit->Mixer(); }

  // One host packet with the host's state and next sequence.
  bool Send(uint8_t state, std::vector<uint8_t> payload = {}) {
    std::vector<uint8_t> packet = {state, sequence++};
    packet.insert(packet.end(), payload.begin(), payload.end());
    while (packet.size() < 4 || packet.size() % 4) packet.push_back(0);
    return unit->Write(EffectsMixer::kMessagePort, packet.data(), uint32_t(packet.size()), nullptr) ==
           FireWireUnit::Answer::kNow;
  }
  // Builds the link the way a host does: down, synchronising, linked.
  void Link() {
    Send(0);
    Send(1);
    Send(2);
    ASSERT_EQ(Mixer().LinkState(), 2u);
  }
  // The payload bytes of the status blocks sent so far (and forgets them).
  std::vector<uint8_t> Received() {
    std::vector<uint8_t> out;
    for (const auto& b : blocks) {
      if (b.size() <= 2 || b[0] != 2) continue;
      size_t end = b.size();
      while (end > 2 && b[end - 1] == 0) --end;  // the padding
      out.insert(out.end(), b.begin() + 2, b.begin() + end);
    }
    blocks.clear();
    return out;
  }

  std::unique_ptr<EffectsMixerUnit> unit;
  std::vector<std::vector<uint8_t>> blocks;
  uint8_t sequence = 0;
};

TEST_F(EffectsMixerTest, StatusBlocksEvery10msFollowTheLinkRules) {
  // Not linked: 4-byte packets with running sequences, one per 10 ms.
  Mixer().Service(0);
  Mixer().Service(300'000);
  ASSERT_EQ(blocks.size(), 4u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].size(), 4u);
    EXPECT_EQ(blocks[i][1], i) << "sequence";
  }
  EXPECT_EQ(blocks[0][0], 0u);
  Send(0);  // a peer that is down: the unit synchronises
  EXPECT_EQ(Mixer().LinkState(), 1u);
  Send(1);  // the peer synchronises too: linked
  EXPECT_EQ(Mixer().LinkState(), 2u);
  blocks.clear();
  Mixer().SendPacket();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], (std::vector<uint8_t>{2, 4, 0, 0}));

  // Bad packets: a gap while linked, a length that is no multiple of 4,
  // a payload from a peer that is not linked; each drops the link.
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
  };
  const Case cases[] = {
      {"sequence gap", {2, 77, 0, 0}},
      {"odd length", {2, 0, 0, 0, 0, 0, 0}},
      {"payload while synchronising", {1, 0, 'e', 0}},
      {"unknown token", {2, 0, 'Z', 0}},
  };
  for (const Case& c : cases) {
    Link();
    std::vector<uint8_t> packet = c.packet;
    if (std::string(c.what) != "sequence gap") packet[1] = sequence++;
    unit->Write(EffectsMixer::kMessagePort, packet.data(), uint32_t(packet.size()), nullptr);
    EXPECT_EQ(Mixer().LinkState(), 0u) << c.what;
    if (std::string(c.what) == "sequence gap") sequence = 78;
  }
}

TEST_F(EffectsMixerTest, ValuesAreStoredByWireAddressAndAllReturnsTheWholeStore) {
  Link();
  const uint32_t fader = EffectsMixer::MixInput(1, 3, 3);  // mix 1, input 3, fader
  const uint32_t mute = EffectsMixer::MixInput(1, 3, 0);
  // "I" with three bytes and "F" with two floats, split over two packets.
  std::vector<uint8_t> payload = ByteMessage(mute, 1);
  std::vector<uint8_t> bytes = {'I', 3};
  for (uint8_t b : Le32(0x01000900)) bytes.push_back(b);
  bytes.insert(bytes.end(), {7, 8, 9});
  payload.insert(payload.end(), bytes.begin(), bytes.end());
  const std::vector<uint8_t> f = FloatMessage(fader, 0.5f);
  // The sender pads only after its last byte: the first packet ends at a
  // multiple of four inside the float message.
  payload.insert(payload.end(), f.begin(), f.begin() + 3);
  ASSERT_TRUE(Send(2, payload));
  EXPECT_FALSE(Mixer().HasValue(fader)) << "half a message";
  ASSERT_TRUE(Send(2, std::vector<uint8_t>(f.begin() + 3, f.end())));
  EXPECT_EQ(Mixer().FloatAt(fader), 0.5f);
  EXPECT_EQ(Mixer().ByteAt(mute), 1u);
  EXPECT_EQ(Mixer().ByteAt(0x01000902), 9u);
  // Area 5 and above are no parameters.
  ASSERT_TRUE(Send(2, FloatMessage(0x05000000, 1.0f)));
  EXPECT_FALSE(Mixer().HasValue(0x05000000));

  // "a": the store comes back as runs, bytes as "I" and floats as "F".
  Received();
  ASSERT_TRUE(Send(2, {'a'}));
  for (int i = 0; i < 4; ++i) Mixer().SendPacket();
  const std::vector<uint8_t> answer = Received();
  ASSERT_FALSE(answer.empty());
  // The run of the three input bytes and the run of the eight mix faders
  // (mix-own item 2 of mixes 0-7, the defaults).
  std::vector<uint8_t> run = {'I', 3};
  for (uint8_t b : Le32(0x01000900)) run.push_back(b);
  run.insert(run.end(), {7, 8, 9});
  EXPECT_NE(std::search(answer.begin(), answer.end(), run.begin(), run.end()), answer.end());
  std::vector<uint8_t> faders = {'F', 8};
  for (uint8_t b : Le32(EffectsMixer::MixOwn(0, 2))) faders.push_back(b);
  EXPECT_NE(std::search(answer.begin(), answer.end(), faders.begin(), faders.end()), answer.end());
}

TEST_F(EffectsMixerTest, AKnobTurnedOnTheUnitIsSentAsAFloatMessage) {
  const uint32_t address = EffectsMixer::MixInput(0, 0, 3);
  Mixer().TurnKnob(address, 0.25f);  // not linked: stored, not sent
  Link();
  Mixer().SendPacket();
  EXPECT_TRUE(Received().empty());
  Mixer().TurnKnob(address, 0.75f);
  Mixer().SendPacket();
  EXPECT_EQ(Received(), FloatMessage(address, 0.75f));
  EXPECT_EQ(Mixer().FloatAt(address), 0.75f);
}

TEST_F(EffectsMixerTest, RefusedWritesTimeOutAndLeaveTheLink) {
  Link();
  Mixer().RefuseNext(2);
  std::vector<uint8_t> packet = {2, sequence, 0, 0};
  EXPECT_EQ(unit->Write(EffectsMixer::kMessagePort, packet.data(), 4, nullptr), FireWireUnit::Answer::kIgnored);
  EXPECT_EQ(unit->Write(EffectsMixer::kMessagePort, packet.data(), 4, nullptr), FireWireUnit::Answer::kIgnored);
  EXPECT_EQ(unit->Write(EffectsMixer::kMessagePort, packet.data(), 4, nullptr), FireWireUnit::Answer::kNow);
  EXPECT_EQ(Mixer().PacketsRefused(), 2u);
  EXPECT_EQ(Mixer().LinkState(), 2u);
  // Another block address is not the port.
  EXPECT_EQ(unit->Write(0xFFFF00020000ull, packet.data(), 4, nullptr), FireWireUnit::Answer::kIgnored);
}

TEST_F(EffectsMixerTest, PanelPresetsAndStreamConditionRegisters) {
  auto write = [this](uint32_t offset, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    unit->Write(0xFFFFF0000000ull + offset, b, 4, nullptr);
  };
  // Panel: claimed through the 32-bit address form, an event in five words.
  const uint8_t claim[4] = {0x53, 0x65, 0, 0};
  unit->Write(0x0000F0000B30ull, claim, 4, nullptr);
  EXPECT_TRUE(Mixer().PanelClaimed());
  for (uint32_t w : {0x53610000u | 12u << 8 | 3u, 0x53660000u | 12u << 8, 77u, 0x53700000u | 12u << 8, 5u})
    write(EffectsMixer::kPanelCommand, w);
  ASSERT_EQ(Mixer().PanelEvents().size(), 1u);
  EXPECT_EQ(Mixer().PanelEvents()[0], (std::vector<uint32_t>{12, 3, 77, 5}));
  write(EffectsMixer::kPanelCommand, 0x53640000);
  EXPECT_FALSE(Mixer().PanelClaimed());

  // A preset stored under a name keeps the mixer and names its block.
  Link();
  const uint32_t fader = EffectsMixer::MixInput(0, 2, 3);
  Send(2, FloatMessage(fader, 0.5f));
  const char name[17] = "Vocal Booth     ";
  for (uint32_t q = 0; q < 4; ++q)
    write(EffectsMixer::kPresetName + 4 * q, uint32_t(uint8_t(name[4 * q])) << 24 |
                                                 uint32_t(uint8_t(name[4 * q + 1])) << 16 |
                                                 uint32_t(uint8_t(name[4 * q + 2])) << 8 | uint8_t(name[4 * q + 3]));
  write(EffectsMixer::kPresetCommand, 0x02000003);
  uint8_t block[16];
  unit->Read(0xFFFFF0000000ull + EffectsMixer::kInfoBlocks + 48, block, 16, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 16), std::string(name, 16));
  // Reset to the defaults (stream condition 0x200000), then recall preset 3.
  write(EffectsMixer::kStreamCondition, 0x200000);
  EXPECT_FALSE(Mixer().HasValue(fader));
  write(EffectsMixer::kPresetCommand, 0x01000003);
  EXPECT_EQ(Mixer().FloatAt(fader), 0.5f);
  write(EffectsMixer::kAssignment, 0x800005);
  EXPECT_TRUE(Mixer().TalkbackEngaged());
  EXPECT_FALSE(Mixer().ListenbackEngaged());
  EXPECT_EQ(Mixer().StreamConditions(), (std::vector<uint32_t>{0x200000}));
}

TEST(EffectsMixerLayoutTest, FramesAndMetersFollowTheRateAndTheBanks) {
  EffectsMixerUnit unit("Tavrikmk3", Fields(21), false);
  struct Case {
    uint32_t rateCode;
    uint32_t mainWord;
    uint32_t inputs, sendSlots, outputs, listenSlots, listenOffset;
    uint32_t inputPairs, outputPairs, trailing;
  };
  const Case cases[] = {
      // 44.1 kHz without optical pairs: (1470 - 4 (56 + 84 + 2 + 32 + 2)) + 3 = 769, to 768.
      {0, 0, 18, 20, 14, 16, 6, 6, 7, 768},
      // Both input banks in ADAT mode at 48 kHz: all 14 input pairs.
      {1, 0x3, 34, 36, 14, 16, 6, 14, 7, 1600 - 4 * (56 + 14 * 14 + 2 + 32 + 2) + 3 - 3},
      // Bank A TOSLINK: two channels and two unused in the stream, one pair in the mixer.
      {1, 0x10001, 22, 24, 14, 16, 6, 7, 7, 1600 - 4 * (56 + 98 + 36) + 3 - 3},
      // 96 kHz, input banks ADAT: pairs 0-5, 6-7 and 10-11.
      {3, 0x3, 26, 28, 12, 16, 12, 10, 6, 0},
      // 192 kHz: 14 inputs, 8 outputs, no banks.
      {5, 0x303, 14, 16, 8, 12, 12, 5, 4, 0},
  };
  for (const Case& c : cases) {
    unit.SetRegister(EffectsMixer::kMainConfigWord, c.mainWord);
    unit.SetRegister(EffectsMixer::kConfigWord, c.rateCode << 8);
    const StreamLayout l = unit.Mixer().LayoutFor(c.rateCode);
    EXPECT_EQ(l.inputs, c.inputs) << c.rateCode << " " << c.mainWord;
    EXPECT_EQ(l.sendSlots, c.sendSlots) << c.rateCode << " " << c.mainWord;
    EXPECT_EQ(l.outputs, c.outputs) << c.rateCode << " " << c.mainWord;
    EXPECT_EQ(l.listenSlots, c.listenSlots) << c.rateCode << " " << c.mainWord;
    EXPECT_EQ(l.listenSampleOffset, c.listenOffset);
    const EffectsMixer::MeterLayout m = unit.Mixer().CurrentMeterLayout();
    EXPECT_EQ(m.presentInputs, 2 * c.inputPairs) << c.rateCode << " " << c.mainWord;
    EXPECT_EQ(m.presentOutputs, 2 * c.outputPairs) << c.rateCode << " " << c.mainWord;
    if (c.trailing) {
      EXPECT_EQ(m.trailingBytes, c.trailing) << c.rateCode << " " << c.mainWord;
    }
    EXPECT_EQ(m.trailingBytes % 4, 0u);
  }
  unit.SetRegister(EffectsMixer::kConfigWord, 3u << 8);
  unit.SetRegister(EffectsMixer::kMainConfigWord, 0x3);
  const EffectsMixer::MeterLayout m = unit.Mixer().CurrentMeterLayout();
  const int32_t expected[16] = {0, 1, 2, 3, 4, 5, 6, 7, -1, -1, 8, 9, -1, -1, -1, -1};
  for (int p = 0; p < 16; ++p) EXPECT_EQ(m.inputPairs[p], expected[p]) << "pair " << p;
}

// A streaming unit driven cycle by cycle: the host hears its packets and
// plays silence back, eight frames for every data packet, on time.
class EffectsMixerStreamTest : public EffectsMixerTest {
 protected:
  void Start(uint32_t rateCode) {
    unit->SetSignalSources({"sine:1000:0.251188643"});  // -12 dBFS on mixer input 0
    unit->SetRegister(EffectsMixer::kConfigWord, rateCode << 8);
    const uint8_t start[4] = {0xC0 | 1, 0xC0 | 2, 0, 0};
    unit->Write(0xFFFFF0000B00ull, start, 4, nullptr);
  }
  void Run(int cycles) {
    for (int i = 0; i < cycles; ++i, ++cycle) {
      std::vector<uint8_t> packet;
      ASSERT_TRUE(unit->TalkPacket(cycle, 1, &packet));
      if (packet.size() <= 8) continue;
      const uint32_t q = packet[1];
      const uint32_t frames = uint32_t(packet.size() - 8) / (4 * q);
      for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t* payload = packet.data() + 8 + f * 4 * q + 4;
        messageBytes.push_back(payload[EffectsMixer::kMessageByte]);
        firstMarks.push_back(payload[0]);
        analysis.push_back(int32_t(uint32_t(payload[54]) << 24 | uint32_t(payload[55]) << 16 | uint32_t(payload[56]) << 8) >> 8);
      }
      // The host's packet: 13 quadlets a frame (16 slots), stamped ahead.
      const uint32_t hq = 13;
      std::vector<uint8_t> host(8 + frames * hq * 4, 0);
      host[1] = uint8_t(hq);
      for (uint32_t f = 0; f < frames; ++f) {
        // Played back two cycles after the talked frame's own time.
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
  // The level blocks found in the meter stream so far.
  std::vector<std::vector<float>> Blocks(uint32_t floats, uint32_t repeat) {
    std::vector<std::vector<float>> out;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < messageBytes.size(); i += repeat) bytes.push_back(messageBytes[i]);
    for (size_t i = 0; i + 8 + 4 * floats <= bytes.size();) {
      if (!std::all_of(bytes.begin() + i, bytes.begin() + i + 8, [](uint8_t b) { return b == 0xFF; })) {
        ++i;
        continue;
      }
      std::vector<float> block(floats);
      std::memcpy(block.data(), bytes.data() + i + 8, 4 * floats);
      out.push_back(block);
      i += 8 + 4 * floats;
    }
    return out;
  }

  int64_t cycle = 100;
  std::vector<uint8_t> messageBytes;
  std::vector<uint8_t> firstMarks;
  std::vector<int32_t> analysis;
};

TEST_F(EffectsMixerStreamTest, AFaderScalesItsInputsShareOfTheMixOutput) {
  Link();
  ASSERT_TRUE(Send(2, FloatMessage(EffectsMixer::MixInput(0, 0, 3), 1.0f)));
  Start(1);
  Run(3000);
  const std::vector<int32_t> unity = unit->Capture(0);
  ASSERT_GT(unity.size(), 12000u);
  ASSERT_TRUE(Send(2, FloatMessage(EffectsMixer::MixInput(0, 0, 3), 0.5f)));
  Run(3000);
  const std::vector<int32_t> all = unit->Capture(0);
  const std::vector<int32_t> half(all.begin() + unity.size() + 100, all.end());
  const std::vector<int32_t> right = unit->Capture(1);
  std::vector<double> db;
  if (!platform::testing::RunNumpy("r = lambda x: np.sqrt(np.mean(x[200:] ** 2))\n"
                                   "print(20 * np.log10(r(d[0]) / r(d[1])))\n"
                                   "print(20 * np.log10(r(d[0]) / 8388608.0))\n"
                                   "print(np.max(np.abs(d[2][:len(d[0])] - d[0])))",
                                   &db, {unity, half, right}, "mix"))
    FAIL() << "numpy did not run (scripts/setup installs python3-numpy)";
  ASSERT_EQ(db.size(), 3u);
  EXPECT_NEAR(db[0], 6.0206, 0.1) << "half the fader, half the share";
  // -12 dBFS sine, RMS -3 dB, centre pan -3 dB: -18 dB per side.
  EXPECT_NEAR(db[1], -12 - 3.0103 - 3.0103, 0.1);
  EXPECT_LE(db[2], 2.0) << "centre pan: left and right alike";
  // Mix 1 has no fader set: nothing on its outputs.
  const std::vector<int32_t> other = unit->Capture(2);
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(*std::max_element(other.begin(), other.end()), 0);
}

TEST_F(EffectsMixerStreamTest, TheMeterStreamRidesInTheFramesWithItsLevels) {
  Start(1);
  Run(2400);  // 1.6k frames a meter frame at 48 kHz: two complete ones
  ASSERT_FALSE(messageBytes.empty());
  EXPECT_TRUE(std::all_of(firstMarks.begin(), firstMarks.end(), [](uint8_t b) { return b > 7; }));
  const auto layout = Mixer().CurrentMeterLayout();
  const uint32_t floats = layout.BlockFloats(2);
  ASSERT_EQ(floats, 2u + 7 * 12 + 2 * 16 + 4 * 14);
  const auto blocks = Blocks(floats, 1);
  ASSERT_GE(blocks.size(), 2u);
  const std::vector<float>& b = blocks[1];
  const uint32_t n = 2, i = 12, m = 16, o = 14;
  EXPECT_NEAR(20 * std::log10(b[n + 0]), -12.0, 0.05) << "input 0 peak";
  EXPECT_NEAR(10 * std::log10(b[n + 2 * i + m + o]), -15.05, 0.1) << "input 0 mean square";
  EXPECT_EQ(b[n + 1], 0.0f) << "input 1 is silent";
  EXPECT_EQ(b[0], 0.0f) << "no clip";
  // The analysis samples at byte 54 carry mixer input 0.
  EXPECT_NEAR(*std::max_element(analysis.begin(), analysis.end()), 0.251188643 * 8388608.0, 3000.0);
}

TEST(EffectsMixerDescriptionTest, TheMixerKeyGivesTheUnitItsEffectsMixer) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("firewire Tavrikmk3 product=21 mixer=1\nfirewire Bare product=21\n", &d, &error))
      << error;
  ASSERT_EQ(d.units.size(), 2u);
  EXPECT_TRUE(d.units[0].effectsMixer);
  EXPECT_FALSE(d.units[1].effectsMixer);
  EXPECT_NE(std::dynamic_pointer_cast<EffectsMixerUnit>(MakeUnit(d.units[0])), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<EffectsMixerUnit>(MakeUnit(d.units[1])), nullptr);
  EXPECT_FALSE(MachineDescription::Parse("firewire X product=21 mixer=2\n", &d, &error));
  EXPECT_FALSE(MachineDescription::Parse("usb X product=21 mixer=1\n", &d, &error));
  MachineDescription back;
  ASSERT_TRUE(MachineDescription::Parse(MachineDescription::Default(true).Format(), &back, &error)) << error;
  EXPECT_TRUE(back.units[0].effectsMixer);
}

}  // namespace
}  // namespace hardware
