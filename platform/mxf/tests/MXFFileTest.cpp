#include <gtest/gtest.h>

#include "platform/mxf/IndexTable.h"
#include "platform/mxf/MXFFile.h"
#include "platform/mxf/testing/MxfTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace mxflib {
namespace {

using testing::ReadFileBytes;
using testing::ReadKlvItems;

class MXFFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadDictionary());
    fPath = platform::testing::MakeTempFolder("mxffile") + "/file.mxf";
    ASSERT_TRUE(fFile.OpenNew(fPath));
  }

  std::string fPath;
  MXFFile fFile;
  testing::RecordedReports fReports;
};

TEST_F(MXFFileTest, SixtyFourBitPositionsAndShortWrites) {
  const Position far = Position(5) << 30;  // past 4 GiB; the file stays sparse
  ASSERT_TRUE(fFile.Seek(far));
  EXPECT_EQ(fFile.Tell(), far);
  Bytes data(10, 7);
  EXPECT_EQ(fFile.Write(data), 10u);
  EXPECT_EQ(fFile.SeekEnd(), far + 10);
  fFile.FailNextWrite(3);
  EXPECT_EQ(fFile.Write(data), 3u);
  EXPECT_EQ(fFile.Write(data), 10u);  // only the next write is cut
  EXPECT_EQ(fFile.Tell(), far + 23);
  ASSERT_TRUE(fFile.OpenNew(fPath));
  EXPECT_EQ(fFile.SeekEnd(), 0);
  EXPECT_FALSE(MXFFile().OpenNew(fPath + ".missing/folder/x.mxf"));
}

TEST_F(MXFFileTest, BlockAlignmentPutsEssenceAndIndexOnTheGrain) {
  struct Case {
    uint64_t start;
    int32_t essenceOffset;
    uint64_t expected;
  } cases[] = {
      {0, 0, 4096},          // after the pack: fill to the next grain
      {0, -24, 4096 - 24},   // the essence key and length before the grain
      {3950, -24, 8192 - 24},  // the pack ends 14 bytes short: too few for a fill
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(fFile.OpenNew(fPath));
    if (c.start) fFile.Write(MakeFill(c.start, true));
    fFile.SetBlockAlign(4096, c.essenceOffset, 0);
    auto pack = std::make_shared<Partition>(Labels::ClosedCompleteBody);
    ASSERT_TRUE(fFile.WritePartition(pack, false));
    EXPECT_EQ(uint64_t(fFile.Tell()), c.expected) << c.start << " " << c.essenceOffset;
    auto items = ReadKlvItems(ReadFileBytes(fPath));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().ValueOffset() + items.back().Length, c.expected);
  }

  // An index table ends its given distance before the grain.
  ASSERT_TRUE(fFile.OpenNew(fPath));
  fFile.SetBlockAlign(32768, -24, -260);
  auto header = std::make_shared<Partition>(Labels::OpenIncompleteHeader);
  auto metadata = std::make_shared<Metadata>();
  header->AddMetadata(metadata);
  IndexTable table;
  table.EditUnitByteCount = 3;
  table.EditRate = Rational{48000, 1};
  Bytes index = table.WriteSegment(0, 0);
  ASSERT_TRUE(fFile.WritePartition(header, true, &index));
  EXPECT_EQ(fFile.Tell(), 32768 - 260);
  Bytes bytes = ReadFileBytes(fPath);
  auto items = ReadKlvItems(bytes);
  PartitionPtr back = Partition::Parse(items[0].Key, &bytes[items[0].ValueOffset()], items[0].Length);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->IndexByteCount, index.size());
  EXPECT_EQ(items[0].ValueOffset() + items[0].Length + back->HeaderByteCount + back->IndexByteCount, 32768u - 260u);
  EXPECT_EQ(items.back().Key, Labels::IndexTableSegment);
  EXPECT_EQ(items[items.size() - 2].Key, Labels::Fill);
}

