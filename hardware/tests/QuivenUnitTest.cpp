// The simulated Quiven3 and Quiven4: the machine description makes them,
// they power up with every audio bank on, keep what the host writes to
// their video and timecode registers, and keep their video lock bit
// through a host's write of the configuration word.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hardware/MachineDescription.h"
#include "hardware/firewire/profiles/QuivenUnit.h"

namespace hardware {
namespace {

std::shared_ptr<QuivenUnit> Make(const std::string& line) {
  MachineDescription d;
  std::string error;
  EXPECT_TRUE(MachineDescription::Parse(line + "\n", &d, &error)) << error;
  if (d.units.size() != 1) return nullptr;
  return std::dynamic_pointer_cast<QuivenUnit>(MakeUnit(d.units[0]));
}

uint32_t ReadQuadlet(FireWireUnit& unit, uint32_t offset) {
  uint8_t bytes[4] = {};
  EXPECT_EQ(unit.Read(FireWireUnit::kRegisterBase + offset, bytes, 4, nullptr), FireWireUnit::Answer::kNow);
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void WriteQuadlet(FireWireUnit& unit, uint32_t offset, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  EXPECT_EQ(unit.Write(FireWireUnit::kRegisterBase + offset, bytes, 4, nullptr), FireWireUnit::Answer::kNow);
}

TEST(QuivenUnitTest, BothProductsAreQuivensWithEveryBankOn) {
  for (const char* line : {"firewire Quiven3 product=17", "firewire Quiven4 product=33 unique=0x5A524E0000210001"}) {
    SCOPED_TRACE(line);
    auto unit = Make(line);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(ReadQuadlet(*unit, QuivenUnit::kMainConfigRegister), 0x0F0Fu);
    EXPECT_FALSE(unit->HasVideoReference());
  }
  EXPECT_EQ(Make("firewire Sollen8 product=15"), nullptr);
}

TEST(QuivenUnitTest, TheHostsBankWordVideoStatusAndTimecodeWordReadBack) {
  auto unit = Make("firewire Quiven4 product=33");
  ASSERT_NE(unit, nullptr);
  WriteQuadlet(*unit, QuivenUnit::kMainConfigRegister, 0x0105);
  WriteQuadlet(*unit, QuivenUnit::kTimecodeRegister, 0x23595929);
  WriteQuadlet(*unit, QuivenUnit::kVideoStatusRegister, 0x80000003);
  EXPECT_EQ(unit->MainConfigWord(), 0x0105u);
  EXPECT_EQ(ReadQuadlet(*unit, QuivenUnit::kTimecodeRegister), 0x23595929u);
  EXPECT_EQ(unit->VideoStatus(), 0x80000003u);
}

TEST(QuivenUnitTest, TheVideoLockBitIsTheUnitsOwn) {
  auto unit = Make("firewire Quiven4 product=33");
  ASSERT_NE(unit, nullptr);
  unit->SetVideoReference(true);
  EXPECT_EQ(ReadQuadlet(*unit, FireWireUnit::kConfigWord) & QuivenUnit::kVideoLockBit, QuivenUnit::kVideoLockBit);
  WriteQuadlet(*unit, FireWireUnit::kConfigWord, 0x8000000);
  EXPECT_EQ(ReadQuadlet(*unit, FireWireUnit::kConfigWord), 0x8000000u | QuivenUnit::kVideoLockBit);
  unit->SetVideoReference(false);
  WriteQuadlet(*unit, FireWireUnit::kConfigWord, 0x10000);
  EXPECT_EQ(ReadQuadlet(*unit, FireWireUnit::kConfigWord), 0u);
}

}  // namespace
}  // namespace hardware
