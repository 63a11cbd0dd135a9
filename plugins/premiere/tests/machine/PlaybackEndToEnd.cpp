// The loaded module plays out through a simulated Gantrel-SDI on a booted
// machine, driven by the editor harness through the playback entry: the
// harness renders numbered pictures (a grey level of their time), and the
// card's played lines show them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/Player.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

using namespace premiere_host;

namespace {

constexpr const char16_t* kModuleFile = u"ZARNPremiereLib.prm";
constexpr int64_t kD = 8475667200LL;  // ticks per frame at 30000/1001

// Selectors of the playback entry.
constexpr int32_t kOpen = 21, kClose = 12, kActivate = 62, kRefresh = 6, kSetPosition = 56, kPrepare = 60,
                  kPlay = 55, kStop = 10, kIdle = 11;

constexpr uint32_t Code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

// The 10-bit samples of a played card line: four to each five bytes,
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

class PlaybackEndToEnd : public PCIVideoFixture {
 protected:
  void SetUp() override {
    PCIVideoFixture::SetUp();
    fHost = std::make_unique<PremiereHost>();
    fPlayback = std::make_unique<PlaybackHost>(*fHost);
    ASSERT_TRUE(fHost->InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
    ASSERT_TRUE(fHost->LoadModule(kModuleFile));
    fHost->GetStandardParms().fInterfaceVersion = 1100;
  }
  void TearDown() override {
    if (fInstance) RunStepping([&] { Call(kClose); });
    fInstance = nullptr;
    fPlayback->CheckFramesDisposed("the instance's close");
    fHost->UnloadModule();
    EXPECT_TRUE(fHost->Faults().empty()) << fHost->Faults().front();
    fPlayback.reset();
    fHost.reset();
    PCIVideoFixture::TearDown();
  }
  int32_t Call(int32_t selector, intptr_t param = 0) {
    return fHost->CallPlayer(kPCIFamilyMask, selector, fInstance, param);
  }
  // Opens an instance on a 1080i 29.97 'v210' sequence and activates it.
  void OpenActive() {
    PlugCard("2");
    zarn::PlayerOpenRecord open{};
    open.fRateNumerator = 30000;
    open.fRateDenominator = 1001;
    open.fPlaybackID = 12;
    open.fTimelineID = 3;
    open.fWidth = 1920;
    open.fHeight = 1080;
    open.fAspectNumerator = 1;
    open.fAspectDenominator = 1;
    open.fFieldType = 1;
    open.fCodec = Code("v210");
    int32_t opened = -1;
    RunStepping([&] {
      opened = fHost->CallPlayer(kPCIFamilyMask, kOpen, &fInstance, reinterpret_cast<intptr_t>(&open));
    });
    ASSERT_EQ(opened, 0);
    ASSERT_NE(fInstance, nullptr);
    int32_t activated = -1;
    int32_t activate = 1;
    RunStepping([&] { activated = Call(kActivate, reinterpret_cast<intptr_t>(&activate)); });
    ASSERT_EQ(activated, 0);
  }
  // The grey level the card's played frame shows on its middle line, -1
  // when the line is not one even grey (every luma sample the video-range
  // value of one level within 4, every chroma sample neutral).
  static int GreyOf(const std::vector<uint8_t>& frame, size_t lineBytes) {
    if (lineBytes != 4800 || frame.size() != lineBytes * 1080) return -1;
    const std::vector<uint32_t> samples = LineSamples(frame.data() + 540 * lineBytes, 960);
    const int luma = static_cast<int>(samples[1]);
    for (size_t i = 0; i < samples.size(); ++i) {
      const int value = static_cast<int>(samples[i]);
      const int expected = i % 2 == 1 ? luma : 512;
      if (value < expected - 4 || value > expected + 4) return -1;
    }
    // The 8-bit level whose video-range luma this is.
    for (int level = 0; level < 256; ++level)
      if (std::abs(64 + (level * 876 + 127) / 255 - luma) <= 2) return level;
    return -1;
  }
  bool CardShows(uint8_t level) {
    const auto sink = fCard->SinkFrames();
    return !sink.empty() && GreyOf(sink.back(), fCard->LineBytes()) >= 0 &&
           std::abs(GreyOf(sink.back(), fCard->LineBytes()) - level) <= 1;
  }
  // Machine time moves in 2 ms steps until the condition holds (at most
  // 0.2 s, six frame periods).
  template <typename F>
  bool Stepping(F condition) {
    for (int step = 0; step < 100; ++step) {
      if (condition()) return true;
      Step(2);
    }
    return condition();
  }

  std::unique_ptr<PremiereHost> fHost;
  std::unique_ptr<PlaybackHost> fPlayback;
  void* fInstance = nullptr;
};

}  // namespace

TEST_F(PlaybackEndToEnd, AStillTheHarnessRendersLeavesTheGantrelSDIOutput) {
  OpenActive();
  // The editor moves to a position and refreshes: the frame it renders
  // there goes to the card as a still.
  for (const int64_t frame : {2, 3}) {
    const uint8_t level = PlaybackHost::PatternOf(frame * kD);
    int64_t time = frame * kD;
    RunStepping([&] {
      Call(kSetPosition, reinterpret_cast<intptr_t>(&time));
      Call(kRefresh);
    });
    EXPECT_TRUE(Stepping([&] { return CardShows(level); })) << "picture " << frame << " (grey " << int(level) << ")";
  }
  EXPECT_FALSE(CardShows(PlaybackHost::PatternOf(2 * kD))) << "the first picture is gone";
}

