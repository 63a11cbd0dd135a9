// The shared list: both ends, copies of the ends, pops into an out value,
// many threads at once, and an owner holding the list's mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/ThreadSafeList.h"

namespace Orvanta {
namespace {

TEST(ThreadSafeList, EndsCopiesAndPopsKeepTheirOrder) {
  ThreadSafeList<std::string> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Front(), "");
  std::string out = "untouched";
  EXPECT_FALSE(list.PopFront(out));
  EXPECT_EQ(out, "untouched");

  list.PushBack("b");
  list.PushFront("a");
  list.PushBack("c");
  EXPECT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.Front(), "a");
  EXPECT_EQ(list.Back(), "c");
  EXPECT_EQ(list.Size(), 3u);  // copies take nothing away
  ASSERT_TRUE(list.PopFront(out));
  EXPECT_EQ(out, "a");
  ASSERT_TRUE(list.PopFront(out));
  EXPECT_EQ(out, "b");
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.PopFront(out));
  EXPECT_EQ(out, "b");
}

TEST(ThreadSafeList, ProducersAndConsumersLoseAndDoubleNothing) {
  ThreadSafeList<int> list;
  constexpr int kPerThread = 20000;
  std::atomic<long long> sum{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int i = 1; i <= kPerThread; ++i) (t ? list.PushFront(i) : list.PushBack(i));
    });
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      int value;
      while (taken.load() < 2 * kPerThread)
        if (list.PopFront(value)) {
          sum += value;
          ++taken;
        }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(taken.load(), 2 * kPerThread);
  EXPECT_EQ(sum.load(), 2LL * kPerThread * (kPerThread + 1) / 2);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(ThreadSafeList, AnOwnerHoldingTheMutexRemovesSeveralInOneStep) {
  ThreadSafeList<int> list;
  for (int i = 0; i < 6; ++i) list.PushBack(i);
  std::atomic<bool> pushed{false};
  std::thread other;
  {
    Mutex::WithLock lock(list.GetMutex());
    other = std::thread([&] {
      list.PushBack(100);
      pushed = true;
    });
    // The other thread cannot reach the list while the owner searches it.
    list.GetList().remove_if([](int v) { return v % 2 == 1; });
    EXPECT_EQ(list.GetList().size(), 3u);
    EXPECT_FALSE(pushed.load());
  }
  other.join();
  EXPECT_EQ(list.Size(), 4u);
  EXPECT_EQ(list.Back(), 100);
}

}  // namespace
}  // namespace Orvanta
