#include <gtest/gtest.h>

#include <numeric>

#include "platform/mxf/EssenceParser.h"
#include "platform/mxf/testing/MxfTestSupport.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/InsideOutGCWriter.h"
#include "plugins/clipwriters/mxf/StreamingDVSource_EssenceSubParser.h"

namespace {

using namespace mxflib;
using mxflib::testing::Hex;
using mxflib::testing::ReadFileBytes;
using mxflib::testing::RecordedReports;

// A source whose items ask for a given BER length size.
class SizedSource : public EssenceSource {
 public:
  explicit SizedSource(int berSize) : fBERSize(berSize) {}
  size_t GetEssenceDataSize() override { return 0; }
  DataChunkPtr GetEssenceData(size_t, size_t) override { return nullptr; }
  bool EndOfItem() override { return false; }
  bool EndOfData() override { return false; }
  uint8_t GetGCEssenceType() override { return 0x18; }
  uint8_t GetGCElementType() override { return 0x02; }
  Rational GetEditRate() override { return Rational{25, 1}; }
  Position GetCurrentPosition() override { return 0; }
  int GetBERSize() override { return fBERSize; }

 private:
  int fBERSize;
};

// Reaches the queued block, so a test can break one precondition at a time.
class ExposedGCWriter : public InsideOutGCWriter {
 public:
  using InsideOutGCWriter::InsideOutGCWriter;
  WriteBlock& FirstBlock() { return WriteQueue.begin()->second; }
  size_t QueueSize() const { return WriteQueue.size(); }
};

class InsideOutGCWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadDictionary());
    fPath = platform::testing::MakeTempFolder("gcwriter") + "/item.mxf";
    fFile = std::make_shared<MXFFile>();
    ASSERT_TRUE(fFile->OpenNew(fPath));
    fWriter = std::make_shared<ExposedGCWriter>(fFile, 2);
  }

  // The PAL DV stream's source, after the wrapping was chosen.
  EssenceSourcePtr DVSource() {
    auto parser = std::make_shared<StreamingDVSource_EssenceSubParser>(MakeFourCC("dvpp"), Rational{25, 1}, 1);
    auto list = std::make_shared<ParserDescriptorList>();
    list->push_back(std::make_shared<ParserDescriptor>(ParserDescriptor{parser, parser->IdentifyEssence(kNoFile)}));
    WrappingConfigPtr config = SelectWrappingOption(kNoFile, list);
    EXPECT_NE(config, nullptr);
    return parser->GetEssenceSource(kNoFile, 0, 1);
  }

  // Registers the source's element and queues its key for fast clip wrap.
  void Queue(const EssenceSourcePtr& source) {
    uint32_t id = fWriter->AddEssenceElement(source->GetGCEssenceType(), source->GetGCElementType());
    source->SetStreamID(id);
    fWriter->AddEssenceData(id, source, true);
  }

  Bytes FileBytes() { return ReadFileBytes(fPath); }

  std::string fPath;
  MXFFilePtr fFile;
  SmartPtr<ExposedGCWriter> fWriter;
  RecordedReports fReports;
};

