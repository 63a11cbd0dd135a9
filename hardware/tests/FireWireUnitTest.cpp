// The simulated FireWire unit's register file, its answers, its reports to
// host addresses and its stream state, and the machine description's
// FireWire fields.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "hardware/MachineDescription.h"
#include "hardware/firewire/FireWireUnit.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace hardware {
namespace {

std::vector<uint8_t> Be(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

std::shared_ptr<FireWireUnit> MakeTavrik() {
  return std::static_pointer_cast<FireWireUnit>(MakeUnit(MachineDescription::Default().units[0]));
}

TEST(FireWireUnitTest, BothAddressFormsReachOneRegisterAndEveryAccessIsRecorded) {
  auto unit = MakeTavrik();
  EXPECT_EQ(unit->Write(0xFFFFF0000C04ull, Be(0x01020304).data(), 4, nullptr), FireWireUnit::Answer::kNow);
  uint8_t out[4] = {};
  EXPECT_EQ(unit->Read(0x0000F0000C04ull, out, 4, nullptr), FireWireUnit::Answer::kNow);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), Be(0x01020304));
  // The ROM answers at 0x400: the bus name is its second quadlet.
  unit->Read(0xFFFFF0000404ull, out, 4, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), Be(0x31333934));
  const auto log = unit->Accesses();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(log[0].write);
  EXPECT_EQ(log[0].offset, 0x0C04u);
  EXPECT_EQ(log[1].offset, 0x0C04u);
  EXPECT_FALSE(log[1].write);
}

TEST(FireWireUnitTest, IgnoredRequestsAreLostAndHeldOnesLandWhenReleased) {
  auto unit = MakeTavrik();
  unit->IgnoreNext(1);
  EXPECT_EQ(unit->Write(0xFFFFF0000B14ull, Be(5).data(), 4, [] {}), FireWireUnit::Answer::kIgnored);
  EXPECT_EQ(unit->Register(0x0B14), 0u);
  int answered = 0;
  unit->HoldNext(1);
  EXPECT_EQ(unit->Write(0xFFFFF0000B14ull, Be(6).data(), 4, [&] { ++answered; }), FireWireUnit::Answer::kHeld);
  EXPECT_EQ(unit->Register(0x0B14), 0u) << "a held write lands with its answer";
  EXPECT_EQ(unit->ReleaseHeld(), 1);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(unit->Register(0x0B14), 6u);
}

TEST(FireWireUnitTest, ReportsGoToTheHostAddressesOfTheirRegisters) {
  auto unit = MakeTavrik();
  EXPECT_FALSE(unit->SendStatusQuadlet(1)) << "no address yet";
  std::vector<std::tuple<uint16_t, uint64_t, std::vector<uint8_t>>> seen;
  unit->SetHostWriter([&](uint16_t node, uint64_t offset, const uint8_t* bytes, uint32_t length) {
    seen.emplace_back(node, offset, std::vector<uint8_t>(bytes, bytes + length));
    return true;
  });
  unit->SetRegister(FireWireUnit::kStatusAddressHigh, 0xFFC00001);
  unit->SetRegister(FireWireUnit::kStatusAddressLow, 0x00000010);
  unit->SetRegister(FireWireUnit::kBlockAddressHigh, 0xFFC00003);
  unit->SetRegister(FireWireUnit::kBlockAddressLow, 0);
  EXPECT_TRUE(unit->SendStatusQuadlet(0x01000000));  // the pedal bit
  const uint8_t midi[3] = {0x90, 0x3C, 0x40};
  EXPECT_TRUE(unit->SendStatusBlock(midi, 3));
  std::vector<uint8_t> big(513);
  EXPECT_FALSE(unit->SendStatusBlock(big.data(), 513)) << "at most 512 bytes";
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::get<0>(seen[0]), 0xFFC0);
  EXPECT_EQ(std::get<1>(seen[0]), 0x000100000010ull);
  EXPECT_EQ(std::get<2>(seen[0]), Be(0x01000000));
  EXPECT_EQ(std::get<1>(seen[1]), 0x000300000000ull);
  EXPECT_EQ(std::get<2>(seen[1]).size(), 3u);
}

