// The PCI playback mode: which frame the client fills next, the field
// doubling of a paused picture, and whole playbacks on a booted machine
// with a simulated card whose played-out slots are checked against the
// pictures handed in, with the repeats and the still of a paused client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/PCIVideoRecords.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/PCIVideoServiceClient.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/pci/PCIPlaybackMode.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/PCIVideoIsoc.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

namespace {

TEST(PCIPlaybackFrames, TheClientFillsTwoToFourFramesAheadOfTheCard) {
  struct Case {
    int64_t counter, written;
    bool ok;
    int64_t frame;
  };
  for (const Case& c : {Case{10, 0, true, 12}, Case{10, 12, true, 13}, Case{10, 13, true, 14}, Case{10, 14, false, 15},
                        Case{11, 14, true, 15}, Case{40, 3, true, 42}}) {
    int64_t frame = 0;
    EXPECT_EQ(PCIPlaybackMode::NextFrameNumber(c.counter, c.written, frame), c.ok) << c.counter << " " << c.written;
    EXPECT_EQ(frame, c.frame) << c.counter << " " << c.written;
  }
}

TEST(PCIPlaybackFrames, FieldDoublingSkipsTheExtraLinesAndTakesTheChosenField) {
  struct Case {
    const char* code;
    uint32_t flags;
    int wanted;
    unsigned long skip;  // extra lines above
    bool secondOfPair;   // which line of each pair stands for both
  };
  const Case cases[] = {{"2vuy", 0x004, 1, 1, true},  {"2vuy", 0x004, 2, 1, false}, {"2vuy", 0x024, 1, 5, true},
                        {"2vuy", 0x002, 1, 0, false}, {"2vuy", 0x002, 2, 0, true}};
  for (const Case& c : cases) {
    const PCIVideoFormat format(FourCC(*reinterpret_cast<const char(*)[5]>(c.code)), c.flags);
    const unsigned long L = format.BytesPerLine(), lines = format.GetTotalNumberOfLines();
    std::vector<uint8_t> source(L * lines), out(L * lines, 0xEE);
    for (unsigned long l = 0; l < lines; ++l) std::memset(&source[l * L], static_cast<int>(l & 0xFF), L);
    PCIPlaybackMode::ConvertField(format, out.data(), source.data(), static_cast<unsigned long>(out.size()), c.wanted,
                                  0);
    for (unsigned long l = 0; l < c.skip; ++l) EXPECT_EQ(out[l * L], 0xEE) << c.flags << " extra line " << l;
    for (unsigned long k : {0ul, 1ul, 2ul, 3ul}) {
      const unsigned long pair = k / 2 * 2;
      const unsigned long chosen = c.skip + pair + (c.secondOfPair ? 1 : 0);
      EXPECT_EQ(out[(c.skip + k) * L], chosen & 0xFF) << c.flags << " mode " << c.wanted << " line " << k;
    }
  }
  // 1080 'v210' pictures hold the fields as halves: one half fills both.
  const PCIVideoFormat hd(FourCC("v210"), 0x110 | 0x080);
  std::vector<uint8_t> source(4800 * 1080), out(4800 * 1080);
  for (unsigned long l = 0; l < 1080; ++l) std::memset(&source[l * 4800], static_cast<int>(l & 0xFF), 4800);
  PCIPlaybackMode::ConvertField(hd, out.data(), source.data(), static_cast<unsigned long>(out.size()), 2, 0);
  EXPECT_EQ(out[0], 540 & 0xFF) << "the second field";
  EXPECT_EQ(out[540 * 4800], 540 & 0xFF);
  EXPECT_EQ(out[1079 * 4800], 1079 & 0xFF);
}

class PCIPlaybackTest : public PCIVideoFixture {
 protected:
  void TearDown() override {
    if (fIsoc.get()) RunStepping([&] { fIsoc.reset(); });
    PCIVideoFixture::TearDown();
  }
  VideoMode* StartPlayback(const char (&code)[5], uint32_t flags, double fps) {
    fIsoc = fService->CreateVideoIsoc(fConfig, 10);
    if (!fIsoc.get() || !fIsoc->Claim()) return nullptr;
    VideoMode* mode = fIsoc->GetPlaybackMode();
    mode->SetFormat(VideoFormat(fConfig, FourCC(code), flags), fps);
    return mode->Start(0) ? mode : nullptr;
  }
  // A picture whose every byte tells its number.
  static std::vector<uint8_t> PictureOf(int n, size_t bytes) { return std::vector<uint8_t>(bytes, static_cast<uint8_t>(n * 37 + 1)); }

