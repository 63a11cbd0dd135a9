#include <gtest/gtest.h>

#include "platform/mxf/BodyWriter.h"
#include "platform/mxf/testing/MxfTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace mxflib {
namespace {

using testing::Hex;
using testing::RecordedReports;

// A source of fixed frames for the generic writers.
class FrameSource : public EssenceSource {
 public:
  FrameSource(uint8_t type, uint8_t element) : fType(type), fElement(element) {}
  size_t GetEssenceDataSize() override { return 4; }
  DataChunkPtr GetEssenceData(size_t, size_t) override {
    auto chunk = std::make_shared<DataChunk>();
    chunk->Data = {1, 2, 3, 4};
    return chunk;
  }
  bool EndOfItem() override { return true; }
  bool EndOfData() override { return false; }
  uint8_t GetGCEssenceType() override { return fType; }
  uint8_t GetGCElementType() override { return fElement; }
  Rational GetEditRate() override { return Rational{25, 1}; }
  Position GetCurrentPosition() override { return 0; }
  uint32_t GetBytesPerEditUnit(uint32_t) override { return 4; }

 private:
  uint8_t fType, fElement;
};

class BodyWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadDictionary());
    fPath = platform::testing::MakeTempFolder("bodywriter") + "/file.mxf";
    fFile = std::make_shared<MXFFile>();
    ASSERT_TRUE(fFile->OpenNew(fPath));
  }

  std::string fPath;
  MXFFilePtr fFile;
  RecordedReports fReports;
};

TEST_F(BodyWriterTest, ElementKeysCountElementsOfTheirItemType) {
  GCWriter writer(fFile, 1);
  uint32_t picture1 = writer.AddEssenceElement(0x18, 0x02);
  uint32_t sound = writer.AddEssenceElement(0x16, 0x04);
  uint32_t picture2 = writer.AddEssenceElement(0x18, 0x02);
  UL key = writer.GetElementKey(picture1);
  EXPECT_EQ(Hex(key.bytes.data(), 16), "06 0E 2B 34 01 02 01 01 0D 01 03 01 18 02 02 01");
  EXPECT_EQ(writer.GetTrackNumber(picture1), 0x18020201u);
  EXPECT_EQ(writer.GetTrackNumber(picture2), 0x18020202u);
  EXPECT_EQ(writer.GetTrackNumber(sound), 0x16010401u);

  // A queued item: key, shortest BER length, value; the offset counts all.
  writer.AddEssenceData(sound, DataChunk{{9, 8, 7}});
  writer.Flush();
  EXPECT_EQ(writer.GetStreamOffset(), 20u);
  Bytes bytes = testing::ReadFileBytes(fPath);
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(Hex(bytes.data() + 12, 8), "16 01 04 01 03 09 08 07");
}

TEST_F(BodyWriterTest, StreamStatesFollowTheIndexesAskedFor) {
  struct Case {
    const char* name;
    int index;
    std::vector<BodyStream::StateType> states;  // before and after the end of stream
  } cases[] = {
      {"CBR header and footer",
       BodyStream::StreamIndexCBRHeader | BodyStream::StreamIndexCBRFooter,
       {BodyStream::BodyStreamHeadIndex, BodyStream::BodyStreamBodyNoIndex, BodyStream::BodyStreamBodyNoIndex,
        BodyStream::BodyStreamFootIndex, BodyStream::BodyStreamDone}},
      {"no index",
       BodyStream::StreamIndexNone,
       {BodyStream::BodyStreamBodyNoIndex, BodyStream::BodyStreamBodyNoIndex, BodyStream::BodyStreamBodyNoIndex,
        BodyStream::BodyStreamDone, BodyStream::BodyStreamDone}},
      {"sprinkled and full footer",
       BodyStream::StreamIndexSprinkled | BodyStream::StreamIndexFullFooter,
       {BodyStream::BodyStreamBodyWithIndex, BodyStream::BodyStreamBodyWithIndex,
        BodyStream::BodyStreamBodyWithIndex, BodyStream::BodyStreamPostBodyIndex, BodyStream::BodyStreamFootIndex}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyStream stream(2, nullptr);
    stream.SetIndexType(c.index);
    std::vector<BodyStream::StateType> seen;
    seen.push_back(stream.GetNextState());
    seen.push_back(stream.GetNextState());
    seen.push_back(stream.GetNextState());
    stream.SetEndOfStream();
    seen.push_back(stream.GetNextState());
    seen.push_back(stream.GetNextState());
    EXPECT_EQ(seen, c.states);
  }
}

TEST_F(BodyWriterTest, WriterRefusesWhatItCannotDo) {
  BodyWriter writer(fFile);
  auto first = std::make_shared<BodyStream>(2, std::make_shared<FrameSource>(0x18, 0x02));
  first->SetIndexType(BodyStream::StreamIndexCBRHeader);
  first->SetIndexSID(1);
  EXPECT_TRUE(writer.AddStream(first));
  EXPECT_EQ(first->GetTrackNumber(), 0x18010201u);
  EXPECT_FALSE(writer.AddStream(std::make_shared<BodyStream>(2, std::make_shared<FrameSource>(0x16, 0x04))));
  EXPECT_TRUE(fReports.HasError("Tried to add a second stream with BodySID 2 to a BodyWriter\n"));
  writer.SetKAG(512);
  ASSERT_EQ(fReports.Warnings().size(), 1u);
  EXPECT_EQ(fReports.Warnings()[0], "KAG size changed after adding streams - CBR indexing may be incorrect\n");
  writer.SetKAG(1);

  writer.WriteFooter();
  EXPECT_TRUE(fReports.HasError("BodyWriter::WriteFooter called when not ready to write a footer\n"));
  writer.WriteHeader(true, true);
  EXPECT_EQ(writer.GetState(), BodyWriter::BodyStateBody);
  EXPECT_EQ(writer.GetPartition()->Key, Labels::ClosedCompleteHeader);
  EXPECT_EQ(writer.GetPartition()->IndexSID, 1u);
  EXPECT_EQ(writer.GetPartition()->BodySID, 0u);  // no essence in the header
  EXPECT_EQ(first->GetState(), BodyStream::BodyStreamBodyNoIndex);
  fReports.Clear();
  writer.WriteHeader(false, false);
  EXPECT_TRUE(fReports.HasError("BodyWriter::WriteHeader called when the header has already been written\n"));
  // Preparing the header writes nothing yet.
  EXPECT_EQ(fFile->SeekEnd(), 0);
}

}  // namespace
}  // namespace mxflib
