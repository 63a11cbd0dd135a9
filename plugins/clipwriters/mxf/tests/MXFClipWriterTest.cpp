// The clip writer and its files: statuses, file sets, durations in every
// file's material package, the header rewrite, timecodes, side files and
// plain-mode names that would collide with another clip's.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/mxf/Dictionary.h"
#include "platform/mxf/Partition.h"
#include "platform/mxf/testing/MxfTestSupport.h"
#include "platform/win32/crtio.h"
#include "platform/win32/files.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/MXFClipFile.h"
#include "plugins/clipwriters/mxf/MXFClipWriter.h"
#include "plugins/clipwriters/mxf/MXFClipWriterImpl.h"
#include "plugins/clipwriters/mxf/UnicodeMXFFile.h"
#include "plugins/clipwriters/mxf/tests/Tools.h"

namespace {

using namespace mxflib;
using mxflib::testing::KlvItem;
using mxflib::testing::ReadFileBytes;
using mxflib::testing::ReadKlvItems;
using mxflib::testing::RecordedReports;

const uint8_t kProductUID[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string Host(const std::u16string& path) { return platform::HostPath(path); }
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::u16string& path) {
  std::ifstream in(Host(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// How often the 8-byte big-endian value occurs in the bytes.
int Occurrences(const Bytes& bytes, int64_t value) {
  uint8_t pattern[8];
  for (int i = 0; i < 8; ++i) pattern[i] = uint8_t(uint64_t(value) >> (56 - 8 * i));
  int count = 0;
  for (size_t at = 0; at + 8 <= bytes.size(); ++at)
    if (std::equal(pattern, pattern + 8, &bytes[at])) ++count;
  return count;
}

bool Contains(const Bytes& bytes, const UL& label) {
  return std::search(bytes.begin(), bytes.end(), label.bytes.begin(), label.bytes.end()) != bytes.end();
}

Bytes IndexSegment(const Bytes& header) {
  for (const KlvItem& item : ReadKlvItems(header))
    if (item.Key == Labels::IndexTableSegment)
      return Bytes(header.begin() + long(item.Offset), header.begin() + long(item.ValueOffset() + item.Length));
  return {};
}

class MXFClipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadDictionary());
    static int folder = 0;
    // A new folder for every case, also when the cases run again in the
    // same program.
    const std::string number = std::to_string(folder++);
    fRoot = u"C:\\clips" + std::u16string(number.begin(), number.end()) + u"\\";
    ASSERT_TRUE(CreateDirectoryW(fRoot.c_str(), nullptr));
  }

  int32_t Open(MXFClipWriter& writer, const std::u16string& path, const char* fourCC, int32_t scanType, int32_t num,
               int32_t den, int32_t channels, int32_t tcNum = 0, int32_t tcDen = 0) {
    char code[5] = {fourCC[0], fourCC[1], fourCC[2], fourCC[3], 0};
    uint32_t value = (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                     (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
    return writer.Open(path.c_str(), "ZARNVideo", "1.0", kProductUID, "clip", value, scanType, num, den, channels,
                       48000, 24, tcNum ? tcNum : num, tcDen ? tcDen : den);
  }

  std::u16string fRoot;
  RecordedReports fReports;
};

TEST_F(MXFClipWriterTest, ThreeHundredNtscFramesLayOutTheVideoFile) {
  std::u16string path = fRoot + u"take.MXF";
  MXFClipWriter writer;
  ASSERT_EQ(Open(writer, path, "dvc ", 0, 30000, 1001, 0), 0);
  EXPECT_EQ(writer.GetBytesPerEditUnit(), 120000u);
  // Until it is whole the clip is written under a name of its own.
  Bytes atOpen = ReadFileBytes(Host(path + u".partial"));
  ASSERT_EQ(atOpen.size(), 32768u);
  EXPECT_FALSE(Exists(path));
  Bytes indexAtOpen = IndexSegment(atOpen);
  ASSERT_FALSE(indexAtOpen.empty());

  Bytes frame(120000, 0x3F);
  for (int n = 0; n < 300; ++n) ASSERT_TRUE(writer.WriteVideo(frame.data(), int64_t(frame.size())));
  MXFClipFile& video = *writer.GetImplementation()->fFiles.front();
  EXPECT_EQ(video.fEssenceBytesWritten, 36000000u);
  writer.SetStartTimecode(107892, true);  // 01:00:00;00
  writer.Close();
  EXPECT_TRUE(fReports.Errors().empty()) << fReports.Errors().front();
  EXPECT_FALSE(Exists(path + u".partial")) << "the whole clip took its name";

  Bytes header = ReadFileBytes(Host(path), 0, 32768);
  std::vector<KlvItem> items = ReadKlvItems(header);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].Key, Labels::ClosedCompleteHeader);
  PartitionPtr pack = Partition::Parse(items[0].Key, &header[items[0].ValueOffset()], items[0].Length);
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->IndexSID, 1u);
  EXPECT_EQ(pack->FooterPartition, 32768u + 36000000u);
  EXPECT_EQ(IndexSegment(header), indexAtOpen);
  // The item's key at 32744, its length just before the essence.
  Bytes item = ReadFileBytes(Host(path), 32744, 24);
  KlvItem essence = ReadKlvItems(item).at(0);
  EXPECT_EQ(essence.LengthSize, 8u);
  EXPECT_EQ(essence.Length, 36000000u);
  EXPECT_EQ(ReadFileBytes(Host(path), 32768 + 35999999, 1), Bytes{0x3F});
  Bytes footer = ReadFileBytes(Host(path), 32768 + 36000000, 16);
  EXPECT_EQ(footer[13], 0x04);
  // Duration 300 in the header: picture clips, descriptor, file package.
  EXPECT_GE(Occurrences(header, 300), 4);
  EXPECT_EQ(Occurrences(header, -1), 0);
  // No audio: no sound track anywhere, and the clip XML says so.
  EXPECT_FALSE(Contains(header, Labels::SoundDataDef));
  EXPECT_TRUE(Contains(header, Labels::TimecodeDataDef));
  EXPECT_EQ(SchemaErrors(Host(fRoot + u"take.XML"), ClipXMLSchema()), "");
  std::string xml = ReadAll(fRoot + u"take.XML");
  EXPECT_NE(xml.find("<Video ValidAudioFlag=\"false\">"), std::string::npos);
  EXPECT_NE(xml.find("<Duration>300</Duration>"), std::string::npos);
  EXPECT_NE(xml.find("<StartTimecode>01:00:00:00</StartTimecode>"), std::string::npos);
  EXPECT_NE(xml.find("<FrameRate DropFrameFlag=\"true\">59.94i</FrameRate>"), std::string::npos);
  EXPECT_FALSE(Exists(fRoot + u"take00.MXF"));
  EXPECT_FALSE(Exists(fRoot + u"take.XMP"));
}

