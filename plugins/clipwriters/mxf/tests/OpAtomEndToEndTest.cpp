// OP-Atom files made with the layer and the inside-out writers, read back
// by tools we did not write: ffprobe and ffmpeg, and mediainfo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/mxf/testing/MxfTestSupport.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/StreamingAudioSource_EssenceSubParser.h"
#include "plugins/clipwriters/mxf/StreamingDVSource_EssenceSubParser.h"
#include "plugins/clipwriters/mxf/tests/OpAtomTestFile.h"
#include "plugins/clipwriters/mxf/tests/Tools.h"

namespace {

using namespace mxflib;
using mxflib::testing::ReadFileBytes;
using mxflib::testing::RecordedReports;

// The frame hashes of a framemd5 listing, without its header and times.
std::vector<std::string> FrameHashes(const std::string& listing) {
  std::vector<std::string> hashes;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string hash = line.substr(comma + 1);
    hash.erase(0, hash.find_first_not_of(' '));
    hashes.push_back(hash);
  }
  return hashes;
}

std::string Field(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

class OpAtomEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadDictionary());
    fFolder = platform::testing::MakeTempFolder("opatom");
  }

  std::string fFolder;
  RecordedReports fReports;
};

TEST_F(OpAtomEndToEnd, ThirtyNtscDVFramesReadAsTheSameVideo) {
  RequireTool("ffmpeg");
  RequireTool("ffprobe");
  RequireTool("mediainfo");
  // The DV codec is not part of this build yet: ffmpeg encodes the test
  // frames, 30 NTSC DV25 frames of its test pattern as a raw DIF stream.
  std::string frames = fFolder + "/frames.dv";
  int status;
  RunTool("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v 30 "
      "-c:v dvvideo -pix_fmt yuv411p -f rawvideo -y '" + frames + "'", status);
  ASSERT_EQ(status, 0);
  Bytes dv = ReadFileBytes(frames);
  ASSERT_EQ(dv.size(), 30u * 120000u);

  std::string path = fFolder + "/video.mxf";
  OpAtomTestFile clip;
  auto parser = std::make_shared<StreamingDVSource_EssenceSubParser>(MakeFourCC("dvc "), Rational{30000, 1001}, 1);
  ASSERT_EQ(clip.Open(path, parser, false), 0);
  for (int n = 0; n < 30; ++n) ASSERT_TRUE(clip.Write(&dv[size_t(n) * 120000], 120000));
  clip.Finish();
  EXPECT_TRUE(fReports.Errors().empty()) << fReports.Errors().front();

  std::string probe = RunTool("ffprobe -v error -count_frames -show_streams -show_format '" + path + "'", status);
  ASSERT_EQ(status, 0) << probe;
  EXPECT_EQ(Field(probe, "nb_streams"), "1");
  EXPECT_EQ(Field(probe, "codec_name"), "dvvideo");
  EXPECT_EQ(Field(probe, "nb_read_frames"), "30");
  EXPECT_EQ(Field(probe, "width"), "720");
  EXPECT_EQ(Field(probe, "height"), "480");
  EXPECT_EQ(Field(probe, "display_aspect_ratio"), "4:3");
  EXPECT_NEAR(std::stod(Field(probe, "duration").empty() ? "0" : Field(probe, "duration")), 1.001, 1e-6);

  std::vector<std::string> fromMxf = FrameHashes(RunTool("ffmpeg -nostdin -v error -i '" + path + "' -f framemd5 -", status));
  ASSERT_EQ(status, 0);
  std::vector<std::string> fromDv = FrameHashes(RunTool("ffmpeg -nostdin -v error -f dv -i '" + frames + "' -f framemd5 -", status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(fromDv.size(), 30u);
  EXPECT_EQ(fromMxf, fromDv);

  std::string profile = RunTool("mediainfo '--Inform=General;%Format%|%Format_Profile%' '" + path + "'", status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(profile.substr(0, profile.find_last_not_of("\r\n") + 1), "MXF|OP-Atom");
}

TEST_F(OpAtomEndToEnd, OneSecondOfTwentyFourBitMonoReadsAsTheSameSamples) {
  RequireTool("ffprobe");
  RequireTool("ffmpeg");
  // 48000 samples of a 997 Hz tone, little-endian 24-bit.
  Bytes pcm;
  for (int n = 0; n < 48000; ++n) {
    int32_t sample = int32_t(std::lround(0.5 * 8388607 * std::sin(2 * M_PI * 997 * n / 48000.0)));
    pcm.push_back(uint8_t(sample));
    pcm.push_back(uint8_t(sample >> 8));
    pcm.push_back(uint8_t(sample >> 16));
  }
  std::string path = fFolder + "/audio.mxf";
  OpAtomTestFile clip;
  auto parser = std::make_shared<StreamingAudioSource_EssenceSubParser>(48000, 24);
  ASSERT_EQ(clip.Open(path, parser, true), 0);
  // Blocks of one capture buffer each.
  for (size_t at = 0; at < pcm.size(); at += 4800 * 3) ASSERT_TRUE(clip.Write(&pcm[at], 4800 * 3));
  clip.Finish();
  EXPECT_TRUE(fReports.Errors().empty()) << fReports.Errors().front();

  int status;
  std::string probe = RunTool("ffprobe -v error -show_streams '" + path + "'", status);
  ASSERT_EQ(status, 0) << probe;
  EXPECT_EQ(Field(probe, "codec_name"), "pcm_s24le");
  EXPECT_EQ(Field(probe, "sample_rate"), "48000");
  EXPECT_EQ(Field(probe, "channels"), "1");
  EXPECT_EQ(Field(probe, "duration_ts"), "48000");
  std::string decoded = RunTool("ffmpeg -nostdin -v error -i '" + path + "' -f s24le -c:a pcm_s24le -", status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(decoded.size(), pcm.size());
  EXPECT_TRUE(decoded == std::string(pcm.begin(), pcm.end()));

  RequireTool("mediainfo");
  std::string general = RunTool("mediainfo '--Inform=General;%Format_Profile%' '" + path + "'", status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(general.substr(0, general.find_last_not_of("\r\n") + 1), "OP-Atom");
}

}  // namespace
