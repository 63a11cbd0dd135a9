// The select family's output budget: what each of its MIDI outputs can
// still take, charged per byte and drained per USB frame.
#include "drivers/midi/usb/OutputBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Offers the bytes at one frame; answers how many were accepted before
// the first refusal (all of them when none was refused).
size_t OfferAll(OutputBudget& budget, const std::vector<UCHAR>& bytes, ULONG frame) {
  size_t k = 0;
  while (k < bytes.size() && budget.Offer(bytes[k], frame)) ++k;
  return k;
}

TEST(OutputBudget, SelectingAPortCostsNothing) {
  OutputBudget budget;
  EXPECT_EQ(OfferAll(budget, {0xF5, 0x03}, 10), 2u);
  for (ULONG port = 0; port < 128; ++port) EXPECT_EQ(budget.Level(port), 0u) << port;
  // The bytes after it are charged to port 3 only.
  EXPECT_EQ(OfferAll(budget, {0x90, 0x3C}, 10), 2u);
  EXPECT_EQ(budget.Level(3), 2000u);
  EXPECT_EQ(budget.Level(0), 0u);
}

TEST(OutputBudget, A192ByteBacklogIsTheLimitAndDrainsEachFrame) {
  OutputBudget budget;
  ASSERT_EQ(OfferAll(budget, {0xF5, 0x03}, 10), 2u);
  const std::vector<UCHAR> many(300, 0x40);
  EXPECT_EQ(OfferAll(budget, many, 10), 192u);  // the 193rd is refused
  // The refused byte's charge stays; a frame later 3092 are drained.
  EXPECT_EQ(budget.Level(3), 193000u);
  EXPECT_EQ(OfferAll(budget, many, 11), 2u);
  EXPECT_EQ(budget.Level(3), 193000u - 3092u + 3000u);
  // A second later the output has drained empty.
  EXPECT_EQ(OfferAll(budget, many, 1011), 192u);
}

TEST(OutputBudget, PortZeroChargesEveryOutputAndTheSyncPort) {
  OutputBudget budget;
  ASSERT_EQ(OfferAll(budget, {0xF5, 0x00, 0x90}, 5), 3u);
  for (ULONG port = 0; port < 128; ++port) {
    const bool charged = (port >= 1 && port <= 18) || port == 99;
    EXPECT_EQ(budget.Level(port), charged ? 1000u : 0u) << port;
  }
  // A full output 7 holds back the bytes for every output.
  OutputBudget full;
  ASSERT_EQ(OfferAll(full, {0xF5, 0x07}, 5), 2u);
  ASSERT_EQ(OfferAll(full, std::vector<UCHAR>(192, 0x40), 5), 192u);
  EXPECT_EQ(OfferAll(full, {0xF5, 0x00, 0x40}, 5), 2u);
}

TEST(OutputBudget, PortsFrom128AreNeverHeldBack) {
  OutputBudget budget;
  ASSERT_EQ(OfferAll(budget, {0xF5, 200}, 5), 2u);
  EXPECT_EQ(OfferAll(budget, std::vector<UCHAR>(1000, 0x40), 5), 1000u);
  for (ULONG port = 0; port < 128; ++port) EXPECT_EQ(budget.Level(port), 0u) << port;
}

}  // namespace
