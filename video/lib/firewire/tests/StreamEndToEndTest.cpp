// The FireWire video streams end to end on a booted machine with the
// FireWire video driver: a DV file made by ffmpeg is the signal of a
// simulated interface, the driver's receive ring takes the unit's stream,
// and a client reads every frame through the capture mode's frames as a
// program would (the file it writes checked by ffprobe and ffmpeg); an
// uncompressed full-raster source made by ffmpeg comes through the same
// way; and the DV file played through the playback mode's frames comes
// out of the unit frame by frame, each at a vertical sync the unit
// reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/wdm/ke.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "hardware/fwvideo/FwVideoDv.h"
#include "video/lib/firewire/CycleTime.h"
#include "video/lib/firewire/FireWireCaptureMode.h"
#include "video/lib/firewire/FireWirePlaybackMode.h"
#include "video/lib/firewire/FireWireVideoFrame.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"
#include "video/lib/firewire/tests/ToolFiles.h"

namespace {

using namespace fwtools;

constexpr unsigned long kDVCProPAL = 0x64767070;  // 'dvpp'
constexpr uint32_t kDifFrame = 144000;
constexpr uint32_t kSequence = 12000;
constexpr uint32_t kBlock = 80;

// The picture checksums ffmpeg decodes from a file, frame by frame (its
// packet lines; what it says besides is not counted).
std::vector<std::string> DecodedPictures(const std::string& path, const std::string& input = "") {
  std::string output;
  const bool ran = Run("ffmpeg -nostdin -v error " + input + " -i '" + path + "' -map 0:v -f framemd5 -", &output);
  EXPECT_TRUE(ran) << output;
  std::vector<std::string> sums;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("0,", 0) == 0) sums.push_back(line.substr(line.rfind(',') + 1));
  return sums;
}

