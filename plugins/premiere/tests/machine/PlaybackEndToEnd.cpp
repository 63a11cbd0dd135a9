// The loaded module plays out through a simulated Gantrel-SDI on a booted
// machine, driven by the editor harness through the playback entry: the
// harness renders numbered pictures (a grey level of their time), and the
// card's played lines show them. With the card's own ASIO driver as the
// editor's audio device, the harness's sound leaves the card with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asio/kit/DriverInstall.h"
#include "asio/pcivideo/PCIVideoASIO.h"
#include "hardware/pcivideo/OutputSignals.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/asio/asio.h"
#include "platform/com/libloaderapi.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/tests/machine/ModuleOnCard.h"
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

constexpr int64_t kD = 8475667200LL;  // ticks per frame at 30000/1001

// Selectors of the playback entry.
constexpr int32_t kOpen = 21, kClose = 12, kActivate = 62, kRefresh = 6, kSetPosition = 56, kPrepare = 60,
                  kPlay = 55, kStop = 10, kIdle = 11;

constexpr uint32_t Code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

using premiere_test::LineSamples;

// A 'v210' sequence: 1080i at 29.97, 486-line NTSC, or 720p at 59.94
// (with its ticks per frame).
struct Shape {
  int32_t width = 1920, height = 1080, aspectNumerator = 1, aspectDenominator = 1, fieldType = 1;
  uint32_t rateNumerator = 30000;
  int64_t ticks = kD;
};
constexpr Shape kNTSC{720, 486, 10, 11, 2};
constexpr Shape k720p{1280, 720, 1, 1, 0, 60000, 4237833600LL};

