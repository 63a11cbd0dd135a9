// The editor harness's playback side: its frames fault when disposed
// twice or left undisposed, its recorded suites keep each call with its
// playback ID, withheld suites cannot be acquired, and the scripted
// sequence's texts, nodes and segments IDs must all come back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/asio/asio.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"

using namespace premiere_host;

namespace {

template <typename Table, typename F>
F Function(const void* suite, int position) {
  return reinterpret_cast<F>(static_cast<const Table*>(suite)->fFunctions[position]);
}

struct AnyTable {
  HostFunction fFunctions[16];
};

const void* Acquire(PremiereHost& host, const char* name, int32_t version) {
  const void* suite = nullptr;
  return host.AcquireSuite(name, version, &suite) == 0 ? suite : nullptr;
}

}  // namespace

TEST(PlaybackHostTest, FramesFaultWhenDisposedTwiceOrLeftAndAnswerTheirPPixCalls) {
  PremiereHost host;
  PlaybackHost playback(host);
  const void* ppix = Acquire(host, kPPixSuiteName, 1);
  ASSERT_NE(ppix, nullptr);
  PPixHand frame = playback.NewFrame(720, 486, 0x61726762, 10, 11);
  FrameRect bounds{};
  EXPECT_EQ((Function<AnyTable, PPixGetBoundsFunction>(ppix, kPPixGetBounds)(frame, &bounds)), 0);
  EXPECT_EQ(+bounds.fRight, 720);
  EXPECT_EQ(+bounds.fBottom, 486);
  int32_t rowBytes = 0;
  Function<AnyTable, PPixGetRowBytesFunction>(ppix, kPPixGetRowBytes)(frame, &rowBytes);
  EXPECT_EQ(rowBytes, 2880);
  uint32_t num = 0, den = 0, format = 0;
  Function<AnyTable, PPixGetPixelAspectRatioFunction>(ppix, kPPixGetPixelAspectRatio)(frame, &num, &den);
  EXPECT_EQ(num, 10u);
  EXPECT_EQ(den, 11u);
  Function<AnyTable, PPixGetPixelFormatFunction>(ppix, kPPixGetPixelFormat)(frame, &format);
  EXPECT_EQ(format, 0x61726762u);
  char* pixels = nullptr;
  EXPECT_EQ((Function<AnyTable, PPixGetPixelsFunction>(ppix, kPPixGetPixels)(frame, kPPixWriteAccess, &pixels)), 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pixels), playback.Pixels(frame));
  const void* ppix2 = Acquire(host, kPPix2SuiteName, 1);
  int64_t size = 0;
  Function<AnyTable, PPix2GetSizeFunction>(ppix2, kPPix2GetSize)(frame, &size);
  EXPECT_EQ(size, 2880 * 486);

  PPixHand left = playback.NewFrame(16, 8, 0x61726762);
  EXPECT_EQ((Function<AnyTable, PPixDisposeFunction>(ppix, kPPixDispose)(frame)), 0);
  EXPECT_TRUE(host.Faults().empty());
  EXPECT_EQ((Function<AnyTable, PPixDisposeFunction>(ppix, kPPixDispose)(frame)), -1);
  Function<AnyTable, PPixGetBoundsFunction>(ppix, kPPixGetBounds)(frame, &bounds);
  playback.CheckFramesDisposed("Close");
  ASSERT_EQ(host.Faults().size(), 3u);
  EXPECT_EQ(host.Faults()[0], "frame of 720 x 486 disposed twice");
  EXPECT_EQ(host.Faults()[1], "bounds of a frame already disposed");
  EXPECT_EQ(host.Faults()[2], "frame of 16 x 8 not disposed at Close");
  host.ClearFaults();
  playback.Dispose(left);
  host.ReleaseSuite(kPPixSuiteName, 1);
  host.ReleaseSuite(kPPix2SuiteName, 1);
}