class StreamEndToEndTest : public ClaimedIsocFixture {
 protected:
  // The unit with a claimed isoc; `fpgaStatus` says which configuration
  // the unit's FPGA runs already.
  void OpenUnit(uint32_t product, uint32_t fpgaStatus) {
    OpenClaimed(product);
    Node().SetRegister(hardware::FwVideoNode::kFPGAStatusLow, fpgaStatus);
  }
  FireWireCaptureMode* Mode() { return dynamic_cast<FireWireCaptureMode*>(Isoc()->GetCaptureMode()); }
  VideoMode* Playback() { return Isoc()->GetPlaybackMode(); }
  // Moves the clock one step and lets the bus, the driver and the
  // session's notification thread finish what the step started: the
  // notifications the driver queued are taken, and then `done` holds. The
  // wait is bounded; what never arrives shows in the comparisons.
  bool Step(int ms, const std::function<bool()>& done = nullptr) {
    platform::Clock::AdvanceMs(ms);
    fBuses->Settle1394();
    platform::wdm::SettleKernel(true, 20);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
      const uint8_t* ring = session ? session->Ring() : nullptr;
      uint32_t producer = 0, consumer = 0;
      if (ring) {
        // The session's thread moves them with interlocked operations.
        producer = __atomic_load_n(reinterpret_cast<const uint32_t*>(ring + kFWVideoProducerAt), __ATOMIC_ACQUIRE);
        consumer = __atomic_load_n(reinterpret_cast<const uint32_t*>(ring + kFWVideoConsumerAt), __ATOMIC_ACQUIRE);
      }
      if (producer == consumer) {
        // The notification last taken may still be in hand.
        Orvanta::GlobalMutex::WithLock lock;
        if (!done || done()) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }
  // The configuration's poll once the unit's report (its input's format
  // changed) is in, as the host's timer runs it: the listeners hear the
  // change before a stream runs.
  void PollOnceTheUnitReported() {
    Step(8);
    ASSERT_TRUE(Until([&] { return (Status() & 8) != 0; }));
    fConfigHold->Update();
    EXPECT_EQ(Status() & 8, 0u);
  }
  // The configuration's status as the library reads it (the session's
  // thread changes it under the library's lock).
  unsigned long Status() {
    Orvanta::GlobalMutex::WithLock lock;
    return fConfigHold->GetStatus();
  }
  // Starts a capture of the format and reads `frames` frames through the
  // mode's frames as the unit sends them, as a capture program does: each
  // packed into the client's layout, then submitted. Counts the frames
  // marked dropped.
  std::vector<uint8_t> Capture(const VideoFormat& format, double rate, int frames, int* dropped, int flags = 0) {
    std::vector<uint8_t> captured;
    Mode()->SetFormat(format, rate);
    Mode()->SetFlags(flags);
    bool started = false;
    RunWhile([&] { started = Mode()->Start(0); });
    EXPECT_TRUE(started);
    EXPECT_TRUE(Node().Capturing());
    if (!started) return captured;
    const size_t frameBytes = format.BytesPerFrame();
    const size_t total = frameBytes * static_cast<size_t>(frames);
    for (int step = 0; step < 4000 && captured.size() < total; ++step) {
      // Every frame the unit has sent whole has reached the program (a
      // frame lost on the way would stall the stream, and the mode's
      // restart waits on the clock this thread moves: the test ends here).
      const bool settled = Step(8, [&] {
        CaptureProgram* program = Mode()->GetCaptureProgram();
        return !program || captured.size() / frameBytes + program->ReadyCount() >= Node().FramesSent();
      });
      if (!settled) {
        ADD_FAILURE() << "step " << step << ": frames read " << captured.size() / frameBytes << ", sent "
                      << Node().FramesSent();
        break;
      }
      while (captured.size() < total) {
        std::unique_ptr<VideoMode::AutoFrame> frame = Mode()->GetFrame();
        if (!frame) break;
        if (Mode()->WasFrameDropped()) ++*dropped;
        std::vector<uint8_t> packed(frameBytes);
        frame->Get()->WriteToBuffer(packed.data(), static_cast<unsigned long>(frameBytes), 0, false, 0);
        captured.insert(captured.end(), packed.begin(), packed.end());
        EXPECT_TRUE(frame->Submit());
      }
    }
    Mode()->Stop();
    return captured;
  }

};

TEST_F(StreamEndToEndTest, TwoHundredFiftyPALDVFramesComeThroughTheFramesAsTheFileHeldThem) {
  ScratchFolder folder;
  constexpr int kFrames = 250;
  const std::vector<uint8_t> source = MakeDvFile(folder, true, kFrames);
  ASSERT_EQ(source.size(), size_t{kDifFrame} * kFrames);
  OpenUnit(20, 0x440C);  // a Quiven3 running the SD DV capture configuration
  ASSERT_NE(Mode(), nullptr);
  const VideoFormat format(fConfigHold, kDVCProPAL, VideoFormat::k625Lines | VideoFormat::kInterlaced);
  ASSERT_EQ(format.BytesPerFrame(), kDifFrame);
  Node().SetPacketBytes(static_cast<uint32_t>(format.GetFireWireVideoFormat()->GetMaxFWPacketSize(20, 25)));
  ASSERT_TRUE(Node().SetFrameSource("dv:" + (folder / "pal.dv").string()));
  int dropped = 0;
  const std::vector<uint8_t> captured = Capture(format, 25, kFrames, &dropped);
  ASSERT_EQ(captured.size(), source.size()) << "frames read: " << captured.size() / kDifFrame;
  EXPECT_EQ(dropped, 0);

  // Every video block is the source's: its identifier (the arbitrary bits
  // the unit's encoder sets aside) and its 77 bytes of picture.
  for (int k = 0; k < kFrames; ++k)
    for (uint32_t s = 0; s < 12; ++s)
      for (uint32_t b = 6; b < 150; ++b) {
        if ((b - 6) % 16 == 0) continue;
        const size_t at = size_t{kDifFrame} * k + s * kSequence + b * kBlock;
        ASSERT_EQ(captured[at] & 0xF0, source[at] & 0xF0) << k << " " << s << " " << b;
        ASSERT_EQ(std::memcmp(&captured[at + 1], &source[at + 1], kBlock - 1), 0) << k << " " << s << " " << b;
      }

  const std::string path = (folder / "captured.dv").string();
  WriteFile(path, captured);
  const std::string probe = Probe(path);
  EXPECT_NE(probe.find("codec_name=dvvideo"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=720"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=576"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=250"), std::string::npos) << probe;
  // ffmpeg decodes the same pictures from both files, frame for frame.
  const std::vector<std::string> want = DecodedPictures((folder / "pal.dv").string());
  ASSERT_EQ(want.size(), size_t{kFrames});
  EXPECT_EQ(DecodedPictures(path), want);
}

// Whether a captured DIF frame carries the video blocks of the source's
// frame k (the upper half of each block's identifier and its 79 bytes).
bool HoldsSourceFrame(const uint8_t* captured, const std::vector<uint8_t>& source, size_t k) {
  for (uint32_t s = 0; s < 12; ++s)
    for (uint32_t b = 6; b < 150; ++b) {
      if ((b - 6) % 16 == 0) continue;
      const size_t at = s * kSequence + b * kBlock;
      const uint8_t* want = source.data() + size_t{kDifFrame} * k + at;
      if ((captured[at] & 0xF0) != (want[0] & 0xF0) || std::memcmp(captured + at + 1, want + 1, kBlock - 1) != 0)
        return false;
    }
  return true;
}

// A capture whose client leaves the audio to itself keeps its frames: the
// unit reports its audio locked to the video (status bit 4) beside its
// lock, and neither a format change nor bit 9.
TEST_F(StreamEndToEndTest, ACaptureWhoseClientDoesTheAudioKeepsEveryFrame) {
  ScratchFolder folder;
  constexpr int kFrames = 40;
  const std::vector<uint8_t> source = MakeDvFile(folder, true, kFrames);
  OpenUnit(20, 0x440C);
  const VideoFormat format(fConfigHold, kDVCProPAL, VideoFormat::k625Lines | VideoFormat::kInterlaced);
  Node().SetPacketBytes(static_cast<uint32_t>(format.GetFireWireVideoFormat()->GetMaxFWPacketSize(20, 25)));
  ASSERT_TRUE(Node().SetFrameSource("dv:" + (folder / "pal.dv").string()));
  PollOnceTheUnitReported();
  // The new signal's lock, then its audio's, a frame later.
  for (int i = 0; i < 100 && (Status() & 0x11) != 0x11; ++i) Step(8);
  ASSERT_EQ(Status() & 0x219, 0x11u) << "locked, the audio too";
  int dropped = 0;
  const std::vector<uint8_t> captured = Capture(format, 25, kFrames, &dropped, VideoMode::kClientDoesAudio);
  EXPECT_EQ(Status() & 0x219, 0x11u) << "locked, the audio too";
  ASSERT_EQ(captured.size(), source.size()) << "frames kept: " << captured.size() / kDifFrame;
  EXPECT_EQ(dropped, 0);
  for (int k = 0; k < kFrames; ++k) EXPECT_TRUE(HoldsSourceFrame(captured.data() + size_t{kDifFrame} * k, source, k)) << k;
}

// A capture whose stream stalls (the cable at the unit's input pulled: no
// signal, no lock, no frames) is restarted by the client's next frame
// after five frame periods, and the restart waits for the unit's lock:
// the stream runs again once the cable is back and the unit reports its
// lock. A frame whose header word is damaged restarts the capture too,
// which goes on at once with the unit locked. Each restart starts the
// unit's stream from the source's first frame.
TEST_F(StreamEndToEndTest, ACaptureRestartsAfterAStallAndADamagedHeaderWaitingForTheUnitsLock) {
  ScratchFolder folder;
  constexpr int kFrames = 50;
  const std::vector<uint8_t> source = MakeDvFile(folder, true, kFrames);
  OpenUnit(20, 0x440C);
  const VideoFormat format(fConfigHold, kDVCProPAL, VideoFormat::k625Lines | VideoFormat::kInterlaced);
  Node().SetPacketBytes(static_cast<uint32_t>(format.GetFireWireVideoFormat()->GetMaxFWPacketSize(20, 25)));
  ASSERT_TRUE(Node().SetFrameSource("dv:" + (folder / "pal.dv").string()));
  PollOnceTheUnitReported();
  Mode()->SetFormat(format, 25);
  bool started = false;
  RunWhile([&] { started = Mode()->Start(0); });
  ASSERT_TRUE(started);

  // The client reads frames on a thread of the machine's own: a restart
  // happens inside its GetFrame and waits on the clock this thread moves;
  // between frames it sleeps a millisecond of that clock, so that each
  // step ends once it has taken what the step brought.
  using Self = std::remove_pointer_t<decltype(this)>;
  struct Client {
    Self* test;
    std::mutex lock;
    std::vector<std::vector<uint8_t>> frames;
    std::atomic<bool> stop{false}, inGetFrame{false};
  } reader;
  reader.test = this;
  std::mutex& lock = reader.lock;
  std::vector<std::vector<uint8_t>>& frames = reader.frames;
  std::atomic<bool>& stop = reader.stop;
  std::atomic<bool>& inGetFrame = reader.inGetFrame;
  HANDLE client = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* r = static_cast<Client*>(p);
        while (!r->stop) {
          r->inGetFrame = true;
          std::unique_ptr<VideoMode::AutoFrame> frame = r->test->Mode()->GetFrame();
          r->inGetFrame = false;
          if (!frame) {
            Sleep(1);
            continue;
          }
          std::vector<uint8_t> packed(kDifFrame);
          frame->Get()->WriteToBuffer(packed.data(), kDifFrame, 0, false, 0);
          frame->Submit();
          std::lock_guard<std::mutex> hold(r->lock);
          r->frames.push_back(std::move(packed));
        }
        return 0;
      },
      &reader, 0, nullptr);
  ASSERT_NE(client, nullptr);
  auto count = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return frames.size();
  };
  auto stepUntil = [&](const std::function<bool()>& done, int steps) {
    for (int i = 0; i < steps && !done(); ++i) {
      Step(8);
      platform::Clock::WaitForMachineThreadsAsleep(2000);
    }
    return done();
  };
  EXPECT_TRUE(stepUntil([&] { return count() >= 10; }, 400)) << count();
  const size_t before = count();

