// The factory: which writer each four-character code gets, the plain form
// of long paths, the keep-awake request over a writer's life, and a DV50
// capture written through the MXF front end into a clip that ffprobe,
// ffmpeg and mediainfo read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/power.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/AVIFileWriter.h"
#include "plugins/clipwriters/MXFFileWriter.h"
#include "plugins/clipwriters/mxf/tests/Tools.h"
#include "plugins/clipwriters/tests/WriterTestSupport.h"

namespace clipwriters_test {
namespace {

using Orvanta::AVIFileWriter;
using Orvanta::MXFFileWriter;
using Orvanta::VideoFileWriter;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(VideoFileWriterFactory, TheCodeChoosesTheWriter) {
  ASSERT_TRUE(MakeFolder(u"C:\\Capture"));
  ASSERT_TRUE(MakeFolder(u"C:\\Capture\\Factory"));
  struct Row {
    const char* code;
    bool captureVideo;
    enum { kNone, kAVI, kMXF } writer;
    bool videoRecorded;
  } rows[] = {
      {"2vuy", true, Row::kAVI, true},  {"v210", true, Row::kAVI, true},  {"2vuy", false, Row::kAVI, false},
      {"dv5n", true, Row::kMXF, true},  {"dv5p", true, Row::kMXF, true},  {"dvc ", true, Row::kMXF, true},
      {"dvh5", true, Row::kMXF, true},  {"dvh6", true, Row::kMXF, true},  {"dvhp", true, Row::kMXF, true},
      {"dvhq", true, Row::kMXF, true},  {"dvpp", true, Row::kMXF, true},  {"dvh5", false, Row::kAVI, false},
      {"dvpp", false, Row::kAVI, false}, {"dvh2", true, Row::kNone, false}, {"dvh2", false, Row::kNone, false},
      {"yuvs", true, Row::kNone, false},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.code) + (row.captureVideo ? " video" : " audio only"));
    char text[5] = {row.code[0], row.code[1], row.code[2], row.code[3], 0};
    std::u16string path = u"C:\\Capture\\Factory\\take" + std::u16string(1, char16_t(u'a' + n++)) + u".MXF";
    auto writer = VideoFileWriter::Create(path.c_str(), 25.0, row.captureVideo,
                                          MakeFormat(reinterpret_cast<const char(&)[5]>(text), 720, 576, 144000),
                                          false, true, 48000, 2, 16);
    switch (row.writer) {
      case Row::kNone:
        EXPECT_EQ(writer, nullptr);
        break;
      case Row::kAVI:
        ASSERT_NE(dynamic_cast<AVIFileWriter*>(writer.get()), nullptr);
        EXPECT_EQ(writer->CapturesVideo(), row.videoRecorded);
        EXPECT_TRUE(writer->IsOpen());
        break;
      case Row::kMXF:
        ASSERT_NE(dynamic_cast<MXFFileWriter*>(writer.get()), nullptr);
        EXPECT_TRUE(writer->CapturesVideo());
        EXPECT_FALSE(writer->IsOpen());
        break;
    }
    if (writer) {
      EXPECT_EQ(writer->GetSampleRate(), 48000u);
      EXPECT_EQ(writer->GetChannelCount(), 2u);
      EXPECT_EQ(writer->GetBitsPerSample(), 16u);
    }
  }
}

TEST(VideoFileWriterFactory, LongPathsAreUsedInTheirPlainForm) {
  struct Row {
    const char16_t* path;
    const char16_t* plain;
  } rows[] = {
      {u"\\\\?\\D:\\Capture\\clip.avi", u"D:\\Capture\\clip.avi"},
      {u"\\\\?\\UNC\\server\\share\\x", u"\\\\server\\share\\x"},
      {u"D:\\Capture\\clip.avi", u"D:\\Capture\\clip.avi"},
      {u"\\\\server\\share\\x", u"\\\\server\\share\\x"},
  };
  for (const Row& row : rows) EXPECT_EQ(VideoFileWriter::PlainPath(row.path), row.plain);
}

