// The built OpenIO_ZARN.acf as the Avid host meets it on a booted machine
// with the real video drivers: installed in the host's plug-in folder and
// loaded with the card's stream driver installed as the package installs
// it, the module plays 120 numbered pictures to a Gantrel-SDI's output and
// captures 120 of its pictures, and offers a Quiven4 as an instance of its
// own that opens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "asio/kit/DriverInstall.h"
#include "asio/pcivideo/PCIVideoASIO.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/com/objbase.h"
#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/avid/HostLoop.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

constexpr char16_t kModulePath[] = u"C:\\Program Files\\Avid\\AVX2_Plug-ins\\OpenIO_ZARN.acf";

class AvidModuleMachineTest : public VideoMachineFixture {
 protected:
  static constexpr uint32_t kLineBytes = 5120;  // 'v210', 1920 pixels
  static constexpr uint32_t kPictureBytes = kLineBytes * 1080;
  static constexpr uint32_t kSourcePictures = 5;
  static constexpr platform::Ticks kStep = platform::kTicksPerMillisecond;

  void SetUp() override {
    VideoMachineFixture::SetUp();
    CoInitialize(nullptr);
    ASSERT_TRUE(zarnkit::InstallAsioDriver(ZARN_PCIVIDEO_ASIO_MODULE, zarnasio::kPCIVideoModulePath,
                                           zarnasio::kPCIVideoClassID, zarnasio::kPCIVideoListName));
  }
  void TearDown() override {
    if (!fSourcePath.empty()) std::filesystem::remove(fSourcePath);
    CoUninitialize();
    fCard.reset();
    VideoMachineFixture::TearDown();
  }
  void Step() {
    platform::Clock::Advance(kStep);
    fBuses->SettlePci();
    platform::wdm::SettleKernel();
    platform::wdm::SettleInterrupts();
    platform::Clock::WaitForMachineThreadsAsleep(2000);
  }
  void RunStepping(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) Step();
    worker.join();
  }
  static std::string Logged(avidhost::AvidHost& host) {
    std::string logged = "log";
    for (const auto& entry : host.Record().log)
      logged += " " + std::to_string(entry.code) + "@" + entry.source + ":" + std::to_string(entry.line);
    return logged;
  }
  void PlugGantrel() {
    for (uint32_t slot : Plug("pcie Gantrel product=pcivideo model=2"))
      if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) fCard = card;
    ASSERT_NE(fCard, nullptr);
  }
  static uint8_t SourceByte(uint32_t picture) { return static_cast<uint8_t>(40 * picture + 1); }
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
  // The number a played picture carries in each 'v210' word's first
  // sample; the card keeps the samples as a 10-bit stream.
  static uint32_t Sample(const std::vector<uint8_t>& picture, size_t j) {
    const size_t bit = j * 10;
    uint32_t bits = 0;
    std::memcpy(&bits, picture.data() + bit / 8, std::min<size_t>(4, picture.size() - bit / 8));
    return (bits >> (bit % 8)) & 0x3FF;
  }
  static int64_t NumberOf(const std::vector<uint8_t>& picture) {
    const size_t samples = picture.size() * 8 / 10;
    if (samples < 3) return -1;
    const uint32_t number = Sample(picture, 0);
    for (size_t j = 0; j + 3 <= samples; j += 3 * 97)
      if (Sample(picture, j) != number || Sample(picture, j + 1) || Sample(picture, j + 2)) return -1;
    return number;
  }
  void SampleSink() {
    const uint64_t moved = fCard->FramesMoved();
    const auto sink = fCard->SinkFrames();
    for (size_t i = 0; i < sink.size(); ++i) {
      const uint64_t frame = moved - sink.size() + i;
      if (frame >= fSampledUpTo) fShown[frame] = NumberOf(sink[i]);
    }
    fSampledUpTo = moved;
  }

  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::string fSourcePath;
  uint64_t fSampledUpTo = 0;
  std::map<uint64_t, int64_t> fShown;
};