TEST(PlaybackHostTest, RecordedSuitesKeepEachCallWithItsPlaybackIDAndWithheldOnesAreMissing) {
  PremiereHost host;
  PlaybackHost playback(host, {"PremierePlaymodRenderSuite 4", "Captioning Suite 1"});
  EXPECT_EQ(Acquire(host, kRenderSuiteName, 4), nullptr);
  EXPECT_EQ(Acquire(host, kCaptioningSuiteName, 1), nullptr);
  const void* render = Acquire(host, kRenderSuiteName, 3);
  const void* audio = Acquire(host, kAudioSuiteName, 2);
  ASSERT_NE(render, nullptr);
  ASSERT_NE(audio, nullptr);
  Function<AnyTable, RecordedFunction>(render, kRenderClose)(12, 0, 0, 0, 0);
  Function<AnyTable, RecordedFunction>(audio, kAudioPrepare)(34, 0, 0, 1, 0);
  ASSERT_EQ(playback.Calls().size(), 2u);
  EXPECT_EQ(playback.Calls()[0].fSuite, "PremierePlaymodRenderSuite 3");
  EXPECT_EQ(playback.Calls()[0].fPosition, kRenderClose);
  EXPECT_EQ(+playback.Calls()[0].fPlaybackID, 12);
  EXPECT_EQ(+playback.Calls()[1].fPlaybackID, 34);
  EXPECT_EQ(playback.CallsOf("Premiere Playmod Audio Suite 2", kAudioPrepare), 1);
  const void* legacy = Acquire(host, kLegacySuiteName, 1);
  int64_t ticks = 0;
  EXPECT_EQ((Function<AnyTable, LegacyTicksPerFrameFunction>(legacy, kLegacyTicksPerFrame)(30000, 1001, &ticks)), 0);
  EXPECT_EQ(ticks, 254016000000LL * 1001 / 30000);
  EXPECT_EQ((Function<AnyTable, LegacyTicksPerFrameFunction>(legacy, kLegacyTicksPerFrame)(0, 1, &ticks)), -1);
  for (auto [name, version] : {std::pair{kRenderSuiteName, 3}, {kAudioSuiteName, 2}, {kLegacySuiteName, 1}})
    host.ReleaseSuite(name, version);
  EXPECT_TRUE(host.Faults().empty()) << host.Faults().front();
}

