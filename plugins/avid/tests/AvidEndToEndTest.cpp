// The Avid plug-in loaded by the host harness on a booted machine with a
// Gantrel-SDI: the host's loop captures 1080-line 29.97 'v210' frames of a
// numbered source through the instance, plays numbered pictures and eight
// channels of tones through the card's own stream driver, the machine
// clock moving in small steps with the card and the kernel settling on the
// way; and on a Quiven4 behind the FireWire video driver, numbered pictures
// played through the compressor and four channels captured through the
// unit's audio driver object.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "asio/kit/KitModule.h"
#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/fw/FWCnslException.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "asio/pcivideo/PCIVideoASIO.h"
#include "framework/items/ResourceAccess.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/avid/HostLoop.h"
#include "plugins/avid/testing/Quiven4AudioDriver.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "platform/win32/testing/Numpy.h"
#include "plugins/avid/AvidPlugInExports.h"
#include "plugins/avid/AvidPlugInModule.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/Quiven4AudioAPIWin.h"
#include "plugins/avid/tests/AvidInProcessExports.h"
#include "plugins/avid/tests/AvidStreamDriver.h"
#include "video/lib/firewire/FireWireConfigMode.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "plugins/avid/ZARNDevice.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/codec/Compressor.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoService.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/FWVideoRecords.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FPGAConfigurations.h"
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

  // The number a played picture carries: the host wrote it into every
  // 'v210' word as its first sample, the other two 0. The card keeps its
  // lines as the samples' 10-bit stream without the words' spare bits.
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
  // What the card put out since the last look, by card frame (it keeps
  // its newest 64).
  void SampleSink() {
    const uint64_t moved = fCard->FramesMoved();
    const auto sink = fCard->SinkFrames();
    for (size_t i = 0; i < sink.size(); ++i) {
      const uint64_t frame = moved - sink.size() + i;
      if (frame >= fSampledUpTo) fShown[frame] = NumberOf(sink[i]);
    }
    fSampledUpTo = moved;
  }
  void PlugGantrel() {
    for (uint32_t slot : Plug("pcie Gantrel product=pcivideo model=2"))
      if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) fCard = card;
    ASSERT_NE(fCard, nullptr);
  }

  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::string fSourcePath;
  uint64_t fSampledUpTo = 0;
  std::map<uint64_t, int64_t> fShown;
};

TEST_F(AvidEndToEndTest, CapturesNumberedFramesWithoutGapsStampedOnePeriodApart) {
  PlugGantrel();
  MakeSource();
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFile, fSourcePath);
  const avidhost::Exports exports = avidtest::InProcessExports();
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
    // Whole source pictures in their order, stamped one frame period apart
    // (the driver sees the card's frame starts within a step or two of the
    // machine clock: 1 ms).
    const double period = static_cast<double>(AvidPlugIn::NanosecondsToTicks(static_cast<int64_t>(1e9 / 29.97)));
    const double tolerance = static_cast<double>(AvidPlugIn::NanosecondsToTicks(1'000'000));
    for (uint32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(finished[i].state, acf::kBufferDone) << i;
      ASSERT_GE(finished[i].mark, 0) << "frame " << i << " is a whole source picture";
      EXPECT_GT(finished[i].time, 0u) << i;
      if (i) {
        EXPECT_EQ(finished[i].mark, static_cast<int32_t>((finished[i - 1].mark + 1) % kSourcePictures)) << i;
        EXPECT_NEAR(static_cast<double>(finished[i].time - finished[i - 1].time), period, tolerance) << i;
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

// Playback of 120 numbered pictures: each reaches the card's output in
// order, and after the start nothing is shown twice but the last, which
// stays.
TEST_F(AvidEndToEndTest, PlaysNumberedFramesInOrderToTheCardOutput) {
  PlugGantrel();
  const avidhost::Exports exports = avidtest::InProcessExports();
  // The numbers fit the 10-bit first sample of each word.
  constexpr uint32_t kFirst = 100, kCount = 120;
  std::vector<avidhost::HostLoop::Done> finished;
  {
    avidtest::DriverRegistration drivers;
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup);
    ASSERT_NE(setup, nullptr);
    acf::IHw_Control* control = nullptr;
    EXPECT_EQ(setup->OpenInstance(&control), acf::kOK);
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
      // The last ones go out. The sink keeps 64 whole pictures: look again
      // only once the card moved another.
      auto lastShown = [&] {
        if (fCard->FramesMoved() != fSampledUpTo) SampleSink();
        for (const auto& [frame, number] : fShown)
          if (number == kFirst + kCount - 1) return true;
        return false;
      };
      for (int i = 0; i < 3000 && !lastShown(); ++i) Step();
      for (int i = 0; i < 100; ++i) Step();
      SampleSink();
      finished = loop.Finished();
      RunStepping([&] { loop.Stop(); });
    }
    // Everything stops on the machine clock before the checks.
    RunStepping([&] {
      control->Release();
      setup->Release();
      EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    });
    log->Release();
  }
  ASSERT_EQ(finished.size(), kCount);
  for (const auto& done : finished) EXPECT_EQ(done.state, acf::kBufferDone) << done.number;
  // By card frame: the numbers in order. Buffers numbered before the start
  // frame go to the card again until it comes (the first, or on a loaded
  // machine the first two); from the first picture shown on one frame only
  // on, every picture is shown once, but the last, which stays.
  std::vector<int64_t> shown;
  std::map<int64_t, int> frames;
  for (const auto& [frame, number] : fShown) {
    if (number < kFirst || number >= kFirst + kCount) continue;
    ++frames[number];
    if (shown.empty() || shown.back() != number) shown.push_back(number);
  }
  std::string missing;
  for (uint32_t n = 0; n < kCount; ++n)
    if (!frames.count(kFirst + n)) missing += " " + std::to_string(kFirst + n);
  ASSERT_EQ(shown.size(), kCount) << "missing" << missing;
  for (uint32_t n = 0; n < kCount; ++n) EXPECT_EQ(shown[n], kFirst + n) << n;
  uint32_t started = 0;
  while (started < kCount && frames[kFirst + started] != 1) ++started;
  EXPECT_LE(started, 2u);
  for (uint32_t n = started; n + 1 < kCount; ++n)
    EXPECT_EQ(frames[kFirst + n], 1) << "picture " << kFirst + n << " is shown once";
}

