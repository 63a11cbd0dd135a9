// The second-generation USB unit on its own, as the bus drives it: the
// stamps of its input packets (read back in the unit's byte order) and
// the test modes that upset the host's clock and output (a counter that
// jumps or stands still, output the unit stops taking).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hardware/usb/SecondGenerationUsbUnit.h"

namespace hardware {
namespace {

constexpr uint32_t kMask = SecondGenerationUsbUnit::kCountMask;

class SecondGenerationUsbUnitTest : public ::testing::Test {
 protected:
  SecondGenerationUsbUnitTest() {
    UsbUnit::DeviceDescriptor d;
    d.idProduct = 3;
    d.bcdDevice = 3;
    fUnit = std::make_unique<SecondGenerationUsbUnit>("Tavrikmk2", d, 0x30011);
    fUnit->SelectInterface(0, 9);
  }
  // Stamp A (the counter at the microframe's start) and stamp B (the
  // counter at the newest sampled frame) of the packet of a microframe.
  struct Stamps {
    uint32_t a, b;
  };
  Stamps PacketAt(int64_t microframe) {
    std::vector<uint8_t> slot(1024, 0);
    EXPECT_GE(fUnit->IsochIn(SecondGenerationUsbUnit::kIsochIn, microframe, slot.data(), 1024), 8u);
    const uint8_t* h = slot.data();
    return {(uint32_t{h[2]} & 7) << 24 | uint32_t{h[3]} << 16 | uint32_t{h[0]} << 8 | h[1],
            (uint32_t{h[6]} & 7) << 24 | uint32_t{h[7]} << 16 | uint32_t{h[4]} << 8 | h[5]};
  }

  std::unique_ptr<SecondGenerationUsbUnit> fUnit;
};

TEST_F(SecondGenerationUsbUnitTest, ACounterJumpMovesBothStampsFromTheNextPacketAndAFrozenOneStandsStill) {
  const int64_t start = 8000;
  Stamps previous = PacketAt(start);
  for (int64_t m = start + 1; m < start + 40; ++m) {
    const Stamps now = PacketAt(m);
    EXPECT_EQ((now.a - previous.a) & kMask, 6144u) << "one microframe at 49,152,000 counts a second";
    previous = now;
  }
  fUnit->JumpCounter(20 * 6144);
  Stamps jumped = PacketAt(start + 40);
  EXPECT_EQ((jumped.a - previous.a) & kMask, 21u * 6144);
  EXPECT_EQ((jumped.b - previous.b) & kMask, 21u * 6144);
  fUnit->JumpCounter(-3 * 6144);
  Stamps back = PacketAt(start + 41);
  EXPECT_EQ((back.a - jumped.a) & kMask, (1u * 6144 - 3u * 6144) & kMask);

  fUnit->FreezeCounter(true);
  const Stamps frozen = PacketAt(start + 42);
  EXPECT_EQ((frozen.a - back.a) & kMask, 6144u) << "the count of the first packet after the freeze";
  for (int64_t m = start + 43; m < start + 60; ++m) {
    const Stamps now = PacketAt(m);
    EXPECT_EQ(now.a, frozen.a);
    EXPECT_EQ(now.b, frozen.a);
  }
  fUnit->FreezeCounter(false);
  const Stamps moving = PacketAt(start + 60);
  EXPECT_EQ((moving.a - back.a) & kMask, 19u * 6144) << "the counter ran on meanwhile";
}

TEST_F(SecondGenerationUsbUnitTest, AHeldUnitHoldsOnlyItsIsochronousOutput) {
  EXPECT_FALSE(fUnit->HoldsIsoch(SecondGenerationUsbUnit::kIsochOut));
  fUnit->HoldOutput(true);
  EXPECT_TRUE(fUnit->HoldsIsoch(SecondGenerationUsbUnit::kIsochOut));
  EXPECT_FALSE(fUnit->HoldsIsoch(SecondGenerationUsbUnit::kIsochIn));
  EXPECT_FALSE(fUnit->HoldsIsoch(SecondGenerationUsbUnit::kNotifyIn));
  fUnit->HoldOutput(false);
  EXPECT_FALSE(fUnit->HoldsIsoch(SecondGenerationUsbUnit::kIsochOut));
}

}  // namespace
}  // namespace hardware
