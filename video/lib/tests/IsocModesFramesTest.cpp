// The isoc, its modes and frames on the test family: claiming and the
// start protocol, the scoped frame hand-over, copying a frame out, and the
// line-21 captions drawn into a frame (read back by ffmpeg's caption
// reader too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/win32/testing/TestSupport.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/testing/TestVideoIsoc.h"
#include "video/lib/testing/TestVideoMode.h"
#include "video/lib/testing/TestVideoService.h"

namespace {

class IsocTest : public ::testing::Test {
 protected:
  IsocTest() {
    fConfig = fService.CreateVideoConfig();
    fIsoc = fService.CreateVideoIsoc(fConfig, 5);
  }
  TestVideoIsoc& Isoc() { return static_cast<TestVideoIsoc&>(*fIsoc); }
  TestVideoMode& Capture() { return static_cast<TestVideoMode&>(*fIsoc->GetCaptureMode()); }
  TestVideoMode& Playback() { return static_cast<TestVideoMode&>(*fIsoc->GetPlaybackMode()); }

  platform::testing::ScopedManualClock fClock;
  std::shared_ptr<TestVideoDevice> fDevice = std::make_shared<TestVideoDevice>();
  VideoService fService = MakeTestVideoService(fDevice);
  VideoConfigPtr fConfig;
  VideoIsocPtr fIsoc;
};

TEST_F(IsocTest, ModesStartOnlyOnAClaimedIsocAndOneAtATime) {
  EXPECT_FALSE(Capture().Start(0)) << "not claimed";
  fDevice->claimAnswers = {false};
  EXPECT_FALSE(fIsoc->Claim());
  EXPECT_FALSE(fIsoc->IsClaimed());
  ASSERT_TRUE(fIsoc->Claim());
  EXPECT_EQ(fConfig->GetIsochPriority(), 5u);
  ASSERT_TRUE(Capture().Start(0));
  EXPECT_EQ(fIsoc->GetActiveMode(), &Capture());
  EXPECT_FALSE(Playback().Start(0)) << "capture streams";
  EXPECT_FALSE(Playback().IsActive());
  fDevice->connected = false;
  fConfig->Update();
  EXPECT_FALSE(fIsoc->IsClaimed()) << "a disconnected device holds no claim";
}

TEST_F(IsocTest, UnclaimStopsStreamingCaptureFirstAndBothModesWorkAfterANewClaim) {
  ASSERT_TRUE(fIsoc->Claim());
  ASSERT_TRUE(Capture().Start(0));
  Capture().Deliver(2);
  fIsoc->Unclaim();
  EXPECT_FALSE(Capture().IsActive());
  EXPECT_EQ(fIsoc->GetActiveMode(), nullptr);
  EXPECT_FALSE(Capture().HasRing()) << "the ring was freed";
  EXPECT_FALSE(fIsoc->IsClaimed());
  EXPECT_EQ(fDevice->priorities.back(), 0u) << "the engine was given up";
  EXPECT_FALSE(Capture().Start(0));
  ASSERT_TRUE(fIsoc->Claim());
  ASSERT_TRUE(Capture().Start(0));
  Capture().Stop();
  ASSERT_TRUE(Playback().Start(0));
  EXPECT_TRUE(Playback().IsActive());
}

TEST_F(IsocTest, UnclaimResetsTheEngineToIdleOnlyWithoutConversionMode) {
  ASSERT_TRUE(fIsoc->Claim());
  fIsoc->Unclaim();
  EXPECT_EQ(Isoc().ResetsToIdle(), 0);
  EXPECT_EQ(Isoc().Teardowns(), 1);
  fIsoc->AllowConversionMode(false);
  ASSERT_TRUE(fIsoc->Claim());
  fIsoc->Unclaim();
  EXPECT_EQ(Isoc().ResetsToIdle(), 1);
  EXPECT_EQ(Isoc().Teardowns(), 2);
  EXPECT_EQ(fIsoc->GetStartError(), 0);
  EXPECT_FALSE(fIsoc->HasGenLock());
  fDevice->statusBits = VideoConfig::kStatusGenlocked;
  fConfig->Update();
  EXPECT_TRUE(fIsoc->HasGenLock());
}

TEST_F(IsocTest, AFailedEngineStartLeavesTheModeActiveUntilStop) {
  ASSERT_TRUE(fIsoc->Claim());
  Isoc().FailNextStart();
  EXPECT_FALSE(Capture().Start(0));
  EXPECT_EQ(fIsoc->GetActiveMode(), &Capture());
  EXPECT_FALSE(Playback().Start(0));
  Capture().Stop();
  EXPECT_TRUE(Playback().Start(0));
}

TEST_F(IsocTest, SubmittingTwiceAnswersTrueTwiceAndHandsTheFrameBackOnce) {
  ASSERT_TRUE(fIsoc->Claim());
  ASSERT_TRUE(Capture().Start(0));
  Capture().Deliver(3);
  EXPECT_EQ(Capture().GetNumFramesReady(), 3u);
  auto frame = Capture().GetFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->NumFramesReady(), 2u);
  uint64_t vsync = 99;
  EXPECT_TRUE(frame->Submit(&vsync));
  EXPECT_EQ(vsync, 1000u) << "the frame's own stamp";
  EXPECT_TRUE(frame->Submit(&vsync));
  EXPECT_EQ(vsync, 0u);
  frame.reset();
  EXPECT_EQ(Capture().Releases(), 1);
  {
    auto unsubmitted = Capture().GetFrame();
    ASSERT_TRUE(unsubmitted);
  }
  EXPECT_EQ(Capture().Releases(), 2) << "the destructor hands an unsubmitted frame back";
}