  // The stall: the restart comes after five frame periods and waits.
  const uint32_t runs = Node().WritesTaken(hardware::FwVideoNode::kStreamControl);
  Node().SetInputSignal(false);
  const uint64_t sent = Node().FramesSent();
  // Five frame periods after the last frame came, the client's next
  // GetFrame stops the stream and arms it again, and waits there.
  EXPECT_TRUE(stepUntil([&] { return Node().WritesTaken(hardware::FwVideoNode::kStreamControl) >= runs + 2; }, 400));
  stepUntil([] { return false; }, 20);
  EXPECT_FALSE(Status() & VideoConfig::kStatusGenlocked);
  EXPECT_GT(Node().WritesTaken(hardware::FwVideoNode::kStreamControl), runs) << "stopped and armed again";
  EXPECT_EQ(Node().Register(hardware::FwVideoNode::kStreamControl), 0x10u) << "armed, waiting for the lock";
  EXPECT_FALSE(Node().Capturing());
  EXPECT_TRUE(inGetFrame.load()) << "the restart waits inside the client's GetFrame";
  EXPECT_EQ(Node().FramesSent(), sent) << "nothing came meanwhile";
  (void)before;
  // The cable back: two frames to lock, then the stream runs again.
  Node().SetInputSignal(true);
  const size_t stalled = count();
  EXPECT_TRUE(stepUntil([&] { return count() >= stalled + 10; }, 400)) << count();
  EXPECT_TRUE(Node().Capturing());
  // Frames come from the source's first again, each a whole frame of it
  // (a client that falls behind may see some recycled on the way).
  auto isSourceFrame = [&](const std::vector<uint8_t>& frame) {
    for (size_t k = 0; k < kFrames; ++k)
      if (HoldsSourceFrame(frame.data(), source, k)) return true;
    return false;
  };
  {
    std::lock_guard<std::mutex> hold(lock);
    size_t first = stalled;
    while (first < frames.size() && !HoldsSourceFrame(frames[first].data(), source, 0)) ++first;
    EXPECT_LT(first, stalled + 3) << "the restarted stream begins with the source's first frame";
    for (size_t k = stalled; k < frames.size(); ++k) EXPECT_TRUE(isSourceFrame(frames[k])) << k;
  }