class PlaybackEndToEnd : public premiere_test::ModuleOnCard {
 protected:
  PlaybackEndToEnd() : ModuleOnCard(true) {}
  void SetUp() override {
    ModuleOnCard::SetUp();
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
    ModuleOnCard::TearDown();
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
  // Opens an instance on the sequence and activates it.
  void OpenActive(bool plug = true, const Shape& shape = {}) {
    if (plug) PlugCard("2");
    zarn::PlayerOpenRecord open{};
    open.fRateNumerator = shape.rateNumerator;
    open.fRateDenominator = 1001;
    open.fPlaybackID = 12;
    open.fTimelineID = 3;
    open.fWidth = shape.width;
    open.fHeight = shape.height;
    open.fAspectNumerator = shape.aspectNumerator;
    open.fAspectDenominator = shape.aspectDenominator;
    open.fFieldType = shape.fieldType;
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
    return LevelOf(luma);
  }
  // The 8-bit grey level whose video-range luma this is (the nearest,
  // within 2), -1 for none.
  static int LevelOf(int luma) {
    int best = -1, distance = 3;
    for (int level = 0; level < 256; ++level) {
      const int d = std::abs(64 + (level * 876 + 127) / 255 - luma);
      if (d < distance) best = level, distance = d;
    }
    return best;
  }
  // The sequence frame (10 to 60) whose picture a played frame shows: an
  // even grey on a line of each field of its picture, -1 for none. Of a
  // 1080-line frame its middle line, of a 486-line frame output lines 100
  // and 363.
  int PictureOf(const std::vector<uint8_t>& frame, int64_t ticks = kD) {
    int level = -1;
    if (fCard->LineBytes() == 4800) {
      level = GreyOf(frame, 4800);
    } else if (fCard->LineBytes() == 3456) {
      // 720 lines of 'v210': the luma of the middle line's pixels 0, 600
      // and 1200 (the second sample of words 0, 400 and 800).
      if (frame.size() != 3456u * 720) return -1;
      for (size_t word : {0u, 400u, 800u}) {
        uint32_t w = 0;
        std::memcpy(&w, frame.data() + 360 * 3456 + 4 * word, 4);
        const int grey = LevelOf(static_cast<int>((w >> 10) & 0x3FF));
        if (grey < 0 || (level >= 0 && grey != level)) return -1;
        level = grey;
      }
    } else {
      for (uint32_t line : {100u, 363u}) {
        const std::vector<uint16_t> luma = fCard->OutputLuma(frame, line);
        if (luma.empty()) return -1;
        const auto [low, high] = std::minmax_element(luma.begin(), luma.end());
        if (*high - *low > 4) return -1;
        const int grey = LevelOf(luma[360]);
        if (grey < 0 || (level >= 0 && grey != level)) return -1;
        level = grey;
      }
    }
    if (level < 0) return -1;
    // Frames five apart differ by two levels: the level itself.
    for (int f = 10; f <= 60; ++f)
      if (PlaybackHost::PatternOf(f * ticks) == level) return f;
    return -1;
  }
  // What the card did, for a failure's message.
  std::string CardState() const {
    size_t starts = 0, stops = 0;
    for (const auto& command : fCard->Commands()) {
      starts += command.code == 0x1000006;
      stops += command.code == 0x1000008;
    }
    return "the card: video " + std::string(fCard->VideoRunning() ? "running" : "stopped") + ", " +
           std::to_string(fCard->FramesMoved()) + " frames moved, playback started " + std::to_string(starts) +
           " and stopped " + std::to_string(stops) + " times, " + std::to_string(fCard->AddressFaults()) +
           " address faults";
  }
  bool CardShows(uint8_t level) {
    const auto sink = fCard->SinkFrames();
    return !sink.empty() && GreyOf(sink.back(), fCard->LineBytes()) >= 0 &&
           std::abs(GreyOf(sink.back(), fCard->LineBytes()) - level) <= 1;
  }
  // What the card played from the first showing of a picture of the range
  // on (the start, unless a busy machine made the card miss it): each
  // frame's picture (PictureOf) with the frame and its ancillary line.
  struct Played {
    std::vector<int> pictures;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<hardware::PciVideoCard::AncillaryLine> ancillary;
  };
  // Plays the sequence from frame 10 for 45 frame periods of machine time,
  // the editor's idle calls every 10 ms, and stops.
  Played PlayFromTen(int64_t ticks = kD) {
    Played played;
    zarn::PlayRangeRecord range{0, 300 * ticks, 10 * ticks, 0, 1.0f, 0, 0};
    int32_t result = -1;
    RunOnMachineThread([&] { result = Call(kPrepare, reinterpret_cast<intptr_t>(&range)); });
    EXPECT_EQ(result, 0);
    RunOnMachineThread([&] { result = Call(kPlay, reinterpret_cast<intptr_t>(&range)); });
    EXPECT_EQ(result, 0);
    // About 45 frames, which the card's output keeps with the frames
    // before the start.
    for (int64_t n = 0; n < 150 * ticks / kD; ++n) {
      StepSettled(10);
      EXPECT_EQ(Call(kIdle), 0);
    }
    const auto frames = fCard->SinkFrames();
    const auto ancillary = fCard->SinkAncillary();
    RunStepping([&] { Call(kStop); });
    EXPECT_EQ(frames.size(), ancillary.size());
    bool started = false;
    for (size_t n = 0; n < frames.size() && n < ancillary.size(); ++n) {
      const int picture = PictureOf(frames[n], ticks);
      started = started || picture >= 10;
      if (!started) continue;
      played.pictures.push_back(picture);
      played.frames.push_back(frames[n]);
      played.ancillary.push_back(ancillary[n]);
    }
    return played;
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
  // Settled steps from the prepare on: the card's repeat loop fills each
  // frame's slot at its frame, so the frames before the start that nobody
  // gave it do not take the start's picture however loaded the machine is.
  RunOnMachineThread([&] { result = Call(kPrepare, reinterpret_cast<intptr_t>(&range)); });
  ASSERT_EQ(result, 0);
  RunOnMachineThread([&] { result = Call(kPlay, reinterpret_cast<intptr_t>(&range)); });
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
  ASSERT_EQ(levels.size(), 64u) << CardState();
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

// Line-21 captions on the card's output, found by the picture they ride
// with: CC1 and CC3 each take a control code at frames 14 and 20; the
// frame after each carries the erase commands for both, the one after
// that null pairs. The editor never renders frame 21: frame 20 shows again
// in its place, with an empty caption packet, not its captions again nor
// the erase commands, which follow on frame 22.
TEST_F(PlaybackEndToEnd, Line21CaptionsLeaveTheCardWithThePicturesTheyBelongTo) {
  OpenActive(true, kNTSC);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(static_cast<zarn::Player*>(fInstance)->Line21Captions().fEnabled);
  fPlayback->SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  fPlayback->SetHasCaptions(true);
  const std::vector<uint8_t> shown{0x94, 0x20, 0x15, 0x20};
  fPlayback->SetCaptionPackets(true, {{14 * kD, shown}, {20 * kD, shown}});
  fPlayback->SetUnrenderedTimes({21 * kD});
  const Played played = PlayFromTen();
  ASSERT_FALSE(played.pictures.empty()) << "the range on the card; " << CardState();
  // Each played frame's picture and the two caption pairs of its output
  // lines 21 and 284.
  std::map<int, std::vector<std::vector<uint8_t>>> showings;
  std::string text;
  for (size_t n = 0; n < played.frames.size(); ++n) {
    const int picture = played.pictures[n];
    std::vector<uint8_t> caption(4);
    const bool first = hardware::DecodeLine21(fCard->OutputLuma(played.frames[n], 21), caption.data());
    const bool second = hardware::DecodeLine21(fCard->OutputLuma(played.frames[n], 284), caption.data() + 2);
    char entry[64];
    std::snprintf(entry, sizeof entry, "%d:%02X%02X/%02X%02X%s ", picture, caption[0], caption[1], caption[2],
                  caption[3], first && second ? "" : "?");
    text += entry;
    if (picture < 10 || picture > 24) continue;
    EXPECT_TRUE(first && second) << "frame " << n << " (picture " << picture << ") carries both caption lines";
    for (uint8_t byte : caption) EXPECT_TRUE(hardware::OddParity(byte)) << "frame " << n;
    showings[picture].push_back(caption);
  }
  SCOPED_TRACE("played (picture:field 1/field 2): " + text);
  const std::vector<uint8_t> erase{0x94, 0x2C, 0x15, 0x2C}, nothing{0x80, 0x80, 0x80, 0x80};
  const std::map<int, std::vector<uint8_t>> firstShowing{{10, nothing}, {11, nothing}, {12, nothing}, {13, nothing},
                                                         {14, shown},   {15, erase},   {16, nothing}, {19, nothing},
                                                         {20, shown},   {22, erase},   {23, nothing}, {24, nothing}};
  // A machine too busy to keep the player's thread in step with the card
  // may miss a picture: those the captions are about must be there.
  for (int picture : {14, 15, 16, 20, 22, 23})
    ASSERT_TRUE(showings.count(picture)) << "picture " << picture << " on the card";
  for (const auto& [picture, caption] : firstShowing) {
    if (!showings.count(picture)) continue;
    EXPECT_EQ(showings[picture][0], caption) << "picture " << picture;
    // Shown again (the lead frame, or the card's own repeat): nothing new.
    for (size_t k = 1; k < showings[picture].size(); ++k)
      EXPECT_EQ(showings[picture][k], nothing) << "picture " << picture << ", showing " << k + 1;
  }
  EXPECT_EQ(showings.count(21), 0u) << "never rendered";
  EXPECT_GE(showings[20].size(), 2u) << "20 again in 21's place";
}

// An ancillary caption packet on the card's output, found by the picture
// it rides with: on the ancillary line of the frame whose time it is due
// at, intact, and on no other frame.
class AncillaryCaptionsEndToEnd : public PlaybackEndToEnd {
 protected:
  void PlayAndCheck(const Shape& shape, uint32_t line) {
    PlugCard("2");
    // Firmware that carries ancillary captions in high-definition formats.
    fCard->SetKey(72, 0x107000);
    OpenActive(false, shape);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(static_cast<zarn::Player*>(fInstance)->AncillaryCaptions().fEnabled);
    fPlayback->SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
    fPlayback->SetHasCaptions(true);
    // Caption distribution packets (DID 0x61, SDID 0x01) of three and of
    // five bytes.
    const int64_t d = shape.ticks;
    fPlayback->SetCaptionPackets(false, {{15 * d, {0x61, 0x01, 0x03, 0x96, 0x69, 0x55}},
                                         {25 * d, {0x61, 0x01, 0x05, 0x72, 0xF4, 0x00, 0xFF, 0x13}}});
    const Played played = PlayFromTen(d);
    ASSERT_FALSE(played.pictures.empty()) << "the range on the card; " << CardState();
    std::map<int, std::vector<std::vector<hardware::AncillaryPacket>>> showings;
    std::string text;
    for (size_t n = 0; n < played.frames.size(); ++n) {
      const int picture = played.pictures[n];
      const auto packets = hardware::FindAncillaryPackets(played.ancillary[n].luma);
      text += std::to_string(picture) + ":" + std::to_string(packets.size()) + " ";
      if (picture < 10 || picture > 30) continue;
      EXPECT_EQ(played.ancillary[n].line, line) << "frame " << n;
      showings[picture].push_back(packets);
    }
    SCOPED_TRACE("played (picture:packets): " + text);
    const std::map<int, std::vector<uint8_t>> due{{15, {0x96, 0x69, 0x55}}, {25, {0x72, 0xF4, 0x00, 0xFF, 0x13}}};
    // A machine too busy to keep the player's thread in step with the card
    // may miss a picture: those the packets are about must be there.
    for (int picture : {15, 16, 25, 26})
      ASSERT_TRUE(showings.count(picture)) << "picture " << picture << " on the card";
    for (int picture = 10; picture <= 30; ++picture) {
      if (!showings.count(picture)) continue;
      const auto& first = showings[picture][0];
      if (due.count(picture)) {
        ASSERT_EQ(first.size(), 1u) << "picture " << picture;
        EXPECT_TRUE(first[0].intact) << "picture " << picture;
        EXPECT_EQ(first[0].did, 0x61);
        EXPECT_EQ(first[0].sdid, 0x01);
        EXPECT_EQ(first[0].data, due.at(picture)) << "picture " << picture;
      } else {
        EXPECT_TRUE(first.empty()) << "picture " << picture;
      }
      for (size_t k = 1; k < showings[picture].size(); ++k)
        EXPECT_TRUE(showings[picture][k].empty()) << "picture " << picture << ", showing " << k + 1;
    }
  }
};

// 1080i: line 9, read with the frame ahead of its picture.
TEST_F(AncillaryCaptionsEndToEnd, On1080iTheyLeaveOnLine9OfTheirFrames) { PlayAndCheck(Shape{}, 9); }

// 720p: line 743, which the card reads after the picture of the frame
// before, where the library puts it.
TEST_F(AncillaryCaptionsEndToEnd, On720pTheyLeaveOnLine743OfTheirFrames) { PlayAndCheck(k720p, 743); }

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
    // Settled steps (the driver's buffers are made on this thread, as the
    // editor makes them on its own).
    RunSettled([&] { result = Call(kPrepare, reinterpret_cast<intptr_t>(&range)); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(fPlayback->AudioBufferFrames(), 512) << "the driver's buffers, made by the prepare call";
    RunOnMachineThread([&] { result = Call(kPlay, reinterpret_cast<intptr_t>(&range)); });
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