TEST(PlaybackHostTest, TheSequenceWalkMustGiveBackEveryTextNodeAndSegmentsID) {
  PremiereHost host;
  PlaybackHost playback(host);
  auto media = PlaybackHost::MakeNode("RenderableNodeMediaImpl", {{"MediaNode::ClipSpeed", "1.0"}});
  playback.SetTimeline(1, {{0, 100, 5, "h1", PlaybackHost::MakeNode("RenderableNodeClipImpl", {}, {media})}});
  const void* seg = Acquire(host, kSegmentSuiteName, 2);
  const void* memory = Acquire(host, kMemoryManagerSuiteName, 2);
  int32_t segments = 0, count = 0, node = 0, input = 0;
  ASSERT_EQ((Function<AnyTable, AcquireSegmentsFunction>(seg, kSegmentAcquireTimeline)(1, &segments)), 0);
  EXPECT_EQ((Function<AnyTable, AcquireSegmentsFunction>(seg, kSegmentAcquireTimeline)(9, &count)), -1)
      << "an unknown timeline";
  Function<AnyTable, SegmentCountFunction>(seg, kSegmentCount)(segments, &count);
  EXPECT_EQ(count, 1);
  int64_t start = 0, end = 0, offset = 0;
  char hash[kSegmentHashBytes];
  Function<AnyTable, SegmentInfoFunction>(seg, kSegmentInfo)(segments, 0, &start, &end, &offset, hash);
  EXPECT_EQ(std::string(hash), "h1");
  EXPECT_EQ(offset, 5);
  ASSERT_EQ((Function<AnyTable, AcquireNodeFunction>(seg, kSegmentAcquireNode)(segments, hash, &node)), 0);
  char type[kNodeTypeNameBytes];
  Function<AnyTable, NodeInfoFunction>(seg, kSegmentNodeInfo)(node, type, nullptr, nullptr);
  EXPECT_EQ(std::string(type), "RenderableNodeClipImpl");
  Function<AnyTable, AcquireInputNodeFunction>(seg, kSegmentAcquireInputNode)(node, 0, &offset, &input);
  char* value = nullptr;
  ASSERT_EQ((Function<AnyTable, NodePropertyFunction>(seg, kSegmentNodeProperty)(input, "MediaNode::ClipSpeed", &value)),
            0);
  EXPECT_EQ(std::string(value), "1.0");
  EXPECT_NE((Function<AnyTable, NodePropertyFunction>(seg, kSegmentNodeProperty)(input, "MediaNode::Missing", &value)), 0);
  playback.CheckWalkReleased("the walk's end");
  ASSERT_EQ(host.Faults().size(), 3u);
  EXPECT_EQ(host.Faults()[0], "1 text(s) not disposed at the walk's end");
  EXPECT_EQ(host.Faults()[1], "2 node(s) not released at the walk's end");
  EXPECT_EQ(host.Faults()[2], "1 segments ID(s) not released at the walk's end");
  host.ClearFaults();
  Function<AnyTable, DisposeTextFunction>(memory, kMemoryManagerDisposeText)(value);
  Function<AnyTable, DisposeTextFunction>(memory, kMemoryManagerDisposeText)(value);
  Function<AnyTable, ReleaseNodeFunction>(seg, kSegmentReleaseNode)(input);
  Function<AnyTable, ReleaseNodeFunction>(seg, kSegmentReleaseNode)(node);
  Function<AnyTable, ReleaseSegmentsFunction>(seg, kSegmentReleaseSegments)(segments);
  Function<AnyTable, ReleaseSegmentsFunction>(seg, kSegmentReleaseSegments)(segments);
  ASSERT_EQ(host.Faults().size(), 2u);
  EXPECT_EQ(host.Faults()[0], "dispose of a text the host did not hand out");
  EXPECT_NE(host.Faults()[1].find("release of segments ID"), std::string::npos);
  host.ClearFaults();
  playback.CheckWalkReleased("the end");
  EXPECT_TRUE(host.Faults().empty());
  host.ReleaseSuite(kSegmentSuiteName, 2);
  host.ReleaseSuite(kMemoryManagerSuiteName, 2);
}

namespace {

std::vector<std::pair<int64_t, PPixHand>> gAnswers;
std::thread::id gAnswerThread;
void Answer(int64_t key, PPixHand frame) {
  gAnswers.emplace_back(key, frame);
  gAnswerThread = std::this_thread::get_id();
}

}  // namespace