  // A damaged header word: the frame is not handed out, the capture
  // restarts and goes on.
  const size_t undamaged = count();
  const uint32_t writes = Node().WritesTaken(hardware::FwVideoNode::kStreamControl);
  Node().DamageNextFrameHeaders(1);
  EXPECT_TRUE(stepUntil([&] { return count() >= undamaged + 15; }, 600)) << count();
  EXPECT_GE(Node().WritesTaken(hardware::FwVideoNode::kStreamControl), writes + 3) << "stop, arm and run again";
  EXPECT_TRUE(Node().Capturing());
  {
    // No damaged frame was handed out: every one is a whole frame of the
    // source, and the restart began with its first again.
    std::lock_guard<std::mutex> hold(lock);
    for (size_t k = undamaged; k < frames.size(); ++k) EXPECT_TRUE(isSourceFrame(frames[k])) << k;
    size_t restart = undamaged;
    while (restart < frames.size() && !HoldsSourceFrame(frames[restart].data(), source, 0)) ++restart;
    EXPECT_LT(restart, frames.size()) << "no restart from the first frame";
  }
  stop = true;
  for (int i = 0; i < 100 && WaitForSingleObject(client, 0) != WAIT_OBJECT_0; ++i) Step(8);
  WaitForSingleObject(client, INFINITE);
  CloseHandle(client);
  Mode()->Stop();
}