TEST(VideoFileWriterFactory, EveryWriterKeepsTheSystemAwakeWhileItExists) {
  ASSERT_TRUE(MakeFolder(u"C:\\Awake"));
  for (const char* code : {"2vuy", "dvc "}) {
    SCOPED_TRACE(code);
    char text[5] = {code[0], code[1], code[2], code[3], 0};
    platform::ClearRecordedExecutionStates();
    auto writer = VideoFileWriter::Create(code[0] == '2' ? u"C:\\Awake\\clip.avi" : u"C:\\Awake\\clip.MXF", 29.97, true,
                                          MakeFormat(reinterpret_cast<const char(&)[5]>(text), 720, 480, 120000),
                                          false, true, 48000, 2, 16);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(platform::RecordedExecutionStates(), std::vector<EXECUTION_STATE>{0x80000043u});
    writer.reset();
    EXPECT_EQ(platform::RecordedExecutionStates(), (std::vector<EXECUTION_STATE>{0x80000043u, 0x80000000u}));
  }
}

class MXFCaptureEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireTool("ffmpeg");
    RequireTool("ffprobe");
    RequireTool("mediainfo");
    fFolder = platform::testing::MakeTempFolder("mxfcapture");
  }
  std::string fFolder;
};

TEST_F(MXFCaptureEndToEnd, ADV50CaptureThroughTheFactoryIsAClipThatTheToolsRead) {
  int status;
  std::string frames = fFolder + "/frames.dv";
  std::string out = RunTool("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=720x576:rate=25 -frames:v 20 "
                            "-c:v dvvideo -pix_fmt yuv422p -f rawvideo -y '" + frames + "'",
                            status);
  ASSERT_EQ(status, 0) << out;
  std::vector<uint8_t> dv = ReadFile(frames);
  ASSERT_EQ(dv.size(), 20u * 288000u);
  // A second drive of the machine: its folder is made on the host.
  std::filesystem::create_directories(platform::MachineRoot() + "/drive_d");
  ASSERT_TRUE(MakeFolder(u"D:\\Capture"));

  SampleSource source;
  source.channels.resize(2);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 20 * 1920; ++i)
      source.channels[size_t(c)].push_back(
          int32_t(std::lround(0.25 * 8388607 * std::sin(2 * M_PI * (440 + 220 * c) * i / 48000.0))) * 256);

  auto writer = VideoFileWriter::Create(u"\\\\?\\D:\\Capture\\clip.MXF", 25.0, true,
                                        MakeFormat("dv5p", 720, 576, 288000, false, false), false, true, 48000, 2,
                                        24);
  ASSERT_NE(dynamic_cast<MXFFileWriter*>(writer.get()), nullptr);
  ASSERT_TRUE(static_cast<MXFFileWriter*>(writer.get())->ClipOpened());
  writer->SetStartTimecode(90000, false);
  for (int n = 0; n < 20; ++n) {
    source.position = size_t(n) * 1920;
    writer->WriteAudio(&source, 1920);
    writer->WriteVideoFrame(&dv[size_t(n) * 288000], 288000);
    EXPECT_FALSE(writer->IsFlushed());
  }
  writer.reset();

  std::string video = platform::HostPath(u"D:\\Capture\\clip.MXF");
  std::string listing = RunTool("ffprobe -v error -count_frames -show_streams -show_format '" + video + "'", status);
  ASSERT_EQ(status, 0) << listing;
  EXPECT_EQ(Field(FormatBlock(listing), "TAG:timecode"), "01:00:00:00");
  bool found = false;
  for (const std::string& stream : StreamBlocks(listing))
    if (Field(stream, "codec_name") == "dvvideo") {
      found = true;
      EXPECT_EQ(Field(stream, "nb_read_frames"), "20");
    }
  EXPECT_TRUE(found) << listing;
  EXPECT_EQ(RunTool("mediainfo '--Inform=Video;%Format%' '" + video + "'", status), "DV\n");

  for (int c = 0; c < 2; ++c) {
    std::string audio = platform::HostPath(c == 0 ? u"D:\\Capture\\clip00.MXF" : u"D:\\Capture\\clip01.MXF");
    SCOPED_TRACE(audio);
    std::string decoded = RunTool("ffmpeg -nostdin -v error -i '" + audio + "' -f s24le -c:a pcm_s24le -", status);
    ASSERT_EQ(status, 0);
    std::string expected;
    for (int32_t s : source.channels[size_t(c)]) {
      expected.push_back(char(uint32_t(s) >> 8));
      expected.push_back(char(uint32_t(s) >> 16));
      expected.push_back(char(uint32_t(s) >> 24));
    }
    EXPECT_TRUE(decoded == expected) << decoded.size() << " bytes decoded";
    EXPECT_EQ(RunTool("mediainfo '--Inform=Audio;%Format%|%SamplingRate%' '" + audio + "'", status), "PCM|48000\n");
  }
}