TEST(PlaybackHostTest, TheRenderSuiteRendersPatternedFramesNowOrAnswersRequestsOnItsThread) {
  PremiereHost host;
  PlaybackHost playback(host);
  const void* render = Acquire(host, kRenderSuiteName, 3);
  ASSERT_NE(render, nullptr);
  const uint32_t bgra = 0x61726762, v210 = 0x30313276;
  const uint32_t formats[] = {v210, bgra};
  const FrameRect bounds{0, 0, 8, 4};

  PPixHand now = nullptr;
  ASSERT_EQ((Function<AnyTable, RenderSyncFunction>(render, kRenderSyncRender)(7, 5000, formats, 2, &bounds, 1, 1, 0,
                                                                                0, 1, &now)),
            0);
  EXPECT_EQ(playback.RenderedTime(now), 5000);
  EXPECT_EQ(playback.Pixels(now)[4 * 7 + 1], PlaybackHost::PatternOf(5000));
  playback.SetRenderFormat(v210);
  PPixHand client = nullptr;
  Function<AnyTable, RenderSyncFunction>(render, kRenderSyncRender)(7, 6000, formats, 2, &bounds, 1, 1, 0, 0, 1,
                                                                    &client);
  uint32_t format = 0;
  playback.GetPixelFormat(client, &format);
  EXPECT_EQ(format, v210) << "the listed format the host can make";

  Function<AnyTable, RenderSetCompletionFunction>(render, kRenderSetCompletionCallback)(7, &Answer);
  const auto request = [&](int64_t time, int64_t key, PPixHand* atHand) {
    int32_t id = 0;
    EXPECT_EQ((Function<AnyTable, RenderAsyncFunction>(render, kRenderAsyncRequest)(
                  7, time, key, formats, 1, &bounds, 1, 1, 0, 0, 1, &id, atHand)),
              0);
    return id;
  };
  PPixHand atHand = reinterpret_cast<PPixHand>(1);
  const int32_t first = request(1000, 11, &atHand);
  EXPECT_EQ(atHand, nullptr) << "answered later by default";
  const int32_t second = request(2000, 12, &atHand);
  request(3000, 13, &atHand);
  EXPECT_NE(first, second);
  Function<AnyTable, RenderCancelOneFunction>(render, kRenderCancelOne)(7, second);
  EXPECT_EQ(playback.PendingRenders(), 2u);
  playback.DeliverPendingRenders();
  ASSERT_EQ(gAnswers.size(), 2u);
  EXPECT_NE(gAnswerThread, std::this_thread::get_id());
  EXPECT_EQ(gAnswers[0].first, 11);
  EXPECT_EQ(playback.RenderedTime(gAnswers[1].second), 3000);

  // A completion that crossed the cancel still arrives.
  playback.SetAnswerCancelled(true);
  request(4000, 14, &atHand);
  Function<AnyTable, RenderCancelAllFunction>(render, kRenderCancelAll)(7);
  playback.DeliverPendingRenders();
  ASSERT_EQ(gAnswers.size(), 3u);
  EXPECT_EQ(gAnswers[2].first, 14);

  playback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  request(5000, 15, &atHand);
  EXPECT_EQ(playback.RenderedTime(atHand), 5000);
  const PPixHand atOnce = atHand;
  playback.SetRenderAnswer(PlaybackHost::RenderAnswer::kNever);
  request(6000, 16, &atHand);
  EXPECT_EQ(atHand, nullptr);
  EXPECT_EQ(playback.PendingRenders(), 0u);
  // A time the editor is always too late with: neither at once nor later.
  playback.SetUnrenderedTimes({7000});
  playback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  request(7000, 17, &atHand);
  EXPECT_EQ(atHand, nullptr);
  playback.SetRenderAnswer(PlaybackHost::RenderAnswer::kLater);
  request(7000, 18, &atHand);
  EXPECT_EQ(playback.PendingRenders(), 0u);
  playback.SetRenderAnswer(PlaybackHost::RenderAnswer::kNever);
  Function<AnyTable, RenderModeFunction>(render, kRenderMode)(7, 0);
  EXPECT_EQ(playback.RenderMode(), 0);
  const auto asked = playback.CallsAt("PremierePlaymodRenderSuite 3", kRenderAsyncRequest);
  ASSERT_EQ(asked.size(), 8u);
  EXPECT_EQ(asked[5].fArgs, (std::vector<int64_t>{6000, 16, asked[5].fArgs[2]}));

  for (PPixHand frame : {now, client, atOnce}) playback.Dispose(frame);
  for (auto& [key, frame] : gAnswers) playback.Dispose(frame);
  gAnswers.clear();
  playback.CheckFramesDisposed("the end");
  EXPECT_TRUE(host.Faults().empty()) << host.Faults().front();
}