TEST_F(MXFClipWriterTest, EveryFileCarriesEveryDurationOfTheClip) {
  std::u16string path = fRoot + u"VIDEO\\0001AA.MXF";
  MXFClipWriter writer;
  ASSERT_EQ(Open(writer, path, "dvc ", 0, 30000, 1001, 8), 0);
  Bytes frame(120000, 0);
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(writer.WriteVideo(frame.data(), 120000));
  // 1,441,441 samples of 24-bit audio on channel 0, fewer on the others.
  Bytes block(48000 * 3, 0);
  for (int n = 0; n < 30; ++n) ASSERT_TRUE(writer.WriteAudio(0, block.data(), int64_t(block.size())));
  ASSERT_TRUE(writer.WriteAudio(0, block.data(), 1441 * 3));
  for (int c = 1; c < 8; ++c) ASSERT_TRUE(writer.WriteAudio(c, block.data(), int64_t(c) * 3000));
  EXPECT_FALSE(writer.WriteAudio(8, block.data(), 3));
  EXPECT_FALSE(writer.WriteAudio(-1, block.data(), 3));
  writer.Close();
  EXPECT_TRUE(fReports.Errors().empty()) << fReports.Errors().front();

  std::vector<std::u16string> files = {path};
  for (int c = 0; c < 8; ++c)
    files.push_back(fRoot + u"AUDIO\\0001AA0" + std::u16string(1, char16_t(u'0' + c)) + u".MXF");
  EXPECT_FALSE(Exists(fRoot + u"AUDIO\\0001AA08.MXF"));
  Bytes firstIndex;
  for (const std::u16string& file : files) {
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    Bytes header = ReadFileBytes(Host(file), 0, 32744);
    std::vector<KlvItem> items = ReadKlvItems(header);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].Key, Labels::ClosedCompleteHeader);
    EXPECT_GE(Occurrences(header, 1441441), 2);
    EXPECT_GE(Occurrences(header, 3), 2);  // the picture clip
    for (int c = 1; c < 8; ++c) EXPECT_GE(Occurrences(header, c * 1000), 2) << c;
    EXPECT_EQ(Occurrences(header, -1), 0);
  }
  MXFClipWriter::Impl& impl = *writer.GetImplementation();
  for (int i = 0; i <= 8; ++i) {
    EXPECT_EQ(impl.fMaterialPackageClips[i][1]->GetDuration(), 1441441);
    EXPECT_EQ(impl.fMaterialPackageClips[i][0]->GetDuration(), 3);
    EXPECT_EQ(impl.fTimecodeComponents[i]->GetDuration(), 3);
  }
  EXPECT_EQ(SchemaErrors(Host(fRoot + u"CLIP\\0001AA.XML"), ClipXMLSchema()), "");
  std::string xml = ReadAll(fRoot + u"CLIP\\0001AA.XML");
  EXPECT_NE(xml.find("<DataSize>4324323</DataSize>"), std::string::npos);
  EXPECT_NE(xml.find("<Video ValidAudioFlag=\"true\">"), std::string::npos);
}