TEST_F(InsideOutGCWriterTest, ThousandPalFramesPatchTheEightByteLength) {
  Queue(DVSource());
  fWriter->StartClipWrapItem();
  EXPECT_EQ(fWriter->QueueSize(), 0u);
  EXPECT_EQ(fFile->Tell(), 24);
  EXPECT_EQ(fWriter->GetStreamOffset(), 24u);
  Bytes head = FileBytes();
  ASSERT_EQ(head.size(), 24u);
  EXPECT_EQ(Hex(head.data(), 16), "06 0E 2B 34 01 02 01 01 0D 01 03 01 18 01 02 01");
  EXPECT_EQ(Hex(head.data() + 16, 8), "87 FF FF FF FF FF FF FF");

  Bytes frame(144000);
  std::iota(frame.begin(), frame.end(), uint8_t(0));
  for (int i = 0; i < 1000; ++i) {
    frame[0] = uint8_t(i);
    ASSERT_TRUE(fWriter->WriteClipData(frame.data(), frame.size()));
  }
  fWriter->EndClipWrapItem();
  EXPECT_EQ(fFile->Tell(), 24 + 144000000);
  EXPECT_EQ(fWriter->GetStreamOffset(), 24u + 144000000u);
  EXPECT_EQ(fFile->SeekEnd(), 24 + 144000000);
  fFile->Close();
  EXPECT_EQ(Hex(ReadFileBytes(fPath, 16, 8).data(), 8), "87 00 00 00 08 95 44 00");
  Bytes last = ReadFileBytes(fPath, 24 + 999 * 144000, 2);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0], 999 & 0xFF);  // the last frame is the last written
  EXPECT_EQ(last[1], 1);
  EXPECT_TRUE(fReports.Errors().empty());
}

TEST_F(InsideOutGCWriterTest, TruncationKeepsOnlyWhatItSays) {
  Queue(DVSource());
  fWriter->StartClipWrapItem();
  Bytes a(100, 0xAA), b(100, 0xBB);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fWriter->WriteClipData(a.data(), a.size()));
  // More than was written: nothing moves.
  fWriter->TruncateClipData(1000);
  EXPECT_EQ(fFile->Tell(), 24 + 300);
  EXPECT_EQ(fWriter->GetStreamOffset(), 24u + 300u);
  fWriter->TruncateClipData(300);
  EXPECT_EQ(fFile->Tell(), 24 + 300);
  // Less: the next write follows the kept bytes and the length counts
  // kept plus new.
  fWriter->TruncateClipData(150);
  EXPECT_EQ(fFile->Tell(), 24 + 150);
  EXPECT_EQ(fWriter->GetStreamOffset(), 24u + 150u);
  ASSERT_TRUE(fWriter->WriteClipData(b.data(), b.size()));
  fWriter->EndClipWrapItem();
  EXPECT_EQ(fFile->Tell(), 24 + 250);
  fFile->Close();
  Bytes bytes = FileBytes();
  EXPECT_EQ(Hex(bytes.data() + 16, 8), "87 00 00 00 00 00 00 FA");
  EXPECT_EQ(bytes[24 + 149], 0xAA);
  EXPECT_EQ(bytes[24 + 150], 0xBB);
  EXPECT_EQ(bytes[24 + 249], 0xBB);
}

TEST_F(InsideOutGCWriterTest, ShortWriteIsOverwrittenByTheNext) {
  Queue(DVSource());
  fWriter->StartClipWrapItem();
  Bytes a(100, 0xAA), b(100, 0xBB);
  ASSERT_TRUE(fWriter->WriteClipData(a.data(), a.size()));
  fFile->FailNextWrite(40);
  EXPECT_FALSE(fWriter->WriteClipData(b.data(), b.size()));
  EXPECT_EQ(fFile->Tell(), 24 + 100);
  EXPECT_EQ(fWriter->GetStreamOffset(), 24u + 100u);
  ASSERT_TRUE(fWriter->WriteClipData(b.data(), b.size()));
  fWriter->EndClipWrapItem();
  fFile->Close();
  Bytes bytes = FileBytes();
  EXPECT_EQ(bytes.size(), 24u + 200u);
  EXPECT_EQ(Hex(bytes.data() + 16, 8), "87 00 00 00 00 00 00 C8");
  EXPECT_EQ(bytes[24 + 99], 0xAA);
  EXPECT_EQ(bytes[24 + 100], 0xBB);
}