namespace {

constexpr int64_t kFrame = 8475667200LL;  // ticks per frame at 30000/1001

// An audio device as the editor meets one: 512-sample periods at 48 kHz,
// two outputs; each period the test gives it calls the host's switch, and
// the host's outputReady keeps what the host wrote into the half.
class FakeDriver : public IASIO {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  ASIOBool init(void*) override { return ASIOTrue; }
  void getDriverName(char* name) override { std::strcpy(name, "fake"); }
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { text[0] = 0; }
  ASIOError start() override {
    ++starts;
    running = true;
    return ASE_OK;
  }
  ASIOError stop() override {
    ++stops;
    running = false;
    return ASE_OK;
  }
  ASIOError getChannels(int32_t* inputs, int32_t* outputs) override {
    *inputs = 2;
    *outputs = 4;
    return ASE_OK;
  }
  ASIOError getLatencies(int32_t*, int32_t*) override { return ASE_OK; }
  ASIOError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override {
    *minimum = 64;
    *maximum = 2048;
    *preferred = 512;
    *granularity = -1;
    return ASE_OK;
  }
  ASIOError canSampleRate(ASIOSampleRate) override { return ASE_OK; }
  ASIOError getSampleRate(ASIOSampleRate* rate) override {
    *rate = 48000;
    return ASE_OK;
  }
  ASIOError setSampleRate(ASIOSampleRate) override { return ASE_OK; }
  ASIOError getClockSources(ASIOClockSource*, int32_t*) override { return ASE_OK; }
  ASIOError setClockSource(int32_t) override { return ASE_OK; }
  ASIOError getSamplePosition(ASIOSamples*, ASIOTimeStamp*) override { return ASE_OK; }
  ASIOError getChannelInfo(ASIOChannelInfo*) override { return ASE_OK; }
  ASIOError createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t size, ASIOCallbacks* host) override {
    ++creates;
    frames = size;
    callbacks = host;
    made.clear();
    storage.assign(static_cast<size_t>(channels) * 2 * size, 0);
    for (int32_t c = 0; c < channels; ++c) {
      infos[c].buffers[0] = storage.data() + size_t(c) * 2 * size;
      infos[c].buffers[1] = storage.data() + size_t(c) * 2 * size + size;
      made.push_back(infos[c]);
    }
    return ASE_OK;
  }
  ASIOError disposeBuffers() override {
    ++disposes;
    return ASE_OK;
  }
  ASIOError controlPanel() override { return ASE_OK; }
  ASIOError future(int32_t, void*) override { return ASE_OK; }
  ASIOError outputReady() override {
    for (size_t c = 0; c < made.size() && c < 2; ++c) {
      const auto* half = static_cast<const int32_t*>(made[c].buffers[half_]);
      played[c].insert(played[c].end(), half, half + frames);
    }
    return ASE_OK;
  }
  // Periods of the running device.
  void Periods(int n) {
    for (int i = 0; i < n && running; ++i) {
      callbacks->bufferSwitch(half_, ASIOTrue);
      half_ ^= 1;
    }
  }

  int starts = 0, stops = 0, creates = 0, disposes = 0;
  bool running = false;
  int32_t frames = 0;
  ASIOCallbacks* callbacks = nullptr;
  std::vector<ASIOBufferInfo> made;
  std::vector<int32_t> storage;
  std::vector<int32_t> played[2];

 private:
  int32_t half_ = 0;
};

using AudioPrepareFunction = int32_t (*)(int32_t, intptr_t, intptr_t, intptr_t, intptr_t);
using AudioScrubFunction = int32_t (*)(int32_t, const AudioRangeRecord*);
using AudioStopFunction = int32_t (*)(int32_t);

struct AudioSuite {
  const void* table;
  int32_t Prepare(int32_t scrubbing = 0) const {
    return Function<AnyTable, AudioPrepareFunction>(table, kAudioPrepare)(7, 0, 0, scrubbing, 0);
  }
  int32_t Start(AudioRangeRecord range, float speed) const {
    return Function<AnyTable, AudioStartFunction>(table, kAudioStart)(7, &range, speed, 0);
  }
  int64_t Position() const {
    int64_t position = 12345;
    EXPECT_EQ((Function<AnyTable, AudioPositionFunction>(table, kAudioPosition)(7, &position)), 0);
    return position;
  }
  int32_t Scrub(AudioRangeRecord range) const {
    return Function<AnyTable, AudioScrubFunction>(table, kAudioScrub)(7, &range);
  }
  int32_t Speed(float speed) const { return Function<AnyTable, AudioSpeedFunction>(table, kAudioSpeed)(7, speed); }
  int32_t Stop() const { return Function<AnyTable, AudioStopFunction>(table, kAudioStop)(7); }
};

