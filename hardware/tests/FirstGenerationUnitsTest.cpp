// The Tavrik and Keldor profiles: where each keeps its rate field, what
// the Keldor's measurement register answers, and that a machine
// description's product picks the profile.
#include <gtest/gtest.h>

#include <array>

#include "hardware/MachineDescription.h"
#include "hardware/firewire/profiles/FirstGenerationUnits.h"

namespace {

using hardware::FireWireUnit;
using hardware::KeldorUnit;
using hardware::TavrikUnit;

std::array<uint8_t, 4> Be(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

uint32_t ReadQuadlet(FireWireUnit& unit, uint32_t offset) {
  uint8_t out[4] = {};
  EXPECT_EQ(unit.Read(FireWireUnit::kRegisterBase + offset, out, 4, nullptr), FireWireUnit::Answer::kNow);
  return (uint32_t{out[0]} << 24) | (uint32_t{out[1]} << 16) | (uint32_t{out[2]} << 8) | out[3];
}

hardware::ConfigRom::Fields Fields(uint32_t product) {
  hardware::ConfigRom::Fields f;
  f.vendorId = hardware::kSimulatedVendorId;
  f.uniqueId = 0x5A524E0000000100ull + product;
  f.modelId = product;
  f.softwareVersion = product;
  return f;
}

TEST(FirstGenerationUnitsTest, TheTavrikTakesItsRateFromTheControlQuadlet) {
  TavrikUnit unit("t", Fields(1));
  // A word at 0x0B14 says nothing on this unit.
  unit.Write(FireWireUnit::kRegisterBase + FireWireUnit::kConfigWord, Be(0x18).data(), 4, nullptr);
  EXPECT_EQ(unit.NominalRate(), 44100u);
  // Bit 2 of the control quadlet: the 48 kHz family.
  unit.Write(FireWireUnit::kRegisterBase + FireWireUnit::kControlQuadlet, Be(0x08 | 0x04 | 3).data(), 4, nullptr);
  EXPECT_EQ(unit.RateCode(), 1u);
  EXPECT_EQ(unit.NominalRate(), 48000u);
  EXPECT_EQ(unit.ConfigWord(), 0x0Fu);
  // The start quadlet carries the configuration word with it.
  unit.Write(FireWireUnit::kRegisterBase + FireWireUnit::kControlQuadlet,
             Be(0xC0C00000u | (2u << 24) | (3u << 16) | 0x04).data(), 4, nullptr);
  EXPECT_TRUE(unit.IsStreaming());
  EXPECT_EQ(unit.NominalRate(), 48000u);
}

TEST(FirstGenerationUnitsTest, TheKeldorAnswersItsMeasurementsAndTakesItsClockMode) {
  KeldorUnit unit("k", Fields(2));
  EXPECT_EQ(ReadQuadlet(unit, KeldorUnit::kMeasureRegister), 0u);
  unit.SetBootVersion(7);
  unit.SetWordClockPeriod(20000);
  EXPECT_EQ(ReadQuadlet(unit, KeldorUnit::kMeasureRegister), (7u << 24) | 20000u);
  // The optical level is the low byte of the same word.
  unit.SetOpticalLevel(100);
  EXPECT_EQ(ReadQuadlet(unit, KeldorUnit::kMeasureRegister) & 0xFF, 100u);
  EXPECT_EQ(ReadQuadlet(unit, KeldorUnit::kMeasureRegister) >> 24, 7u);
  EXPECT_EQ(ReadQuadlet(unit, KeldorUnit::kMeasureRegister) & 0xFF00, 20000u & 0xFF00);
  unit.SetBootVersion(0x1F);  // four bits only
  EXPECT_EQ(ReadQuadlet(unit, KeldorUnit::kMeasureRegister) >> 24, 0xFu);

  unit.Write(FireWireUnit::kRegisterBase + KeldorUnit::kClockModeRegister, Be(KeldorUnit::kClockExternal).data(), 4,
             nullptr);
  EXPECT_EQ(unit.ClockMode(), KeldorUnit::kClockExternal);
  // The rate code in bits 3-4 of 0x0B14.
  unit.Write(FireWireUnit::kRegisterBase + FireWireUnit::kConfigWord, Be(3u << 3).data(), 4, nullptr);
  EXPECT_EQ(unit.NominalRate(), 96000u);
}

TEST(FirstGenerationUnitsTest, TheDescriptionsProductPicksTheProfile) {
  hardware::MachineDescription description;
  std::string error;
  ASSERT_TRUE(hardware::MachineDescription::Parse(
      "firewire a product=1\nfirewire b product=2\nfirewire c product=21\n", &description, &error))
      << error;
  ASSERT_EQ(description.units.size(), 3u);
  auto a = hardware::MakeUnit(description.units[0]);
  auto b = hardware::MakeUnit(description.units[1]);
  auto c = hardware::MakeUnit(description.units[2]);
  EXPECT_NE(dynamic_cast<TavrikUnit*>(a.get()), nullptr);
  EXPECT_NE(dynamic_cast<KeldorUnit*>(b.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TavrikUnit*>(c.get()), nullptr);
  EXPECT_EQ(dynamic_cast<KeldorUnit*>(c.get()), nullptr);
}

}  // namespace