// The header's packages and the track IDs of their tracks, read from the
// local sets as any reader does: a package's tracks are the sets its
// strong reference batch (tag 0x4403) names by instance UID (0x3C0A); a
// track's ID is tag 0x4801. Keys: 06 0E 2B 34 02 53 01 01 0D 01 01 01 01
// 01 then 0x36 (material package), 0x37 (source package), 0x3B (track).
std::vector<std::pair<uint8_t, std::vector<uint32_t>>> PackageTrackIDs(const Bytes& header) {
  struct Set {
    uint8_t kind;
    std::map<uint16_t, Bytes> tags;
  };
  std::map<Bytes, Set> byUID;
  std::vector<Bytes> packages;
  static const uint8_t kPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01};
  for (const KlvItem& item : ReadKlvItems(header)) {
    if (!std::equal(kPrefix, kPrefix + 13, item.Key.bytes.begin())) continue;
    Set set{item.Key.bytes[13] == 0x01 ? item.Key.bytes[14] : uint8_t(0), {}};
    for (uint64_t at = item.ValueOffset(); at + 4 <= item.ValueOffset() + item.Length;) {
      const uint16_t tag = uint16_t(header[at] << 8 | header[at + 1]);
      const uint16_t length = uint16_t(header[at + 2] << 8 | header[at + 3]);
      set.tags[tag] = Bytes(header.begin() + long(at + 4), header.begin() + long(at + 4 + length));
      at += 4 + length;
    }
    const Bytes uid = set.tags[0x3C0A];
    if (set.kind == 0x36 || set.kind == 0x37) packages.push_back(uid);
    byUID[uid] = std::move(set);
  }
  std::vector<std::pair<uint8_t, std::vector<uint32_t>>> out;
  for (const Bytes& uid : packages) {
    const Set& package = byUID[uid];
    const auto batch = package.tags.find(0x4403);
    std::vector<uint32_t> ids;
    if (batch != package.tags.end() && batch->second.size() >= 8) {
      const Bytes& b = batch->second;
      const uint32_t count = uint32_t(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
      for (uint32_t i = 0; i < count && 8 + 16 * (i + 1) <= b.size(); ++i) {
        const Bytes track(b.begin() + long(8 + 16 * i), b.begin() + long(8 + 16 * (i + 1)));
        const Bytes& id = byUID[track].tags[0x4801];
        ids.push_back(id.size() == 4 ? uint32_t(id[0] << 24 | id[1] << 16 | id[2] << 8 | id[3]) : 0);
      }
    }
    out.emplace_back(package.kind, ids);
  }
  return out;
}