// The card's own stream driver, made in process by the factory its class
// table gives, for the instance's audio engine.
struct PCIVideoDriverRegistration {
  PCIVideoDriverRegistration() {
    CoInitialize(nullptr);
    static const zarnkit::KitClassEntry kClasses[] = {
        {zarnasio::kPCIVideoObjectName, &zarnasio::kPCIVideoClassID, &zarnasio::PCIVideoASIO::Create}};
    if (zarnkit::GetClassObject(kClasses, 1, zarnasio::kPCIVideoClassID, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory)) == S_OK)
      CoRegisterClassObject(zarnasio::kPCIVideoClassID, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  }
  ~PCIVideoDriverRegistration() {
    if (cookie) CoRevokeClassObject(cookie);
    if (factory) factory->Release();
    CoUninitialize();
  }
  IClassFactory* factory = nullptr;
  DWORD cookie = 0;
};

// The host's audio: on every channel a ramp of its own, the channel in the
// bits above 18 and the frame number below, each float exactly a
// positive 24-bit word.
struct ToneClient final : acf::HostAudioClient {
  static int32_t Word(uint32_t channel, uint64_t frame) {
    return static_cast<int32_t>(((channel + 1) << 18) | (frame & 0x3FFFF));
  }
  acf::ACFRESULT QueryInterface(const GUID&, void**) override { return acf::kNoInterface; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  uint32_t Exchange(bool input, float* interleaved, uint32_t frames, uint32_t channels) override {
    if (input) return frames;
    for (uint32_t f = 0; f < frames; ++f, ++next)
      for (uint32_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = static_cast<float>(Word(c, next)) / 8388608.0f;  // 2^23: full scale
    given += frames;
    return frames;
  }
  acf::ACFRESULT ThreadStarted() override { return acf::kOK; }
  acf::ACFRESULT Method3() override { return acf::kOK; }
  acf::ACFRESULT Method4() override { return acf::kOK; }
  acf::ACFRESULT Levels(const float*, uint32_t, uint32_t, float*) override { return acf::kOK; }
  std::atomic<uint64_t> next{1}, given{0};
};

// Eight channels of tones played with the pictures go through the card's
// stream driver to its outputs: each output carries its channel's ramp word
// for word from the frame the engine started at.
TEST_F(AvidEndToEndTest, EightChannelTonesReachTheCardOutputsBitExact) {
  PlugGantrel();
  const avidhost::Exports exports = avidtest::InProcessExports();
  constexpr uint32_t kChannels = 8;
  ToneClient tones;
  {
    PCIVideoDriverRegistration driver;
    ASSERT_NE(driver.cookie, 0u);
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup);
    ASSERT_NE(setup, nullptr);
    // The stream driver opens the card's audio connection as it starts:
    // the machine runs meanwhile.
    acf::IHw_Control* control = nullptr;
    acf::ACFRESULT opened = acf::kFail;
    RunStepping([&] {
      CoInitialize(nullptr);  // the host's thread
      opened = setup->OpenInstance(&control);
      CoUninitialize();
    });
    std::string logged;
    for (const auto& entry : host.Record().log) logged += " " + std::to_string(entry.code);
    ASSERT_EQ(opened, acf::kOK) << "log" << logged;
    ASSERT_NE(control, nullptr);
    acf::IAudio_Stream* audio = nullptr;
    ASSERT_EQ(control->QueryInterface(acf::kIID_IAudio_Stream, reinterpret_cast<void**>(&audio)), acf::kOK);
    ASSERT_EQ(audio->SetAudioClient(&tones), acf::kOK);
    uint32_t size = 0, playing = 0;
    ASSERT_EQ(audio->SetupChannels(1, &size, kChannels, &playing, 0, nullptr, 0, nullptr), acf::kOK);
    ASSERT_EQ(playing, kChannels);
    {
      avidhost::HostLoop loop(control);
      ASSERT_EQ(loop.ChooseFormat(false, 1080, 1024, 29), acf::kOK);
      ASSERT_EQ(control->SetStreamMode(1, 0), acf::kOK);
      acf::ACFRESULT started = acf::kFail;
      RunStepping([&] { started = loop.Start(false, 1, 60, 4); });
      ASSERT_EQ(started, acf::kOK);
      for (int i = 0; i < 20000 && tones.given < 16384; ++i) Step();
      RunStepping([&] { loop.Stop(); });
    }
    RunStepping([&] {
      audio->StopAudio();
      audio->Release();
      control->Release();
      setup->Release();
      EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    });
    log->Release();
  }
  ASSERT_GE(tones.given, 16384u) << "the engine took the host's audio";
  // Each ramp lies on one card output; from its first word on it runs
  // without a gap, repeat or change of a bit.
  std::vector<bool> found(kChannels, false);
  for (uint32_t out = 0; out < hardware::PciVideoCard::kAudioChannels; ++out) {
    const std::vector<int32_t> capture = fCard->OutputCapture(out);
    const auto first = std::find_if(capture.begin(), capture.end(), [](int32_t w) { return w != 0; });
    if (first == capture.end()) continue;
    const uint32_t channel = (static_cast<uint32_t>(*first) >> 18) - 1;
    ASSERT_LT(channel, kChannels) << "output " << out;
    EXPECT_FALSE(found[channel]) << "channel " << channel << " on two outputs";
    found[channel] = true;
    const uint64_t start = static_cast<uint32_t>(*first) & 0x3FFFF;
    const size_t played = static_cast<size_t>(capture.end() - first);
    ASSERT_GE(played, 4096u) << "output " << out;
    for (size_t i = 0; i < 4096; ++i)
      ASSERT_EQ(first[static_cast<ptrdiff_t>(i)], ToneClient::Word(channel, start + i)) << "output " << out << " word " << i;
  }
  for (uint32_t c = 0; c < kChannels; ++c) EXPECT_TRUE(found[c]) << "channel " << c << " reached no output";
}

}  // namespace