TEST_F(IsocTest, AFrameTheModeRefusesIsForgottenAndNotOfferedAgain) {
  ASSERT_TRUE(fIsoc->Claim());
  ASSERT_TRUE(Capture().Start(0));
  Capture().Deliver(1);
  auto frame = Capture().GetFrame();
  ASSERT_TRUE(frame);
  Capture().RefuseReleases(true);
  EXPECT_FALSE(frame->Submit());
  EXPECT_EQ(frame->Get(), nullptr);
  Capture().RefuseReleases(false);
  EXPECT_FALSE(frame->Submit()) << "nothing left to submit";
  frame.reset();
  EXPECT_EQ(Capture().Releases(), 0);
}

TEST_F(IsocTest, PlaybackQueuesEnabledFramesAndAModeDestroyedWhileActiveStopsTheEngine) {
  ASSERT_TRUE(fIsoc->Claim());
  ASSERT_TRUE(Playback().Start(0));
  EXPECT_EQ(Playback().GetBufferFrameCount(), 8u);
  {
    auto frame = Playback().GetFrame();
    ASSERT_TRUE(frame);
  }
  {
    auto frame = Playback().GetFrame();
    frame->SetFrameEnable(false);
  }
  EXPECT_EQ(Playback().Output().size(), 1u) << "a disabled frame goes back unshown";
  EXPECT_EQ(Playback().Releases(), 2);
  fIsoc.reset();
  EXPECT_EQ(fDevice->isocsDeleted, 1);
  EXPECT_EQ(fDevice->priorities.back(), 0u) << "the isoc gave the engine up";
  fConfig.reset();
  EXPECT_EQ(fDevice->configsDeleted, 1) << "the isoc released its configuration";
}

// ---- frames ----

// A frame over a slot of its own, with the picture where the family puts
// it (five lines in for 480-line formats).
struct FrameFixture {
  FrameFixture(unsigned long code, VideoFormat::Flags flags, bool fireWire = false) {
    device->fireWireFormats = fireWire;
    format = std::make_unique<VideoFormat>(MakeTestVideoService(device), code, flags);
    slot.assign(TestVideoFrame::SlotBytes(*format), 0x55);
    frame = std::make_unique<TestVideoFrame>(*format, slot.data(), 0);
  }
  unsigned long LineBytes() const { return format->BytesPerFrame() / format->Height(); }
  // Line n of the slot.
  const uint8_t* SlotLine(long n) const { return slot.data() + n * LineBytes(); }
  std::shared_ptr<TestVideoDevice> device = std::make_shared<TestVideoDevice>();
  std::unique_ptr<VideoFormat> format;
  std::vector<uint8_t> slot;
  std::unique_ptr<TestVideoFrame> frame;
};