// Each track of a package carries its own ID: the material package's
// timecode, picture and sound tracks, in every file of the clip; the file
// packages' picture track 1 and sound tracks c + 2, which the material
// package's clips link to.
TEST_F(MXFClipWriterTest, EveryTrackOfAPackageHasItsOwnTrackID) {
  std::u16string path = fRoot + u"VIDEO\\0001AB.MXF";
  MXFClipWriter writer;
  ASSERT_EQ(Open(writer, path, "dvc ", 0, 30000, 1001, 2), 0);
  Bytes frame(120000, 0);
  ASSERT_TRUE(writer.WriteVideo(frame.data(), 120000));
  Bytes block(1602 * 3, 0);
  for (int c = 0; c < 2; ++c) ASSERT_TRUE(writer.WriteAudio(c, block.data(), int64_t(block.size())));
  writer.Close();
  const std::u16string files[] = {path, fRoot + u"AUDIO\\0001AB00.MXF", fRoot + u"AUDIO\\0001AB01.MXF"};
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    const Bytes header = ReadFileBytes(Host(files[f]), 0, 32744);
    const auto packages = PackageTrackIDs(header);
    ASSERT_EQ(packages.size(), 2u);
    for (const auto& [kind, ids] : packages) {
      if (kind == 0x36) {
        EXPECT_EQ(ids, (std::vector<uint32_t>{4, 1, 2, 3})) << "timecode, picture, two sound tracks";
      } else {
        EXPECT_EQ(kind, 0x37);
        EXPECT_EQ(ids, std::vector<uint32_t>{uint32_t(f == 0 ? 1 : f + 1)});
      }
    }
  }
  // The tools still read each file: its own essence, and the material
  // package's tracks that it names.
  int status;
  for (int f = 0; f < 3; ++f) {
    const std::string listing = RunTool("ffprobe -v error -show_streams '" + Host(files[f]) + "'", status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find(f == 0 ? "codec_name=dvvideo" : "codec_name=pcm_s24le"), std::string::npos) << listing;
    EXPECT_EQ(RunTool("mediainfo '--Inform=General;%Format%' '" + Host(files[f]) + "'", status), "MXF\n");
  }
}

TEST_F(MXFClipWriterTest, ARemainderIsReportedAndDroppedFromTheDuration) {
  MXFClipWriter writer;
  ASSERT_EQ(Open(writer, fRoot + u"odd.MXF", "dvc ", 0, 30000, 1001, 1), 0);
  Bytes bytes(1000, 0);
  ASSERT_TRUE(writer.WriteAudio(0, bytes.data(), 1000));
  writer.Close();
  EXPECT_TRUE(fReports.HasError("Assertion failed: fEssenceBytesWritten % fBytesPerEditUnit == 0\n"));
  EXPECT_EQ(writer.GetImplementation()->fMaterialPackageClips[0][1]->GetDuration(), 333);
  // The file package's clip and sequence, the descriptor, the material
  // package's sound clip and sequence.
  EXPECT_EQ(Occurrences(ReadFileBytes(Host(fRoot + u"odd00.MXF"), 0, 32744), 333), 5);
}

TEST_F(MXFClipWriterTest, StatusesOfOpenAndWhatTheyLeaveOnDisk) {
  {
    MXFClipWriter writer;  // nine channels: nothing made
    EXPECT_EQ(Open(writer, fRoot + u"CARD\\VIDEO\\A.MXF", "dvc ", 0, 30000, 1001, 9), 2);
    EXPECT_TRUE(fReports.HasError("Assertion failed: audioChannels <= kMaxAudioChannels\n"));
    EXPECT_FALSE(Exists(fRoot + u"CARD"));
  }
  ASSERT_TRUE(CreateDirectoryW((fRoot + u"CARD").c_str(), nullptr));
  {
    MXFClipWriter writer;  // unknown scan type: folders made, no file
    EXPECT_EQ(Open(writer, fRoot + u"CARD\\VIDEO\\A.MXF", "dvc ", 3, 30000, 1001, 2), 3);
    EXPECT_TRUE(Exists(fRoot + u"CARD\\AUDIO"));
    EXPECT_TRUE(Exists(fRoot + u"CARD\\ICON"));
    EXPECT_FALSE(Exists(fRoot + u"CARD\\VIDEO\\A.MXF"));
  }
  {
    MXFClipWriter writer;  // a code no DV row knows: no stream, no file
    EXPECT_EQ(Open(writer, fRoot + u"CARD\\VIDEO\\B.MXF", "abcd", 0, 30000, 1001, 0), 4);
    EXPECT_FALSE(Exists(fRoot + u"CARD\\VIDEO\\B.MXF"));
  }
  {
    MXFClipWriter writer;  // a folder that does not exist
    EXPECT_EQ(Open(writer, fRoot + u"missing\\C.MXF", "dvc ", 0, 30000, 1001, 0), 6);
  }
  {
    // A clip whose second file failed: the first, still under its
    // incomplete name, keeps what it had, a close (which the front end does
    // not call) changes nothing, and the writer's end takes it away.
    ASSERT_TRUE(CreateDirectoryW((fRoot + u"E00.MXF.partial").c_str(), nullptr));
    {
      MXFClipWriter writer;
      EXPECT_EQ(Open(writer, fRoot + u"E.MXF", "dvc ", 0, 30000, 1001, 1), 6);
      std::string before = ReadAll(fRoot + u"E.MXF.partial");
      EXPECT_EQ(before.size(), 32768u);
      EXPECT_FALSE(writer.WriteVideo(before.data(), 10));
      writer.Close();
      EXPECT_TRUE(ReadAll(fRoot + u"E.MXF.partial") == before);
      EXPECT_FALSE(Exists(fRoot + u"E.MXF"));
      EXPECT_FALSE(Exists(fRoot + u"E.XML"));
    }
    EXPECT_FALSE(Exists(fRoot + u"E.MXF.partial"));
    EXPECT_FALSE(Exists(fRoot + u"E.MXF"));
  }
  {
    UnloadDictionary();
    MXFClipWriter writer;  // the writer loads the dictionary itself
    EXPECT_EQ(Open(writer, fRoot + u"D.MXF", "dvc ", 0, 30000, 1001, 0), 0);
    writer.Close();
  }
}

