// The keys of outstanding render requests: handed out from the top of the
// free stack, freed when answered or cancelled, and never matched again
// once their slot went to another request.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "plugins/premiere/RenderRequestRegistry.h"

using zarn::RenderRequestRegistry;

namespace {

int64_t Slot(int64_t key) { return key & 0xFFFFFFFF; }

TEST(RenderRequestRegistryTest, KeysComeFromTheTopAndGiveTheirTimeOnce) {
  RenderRequestRegistry registry;
  int64_t first = 0, second = 0;
  ASSERT_TRUE(registry.Add(1000, first));
  ASSERT_TRUE(registry.Add(2000, second));
  EXPECT_EQ(Slot(first), 127);
  EXPECT_EQ(Slot(second), 126);
  int64_t time = 0;
  ASSERT_TRUE(registry.Take(second, time));
  EXPECT_EQ(time, 2000);
  EXPECT_FALSE(registry.Take(second, time)) << "answered once";
  EXPECT_TRUE(registry.RemoveTime(1000));
  EXPECT_FALSE(registry.RemoveTime(1000));
  EXPECT_FALSE(registry.Take(first, time)) << "removed by its time";
  EXPECT_EQ(registry.Outstanding(), 0u);
}

TEST(RenderRequestRegistryTest, AStaleKeyNeverMatchesTheRequestThatTookItsSlot) {
  RenderRequestRegistry registry;
  int64_t stale = 0;
  ASSERT_TRUE(registry.Add(54, stale));
  struct Case {
    const char* name;
    bool reset;
  };
  for (const Case& c : {Case{"slot reused after the answer", false}, Case{"slot handed out again after Reset", true}}) {
    int64_t time = 0;
    if (c.reset)
      registry.Reset();
    else
      ASSERT_TRUE(registry.Take(stale, time));
    int64_t fresh = 0;
    ASSERT_TRUE(registry.Add(14, fresh));
    EXPECT_EQ(Slot(fresh), Slot(stale)) << c.name;
    EXPECT_NE(fresh, stale) << c.name;
    EXPECT_FALSE(registry.Take(stale, time)) << c.name << ": the late answer is not the new request's";
    ASSERT_TRUE(registry.Take(fresh, time)) << c.name;
    EXPECT_EQ(time, 14) << c.name;
    ASSERT_TRUE(registry.Add(54, stale));
  }
}

TEST(RenderRequestRegistryTest, AFullStackRefusesInsteadOfHandingOutAKeyTwice) {
  RenderRequestRegistry registry;
  std::set<int64_t> keys;
  for (int n = 0; n < RenderRequestRegistry::kSlots; ++n) {
    int64_t key = 0;
    ASSERT_TRUE(registry.Add(n, key));
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 128u);
  int64_t key = -7;
  EXPECT_FALSE(registry.Add(999, key));
  EXPECT_EQ(key, -7);
  EXPECT_EQ(registry.Outstanding(), 128u);
  registry.Reset();
  EXPECT_EQ(registry.Outstanding(), 0u);
  EXPECT_TRUE(registry.Add(999, key));
}

}  // namespace
