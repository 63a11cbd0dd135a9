#include <gtest/gtest.h>

#include "platform/mxf/IndexTable.h"
#include "platform/mxf/MXFFile.h"
#include "platform/mxf/testing/MxfTestSupport.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/StreamingDVSource_EssenceSubParser.h"
#include "plugins/clipwriters/mxf/tests/OpAtomTestFile.h"

namespace {

using namespace mxflib;
using mxflib::testing::Hex;
using mxflib::testing::KlvItem;
using mxflib::testing::ReadFileBytes;
using mxflib::testing::ReadKlvItems;
using mxflib::testing::RecordedReports;

const UL kSetPrefix{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};

bool IsMetadataSet(const UL& key) {
  return std::equal(key.bytes.begin(), key.bytes.begin() + 14, kSetPrefix.bytes.begin());
}

class InsideOutBodyWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadDictionary());
    fPath = platform::testing::MakeTempFolder("bodywriter") + "/clip.mxf";
    fParser = std::make_shared<StreamingDVSource_EssenceSubParser>(MakeFourCC("dvc "), Rational{30000, 1001}, 1);
  }

  std::string fPath;
  EssenceSubParserPtr fParser;
  RecordedReports fReports;
};

TEST_F(InsideOutBodyWriterTest, StartEssenceLaysOutHeaderBodyPackAndItemStart) {
  OpAtomTestFile clip;
  ASSERT_EQ(clip.Open(fPath, fParser, false), 0);
  EXPECT_EQ(clip.PositionAfterStart, 32768);
  EXPECT_TRUE(fReports.Errors().empty()) << fReports.Errors().front();

  Bytes bytes = ReadFileBytes(fPath);
  ASSERT_EQ(bytes.size(), 32768u);
  std::vector<KlvItem> items = ReadKlvItems(bytes);
  ASSERT_GE(items.size(), 6u);
  size_t i = 0;
  // Header partition pack, open and incomplete until close.
  EXPECT_EQ(items[i].Key, Labels::OpenIncompleteHeader);
  PartitionPtr header = Partition::Parse(items[i].Key, &bytes[items[i].ValueOffset()], items[i].Length);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->KAGSize, 1u);
  EXPECT_EQ(header->IndexSID, 1u);
  EXPECT_EQ(header->OperationalPattern, Labels::OPAtom);
  ASSERT_EQ(header->EssenceContainers.size(), 1u);
  EXPECT_EQ(header->EssenceContainers[0], DVDIFContainerLabel(0x40, 0x02));
  ++i;
  EXPECT_EQ(items[i++].Key, Labels::PrimerPack);
  size_t sets = 0;
  while (i < items.size() && IsMetadataSet(items[i].Key)) ++i, ++sets;
  EXPECT_GE(sets, 12u);  // preface, identification, storage, packages, tracks, sequences, clips, descriptor...
  // The header byte count reaches the index segment (fill included).
  uint64_t headerEnd = items[0].ValueOffset() + items[0].Length;
  if (items[i].Key == Labels::Fill) ++i;
  EXPECT_EQ(headerEnd + header->HeaderByteCount, items[i].Offset);
  ASSERT_EQ(items[i].Key, Labels::IndexTableSegment);
  EXPECT_EQ(header->IndexByteCount, 16 + items[i].LengthSize + items[i].Length);
  IndexTable::SegmentFields index;
  ASSERT_TRUE(IndexTable::ParseSegment(&bytes[items[i].Offset], bytes.size() - items[i].Offset, index));
  EXPECT_EQ(index.EditUnitByteCount, 120000u);
  EXPECT_EQ(index.EditRate, (Rational{30000, 1001}));
  EXPECT_EQ(index.IndexSID, 1u);
  EXPECT_EQ(index.BodySID, 2u);
  EXPECT_EQ(index.StartPosition, 0);
  ++i;
  // The Closed Complete Body pack of the essence.
  ASSERT_EQ(items[i].Key, Labels::ClosedCompleteBody);
  EXPECT_EQ(items[i].Key.GetString(), "06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.04.00");
  PartitionPtr body = Partition::Parse(items[i].Key, &bytes[items[i].ValueOffset()], items[i].Length);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->BodyOffset, 0u);
  EXPECT_EQ(body->IndexSID, 0u);
  EXPECT_EQ(body->BodySID, 2u);
  EXPECT_EQ(body->ThisPartition, items[i].Offset);
  EXPECT_EQ(body->HeaderByteCount, 0u);
  ++i;
  ASSERT_EQ(items[i].Key, Labels::Fill);
  ++i;
  // The item's key and its placeholder length, the value at 32768.
  ASSERT_EQ(i + 1, items.size());
  EXPECT_EQ(items[i].Offset, 32744u);
  EXPECT_EQ(Hex(&bytes[32744], 16), "06 0E 2B 34 01 02 01 01 0D 01 03 01 18 01 02 01");
  EXPECT_EQ(Hex(&bytes[32760], 8), "87 FF FF FF FF FF FF FF");
  EXPECT_EQ(clip.Stream->GetTrackNumber(), 0x18010201u);
}