TEST_F(MXFClipWriterTest, StartTimecodeTexts) {
  struct Case {
    int64_t frame;
    bool drop;
    int32_t fps;
    const char* text;
  } cases[] = {
      {1800, true, 30, "00:01:00:02"},  {17982, true, 30, "00:10:00:00"}, {90000, false, 25, "01:00:00:00"},
      {107892, true, 30, "01:00:00:00"}, {1799, true, 30, "00:00:59:29"}, {0, true, 30, "00:00:00:00"},
      {900000, false, 25, "10:00:00:00"}, {2160000, false, 25, "00:00:00:00"},
      // At 60 frames drop frame skips four numbers per minute.
      {3600, true, 60, "00:01:00:04"},  {35964, true, 60, "00:10:00:00"}, {215784, true, 60, "01:00:00:00"},
  };
  for (const Case& c : cases) {
    int h, m, s, f;
    MXFClipWriter::Impl::TimecodeParts(c.frame, c.drop, c.fps, h, m, s, f);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", h, m, s, f);
    EXPECT_STREQ(text, c.text) << c.frame << " at " << c.fps;
  }
}

TEST_F(MXFClipWriterTest, TimecodeDurationsCountTimecodeFrames) {
  MXFClipWriter writer;
  ASSERT_EQ(Open(writer, fRoot + u"p60.MXF", "dvhp", 1, 60000, 1001, 0, 30000, 1001), 0);
  Bytes frame(writer.GetBytesPerEditUnit(), 0);
  for (int n = 0; n < 7; ++n) ASSERT_TRUE(writer.WriteVideo(frame.data(), int64_t(frame.size())));
  writer.SetStartTimecode(17982, true);
  writer.Close();
  MXFClipWriter::Impl& impl = *writer.GetImplementation();
  EXPECT_EQ(impl.fTimecodeComponents[0]->GetDuration(), 4);  // (7 + 1) / 2
  EXPECT_EQ(impl.fMaterialPackageClips[0][0]->GetDuration(), 7);
  EXPECT_EQ(impl.fTimecodeComponents[0]->Object->GetInt("StartTimecode"), 17982);
  EXPECT_EQ(impl.fTimecodeComponents[0]->Object->GetInt("DropFrame"), 1);
  EXPECT_EQ(impl.fTimecodeComponents[0]->Object->GetInt("RoundedTimecodeBase"), 30);
  EXPECT_NE(ReadAll(fRoot + u"p60.XML").find("<StartTimecode>00:10:00:00</StartTimecode>"), std::string::npos);
  // 720p never gets an XMP file.
  EXPECT_FALSE(Exists(fRoot + u"p60.XMP"));
}

TEST_F(MXFClipWriterTest, OnlyProgressiveClipsOtherThan720pGetTheSixLineXMP) {
  struct Case {
    const char* fourCC;
    int32_t scanType;
    bool xmp;
  } cases[] = {{"dvh6", 1, true}, {"dvh6", 0, false}, {"dvh5", 2, true}, {"dvhq", 1, false}, {"dvhp", 1, false}};
  int n = 0;
  for (const Case& c : cases) {
    std::u16string stem = fRoot + u"x" + std::u16string(1, char16_t(u'0' + n++));
    MXFClipWriter writer;
    ASSERT_EQ(Open(writer, stem + u".MXF", c.fourCC, c.scanType, 30000, 1001, 0), 0) << c.fourCC;
    writer.Close();
    EXPECT_EQ(Exists(stem + u".XMP"), c.xmp) << c.fourCC << " " << c.scanType;
  }
  EXPECT_EQ(ReadAll(fRoot + u"x0.XMP"),
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\r\n"
            "         xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">\r\n"
            "  <rdf:Description rdf:about=\"\">\r\n"
            "    <xmpDM:videoFieldOrder>Progressive</xmpDM:videoFieldOrder>\r\n"
            "  </rdf:Description>\r\n"
            "</rdf:RDF>\r\n");
}