// The sample indexes at which output 0 holds the click level.
std::vector<size_t> Clicks(const std::vector<int32_t>& played) {
  std::vector<size_t> at;
  for (size_t i = 0; i < played.size(); ++i) {
    if (played[i] == PlaybackHost::kClickLevel) at.push_back(i);
    else EXPECT_EQ(played[i], 0) << "sample " << i << " is neither silence nor click";
  }
  return at;
}

}  // namespace

TEST(PlaybackHostAudioDevice, PrepareStartPositionAndStopDriveTheDevice) {
  // The device outlives the host, which stops it when it goes.
  FakeDriver driver;
  PremiereHost host;
  PlaybackHost playback(host);
  playback.SetAudioDevice(&driver);
  const AudioSuite audio{Acquire(host, kAudioSuiteName, 2)};
  ASSERT_NE(audio.table, nullptr);
  EXPECT_EQ(audio.Position(), -1) << "before any start";
  ASSERT_EQ(audio.Prepare(), 0);
  ASSERT_EQ(audio.Prepare(1), 0);
  EXPECT_EQ(driver.creates, 1) << "the buffers are made once";
  ASSERT_EQ(driver.made.size(), 2u) << "the first two outputs";
  EXPECT_FALSE(driver.made[0].isInput);
  EXPECT_EQ(driver.made[1].channelNum, 1);
  EXPECT_EQ(driver.frames, 512);
  EXPECT_EQ(playback.AudioBufferFrames(), 512);
  ASSERT_EQ(audio.Start({0, 100 * kFrame, 9 * kFrame, 0}, 1.0f), 0);
  EXPECT_EQ(driver.starts, 1);
  EXPECT_EQ(audio.Position(), -1) << "negative until the device runs";
  driver.Periods(1);
  EXPECT_EQ(audio.Position(), 512LL * 254016000000LL / 48000) << "the samples played as host time";
  driver.Periods(3);
  EXPECT_EQ(audio.Position(), 4 * 512LL * 254016000000LL / 48000);
  EXPECT_EQ(playback.AudioPeriods(), 4);
  EXPECT_EQ(audio.Stop(), 0);
  EXPECT_EQ(driver.stops, 1);
  EXPECT_EQ(audio.Position(), -1) << "stopped";
  EXPECT_EQ(playback.CallsOf("Premiere Playmod Audio Suite 2", kAudioStop), 1);
  // A second start runs the device again, from no samples played.
  ASSERT_EQ(audio.Start({0, 100 * kFrame, 9 * kFrame, 0}, 1.0f), 0);
  EXPECT_EQ(driver.starts, 2);
  EXPECT_EQ(audio.Position(), -1);
  playback.SetAudioDevice(nullptr);
  EXPECT_EQ(driver.stops, 2) << "a device taken away is stopped";
  EXPECT_EQ(driver.disposes, 1) << "and its buffers disposed";
  EXPECT_TRUE(host.Faults().empty());
}

TEST(PlaybackHostAudioDevice, StartWithoutPreparedBuffersIsRefused) {
  // The device outlives the host, which stops it when it goes.
  FakeDriver driver;
  PremiereHost host;
  PlaybackHost playback(host);
  playback.SetAudioDevice(&driver);
  const AudioSuite audio{Acquire(host, kAudioSuiteName, 2)};
  EXPECT_LT(audio.Start({0, kFrame, 0, 0}, 1.0f), 0);
  EXPECT_EQ(driver.starts, 0);
}

