// UUIDs: time-based ones are distinct and increasing even on a clock that
// stands still, and lie in memory as Windows lays out a GUID.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/rpc.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

uint64_t TimeOf(const UUID& u) {
  return (static_cast<uint64_t>(u.Data3 & 0x0FFF) << 48) | (static_cast<uint64_t>(u.Data2) << 32) | u.Data1;
}

TEST(Rpc, SequentialUuidsAreDistinctAndIncreasing) {
  platform::testing::ScopedManualClock manual;
  UUID previous{};
  ASSERT_EQ(UuidCreateSequential(&previous), RPC_S_OK);
  std::set<std::tuple<uint32_t, uint16_t, uint16_t>> seen;
  for (int i = 0; i < 1000; ++i) {
    UUID next{};
    ASSERT_EQ(UuidCreateSequential(&next), RPC_S_OK);
    EXPECT_GT(TimeOf(next), TimeOf(previous));
    EXPECT_TRUE(seen.insert({next.Data1, next.Data2, next.Data3}).second);
    EXPECT_EQ(next.Data3 >> 12, 1);            // version 1
    EXPECT_EQ(next.Data4[0] & 0xC0, 0x80);     // RFC 4122 variant
    EXPECT_EQ(std::memcmp(next.Data4 + 2, previous.Data4 + 2, 6), 0);  // one node
    previous = next;
  }
  // The time follows the machine's wall clock: a second later, about ten million
  // ticks later (less the ticks the loop above borrowed).
  platform::Clock::AdvanceMs(1000);
  UUID later{};
  UuidCreateSequential(&later);
  EXPECT_GE(TimeOf(later) - TimeOf(previous), 9'990'000u);
}

TEST(Rpc, FieldsAreLittleEndianInMemory) {
  UUID u{};
  ASSERT_EQ(UuidCreateSequential(&u), RPC_S_OK);
  uint8_t bytes[16];
  std::memcpy(bytes, &u, 16);
  EXPECT_EQ(bytes[0], u.Data1 & 0xFF);
  EXPECT_EQ(bytes[3], u.Data1 >> 24);
  EXPECT_EQ(bytes[4], u.Data2 & 0xFF);
  EXPECT_EQ(bytes[7], u.Data3 >> 8);
  EXPECT_EQ(bytes[8], u.Data4[0]);
}

TEST(Rpc, RandomUuidsAreVersion4) {
  UUID a{}, b{};
  ASSERT_EQ(UuidCreate(&a), RPC_S_OK);
  ASSERT_EQ(UuidCreate(&b), RPC_S_OK);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

}  // namespace
