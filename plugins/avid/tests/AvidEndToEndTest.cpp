// The Avid plug-in loaded by the host harness on a booted machine with a
// Gantrel-SDI: the host's loop captures 1080-line 29.97 'v210' frames of a
// numbered source through the instance, the machine clock moving in small
// steps with the card and the kernel settling on the way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/avid/HostLoop.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "plugins/avid/AvidPlugInExports.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/tests/AvidStreamDriver.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

class AvidEndToEndTest : public VideoMachineFixture {
 protected:
  static constexpr uint32_t kLineBytes = 5120;  // 'v210', 1920 pixels
  static constexpr uint32_t kLines = 1080;
  static constexpr uint32_t kPictureBytes = kLineBytes * kLines;
  static constexpr uint32_t kSourcePictures = 5;
  static constexpr platform::Ticks kStep = platform::kTicksPerMillisecond / 2;

  void SetUp() override {
    VideoMachineFixture::SetUp();
    ZarnVideoFamily::SetFallbackResolver(nullptr);
  }
  void TearDown() override {
    if (!fSourcePath.empty()) std::filesystem::remove(fSourcePath);
    fCard.reset();
    VideoMachineFixture::TearDown();
  }
  static uint8_t SourceByte(uint32_t picture) { return static_cast<uint8_t>(40 * picture + 1); }
  void MakeSource() {
    fSourcePath =
        (std::filesystem::temp_directory_path() / ("avid-e2e-source-" + std::to_string(::getpid()) + ".v210")).string();
    std::ofstream out(fSourcePath, std::ios::binary);
    std::vector<char> picture(kPictureBytes);
    for (uint32_t p = 0; p < kSourcePictures; ++p) {
      std::fill(picture.begin(), picture.end(), static_cast<char>(SourceByte(p)));
      out.write(picture.data(), static_cast<std::streamsize>(picture.size()));
    }
    ASSERT_TRUE(out.good());
  }
  static int32_t SourcePictureOf(const uint8_t* picture, uint32_t bytes) {
    if (bytes < kPictureBytes) return -1;
    for (uint32_t p = 0; p < kSourcePictures; ++p) {
      if (picture[0] != SourceByte(p)) continue;
      for (uint32_t i = 0; i < kPictureBytes; i += 997)
        if (picture[i] != picture[0]) return -1;
      return static_cast<int32_t>(p);
    }
    return -1;
  }
  void Step() {
    platform::Clock::Advance(kStep);
    fBuses->SettlePci();
    platform::wdm::SettleKernel();
    platform::wdm::SettleInterrupts();
    platform::Clock::WaitForMachineThreadsAsleep(2000);
  }
  // Runs the work on a thread of its own while the clock steps.
  void RunStepping(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) Step();
    worker.join();
  }

  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::string fSourcePath;
};

TEST_F(AvidEndToEndTest, CapturesNumberedFramesWithoutGapsStampedOnePeriodApart) {
  for (uint32_t slot : Plug("pcie Gantrel product=pcivideo model=2"))
    if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) fCard = card;
  ASSERT_NE(fCard, nullptr);
  MakeSource();
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFile, fSourcePath);
  avidhost::Exports exports;
  exports.registerPlugin = AvidPlugIn::RegisterPlugin;
  exports.registerComponent = AvidPlugIn::RegisterComponent;
  exports.getClassFactory = AvidPlugIn::GetClassFactory;
  exports.canUnloadNow = AvidPlugIn::CanUnloadNow;
  exports.startup = AvidPlugIn::Startup;
  exports.shutdown = AvidPlugIn::Shutdown;
  constexpr uint32_t kCount = 120;
  {
    avidtest::DriverRegistration drivers;
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    ASSERT_EQ(host.Record().instances.size(), 1u);
    acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup);
    ASSERT_NE(setup, nullptr);
    acf::IHw_Control* control = nullptr;
    EXPECT_EQ(setup->OpenInstance(&control), acf::kOK);
    ASSERT_NE(control, nullptr);
    std::vector<avidhost::HostLoop::Done> finished;
    {
      avidhost::HostLoop loop(control);
      ASSERT_EQ(loop.ChooseFormat(true, 1080, 1024, 29), acf::kOK);
      loop.SetInspector(&SourcePictureOf);
      acf::ACFRESULT started = acf::kFail;
      RunStepping([&] { started = loop.Start(true, 0, kCount, 4); });
      ASSERT_EQ(started, acf::kOK);
      for (int i = 0; i < 200000 && loop.Finished().size() < kCount; ++i) Step();
      finished = loop.Finished();
      RunStepping([&] { loop.Stop(); });
    }
    ASSERT_GE(finished.size(), kCount) << "ticks " << host.Record().Ticks().size();
    // Whole source pictures in their order, stamped one frame period apart.
    const double period = static_cast<double>(AvidPlugIn::NanosecondsToTicks(static_cast<int64_t>(1e9 / 29.97)));
    for (uint32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(finished[i].state, acf::kBufferDone) << i;
      ASSERT_GE(finished[i].mark, 0) << "frame " << i << " is a whole source picture";
      EXPECT_GT(finished[i].time, 0u) << i;
      if (i) {
        EXPECT_EQ(finished[i].mark, static_cast<int32_t>((finished[i - 1].mark + 1) % kSourcePictures)) << i;
        EXPECT_NEAR(static_cast<double>(finished[i].time - finished[i - 1].time), period, period / 100) << i;
      }
    }
    RunStepping([&] {
      control->Release();
      setup->Release();
      EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    });
    log->Release();
  }
}

}  // namespace