TEST_F(MXFCaptureEndToEnd, AClipThatCannotOpenLeavesNothingOnDiskAndReportsItsLoss) {
  std::vector<uint8_t> frame(288000, 0x11);
  auto writer = VideoFileWriter::Create(u"C:\\NoSuchFolder\\clip.MXF", 25.0, true,
                                        MakeFormat("dv5p", 720, 576, 288000, false, false), false, true, 48000, 2, 24);
  ASSERT_NE(dynamic_cast<MXFFileWriter*>(writer.get()), nullptr);
  EXPECT_FALSE(static_cast<MXFFileWriter*>(writer.get())->ClipOpened());
  SampleSource source;
  source.channels.assign(2, std::vector<int32_t>(1920, 1 << 16));
  for (int n = 0; n < 20; ++n) {
    writer->WriteAudio(&source, 1920);
    writer->WriteVideoFrame(frame.data(), 288000);
    EXPECT_TRUE(writer->IsFlushed());
  }
  writer.reset();
  EXPECT_EQ(GetFileAttributesW(u"C:\\NoSuchFolder"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\NoSuchFolder\\clip.MXF"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MXFCaptureEndToEnd, AudioCapturedWithNoChannelsMakesNoAudioFile) {
  ASSERT_TRUE(MakeFolder(u"C:\\Mute"));
  std::vector<uint8_t> frame(288000, 0);
  auto writer = VideoFileWriter::Create(u"C:\\Mute\\clip.MXF", 25.0, true,
                                        MakeFormat("dv5p", 720, 576, 288000, false, false), false, true, 48000, 0, 24);
  ASSERT_NE(writer, nullptr);
  SampleSource source;
  source.channels.resize(2, std::vector<int32_t>(1920, 5));
  writer->WriteAudio(&source, 1920);
  writer.reset();
  EXPECT_FALSE(platform::HostPath(u"C:\\Mute\\clip.MXF").empty());
  std::ifstream video(platform::HostPath(u"C:\\Mute\\clip.MXF"));
  EXPECT_TRUE(video.good());
  std::ifstream audio(platform::HostPath(u"C:\\Mute\\clip00.MXF"));
  EXPECT_FALSE(audio.good());
}

}  // namespace
}  // namespace clipwriters_test

namespace clipwriters_test {
namespace {

// A capture over an old clip of the same name: while the new one is written
// (the moment a kill of the program would leave), the old clip is whole and
// in its place and the new one stands under its ".partial" name; once the
// capture ends the new clip has taken the name, whole (ffprobe counts its
// frames), and nothing partial is left. An AVI file, an MXF clip's files
// side by side, and a P2 clip with its XML.
class CaptureOverAnOldClip : public MXFCaptureEndToEnd {
 protected:
  struct Kind {
    const char* name;
    const char16_t* path;  // the clip's video file
    const char16_t* xml;   // its clip XML (P2), or null
    const char code[5];
    long width, height;
    unsigned long frameBytes;
  };

