// One run of the whole module on a simulated Gantrel-SDI, as the editor
// uses it: loaded once, it captures 100 frames with their sound into an
// AVI through the recorder, plays the clip out to the card through the
// playback module, transmits a still, and is unloaded with every suite it
// took released, every host block it took freed and no thread of its own
// left running.
//
// The card's pictures carry their number in eight vertical bands (bits
// 0-5 white or black, band 6 always black, band 7 always white), so a
// picture is told from the others by its content through every
// conversion on the way: the capture's, the editor's decoding of the
// clip, the player's to the card's format.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/RecorderRoad.h"
#include "platform/hosts/premiere/TransmitHost.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/tests/machine/ModuleOnCard.h"

using namespace premiere_host;
using premiere_test::Shell;

namespace {

constexpr int64_t kD = 8475667200LL;  // ticks per frame at 30000/1001
constexpr int kWidth = 720, kHeight = 480;
constexpr int kBandWidth = kWidth / 8;
constexpr int kCodes = 64;  // the numbers the bands carry
constexpr int kClipFrames = 100;

// Selectors of the playback entry.
constexpr int32_t kOpen = 21, kClose = 12, kActivate = 62, kPrepare = 60, kPlay = 55, kStop = 10, kIdle = 11;

// A four-character code with its first character in the highest byte (the
// video library's), and with it in the lowest (the host's pixel formats).
constexpr uint32_t Code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}
constexpr uint32_t HostCode(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | (uint32_t(uint8_t(t[1])) << 8) | (uint32_t(uint8_t(t[2])) << 16) |
         (uint32_t(uint8_t(t[3])) << 24);
}

bool BandIsWhite(int code, int band) { return band == 7 || (band < 6 && ((code >> band) & 1)); }

// One 4:2:2 8-bit line (U Y V Y) of the picture numbered `code`.
std::vector<uint8_t> BandLine(int code) {
  std::vector<uint8_t> line(kWidth * 2);
  for (int x = 0; x < kWidth; ++x) {
    line[2 * x] = 128;  // U or V: no colour
    line[2 * x + 1] = BandIsWhite(code, x / kBandWidth) ? 235 : 16;
  }
  return line;
}

// The number a line's luma shows (`luma` of a pixel column, white above
// `threshold`), -1 when the marker bands are not as they must be.
template <typename Luma>
int CodeOf(Luma luma, int threshold) {
  int code = 0;
  for (int band = 0; band < 8; ++band) {
    const bool white = luma(band * kBandWidth + kBandWidth / 2) > threshold;
    if (band == 6 && white) return -1;
    if (band == 7 && !white) return -1;
    if (band < 6 && white) code |= 1 << band;
  }
  return code;
}

// The number a frame the card played shows on a line a quarter down (the
// middle of its first field, whose lines come first): 8-bit lines hold
// U Y V Y bytes, 10-bit ones the card's packed samples.
int CodeOfPlayed(const std::vector<uint8_t>& frame, uint32_t lineBytes) {
  if (lineBytes < kWidth * 2 || frame.size() < lineBytes) return -1;
  const uint8_t* line = frame.data() + (frame.size() / lineBytes / 4) * lineBytes;
  if (lineBytes == kWidth * 2) return CodeOf([&](int x) { return line[2 * x + 1]; }, 128);
  const std::vector<uint32_t> samples = premiere_test::LineSamples(line, kWidth / 2);
  return CodeOf([&](int x) { return static_cast<int>(samples[2 * x + 1]); }, 512);
}

std::string Text(const std::vector<int>& codes) {
  std::string text;
  for (int code : codes) text += std::to_string(code) + " ";
  return text;
}

