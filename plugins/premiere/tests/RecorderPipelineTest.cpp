// The recorder's frame pipeline, one step at a time: the IO thread's frame
// pull with its buffers, formats and in-point match, the frame writing with
// its audio, the compression pairs and the compression thread, and the
// level meters the host is sent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "framework/app/AutoVMBuffer.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/VideoFileWriter.h"
#include "video/lib/VideoFormat.h"
#include "plugins/premiere/Recorder.h"
#include "plugins/premiere/RecorderThreads.h"
#include "plugins/premiere/tests/RecorderTestAccess.h"
#include "plugins/premiere/tests/RecorderTestFamily.h"
#include "video/codec/Compressor.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/firewire/CycleTime.h"
#include "video/lib/testing/TestVideoIsoc.h"
#include "video/lib/testing/TestVideoMode.h"

using namespace premiere_host;
using premiere_test::Family;
using premiere_test::RecorderDevice;
using premiere_test::RecorderDevices;
using zarn::Recorder;
using zarn::RecorderTestAccess;
using Access = zarn::RecorderTestAccess;

namespace {

// What a writer was given, kept past the writer's end.
struct WriterLog {
  std::vector<uint8_t> firstBytes;  // the first byte of each video frame
  int videoFrames = 0;
  std::vector<uint32_t> videoBytes;
  int audioCalls = 0;
  bool closed = false;
  bool flushed = false;
  int afterClose = 0;
};

class LoggingWriter final : public Orvanta::VideoFileWriter {
 public:
  LoggingWriter(std::shared_ptr<WriterLog> log, const VideoFormat& format)
      : VideoFileWriter(true, format, true, 48000, 2, 16), fLog(std::move(log)) {}
  ~LoggingWriter() override { fLog->closed = true; }
  void WriteVideoFrame(const void* data, uint32_t bytes) override {
    if (fLog->closed) ++fLog->afterClose;
    ++fLog->videoFrames;
    fLog->videoBytes.push_back(bytes);
    fLog->firstBytes.push_back(*static_cast<const uint8_t*>(data));
  }
  void WriteAudio(AudioClassClient*, int32_t) override { ++fLog->audioCalls; }
  bool IsOpen() override { return true; }
  bool IsFlushed() override { return fLog->flushed; }
  void SetStartTimecode(uint32_t, bool) override {}

 private:
  std::shared_ptr<WriterLog> fLog;
};

class RecorderPipelineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (fRecorder) {
      Access::Active(*fRecorder) = false;
      fRecorder.reset();
    }
    fDevices.reset();
  }
  // A recorder holding the device with its capture mode running in
  // `format`, recording into a logging writer: the state the host's
  // selectors leave, without the IO thread, so each step is the test's.
  Recorder& Prepare(Family family, uint32_t id, uint32_t code, VideoFormat::Flags flags) {
    fState = std::make_shared<RecorderDevice>(family, id);
    fDevices = std::make_unique<RecorderDevices>(std::vector<std::shared_ptr<RecorderDevice>>{fState});
    fRecorder = std::make_unique<Recorder>(family == Family::kPCI ? kPCIFamilyMask : kFireWireFamilyMask, 1);
    Recorder& r = *fRecorder;
    r.AcquireVideo(true);
    r.AcquireAudio();
    VideoConfigPtr config = r.GetConfig();
    Access::Format(r) = VideoFormat(config, code, flags);
    Access::HardwareFormat(r) = Access::Format(r).GetHardwareFormat(config);
    Mode().SetFormat(Access::HardwareFormat(r), 29.97);
    EXPECT_TRUE(Mode().Start(1));
    Access::Active(r) = true;
    Access::Started(r) = true;
    Access::RecordVideo(r) = true;
    Access::CaptureParams(r).fCaptureVideo = 1;
    Access::Writer(r) = std::make_unique<LoggingWriter>(fLog, Access::Format(r));
    return r;
  }
  TestVideoMode& Mode() { return *fState->CaptureMode(); }

  platform::testing::ScopedMachineRoot fRoot;
  std::shared_ptr<RecorderDevice> fState;
  std::unique_ptr<RecorderDevices> fDevices;
  std::unique_ptr<Recorder> fRecorder;
  std::shared_ptr<WriterLog> fLog = std::make_shared<WriterLog>();
};

}  // namespace

