// Whole clips written through the clip writer, read back by tools we did
// not write: ffprobe and ffmpeg for every MXF file, mediainfo for the
// operational pattern and essence, xmllint for the clip XML.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/mxf/Dictionary.h"
#include "platform/mxf/testing/MxfTestSupport.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/MXFClipWriter.h"
#include "plugins/clipwriters/mxf/tests/Tools.h"

namespace {

using mxflib::Bytes;
using mxflib::testing::ReadFileBytes;
using mxflib::testing::RecordedReports;

const uint8_t kProductUID[16] = {0x5A, 0x41, 0x52, 0x4E};

std::string Trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of("\r\n") + 1); }

// DV frames encoded by ffmpeg from its test pattern: the project's own DV
// codec is not part of this build.
Bytes EncodeFrames(const std::string& folder, const std::string& size, const std::string& rate, int count,
                   const std::string& options) {
  std::string frames = folder + "/frames.dv";
  int status;
  std::string out = RunTool("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=" + size + ":rate=" + rate +
                                " -frames:v " + std::to_string(count) + " -c:v dvvideo " + options +
                                " -f rawvideo -y '" + frames + "'",
                            status);
  EXPECT_EQ(status, 0) << out;
  return ReadFileBytes(frames);
}

// One channel's samples: a tone of its own per channel, 24-bit.
Bytes Tone(int channel, int samples) {
  Bytes pcm;
  for (int n = 0; n < samples; ++n) {
    int32_t value = int32_t(std::lround(0.25 * 8388607 * std::sin(2 * M_PI * (440 + 110 * channel) * n / 48000.0)));
    pcm.push_back(uint8_t(value));
    pcm.push_back(uint8_t(value >> 8));
    pcm.push_back(uint8_t(value >> 16));
  }
  return pcm;
}

class ClipWriterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireTool("ffmpeg");
    RequireTool("ffprobe");
    RequireTool("mediainfo");
    RequireTool("xmllint");
    fFolder = platform::testing::MakeTempFolder("clipwriter");
  }

  // ffprobe's listing of the file's streams and format, frames counted.
  std::string Probe(const std::string& host) {
    int status;
    std::string out = RunTool("ffprobe -v error -count_frames -show_streams -show_format '" + host + "'", status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  // ffmpeg decodes the whole file and says nothing.
  void ExpectCleanDecode(const std::string& host) {
    int status;
    std::string out = RunTool("ffmpeg -nostdin -v error -i '" + host + "' -f null -", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "") << host;
  }

  std::string MediaInfo(const std::string& host, const std::string& inform) {
    int status;
    std::string out = RunTool("mediainfo '--Inform=" + inform + "' '" + host + "'", status);
    EXPECT_EQ(status, 0) << out;
    return Trimmed(out);
  }

  // Every file carries the clip's whole material package, so ffprobe
  // lists one stream per track of the clip: the file's own essence, and a
  // data stream for each track whose essence lies in a sibling file. The
  // answer is the essence stream's block; there must be exactly one.
  std::string EssenceStream(const std::string& listing, size_t tracks) {
    std::vector<std::string> streams = StreamBlocks(listing);
    EXPECT_EQ(streams.size(), tracks);
    std::string essence;
    int count = 0;
    for (const std::string& stream : streams) {
      if (Field(stream, "codec_type") == "data") {
        EXPECT_EQ(Field(stream, "codec_name"), "unknown");
        continue;
      }
      essence = stream;
      ++count;
    }
    EXPECT_EQ(count, 1) << listing;
    return essence;
  }

  // The clips' folders on drive C are the case's own: a machine root of
  // its own, so a run finds none of an earlier run's.
  platform::testing::ScopedMachineRoot fRoot;
  std::string fFolder;
  RecordedReports fReports;
};

TEST_F(ClipWriterEndToEnd, AP2ClipOf1080iWithFourChannels) {
  Bytes dv = EncodeFrames(fFolder, "1280x1080", "30000/1001", 60, "-pix_fmt yuv422p -flags +ildct -top 1");
  ASSERT_EQ(dv.size(), 60u * 480000u);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\card", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\card\\CONTENTS", nullptr));

  MXFClipWriter writer;
  ASSERT_EQ(writer.Open(u"C:\\card\\CONTENTS\\VIDEO\\0007QX.MXF", "ZARNVideo", "1.0", kProductUID, "0007QX",
                        MakeFourCC("dvh6"), 0, 30000, 1001, 4, 48000, 24, 30000, 1001),
            0);
  writer.SetStartTimecode(107892, true);
  // Per frame, as the capture delivers it: the frame, then each channel's
  // samples for that frame (1602 or 1601, five frames making 8008).
  std::vector<Bytes> tones;
  for (int c = 0; c < 4; ++c) tones.push_back(Tone(c, 96096));
  int64_t samplesDone = 0;
  for (int n = 0; n < 60; ++n) {
    ASSERT_TRUE(writer.WriteVideo(&dv[size_t(n) * 480000], 480000));
    int64_t samplesNext = (int64_t(n) + 1) * 8008 / 5;
    for (int c = 0; c < 4; ++c)
      ASSERT_TRUE(writer.WriteAudio(c, &tones[size_t(c)][size_t(samplesDone) * 3], (samplesNext - samplesDone) * 3));
    samplesDone = samplesNext;
  }
  ASSERT_EQ(samplesDone, 96096);
  writer.Close();
  EXPECT_TRUE(fReports.Errors().empty()) << fReports.Errors().front();

  std::string video = platform::HostPath(u"C:\\card\\CONTENTS\\VIDEO\\0007QX.MXF");
  std::string listing = Probe(video);
  EXPECT_EQ(Field(FormatBlock(listing), "TAG:timecode"), "01:00:00;00");
  EXPECT_EQ(Field(FormatBlock(listing), "TAG:operational_pattern_ul"), "060e2b34.04010102.0d010201.10020000");
  std::string probe = EssenceStream(listing, 5);
  EXPECT_EQ(Field(probe, "codec_type"), "video");
  EXPECT_EQ(Field(probe, "codec_name"), "dvvideo");
  // The DVCPRO HD profile stores 1080 lines of 1280 samples; the
  // descriptor's StoredWidth gives the displayed 1920.
  EXPECT_EQ(Field(probe, "width"), "1280");
  EXPECT_EQ(Field(probe, "height"), "1080");
  EXPECT_EQ(Field(probe, "nb_read_frames"), "60");
  ExpectCleanDecode(video);
  EXPECT_EQ(MediaInfo(video, "General;%Format%|%Format_Profile%"), "MXF|OP-Atom");
  EXPECT_EQ(MediaInfo(video, "Video;%Format%"), "DV");

  for (int c = 0; c < 4; ++c) {
    std::u16string path = u"C:\\card\\CONTENTS\\AUDIO\\0007QX0" + std::u16string(1, char16_t(u'0' + c)) + u".MXF";
    std::string audio = platform::HostPath(path);
    SCOPED_TRACE(audio);
    std::string audioListing = Probe(audio);
    EXPECT_EQ(Field(FormatBlock(audioListing), "TAG:timecode"), "01:00:00;00");
    std::string stream = EssenceStream(audioListing, 5);
    EXPECT_EQ(Field(stream, "codec_name"), "pcm_s24le");
    EXPECT_EQ(Field(stream, "channels"), "1");
    EXPECT_EQ(Field(stream, "sample_rate"), "48000");
    EXPECT_EQ(Field(stream, "duration_ts"), "96096");
    int status;
    std::string decoded = RunTool("ffmpeg -nostdin -v error -i '" + audio + "' -f s24le -c:a pcm_s24le -", status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(decoded == std::string(tones[size_t(c)].begin(), tones[size_t(c)].end()));
    EXPECT_EQ(MediaInfo(audio, "General;%Format_Profile%"), "OP-Atom");
  }

  std::string xml = platform::HostPath(u"C:\\card\\CONTENTS\\CLIP\\0007QX.XML");
  EXPECT_EQ(SchemaErrors(xml, ClipXMLSchema()), "");
  std::string text;
  {
    Bytes bytes = ReadFileBytes(xml);
    text.assign(bytes.begin(), bytes.end());
  }
  EXPECT_NE(text.find("<Codec>DV100_1080/59.94i</Codec>"), std::string::npos);
  EXPECT_NE(text.find("<StartTimecode>01:00:00:00</StartTimecode>"), std::string::npos);
  EXPECT_NE(text.find("<Duration>60</Duration>"), std::string::npos);
  EXPECT_NE(text.find("<DataSize>28800000</DataSize>"), std::string::npos);
  EXPECT_NE(text.find("<DataSize>288288</DataSize>"), std::string::npos);
  EXPECT_NE(text.find("<AspectRatio>16:9</AspectRatio>"), std::string::npos);
  EXPECT_EQ(GetFileAttributesW(u"C:\\card\\CONTENTS\\CLIP\\0007QX.XMP"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\card\\CONTENTS\\ICON"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(ClipWriterEndToEnd, APlainPalDV50Clip) {
  Bytes dv = EncodeFrames(fFolder, "720x576", "25", 25, "-pix_fmt yuv422p");
  ASSERT_EQ(dv.size(), 25u * 288000u);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\caps", nullptr));
  MXFClipWriter writer;
  ASSERT_EQ(writer.Open(u"C:\\caps\\take1.MXF", "ZARNVideo", "1.0", kProductUID, "take1", MakeFourCC("dv5p"), 0, 25,
                        1, 2, 48000, 24, 25, 1),
            0);
  writer.SetStartTimecode(900000, false);
  Bytes tone = Tone(0, 48000);
  for (int n = 0; n < 25; ++n) {
    ASSERT_TRUE(writer.WriteVideo(&dv[size_t(n) * 288000], 288000));
    for (int c = 0; c < 2; ++c) ASSERT_TRUE(writer.WriteAudio(c, &tone[size_t(n) * 1920 * 3], 1920 * 3));
  }
  writer.Close();
  EXPECT_TRUE(fReports.Errors().empty()) << fReports.Errors().front();

  std::string video = platform::HostPath(u"C:\\caps\\take1.MXF");
  std::string listing = Probe(video);
  EXPECT_EQ(Field(FormatBlock(listing), "TAG:timecode"), "10:00:00:00");
  std::string probe = EssenceStream(listing, 3);
  EXPECT_EQ(Field(probe, "codec_name"), "dvvideo");
  EXPECT_EQ(Field(probe, "width"), "720");
  EXPECT_EQ(Field(probe, "height"), "576");
  EXPECT_EQ(Field(probe, "nb_read_frames"), "25");
  ExpectCleanDecode(video);
  EXPECT_EQ(MediaInfo(video, "General;%Format_Profile%"), "OP-Atom");
  EXPECT_EQ(MediaInfo(video, "Video;%Format%"), "DV");
  for (const char16_t* channel : {u"C:\\caps\\take100.MXF", u"C:\\caps\\take101.MXF"}) {
    std::string audio = platform::HostPath(channel);
    std::string audioListing = Probe(audio);
    EXPECT_EQ(Field(FormatBlock(audioListing), "TAG:timecode"), "10:00:00:00");
    std::string stream = EssenceStream(audioListing, 3);
    EXPECT_EQ(Field(stream, "codec_name"), "pcm_s24le");
    EXPECT_EQ(Field(stream, "duration_ts"), "48000");
  }
  std::string xml = platform::HostPath(u"C:\\caps\\take1.XML");
  EXPECT_EQ(SchemaErrors(xml, ClipXMLSchema()), "");
  Bytes bytes = ReadFileBytes(xml);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("<FrameRate>50i</FrameRate>"), std::string::npos);
  EXPECT_NE(text.find("<StartTimecode>10:00:00:00</StartTimecode>"), std::string::npos);
  EXPECT_NE(text.find("<EditUnit>1/25</EditUnit>"), std::string::npos);
  EXPECT_NE(text.find("<Codec>DV50_422</Codec>"), std::string::npos);
}

// ffmpeg's own reading of drop-frame start frames agrees with the clip
// XML's text, at 30 and at 60 frames (where four numbers a minute drop).
TEST_F(ClipWriterEndToEnd, DropFrameStartTimesAgreeWithFfmpeg) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\tc", nullptr));
  struct Case {
    const char* fourCC;
    int32_t rateNum;
    int64_t frame;
    const char* ffmpeg;
    const char* xml;
  } cases[] = {
      {"dvhp", 60000, 3600, "00:01:00;04", "00:01:00:04"},
      {"dvhp", 60000, 35964, "00:10:00;00", "00:10:00:00"},
      {"dvhp", 60000, 215784 + 3601, "01:01:00;05", "01:01:00:05"},
      {"dvc ", 30000, 1800, "00:01:00;02", "00:01:00:02"},
      {"dvc ", 30000, 17982 + 1799, "00:10:59;29", "00:10:59:29"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::u16string stem = u"C:\\tc\\t" + std::u16string(1, char16_t(u'0' + n++));
    MXFClipWriter writer;
    uint32_t code = MakeFourCC("dvc ");
    if (std::string(c.fourCC) == "dvhp") code = MakeFourCC("dvhp");
    ASSERT_EQ(writer.Open((stem + u".MXF").c_str(), "ZARNVideo", "1.0", kProductUID, "tc", code,
                          code == MakeFourCC("dvhp") ? 1 : 0, c.rateNum, 1001, 0, 48000, 24, c.rateNum, 1001),
              0);
    writer.SetStartTimecode(c.frame, true);
    Bytes frame(writer.GetBytesPerEditUnit(), 0);
    ASSERT_TRUE(writer.WriteVideo(frame.data(), int64_t(frame.size())));
    writer.Close();
    std::string listing = Probe(platform::HostPath(stem + u".MXF"));
    EXPECT_EQ(Field(FormatBlock(listing), "TAG:timecode"), c.ffmpeg);
    Bytes xml = ReadFileBytes(platform::HostPath(stem + u".XML"));
    EXPECT_NE(std::string(xml.begin(), xml.end()).find(std::string("<StartTimecode>") + c.xml + "</StartTimecode>"),
              std::string::npos);
  }
}

}  // namespace
