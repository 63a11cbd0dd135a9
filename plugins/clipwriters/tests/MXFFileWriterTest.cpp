// The MXF front end over a clip that records what it is handed: the clip's
// opening arguments, frames in blocks of 16 on the disk thread and the rest
// by the destructor, the pool running dry, audio cut into per-channel
// blocks of under a second, the drop of a call's audio for every channel
// alike, and failures that the recorder hears of through IsFlushed.
#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/power.h"
#include "plugins/clipwriters/MXFFileWriter.h"
#include "plugins/clipwriters/tests/WriterTestSupport.h"

namespace clipwriters_test {
namespace {

using Orvanta::MXFFileWriter;

constexpr uint32_t kDVFrame = 120000;

struct Capture {
  double frameRate = 29.97;
  bool progressive = false;
  bool captureAudio = true;
  uint32_t sampleRate = 48000;
  uint32_t channels = 2;
  uint32_t bits = 16;
  const WCHAR* path = u"C:\\Capture\\take 1.MXF";
};

class MXFFileWriterTest : public ::testing::Test {
 protected:
  std::unique_ptr<MXFFileWriter> Make(const Capture& capture, uint32_t frameSize = kDVFrame) {
    return std::make_unique<MXFFileWriter>(std::make_unique<RecordingClip>(fRecord), capture.path,
                                           capture.frameRate, true, MakeFormat("dvc ", 720, 480, frameSize),
                                           capture.progressive, capture.captureAudio, capture.sampleRate,
                                           capture.channels, capture.bits);
  }
  static std::vector<uint8_t> Frame(int n, uint32_t size = kDVFrame) {
    std::vector<uint8_t> frame(size);
    for (uint32_t i = 0; i < size; ++i) frame[i] = uint8_t(n * 7 + i);
    return frame;
  }
  // A source whose channel c carries sample values that tell channel and
  // index apart in every byte that reaches the file.
  static SampleSource Source(uint32_t channels, size_t samples) {
    SampleSource source;
    source.channels.resize(channels);
    for (uint32_t c = 0; c < channels; ++c)
      for (size_t i = 0; i < samples; ++i)
        source.channels[c].push_back(int32_t(uint32_t((c + 1) << 28 | (i * 2654435761u) >> 4)));
    return source;
  }
  static void Expected(const SampleSource& source, uint32_t c, size_t from, size_t count, uint32_t bits,
                       std::vector<uint8_t>& out) {
    for (size_t i = from; i < from + count; ++i) {
      uint32_t s = uint32_t(source.channels[c][i]);
      if (bits != 16) out.push_back(uint8_t(s >> 8));
      out.push_back(uint8_t(s >> 16));
      out.push_back(uint8_t(s >> 24));
    }
  }

