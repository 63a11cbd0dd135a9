#include <gtest/gtest.h>

#include <vector>

#include "drivers/interface/shell/ByteFifo.h"
#include "drivers/interface/shell/DriverPool.h"

namespace {

std::vector<uint8_t> ReadAll(ByteFifo& fifo, uint32_t n) {
  std::vector<uint8_t> out(n);
  out.resize(fifo.Read(out.data(), n));
  return out;
}

TEST(ByteFifo, TakesUpToItsCapacityAndKeepsTheOrderAcrossTheWrap) {
  ByteFifo fifo(4);
  for (uint8_t b = 1; b <= 4; ++b) EXPECT_EQ(fifo.PutByte(b), 0);
  EXPECT_EQ(fifo.PutByte(5), 1);
  EXPECT_EQ(fifo.FreeSpace(), 0u);
  EXPECT_EQ(ReadAll(fifo, 8), (std::vector<uint8_t>{1, 2, 3, 4}));
  // Around the end of the ring.
  const uint8_t first[] = {10, 11, 12};
  EXPECT_EQ(fifo.Write(first, 3), 3u);
  EXPECT_EQ(ReadAll(fifo, 2), (std::vector<uint8_t>{10, 11}));
  const uint8_t second[] = {13, 14, 15, 16};
  EXPECT_EQ(fifo.Write(second, 4), 3u);  // one byte left to the caller
  EXPECT_EQ(fifo.Available(), 4u);
  EXPECT_EQ(ReadAll(fifo, 8), (std::vector<uint8_t>{12, 13, 14, 15}));
}

TEST(ByteFifo, SkipDropsQueuedBytesAndThenBytesYetToCome) {
  ByteFifo fifo(8);
  fifo.PutByte(7);
  fifo.Skip(3);
  EXPECT_EQ(fifo.Available(), 0u);
  EXPECT_EQ(fifo.PendingDiscard(), 2);
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(fifo.Write(bytes, 3), 3u);
  EXPECT_EQ(ReadAll(fifo, 8), (std::vector<uint8_t>{3}));
  // PutByte drops while a discard is pending, and reports it as taken.
  fifo.Skip(1);
  EXPECT_EQ(fifo.PutByte(9), 0);
  EXPECT_EQ(fifo.Available(), 0u);
}

TEST(ByteFifo, ReadWithALargerDiscardReturnsNothingAndKeepsTheRemainder) {
  ByteFifo fifo(8);
  const uint8_t bytes[] = {1, 2};
  fifo.Write(bytes, 2);
  fifo.Skip(5);
  uint8_t out[4];
  EXPECT_EQ(fifo.Read(out, 4), 0u);
  EXPECT_EQ(fifo.PendingDiscard(), 3);
  EXPECT_EQ(fifo.Write(bytes, 2), 2u);  // both dropped
  EXPECT_EQ(fifo.Read(out, 4), 0u);
  EXPECT_EQ(fifo.PendingDiscard(), 1);
}

TEST(ByteFifo, ClearCancelsAPendingDiscard) {
  ByteFifo fifo(8);
  fifo.Skip(4);
  fifo.Clear();
  EXPECT_EQ(fifo.PendingDiscard(), 0);
  EXPECT_EQ(fifo.PutByte(42), 0);
  EXPECT_EQ(ReadAll(fifo, 4), (std::vector<uint8_t>{42}));
}

TEST(ByteFifo, WithoutStorageItRefusesEverything) {
  platform::wdm::Pool::SetFailureHook([](POOL_TYPE, SIZE_T bytes, ULONG tag) {
    return tag == DriverPool::kTag && bytes == 4096;
  });
  ByteFifo fifo(4096);
  platform::wdm::Pool::SetFailureHook(nullptr);
  EXPECT_EQ(fifo.Capacity(), 0u);
  EXPECT_EQ(fifo.PutByte(1), 1);
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(fifo.Write(bytes, 3), 0u);
  EXPECT_EQ(fifo.FreeSpace(), 0u);
  uint8_t out[4];
  EXPECT_EQ(fifo.Read(out, 4), 0u);
  fifo.Skip(2);
  fifo.Clear();
  EXPECT_EQ(fifo.Available(), 0u);
}

}  // namespace
