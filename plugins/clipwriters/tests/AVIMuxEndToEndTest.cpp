// The platform's AVI file writer fed as the capture pins feed it (frames
// stamped n x 333667, audio in 24576-frame buffers of 32-bit containers),
// then corrected by the AVI writer's pass: ffprobe, ffmpeg and mediainfo
// read the streams, every frame decodes to the frame pushed, and files past
// the part limit go on in 'AVIX' parts that ffprobe reads whole.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/dshow/aviwriter.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/AVIFileWriter.h"
#include "plugins/clipwriters/mxf/tests/Tools.h"
#include "plugins/clipwriters/tests/WriterTestSupport.h"
#include "platform/win32/machine_root.h"

namespace clipwriters_test {
namespace {

using platform::dshow::AviFileWriter;

constexpr uint32_t kFrameBytes = 720 * 486 * 2;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// WAVEFORMATEXTENSIBLE of 24 valid bits in 32-bit containers.
std::vector<uint8_t> WaveFormat(uint16_t channels, uint32_t rate, uint16_t container, uint16_t valid) {
  std::vector<uint8_t> w;
  auto le16 = [&](uint32_t v) { w.push_back(uint8_t(v)), w.push_back(uint8_t(v >> 8)); };
  auto le32 = [&](uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
  uint16_t align = uint16_t(channels * container / 8);
  le16(0xFFFE), le16(channels), le32(rate), le32(rate * align), le16(align), le16(container), le16(22);
  le16(valid), le32((1u << channels) - 1);
  // KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}
  const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  w.insert(w.end(), pcm, pcm + 16);
  return w;
}

// The first audio stream's format block and containers, as the tests' own
// RIFF reader reads them (fixtures/riff.py audio); its chunks' bytes into
// `raw` when given.
std::string AudioRecord(const std::string& file, const std::string& raw = {}) {
  int status;
  std::string out = RunTool("python3 '" + platform::testing::SourceDir() +
                                "/plugins/clipwriters/tests/fixtures/riff.py' audio '" + file + "'" +
                                (raw.empty() ? std::string() : " '" + raw + "'"),
                            status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

class AVIMuxEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireTool("ffmpeg");
    RequireTool("ffprobe");
    RequireTool("mediainfo");
    fFolder = platform::testing::MakeTempFolder("avimux");
    ASSERT_TRUE(MakeFolder(u"C:\\Capture"));
  }
  std::string Probe(const std::string& file) {
    int status;
    std::string out = RunTool("ffprobe -v error -count_frames -show_streams -show_format '" + file + "'", status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  std::string fFolder;
};

TEST_F(AVIMuxEndToEnd, ThreeHundredUYVYFramesWithStereoAudioThroughTheWriterReadBackExactly) {
  int status;
  std::string raw = fFolder + "/frames.uyvy";
  std::string out = RunTool("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=720x486:rate=30000/1001 -frames:v 300 "
                            "-pix_fmt uyvy422 -f rawvideo -y '" + raw + "'",
                            status);
  ASSERT_EQ(status, 0) << out;
  std::vector<uint8_t> frames = ReadAll(raw);
  ASSERT_EQ(frames.size(), 300u * kFrameBytes);

  // 10.01 s of audio: 480480 sample frames of two channels, 24 bits at
  // the top of each 32-bit sample as the library hands them.
  constexpr int kAudioFrames = 480480;
  SampleSource source;
  source.channels.resize(2);
  std::vector<uint8_t> pcm;
  for (int i = 0; i < kAudioFrames; ++i)
    for (int c = 0; c < 2; ++c) {
      int32_t s = int32_t(std::lround(0.3 * 8388607 * std::sin(2 * M_PI * (500 + 250 * c) * i / 48000.0))) * 256;
      // The library's low byte carries noise the file must not keep.
      source.channels[size_t(c)].push_back(s | 0x5A);
      for (int b = 0; b < 4; ++b) pcm.push_back(uint8_t(uint32_t(s) >> (8 * b)));
    }
  std::filesystem::create_directories(platform::MachineRoot() + "/drive_d");
  ASSERT_TRUE(MakeFolder(u"D:\\Capture"));
  auto writer = Orvanta::VideoFileWriter::Create(u"\\\\?\\D:\\Capture\\clip.avi", 29.97, true,
                                                 MakeFormat("2vuy", 720, 486, kFrameBytes), false, true, 48000, 2, 24);
  ASSERT_NE(dynamic_cast<Orvanta::AVIFileWriter*>(writer.get()), nullptr);
  auto* avi = static_cast<Orvanta::AVIFileWriter*>(writer.get());
  EXPECT_EQ(avi->GetFrameDuration(), 333667);
  EXPECT_EQ(avi->GetBlockAlign(), 8u);
  EXPECT_EQ(avi->GetAudioBufferSize(), 196608u);
  size_t done = 0;
  for (int n = 0; n < 300; ++n) {
    size_t next = size_t(n + 1) * 8008 / 5;
    source.position = done;
    writer->WriteAudio(&source, int32_t(next - done));
    done = next;
    writer->WriteVideoFrame(&frames[size_t(n) * kFrameBytes], kFrameBytes);
    EXPECT_FALSE(writer->IsFlushed());
  }
  ASSERT_EQ(done, size_t(kAudioFrames));
  writer.reset();

  std::string file = platform::HostPath(u"D:\\Capture\\clip.avi");
  std::string listing = Probe(file);
  std::vector<std::string> streams = StreamBlocks(listing);
  ASSERT_EQ(streams.size(), 2u) << listing;
  EXPECT_EQ(Field(streams[0], "codec_name"), "rawvideo");
  EXPECT_EQ(Field(streams[0], "pix_fmt"), "uyvy422");
  EXPECT_EQ(Field(streams[0], "codec_tag_string"), "UYVY");
  EXPECT_EQ(Field(streams[0], "r_frame_rate"), "30000/1001");
  EXPECT_EQ(Field(streams[0], "nb_read_frames"), "300");
  EXPECT_EQ(Field(streams[1], "sample_rate"), "48000");
  EXPECT_EQ(Field(streams[1], "channels"), "2");
  EXPECT_EQ(Field(FormatBlock(listing), "duration").substr(0, 5), "10.01");

  // Every frame decodes to the frame pushed.
  std::string decoded = RunTool("ffmpeg -nostdin -v error -i '" + file + "' -map 0:v -f framemd5 -", status);
  ASSERT_EQ(status, 0);
  std::string pushed = RunTool("ffmpeg -nostdin -v error -f rawvideo -pix_fmt uyvy422 -s 720x486 -r 30000/1001 -i '" +
                                   raw + "' -f framemd5 -",
                               status);
  ASSERT_EQ(status, 0);
  auto hashes = [](const std::string& text) {
    std::vector<std::string> h;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') h.push_back(line.substr(line.rfind(',') + 1));
    return h;
  };
  EXPECT_EQ(hashes(decoded).size(), 300u);
  EXPECT_TRUE(hashes(decoded) == hashes(pushed));
  // The audio as the file records it: 24 valid bits in 32-bit containers
  // (the pin's WAVEFORMATEXTENSIBLE, not a guess from the container size),
  // every low byte zero, the samples those pushed.
  const std::string sound = fFolder + "/sound.raw";
  EXPECT_EQ(AudioRecord(file, sound), "format 65534 2 48000 8 32 22 24 3\nsamples 960960 lowzero 960960\n");
  EXPECT_TRUE(ReadAll(sound) == pcm);
  EXPECT_EQ(RunTool("mediainfo '--Inform=Video;%Format%|%Width%|%Height%' '" + file + "'", status), "YUV|720|486\n");
  EXPECT_EQ(RunTool("mediainfo '--Inform=Audio;%Format%|%Channels%|%SamplingRate%' '" + file + "'", status),
            "PCM|2|48000\n");
  // The correction found room for the field chunk.
  std::vector<uint8_t> bytes = ReadAll(file);
  std::string text(bytes.begin(), bytes.begin() + 20000);
  size_t fiel = text.find("FIEL\x12");
  ASSERT_NE(fiel, std::string::npos);
  EXPECT_EQ(bytes[fiel + 14], 1);
  EXPECT_EQ(bytes[fiel + 18], 0);
}

TEST_F(AVIMuxEndToEnd, PastThePartLimitTheFileGoesOnInAVIXParts) {
  constexpr uint32_t kSmall = 64 * 48 * 2;
  AviFileWriter mux;
  int video = mux.AddVideoStream({0x59565955, 64, 48, 16, kSmall, 400000});
  int audio = mux.AddAudioStream(WaveFormat(2, 48000, 16, 16));
  mux.SetCompatibilityIndex(true);
  mux.SetPartLimit(200000);
  ASSERT_TRUE(mux.Open(u"C:\\Capture\\parts.avi"));
  std::vector<uint8_t> frame(kSmall), sound(1920 * 4);
  for (int n = 0; n < 250; ++n) {
    for (uint32_t i = 0; i < kSmall; ++i) frame[i] = uint8_t(n + i);
    ASSERT_TRUE(mux.Write(video, frame.data(), kSmall, int64_t(n) * 400000));
    ASSERT_TRUE(mux.Write(audio, sound.data(), uint32_t(sound.size()), int64_t(n) * 400000));
  }
  ASSERT_TRUE(mux.Close());
  std::vector<uint8_t> bytes = ReadAll(platform::HostPath(u"C:\\Capture\\parts.avi"));
  std::string text(bytes.begin(), bytes.end());
  size_t parts = 0;
  for (size_t at = text.find("AVIX"); at != std::string::npos; at = text.find("AVIX", at + 4)) ++parts;
  EXPECT_GE(parts, 15u);
  EXPECT_NE(text.find("ix00"), std::string::npos);
  EXPECT_NE(text.find("ix01"), std::string::npos);
  std::string listing = Probe(platform::HostPath(u"C:\\Capture\\parts.avi"));
  std::vector<std::string> streams = StreamBlocks(listing);
  ASSERT_EQ(streams.size(), 2u) << listing;
  EXPECT_EQ(Field(streams[0], "nb_read_frames"), "250");
  EXPECT_EQ(Field(streams[1], "nb_read_frames").empty(), false);
  EXPECT_EQ(Field(FormatBlock(listing), "duration").substr(0, 4), "10.0");
}

}  // namespace
}  // namespace clipwriters_test

namespace clipwriters_test {
namespace {

// The audio chunks' sizes, as the tests' own RIFF reader lists them.
std::vector<std::string> PacketSizes(const std::string& file) {
  int status;
  std::string out = RunTool("python3 '" + platform::testing::SourceDir() +
                                "/plugins/clipwriters/tests/fixtures/riff.py' list '" + file + "'",
                            status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> sizes;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("2 01wb ", 0) == 0 || line.rfind("2 00wb ", 0) == 0) sizes.push_back(line.substr(7));
  return sizes;
}

TEST(AVIAudioOnly, TheDVFamilyWithoutVideoRecordsOneAudioStreamInPinSizedBuffersAndIsNotCorrected) {
  RequireTool("ffprobe");
  ASSERT_TRUE(MakeFolder(u"C:\\Sound"));
  struct Row {
    uint32_t bits;
    std::vector<std::string> sizes;
    const char* codec;
    const char* record;
  } rows[] = {{24, {"196608", "196608", "8000"}, "pcm_s", "format 65534 2 48000 8 32 22 24 3\nsamples 100304 lowzero 100304\n"},
              {16, {"98304", "98304", "4000"}, "pcm_s16le", "format 65534 2 48000 4 16 22 16 3\nsamples 100304 lowzero 100304\n"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    std::u16string path = row.bits == 16 ? u"C:\\Sound\\a16.avi" : u"C:\\Sound\\a24.avi";
    SampleSource source;
    source.channels.assign(2, std::vector<int32_t>(2 * 24576 + 1000, 0x01020304));
    auto writer = Orvanta::VideoFileWriter::Create(path.c_str(), 29.97, false, MakeFormat("dvh5", 1440, 1080, 576000),
                                                   false, true, 48000, 2, row.bits);
    ASSERT_NE(dynamic_cast<Orvanta::AVIFileWriter*>(writer.get()), nullptr);
    EXPECT_FALSE(writer->CapturesVideo());
    writer->WriteAudio(&source, 2 * 24576 + 1000);
    std::vector<uint8_t> frame(576000);
    writer->WriteVideoFrame(frame.data(), 576000);  // no video stream: nothing
    writer.reset();
    std::string file = platform::HostPath(path);
    EXPECT_EQ(PacketSizes(file), row.sizes);
    int status;
    std::string listing = RunTool("ffprobe -v error -show_streams '" + file + "'", status);
    std::vector<std::string> streams = StreamBlocks(listing);
    ASSERT_EQ(streams.size(), 1u) << listing;
    EXPECT_EQ(Field(streams[0], "codec_name").rfind(row.codec, 0), 0u) << Field(streams[0], "codec_name");
    EXPECT_EQ(AudioRecord(file), row.record);
    std::vector<uint8_t> bytes = ReadAll(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("FIEL"), std::string::npos);
  }
}

TEST(AVIWriter, NoChannelsRecordsNoAudioStreamAndAFileThatCannotBeMadeReportsItsLoss) {
  RequireTool("ffprobe");
  ASSERT_TRUE(MakeFolder(u"C:\\Silent"));
  auto writer = Orvanta::VideoFileWriter::Create(u"C:\\Silent\\clip.avi", 25.0, true,
                                                 MakeFormat("2vuy", 64, 48, 64 * 48 * 2, true, false), false, true,
                                                 48000, 0, 16);
  std::vector<uint8_t> frame(64 * 48 * 2, 0x80);
  for (int n = 0; n < 10; ++n) writer->WriteVideoFrame(frame.data(), uint32_t(frame.size()));
  EXPECT_FALSE(writer->IsFlushed());
  writer.reset();
  int status;
  std::string file = platform::HostPath(u"C:\\Silent\\clip.avi");
  std::string listing = RunTool("ffprobe -v error -count_frames -show_streams '" + file + "'", status);
  std::vector<std::string> streams = StreamBlocks(listing);
  ASSERT_EQ(streams.size(), 1u) << listing;
  EXPECT_EQ(Field(streams[0], "codec_type"), "video");
  EXPECT_EQ(Field(streams[0], "r_frame_rate"), "25/1");
  EXPECT_EQ(Field(streams[0], "nb_read_frames"), "10");
  // Interlaced, bottom field first.
  std::vector<uint8_t> bytes = ReadAll(file);
  size_t fiel = std::string(bytes.begin(), bytes.end()).find("FIEL\x12");
  ASSERT_NE(fiel, std::string::npos);
  EXPECT_EQ(bytes[fiel + 14], 1);
  EXPECT_EQ(bytes[fiel + 18], 1);

  auto lost = Orvanta::VideoFileWriter::Create(u"C:\\NoSuchFolder\\clip.avi", 25.0, true,
                                               MakeFormat("2vuy", 64, 48, 64 * 48 * 2), true, true, 48000, 2, 16);
  EXPECT_TRUE(lost->IsFlushed());
  lost->WriteVideoFrame(frame.data(), uint32_t(frame.size()));
}

}  // namespace
}  // namespace clipwriters_test
