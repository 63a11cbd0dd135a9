// The Avid plug-in loaded by the host harness on a booted machine with a
// Gantrel-SDI: the host's loop captures 1080-line 29.97 'v210' frames of a
// numbered source through the instance, plays numbered pictures and eight
// channels of tones through the card's own stream driver, the machine
// clock moving in small steps with the card and the kernel settling on the
// way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "asio/kit/KitModule.h"
#include "asio/pcivideo/PCIVideoASIO.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/avid/HostLoop.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "plugins/avid/AvidPlugInExports.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/tests/AvidInProcessExports.h"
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
      // The last ones go out.
      auto lastShown = [&] {
        SampleSink();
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