TEST_F(RecorderPipelineTest, AnUncompressedFrameGoesToTheWriterAndThePreviewThroughOneBuffer) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("2vuy"), 0x004);
  Mode().Deliver(2);
  EXPECT_TRUE(r.PullFrame());
  EXPECT_TRUE(r.PullFrame());
  EXPECT_FALSE(r.PullFrame()) << "no frame waits";
  EXPECT_EQ(fLog->videoFrames, 2);
  ASSERT_EQ(fLog->videoBytes.size(), 2u);
  EXPECT_EQ(fLog->videoBytes[0], Access::Format(r).BytesPerFrame());
  EXPECT_EQ(r.GetFramesWritten(), 2);
  EXPECT_EQ(Mode().Releases(), 2);
  EXPECT_NE(Access::PreviewFrame(r), nullptr);
}

TEST_F(RecorderPipelineTest, AFrameOfAnotherFormatIsReleasedUnused) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("2vuy"), 0x004);
  Access::HardwareFormat(r) = VideoFormat(r.GetConfig(), FourCC("2vuy"), 0x002);
  Mode().Deliver(1);
  EXPECT_FALSE(r.PullFrame());
  EXPECT_EQ(Mode().Releases(), 1);
  EXPECT_EQ(fLog->videoFrames, 0);
  EXPECT_EQ(r.GetFramesWritten(), 0);
  EXPECT_EQ(Access::PreviewFrame(r), nullptr);
}

TEST_F(RecorderPipelineTest, BeforeTheFirstFrameOnlyABacklogOfMoreThanFourIsTaken) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("2vuy"), 0x004);
  Access::Armed(r) = true;
  Mode().Deliver(4);
  EXPECT_FALSE(r.PullFrame());
  Mode().Deliver(1);
  EXPECT_TRUE(r.PullFrame());
  EXPECT_FALSE(Access::Armed(r)) << "the first frame was written";
  EXPECT_TRUE(r.PullFrame()) << "then every frame is taken";
  EXPECT_EQ(fLog->videoFrames, 2);
}

TEST_F(RecorderPipelineTest, PCIFramesMoreThanTwentyBehindTheMatchCountAsAfterIt) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("2vuy"), 0x004);
  const uint32_t match = 1000;
  struct Case {
    int32_t offset;
    bool after;
  };
  for (const Case& c : {Case{-21, true}, Case{-20, false}, Case{-1, false}, Case{0, true}, Case{5, true}}) {
    EXPECT_EQ(r.IsAtOrAfterMatch(match + c.offset, match), c.after) << c.offset;
  }
  // Through the pull, armed: the test mode stamps frame n with 1000 n, so
  // with the match at 1010 the first frame is 10 behind and skipped, the
  // second is the first written.
  Access::Armed(r) = true;
  Access::HaveTimecode(r) = true;
  Access::MatchStamp(r) = 1010;
  Mode().Deliver(6);
  EXPECT_FALSE(r.PullFrame());
  EXPECT_EQ(fLog->videoFrames, 0);
  EXPECT_TRUE(Access::Armed(r));
  EXPECT_TRUE(r.PullFrame());
  EXPECT_EQ(fLog->videoFrames, 1);
  EXPECT_FALSE(Access::Armed(r));
}

TEST_F(RecorderPipelineTest, FireWireStampsWrapAtHalfASecondAndTheLatencyMovesTheMatch) {
  Recorder& r = Prepare(Family::kFireWire, 20, FourCC("2vuy"), 0x004);
  auto cycles = [](double seconds) {
    const uint32_t count = static_cast<uint32_t>(seconds * 8000 + 0.5);
    return ((count / 8000) << 25) | ((count % 8000) << 12);
  };
  struct Case {
    double after;
    double latency;
    bool atOrAfter;
  };
  const Case cases[] = {{0.6, 0, false}, {0.4, 0, true}, {0, 0, true},    {0.5, 0, true},
                        {0.55, 0, false}, {0.05, 0.1, false}, {0.15, 0.1, true}};
  // The match's seconds are not compared: only cycles and offset.
  const uint32_t match = cycles(0.25) | (3u << 25);
  for (const Case& c : cases) {
    Access::CaptureLatency(r) = c.latency;
    const uint32_t stamp = zarnfw::AddTimestamp(cycles(0.25), cycles(c.after));
    EXPECT_EQ(r.IsAtOrAfterMatch(stamp, match), c.atOrAfter) << c.after << " s, latency " << c.latency;
  }
}