TEST_F(MXFClipWriterTest, TheIdentificationOfTheClip) {
  MXFClipWriter writer;
  ASSERT_EQ(Open(writer, fRoot + u"id.MXF", "dvc ", 0, 30000, 1001, 1), 0);
  MDObjectPtr identification = writer.GetImplementation()->fIdentification;
  EXPECT_EQ(identification->GetString("CompanyName"), "ZARN");
  EXPECT_EQ(identification->GetString("ProductName"), "ZARNVideo");
  EXPECT_EQ(identification->GetString("VersionString"), "1.0");
  std::string platform = identification->GetString("Platform");
  EXPECT_GT(platform.size(), 15u);
  EXPECT_EQ(platform.substr(platform.size() - 15), " (using MXFLib)");
  Bytes uid = identification->Child("ProductUID")->GetRawValue();
  EXPECT_EQ(uid, Bytes(kProductUID, kProductUID + 16));
  writer.Close();
}

TEST_F(MXFClipWriterTest, PlainNamesOfAnotherClipAreNotOverwritten) {
  Bytes frame(120000, 0x11);
  {
    MXFClipWriter take100;
    ASSERT_EQ(Open(take100, fRoot + u"take100.MXF", "dvc ", 0, 30000, 1001, 0), 0);
    ASSERT_TRUE(take100.WriteVideo(frame.data(), 120000));
    take100.Close();
  }
  std::string before = ReadAll(fRoot + u"take100.MXF");
  {
    // Channel 0 of take1 would be take100's video file.
    MXFClipWriter take1;
    EXPECT_EQ(Open(take1, fRoot + u"take1.MXF", "dvc ", 0, 30000, 1001, 1), 6);
    EXPECT_FALSE(Exists(fRoot + u"take1.MXF"));
  }
  EXPECT_TRUE(ReadAll(fRoot + u"take100.MXF") == before);
  // A repeat capture of take100 overwrites its own files.
  {
    MXFClipWriter again;
    ASSERT_EQ(Open(again, fRoot + u"take100.MXF", "dvc ", 0, 30000, 1001, 0), 0);
    again.Close();
  }
  EXPECT_LT(ReadAll(fRoot + u"take100.MXF").size(), before.size());

  // The other way round: take2's channel file, then a clip named take200.
  {
    MXFClipWriter take2;
    ASSERT_EQ(Open(take2, fRoot + u"take2.MXF", "dvc ", 0, 30000, 1001, 1), 0);
    take2.Close();
    MXFClipWriter repeat;
    ASSERT_EQ(Open(repeat, fRoot + u"take2.MXF", "dvc ", 0, 30000, 1001, 1), 0);
    repeat.Close();
  }
  std::string channel = ReadAll(fRoot + u"take200.MXF");
  {
    MXFClipWriter take200;
    EXPECT_EQ(Open(take200, fRoot + u"take200.MXF", "dvc ", 0, 30000, 1001, 0), 6);
  }
  EXPECT_TRUE(ReadAll(fRoot + u"take200.MXF") == channel);
}

TEST_F(MXFClipWriterTest, AFileBeingCapturedIsKeptFromOtherOpensUntilItCloses) {
  std::u16string path = fRoot + u"held.MXF";
  MXFClipWriter writer;
  ASSERT_EQ(Open(writer, path, "dvc ", 0, 30000, 1001, 1), 0);
  UnicodeMXFFile reader;
  EXPECT_FALSE(reader.Open(path.c_str(), true));
  EXPECT_EQ(_wsopen((fRoot + u"HELD00.mxf").c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO), -1);
  writer.Close();
  // Closed, the files open again; the wide-path open finds the header.
  EXPECT_TRUE(reader.Open(path.c_str(), true));
  EXPECT_EQ(reader.Name, "<Unicode Name>");
  PartitionPtr header = reader.ReadPartition();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Key, Labels::ClosedCompleteHeader);
  reader.Close();
  // A file that holds no MXF is refused.
  EXPECT_FALSE(reader.Open((fRoot + u"held.XML").c_str(), true));
  EXPECT_FALSE(reader.Open((fRoot + u"none.MXF").c_str(), true));
}

}  // namespace