  ClipRecord fRecord;
};

TEST_F(MXFFileWriterTest, OpensTheClipWithTheEditRateProductAndName) {
  struct Row {
    double rate;
    const char* editRate;
  } rows[] = {{29.97, "30000/1001"}, {23.976, "24000/1001"}, {59.94, "60000/1001"},
              {30.0, "30/1"},        {25.0, "25/1"},         {29.98, "30010/1001"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rate);
    Capture capture;
    capture.frameRate = row.rate;
    Make(capture);
    ASSERT_EQ(fRecord.openArgs.size(), 11u);
    EXPECT_EQ(fRecord.openArgs[6], row.editRate);
    EXPECT_EQ(fRecord.openArgs[10], row.editRate);
  }
  EXPECT_EQ(fRecord.openArgs[0], "C:\\Capture\\take 1.MXF");
  EXPECT_EQ(fRecord.openArgs[1], "ZARNVideo");
  EXPECT_EQ(fRecord.openArgs[2], "1.0");
  EXPECT_EQ(fRecord.openArgs[3], "take 1.MXF");
  EXPECT_EQ(fRecord.openArgs[4], std::to_string(0x64766320));
  EXPECT_EQ(fRecord.openArgs[5], "0");
  EXPECT_EQ(fRecord.openArgs[7], "2");
  EXPECT_EQ(fRecord.productUID, (std::vector<uint8_t>{0x3D, 0xBF, 0x75, 0xA8, 0xBC, 0xA1, 0x47, 0xD0, 0x93, 0x61,
                                                      0xD9, 0x2C, 0xF0, 0xFC, 0xF5, 0xC8}));
  EXPECT_EQ(fRecord.closes, int(std::size(rows)));

  Capture silent;
  silent.captureAudio = false;
  silent.progressive = true;
  Make(silent);
  EXPECT_EQ(fRecord.openArgs[5], "1");
  EXPECT_EQ(fRecord.openArgs[7], "0");
}

TEST_F(MXFFileWriterTest, ALongClipNameIsCutAt255BytesOnACharacterBoundary) {
  std::u16string path = u"C:\\Capture\\" + std::u16string(126, u'a') + std::u16string(100, u'\u00e9') + u".MXF";
  std::string name = MXFFileWriter::ClipName(path.c_str());
  // 126 + 2 x 64 bytes fit; the 65th two-byte character would cross 255.
  EXPECT_EQ(name.size(), 254u);
  EXPECT_EQ(name.substr(0, 126), std::string(126, 'a'));
  EXPECT_EQ(name.substr(252), "\xC3\xA9");
  EXPECT_EQ(MXFFileWriter::ClipName(u"D:\\x\\clip.MXF"), "clip.MXF");
}

TEST_F(MXFFileWriterTest, SixteenFramesGoOnTheDiskThreadAndTheLastFourWithTheDestructor) {
  auto writer = Make(Capture());
  for (int n = 0; n < 20; ++n) writer->WriteVideoFrame(Frame(n).data(), kDVFrame);
  EXPECT_FALSE(writer->IsFlushed());
  // The disk thread polls every 2 ms: the full block is its to write.
  for (long i = 0; i < 100000000 && fRecord.Bytes(-1).empty(); ++i) std::this_thread::yield();
  writer.reset();
  ASSERT_EQ(fRecord.writes.size(), 2u);
  EXPECT_EQ(fRecord.writes[0].bytes.size(), 16u * kDVFrame);
  EXPECT_FALSE(fRecord.writes[0].onCallingThread);
  EXPECT_EQ(fRecord.writes[1].bytes.size(), 4u * kDVFrame);
  EXPECT_TRUE(fRecord.writes[1].onCallingThread);
  std::vector<uint8_t> all;
  for (int n = 0; n < 20; ++n) {
    auto frame = Frame(n);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  EXPECT_TRUE(fRecord.Bytes(-1) == all);
  EXPECT_EQ(fRecord.closes, 1);
}

TEST_F(MXFFileWriterTest, WithEveryFrameBufferBusyIsFlushedAnswersTrueAndTheNextFrameIsDropped) {
  fRecord.Hold();
  auto writer = Make(Capture(), 1000);
  writer->WriteVideoFrame(Frame(0, 1000).data(), 1000);
  EXPECT_FALSE(writer->IsFlushed());
  for (int n = 1; n < 128; ++n) writer->WriteVideoFrame(Frame(n, 1000).data(), 1000);
  EXPECT_TRUE(writer->IsFlushed());
  writer->WriteVideoFrame(Frame(128, 1000).data(), 1000);
  // A frame longer than the format's is cut to the frame size.
  std::vector<uint8_t> tooLong(5000, 0xEE);
  writer->WriteVideoFrame(tooLong.data(), 5000);
  fRecord.Release();
  writer.reset();
  std::vector<uint8_t> all;
  for (int n = 0; n < 128; ++n) {
    auto frame = Frame(n, 1000);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  EXPECT_TRUE(fRecord.Bytes(-1) == all);
}

TEST_F(MXFFileWriterTest, SixteenBitAudioIsQueuedInBlocksOfUnderASecondCutAtTheSameSampleOnEveryChannel) {
  Capture capture;
  auto writer = Make(capture);
  EXPECT_EQ(writer->GetAudioBufferBytes(), 96000u);
  SampleSource source = Source(2, 200000);
  size_t done = 0;
  std::vector<size_t> shares;
  for (int n = 0; n < 100; ++n) {
    size_t next = size_t(n + 1) * 8008 / 5;
    shares.push_back(next - done);
    writer->WriteAudio(&source, int32_t(next - done));
    source.position = next;
    done = next;
  }
  writer.reset();
  EXPECT_EQ(shares[0], 1601u);
  EXPECT_EQ(shares[1], 1602u);
  // Blocks: as many whole shares as stay below 96000 bytes.
  size_t expectedBlock = 0, fill = 0;
  for (size_t share : shares) {
    if (fill + share * 2 >= 96000) {
      expectedBlock = fill;
      break;
    }
    fill += share * 2;
  }
  ASSERT_GE(fRecord.writes.size(), 6u);
  for (size_t i = 0; i + 1 < fRecord.writes.size(); i += 2) {
    EXPECT_EQ(fRecord.writes[i].channel, 0);
    EXPECT_EQ(fRecord.writes[i + 1].channel, 1);
    EXPECT_EQ(fRecord.writes[i].bytes.size(), fRecord.writes[i + 1].bytes.size());
    EXPECT_LT(fRecord.writes[i].bytes.size(), 96000u);
  }
  EXPECT_EQ(fRecord.writes[0].bytes.size(), expectedBlock);
  EXPECT_EQ(expectedBlock % 2, 0u);
  for (uint32_t c = 0; c < 2; ++c) {
    std::vector<uint8_t> expected;
    Expected(source, c, 0, done, 16, expected);
    EXPECT_TRUE(fRecord.Bytes(int32_t(c)) == expected) << c;
  }
}

TEST_F(MXFFileWriterTest, TwentyFourBitSamplesAreTheirThreeUpperBytesLowestFirst) {
  Capture capture;
  capture.bits = 24;
  capture.channels = 1;
  auto writer = Make(capture);
  EXPECT_EQ(writer->GetAudioBufferBytes(), 144000u);
  SampleSource source;
  source.channels = {{int32_t(0x12345678), int32_t(0x80FFEE00), -256}};
  writer->WriteAudio(&source, 3);
  writer.reset();
  EXPECT_EQ(fRecord.Bytes(0),
            (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xEE, 0xFF, 0x80, 0xFF, 0xFF, 0xFF}));

  Capture sixteen;
  sixteen.channels = 1;
  ClipRecord record;
  auto writer16 = std::make_unique<MXFFileWriter>(std::make_unique<RecordingClip>(record), sixteen.path, 29.97, true,
                                                  MakeFormat("dvc ", 720, 480, kDVFrame), false, true, 48000, 1, 16);
  writer16->WriteAudio(&source, 3);
  writer16.reset();
  EXPECT_EQ(record.Bytes(0), (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0x80, 0xFF, 0xFF}));
}

TEST_F(MXFFileWriterTest, AChannelWithoutSamplesIsSilentAndACallOfOverASecondGoesInPieces) {
  Capture capture;
  capture.channels = 2;
  auto writer = Make(capture);
  SampleSource source = Source(2, 100000);
  source.channels[1].clear();
  writer->WriteAudio(&source, 100000);
  writer.reset();
  std::vector<uint8_t> expected;
  Expected(source, 0, 0, 100000, 16, expected);
  EXPECT_TRUE(fRecord.Bytes(0) == expected);
  EXPECT_EQ(fRecord.Bytes(1), std::vector<uint8_t>(200000, 0));
  for (auto& write : fRecord.writes) EXPECT_LE(write.bytes.size(), 96000u);
}

TEST_F(MXFFileWriterTest, AudioWithNoFreeBufferIsDroppedForEveryChannelAndWhatTheyHeldStays) {
  fRecord.Hold();
  Capture capture;
  capture.channels = 6;
  auto writer = Make(capture);
  SampleSource source = Source(6, 48000 * 30);
  std::vector<std::pair<size_t, size_t>> accepted;
  size_t done = 0;
  int drops = 0;
  for (int n = 0; n < 30 * 30; ++n) {
    size_t next = size_t(n + 1) * 8008 / 5;
    source.position = done;
    writer->WriteAudio(&source, int32_t(next - done));
    if (writer->IsFlushed())
      ++drops;
    else
      accepted.emplace_back(done, next - done);
    done = next;
  }
  // 144 buffers make 24 blocks of six channels; the rest of the capture
  // found none.
  EXPECT_GT(drops, 0);
  EXPECT_FALSE(writer->IsFlushed());  // the drop is told once
  fRecord.Release();
  writer.reset();
  for (uint32_t c = 0; c < 6; ++c) {
    std::vector<uint8_t> expected;
    for (auto& [from, count] : accepted) Expected(source, c, from, count, 16, expected);
    EXPECT_TRUE(fRecord.Bytes(int32_t(c)) == expected) << c;
  }
}

TEST_F(MXFFileWriterTest, AClipThatDidNotOpenWritesNothingIsNotClosedAndReportsEveryFrameLost) {
  fRecord.openStatus = 6;
  auto writer = Make(Capture());
  EXPECT_FALSE(writer->ClipOpened());
  SampleSource source = Source(2, 2000);
  for (int n = 0; n < 40; ++n) {
    writer->WriteVideoFrame(Frame(n).data(), kDVFrame);
    writer->WriteAudio(&source, 1601);
    EXPECT_TRUE(writer->IsFlushed());
  }
  writer.reset();
  EXPECT_TRUE(fRecord.writes.empty());
  EXPECT_EQ(fRecord.closes, 0);
}

TEST_F(MXFFileWriterTest, AWriteTheClipRefusesIsReportedAndTheTimecodeIsPassedOn) {
  fRecord.failWrites = true;
  auto writer = Make(Capture());
  writer->SetStartTimecode(107892, true);
  for (int n = 0; n < 16; ++n) writer->WriteVideoFrame(Frame(n).data(), kDVFrame);
  // Whichever thread writes the block, the refusal shows.
  bool flushed = false;
  for (long i = 0; i < 100000000 && !flushed; ++i) {
    writer->WriteQueued();
    flushed = writer->IsFlushed();
    if (!flushed) std::this_thread::yield();
  }
  EXPECT_TRUE(flushed);
  writer.reset();
  EXPECT_EQ(fRecord.timecodes, (std::vector<std::pair<int64_t, bool>>{{107892, true}}));
}

TEST_F(MXFFileWriterTest, KeepsTheSystemAwakeWhileItExists) {
  platform::ClearRecordedExecutionStates();
  auto writer = Make(Capture());
  EXPECT_EQ(platform::RecordedExecutionStates(), std::vector<EXECUTION_STATE>{0x80000043u});
  writer.reset();
  EXPECT_EQ(platform::RecordedExecutionStates(), (std::vector<EXECUTION_STATE>{0x80000043u, 0x80000000u}));
}

}  // namespace
}  // namespace clipwriters_test