  VideoIsocPtr fIsoc;
};

TEST_F(PCIPlaybackTest, PlayedSlotsAreThePicturesHandedInAndThenTheLastOneRepeats) {
  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  VideoMode* mode = StartPlayback("2vuy", 0x008, 59.94);
  ASSERT_NE(mode, nullptr);
  auto* playback = dynamic_cast<PCIPlaybackMode*>(mode);
  const size_t bytes = 2560 * 720;
  std::vector<uint64_t> stamps;
  std::vector<int> handed;
  for (int step = 0; step < 400 && handed.size() < 30; ++step) {
    Step(4);
    while (handed.size() < 30 && mode->CanGetFrame()) {
      std::unique_ptr<VideoMode::AutoFrame> frame = mode->GetFrame();
      ASSERT_NE(frame, nullptr);
      const int n = playback->GetWriteIndex();
      const std::vector<uint8_t> picture = PictureOf(n, bytes);
      frame->Get()->ReadFromBuffer(picture.data(), static_cast<unsigned long>(bytes), 1280);
      stamps.push_back(frame->Get()->GetVSyncTimestamp());
      handed.push_back(n);
      frame->Submit();
    }
  }
  ASSERT_EQ(handed.size(), 30u);
  for (size_t i = 0; i < handed.size(); ++i) {
    EXPECT_EQ(stamps[i], static_cast<uint64_t>(2 * handed[i] + 4)) << i;
    if (i) {
      EXPECT_EQ(handed[i], handed[i - 1] + 1) << "frame after frame";
    }
  }
  const int last = handed.back();
  // The client supplies no more: the card goes on showing the last picture.
  Step(600);
  const uint64_t moved = fCard->FramesMoved();
  const auto sink = fCard->SinkFrames();
  ASSERT_GE(sink.size(), 40u);
  // Each picture handed in leaves the card's output at the field of its
  // stamp: frame n at card frame n + 2. The sink's frame i left at card
  // frame moved - size + i.
  size_t checked = 0;
  for (size_t i = 0; i < handed.size(); ++i) {
    const uint64_t at = stamps[i] / 2;
    if (at + sink.size() < moved) continue;  // no longer kept
    ASSERT_LT(at, moved) << handed[i];
    const std::vector<uint8_t>& out = sink[at + sink.size() - moved];
    EXPECT_TRUE(out[0] == PictureOf(handed[i], 1)[0] && out[bytes / 2] == out[0])
        << "picture " << handed[i] << " leaves at card frame " << at;
    ++checked;
  }
  EXPECT_GE(checked, 20u) << "the handed pictures among the frames the card kept";
  std::vector<int> played;
  for (const auto& frame : sink) {
    ASSERT_EQ(frame.size(), bytes);
    int found = -1;
    for (int n : handed)
      if (frame[0] == PictureOf(n, 1)[0] && frame[bytes / 2] == frame[0] && frame[bytes - 1] == frame[0]) found = n;
    played.push_back(found);
  }
  // The played pictures are handed-in ones, in order, the last repeating.
  int previous = -1;
  size_t repeats = 0;
  for (int n : played) {
    if (n < 0) continue;
    EXPECT_GE(n, previous) << "never an older picture";
    if (n == last) ++repeats;
    previous = n;
  }
  EXPECT_GE(repeats, 20u) << "slot after slot repeats the last picture";
  EXPECT_EQ(played.back(), last);

  // A stop while this thread holds a frame gives the frame back and returns.
  for (int i = 0; i < 50 && !mode->CanGetFrame(); ++i) Step(4);
  std::unique_ptr<VideoMode::AutoFrame> held;
  RunStepping([&] {
    held = mode->GetFrame();
    mode->Stop();
  });
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(mode->IsActive());
  held.reset();  // given back after the stop: nothing happens
  EXPECT_EQ(mode->GetFrame(), nullptr);
}

TEST_F(PCIPlaybackTest, AStopWhileHoldingAFrameDoesNotWaitOnAPollThatWaitsForTheFrame) {
  PlugCard();
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  VideoMode* mode = StartPlayback("2vuy", 0x008, 59.94);
  ASSERT_NE(mode, nullptr);
  for (int i = 0; i < 100 && !mode->CanGetFrame(); ++i) Step(4);
  ASSERT_TRUE(mode->CanGetFrame());

  // The client takes a frame, and while it holds it the configuration's
  // poll runs: it holds the global mutex and hands the mode a status
  // change, for which the mode needs the playback mutex the frame holds.
  // Only then does the client stop.
  std::unique_ptr<VideoMode::AutoFrame> held;
  std::atomic<bool> done{false};
  std::thread client([&] {
    held = mode->GetFrame();
    std::promise<void> polling;
    std::thread poll([&] {
      Orvanta::GlobalMutex::WithLock lock;
      PCIVideoUserClientNotificationMessage active{};
      active.kind = kPCIVideoNotifyVideoActive;
      config->Notify(&active, sizeof active);
      polling.set_value();
      config->Update();
    });
    polling.get_future().wait();
    mode->Stop();
    poll.join();
    done = true;
  });
  // The card answers the stop's commands as the clock moves.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < until) Step(2);
  if (!done) {
    // The two threads wait on each other for good: nothing can end them.
    ADD_FAILURE() << "the stop and the poll wait on each other";
    std::fflush(stdout);
    std::_Exit(1);
  }
  client.join();
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(mode->IsActive());
  held.reset();
}

// A program may fill a frame on one thread and hand it back on another:
// the repeat loop goes on once the frame is back, the frames that follow
// are handed out and a stop from a third thread returns.
TEST_F(PCIPlaybackTest, AFrameTakenOnOneThreadAndGivenBackOnAnotherLeavesPlaybackGoing) {
  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  VideoMode* mode = StartPlayback("2vuy", 0x008, 59.94);
  ASSERT_NE(mode, nullptr);
  auto* playback = dynamic_cast<PCIPlaybackMode*>(mode);
  const size_t bytes = 2560 * 720;
  for (int i = 0; i < 100 && !mode->CanGetFrame(); ++i) Step(4);
  ASSERT_TRUE(mode->CanGetFrame());
  std::atomic<int> stage{0};
  int handed = -1;
  std::thread worker([&] {
    std::unique_ptr<VideoMode::AutoFrame> frame;
    std::thread taker([&] {
      frame = mode->GetFrame();
      if (!frame) return;
      handed = playback->GetWriteIndex();
      const std::vector<uint8_t> picture = PictureOf(handed, bytes);
      frame->Get()->ReadFromBuffer(picture.data(), static_cast<unsigned long>(bytes), 1280);
    });
    taker.join();
    stage = 1;
    std::thread giver([&] { frame.reset(); });
    giver.join();
    stage = 2;
  });
  // The card moves on meanwhile; the loop waits only while the frame is out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (stage < 2 && std::chrono::steady_clock::now() < until) Step(2);
  worker.join();
  ASSERT_GE(handed, 0);
  const uint64_t before = fCard->FramesMoved();
  StepSettled(500, 1);
  EXPECT_GT(fCard->FramesMoved(), before + 20) << "the card plays on";
  // The picture handed back reaches the output and repeats there: the
  // loop runs.
  const auto sink = fCard->SinkFrames();
  size_t shown = 0;
  for (const auto& out : sink) shown += out.size() == bytes && out[0] == PictureOf(handed, 1)[0] && out[bytes - 1] == out[0];
  std::string firsts;
  for (const auto& out : sink) firsts += std::to_string(out.empty() ? -1 : out[0]) + " ";
  EXPECT_GE(shown, 20u) << "the picture of frame " << handed << " among " << sink.size() << ": " << firsts;
  ASSERT_GE(sink.size(), 16u);
  for (size_t i = sink.size() - 16; i < sink.size(); ++i)
    EXPECT_EQ(sink[i][0], PictureOf(handed, 1)[0]) << "frame " << i << " of the last: " << firsts;
  // The next frame is handed out on yet another thread, and a stop from a
  // third returns.
  std::atomic<bool> done{false};
  bool next = false;
  std::thread other([&] {
    std::unique_ptr<VideoMode::AutoFrame> frame = mode->GetFrame();
    next = frame != nullptr;
    frame.reset();
    std::thread stopper([&] { mode->Stop(); });
    stopper.join();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) Step(2);
  if (!done) {
    // A playback mutex held for good by a thread that is gone: nothing
    // ends the waits.
    ADD_FAILURE() << "the stop from a third thread waits for ever";
    std::fflush(stdout);
    std::_Exit(1);
  }
  other.join();
  EXPECT_TRUE(next) << "the mode hands out frames again";
  EXPECT_FALSE(mode->IsActive());
}

TEST_F(PCIPlaybackTest, AStoppedStreamHandsOutNothingAndAPausedSDPictureBecomesAStill) {
  PlugCard();
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  config->SetPausedInterlaceMode(1, VideoConfig::kWriteWhenChanged);
  VideoMode* mode = StartPlayback("2vuy", 0x004, 29.97);
  ASSERT_NE(mode, nullptr);
  auto* playback = dynamic_cast<PCIPlaybackMode*>(mode);
  const size_t L = 1440, h = 486;
  // One picture whose lines differ from line to line, then nothing more.
  std::vector<uint8_t> picture(L * h);
  for (size_t l = 0; l < h; ++l) std::memset(&picture[l * L], static_cast<int>(l & 0xFF), L);
  for (int i = 0; i < 100 && !mode->CanGetFrame(); ++i) Step(4);
  {
    std::unique_ptr<VideoMode::AutoFrame> frame = mode->GetFrame();
    ASSERT_NE(frame, nullptr);
    frame->Get()->ReadFromBuffer(picture.data(), static_cast<unsigned long>(picture.size()), 720);
  }
  EXPECT_EQ(playback->GetPauseFieldMode(), 0);
  Step(800);
  EXPECT_EQ(playback->GetPauseFieldMode(), 1) << "the user's pause mode: first field";
  // After seven repeats the picture plays as a still. The card plays the
  // even slot lines as its first field and the odd ones as its second; the
  // 486-line picture starts one line down, and its first field doubled
  // makes every odd slot line 2k + 1 equal to the even line 2k + 2.
  const auto sink = fCard->SinkFrames();
  ASSERT_FALSE(sink.empty());
  const std::vector<uint8_t>& still = sink.back();
  ASSERT_EQ(still.size(), L * 487);
  size_t doubled = 0;
  for (size_t k = 0; k + 1 < 243; ++k) doubled += still[(244 + k) * L] == still[(k + 1) * L] ? 1 : 0;
  EXPECT_EQ(doubled, 242u) << "one field doubled";
  EXPECT_EQ(still[(244 + 10) * L], 21) << "the first field of a bottom-first picture: its odd lines";

  // The user picks the second field while paused: every slot is rendered
  // again from the staged picture.
  config->SetPausedInterlacedField(1, VideoConfig::kWriteWhenChanged);
  Step(200);
  EXPECT_EQ(playback->GetPauseFieldMode(), 2);
  const std::vector<uint8_t> second = fCard->SinkFrames().back();
  EXPECT_EQ(second[(244 + 10) * L], 20) << "now the even lines";
  EXPECT_EQ(second[(244 + 10) * L], second[11 * L]);

  // Another client changes the raster: the stream stops and nothing is
  // handed out, the write index back at 0.
  PCIVideoServiceClient other(fService->Get(), nullptr, kUserClientTypeConfig);
  uint32_t word = 0;
  ASSERT_TRUE(other.ReadQuadlet(48, word));
  bool written = false;
  RunStepping([&] { written = other.WriteQuadlets(48, word ^ 0x100, 0, 0, 0); });
  ASSERT_TRUE(written);
  for (int i = 0; i < 500 && config->IsVideoRunning(); ++i) Step(2);
  ASSERT_FALSE(config->IsVideoRunning());
  EXPECT_EQ(mode->GetFrame(), nullptr);
  EXPECT_EQ(playback->GetWriteIndex(), 0);
  RunStepping([&] { mode->Stop(); });
}

}  // namespace