namespace {

// The Avid plug-in on a Quiven4 behind the FireWire video driver: the
// instances come from the video library's complete list (the plug-in's own
// lists only the PCI cards), the unit's audio through the harness's
// stand-in of its audio driver object.
class AvidQuiven4EndToEndTest : public VideoMachineFixture {
 protected:
  void SetUp() override {
    VideoMachineFixture::SetUp();
    ZarnVideoFamily::SetFallbackResolver(nullptr);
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
  void Step() {
    platform::Clock::Advance(kStep);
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
  void RunStepping(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) Step();
    worker.join();
  }
  // Whether the interface driver has the unit's audio side connected.
  static bool AudioSideConnected() {
    for (uint32_t i = 0;; ++i) {
      StatusBlock status{};
      uint64_t device = 0;
      zarnfw::GetDeviceIdAtIndex(&status, &device, sizeof device, i);
      if (status.code != 0 || device == 0) return false;
      if (zarnfw::GetDeviceModel(&status, device) != avidhost::Quiven4AudioDriver::kQuiven4ModelCode ||
          status.code != 0)
        continue;
      return zarnfw::IsDeviceConnected(&status, device) != 0 && status.code == 0;
    }
  }
  // The interface driver loads its stored settings once an arrival has
  // settled (250 ms without a further one), and they replace what a client
  // set before then: the clock runs until the unit's audio side is
  // connected and past that time.
  void SettleArrivals() {
    ASSERT_TRUE(UntilAudioSide(true)) << "the interface driver has the unit's audio side";
    for (int i = 0; i < 400; ++i) Step();
  }
  // Steps until the interface driver has the unit's audio side connected
  // or not; false when it does not come to that.
  bool UntilAudioSide(bool connected) {
    for (int tries = 0; tries < 40; ++tries) {
      bool now = !connected;
      RunStepping([&] { now = AudioSideConnected(); });
      if (now == connected) return true;
      for (int i = 0; i < 50; ++i) Step();
    }
    return false;
  }
  // The interface driver's rate, set to `rate` first when given, and with
  // `save` stored as the unit's audio console stores it (a later load of
  // the settings keeps it).
  uint32_t Rate(uint32_t rate = 0, bool save = false) {
    uint32_t now = 0;
    RunStepping([&] {
      zarnfw::FWCnslException record("AvidEndToEndTest", __LINE__);
      if (rate != 0 && zarnfw::GetSampleRate(record.Status()) != rate && record.code == 0)
        zarnfw::SetSampleRate(record.Status(), rate, 0);
      if (save && record.code == 0) zarnfw::SaveDriverPrefs(record.Status());
      now = record.code == 0 ? zarnfw::GetSampleRate(record.Status()) : 0;
    });
    return now;
  }
  static std::string Logged(avidhost::AvidHost& host) {
    std::string logged = "log";
    for (const auto& entry : host.Record().log)
      logged += " " + std::to_string(entry.code) + "@" + entry.source + ":" + std::to_string(entry.line);
    return logged;
  }
  static constexpr platform::Ticks kStep = platform::kTicksPerMillisecond;
  std::shared_ptr<hardware::FwVideoNode> fNode;
  bool fDrain = false;  // no other thread of the test waits on the clock
  bool fInterfaceLoaded = false;
  std::shared_ptr<hardware::QuivenUnit> fAudioUnit;
  std::unique_ptr<avidhost::Quiven4AudioDriverRegistration> fDriver;
};

// Playback of numbered 1080-line '2vuy' pictures: the start uploads the
// unit's full-raster playback configuration from the installed files and
// runs the unit's stream, the compressor turns each picture into the unit's
// full-raster code ('FRL0'), and every picture reaches the unit's output in
// order, exactly as the codec compresses it, each on one frame but the last.
// The codec shares each picture out to the machine's thread pool: its work
// is done before the clock steps on, as the unit would see it at speed.
TEST_F(AvidQuiven4EndToEndTest, PlaysNumberedPicturesThroughTheCompressorToTheUnitOutput) {
  PlugQuiven4();
  if (HasFatalFailure()) return;
  const avidhost::Exports exports = avidtest::InProcessExports();
  constexpr uint32_t kFirst = 10, kCount = 60;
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
    const double period = static_cast<double>(AvidPlugIn::NanosecondsToTicks(static_cast<int64_t>(1e9 * 1001 / 30000)));
    const double tolerance = static_cast<double>(AvidPlugIn::NanosecondsToTicks(200'000));
    auto around = [&](size_t at) {
      std::string text = " of " + std::to_string(ticks.size()) + ", intervals";
      for (size_t j = at > 8 ? at - 8 : 1; j < ticks.size() && j < at + 4; ++j)
        text += " " + std::to_string(static_cast<int64_t>(ticks[j].time - ticks[j - 1].time));
      return text;
    };
    for (size_t i = ticks.size() - kCount / 2; i < ticks.size(); ++i)
      EXPECT_NEAR(static_cast<double>(ticks[i].time - ticks[i - 1].time), period, tolerance) << "tick " << i
                                                                                           << around(i);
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
  std::string story = "; first played at cycles";
  const std::vector<int64_t> cycles = fNode->PlayedFrameCycles();
  for (size_t i = 0; i < cycles.size() && i < 6; ++i) story += " " + std::to_string(cycles[i]);
  story += "; first taken back at ticks";
  for (size_t i = 0; i < finished.size() && i < 6; ++i)
    story += " " + std::to_string(finished[i].number) + "@" + std::to_string(finished[i].tick);
  story += "; shown";
  for (const int64_t number : shown) story += " " + std::to_string(number) + "x" + std::to_string(frames[number]);
  ASSERT_EQ(shown.size(), size_t{kCount}) << "missing" << missing << " of " << fNode->FramesPlayed() << " frames"
                                          << story;
  for (uint32_t n = 0; n < kCount; ++n) EXPECT_EQ(shown[n], kFirst + n) << n;
  for (uint32_t n = 0; n + 1 < kCount; ++n)
    EXPECT_EQ(frames[kFirst + n], 1) << "picture " << kFirst + n << " is shown once";
}

}  // namespace

namespace {

// The audio driver object's banks are the unit's: with its ADAT and SDI
// banks only (as its audio console sets them), the object reports those,
// the instance's routing enables the first of them each way and moves the
// phones to its first pair, and a bank the unit does not carry cannot be
// enabled.
TEST_F(AvidQuiven4EndToEndTest, TheAudioDriversBanksAreTheUnits) {
  PlugQuiven4("silence");
  if (HasFatalFailure()) return;
  uint32_t word = 0;
  RunStepping([&] {
    StatusBlock status{};
    for (uint32_t i = 0;; ++i) {
      uint64_t device = 0;
      zarnfw::GetDeviceIdAtIndex(&status, &device, sizeof device, i);
      if (status.code != 0 || device == 0) return;
      if (zarnfw::GetDeviceModel(&status, device) != avidhost::Quiven4AudioDriver::kQuiven4ModelCode) continue;
      // The interface driver's directions: 0 input, 1 output.
      for (uint8_t direction = 0; direction < 2; ++direction)
        for (uint32_t bank = 0; bank < 4; ++bank) zarnfw::SetBankMode(&status, device, bank, direction, bank >= 2);
      break;
    }
  });
  for (int i = 0; i < 100; ++i) Step();
  word = fAudioUnit->MainConfigWord();
  ASSERT_EQ(word, 0x0C0Cu) << "the unit's banks: ADAT and SDI each way";
  avidhost::Quiven4AudioDriver& driver = fDriver->Driver();

  const avidhost::Exports exports = avidtest::InProcessExports();
  avidhost::AvidHost host;
  acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
  ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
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
  RunStepping([&] {
    for (uint32_t direction = 0; direction < 2; ++direction)
      for (uint32_t bank = 0; bank < 4; ++bank) {
        uint8_t present = 2;
        EXPECT_EQ(driver.IsBankEnabled(bank, direction, &present), 0);
        EXPECT_EQ(present, bank >= 2 ? 1 : 0) << "bank " << bank << " direction " << direction;
      }
    // The first of them each way (the second too for HD audio).
    EXPECT_EQ(driver.EnabledBanks(1) & 0x7, 0x4u);
    EXPECT_EQ(driver.EnabledBanks(0) & 0x7, 0x4u);
    uint32_t phones = 0;
    EXPECT_EQ(driver.GetPhonesAssign(&phones), 0);
    EXPECT_EQ(phones, 4u * 2 + 1) << "the ADAT bank's first pair";
    const uint32_t inputs = driver.EnabledBanks(1), outputs = driver.EnabledBanks(0);
    EXPECT_NE(driver.SetEnabledBanks(0x1, outputs), 0) << "the unit carries no analog bank";
    EXPECT_EQ(driver.EnabledBanks(1), inputs);
    EXPECT_EQ(driver.SetEnabledBanks(0x8, 0xC), 0);
    int32_t in = 0, out = 0;
    EXPECT_EQ(driver.getChannels(&in, &out), ASE_OK);
    EXPECT_EQ(in, 8) << "one bank of eight";
    EXPECT_EQ(out, 16) << "two banks";
    // The adaptors' audio interface over the object brings its arguments
    // into what the object takes.
    {
      AvidPlugIn::Quiven4AudioAPIWin api(&driver);
      EXPECT_TRUE(api.IsReady());
      EXPECT_TRUE(api.HasBank(3, 1));
      EXPECT_FALSE(api.HasBank(0, 1));
      EXPECT_FALSE(api.HasBank(7, 1)) << "an unknown bank is asked as bank 0";
      EXPECT_EQ(api.SetBanks(0xF4, 0x3C), 0);
      EXPECT_EQ(driver.EnabledBanks(1), 0x4u);
      EXPECT_EQ(driver.EnabledBanks(0), 0xCu);
      UString version;
      ASSERT_TRUE(api.GetVersionText(0, version));
      EXPECT_EQ(version, UString(u"1.4.2"));
      ASSERT_TRUE(api.GetVersionText(1, version));
      EXPECT_EQ(version, UString(u"3.07"));
      ASSERT_TRUE(api.GetVersionText(2, version));
      EXPECT_EQ(version, UString(u"1.4.2")) << "any other kind asks for the driver's";
    }
    EXPECT_EQ(driver.SetEnabledBanks(inputs, outputs), 0);
    control->Release();
    setup->Release();
    EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
  });
  log->Release();
}

// The Quiven4 is the unit with two channel pairs per direction: its
// instance enables the unit's first two banks each way (all four present,
// as the unit comes), sets the HD audio bit, so the host gets sixteen
// channels each way and the high sample rates.
TEST_F(AvidQuiven4EndToEndTest, AQuiven4InstanceGetsTwoBanksEachWayAndTheHighRates) {
  PlugQuiven4("silence");
  if (HasFatalFailure()) return;
  for (int i = 0; i < 100; ++i) Step();
  avidhost::Quiven4AudioDriver& driver = fDriver->Driver();
  const avidhost::Exports exports = avidtest::InProcessExports();
  avidhost::AvidHost host;
  acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
  ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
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
  acf::IAudio_Stream* audio = nullptr;
  ASSERT_EQ(control->QueryInterface(acf::kIID_IAudio_Stream, reinterpret_cast<void**>(&audio)), acf::kOK);
  ASSERT_NE(audio, nullptr);
  RunStepping([&] {
    EXPECT_EQ(driver.EnabledBanks(1), 0x3u) << "analog and AES/EBU in";
    EXPECT_EQ(driver.EnabledBanks(0), 0x3u) << "analog and AES/EBU out";
    uint32_t inputs = 0, outputs = 0;
    EXPECT_EQ(audio->GetInputChannels(&inputs), acf::kOK);
    EXPECT_EQ(audio->GetOutputChannels(&outputs), acf::kOK);
    EXPECT_EQ(inputs, 16u);
    EXPECT_EQ(outputs, 16u);
    acf::IAudio_SampleRateEnumerator* rates = nullptr;
    ASSERT_EQ(audio->GetSampleRates(&rates), acf::kOK);
    uint32_t count = 0;
    EXPECT_EQ(rates->GetCount(&count), acf::kOK);
    EXPECT_EQ(count, 4u) << "44.1, 48, 88.2 and 96 kHz";
    rates->Release();
    audio->Release();
    control->Release();
    setup->Release();
    EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
  });
  EXPECT_EQ(fNode->Register(812) & 0x7000, 0x7000u) << "the unit's routing word: HD audio, routing mode 0x3000";
  log->Release();
}

// The unit's 1080 playback format mode asks for the host's sync timing
// (bit 0 of its word, as the console sets it): the adaptor's frame-clock
// poll makes its vertical-sync client the FireWire isoc's host-timing
// client while a playback mode that took that timing runs; once the
// format no longer asks for it the poll stops that mode, and the client
// goes back to the isoc's list.
TEST_F(AvidQuiven4EndToEndTest, APlaybackFormatAskingForSyncTimingMakesTheSyncClientTheHostTimingClient) {
  PlugQuiven4();
  if (HasFatalFailure()) return;
  const avidhost::Exports exports = avidtest::InProcessExports();
  avidhost::AvidHost host;
  acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
  ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
  InstallFPGAImages();
  ZarnVideoFamily::UseLibraryFamilies();
  struct NoClient final : AvidPlugIn::ZARNDevice::Client {
    void ConfigurationChanged() override {}
    void AudioStarted() override {}
  } client;
  CompleteVideoServiceFactory services(nullptr);
  ASSERT_EQ(services.GetNumServices(), 1u);
  const VideoService service = services.GetNthService(0);
  std::unique_ptr<AvidPlugIn::ZARNDevice> device;
  bool acquired = false, started = false;
  RunStepping([&] {
    device = AvidPlugIn::ZARNDevice::Create(service, &client);
    acquired = device && device->AcquireHardware();
  });
  ASSERT_TRUE(acquired);
  auto* fireWire = dynamic_cast<AvidPlugIn::FireWireDevice*>(device.get());
  ASSERT_NE(fireWire, nullptr);
  auto* isoc = dynamic_cast<FireWireVideoIsoc*>(device->GetIsoc().get());
  ASSERT_NE(isoc, nullptr);
  FireWireVideoConfig* config = device->GetConfig()->GetFireWireVideoConfig(false);
  ASSERT_NE(config, nullptr);
  VideoMode* playback = isoc->GetPlaybackMode();
  ASSERT_NE(playback, nullptr);
  RunStepping([&] {
    Orvanta::GlobalMutex::WithLock lock;
    VideoConfig::FireWireConfigMode* mode = config->Get1080iPlaybackMode();
    mode->SetValue(mode->GetValue() | 1, VideoConfig::kWriteAlways);
  });
  RunStepping([&] {
    playback->SetFormat(VideoFormat(device->GetConfig(), 0x64766836, 0x10), 29.97);  // 'dvh6'
    started = device->StartMode(playback, UString(u"1080i 29.97fps"));
  });
  ASSERT_TRUE(started) << "start error " << isoc->GetStartError();
  EXPECT_TRUE(playback->UsesHostTiming());
  RunStepping([&] { fireWire->Poll(); });
  EXPECT_TRUE(fireWire->HasVSyncClient());
  EXPECT_TRUE(fireWire->IsVSyncClientHosted());
  FireWireVideoIsoc::VSyncCallbackClient* hosted = isoc->GetVSyncHostClient();
  ASSERT_NE(hosted, nullptr);
  const auto listed = [&] {
    const auto& clients = isoc->GetVSyncClients();
    return std::count(clients.begin(), clients.end(), hosted);
  };
  EXPECT_EQ(listed(), 0) << "taken off the listed clients (the playback program stays)";

  RunStepping([&] {
    Orvanta::GlobalMutex::WithLock lock;
    VideoConfig::FireWireConfigMode* mode = config->Get1080iPlaybackMode();
    mode->SetValue(mode->GetValue() & ~1u, VideoConfig::kWriteAlways);
  });
  RunStepping([&] { fireWire->Poll(); });
  EXPECT_FALSE(playback->IsActive()) << "the mode that took host timing is stopped";
  RunStepping([&] { fireWire->Poll(); });
  EXPECT_FALSE(fireWire->IsVSyncClientHosted());
  EXPECT_EQ(isoc->GetVSyncHostClient(), nullptr);
  EXPECT_EQ(listed(), 1) << "listed again";
  RunStepping([&] {
    device->ReleaseHardware();
    device.reset();
    EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
  });
  log->Release();
}

// The host's audio client: a tone per output channel (frequencies and
// level below), and what it took from the instance on input.
struct TonesAndRecorder final : acf::HostAudioClient {
  static constexpr double kLevel = 0.25;
  // No whole number of periods in any power-of-two run of frames at 48 kHz
  // (none is a multiple of 375 Hz): a block played twice or left out
  // always breaks the phase.
  static double Frequency(uint32_t channel) {
    static const double kHz[] = {751, 1249, 1753, 2251};
    return kHz[channel % 4];
  }
  acf::ACFRESULT QueryInterface(const GUID&, void**) override { return acf::kNoInterface; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  uint32_t Exchange(bool input, float* interleaved, uint32_t frames, uint32_t channels) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (!input) {
      for (uint32_t f = 0; f < frames; ++f, ++played)
        for (uint32_t c = 0; c < channels; ++c)
          interleaved[f * channels + c] =
              static_cast<float>(kLevel * std::sin(2 * M_PI * Frequency(c) * static_cast<double>(played) / 48000.0));
      return frames;
    }
    width = channels;
    taken.insert(taken.end(), interleaved, interleaved + static_cast<size_t>(frames) * channels);
    return frames;
  }
  acf::ACFRESULT ThreadStarted() override { return acf::kOK; }
  acf::ACFRESULT Method3() override { return acf::kOK; }
  acf::ACFRESULT Method4() override { return acf::kOK; }
  acf::ACFRESULT Levels(const float*, uint32_t, uint32_t, float*) override { return acf::kOK; }
  std::mutex mutex;
  uint32_t width = 0;
  uint64_t played = 0;
  std::vector<float> taken;
};

// numpy's reading of each run of samples (full scale 1.0) without its
// leading and trailing silence: the frames left, the frequency of the
// spectrum's peak, and a sine fitted at the frequency refined around that
// peak: its amplitude and what the samples differ from it (RMS). A block
// lost, repeated or out of order breaks the sine's phase and leaves a
// difference of the order of the level.
struct SineReading {
  double frames, peak, amplitude, residual;
};
std::vector<SineReading> ReadSines(const std::vector<std::vector<int32_t>>& runs, double fullScale,
                                   const std::string& stem) {
  std::vector<double> numbers;
  const bool ran = platform::testing::RunNumpy(
      "for x in d:\n"
      "    x = x / " + std::to_string(fullScale) + "\n"
      "    nz = np.nonzero(x)[0]\n"
      "    x = x[nz[0]:nz[-1] + 1] if len(nz) else x[:0]\n"
      "    n = np.arange(len(x))\n"
      "    if len(x) < 4800:\n"
      "        print(len(x), 0, 0, 1)\n"
      "        continue\n"
      "    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
      "    peak = np.argmax(spectrum[1:]) + 1\n"
      "    f = peak * 48000.0 / len(x)\n"
      "    for span in (2.0, 0.02, 0.0002):\n"
      "        grid = f + np.linspace(-span, span, 201)\n"
      "        fit = [abs(np.dot(x, np.exp(-2j * np.pi * g * n / 48000.0))) for g in grid]\n"
      "        f = grid[int(np.argmax(fit))]\n"
      "    basis = np.stack([np.sin(2 * np.pi * f * n / 48000.0), np.cos(2 * np.pi * f * n / 48000.0)], 1)\n"
      "    coef = np.linalg.lstsq(basis, x, rcond=None)[0]\n"
      "    rest = x - basis @ coef\n"
      "    print(len(x), f, np.hypot(coef[0], coef[1]), np.sqrt(np.mean(rest * rest)))\n",
      &numbers, runs, stem);
  EXPECT_TRUE(ran) << "python3-numpy (scripts/packages.txt) must read the samples";
  std::vector<SineReading> readings;
  for (size_t i = 0; i + 3 < numbers.size(); i += 4)
    readings.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
  EXPECT_EQ(readings.size(), runs.size());
  return readings;
}

// The interface driver loads its stored settings after every arrival has
// settled: a rate a client set and did not store gives way to the stored
// one when the unit arrives again (as an earlier run's stored 44.1 kHz took
// a 48 kHz set just after the unit's arrival); stored, it stays.
TEST_F(AvidQuiven4EndToEndTest, ARateSetAndNotStoredGivesWayToTheStoredOneAtAnArrival) {
  const std::string audioSide = "firewire Quiven4 product=33 unique=0x5A524E0000210001 sources=sine:443:0.5";
  std::vector<uint32_t> slots = Plug(audioSide);
  SettleArrivals();
  if (HasFatalFailure()) return;
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "not stored");
    ASSERT_EQ(Rate(44100, true), 44100u) << "what an earlier run stored";
    ASSERT_EQ(Rate(48000, stored), 48000u);
    Pull(slots);
    ASSERT_TRUE(UntilAudioSide(false)) << "the unit's audio side left";
    slots = Plug(audioSide);
    SettleArrivals();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Rate(), stored ? 48000u : 44100u);
  }
  // Left stored as the machine's settings begin, so that the cases after
  // this one meet a stored rate other than the one they set.
  EXPECT_EQ(Rate(44100, true), 44100u);
}

// Audio through the instance on the Quiven4, its audio driver object
// streaming the unit's audio through the interface driver: the engine
// opens the object by the device's software ID and starts two frames
// after the clock's current one. The sines set on the unit's first four
// inputs reach the host at their frequencies and level without a block
// lost, and the host's four tones leave the unit's first four outputs
// likewise.
TEST_F(AvidQuiven4EndToEndTest, CapturesFourChannelsThroughTheUnitsAudioDriver) {
  // (As the host's tones, none a multiple of 375 Hz.)
  static const double kInputHz[] = {443, 997, 1499, 2003};
  PlugQuiven4("sine:443:0.5,sine:997:0.5,sine:1499:0.5,sine:2003:0.5");
  if (HasFatalFailure()) return;
  // The unit's audio runs at 48 kHz, as its audio console sets and stores
  // it once the interface driver has loaded its settings.
  SettleArrivals();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Rate(48000, true), 48000u);
  for (int i = 0; i < 200; ++i) Step();
  ASSERT_EQ(Rate(), 48000u);