// The 16 bits a '2vuy' caption line carries, read at the bit centres.
uint32_t ReadCaptionBits(const uint8_t* line) {
  uint32_t word = 0;
  for (int bit = 0; bit < 17; ++bit) {
    const double t = 27.452 + (bit + 0.5) / 0.5034965;
    const long j = std::lround(t * 13.5 - 122);
    if (line[2 * j + 1] > 78) word |= 1u << bit;
  }
  EXPECT_EQ(word & 1, 1u) << "the start bit";
  return word >> 1;
}

TEST(VideoFrames, WriteToBufferCopiesAWholeFrameOrNothing) {
  FrameFixture f(FourCC("2vuy"), VideoFormat::k525Lines);
  const unsigned long bytes = f.format->BytesPerFrame();
  for (unsigned long i = 0; i < bytes; ++i) f.frame->GetFramePtr()[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> small(bytes - 1, 0xEE);
  f.frame->WriteToBuffer(small.data(), small.size(), 0, false, 0);
  EXPECT_EQ(small, std::vector<uint8_t>(bytes - 1, 0xEE));
  std::vector<uint8_t> whole(bytes + 4, 0xEE);
  f.frame->WriteToBuffer(whole.data(), whole.size(), 0, false, 0);
  EXPECT_EQ(std::memcmp(whole.data(), f.frame->GetFramePtr(), bytes), 0);
  EXPECT_EQ(whole[bytes], 0xEE);
  f.frame->WriteToBuffer(nullptr, bytes, 0, false, 0);
}

TEST(VideoFrames, ATwoByteCaptionLeavesFieldTwosPairNull) {
  FrameFixture f(FourCC("2vuy"), VideoFormat::k525Lines);
  const uint8_t caption[] = {0x94, 0x2C};
  f.frame->WriteLine21Caption(caption, 2);
  EXPECT_TRUE(f.frame->IsLine21Dirty());
  // 486 lines: field 1's caption line is one line after the picture start.
  EXPECT_EQ(ReadCaptionBits(f.SlotLine(1)), 0x2C94u);
  EXPECT_EQ(ReadCaptionBits(f.SlotLine(2)), 0x8080u);
  FrameFixture g(FourCC("2vuy"), VideoFormat::k525Lines);
  const uint8_t four[] = {0x94, 0x2C, 0x80, 0x80, 0x13};
  g.frame->WriteLine21Caption(four, 5);
  EXPECT_EQ(std::memcmp(f.SlotLine(1), g.SlotLine(1), 2 * f.LineBytes()), 0);
  EXPECT_EQ(f.SlotLine(0)[0], 0x55) << "nothing above the caption lines";
  EXPECT_EQ(f.SlotLine(3)[0], 0x55) << "nothing below them";
}

TEST(VideoFrames, A480LineFrameCarriesItsCaptionThreeLinesAboveThePicture) {
  FrameFixture f(FourCC("2vuy"), VideoFormat::k525Lines | VideoFormat::k480ActiveLines);
  ASSERT_EQ(f.format->Height(), 480);
  ASSERT_EQ(f.frame->GetFramePtr(), f.SlotLine(5));
  const uint8_t caption[] = {0x15, 0x26, 0x37, 0x48};
  f.frame->WriteLine21Caption(caption, 4);
  EXPECT_EQ(ReadCaptionBits(f.SlotLine(2)), 0x2615u);
  EXPECT_EQ(ReadCaptionBits(f.SlotLine(3)), 0x4837u);
  EXPECT_EQ(f.SlotLine(4)[0], 0x55);
  EXPECT_EQ(f.SlotLine(5)[0], 0x55) << "the picture is untouched";
}

TEST(VideoFrames, APictureAtItsSlotsStartGetsNoCaptionInFrontOfTheSlot) {
  FrameFixture f(FourCC("2vuy"), VideoFormat::k625Lines);
  ASSERT_EQ(f.frame->GetFramePtr(), f.frame->GetPtr());
  // The slot lies behind guard lines the caption would fall on.
  std::vector<uint8_t> memory(4 * f.LineBytes() + f.slot.size(), 0x55);
  TestVideoFrame inner(*f.format, memory.data() + 4 * f.LineBytes(), 0);
  const uint8_t caption[] = {0x94, 0x2C};
  inner.WriteLine21Caption(caption, 2);
  EXPECT_EQ(memory, std::vector<uint8_t>(memory.size(), 0x55));
  EXPECT_FALSE(inner.IsLine21Dirty());
}

TEST(VideoFrames, ClearingPaintsTheCaptionLinesBlackOnlyOnceWritten) {
  const struct {
    unsigned long code;
    uint32_t first, second;
  } cases[] = {{FourCC("2vuy"), 0x10801080, 0x10801080}, {FourCC("v210"), 0x20010200, 0x04080040}};
  for (const auto& c : cases) {
    FrameFixture f(c.code, VideoFormat::k525Lines);
    const std::vector<uint8_t> before = f.slot;
    f.frame->ClearLine21Caption();
    EXPECT_EQ(f.slot, before) << "never written: nothing happens";
    const uint8_t caption[] = {0x94, 0x2C};
    f.frame->WriteLine21Caption(caption, 2);
    EXPECT_NE(f.slot, before);
    f.frame->ClearLine21Caption();
    EXPECT_FALSE(f.frame->IsLine21Dirty());
    const unsigned long lineBytes = f.LineBytes();
    for (unsigned long at = 0; at + 8 <= 2 * lineBytes; at += 8) {
      uint32_t words[2];
      std::memcpy(words, f.SlotLine(1) + at, 8);
      ASSERT_EQ(words[0], c.first) << std::hex << c.code << " at " << std::dec << at;
      ASSERT_EQ(words[1], c.second) << std::hex << c.code << " at " << std::dec << at;
    }
    EXPECT_EQ(f.SlotLine(3)[0], 0x55);
  }
}

TEST(VideoFrames, TenBitCaptionsCarryNeutralChromaAndFourTimesTheLuma) {
  FrameFixture f(FourCC("v210"), VideoFormat::k525Lines);
  const uint8_t caption[] = {0x94, 0x2C};
  f.frame->WriteLine21Caption(caption, 2);
  const uint32_t word = 0x2C94u << 1 | 1;
  for (unsigned group = 0; group < 240; ++group) {
    uint32_t words[2];
    std::memcpy(words, f.SlotLine(1) + 8 * group, 8);
    const unsigned j = 3 * group;
    ASSERT_EQ(words[0] & 0x3FF, 0x200u);
    ASSERT_EQ(words[0] >> 20 & 0x3FF, 0x200u);
    ASSERT_EQ(words[1] >> 10 & 0x3FF, 0x200u);
    ASSERT_EQ(words[0] >> 10 & 0x3FF, 4u * VideoFrame::Line21Luma(j, word)) << j;
    ASSERT_EQ(words[1] & 0x3FF, 4u * VideoFrame::Line21Luma(j + 1, word)) << j;
    ASSERT_EQ(words[1] >> 20 & 0x3FF, 4u * VideoFrame::Line21Luma(j + 2, word)) << j;
  }
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(VideoFrames, FfmpegsCaptionReaderReadsTheCaptionBack) {
  FrameFixture f(FourCC("2vuy"), VideoFormat::k525Lines);
  std::memset(f.frame->GetFramePtr(), 0, f.format->BytesPerFrame());
  for (unsigned long i = 0; i < f.format->BytesPerFrame(); i += 2) {
    f.frame->GetFramePtr()[i] = 0x80;
    f.frame->GetFramePtr()[i + 1] = 0x10;
  }
  const uint8_t caption[] = {0x94, 0x2C};
  f.frame->WriteLine21Caption(caption, 2);
  char path[] = "/tmp/zarn-line21-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, f.frame->GetFramePtr(), f.format->BytesPerFrame()),
            static_cast<ssize_t>(f.format->BytesPerFrame()));
  close(fd);
  const std::string out = RunCommand(std::string("ffmpeg -hide_banner -nostats -loglevel info -f rawvideo ") +
                                     "-pix_fmt uyvy422 -s 720x486 -i " + path +
                                     " -vf readeia608,metadata=print -f null - 2>&1");
  unlink(path);
  ASSERT_NE(out.find("readeia608"), std::string::npos) << "ffmpeg (Debian package ffmpeg) must run:\n" << out;
  EXPECT_NE(out.find("lavfi.readeia608.0.cc=0x942C"), std::string::npos) << out;
  EXPECT_NE(out.find("lavfi.readeia608.0.line=1"), std::string::npos) << out;
}

}  // namespace