// An uncompressed 525-line capture on a Quiven4 takes its full raster of
// 486 lines (a Quiven3 refuses that format).
TEST_F(StreamEndToEndTest, AHundredFullRasterUncompressedFramesComeThroughAsFfmpegMadeThem) {
  ScratchFolder folder;
  constexpr int kFrames = 100;
  constexpr uint32_t kFrameBytes = 720 * 486 * 2;
  const std::string path = (folder / "source.uyvy").string();
  const std::string raw = "-f rawvideo -pix_fmt uyvy422 -s 720x486 -r 30000/1001";
  std::string output;
  ASSERT_TRUE(fwtools::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x486:rate=30000/1001 -frames:v " +
                      std::to_string(kFrames) + " " + raw + " '" + path + "'",
                  &output))
      << output;
  const std::vector<uint8_t> source = ReadFile(path);
  ASSERT_EQ(source.size(), size_t{kFrameBytes} * kFrames);
  OpenUnit(36, 0xC30C);  // a Quiven4 running the default configuration, which covers SD capture
  ASSERT_NE(Mode(), nullptr);
  const VideoFormat format(fConfigHold, 0x32767579, VideoFormat::k525Lines | VideoFormat::kInterlaced);  // '2vuy'
  ASSERT_EQ(format.Height(), 486);
  ASSERT_EQ(format.BytesPerFrame(), kFrameBytes);
  EXPECT_TRUE(fConfigHold->GetFireWireVideoConfig(false)->SupportsFormat(format));
  const FireWireVideoFormat* fw = format.GetFireWireVideoFormat();
  ASSERT_EQ(fw->GetFWDataSize(36), kFrameBytes);
  Node().SetPacketBytes(static_cast<uint32_t>(fw->GetMaxFWPacketSize(36, 29.97)));
  ASSERT_TRUE(Node().SetFrameSource("lines:" + path));
  Node().SetFrameBytes(4 + kFrameBytes);
  int dropped = 0;
  const std::vector<uint8_t> captured = Capture(format, 29.97, kFrames, &dropped);
  ASSERT_EQ(captured.size(), source.size()) << "frames read: " << captured.size() / kFrameBytes;
  EXPECT_EQ(dropped, 0);
  EXPECT_TRUE(captured == source) << "the frames are the source's, byte for byte";
  const std::string back = (folder / "captured.uyvy").string();
  WriteFile(back, captured);
  const std::vector<std::string> want = DecodedPictures(path, raw);
  ASSERT_EQ(want.size(), size_t{kFrames});
  EXPECT_EQ(DecodedPictures(back, raw), want);
}