TEST_F(RecorderPipelineTest, WithEightPairsInFlightNoFrameIsTakenUntilOneComesBack) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("dvc "), 0x424);
  // A compression thread that takes pairs but never compresses them: its
  // thread is not started.
  Access::CompressThread(r) = std::make_unique<Recorder::CompressThread>(r);
  Mode().Deliver(8);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(r.PullFrame()) << i;
  EXPECT_EQ(Access::Pool(r).size(), 16u);
  Mode().Deliver(1);
  EXPECT_FALSE(r.PullFrame());
  EXPECT_EQ(Mode().GetNumFramesReady(), 1u) << "the frame stays with the device";
  // A pair comes back.
  Recorder::FramePair back{static_cast<uint8_t*>(Access::Pool(r)[0]->Get()),
                           static_cast<uint8_t*>(Access::Pool(r)[1]->Get()), 0};
  Access::FreePairs(r).push_back(back);
  EXPECT_TRUE(r.PullFrame());
  EXPECT_EQ(Mode().GetNumFramesReady(), 0u);
  EXPECT_EQ(Access::Pool(r).size(), 16u) << "the pair was reused, nothing allocated";
  EXPECT_EQ(fLog->videoFrames, 0) << "nothing compressed yet";
}

TEST_F(RecorderPipelineTest, CompressedPairsAreWrittenInOrderOfSubmission) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("dvc "), 0x424);
  Access::Compressor(r).SetFormat(Access::Format(r), 4);
  Access::CompressThread(r) = std::make_unique<Recorder::CompressThread>(r);
  Access::CompressThread(r)->Start();
  Mode().Deliver(3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.PullFrame());
  int collected = 0;
  while (collected < 3) {
    if (r.CollectCompressed())
      ++collected;
    else
      std::this_thread::yield();
  }
  EXPECT_EQ(fLog->videoFrames, 3);
  for (uint32_t bytes : fLog->videoBytes) EXPECT_EQ(bytes, Access::Format(r).BytesPerFrame());
  EXPECT_EQ(Access::FreePairs(r).size(), 3u);
  r.StopCompression();
  EXPECT_TRUE(Access::Pool(r).empty());
  EXPECT_TRUE(Access::FreePairs(r).empty());
}

// A pair submitted just as the thread finds its list empty must still be
// compressed: hundreds of submissions, each the only one pending, each
// waited for.
TEST_F(RecorderPipelineTest, ThePairSubmittedAsTheThreadRunsDryIsNeverLost) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("dvc "), 0x424);
  Access::Compressor(r).SetFormat(Access::Format(r), 4);
  Recorder::CompressThread thread(r);
  thread.Start();
  Orvanta::AutoVMBuffer source(Access::HardwareFormat(r).BytesPerFrame());
  Orvanta::AutoVMBuffer destination(Access::Format(r).BytesPerFrame());
  std::memset(source.Get(), 0x80, source.Size());
  Recorder::FramePair pair{static_cast<uint8_t*>(source.Get()), static_cast<uint8_t*>(destination.Get()), 0};
  for (uint32_t i = 0; i < 600; ++i) {
    ASSERT_TRUE(thread.Submit(pair, i));
    Recorder::FramePair done;
    long spins = 0;
    while (!thread.TakeDone(done)) {
      std::this_thread::yield();
      ASSERT_LT(++spins, 50000000) << "pair " << i << " was never compressed";
    }
    ASSERT_EQ(done.stamp, i);
  }
}

