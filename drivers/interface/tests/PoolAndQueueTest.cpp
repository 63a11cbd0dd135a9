#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/interface/shell/BufferPool.h"
#include "drivers/interface/shell/MessageQueue.h"
#include "platform/wdm/dbg.h"
#include "platform/wdm/mm.h"
#include "platform/wdm/pool.h"

namespace {

uintptr_t OffsetIn(const BufferPool& pool, void* p) {
  return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(pool.NewestBlock());
}

TEST(BufferPool, AlignsAndKeepsAllocationsInsideTheirBoundary) {
  BufferPool pool;
  ASSERT_TRUE(pool.Construct(4096));
  ASSERT_EQ(reinterpret_cast<uintptr_t>(pool.NewestBlock()) % 4096, 0u);
  EXPECT_EQ(OffsetIn(pool, pool.NextFree()), 8u);  // the chain link
  void* a = pool.Allocate(54, 1, 0);
  EXPECT_EQ(OffsetIn(pool, a), 8u);
  EXPECT_EQ(OffsetIn(pool, pool.NextFree()), 62u);
  void* b = pool.Allocate(4, 1, 64);  // would cross 64
  EXPECT_EQ(OffsetIn(pool, b), 64u);
  void* c = pool.Allocate(4, 16, 0);
  EXPECT_EQ(OffsetIn(pool, c), 80u);
  void* d = pool.Allocate(4, 1, 64);  // fits before the next multiple
  EXPECT_EQ(OffsetIn(pool, d), 84u);
  PHYSICAL_ADDRESS physical = MmGetPhysicalAddress(pool.NewestBlock());
  EXPECT_LT(static_cast<uint64_t>(physical.QuadPart) + 4096, 0x100000000ull);
}

TEST(BufferPool, ChainsANewBlockWhenTheCurrentOneIsFull) {
  BufferPool pool;
  ASSERT_TRUE(pool.Construct(4096));
  uint8_t* first = pool.NewestBlock();
  ASSERT_NE(pool.Allocate(4000, 1, 0), nullptr);
  void* next = pool.Allocate(200, 8, 0);
  ASSERT_NE(next, nullptr);
  ASSERT_NE(pool.NewestBlock(), first);
  EXPECT_EQ(OffsetIn(pool, next), 8u);
  uint8_t* link = nullptr;
  std::memcpy(&link, pool.NewestBlock(), sizeof(link));
  EXPECT_EQ(link, first);
}

TEST(BufferPool, RefusesWhatNoBlockCanHold) {
  platform::wdm::DebugLog::Clear();
  BufferPool pool;
  ASSERT_TRUE(pool.Construct(4096));
  EXPECT_EQ(pool.Allocate(4096, 1, 0), nullptr);
  EXPECT_TRUE(platform::wdm::DebugLog::Contains("Failed with new block in BufferPool::Allocate"));
}

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

TEST(MessageQueue, StoresAtMost256BytesAndAShortReadLosesTheRest) {
  MessageQueue queue;
  queue.Resize(4);
  const auto message = Bytes(300, 1);
  EXPECT_EQ(queue.Write(message.data(), 300, false), 256u);
  EXPECT_EQ(queue.Count(), 1u);
  uint8_t buffer[100];
  EXPECT_EQ(queue.Read(buffer, sizeof(buffer)), 100u);
  EXPECT_EQ(std::memcmp(buffer, message.data(), 100), 0);
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Read(buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(queue.Write(message.data(), 0, false), 0u);
}

TEST(MessageQueue, FullQueueRefusesOrOverwritesTheOldest) {
  MessageQueue queue;
  queue.Resize(3);
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(queue.Write(&i, 1, false), 1u);
  const uint8_t refused = 9;
  EXPECT_EQ(queue.Write(&refused, 1, false), 0u);
  for (uint8_t i = 3; i < 5; ++i) EXPECT_EQ(queue.Write(&i, 1, true), 1u);
  EXPECT_EQ(queue.Count(), 3u);
  std::vector<uint8_t> seen;
  uint8_t b;
  while (queue.Read(&b, 1)) seen.push_back(b);
  EXPECT_EQ(seen, (std::vector<uint8_t>{2, 3, 4}));
}

TEST(MessageQueue, ClearEmptiesAlsoAFullQueue) {
  MessageQueue queue;
  queue.Resize(2);
  const uint8_t b = 1;
  queue.Write(&b, 1, false);
  queue.Write(&b, 1, false);
  queue.Clear();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.Write(&b, 1, false), 1u);
  EXPECT_EQ(queue.Count(), 1u);
}

TEST(MessageQueue, ResizeSkipsSlotsThatCannotBeAllocated) {
  int calls = 0;
  platform::wdm::Pool::SetFailureHook([&](POOL_TYPE, SIZE_T, ULONG tag) {
    return tag == DriverPool::kTag && ++calls == 2;
  });
  MessageQueue queue;
  queue.Resize(3);
  platform::wdm::Pool::SetFailureHook(nullptr);
  EXPECT_EQ(queue.Capacity(), 2u);
  const uint8_t b = 1;
  EXPECT_EQ(queue.Write(&b, 1, false), 1u);
  EXPECT_EQ(queue.Write(&b, 1, false), 1u);
  EXPECT_EQ(queue.Write(&b, 1, false), 0u);
  const size_t before = platform::wdm::Pool::Allocations(DriverPool::kTag);
  queue.Resize(0);
  EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), before - 2);
  EXPECT_EQ(queue.Write(&b, 1, false), 0u);
}

}  // namespace