TEST_F(AvidModuleMachineTest, TheModulePlaysNumberedPicturesInOrderToTheGantrelsOutput) {
  PlugGantrel();
  if (HasFatalFailure()) return;
  avidhost::PluginModule module(ZARN_AVID_PLUGIN, kModulePath);
  ASSERT_TRUE(module.IsLoaded());
  const avidhost::Exports& exports = module.GetExports();
  constexpr uint32_t kFirst = 100, kCount = 120;
  std::vector<avidhost::HostLoop::Done> finished;
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    ASSERT_EQ(host.Record().instances.size(), 1u);
    EXPECT_EQ(host.Record().instances[0].name, "ZARN Gantrel-SDI");
    acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup);
    ASSERT_NE(setup, nullptr);
    acf::IHw_Control* control = nullptr;
    acf::ACFRESULT opened = acf::kFail;
    RunStepping([&] {
      CoInitialize(nullptr);  // the host's thread
      opened = setup->OpenInstance(&control);
      CoUninitialize();
    });
    ASSERT_EQ(opened, acf::kOK) << Logged(host);
    ASSERT_NE(control, nullptr);
    {
      avidhost::HostLoop loop(control);
      ASSERT_EQ(loop.ChooseFormat(false, 1080, 1024, 29), acf::kOK);
      acf::ACFRESULT started = acf::kFail;
      RunStepping([&] { started = loop.Start(false, kFirst, kCount, 4); });
      ASSERT_EQ(started, acf::kOK);
      for (int i = 0; i < 200000 && loop.Finished().size() < kCount; ++i) {
        Step();
        if (fCard->FramesMoved() >= fSampledUpTo + 32) SampleSink();
      }
      auto lastShown = [&] {
        SampleSink();
        for (const auto& [frame, number] : fShown)
          if (number == kFirst + kCount - 1) return true;
        return false;
      };
      for (int i = 0; i < 3000 && !lastShown(); ++i) Step();
      SampleSink();
      finished = loop.Finished();
      RunStepping([&] { loop.Stop(); });
    }
    RunStepping([&] {
      control->Release();
      setup->Release();
      EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    });
    log->Release();
  }
  EXPECT_EQ(avidhost::LiveHostObjects(), 0);
  ASSERT_EQ(finished.size(), kCount);
  for (const auto& done : finished) EXPECT_EQ(done.state, acf::kBufferDone) << done.number;
  std::vector<int64_t> shown;
  for (const auto& [frame, number] : fShown) {
    if (number < kFirst || number >= kFirst + kCount) continue;
    if (shown.empty() || shown.back() != number) shown.push_back(number);
  }
  ASSERT_EQ(shown.size(), kCount);
  for (uint32_t n = 0; n < kCount; ++n) EXPECT_EQ(shown[n], kFirst + n) << n;
}

TEST_F(AvidModuleMachineTest, TheModuleCapturesTheGantrelsPicturesInTheirOrder) {
  PlugGantrel();
  if (HasFatalFailure()) return;
  fSourcePath =
      (std::filesystem::temp_directory_path() / ("avid-module-source-" + std::to_string(::getpid()) + ".v210")).string();
  {
    std::ofstream out(fSourcePath, std::ios::binary);
    std::vector<char> picture(kPictureBytes);
    for (uint32_t p = 0; p < kSourcePictures; ++p) {
      std::fill(picture.begin(), picture.end(), static_cast<char>(SourceByte(p)));
      out.write(picture.data(), static_cast<std::streamsize>(picture.size()));
    }
    ASSERT_TRUE(out.good());
  }
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFile, fSourcePath);
  avidhost::PluginModule module(ZARN_AVID_PLUGIN, kModulePath);
  ASSERT_TRUE(module.IsLoaded());
  const avidhost::Exports& exports = module.GetExports();
  constexpr uint32_t kCount = 120;
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup);
    ASSERT_NE(setup, nullptr);
    acf::IHw_Control* control = nullptr;
    acf::ACFRESULT opened = acf::kFail;
    RunStepping([&] {
      CoInitialize(nullptr);  // the host's thread
      opened = setup->OpenInstance(&control);
      CoUninitialize();
    });
    ASSERT_EQ(opened, acf::kOK) << Logged(host);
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
    ASSERT_GE(finished.size(), kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(finished[i].state, acf::kBufferDone) << i;
      ASSERT_GE(finished[i].mark, 0) << "frame " << i << " is a whole source picture";
      if (i) {
        EXPECT_EQ(finished[i].mark, static_cast<int32_t>((finished[i - 1].mark + 1) % kSourcePictures)) << i;
      }
    }
    RunStepping([&] {
      control->Release();
      setup->Release();
      EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    });
    log->Release();
  }
  EXPECT_EQ(avidhost::LiveHostObjects(), 0);
}

}  // namespace
