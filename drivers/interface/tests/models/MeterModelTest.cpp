// The meter model on the manual clock: decay, raising by new peaks, the
// square-root levels, auxiliary meters and sync status by age.
#include <gtest/gtest.h>

#include "drivers/interface/models/MeterModel.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class MeterModelTest : public ::testing::Test {
 protected:
  // Whole ticks (1/60 s on the millisecond clock: ms * 6 / 100).
  void AdvanceTicks(uint32_t ticks) {
    const uint32_t target = MeterModel::CurrentTick() + ticks;
    while (MeterModel::CurrentTick() < target) platform::Clock::AdvanceMs(1);
  }
  // One complete frame with `peak` on every input meter.
  void Frame(uint32_t peak) {
    for (uint32_t i = 0; i < meters.GetInputCount(); ++i) meters.SetLevel(i, peak);
  }

  platform::testing::ScopedManualClock clock;
  MeterModel meters;
};

TEST_F(MeterModelTest, IntegerSquareRoot) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0}, {1, 1}, {3, 1}, {4, 2}, {0x80000, 724}, {0x20000000, 0x5A82}, {0x40000000, 0x8000}, {0xFFFFFFFF, 0xFFFF},
  };
  for (const auto& [x, root] : cases) EXPECT_EQ(MeterModel::IntegerSquareRoot(x), root) << x;
}

TEST_F(MeterModelTest, PeaksAtUnityScale) {
  meters.SetInputCount(3);
  const std::pair<uint32_t, uint32_t> cases[] = {{0x4000, 0x5A82}, {0x8000, 0x8000}, {0xFFFF, 0x8000}, {0x0010, 724}};
  for (const auto& [peak, level] : cases) {
    meters.Reset();
    meters.SetLevel(0, peak);
    meters.SetLevel(2, 0);  // completes the frame
    meters.Update(false);
    EXPECT_EQ(meters.GetLevel(0), level) << std::hex << peak;
  }
  meters.Reset();
  meters.SetLevel(0, 0x000F);
  meters.SetLevel(2, 0);
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(0), 0u);
}

TEST_F(MeterModelTest, APeakWaitsForTheLastMeterOfItsFrame) {
  meters.SetInputCount(2);
  meters.SetLevel(0, 0x8000);
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(0), 0u);
  meters.SetLevel(1, 0);
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(0), 0x8000u);
  // A channel beyond the count is ignored.
  meters.SetLevel(5, 0x8000);
  EXPECT_EQ(meters.GetLevel(5), 0u);
}

TEST_F(MeterModelTest, LevelsFallWithForcedUpdates) {
  meters.SetInputCount(1);
  Frame(0x8000);
  meters.Update(true);
  ASSERT_EQ(meters.GetLevel(0), 0x8000u);
  AdvanceTicks(30);
  meters.Update(true);
  EXPECT_EQ(meters.GetLevel(0), 0x8000u - 546u * 30u);
  EXPECT_EQ(meters.GetLevel(0), 16388u);
  AdvanceTicks(60);
  meters.Update(true);
  EXPECT_EQ(meters.GetLevel(0), 0u);
}

TEST_F(MeterModelTest, LevelsHoldWithoutForceOrFrames) {
  meters.SetInputCount(1);
  Frame(0x8000);
  meters.Update(false);
  AdvanceTicks(120);
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(0), 0x8000u);
}

TEST_F(MeterModelTest, ALouderPeakReplacesAFallingLevel) {
  meters.SetInputCount(1);
  Frame(0x4000);
  meters.Update(true);
  AdvanceTicks(10);
  Frame(0x2000);  // quieter: the level only falls
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(0), 0x5A82u - 5460u);
  Frame(0x8000);
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(0), 0x8000u);
}

TEST_F(MeterModelTest, ScaleAndSource) {
  meters.SetInputCount(1);
  meters.SetMixLevel(0, 0x2000);
  Frame(0x8000);
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(0), 0x4000u);  // sqrt(0x8000 * 0x2000)
  meters.SetMeterSource(2);
  EXPECT_EQ(meters.GetLevel(0), 0u);
  EXPECT_EQ(meters.GetMeterSource(), 2u);
}

TEST_F(MeterModelTest, CountsAreKeptWithinThirtyTwo) {
  meters.SetInputCount(40);
  EXPECT_EQ(meters.GetInputCount(), 32u);
  // A frame's peaks survive a repeated count that is cut to the same 32.
  meters.SetLevel(0, 0x8000);
  meters.SetInputCount(40);
  meters.SetLevel(31, 0);
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(0), 0x8000u);
  meters.Reset();
  meters.SetOutputCount(40);
  EXPECT_EQ(meters.GetOutputCount(), 32u);
  meters.SetLevel(31, 0x8000);
  meters.Update(false);
  EXPECT_EQ(meters.GetLevel(31), 0x8000u);
}

TEST_F(MeterModelTest, TwoAuxiliaryMetersFollowTheSelectedSource) {
  // Well past start-up, so that a meter that never reported reads unlocked.
  AdvanceTicks(MeterModel::kRecentlyLostAge + 1);
  meters.SetInputCount(1);
  meters.SetOutputCount(2);
  meters.SetMeterSource(3);
  EXPECT_TRUE(meters.SetPeak(7, 0x8000));   // source 3, side 1
  EXPECT_FALSE(meters.SetPeak(4, 0x8000));  // source 2
  EXPECT_TRUE(meters.SetPeak(6, 0x4000));   // source 3, side 0
  Frame(0);
  meters.Update(false);
  EXPECT_EQ(meters.GetSyncValue(3, false), 0x8000u);
  EXPECT_EQ(meters.GetSyncValue(3, true), 0x5A82u);
  EXPECT_EQ(meters.GetSyncStatus(3, false), 1u);
  EXPECT_EQ(meters.GetSyncStatus(3, true), 0u);  // no present bit: never reported
  // Another index reads nothing while source 3 is selected.
  EXPECT_EQ(meters.GetSyncValue(2, true), 0u);
  EXPECT_EQ(meters.GetSyncStatus(2, true), 0u);
}

TEST_F(MeterModelTest, SourceZeroStoresNothing) {
  meters.SetInputCount(1);
  meters.SetOutputCount(2);
  EXPECT_TRUE(meters.SetPeak(1, 0x8000));
  Frame(0);
  meters.Update(false);
  EXPECT_EQ(meters.GetSyncValue(0, true), 0u);
}

TEST_F(MeterModelTest, SyncStatusByAge) {
  meters.SetInputCount(1);
  meters.SetOutputCount(4);
  ASSERT_TRUE(meters.SetPeak(2, 0x8000));  // index 1, first
  Frame(0);
  meters.Update(false);
  EXPECT_EQ(meters.GetSyncStatus(1, true), 1u);
  const std::pair<uint32_t, uint32_t> ages[] = {{11, 1}, {12, 2}, {299, 2}, {300, 0}};
  uint32_t aged = 0;
  for (const auto& [age, expected] : ages) {
    AdvanceTicks(age - aged);
    aged = age;
    meters.Update(true);
    EXPECT_EQ(meters.GetSyncStatus(1, true), expected) << age;
  }
}

TEST_F(MeterModelTest, ResetClearsLevelsAndPendingPeaks) {
  meters.SetInputCount(1);
  meters.SetOutputCount(4);
  meters.SetPeak(0, 0x8000);
  Frame(0x8000);
  meters.Update(false);
  meters.Reset();
  EXPECT_EQ(meters.GetLevel(0), 0u);
  EXPECT_EQ(meters.GetSyncValue(0, true), 0u);
}

}  // namespace