// The sound clicks at each flash: where the click falls in the played
// samples, for the range's start, speed and loop (a flash at frame 10 is
// sample 16016 of the sequence at 48 kHz, frame 9 sample 14414.4).
TEST(PlaybackHostAudioDevice, TheSoundClicksAtEachFlashFromTheStartAtTheSpeed) {
  struct Case {
    const char* name;
    AudioRangeRecord range;
    float speed;
    std::vector<int64_t> flashes;
    size_t first;
    size_t count;
  };
  const Case cases[] = {
      {"forward from frame 9", {0, 100 * kFrame, 9 * kFrame, 0}, 1.0f, {10 * kFrame, 20 * kFrame}, 1602, 64},
      {"twice the speed", {0, 100 * kFrame, 9 * kFrame, 0}, 2.0f, {10 * kFrame}, 801, 16},
      {"in reverse from frame 11", {0, 100 * kFrame, 11 * kFrame, 0}, -1.0f, {10 * kFrame}, 1570, 32},
      {"a loop back to its in point", {0, 12 * kFrame, 11 * kFrame, 1}, 1.0f, {0}, 1602, 32},
      {"no loop: silence after out", {0, 12 * kFrame, 11 * kFrame, 0}, 1.0f, {0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDriver driver;
    PremiereHost host;
    PlaybackHost playback(host);
    playback.SetAudioDevice(&driver);
    playback.SetFlashes(c.flashes);
    const AudioSuite audio{Acquire(host, kAudioSuiteName, 2)};
    ASSERT_EQ(audio.Prepare(), 0);
    ASSERT_EQ(audio.Start(c.range, c.speed), 0);
    driver.Periods(40);
    ASSERT_EQ(driver.played[0].size(), 40u * 512);
    EXPECT_EQ(driver.played[0], driver.played[1]) << "both outputs";
    const std::vector<size_t> clicks = Clicks(driver.played[0]);
    ASSERT_EQ(clicks.size(), c.count);
    if (c.count) { EXPECT_EQ(clicks.front(), c.first); }
    // A click is one run of samples for each flash passed.
    if (c.count == 64) { EXPECT_EQ(clicks[32], 1602u + 16016u); }
  }
}

TEST(PlaybackHostAudioDevice, SpeedAndScrubMoveTheSoundOnFromWhereItIs) {
  // The device outlives the host, which stops it when it goes.
  FakeDriver driver;
  PremiereHost host;
  PlaybackHost playback(host);
  playback.SetAudioDevice(&driver);
  playback.SetFlashes({10 * kFrame, 11 * kFrame + kFrame / 2});
  const AudioSuite audio{Acquire(host, kAudioSuiteName, 2)};
  ASSERT_EQ(audio.Prepare(1), 0);
  // The scrub's start (0 to 1 tick) plays nothing.
  ASSERT_EQ(audio.Start({0, 1, 1, 0}, 1.0f), 0);
  driver.Periods(2);
  EXPECT_TRUE(Clicks(driver.played[0]).empty());
  // One frame of sound from frame 10: its click, then silence (the sound
  // would click again half a frame after the frame's end).
  ASSERT_EQ(audio.Scrub({10 * kFrame, 11 * kFrame, 10 * kFrame, 0}), 0);
  driver.Periods(10);
  std::vector<size_t> clicks = Clicks(driver.played[0]);
  ASSERT_EQ(clicks.size(), 32u);
  EXPECT_EQ(clicks.front(), 2u * 512);
  ASSERT_EQ(playback.CallsAt("Premiere Playmod Audio Suite 2", kAudioScrub).back().fArgs,
            std::vector<int64_t>{10 * kFrame});
  // Played on at half the speed from frame 9: the click comes after
  // twice the samples.
  driver.played[0].clear();
  ASSERT_EQ(audio.Start({0, 100 * kFrame, 9 * kFrame, 0}, 1.0f), 0);
  ASSERT_EQ(audio.Speed(0.5f), 0);
  driver.Periods(8);
  clicks = Clicks(driver.played[0]);
  ASSERT_FALSE(clicks.empty());
  EXPECT_EQ(clicks.front(), 3204u) << "14414.4 + n / 2 reaches 16016 at n = 3204";
  EXPECT_EQ(clicks.size(), 64u);
}