TEST_F(StreamEndToEndTest, APALDVFilePlayedToTheUnitComesOutFrameByFrameEachAtAVerticalSync) {
  ScratchFolder folder;
  constexpr int kFrames = 250;
  constexpr uint32_t kVideo = 12 * 135 * kBlock;
  constexpr int64_t kFramePeriod = 8000 / 25;  // cycles
  const std::vector<uint8_t> source = MakeDvFile(folder, true, kFrames);
  ASSERT_EQ(source.size(), size_t{kDifFrame} * kFrames);
  OpenUnit(20, 0x680C);  // the SD DV playback configuration runs already
  ASSERT_NE(Playback(), nullptr);
  // The unit's output takes frames of the ring's entry: a header quadlet
  // and the video blocks.
  Node().SetFrameBytes(4 + kVideo);
  // The unit is locked to its reference by itself.
  ASSERT_TRUE(Until([&] { return (Status() & VideoConfig::kStatusGenlocked) != 0; }));
  const VideoFormat format(fConfigHold, kDVCProPAL, VideoFormat::k625Lines | VideoFormat::kInterlaced);
  Playback()->SetFormat(format, 25);
  bool started = false;
  RunWhile([&] { started = Playback()->Start(0); });
  ASSERT_TRUE(started);
  ASSERT_TRUE(Node().Playing());
  EXPECT_EQ(Node().VSyncRate(), 25.0) << "the committed 625-line word's rate";
  // The program measured its frame period across the unit's change of
  // rate (its syncs came at the capture word's 29.97 until the start set
  // the playback mode): a few syncs of the new rate set it right before
  // the client hands in frames.
  for (int i = 0; i < 25; ++i) Step(8);

  // The unit reports a vertical sync every frame period by itself; the
  // client fills every free frame with the file's next one.
  int fed = 0;
  for (int step = 0; step < 4000 && Node().FramesPlayed() < uint64_t{kFrames}; ++step) {
    // Every frame the unit has taken whole has come back free.
    const bool settled = Step(8, [&] {
      PlaybackProgram* program = dynamic_cast<FireWirePlaybackMode&>(*Playback()).GetPlaybackProgram();
      return !program || fed - program->QueuedCount() >= Node().FramesPlayed();
    });
    if (!settled) {
      Orvanta::GlobalMutex::WithLock lock;
      PlaybackProgram* program = dynamic_cast<FireWirePlaybackMode&>(*Playback()).GetPlaybackProgram();
      FAIL() << "step " << step << " slot " << std::hex << program->GetSlotTime() << std::dec << " fed " << fed
             << " queued " << program->QueuedCount() << " played " << Node().FramesPlayed();
    }
    while (fed < kFrames && Playback()->CanGetFrame()) {
      std::unique_ptr<VideoMode::AutoFrame> frame = Playback()->GetFrame();
      if (!frame) break;
      frame->Get()->ReadFromBuffer(source.data() + size_t{kDifFrame} * fed, kDifFrame, 0);
      if (!frame->Submit()) break;
      ++fed;
    }
  }
  const std::vector<int64_t> vsyncs = Node().ReportedVSyncCycles();
  {
    Orvanta::GlobalMutex::WithLock lock;
    PlaybackProgram* program = dynamic_cast<FireWirePlaybackMode&>(*Playback()).GetPlaybackProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Node().FramesPlayed(), uint64_t{kFrames}) << "fed " << fed << " queued " << program->QueuedCount()
                                                        << " free " << program->FreeFrames().size();
  }
  const std::vector<std::vector<uint8_t>> played = Node().PlayedFrames();
  const std::vector<int64_t> starts = Node().PlayedFrameCycles();
  Playback()->Stop();
  ASSERT_EQ(fed, kFrames);
  ASSERT_GE(played.size(), size_t{kFrames});
  const hardware::DvKind kind = hardware::FwVideoDv::KindOf(kDVCProPAL);
  for (int k = 0; k < kFrames; ++k) {
    const std::vector<uint8_t> want = hardware::FwVideoDv::DeviceFrame(source.data() + size_t{kDifFrame} * k, kDifFrame, kind);
    ASSERT_EQ(want.size(), kVideo);
    ASSERT_TRUE(std::equal(want.begin(), want.end(), played[k].begin() + 4)) << "frame " << k;
  }
  // One frame a frame period, none repeated or skipped, each beginning
  // three cycles ahead of a vertical sync the unit reported (the engine
  // schedules by the sync times less that lead).
  ASSERT_GE(starts.size(), size_t{kFrames});
  for (int k = 0; k < kFrames; ++k) {
    if (k > 0) {
      EXPECT_EQ(starts[k] - starts[k - 1], kFramePeriod) << "frame " << k;
    }
    EXPECT_NE(std::find(vsyncs.begin(), vsyncs.end(), starts[k] + 3), vsyncs.end()) << "frame " << k;
  }
}

}  // namespace