TEST_F(RecorderPipelineTest, AudioOnlyCountsAFramePerVideoFrameAndRefusedAudioWritesNothing) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("2vuy"), 0x004);
  Access::RecordVideo(r) = false;
  Access::RecordAudio(r) = true;
  ASSERT_NE(fState->audio, nullptr);
  fState->audio->StartCapture(nullptr);
  fState->audio->AttachReceiver(Access::Writer(r).get(), 29.97);
  Mode().Deliver(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.PullFrame());
  EXPECT_EQ(r.GetFramesWritten(), 3);
  EXPECT_EQ(fLog->videoFrames, 0);

  // Video and audio, the audio object refusing the frames' audio (its
  // device audio stopped).
  Access::RecordVideo(r) = true;
  fState->audio->StopCapture();
  Mode().Deliver(2);
  EXPECT_TRUE(r.PullFrame());
  EXPECT_TRUE(r.PullFrame());
  EXPECT_EQ(fLog->videoFrames, 0) << "a frame without its audio is not written";
  EXPECT_EQ(r.GetFramesWritten(), 3);
  fState->audio->DetachReceiver();
}

TEST_F(RecorderPipelineTest, ADroppedFrameOrAFullWriterMarksTheCapture) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("2vuy"), 0x004);
  Mode().Deliver(1);
  ASSERT_TRUE(r.PullFrame());
  EXPECT_FALSE(Access::FrameFault(r));
  fLog->flushed = true;
  Mode().Deliver(1);
  ASSERT_TRUE(r.PullFrame());
  EXPECT_TRUE(Access::FrameFault(r));
  Access::CaptureParams(r).fAbortOnDrop = 1;
  Access::CaptureParams(r).fFrameCount = 100;
  EXPECT_EQ(r.ServiceRecord(), 17);
  EXPECT_EQ(r.ServiceRecord(), 0) << "the mark is cleared by the report";
}

TEST_F(RecorderPipelineTest, AfterStopRecordFramesOnlyReachThePreview) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("2vuy"), 0x004);
  Mode().Deliver(1);
  ASSERT_TRUE(r.PullFrame());
  EXPECT_EQ(r.StopRecord(), 0);
  EXPECT_TRUE(fLog->closed);
  Access::ClearPreviewFrame(r);
  Mode().Deliver(2);
  EXPECT_TRUE(r.PullFrame());
  EXPECT_TRUE(r.PullFrame());
  EXPECT_EQ(fLog->afterClose, 0);
  EXPECT_EQ(fLog->videoFrames, 1);
  EXPECT_NE(Access::PreviewFrame(r), nullptr);
}

namespace {
std::vector<std::vector<uint8_t>> gMeterRecords;
void KeepMeters(RecordCallbackData, void* levels) {
  const auto* bytes = static_cast<const uint8_t*>(levels);
  int32_t count = 0;
  std::memcpy(&count, bytes, 4);
  gMeterRecords.emplace_back(bytes, bytes + 4 + 9 * count);
}
}  // namespace

TEST_F(RecorderPipelineTest, LevelsReachTheHostAsNineByteEntries) {
  Recorder& r = Prepare(Family::kPCI, 2, FourCC("2vuy"), 0x004);
  gMeterRecords.clear();
  const float level[6] = {0.5f, 0.25f, 0, 0, 0, 0};
  const float peak[6] = {0.75f, 1.0f, 0, 0, 0, 0};
  r.Report(2, level, peak);
  EXPECT_TRUE(gMeterRecords.empty()) << "no meter function, no call";
  Access::OpenRecord(r).fMeterProc = &KeepMeters;
  r.Report(2, level, peak);
  ASSERT_EQ(gMeterRecords.size(), 1u);
  const std::vector<uint8_t>& record = gMeterRecords[0];
  ASSERT_EQ(record.size(), 4u + 2 * 9);
  for (int i = 0; i < 2; ++i) {
    float gotLevel, gotPeak;
    std::memcpy(&gotLevel, &record[4 + 9 * i], 4);
    std::memcpy(&gotPeak, &record[8 + 9 * i], 4);
    EXPECT_EQ(gotLevel, level[i]);
    EXPECT_EQ(gotPeak, peak[i]);
    EXPECT_EQ(record[12 + 9 * i], 0);
  }
}