TEST_F(InsideOutGCWriterTest, FourByteLengthsFitOrKeepTheirPlaceholder) {
  Queue(std::make_shared<SizedSource>(4));
  fWriter->StartClipWrapItem();
  Bytes head = FileBytes();
  ASSERT_EQ(head.size(), 20u);
  EXPECT_EQ(Hex(head.data() + 16, 4), "83 FF FF FF");
  Bytes small(16, 1);
  ASSERT_TRUE(fWriter->WriteClipData(small.data(), small.size()));
  fWriter->EndClipWrapItem();
  EXPECT_EQ(Hex(FileBytes().data() + 16, 4), "83 00 00 10");
  EXPECT_TRUE(fReports.Errors().empty());

  // One byte past what four bytes hold: reported, and the placeholder
  // stays (the value is not overwritten by a longer length).
  ASSERT_TRUE(fFile->Seek(20 + 0x1000000 - 1));
  Bytes last{0x5A};
  ASSERT_TRUE(fWriter->WriteClipData(last.data(), 1));
  fWriter->EndClipWrapItem();
  EXPECT_EQ(fFile->Tell(), 20 + 0x1000000);
  EXPECT_TRUE(fReports.HasError("Clip wrapped essence item greater than will fit in the required 4-byte BER length\n"));
  fFile->Close();
  Bytes bytes = FileBytes();
  EXPECT_EQ(Hex(bytes.data() + 16, 4), "83 00 00 10");
  EXPECT_EQ(bytes[20], 1);
  EXPECT_EQ(bytes.back(), 0x5A);
}

TEST_F(InsideOutGCWriterTest, EachPreconditionIsReported) {
  struct Case {
    const char* name;
    void (*Break)(ExposedGCWriter& writer);
    const char* text;
  } cases[] = {
      {"KAG 2", [](ExposedGCWriter& w) { w.SetKAG(2); }, "Assertion failed: KAGSize == 1\n"},
      {"VBR index",
       [](ExposedGCWriter& w) { w.FirstBlock().IndexMan = std::make_shared<IndexManager>(false, 0); },
       "Assertion failed: !(*it).second.IndexMan || (*it).second.IndexMan->IsCBR ()\n"},
      {"no source", [](ExposedGCWriter& w) { w.FirstBlock().Source = nullptr; },
       "Assertion failed: (*it).second.Source\n"},
      {"no fast clip wrap", [](ExposedGCWriter& w) { w.FirstBlock().FastClipWrap = false; },
       "Assertion failed: (*it).second.FastClipWrap\n"},
      {"two blocks", [](ExposedGCWriter& w) { w.AddEssenceData(0, DataChunk{}); },
       "Assertion failed: WriteQueue.size () == 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fReports.Clear();
    ASSERT_TRUE(fFile->OpenNew(fPath));
    fWriter = std::make_shared<ExposedGCWriter>(fFile, 2);
    Queue(DVSource());
    c.Break(*fWriter);
    fWriter->StartClipWrapItem();
    ASSERT_EQ(fReports.Errors().size(), 1u);
    EXPECT_EQ(fReports.Errors()[0], c.text);
    // The operation goes on: key and placeholder are written.
    EXPECT_EQ(fFile->Tell(), 24);
  }
  // KAG is checked again at the end.
  fReports.Clear();
  fWriter->SetKAG(2);
  fWriter->EndClipWrapItem();
  EXPECT_TRUE(fReports.HasError("Assertion failed: KAGSize == 1\n"));
}

TEST_F(InsideOutGCWriterTest, EmptyQueueStartsNothingAndEndPatchesNothing) {
  fWriter->StartClipWrapItem();
  EXPECT_TRUE(fReports.HasError("Assertion failed: WriteQueue.size () == 1\n"));
  EXPECT_EQ(fFile->Tell(), 0);
  EXPECT_TRUE(FileBytes().empty());
  // No item is open: ending it must not write a length over the file's
  // first bytes.
  Bytes data(40, 0x11);
  fFile->Write(data);
  fWriter->EndClipWrapItem();
  EXPECT_TRUE(fReports.HasError("Assertion failed: fLengthSize\n"));
  EXPECT_EQ(FileBytes(), data);
}

}  // namespace