TEST_F(MXFFileTest, PartitionPackReadBackAndRewrittenInPlace) {
  auto metadata = std::make_shared<Metadata>();
  metadata->SetOP(Labels::OPAtom);
  metadata->AddEssenceType(DVDIFContainerLabel(0x41, 0x02));
  auto header = std::make_shared<Partition>(Labels::OpenIncompleteHeader);
  header->AddMetadata(metadata);
  header->IndexSID = 0;
  IndexTable table;
  table.EditUnitByteCount = 144000;
  table.EditRate = Rational{25, 1};
  table.IndexSID = 1;
  table.BodySID = 2;
  Bytes index = table.WriteSegment(0, 0);
  fFile.SetBlockAlign(32768, -24, -260);
  ASSERT_TRUE(fFile.WritePartition(header, true, &index));
  fFile.SetBlockAlign(0);
  Bytes tail(100, 0xEE);
  fFile.Write(tail);

  ASSERT_TRUE(fFile.Seek(0));
  PartitionPtr read = fFile.ReadPartition();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Key, Labels::OpenIncompleteHeader);
  EXPECT_EQ(read->OperationalPattern, Labels::OPAtom);
  ASSERT_EQ(read->EssenceContainers.size(), 1u);
  EXPECT_EQ(read->EssenceContainers[0], DVDIFContainerLabel(0x41, 0x02));
  EXPECT_EQ(read->ReadIndexChunk(), index);

  // The closed header with more metadata fits the old space: the index
  // keeps its bytes and place, the bytes after the header are untouched.
  metadata->Object->SetString("LastModifiedDate", "2026-12-17 20:00:00.000");
  metadata->AddMaterialPackage("", MakeUMID(0x0D));
  header->ChangeType(Labels::ClosedCompleteHeader);
  header->IndexSID = 1;
  header->FooterPartition = 99999;
  ASSERT_TRUE(fFile.Seek(0));
  ASSERT_TRUE(fFile.ReWritePartition(header, true, &index));
  EXPECT_EQ(fFile.Tell(), 32768 - 260);
  Bytes bytes = ReadFileBytes(fPath);
  ASSERT_EQ(bytes.size(), 32768 - 260 + 100u);
  EXPECT_EQ(bytes[32768 - 260], 0xEE);
  ASSERT_TRUE(fFile.Seek(0));
  read = fFile.ReadPartition();
  EXPECT_EQ(read->Key, Labels::ClosedCompleteHeader);
  EXPECT_EQ(read->IndexSID, 1u);
  EXPECT_EQ(read->FooterPartition, 99999u);
  EXPECT_EQ(read->ThisPartition, 0u);
  EXPECT_EQ(read->ReadIndexChunk(), index);
  EXPECT_TRUE(fReports.Errors().empty());

  // Metadata larger than the old header: reported, nothing written.
  for (int i = 0; i < 200; ++i) metadata->AddMaterialPackage("a long package name to fill the header", MakeUMID(0x0D));
  ASSERT_TRUE(fFile.Seek(0));
  EXPECT_FALSE(fFile.ReWritePartition(header, true, &index));
  EXPECT_TRUE(fReports.HasError("Not enough space to re-write updated header at position 0x00000000 in " + fPath));
  EXPECT_EQ(ReadFileBytes(fPath), bytes);
}

}  // namespace
}  // namespace mxflib

namespace mxflib {
namespace {

TEST(PartitionPack, MalformedPacksAreRefused) {
  Partition pack(Labels::ClosedCompleteBody);
  pack.BodySID = 2;
  pack.EssenceContainers = {DVDIFContainerLabel(0x40, 0x02), AES3ClipContainerLabel()};
  Bytes item = pack.WritePack();
  auto items = testing::ReadKlvItems(item);
  ASSERT_EQ(items.size(), 1u);
  const uint8_t* value = &item[items[0].ValueOffset()];
  size_t size = size_t(items[0].Length);
  ASSERT_EQ(size, 88u + 32u);
  PartitionPtr back = Partition::Parse(items[0].Key, value, size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->EssenceContainers, pack.EssenceContainers);
  EXPECT_EQ(back->BodySID, 2u);

  Bytes lying(value, value + size);
  lying[83] = 3;  // three containers announced, two present
  Bytes badItemSize(value, value + size);
  badItemSize[87] = 15;
  struct Case {
    const char* name;
    UL key;
    const uint8_t* data;
    size_t size;
  } cases[] = {
      {"short", items[0].Key, value, 87},
      {"not a partition key", Labels::PrimerPack, value, size},
      {"batch longer than the pack", items[0].Key, lying.data(), lying.size()},
      {"batch of wrong item size", items[0].Key, badItemSize.data(), badItemSize.size()},
  };
  for (const Case& c : cases) EXPECT_EQ(Partition::Parse(c.key, c.data, c.size), nullptr) << c.name;
}

}  // namespace
}  // namespace mxflib