  // Frames of one flat value each: the old clip's and the new one's differ.
  std::unique_ptr<VideoFileWriter> Start(const Kind& kind) {
    const VideoFormat format = std::string(kind.code) == "2vuy"
                                   ? MakeFormat("2vuy", kind.width, kind.height, kind.frameBytes)
                                   : MakeFormat("dv5p", kind.width, kind.height, kind.frameBytes, false, false);
    return VideoFileWriter::Create(kind.path, 25.0, true, format, false, false, 48000, 0, 16);
  }
  void Write(VideoFileWriter& writer, const Kind& kind, int frames, uint8_t value) {
    std::vector<uint8_t> frame(kind.frameBytes, value);
    if (std::string(kind.code) != "2vuy") frame = fDvFrame;
    for (int n = 0; n < frames; ++n) writer.WriteVideoFrame(frame.data(), uint32_t(frame.size()));
    if (auto* avi = dynamic_cast<AVIFileWriter*>(&writer))
      if (Orvanta::VideoCapturePin* pin = avi->GetCapture().GetVideoPin()) pin->WaitForBuffers();
  }
  std::string Frames(const char16_t* path) {
    int status = 0;
    const std::string listing = RunTool(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
            platform::HostPath(path) + "'",
        status);
    return status == 0 ? listing : "ffprobe failed: " + listing;
  }
  std::vector<uint8_t> fDvFrame;
};

TEST_F(CaptureOverAnOldClip, KeepsTheOldClipUntilTheNewOneIsWholeAndLeavesNothingPartial) {
  int status = 0;
  const std::string dvFile = fFolder + "/frame.dv";
  const std::string made = RunTool("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=720x576:rate=25 -frames:v 1 "
                                   "-c:v dvvideo -pix_fmt yuv422p -f rawvideo -y '" + dvFile + "'",
                                   status);
  ASSERT_EQ(status, 0) << made;
  fDvFrame = ReadFile(dvFile);
  ASSERT_EQ(fDvFrame.size(), 288000u);
  ASSERT_TRUE(MakeFolder(u"C:\\Over"));
  ASSERT_TRUE(MakeFolder(u"C:\\Over\\CARD"));
  ASSERT_TRUE(MakeFolder(u"C:\\Over\\CARD\\VIDEO"));
  const Kind kinds[] = {
      {"AVI", u"C:\\Over\\clip.avi", nullptr, "2vuy", 720, 576, 720 * 576 * 2},
      {"MXF", u"C:\\Over\\clip.MXF", nullptr, "dv5p", 720, 576, 288000},
      {"P2", u"C:\\Over\\CARD\\VIDEO\\0001AB.MXF", u"C:\\Over\\CARD\\CLIP\\0001AB.XML", "dv5p", 720, 576, 288000},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string video = platform::HostPath(kind.path);
    const std::string partial = video + ".partial";
    {
      auto old = Start(kind);
      ASSERT_NE(old, nullptr);
      if (auto* mxf = dynamic_cast<MXFFileWriter*>(old.get())) ASSERT_TRUE(mxf->ClipOpened());
      Write(*old, kind, 5, 0x40);
    }
    ASSERT_EQ(Frames(kind.path), "5\n");
    const std::vector<uint8_t> oldVideo = ReadFile(video);
    const std::vector<uint8_t> oldXml = kind.xml ? ReadFile(platform::HostPath(kind.xml)) : std::vector<uint8_t>{};
    EXPECT_FALSE(std::filesystem::exists(partial));

    auto writer = Start(kind);
    ASSERT_NE(writer, nullptr);
    Write(*writer, kind, 8, 0xA0);
    // Where a kill now would leave the disk.
    EXPECT_TRUE(ReadFile(video) == oldVideo) << "the old clip was touched while the new one was written";
    EXPECT_EQ(Frames(kind.path), "5\n");
    if (kind.xml) {
      EXPECT_TRUE(ReadFile(platform::HostPath(kind.xml)) == oldXml) << "the old clip's XML was touched";
      EXPECT_NE(std::string(oldXml.begin(), oldXml.end()).find("<Duration>5</Duration>"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::exists(partial)) << "the new clip is marked incomplete";
    writer.reset();

    EXPECT_EQ(Frames(kind.path), "8\n");
    EXPECT_FALSE(std::filesystem::exists(partial));
    if (kind.xml) {
      const std::vector<uint8_t> xml = ReadFile(platform::HostPath(kind.xml));
      EXPECT_NE(std::string(xml.begin(), xml.end()).find("<Duration>8</Duration>"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace clipwriters_test
