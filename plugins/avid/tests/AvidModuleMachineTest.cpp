// The built OpenIO_ZARN.acf as the Avid host meets it on a booted machine
// with the real video drivers: installed in the host's plug-in folder and
// loaded with the card's stream driver installed as the package installs
// it, the module plays 120 numbered pictures to a Gantrel-SDI's output and
// captures 120 of its pictures, and offers a Quiven4 as an instance of its
// own that plays and captures 120 pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>
#include <iterator>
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
#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "framework/items/ResourceAccess.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "plugins/avid/testing/Quiven4AudioDriver.h"
#include "video/codec/Compressor.h"
#include "video/codec/Decompressor.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/FWVideoRecords.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FPGAConfigurations.h"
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
      // The sink keeps 64 whole pictures: look again only once the card
      // moved another.
      auto lastShown = [&] {
        if (fCard->FramesMoved() != fSampledUpTo) SampleSink();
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

// ---- on a Quiven4 behind the FireWire video driver ----

// The module offers the Quiven4 as an instance of its own and plays
// through its FireWire adaptor: the library uploads the unit's
// full-raster playback configuration from the installed files, the
// module's compressor turns each 1080-line '2vuy' picture into the unit's
// full-raster code, and every picture reaches the unit's output in order.
class AvidModuleQuiven4Test : public VideoMachineFixture {
 protected:
  void SetUp() override {
    VideoMachineFixture::SetUp();
    CoInitialize(nullptr);
    fDriver = std::make_unique<avidhost::Quiven4AudioDriverRegistration>();
    ASSERT_TRUE(fDriver->IsRegistered());
  }
  void TearDown() override {
    fDriver.reset();
    CoUninitialize();
    RunWhile([] { zarnfw::DestroyApiSession(); });
    fAudioUnit.reset();
    VideoMachineFixture::TearDown();
  }
  // The unit's audio side is a device of the interface driver.
  void LoadMoreDrivers() override {
    ASSERT_TRUE(InstallInterfaceDriver(*fMachine));
    ASSERT_EQ(fMachine->LoadDriver(kInterfaceDriverServiceName), STATUS_SUCCESS);
    fInterfaceLoaded = true;
  }
  void UnloadMoreDrivers() override {
    if (fInterfaceLoaded) fMachine->UnloadDriver(kInterfaceDriverServiceName);
  }
  // The unit's video side (product 36), and with `sources` for its inputs
  // its audio side (product 33) too: the audio driver object's streams
  // start only with the audio side on the interface driver.
  void PlugQuiven4(const std::string& sources = "") {
    std::string lines = "firewire Quiven4 product=36 video=1 unique=0x5A524E0000240001";
    if (!sources.empty()) lines += "\nfirewire Quiven4 product=33 unique=0x5A524E0000210001 sources=" + sources;
    for (uint32_t slot : Plug(lines)) {
      if (auto unit = std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(slot))) fNode = unit->NodePtr();
      if (auto unit = std::dynamic_pointer_cast<hardware::QuivenUnit>(fHardware.Find(slot))) fAudioUnit = unit;
    }
    ASSERT_NE(fNode, nullptr);
    if (!sources.empty()) {
      ASSERT_NE(fAudioUnit, nullptr);
    }
  }
  // The FPGA configuration files the build wrote, installed into the
  // resources folder the plug-in's start-up set up, as the product's setup
  // installs them: the library uploads the one a mode needs.
  void InstallFPGAImages() {
    const UString folder = Orvanta::ResourceAccess::Instance().GetResourcesFolder().GetPath();
    ASSERT_FALSE(folder.IsEmpty());
    const std::u16string sub = std::u16string(folder.c_str()) + u"\\Quiven4";
    SHCreateDirectoryExW(nullptr, sub.c_str(), nullptr);
    for (int i = 0; i < kFPGAConfigurationCount; ++i) {
      const FPGAConfiguration& row = FPGAConfigurations()[i];
      std::string name;
      for (const char16_t* p = row.name.c_str(); *p; ++p) name.push_back(static_cast<char>(*p));
      std::ifstream in(std::string(ZARN_FPGA_IMAGES_DIR) + "/Quiven4/" + name + ".bin", std::ios::binary);
      const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_GE(image.size(), 8u) << name;
      ASSERT_TRUE(platform::WriteFileAtomically(platform::HostPath(sub + u"\\" + row.name.c_str() + u".bin"), image));
    }
  }
  // One step of the machine clock: the bus (the unit reports its vertical
  // syncs and status by itself on the bus clock) and the kernel.
  void Step(platform::Ticks step = kStep) {
    platform::Clock::Advance(step);
    fBuses->Settle1394();
    platform::wdm::SettleKernel(true, 20);
    platform::Clock::WaitForMachineThreadsAsleep(2000);
    // The library's session takes what the driver queued (a sync included)
    // before the clock moves on; bounded, briefly while a thread of the
    // test may hold the library's lock.
    const auto until = std::chrono::steady_clock::now() + (fDrain ? std::chrono::milliseconds(5000)
                                                                   : std::chrono::milliseconds(50));
    while (std::chrono::steady_clock::now() < until) {
      Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
      const uint8_t* ring = session ? session->Ring() : nullptr;
      uint32_t producer = 0, consumer = 0;
      if (ring) {
        std::memcpy(&producer, ring + kFWVideoProducerAt, 4);
        std::memcpy(&consumer, ring + kFWVideoConsumerAt, 4);
      }
      // The interface driver's notifications too, while no other thread of
      // the test works: that work may hold the session's lock while it
      // waits on the clock.
      if (producer == consumer && (!fDrain || !zarnfw::Dispatcher().SessionHasPendingNotifications())) {
        // The notification last taken may still be in hand.
        if (fDrain) Orvanta::GlobalMutex::WithLock lock;
        break;
      }
      std::this_thread::yield();
    }
    // While no thread of the test waits on the clock, every machine thread
    // (the frame clock's among them, with the host's work it does) sleeps
    // before the clock moves on, however loaded the machine is.
    for (int i = 0; i < 30 && !platform::Clock::WaitForMachineThreadsAsleep(2000) && fDrain; ++i) {
    }
  }
  void RunStepping(const std::function<void()>& work, platform::Ticks step = kStep) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) Step(step);
    worker.join();
  }
  static std::string Logged(avidhost::AvidHost& host) {
    std::string logged = "log";
    for (const auto& entry : host.Record().log)
      logged += " " + std::to_string(entry.code) + "@" + entry.source + ":" + std::to_string(entry.line);
    return logged;
  }
  static constexpr platform::Ticks kStep = platform::kTicksPerMillisecond;
  // Nanoseconds in performance-counter ticks.
  static double CounterTicks(double ns) {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return ns * static_cast<double>(frequency.QuadPart) / 1e9;
  }
  std::shared_ptr<hardware::FwVideoNode> fNode;
  bool fDrain = false;  // no other thread of the test waits on the clock
  bool fInterfaceLoaded = false;
  std::shared_ptr<hardware::QuivenUnit> fAudioUnit;
  std::unique_ptr<avidhost::Quiven4AudioDriverRegistration> fDriver;
};

