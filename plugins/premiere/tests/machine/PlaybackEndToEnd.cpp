// The loaded module plays out through a simulated Gantrel-SDI on a booted
// machine, driven by the editor harness through the playback entry: the
// harness renders numbered pictures (a grey level of their time), and the
// card's played lines show them. With the card's own ASIO driver as the
// editor's audio device, the harness's sound leaves the card with them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asio/kit/DriverInstall.h"
#include "asio/pcivideo/PCIVideoASIO.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/asio/asio.h"
#include "platform/com/libloaderapi.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/Player.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "video/lib/TimeCode.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/pci/PCIVideoConfig.h"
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
    if (fDriver) {
      RunStepping([&] {
        fPlayback->SetAudioDevice(nullptr);
        fDriver->Release();
      });
      fDriver = nullptr;
    }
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
  // The card's ASIO driver, installed and loaded as the editor loads its
  // audio device, made from its class and initialised on the card, as the
  // harness's audio device. The module stays loaded; the driver goes with
  // the test.
  void UseCardsASIODriver() {
    ASSERT_TRUE(zarnkit::InstallAsioDriver(ZARN_PCIVIDEO_ASIO_MODULE, zarnasio::kPCIVideoModulePath,
                                           zarnasio::kPCIVideoClassID, zarnasio::kPCIVideoListName));
    HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(zarnasio::kPCIVideoModulePath));
    ASSERT_NE(module, nullptr);
    const auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    void* object = nullptr;
    ASSERT_EQ(getClassObject(zarnasio::kPCIVideoClassID, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    void* driver = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, zarnasio::kPCIVideoClassID, &driver), S_OK);
    factory->Release();
    ASSERT_NE(driver, nullptr);
    fDriver = static_cast<IASIO*>(driver);
    ASIOBool initialised = ASIOFalse;
    RunStepping([&] { initialised = fDriver->init(nullptr); });
    ASSERT_EQ(initialised, ASIOTrue);
    fPlayback->SetAudioDevice(fDriver);
  }
  // Opens an instance on a 1080i 29.97 'v210' sequence and activates it.
  void OpenActive(bool plug = true) {
    if (plug) PlugCard("2");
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
  // Runs the work on a machine thread while the clock moves in settled
  // 1 ms steps: the work's own computing takes no machine time, as a
  // playing host's selectors take next to none of a frame period.
  void RunSettled(std::function<void()> work) {
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
          (*static_cast<std::function<void()>*>(parameter))();
          return 0;
        },
        &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    for (int step = 0; step < 100000 && WaitForSingleObject(thread, 0) != WAIT_OBJECT_0; ++step) StepSettled(1);
    CloseHandle(thread);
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
  IASIO* fDriver = nullptr;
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

TEST_F(PlaybackEndToEnd, APlayedRangeLeavesTheCardFrameAfterFrameFromItsStart) {
  OpenActive();
  fPlayback->SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  zarn::PlayRangeRecord range{0, 300 * kD, 10 * kD, 0, 1.0f, 0, 0};
  int32_t result = -1;
  RunStepping([&] { result = Call(kPrepare, reinterpret_cast<intptr_t>(&range)); });
  ASSERT_EQ(result, 0);
  RunSettled([&] { result = Call(kPlay, reinterpret_cast<intptr_t>(&range)); });
  ASSERT_EQ(result, 0);
  // Two seconds of machine time, the editor's idle calls every 10 ms, and
  // on until the card has put out the 64 frames it keeps (its output runs
  // two frames behind what it reads).
  for (int n = 0; n < 200 || (n < 300 && fCard->SinkFrames().size() < 64); ++n) {
    StepSettled(10);
    EXPECT_EQ(Call(kIdle), 0);
  }
  // What the card played and the timecodes it took, before the stop's still.
  const auto sink = fCard->SinkFrames();
  const auto serial = fCard->SerialSent();
  RunStepping([&] { Call(kStop); });
  // The grey of each played frame: the pattern of its time, which moves on
  // by 150 (of 251) from one frame to the next.
  std::vector<int> levels;
  for (const auto& frame : sink) levels.push_back(GreyOf(frame, fCard->LineBytes()));
  ASSERT_EQ(levels.size(), 64u);
  std::string played;
  for (int level : levels) played += std::to_string(level) + " ";
  SCOPED_TRACE("played greys: " + played);
  const int first = PlaybackHost::PatternOf(10 * kD);
  // The played range is on the card: its start, shown once more for its
  // lead frame (two audio buffers of the device), then every frame the
  // next picture of the sequence, without a gap or a repeat.
  size_t start = 0;
  while (start < levels.size() && levels[start] != first) ++start;
  ASSERT_LT(start + 1, levels.size()) << "the start among the frames the card kept";
  // Twice for its lead frame; the card may show it a frame early too, in
  // place of the one before it that nobody gave it.
  size_t shown = 0;
  while (start < levels.size() && levels[start] == first) ++start, ++shown;
  EXPECT_GE(shown, 2u) << "the lead frame";
  EXPECT_LE(shown, 3u);
  --start;
  size_t inOrder = 0;
  for (size_t n = start + 1; n < levels.size(); ++n) {
    ASSERT_GE(levels[n], 0) << "frame " << n << " is not an even grey";
    const int step = ((levels[n] - levels[n - 1]) % 251 + 251) % 251;
    EXPECT_TRUE(step >= 149 && step <= 151) << "frame " << n << ": " << levels[n - 1] << " then " << levels[n];
    ++inOrder;
  }
  EXPECT_GE(inOrder, 40u) << "the card played the range";
  // The timecode each frame carried to the card: its frame of the sequence
  // plus the device's offset, counting on without a gap; the
  // start twice, with its lead frame.
  const auto bcd = [](uint32_t byte) { return static_cast<int>((byte >> 4) * 10 + (byte & 15)); };
  std::vector<int> timecodes;
  for (const auto& message : serial) {
    if (message.kind != 2) continue;
    const auto word = static_cast<uint32_t>(message.message);
    const int hours = bcd(word & 0xFF), minutes = bcd((word >> 8) & 0xFF), seconds = bcd((word >> 16) & 0xFF),
              frames = bcd((word >> 24) & 0x3F);
    timecodes.push_back(((hours * 60 + minutes) * 60 + seconds) * 30 + frames);
  }
  ASSERT_GE(timecodes.size(), 40u);
  ASSERT_NE(OpenConfig(), nullptr);
  TCOffset offset{};
  fConfig->GetTCOffset(offset);
  const int offsetFrames =
      ((static_cast<int>(offset.time.hours) * 60 + static_cast<int>(offset.time.minutes)) * 60 +
       static_cast<int>(offset.time.seconds)) * 30 + static_cast<int>(offset.time.frames);
  EXPECT_EQ(timecodes[0], offsetFrames + 10);
  EXPECT_EQ(timecodes[1], offsetFrames + 10);
  for (size_t n = 2; n < timecodes.size(); ++n)
    EXPECT_EQ(timecodes[n], timecodes[n - 1] + 1) << "timecode " << n;
}

// A sequence whose pictures flash (white) at frames 20 and 40 and whose
// sound clicks at each flash, played from frame 10 with the card's ASIO
// driver as the editor's audio device; what the card played, pictures and
// sound by sample time.
struct FlashesAndClicks {
  // The sample time of each flash's frame, and of each click's first sample.
  std::vector<int64_t> fPictures, fClicks;
  // Of each showing of the start's picture.
  std::vector<int64_t> fStart;
  std::string Text() const {
    std::string text = "start shown at";
    for (int64_t t : fStart) text += " " + std::to_string(t);
    text += "; flashes at";
    for (int64_t t : fPictures) text += " " + std::to_string(t);
    text += "; clicks at";
    for (int64_t t : fClicks) text += " " + std::to_string(t);
    return text;
  }
};

class PlaybackWithSound : public PlaybackEndToEnd {
 protected:
  void PlayFlashes(FlashesAndClicks* played) {
    PlugCard("2");
    UseCardsASIODriver();
    ASSERT_FALSE(HasFatalFailure());
    OpenActive(false);
    ASSERT_FALSE(HasFatalFailure());
    fPlayback->SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
    fPlayback->SetFlashes({20 * kD, 40 * kD});
    zarn::PlayRangeRecord range{0, 300 * kD, 10 * kD, 0, 1.0f, 0, 0};
    int32_t result = -1;
    RunStepping([&] { result = Call(kPrepare, reinterpret_cast<intptr_t>(&range)); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(fPlayback->AudioBufferFrames(), 512) << "the driver's buffers, made by the prepare call";
    RunSettled([&] { result = Call(kPlay, reinterpret_cast<intptr_t>(&range)); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(static_cast<zarn::Player*>(fInstance)->GetASIOState(), 3) << "the sync started with the first frame";
    for (int n = 0; n < 200; ++n) {
      StepSettled(10);
      EXPECT_EQ(Call(kIdle), 0);
    }
    const auto sink = fCard->SinkFrames();
    const auto times = fCard->SinkSampleTimes();
    const std::vector<int32_t> sound = fCard->OutputCapture(0);
    const uint64_t soundStart = fCard->OutputCaptureStart();
    EXPECT_EQ(static_cast<zarnasio::PCIVideoASIO*>(fDriver)->AVSyncState(), zarnasio::PCIVideoASIO::kAVSyncDelaying)
        << "the driver delays the sound";
    EXPECT_GT(fPlayback->AudioPeriods(), 100) << "the editor's sound ran through the driver";
    RunStepping([&] { Call(kStop); });
    ASSERT_EQ(sink.size(), times.size());
    for (size_t n = 0; n < sink.size(); ++n) {
      const int grey = GreyOf(sink[n], fCard->LineBytes());
      if (grey == PlaybackHost::PatternOf(10 * kD)) played->fStart.push_back(times[n]);
      if (grey < PlaybackHost::kFlashLevel - 1) continue;
      ASSERT_GE(times[n], 0) << "audio output ran while the flash played";
      played->fPictures.push_back(times[n]);
    }
    // The first sample of each run above half the click's level (24-bit
    // samples on the card).
    constexpr int32_t kHalf = (PlaybackHost::kClickLevel >> 8) / 2;
    for (size_t i = 0; i < sound.size(); ++i)
      if (std::abs(sound[i]) >= kHalf && (i == 0 || std::abs(sound[i - 1]) < kHalf))
        played->fClicks.push_back(static_cast<int64_t>(soundStart + i));
  }
};

// The editor's sound goes out through the card's own ASIO driver: held
// back until the first picture is on its way, then released by the
// driver's delay line; each flash and each click leave the card once, 20
// frames (of 1601.6 samples) apart, as in the sequence, and together.
TEST_F(PlaybackWithSound, TheEditorsSoundLeavesTheCardThroughItsASIODriver) {
  FlashesAndClicks played;
  PlayFlashes(&played);
  ASSERT_FALSE(HasFatalFailure());
  SCOPED_TRACE(played.Text());
  // The start shows at least twice (once more for its lead frame); on a
  // loaded machine the card's repeat loop may show it again before the
  // frames after it arrive, so the flash is counted from its last showing.
  ASSERT_GE(played.fStart.size(), 2u) << "the start, once more for its lead frame";
  ASSERT_LE(played.fStart.size(), 4u) << "the start held back too long";
  ASSERT_EQ(played.fPictures.size(), 2u) << "each flash on the card once";
  ASSERT_EQ(played.fClicks.size(), 2u) << "each click on the card once";
  EXPECT_NEAR(static_cast<double>(played.fPictures[0] - played.fStart.back()), 10 * 1601.6, 2);
  EXPECT_NEAR(static_cast<double>(played.fPictures[1] - played.fPictures[0]), 20 * 1601.6, 2);
  EXPECT_NEAR(static_cast<double>(played.fClicks[1] - played.fClicks[0]), 20 * 1601.6, 2);
  EXPECT_GT(played.fClicks[0], played.fStart[0]) << "no sound before the first picture";
  // Each flash and its click leave the card within one audio buffer.
  for (size_t i = 0; i < 2; ++i)
    EXPECT_LE(std::abs(played.fClicks[i] - played.fPictures[i]), 512) << "flash " << i << " and its click";
}
