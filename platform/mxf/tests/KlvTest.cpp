#include <gtest/gtest.h>

#include "platform/mxf/Klv.h"
#include "platform/mxf/testing/MxfTestSupport.h"

namespace mxflib {
namespace {

using testing::Hex;

TEST(Klv, BerLengthsOfFixedAndShortestSize) {
  struct Case {
    uint64_t length;
    unsigned size;
    const char* bytes;
  } cases[] = {
      {0x10, 0, "10"},
      {0x7F, 0, "7F"},
      {0x80, 0, "81 80"},
      {0x12345, 0, "83 01 23 45"},
      {0x10, 4, "83 00 00 10"},
      {0xFFFFFF, 4, "83 FF FF FF"},
      {144000000, 8, "87 00 00 00 08 95 44 00"},
      {MaxBERValue(8), 8, "87 FF FF FF FF FF FF FF"},
      {0x1000000, 4, ""},  // too long for four bytes
  };
  for (const Case& c : cases) {
    Bytes ber = MakeBER(c.length, c.size);
    EXPECT_EQ(Hex(ber.data(), ber.size()), c.bytes) << c.length << " in " << c.size;
    if (ber.empty()) continue;
    uint64_t back;
    unsigned used;
    ASSERT_TRUE(ReadBER(ber.data(), ber.size(), back, used));
    EXPECT_EQ(back, c.length);
    EXPECT_EQ(used, ber.size());
  }
  uint64_t length;
  unsigned used;
  const uint8_t truncated[] = {0x83, 0x00};
  EXPECT_FALSE(ReadBER(truncated, sizeof truncated, length, used));
}

TEST(Klv, FillItemsHaveExactlyTheAskedSize) {
  for (uint64_t size : {17u, 20u, 143u, 144u, 145u, 1000u, 32000u}) {
    for (bool ber4 : {false, true}) {
      Bytes fill = MakeFill(size, ber4);
      if (size < MinFillSize(ber4)) {
        EXPECT_TRUE(fill.empty());
        continue;
      }
      ASSERT_EQ(fill.size(), size);
      EXPECT_EQ(UL(fill.data()), Labels::Fill);
      auto items = testing::ReadKlvItems(fill);
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].ValueOffset() + items[0].Length, size);
      if (ber4) {
        EXPECT_EQ(fill[16], 0x83);
      }
    }
  }
}

TEST(Klv, ContainerAndCodingLabels) {
  EXPECT_EQ(DVDIFContainerLabel(0x40, 0x02).GetString(), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.40.02");
  EXPECT_EQ(DVCodingLabel(0x02).GetString(), "06.0e.2b.34.04.01.01.01.04.01.02.02.02.02.02.00");
  EXPECT_EQ(AES3ClipContainerLabel().GetString(), "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.04.00");
  EXPECT_TRUE(IsPartitionKey(Labels::ClosedCompleteBody));
  EXPECT_TRUE(IsPartitionKey(Labels::OpenIncompleteHeader));
  EXPECT_FALSE(IsPartitionKey(Labels::PrimerPack));
  EXPECT_FALSE(IsPartitionKey(Labels::Fill));
}

}  // namespace
}  // namespace mxflib