TEST_F(AvidModuleQuiven4Test, TheModulePlaysNumberedPicturesThroughTheCompressorToTheUnitOutput) {
  PlugQuiven4();
  if (HasFatalFailure()) return;
  avidhost::PluginModule module(ZARN_AVID_PLUGIN, kModulePath);
  ASSERT_TRUE(module.IsLoaded());
  const avidhost::Exports& exports = module.GetExports();
  constexpr uint32_t kFirst = 10, kCount = 120;
  std::vector<avidhost::HostLoop::Done> finished;
  std::map<std::vector<uint8_t>, uint32_t> compressed;  // the codec's picture of each number
  std::vector<avidhost::ClockTick> ticks;
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    ASSERT_EQ(host.Record().instances.size(), 1u);
    EXPECT_EQ(host.Record().instances[0].name, "ZARN Quiven4");
    InstallFPGAImages();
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
      // The pictures as the codec makes them for the unit.
      CompleteVideoServiceFactory services(nullptr);
      ASSERT_EQ(services.GetNumServices(), 1u);
      VideoConfigPtr config = services.GetNthService(0).CreateVideoConfig();
      const VideoFormat host2vuy(config, 0x32767579, 272 + 0xC80);  // '2vuy' 1080, converted
      const VideoFormat unit = host2vuy.GetHardwareFormat(config);
      ASSERT_EQ(unit.QTFormat(), 0x46524C30u) << "full raster ('FRL0')";
      fNode->SetFrameBytes(4 + static_cast<uint32_t>(unit.BytesPerFrame()));
      Orvanta::Compressor codec;
      codec.SetFormat(unit, 4);
      for (uint32_t n = kFirst; n < kFirst + kCount; ++n) {
        avidhost::HostVideoBuffer picture(1920, 1080, 8);
        picture.Number(n);
        std::vector<uint8_t> out(unit.BytesPerFrame());
        codec.CompressFrame(out.data(), picture.Picture(), 1920 * 2);
        compressed[out] = n;
      }
      ASSERT_EQ(compressed.size(), size_t{kCount}) << "every picture compresses differently";
    }
    // The unit is locked to its reference, reports its vertical syncs and,
    // once the start arms its stream, that it is ready (status bit 1) with
    // its audio locked (bit 4): a start waits for both.
    {
      avidhost::HostLoop loop(control);
      ASSERT_EQ(loop.ChooseFormat(false, 1080, 1, 29), acf::kOK);
      acf::ACFRESULT started = acf::kFail;
      RunStepping([&] { started = loop.Start(false, kFirst, kCount, 4); });
      EXPECT_EQ(started, acf::kOK) << Logged(host);
      EXPECT_TRUE(fNode->Playing()) << "stream control " << fNode->Register(20) << " mode " << std::hex << fNode->Register(48);
      if (started == acf::kOK) {
        fDrain = true;
        for (int i = 0; i < 20000 && loop.Finished().size() < kCount; ++i) Step();
        // The last ones go out: until the unit has taken nothing new for a
        // second (a stream that starts again waits up to half a second for
        // its start cycle).
        uint64_t played = fNode->FramesPlayed();
        for (int i = 0, still = 0; i < 8000 && still < 1000; ++i, ++still) {
          Step();
          if (fNode->FramesPlayed() != played) {
            played = fNode->FramesPlayed();
            still = 0;
          }
        }
        fDrain = false;
      }
      finished = loop.Finished();
      // The ticks of the running stream: the stop that follows steps the
      // clock while the stopping thread holds the instance, without waiting
      // for the machine's threads.
      ticks = host.Record().Ticks();
      RunStepping([&] { loop.Stop(); });
    }
    // The frame clock ticks on the unit's vertical syncs: once the stream
    // runs, one frame period apart, each at a sync's time (the syncs are
    // exact, their counter times within a cycle).
    ASSERT_GE(ticks.size(), size_t{kCount});
    const double period = CounterTicks(1e9 * 1001 / 30000);
    const double tolerance = CounterTicks(200'000);
    for (size_t i = ticks.size() - kCount / 2; i < ticks.size(); ++i)
      EXPECT_NEAR(static_cast<double>(ticks[i].time - ticks[i - 1].time), period, tolerance) << "tick " << i;
    RunStepping([&] {
      control->Release();
      setup->Release();
      EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    });
    log->Release();
  }
  ASSERT_EQ(finished.size(), kCount);
  for (const auto& done : finished) EXPECT_EQ(done.state, acf::kBufferDone) << done.number;
  // By frame the unit took: the number whose compressed picture it is.
  std::vector<int64_t> shown;
  std::map<int64_t, int> frames;
  size_t unknown = 0;
  for (const std::vector<uint8_t>& frame : fNode->PlayedFrames()) {
    if (frame.size() < 4) continue;
    const auto found = compressed.find(std::vector<uint8_t>(frame.begin() + 4, frame.end()));
    if (found == compressed.end()) {
      ++unknown;
      continue;
    }
    const int64_t number = found->second;
    ++frames[number];
    if (shown.empty() || shown.back() != number) shown.push_back(number);
  }
  EXPECT_EQ(unknown, 0u) << "frames that are no host picture";
  std::string missing;
  for (uint32_t n = 0; n < kCount; ++n)
    if (!frames.count(kFirst + n)) missing += " " + std::to_string(kFirst + n);
  ASSERT_EQ(shown.size(), size_t{kCount}) << "missing" << missing << " of " << fNode->FramesPlayed() << " frames";
  for (uint32_t n = 0; n < kCount; ++n) EXPECT_EQ(shown[n], kFirst + n) << n;
  for (uint32_t n = 0; n + 1 < kCount; ++n)
    EXPECT_EQ(frames[kFirst + n], 1) << "picture " << kFirst + n << " is shown once";
}