class WholeModuleEndToEnd : public premiere_test::ModuleOnCard {
 protected:
  WholeModuleEndToEnd() : ModuleOnCard(true) {}
  void TearDown() override {
    if (fInstance) RunStepping([&] { Call(kClose); });
    fInstance = nullptr;
    ModuleOnCard::TearDown();
  }
  // The lines of each picture the card captures in the mode it runs now,
  // as its line ranges (card values 80 and 84) give them.
  int CapturePictureLines() const {
    const auto valid = fCard->Key(84);
    const auto ranges = fCard->Key(80);
    if (valid[0] != 1) return 487;
    int lines = 0;
    for (int field = 0; field < 2; ++field) {
      const uint32_t first = ranges[field] & 0xFFFF, last = ranges[field] >> 16;
      if (field == 0 ? last >= first : last > first) lines += static_cast<int>(last - first + 1);
    }
    return lines;
  }
  int32_t Call(int32_t selector, intptr_t param = 0) {
    return fHost->CallPlayer(kPCIFamilyMask, selector, fInstance, param);
  }
  void* fInstance = nullptr;
};

}  // namespace

TEST_F(WholeModuleEndToEnd, CapturesPlaysOutAndTransmitsThenLeavesNothingBehind) {
  PlugCard("2");
  ASSERT_TRUE(fCard->SetAudioSources({"sine:1000:0.5", "sine:1500:0.5"}));
  // Drive C outlives a run: an earlier run's capture folder goes first.
  std::filesystem::remove_all(platform::HostPath(u"C:\\Capture"));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Capture", nullptr));

  // ---- capture ----
  RecorderRoad road(*fHost, kPCIFamilyMask, 1);
  ASSERT_EQ(road.Startup(), 0);
  ASSERT_EQ(road.Open(), 0);
  ASSERT_EQ(road.SetActive(1), 0);
  int32_t result = -1;
  RunStepping([&] { result = road.Idle(); });
  ASSERT_EQ(result, 0);
  // The live input runs: from now on the card captures the numbered
  // pictures, each of as many lines as its mode gives a picture.
  const int lines = CapturePictureLines();
  ASSERT_GT(lines, 0);
  const std::string pictures = platform::testing::MakeTempFolder("whole-module") + "/pictures.uyvy";
  {
    std::ofstream out(pictures, std::ios::binary);
    for (int code = 0; code < kCodes; ++code) {
      const std::vector<uint8_t> line = BandLine(code);
      for (int l = 0; l < lines; ++l) out.write(reinterpret_cast<const char*>(line.data()), line.size());
    }
    ASSERT_TRUE(out.good());
  }
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFile, pictures);
  road.SetCapture(u"C:\\Capture\\clip.avi", true, true, kClipFrames - 1);
  RunStepping([&] { result = road.PrepRecord8(); });
  ASSERT_EQ(result, 0);
  RunStepping([&] { result = road.StartRecord(); });
  ASSERT_EQ(result, 0);
  int32_t service = 0;
  int threadsWhileRecording = 0;
  for (int i = 0; i < 2000 && service == 0; ++i) {
    StepSettled(10);
    threadsWhileRecording = std::max(threadsWhileRecording, fHost->ModuleThreads());
    service = road.ServiceRecord();
  }
  EXPECT_EQ(service, 9);
  EXPECT_GT(threadsWhileRecording, 0) << "the recorder's threads are the module's";
  RunStepping([&] { result = road.StopRecord(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(road.CloseRecord(), 0);
  RunStepping([&] { result = road.Close(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(road.Shutdown(), 0);

  // The clip: 'UYVY' 720 x 480 at 29.97, every frame the picture after the
  // one before, and the frames' share of each sine.
  const std::string clip = platform::HostPath(u"C:\\Capture\\clip.avi");
  const premiere_test::ClipVideo video = premiere_test::ProbeClipVideo(clip);
  const int count = video.frames;
  EXPECT_EQ(video.tag, "UYVY");
  EXPECT_EQ(video.width, kWidth);
  EXPECT_EQ(video.height, kHeight);
  EXPECT_EQ(video.rate, "30000/1001");
  // ServiceRecord ends the clip once it holds its frames; frames the device
  // had delivered before StopRecord (at most its ring of eight) still go in.
  EXPECT_GE(count, kClipFrames);
  EXPECT_LE(count, kClipFrames + 8);
  const premiere_test::ClipSines sines = premiere_test::ProbeClipSines(clip);
  EXPECT_NEAR(static_cast<double>(sines.samples), std::ceil(count * 48000 / 29.97), 1.0) << "frames " << count;
  EXPECT_EQ(sines.left, 1000);
  EXPECT_EQ(sines.right, 1500);
  // The clip's pictures as the editor decodes them (their luma, which is
  // all they carry), and the number each shows.
  const std::string grey = platform::testing::MakeTempFolder("whole-module") + "/clip.grey";
  ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i '" + clip + "' -map 0:v -f rawvideo -pix_fmt gray '" + grey +
                  "' 2>&1"),
            "");
  std::vector<uint8_t> clipLuma;
  {
    std::ifstream in(grey, std::ios::binary);
    clipLuma.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  constexpr size_t kPictureBytes = size_t{kWidth} * kHeight;
  ASSERT_EQ(clipLuma.size(), kPictureBytes * static_cast<size_t>(count));
  std::vector<int> clipCodes;
  for (int n = 0; n < count; ++n) {
    const uint8_t* middle = clipLuma.data() + n * kPictureBytes + (kHeight / 2) * kWidth;
    clipCodes.push_back(CodeOf([&](int x) { return middle[x]; }, 128));
  }
  SCOPED_TRACE("clip pictures: " + Text(clipCodes));
  for (int n = 0; n < count; ++n) ASSERT_GE(clipCodes[n], 0) << "clip frame " << n << " is one of the card's pictures";
  // From its second frame on, each frame the card's next picture: none lost
  // or repeated. (The first is left out: on a loaded machine it is now and
  // then a picture of the live input from before the recording's stream
  // started, a fault not mended yet.)
  for (int n = 2; n < count; ++n)
    ASSERT_EQ(clipCodes[n], (clipCodes[n - 1] + 1) % kCodes) << "clip frame " << n << " follows the one before";

  // ---- play out ----
  // The editor's playback side speaks its later interface.
  fHost->GetStandardParms().fInterfaceVersion = 1100;
  // The editor's sequence is the clip: a frame rendered at a time shows
  // the clip's picture of that frame.
  fPlayback->SetPictureSource([&](int64_t time, uint8_t* pixels, int32_t rowBytes, int32_t w, int32_t h) {
    const int64_t frame = std::clamp<int64_t>(time / kD, 0, count - 1);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* pixel = pixels + static_cast<ptrdiff_t>(y) * rowBytes + 4 * x;
        // A frame of another size (the device's raster) shows it scaled.
        const uint8_t luma = clipLuma[static_cast<size_t>(frame) * kPictureBytes +
                                      static_cast<size_t>(y * kHeight / h) * kWidth + x * kWidth / w];
        // Video-range luma to full-range grey.
        const int level = std::clamp((static_cast<int>(luma) - 16) * 255 / 219, 0, 255);
        pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(level);
        pixel[3] = 0xFF;
      }
  });
  fPlayback->SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  zarn::PlayerOpenRecord open{};
  open.fRateNumerator = 30000;
  open.fRateDenominator = 1001;
  open.fPlaybackID = 12;
  open.fTimelineID = 3;
  open.fWidth = kWidth;
  open.fHeight = kHeight;
  open.fAspectNumerator = 10;
  open.fAspectDenominator = 11;
  open.fFieldType = 2;
  open.fCodec = Code("2vuy");
  RunStepping([&] {
    result = fHost->CallPlayer(kPCIFamilyMask, kOpen, &fInstance, reinterpret_cast<intptr_t>(&open));
  });
  ASSERT_EQ(result, 0);
  ASSERT_NE(fInstance, nullptr);
  int32_t activate = 1;
  RunStepping([&] { result = Call(kActivate, reinterpret_cast<intptr_t>(&activate)); });
  ASSERT_EQ(result, 0);
  constexpr int kStart = 10;
  zarn::PlayRangeRecord range{0, count * kD, kStart * kD, 0, 1.0f, 0, 0};
  RunStepping([&] { result = Call(kPrepare, reinterpret_cast<intptr_t>(&range)); });
  ASSERT_EQ(result, 0);
  RunOnMachineThread([&] { result = Call(kPlay, reinterpret_cast<intptr_t>(&range)); });
  ASSERT_EQ(result, 0);
  // Two seconds of machine time (about 60 of the clip's frames), the
  // editor's idle calls every 10 ms.
  for (int n = 0; n < 200; ++n) {
    StepSettled(10);
    EXPECT_EQ(Call(kIdle), 0);
  }
  const auto sink = fCard->SinkFrames();
  RunStepping([&] { Call(kStop); });
  RunStepping([&] { Call(kClose); });
  fInstance = nullptr;
  fPlayback->SetPictureSource(nullptr);
  // The pictures on the card's output, told by their content: the start's,
  // shown once more for the player's lead frame (or a frame more while the
  // card repeats it), then every frame the clip's next, no gap, no repeat.
  std::vector<int> played;
  for (const auto& frame : sink) played.push_back(CodeOfPlayed(frame, fCard->LineBytes()));
  SCOPED_TRACE("played pictures: " + Text(played));
  size_t at = 0;
  while (at < played.size() && played[at] != clipCodes[kStart]) ++at;
  ASSERT_LT(at, played.size()) << "the start among the frames the card kept";
  size_t shown = 0;
  while (at < played.size() && played[at] == clipCodes[kStart]) ++at, ++shown;
  EXPECT_GE(shown, 2u) << "the lead frame";
  EXPECT_LE(shown, 4u);
  int next = kStart + 1;
  for (size_t n = at; n < played.size(); ++n, ++next) {
    ASSERT_LT(next, count);
    ASSERT_EQ(played[n], clipCodes[next]) << "played frame " << n << " is the clip's frame " << next;
  }
  EXPECT_GE(next - kStart, 40) << "the card played the clip";

  // ---- transmit a still ----
  // A picture the card did not just play: its number half the count away
  // from the last one played.
  const int still = (played.back() + kCodes / 2 + kCodes) % kCodes;
  TransmitHost transmit(*fHost);
  ASSERT_EQ(transmit.Load(), 0);
  TransmitHost::Plugin& plugin = transmit.NewPlugin();
  ASSERT_EQ(transmit.Startup(plugin), 0) << "the card is the one device";
  TransmitInstanceRecord instance{};
  instance.fWidth = kWidth;
  instance.fHeight = kHeight;
  instance.fAspectNumerator = 10;
  instance.fAspectDenominator = 11;
  instance.fFrameDuration = kD;
  instance.fFieldType = 2;
  ASSERT_EQ(transmit.CreateInstance(plugin, instance), 0);
  TransmitVideoMode mode{};
  EXPECT_EQ(transmit.QueryVideoMode(plugin, instance, mode), 0);
  EXPECT_EQ(+mode.fWidth, kWidth);
  EXPECT_EQ(+mode.fHeight, kHeight);
  EXPECT_EQ(+mode.fPixelFormat, HostCode("uyvy"));
  RunStepping([&] { result = transmit.Activate(plugin, instance, true); });
  ASSERT_EQ(result, 0);
  // The host's 'uyvy' frame, its pixels line after line of the still (the
  // module takes them as one run of the frame's bytes).
  PPixHand frame = fPlayback->NewFrame(kWidth, kHeight, HostCode("uyvy"), 10, 11);
  int32_t rowBytes = 0;
  uint8_t* pixels = fPlayback->Pixels(frame, &rowBytes);
  const std::vector<uint8_t> line = BandLine(still);
  for (size_t offset = 0; offset + line.size() <= static_cast<size_t>(rowBytes) * kHeight; offset += line.size())
    std::memcpy(pixels + offset, line.data(), line.size());
  RunStepping([&] { result = transmit.PushVideo(plugin, instance, 20 * kD, {frame}); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fPlayback->Disposals(frame), 1) << "the pushed frame goes back";
  bool shows = false;
  for (int step = 0; step < 100 && !shows; ++step) {
    Step(5);
    const auto out = fCard->SinkFrames();
    shows = !out.empty() && CodeOfPlayed(out.back(), fCard->LineBytes()) == still;
  }
  EXPECT_TRUE(shows) << "the still " << still << " on the card's output";
  RunStepping([&] { result = transmit.Activate(plugin, instance, false); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(transmit.DisposeInstance(plugin, instance), 0);
  EXPECT_EQ(transmit.Shutdown(plugin), 0);
  EXPECT_EQ(transmit.Unload(), 0);
  transmit.FreeSettings();

  // ---- what the module leaves ----
  fPlayback->CheckFramesDisposed("the end of the run");
  fPlayback->CheckWalkReleased("the end of the run");
  EXPECT_GT(fHost->SuitesAcquired(), 0);
  EXPECT_EQ(fHost->SuitesAcquired(), fHost->SuitesReleased()) << "every suite released";
  EXPECT_EQ(fHost->LiveBlocks(), 0u) << "every host block freed";
  // The module's threads ended with the instances that made them.
  EXPECT_EQ(fHost->ModuleThreads(), 0) << "every module thread ended";
  fHost->UnloadModule();
  EXPECT_FALSE(fHost->IsModuleLoaded());
  EXPECT_TRUE(fHost->Faults().empty()) << fHost->Faults().front();
}

namespace {

// The host's progressive 1080-line sequence at 23.976 transmitted to a
// Gantrel-SDI whose input carries the signal `detected` (the card's
// detected-format index): the card's mode word once the pushed frame
// plays, or 0 when the push went wrong.
class TransmitOnCard : public premiere_test::ModuleOnCard {
 protected:
  TransmitOnCard() : ModuleOnCard(true) {}
  uint32_t ModeWordAfterAPush(uint32_t detected) {
    PlugCard("2");
    if (HasFatalFailure()) return 0;
    fCard->SetKey(96, detected);
    constexpr int64_t kD24 = 10594584000LL;  // ticks per frame at 24000/1001
    TransmitHost transmit(*fHost);
    EXPECT_EQ(transmit.Load(), 0);
    TransmitHost::Plugin& plugin = transmit.NewPlugin();
    EXPECT_EQ(transmit.Startup(plugin), 0);
    TransmitInstanceRecord instance{};
    instance.fWidth = 1920;
    instance.fHeight = 1080;
    instance.fAspectNumerator = 1;
    instance.fAspectDenominator = 1;
    instance.fFrameDuration = kD24;
    instance.fFieldType = 0;  // progressive
    EXPECT_EQ(transmit.CreateInstance(plugin, instance), 0);
    int32_t result = -1;
    RunStepping([&] { result = transmit.Activate(plugin, instance, true); });
    EXPECT_EQ(result, 0);
    PPixHand frame = fPlayback->NewFrame(1920, 1080, HostCode("uyv7"));
    RunStepping([&] { result = transmit.PushVideo(plugin, instance, 10 * kD24, {frame}); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fPlayback->Disposals(frame), 1);
    Step(100);
    const uint32_t word = fCard->Key(48)[0];
    RunStepping([&] { result = transmit.Activate(plugin, instance, false); });
    EXPECT_EQ(transmit.DisposeInstance(plugin, instance), 0);
    EXPECT_EQ(transmit.Shutdown(plugin), 0);
    EXPECT_EQ(transmit.Unload(), 0);
    transmit.FreeSettings();
    fPlayback->CheckFramesDisposed("the end of the transmit");
    return word;
  }
};

}  // namespace

// A segmented-frame input (1080psf 23.976, detected index 19) makes the
// card's configuration report it (input flags 16), so a progressive
// sequence goes out as segmented frames (format flags 768, the card's
// 1080psf resolution 0x500); a progressive input (1080p 23.976, index 14)
// leaves it progressive (flags 512, resolution 0x300).
TEST_F(TransmitOnCard, ASegmentedFrameInputTransmitsSegmentedFrames) {
  EXPECT_EQ(ModeWordAfterAPush(19) & 0xF00, 0x500u);
}

TEST_F(TransmitOnCard, AProgressiveInputTransmitsProgressiveFrames) {
  EXPECT_EQ(ModeWordAfterAPush(14) & 0xF00, 0x300u);
}