TEST(FireWireUnitTest, TheControlQuadletAndTheConfigurationWordSetStreamsAndRate) {
  auto unit = MakeTavrik();
  unit->SetDriftPpm(-25);
  unit->Write(0xFFFFF0000B14ull, Be(3u << 8).data(), 4, nullptr);  // 96 kHz
  EXPECT_EQ(unit->NominalRate(), 96000u);
  EXPECT_NEAR(unit->SampleClockHz(), 96000 * (1 - 25e-6), 1e-6);
  unit->Write(0xFFFFF0000B00ull, Be(0xC0C00000u | (5u << 24) | (9u << 16)).data(), 4, nullptr);
  EXPECT_TRUE(unit->IsStreaming());
  EXPECT_EQ(unit->ListenChannel(), 5u);
  EXPECT_EQ(unit->TalkChannel(), 9u);
  unit->Write(0xFFFFF0000B00ull, Be(0x80800000u).data(), 4, nullptr);
  EXPECT_FALSE(unit->IsStreaming());
  EXPECT_EQ(unit->ListenChannel(), 64u);
}

TEST(FireWireUnitTest, ModelProfilesHookTheirRegisters) {
  auto unit = MakeTavrik();
  std::vector<uint32_t> seen;
  unit->SetWriteHook(0x0B2C, [&](FireWireUnit& u, uint32_t, uint32_t value) {
    seen.push_back(value);
    u.SetRegister(0x0B28, value + 1);
  });
  unit->Write(0xFFFFF0000B2Cull, Be(41).data(), 4, nullptr);
  EXPECT_EQ(seen, (std::vector<uint32_t>{41}));
  EXPECT_EQ(unit->Register(0x0B28), 42u);
}

TEST(MachineDescriptionTest, FireWireUnitsTakeFirmwareDriftAndSignalSources) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("firewire Tavrikmk3 product=21 firmware=0x030201 drift=-12.5 sources=sine:1000,ltc:25 timecode=ltc:25\n",
                                        &d, &error))
      << error;
  ASSERT_EQ(d.units.size(), 1u);
  EXPECT_EQ(d.units[0].firmware, 0x030201u);
  EXPECT_DOUBLE_EQ(d.units[0].drift, -12.5);
  EXPECT_EQ(d.units[0].sources, (std::vector<std::string>{"sine:1000", "ltc:25"}));
  EXPECT_EQ(d.units[0].timecode, "ltc:25");
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.Format(), d.Format());
  auto unit = std::static_pointer_cast<FireWireUnit>(MakeUnit(d.units[0]));
  EXPECT_EQ(unit->FirmwareVersion(), 0x030201u);
  uint32_t key17 = 0;
  EXPECT_TRUE(unit->Rom().FindUnitEntry(0x17, &key17));
  EXPECT_EQ(key17, 0x030201u);
  EXPECT_DOUBLE_EQ(unit->DriftPpm(), -12.5);
  EXPECT_EQ(unit->TimecodeSource(), "ltc:25");
  EXPECT_EQ(MachineDescription::Default().units[0].firmware, 0x010400u);
  // Each bad line is refused with a message that names what is wrong.
  const struct {
    const char* line;
    const char* named;
  } kBad[] = {
      {"firewire A drift=2000\n", "drift"},
      {"firewire A drift=x\n", "drift"},
      {"firewire A drift=nan\n", "drift"},
      {"firewire A drift=inf\n", "drift"},
      {"pcie B drift=1\n", "drift"},
      {"firewire A sources=\n", "sources"},
      {"firewire A sources=sine\n", "sine"},
      {"firewire A sources=counter,hum\n", "hum"},
      {"firewire A sources=ltc\n", "ltc"},
      {"firewire A sources=sine:0\n", "sine:0"},
      {"firewire A sources=loopback:x\n", "loopback:x"},
      {"firewire A sources=wav:/nonexistent.wav\n", "nonexistent"},
      {"usb B sources=silence,noise\n", "noise"},
      {"usb B firmware=1\n", "firmware"},
      {"firewire A timecode=ltc:29\n", "timecode"},
      {"firewire A timecode=\n", "timecode"},
      {"usb B timecode=ltc:30\n", "timecode"},
  };
  for (const auto& bad : kBad) {
    error.clear();
    EXPECT_FALSE(MachineDescription::Parse(bad.line, &d, &error)) << bad.line;
    EXPECT_NE(error.find(bad.named), std::string::npos) << bad.line << error;
  }
}