// Capture from the Quiven4 through the module: the unit sends five
// full-raster pictures of its source over and over, the module's
// decompressor turns each into the host's 1080-line '2vuy', and every one
// of 120 captured buffers is the picture the unit's source sent, in the
// source's order.
TEST_F(AvidModuleQuiven4Test, TheModuleCapturesTheUnitsSourcePicturesInTheirOrder) {
  PlugQuiven4();
  if (HasFatalFailure()) return;
  avidhost::PluginModule module(ZARN_AVID_PLUGIN, kModulePath);
  ASSERT_TRUE(module.IsLoaded());
  const avidhost::Exports& exports = module.GetExports();
  constexpr uint32_t kCount = 120, kPictures = 5;
  const std::string sourcePath =
      (std::filesystem::temp_directory_path() / ("avid-module-fw-source-" + std::to_string(::getpid()) + ".frl")).string();
  std::map<size_t, int32_t> pictureOf;  // hash of a decompressed source picture, its place in the source
  std::vector<avidhost::HostLoop::Done> finished;
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    ASSERT_EQ(host.Record().instances.size(), 1u);
    InstallFPGAImages();
    {
      // The unit's source: five distinct pictures in the unit's code, and
      // what each is in the host's '2vuy' as the unit sends it.
      CompleteVideoServiceFactory services(nullptr);
      ASSERT_EQ(services.GetNumServices(), 1u);
      VideoConfigPtr config = services.GetNthService(0).CreateVideoConfig();
      const VideoFormat host2vuy(config, 0x32767579, 272 + 0xC80);
      const VideoFormat unit = host2vuy.GetHardwareFormat(config);
      ASSERT_EQ(unit.QTFormat(), 0x46524C30u) << "full raster ('FRL0')";
      const uint32_t bytes = static_cast<uint32_t>(unit.BytesPerFrame());
      const FireWireVideoFormat* wire = unit.GetFireWireVideoFormat();
      ASSERT_NE(wire, nullptr);
      ASSERT_EQ(wire->GetFWDataSize(36), bytes);
      fNode->SetPacketBytes(static_cast<uint32_t>(wire->GetMaxFWPacketSize(36, 29.97)));
      fNode->SetFrameBytes(4 + bytes);
      Orvanta::Compressor codec;
      codec.SetFormat(unit, 4);
      std::ofstream out(sourcePath, std::ios::binary);
      for (uint32_t n = 0; n < kPictures; ++n) {
        avidhost::HostVideoBuffer picture(1920, 1080, 8);
        picture.Number(50 + 7 * n);
        std::vector<uint8_t> coded(bytes);
        codec.CompressFrame(coded.data(), picture.Picture(), 1920 * 2);
        out.write(reinterpret_cast<const char*>(coded.data()), static_cast<std::streamsize>(coded.size()));
      }
      out.close();
      ASSERT_TRUE(out.good());
      ASSERT_TRUE(fNode->SetFrameSource("lines:" + sourcePath));
      Orvanta::Decompressor decoder;
      decoder.SetFormat(unit, Orvanta::Decompressor::kOutput2vuy);
      decoder.SetDimensions(1920, 1080);
      std::vector<uint8_t> picture(1920 * 2 * 1080);
      for (uint32_t k = 0; k < kPictures; ++k) {
        const std::vector<uint8_t> sent = fNode->SourceFrame(k);
        ASSERT_EQ(sent.size(), 4u + bytes);
        decoder.DecompressFrame(picture.data(), 1920 * 2, sent.data() + 4);
        pictureOf[std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()))] = static_cast<int32_t>(k);
      }
      ASSERT_EQ(pictureOf.size(), size_t{kPictures}) << "every source picture decompresses differently";
    }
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
      ASSERT_EQ(loop.ChooseFormat(true, 1080, 1, 29), acf::kOK);
      const size_t kPictureBytes = 1920 * 2 * 1080;
      loop.SetInspector([&](const uint8_t* picture, uint32_t bytes) -> int32_t {
        if (bytes < kPictureBytes) return -2;
        // The picture sits at the end of the buffer.
        const auto found = pictureOf.find(std::hash<std::string_view>()(std::string_view(
            reinterpret_cast<const char*>(picture + bytes - kPictureBytes), kPictureBytes)));
        return found == pictureOf.end() ? -1 : found->second;
      });
      acf::ACFRESULT started = acf::kFail;
      // The library's start polls the unit's status every 5 ms, for up to
      // 5 s of the machine's time (a capture's first start here usually
      // waits them out): stepped 5 ms at a time, as it polls.
      RunStepping([&] { started = loop.Start(true, 0, kCount, 4); }, 5 * kStep);
      EXPECT_EQ(started, acf::kOK) << Logged(host);
      EXPECT_TRUE(fNode->Capturing()) << "stream control " << fNode->Register(20) << " mode " << std::hex
                                      << fNode->Register(48);
      if (started == acf::kOK) {
        fDrain = true;
        for (int i = 0; i < 20000 && loop.Finished().size() < kCount; ++i) Step();
        fDrain = false;
      }
      finished = loop.Finished();
      EXPECT_GE(finished.size(), size_t{kCount}) << Logged(host) << " ticks " << loop.Ticks() << " fpga "
                                                 << std::hex << fNode->LoadedFPGAConfiguration();
      RunStepping([&] { loop.Stop(); });
    }
    RunStepping([&] {
      control->Release();
      setup->Release();
      EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    });
    log->Release();
  }
  std::filesystem::remove(sourcePath);
  ASSERT_GE(finished.size(), size_t{kCount}) << fNode->FramesSent() << " frames sent";
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(finished[i].state, acf::kBufferDone) << i;
    ASSERT_GE(finished[i].mark, 0) << "buffer " << i << " is a whole source picture";
    if (i) {
      EXPECT_EQ(finished[i].mark, static_cast<int32_t>((finished[i - 1].mark + 1) % kPictures)) << i;
    }
  }
}

}  // namespace