  const avidhost::Exports exports = avidtest::InProcessExports();
  constexpr uint32_t kChannels = 4;
  constexpr int kRunMs = 1500;
  TonesAndRecorder client;
  avidhost::Quiven4AudioDriver& driver = fDriver->Driver();
  const size_t heardBefore = fAudioUnit->Capture(0).size();
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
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
    // The routing gave the object the unit's first bank each way.
    EXPECT_EQ(driver.EnabledBanks(1) & 0x1, 0x1u);
    EXPECT_EQ(driver.EnabledBanks(0) & 0x1, 0x1u);
    acf::IAudio_Stream* audio = nullptr;
    ASSERT_EQ(control->QueryInterface(acf::kIID_IAudio_Stream, reinterpret_cast<void**>(&audio)), acf::kOK);
    ASSERT_EQ(audio->SetAudioClient(&client), acf::kOK);
    uint32_t size = 0, playing = 0, capturing = 0;
    ASSERT_EQ(audio->SetupChannels(1, &size, kChannels, &playing, 1, &size, kChannels, &capturing), acf::kOK);
    ASSERT_EQ(playing, kChannels);
    ASSERT_EQ(capturing, kChannels);
    avidhost::EventSink sink;
    ASSERT_EQ(control->SetEventSink(&sink), acf::kOK);
    ASSERT_EQ(control->SetStreamMode(1, 0), acf::kOK);
    int64_t actual = 0;
    acf::ACFRESULT started = acf::kFail;
    RunStepping([&] { started = control->StartStreams(0, &actual); });
    ASSERT_EQ(started, acf::kOK) << Logged(host);
    ASSERT_TRUE(driver.IsRunning()) << "the engine started the unit's audio driver";
    // The machine runs; each of the interface driver's periods reaches the
    // host before the clock moves on.
    fDrain = true;
    for (int ms = 0; ms < kRunMs; ++ms) Step();
    fDrain = false;
    EXPECT_GE(driver.Switches() * size, uint64_t{48} * kRunMs / 2) << "the unit's periods reached the host";
    EXPECT_EQ(driver.LostPeriods(), 0u) << "of " << driver.Switches() << " periods";
    EXPECT_EQ(Rate(), 48000u) << "the unit ran at the rate set";
    RunStepping([&] {
      control->RequestStop(1);
      control->PerformStops();
      audio->StopAudio();
      control->SetEventSink(nullptr);
      audio->Release();
      control->Release();
      setup->Release();
      EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    });
    log->Release();
  }
  EXPECT_FALSE(driver.IsRunning());

  std::vector<std::vector<int32_t>> heard(kChannels);
  {
    std::lock_guard<std::mutex> lock(client.mutex);
    ASSERT_EQ(client.width, kChannels);
    const size_t frames = client.taken.size() / kChannels;
    // Full scale as 2^30 in the file: the host's floats times 2^30.
    for (uint32_t c = 0; c < kChannels; ++c)
      for (size_t f = 0; f < frames; ++f)
        heard[c].push_back(static_cast<int32_t>(std::lround(client.taken[f * kChannels + c] * 1073741824.0)));
  }
  const std::vector<SineReading> inputs = ReadSines(heard, 1073741824.0, "avid-quiven4-inputs");
  ASSERT_EQ(inputs.size(), kChannels);
  for (uint32_t c = 0; c < kChannels; ++c) {
    SCOPED_TRACE("input " + std::to_string(c));
    EXPECT_GT(inputs[c].frames, 0.5 * 48000 * kRunMs / 1000) << "the input ran most of the time";
    EXPECT_NEAR(inputs[c].peak, kInputHz[c], 0.5);
    EXPECT_NEAR(inputs[c].amplitude, 0.5, 0.005);
    EXPECT_LT(inputs[c].residual, 0.001) << "one sine: no block lost or repeated";
  }

  // What the unit's outputs put out since the start (24-bit samples).
  std::vector<std::vector<int32_t>> played(kChannels);
  for (uint32_t c = 0; c < kChannels; ++c) {
    const std::vector<int32_t> capture = fAudioUnit->Capture(c);
    if (capture.size() > heardBefore) played[c].assign(capture.begin() + static_cast<ptrdiff_t>(heardBefore), capture.end());
  }
  const std::vector<SineReading> outputs = ReadSines(played, 8388608.0, "avid-quiven4-outputs");
  ASSERT_EQ(outputs.size(), kChannels);
  for (uint32_t c = 0; c < kChannels; ++c) {
    SCOPED_TRACE("output " + std::to_string(c));
    EXPECT_GT(outputs[c].frames, 0.5 * 48000 * kRunMs / 1000) << "the host's tone played most of the time";
    EXPECT_NEAR(outputs[c].peak, TonesAndRecorder::Frequency(c), 0.5);
    EXPECT_NEAR(outputs[c].amplitude, TonesAndRecorder::kLevel, 0.0025);
    EXPECT_LT(outputs[c].residual, 0.001) << "one tone: no block lost or repeated";
  }
}

}  // namespace
