// The playback instance on a booted machine with the simulated Gantrel-SDI
// and the real PCI video driver: a frame the editor harness renders, shown
// while stopped, leaves the card's output as the card plays it, read back
// from the card's own played lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/Player.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/tests/VideoMachineFixture.h"

using premiere_host::PlaybackHost;
using premiere_host::PremiereHost;

namespace {

constexpr int64_t kD = 8475667200LL;  // ticks per frame at 30000/1001
constexpr uint32_t kPCIMask = 6;

constexpr uint32_t Code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

// The 10-bit samples of the card's played line: four to each five bytes,
// least significant bits first, Cb Y Cr Y ...
std::vector<uint32_t> LineSamples(const uint8_t* line, size_t groups) {
  std::vector<uint32_t> samples;
  for (size_t g = 0; g < groups; ++g) {
    uint64_t bits = 0;
    for (int b = 4; b >= 0; --b) bits = (bits << 8) | line[5 * g + b];
    for (int s = 0; s < 4; ++s) samples.push_back(static_cast<uint32_t>((bits >> (10 * s)) & 0x3FF));
  }
  return samples;
}

class PlaybackMachineTest : public VideoMachineFixture {
 protected:
  void SetUp() override {
    VideoMachineFixture::SetUp();
    // The card alone: the editor plays out through the PCI family.
    PreferredDevice::SetFactoryMaker([] { return std::make_unique<PCIVideoServiceFactory>(); });
  }
  void TearDown() override {
    if (fPlayer) RunStepping([&] {
        fPlayer->Close();
        fPlayer.reset();
      });
    fCard.reset();
    PreferredDevice::SetFactoryMaker(nullptr);
    VideoMachineFixture::TearDown();
  }

  // Machine time moves in StepPci steps until the condition holds (at most
  // 0.2 s, six frame periods).
  template <typename F>
  bool Stepping(F condition) {
    for (int step = 0; step < 100; ++step) {
      if (condition()) return true;
      StepPci();
    }
    return condition();
  }

  // Whether the card's newest played frame is a grey picture of the level:
  // on its middle line every luma sample is the video-range value of the
  // grey and every chroma sample is neutral.
  bool CardShows(uint8_t level) {
    const auto sink = fCard->SinkFrames();
    if (sink.empty()) return false;
    const std::vector<uint8_t>& frame = sink.back();
    const size_t lineBytes = fCard->LineBytes();
    // 1920 pixels of two 10-bit samples each.
    if (lineBytes != 4800 || frame.size() != lineBytes * 1080) return false;
    const uint8_t* line = frame.data() + 540 * lineBytes;
    const std::vector<uint32_t> samples = LineSamples(line, 960);
    const int expectedLuma = 64 + (level * 876 + 127) / 255;
    for (size_t i = 0; i < samples.size(); ++i) {
      const int value = static_cast<int>(samples[i]);
      const int expected = i % 2 == 1 ? expectedLuma : 512;
      if (value < expected - 4 || value > expected + 4) return false;
    }
    return true;
  }

  PremiereHost fHost;
  PlaybackHost fPlayback{fHost};
  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::unique_ptr<zarn::Player> fPlayer;
};

TEST_F(PlaybackMachineTest, AStillRenderedByTheEditorLeavesTheGantrelSDIOutput) {
  for (uint32_t slot : Plug("pcie Gantrel product=pcivideo model=2"))
    if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) fCard = card;
  ASSERT_NE(fCard, nullptr);
  // The library finds the card once its driver has started it.
  bool found = false;
  for (int attempt = 0; attempt < 50 && !found; ++attempt) {
    RunStepping([&] {
      PCIVideoServiceFactory factory;
      found = factory.GetNumServices() == 1;
    });
    if (!found) Settle();
  }
  ASSERT_TRUE(found);

  zarn::PlayerOpenRecord record{};
  record.fRateNumerator = 30000;
  record.fRateDenominator = 1001;
  record.fPlaybackID = 12;
  record.fTimelineID = 3;
  record.fWidth = 1920;
  record.fHeight = 1080;
  record.fAspectNumerator = 1;
  record.fAspectDenominator = 1;
  record.fFieldType = 1;
  record.fCodec = Code("v210");
  int32_t opened = -1;
  RunStepping([&] {
    fPlayer = std::make_unique<zarn::Player>(kPCIMask);
    opened = fPlayer->Open(&fHost.GetStandardParms(), &record);
  });
  ASSERT_EQ(opened, 0);
  ASSERT_EQ(fPlayer->GetTicksPerFrame(), kD);
  ASSERT_EQ(fPlayer->GetOutputWidth(), 1920);
  ASSERT_EQ(fPlayer->GetHardwarePixelFormat(), zarn::HostPixelFormat("v211"));
  RunStepping([&] { fPlayer->Activate(true); });
  ASSERT_TRUE(fPlayer->IsActivated());

  // Two positions, two numbered pictures: each in turn is on the output.
  for (const int64_t frame : {2, 3}) {
    const uint8_t level = PlaybackHost::PatternOf(frame * kD);
    RunStepping([&] {
      fPlayer->SetPosition(frame * kD);
      fPlayer->Refresh();
    });
    EXPECT_TRUE(Stepping([&] { return CardShows(level); })) << "picture " << frame << " (grey " << int(level) << ")";
  }
  EXPECT_FALSE(CardShows(PlaybackHost::PatternOf(2 * kD))) << "the first picture is gone";
  RunStepping([&] {
    fPlayer->Close();
    fPlayer.reset();
  });
  fPlayback.CheckFramesDisposed("the instance's close");
  EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
}

}  // namespace
