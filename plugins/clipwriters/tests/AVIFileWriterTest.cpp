// The AVI writer's correction pass on hand-built RIFF files (made and read
// back by a Python script of the tests' own): the video rate as an exact
// ratio, the 'FIEL' chunk carved from the first index or JUNK chunk with
// room, files it must leave alone; and the interleaving of the channels.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/win32/files.h"
#include "platform/win32/power.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/AVIFileWriter.h"
#include "plugins/clipwriters/mxf/tests/Tools.h"
#include "plugins/clipwriters/tests/WriterTestSupport.h"

namespace clipwriters_test {
namespace {

using Orvanta::AVIFileWriter;

std::string Script() { return platform::testing::SourceDir() + "/plugins/clipwriters/tests/fixtures/riff.py"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AVICorrection : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireTool("python3");
    ASSERT_TRUE(MakeFolder(u"C:\\avi"));
  }
  // Makes the case's file, corrects it, and answers the script's listing.
  std::string Corrected(const std::string& fixture, uint32_t scale, uint32_t rate, bool interlaced, bool bottom) {
    std::string host = platform::HostPath(u"C:\\avi") + "/" + fixture + ".avi";
    int status;
    std::string out = RunTool("python3 '" + Script() + "' make " + fixture + " '" + host + "' " +
                                  std::to_string(scale) + " " + std::to_string(rate),
                              status);
    EXPECT_EQ(status, 0) << out;
    fBefore = ReadAll(host);
    std::u16string path = u"C:\\avi\\";
    for (char c : fixture) path.push_back(char16_t(c));
    AVIFileWriter::CorrectFile(path + u".avi", interlaced, bottom);
    fAfter = ReadAll(host);
    std::string listing = RunTool("python3 '" + Script() + "' list '" + host + "'", status);
    EXPECT_EQ(status, 0) << listing;
    return listing;
  }
  std::string fBefore, fAfter;
};

TEST_F(AVICorrection, TheVideoRateBecomesAnExactRatio) {
  struct Row {
    uint32_t scale, rate;
    const char* strh;
  } rows[] = {{333667, 10000000, "3 strh 56 vids 1001 30000"},
              {400000, 10000000, "3 strh 56 vids 1 25"},
              {417083, 10000000, "3 strh 56 vids 1001 24000"},
              {166833, 10000000, "3 strh 56 vids 1001 60000"},
              {0, 10000000, "3 strh 56 vids 0 10000000"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scale);
    std::string listing = Corrected("indx-room", row.scale, row.rate, true, true);
    EXPECT_NE(listing.find(std::string(row.strh) + "\n"), std::string::npos) << listing;
    EXPECT_EQ(fAfter.size(), fBefore.size());
  }
}

TEST_F(AVICorrection, TheFieldChunkTakesTheFirstChunkWithRoom) {
  // An index with room: it gives up its unused tail.
  EXPECT_EQ(Corrected("indx-room", 333667, 10000000, true, true),
            "0 RIFF 428\n1 LIST 296 hdrl\n2 avih 56\n2 LIST 220 strl\n3 strh 56 vids 1001 30000\n3 strf 40\n"
            "3 indx 70\n3 FIEL 18 FIEL 1 1 1 0\n1 LIST 112 movi\n2 00dc 100\n");
  // An index without room and a 24-byte JUNK are passed over.
  EXPECT_EQ(Corrected("indx-full", 333667, 10000000, false, false),
            "0 RIFF 748\n1 LIST 276 hdrl\n2 avih 56\n2 LIST 200 strl\n3 strh 56 vids 1001 30000\n3 strf 40\n"
            "3 indx 76\n1 JUNK 24\n1 JUNK 274\n1 FIEL 18 FIEL 1 0 0 0\n1 LIST 112 movi\n2 00dc 100\n");
  // The audio stream's header is left; a JUNK of exactly 26 bytes becomes
  // an empty JUNK and the field chunk.
  EXPECT_EQ(Corrected("audio-first", 400000, 10000000, true, false),
            "0 RIFF 482\n1 LIST 316 hdrl\n2 avih 56\n2 LIST 116 strl\n3 strh 56 auds 1 48000\n3 strf 40\n"
            "2 LIST 116 strl\n3 strh 56 vids 1 25\n3 strf 40\n1 JUNK 0\n1 FIEL 18 FIEL 1 1 0 0\n"
            "1 LIST 112 movi\n2 00dc 100\n");
}

TEST_F(AVICorrection, WithoutRoomOnlyTheRateChanges) {
  std::string listing = Corrected("no-room", 333667, 10000000, true, true);
  EXPECT_EQ(listing.find("FIEL"), std::string::npos) << listing;
  EXPECT_NE(listing.find("3 strh 56 vids 1001 30000\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1 JUNK 24\n"), std::string::npos) << listing;
  ASSERT_EQ(fAfter.size(), fBefore.size());
  size_t differing = 0;
  for (size_t i = 0; i < fAfter.size(); ++i) differing += fAfter[i] != fBefore[i];
  EXPECT_LE(differing, 8u);
}

TEST_F(AVICorrection, FilesOfImpossibleSizeOrNoRIFFAreLeftAlone) {
  for (const char* fixture : {"size-4", "size-huge"}) {
    SCOPED_TRACE(fixture);
    Corrected(fixture, 333667, 10000000, true, true);
    EXPECT_FALSE(fBefore.empty());
    EXPECT_TRUE(fAfter == fBefore);
  }
  std::string host = platform::HostPath(u"C:\\avi") + "/text.avi";
  std::ofstream(host) << "not a RIFF file at all, but long enough to walk";
  AVIFileWriter::CorrectFile(u"C:\\avi\\text.avi", true, true);
  EXPECT_EQ(ReadAll(host), "not a RIFF file at all, but long enough to walk");
  AVIFileWriter::CorrectFile(u"C:\\avi\\missing.avi", true, true);  // nothing to open: nothing happens
}

TEST(AVIInterleave, SixteenBitWordsOrThirtyTwoBitContainersWithAZeroLowByteAndSilenceForAMissingChannel) {
  SampleSource source;
  source.channels = {{int32_t(0x12345678), int32_t(0x9ABCDEF0)}, {}, {int32_t(0x0FEDCBA9), -1}};
  uint8_t out[32] = {};
  EXPECT_EQ(AVIFileWriter::Interleave(&source, 3, 16, 0, 2, out), 12u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
            (std::vector<uint8_t>{0x34, 0x12, 0, 0, 0xED, 0x0F, 0xBC, 0x9A, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(AVIFileWriter::Interleave(&source, 3, 24, 1, 1, out), 12u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
            (std::vector<uint8_t>{0, 0xDE, 0xBC, 0x9A, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}));
}

TEST(AVIWriter, KeepsTheSystemAwakeAndTakesMoreThanASecondOfAudioInOneCall) {
  ASSERT_TRUE(MakeFolder(u"C:\\awake"));
  platform::ClearRecordedExecutionStates();
  auto writer = std::make_unique<AVIFileWriter>(u"C:\\awake\\clip.avi", 29.97, true,
                                                MakeFormat("2vuy", 720, 486, 699840), false, true, 48000, 2, 24);
  EXPECT_EQ(platform::RecordedExecutionStates(), std::vector<EXECUTION_STATE>{0x80000043u});
  EXPECT_TRUE(writer->IsOpen());
  EXPECT_FALSE(writer->IsFlushed());
  SampleSource source;
  source.channels.assign(2, std::vector<int32_t>(100000, 7 << 8));
  writer->WriteAudio(&source, 100000);
  writer.reset();
  EXPECT_EQ(platform::RecordedExecutionStates(), (std::vector<EXECUTION_STATE>{0x80000043u, 0x80000000u}));
}

}  // namespace
}  // namespace clipwriters_test