TEST_F(InsideOutBodyWriterTest, FooterFollowsFinishedEssenceOnly) {
  // Without FinishEssence the writer is still in its body.
  {
    OpAtomTestFile clip;
    ASSERT_EQ(clip.Open(fPath, fParser, false), 0);
    clip.Writer->WriteFooter(false, true);
    EXPECT_TRUE(fReports.HasError("BodyWriter::WriteFooter called when not ready to write a footer\n"));
  }
  fReports.Clear();
  OpAtomTestFile clip;
  ASSERT_EQ(clip.Open(fPath, fParser, false), 0);
  Bytes frame(120000, 0x3C);
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(clip.Write(frame.data(), frame.size()));
  clip.Writer->FinishEssence();
  EXPECT_EQ(clip.Writer->GetState(), BodyWriter::BodyStateFooter);
  EXPECT_EQ(clip.File->Tell(), 32768 + 360000);
  clip.Writer->WriteFooter(false, true);
  EXPECT_EQ(clip.Writer->GetState(), BodyWriter::BodyStateDone);
  EXPECT_TRUE(fReports.Errors().empty()) << fReports.Errors().front();
  clip.File->Close();

  Bytes bytes = ReadFileBytes(fPath);
  EXPECT_EQ(Hex(&bytes[32760], 8), "87 00 00 00 00 05 7E 40");
  std::vector<KlvItem> items = ReadKlvItems(bytes, 32768 + 360000);
  ASSERT_EQ(items.size(), 3u);
  ASSERT_EQ(items[0].Key, Labels::ClosedCompleteFooter);
  PartitionPtr footer = Partition::Parse(items[0].Key, &bytes[items[0].ValueOffset()], items[0].Length);
  EXPECT_EQ(footer->ThisPartition, 32768u + 360000u);
  EXPECT_EQ(footer->FooterPartition, 32768u + 360000u);
  EXPECT_EQ(footer->IndexSID, 1u);
  EXPECT_EQ(footer->BodySID, 0u);
  ASSERT_EQ(items[1].Key, Labels::IndexTableSegment);
  IndexTable::SegmentFields index;
  ASSERT_TRUE(IndexTable::ParseSegment(&bytes[items[1].Offset], bytes.size() - items[1].Offset, index));
  EXPECT_EQ(index.Duration, 3);
  EXPECT_EQ(index.EditUnitByteCount, 120000u);
  // The random index pack lists the header, body and footer partitions.
  ASSERT_EQ(items[2].Key, Labels::RandomIndexPack);
  const uint8_t* rip = &bytes[items[2].ValueOffset()];
  ASSERT_EQ(items[2].Length, 3 * 12 + 4u);
  EXPECT_EQ(GetU64(rip + 4), 0u);
  EXPECT_EQ(GetU32(rip + 12), 2u);
  EXPECT_EQ(GetU64(rip + 28), 32768u + 360000u);
  EXPECT_EQ(GetU32(rip + 36), 16 + 4 + items[2].Length);
  EXPECT_EQ(items[2].ValueOffset() + items[2].Length, bytes.size());
}

TEST_F(InsideOutBodyWriterTest, WithoutAStreamNothingIsWritten) {
  auto file = std::make_shared<MXFFile>();
  ASSERT_TRUE(file->OpenNew(fPath));
  InsideOutBodyWriter writer(file);
  Bytes frame(100, 1);
  EXPECT_FALSE(writer.WriteEssence(frame.data(), frame.size()));
  EXPECT_TRUE(fReports.HasError("Assertion failed: fInsideOutGCWriter\n"));
  fReports.Clear();
  writer.StartEssence();
  EXPECT_TRUE(fReports.HasError("Assertion failed: fInsideOutGCWriter\n"));
  EXPECT_TRUE(fReports.HasError("Assertion failed: State == BodyStateBody\n"));
  fReports.Clear();
  writer.FinishEssence();
  writer.TruncateEssence(0);
  EXPECT_EQ(fReports.Errors().size(), 2u);
  EXPECT_EQ(file->SeekEnd(), 0);
}

TEST_F(InsideOutBodyWriterTest, ASecondStreamAndAWrongWrapAreReported) {
  OpAtomTestFile clip;
  ASSERT_EQ(clip.Open(fPath, fParser, false), 0);
  auto second = std::make_shared<BodyStream>(3, clip.Stream->front());
  clip.Writer->AddStream(second);
  EXPECT_TRUE(fReports.HasError("Assertion failed: !fInsideOutGCWriter\n"));
  clip.Writer->AddStream(clip.Stream);
  EXPECT_TRUE(fReports.HasError("Assertion failed: !Stream->GetWriter()\n"));

  fReports.Clear();
  auto file = std::make_shared<MXFFile>();
  ASSERT_TRUE(file->OpenNew(fPath + ".frame"));
  InsideOutBodyWriter writer(file);
  auto stream = std::make_shared<BodyStream>(2, fParser->GetEssenceSource(kNoFile, 0, 1));
  stream->SetWrapType(BodyStream::StreamWrapFrame);
  writer.AddStream(stream);
  writer.SetPartition(std::make_shared<Partition>(Labels::OpenIncompleteHeader));
  writer.WriteHeader(false, false);
  writer.StartEssence();
  EXPECT_TRUE(fReports.HasError("Assertion failed: Stream->GetWrapType() == BodyStream::StreamWrapClip\n"));
}

}  // namespace