// A machine has room for 62 FireWire units, 127 USB units and 255 PCI video
// cards: one more is refused at its line, with the reason.
TEST(MachineDescriptionTest, AMachineTooLargeForItsBusesIsRefusedAtTheLineThatOverflows) {
  auto lines = [](const char* line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(line) + " unique=0x" + std::to_string(1000 + i) + "\n";
    return text;
  };
  const struct {
    const char* line;
    int room;
    const char* reason;
  } kCases[] = {
      {"firewire A product=21", 62, "firewire units"},
      {"usb B product=53", 127, "usb units"},
      {"pcie V product=pcivideo", 255, "pcivideo cards"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    MachineDescription d;
    std::string error;
    ASSERT_TRUE(MachineDescription::Parse(lines(c.line, c.room), &d, &error)) << error;
    EXPECT_EQ(d.units.size(), static_cast<size_t>(c.room));
    EXPECT_FALSE(MachineDescription::Parse(lines(c.line, c.room + 1), &d, &error));
    EXPECT_NE(error.find("line " + std::to_string(c.room + 1) + ":"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The pedal's position is bit 24 of the status quadlet, sent on each change;
// the first change after the host set its address comes after the quadlet
// as it stood. The description's pedal word plays presses on the machine
// clock.
TEST(FireWireUnitTest, ThePedalSendsItsStatusQuadletOnEachChangeAndPlaysItsSchedule) {
  platform::testing::ScopedManualClock clock;
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("firewire Tavrikmk3 product=21 pedal=2:3,4.5:5\n", &d, &error)) << error;
  ASSERT_EQ(d.units[0].pedal, (std::vector<std::pair<double, double>>{{2, 3}, {4.5, 5}}));
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.units[0].pedal, d.units[0].pedal);

  std::mutex lock;
  std::vector<uint32_t> quadlets;
  auto unit = std::static_pointer_cast<FireWireUnit>(MakeUnit(d.units[0]));
  unit->SetHostWriter([&](uint16_t, uint64_t offset, const uint8_t* b, uint32_t length) {
    EXPECT_EQ(offset, 0x000100000010ull);
    EXPECT_EQ(length, 4u);
    std::lock_guard<std::mutex> hold(lock);
    quadlets.push_back(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]);
    return true;
  });
  unit->Write(0xFFFFF0000B04ull, Be(0xFFC00001).data(), 4, nullptr);
  unit->Write(0xFFFFF0000B08ull, Be(0x00000010).data(), 4, nullptr);
  auto seen = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return quadlets;
  };
  // Each step lets the unit's thread wait for the next change first.
  auto advanceTo = [&](int ms, size_t expected) {
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    platform::Clock::AdvanceMs(ms);
    for (int i = 0; i < 10000 && seen().size() < expected; ++i) std::this_thread::yield();
    EXPECT_EQ(seen().size(), expected) << ms;
  };
  advanceTo(1999, 0);
  advanceTo(1, 2);
  EXPECT_EQ(seen(), (std::vector<uint32_t>{0, FireWireUnit::kPedalBit})) << "where it stood, then down";
  EXPECT_TRUE(unit->PedalDown());
  advanceTo(1000, 3);
  advanceTo(1500, 4);
  advanceTo(500, 5);
  EXPECT_EQ(seen(), (std::vector<uint32_t>{0, FireWireUnit::kPedalBit, 0, FireWireUnit::kPedalBit, 0}));
  // By hand: only changes are sent.
  unit->PressPedal(false);
  unit->PressPedal(true);
  unit->PressPedal(true);
  EXPECT_EQ(seen().size(), 6u);
  EXPECT_EQ(seen().back(), FireWireUnit::kPedalBit);

  for (const char* bad : {"firewire A pedal=3:2\n", "firewire A pedal=2\n", "firewire A pedal=a:b\n",
                          "firewire A pedal=\n", "firewire A pedal=-1:2\n", "usb B pedal=1:2\n"})
    EXPECT_FALSE(MachineDescription::Parse(bad, &d, &error)) << bad;
}

}  // namespace
}  // namespace hardware
