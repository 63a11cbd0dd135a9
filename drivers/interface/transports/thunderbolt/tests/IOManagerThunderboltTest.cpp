// The engine on rings the test fills: the geometry, the lock window around
// each tick, the search for a stamp after a tick, where MIDI bytes land, the
// poll's limit, and the allocation failures of the set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/interface/models/PageBuffer.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/thunderbolt/IOManagerThunderbolt.h"
#include "drivers/interface/transports/thunderbolt/tests/ThunderboltTestSupport.h"
#include "platform/wdm/pool.h"

namespace {

constexpr uint32_t kFrameCounts = 2598;  // unit counts a frame at 48 kHz, near enough

struct Engine {
  explicit Engine(uint32_t p, int32_t rateCode = 1) {
    layout = AudioLayout{8, 34, 8, 8, 0, 34, 8, 8, 0};
    engine.reset(new (std::nothrow) IOManagerThunderbolt);
    engine->Initialize(&status, nullptr, nullptr, p, &layout, &shared, ClockSourceSetting{1, 1, {}}, nullptr, nullptr,
                       rateCode);
    engine->SetCountSource([](void* c) { return *static_cast<uint32_t*>(c); }, &now);
  }
  void StampFrom(uint32_t first, uint32_t index, uint32_t count, uint32_t step = kFrameCounts) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t stamp = first + i * step;
      std::memcpy(engine->ReceiveEntry(index + i), &stamp, 4);
    }
  }
  void SetStamp(uint32_t index, uint32_t stamp) { std::memcpy(engine->ReceiveEntry(index), &stamp, 4); }

  StatusBlock status{};
  AudioLayout layout{};
  SharedStreamStatus shared{};
  uint32_t now = 0;
  std::unique_ptr<IOManagerThunderbolt> engine;
};

TEST(IOManagerThunderbolt, ChunksAreTheFewestPeriodsHolding1024FramesPerRateMultiple) {
  struct Case {
    uint32_t p;
    int32_t rate;
    uint32_t periods, chunk, entries;
  };
  const Case cases[] = {{32, 1, 32, 1024, 3072}, {2048, 1, 1, 2048, 6144}, {512, 1, 2, 1024, 3072},
                        {64, 3, 32, 2048, 6144}, {256, 5, 16, 4096, 12288}, {1536, 0, 1, 1536, 4608}};
  for (const Case& c : cases) {
    Engine e(c.p, c.rate);
    ASSERT_EQ(e.status.code, 0u) << c.p;
    EXPECT_EQ(e.engine->PeriodsPerChunk(), c.periods) << c.p;
    EXPECT_EQ(e.engine->ChunkFrames(), c.chunk) << c.p;
    EXPECT_EQ(e.engine->RingEntries(), c.entries) << c.p;
    EXPECT_EQ(e.engine->ReceiveRing()->Size(), c.entries * 128u);
  }
}

TEST(IOManagerThunderbolt, AStampWithin124691CountsOfTheTickKeepsLockOneMoreLosesIt) {
  for (const uint32_t off : {124'691u, 124'692u}) {
    for (const int sign : {1, -1}) {
      Engine e(32);
      e.engine->Start();
      const uint32_t base = 0x40000000;
      e.StampFrom(base, 0, 3072);
      e.engine->Tick(base);  // finds entry 0
      ASSERT_FALSE(e.engine->IsLocked());  // no period measured yet
      EXPECT_EQ(e.engine->PeriodStart(), 0u);
      const uint32_t t = base + 32 * kFrameCounts;
      e.engine->Tick(t);
      ASSERT_TRUE(e.engine->IsLocked());
      EXPECT_EQ(e.engine->PeriodStart(), 32u);
      EXPECT_EQ(e.engine->TicksPerPeriod(), 32 * kFrameCounts);
      // The stamp 8 entries before the next start, against the next tick.
      const uint32_t next = t + 32 * kFrameCounts;
      e.SetStamp(64 - 8, next + static_cast<uint32_t>(sign) * off);
      e.engine->Tick(next);
      EXPECT_EQ(e.engine->IsLocked(), off == 124'691u) << off << " " << sign;
      if (off == 124'692u) {
        EXPECT_EQ(e.engine->TicksPerPeriod(), 0u);
      }
    }
  }
}

TEST(IOManagerThunderbolt, WithNoStampInTheWindowAfterTheTickTheEngineStaysUnlockedAtEntryZero) {
  Engine e(32);
  e.engine->Start();
  const uint32_t base = 0x40000000;
  e.StampFrom(base, 0, 3072);
  e.engine->Tick(base + 100);  // entry 1 is 2498 after: in [t, t + 2977)
  EXPECT_EQ(e.engine->PeriodStart(), 1u);
  Engine f(32);
  f.engine->Start();
  f.StampFrom(base, 0, 3072, 4000);  // frames further apart than the window
  f.engine->Tick(base + 1);           // entry 1 lies 3999 after
  f.engine->Tick(base + 4000 * 7 + 1);
  EXPECT_FALSE(f.engine->IsLocked());
  EXPECT_EQ(f.engine->PeriodStart(), 0u);
  // A stamp exactly 2976 after still matches, 2977 does not.
  Engine g(32);
  g.engine->Start();
  g.SetStamp(5, base + 2977);
  g.SetStamp(9, base + 2976);
  g.engine->Tick(base);
  EXPECT_EQ(g.engine->PeriodStart(), 9u);
}

// Two ticks a period apart: locked, with the period measured.
void Lock(Engine& e, uint32_t base, uint32_t ticksPerPeriod) {
  e.engine->Start();
  e.StampFrom(base, 0, 3072, ticksPerPeriod / 32);
  e.engine->Tick(base);
  e.engine->Tick(base + ticksPerPeriod);
  ASSERT_TRUE(e.engine->IsLocked());
}

TEST(IOManagerThunderbolt, MidiBytesLand43905CountsApartTheFirstOneMillisecondAfterNow) {
  Engine e(32);
  EXPECT_EQ(e.engine->SendMidiBytes(nullptr, reinterpret_cast<const uint8_t*>("x"), 1), 0u);  // nothing measured
  const uint32_t tpp = 32 * kFrameCounts;
  Lock(e, 0x40000000, tpp);
  const uint32_t start = e.engine->PeriodStart();
  const uint32_t lastTick = e.engine->LastTick();
  e.now = lastTick + 1000;
  const uint8_t bytes[3] = {0x90, 0x40, 0x7F};
  EXPECT_EQ(e.engine->SendMidiBytes(nullptr, bytes, 3), 3u);
  for (int i = 0; i < 3; ++i) {
    const uint32_t target = e.now + 124'691 + i * 43'905;
    const uint32_t offset = static_cast<uint32_t>(uint64_t{target - lastTick} * 32 / tpp + 1);
    const uint8_t* data = e.engine->TransmitEntry(start + offset) + 8;
    EXPECT_EQ(data[4] & 1, 1) << i;
    EXPECT_EQ(data[3], bytes[i]) << i;
    // Nothing in the frames between.
    EXPECT_EQ(e.engine->TransmitEntry(start + offset - 1)[8 + 4] & 1, 0) << i;
  }
  // A call while bytes are still pending lines up behind them.
  const uint32_t pendingTarget = e.now + 124'691 + 3 * 43'905;
  EXPECT_EQ(e.engine->SendMidiBytes(nullptr, bytes, 1), 1u);
  const uint32_t offset = static_cast<uint32_t>(uint64_t{pendingTarget - lastTick} * 32 / tpp + 1);
  EXPECT_EQ(e.engine->TransmitEntry(start + offset)[8 + 4] & 1, 1);
  // A byte never lands before the period start: "now" far behind the tick.
  Engine late(32);
  Lock(late, 0x40000000, tpp);
  late.now = late.engine->LastTick() - 10 * tpp;
  EXPECT_EQ(late.engine->SendMidiBytes(nullptr, bytes, 1), 1u);
  EXPECT_EQ(late.engine->TransmitEntry(late.engine->PeriodStart() + 1)[8 + 4] & 1, 1);
}

TEST(IOManagerThunderbolt, TheMidiPollForwardsAtMost32BytesAndMovesPastTheRest) {
  Engine e(32);
  std::vector<uint8_t> got;
  e.engine->SetMidiSink(
      [](void* c, uint32_t, const uint8_t* b, uint32_t n) {
        static_cast<std::vector<uint8_t>*>(c)->insert(static_cast<std::vector<uint8_t>*>(c)->end(), b, b + n);
      },
      &got);
  e.engine->Start();
  e.engine->EnableMidi(true);  // reads from the period start - 8
  const uint32_t from = e.engine->RingEntries() - 8;
  e.StampFrom(1000, from, 8);
  e.StampFrom(1000 + 8 * kFrameCounts, 0, 60);
  for (uint32_t i = 0; i < 40; ++i) {
    uint8_t* data = e.engine->ReceiveEntry(from + 1 + i) + 8;
    data[3] = static_cast<uint8_t>(i);
    data[4] = 1;
  }
  e.engine->PollMidi();
  ASSERT_EQ(got.size(), 32u);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(got[i], i);
  // The rest of the burst is gone; a later byte comes through.
  got.clear();
  const uint32_t later = 60 - 8;  // ring index of the next fresh frame
  e.StampFrom(1000 + 68 * kFrameCounts, later + 8, 1);
  uint8_t* data = e.engine->ReceiveEntry(later + 8) + 8;
  data[3] = 0x55;
  data[4] = 1;
  e.engine->PollMidi();
  EXPECT_EQ(got, std::vector<uint8_t>{0x55});
  e.engine->EnableMidi(false);
}

TEST(IOManagerThunderbolt, EachFailedAllocationOfTheSetUpIsError13AtItsLine) {
  struct Case {
    int failAt;  // which of the engine's allocations fails
    const char* text;
  };
  const Case cases[] = {{0, "Error 13 IOManagerThunderbolt 99\n"},
                        {1, "Error 13 IOManagerThunderbolt 125\n"},
                        {2, "Error 13 IOManagerThunderbolt 128\n"},
                        {3, "Error 13 IOManagerThunderbolt 131\n"}};
  for (const Case& c : cases) {
    int rings = 0;
    bool failed = false;
    std::unique_ptr<IOManagerThunderbolt> engine(new (std::nothrow) IOManagerThunderbolt);
    // In order: the layout record, the two rings (pool of their own tag),
    // then the writer's view of the outgoing period.
    platform::wdm::Pool::SetFailureHook([&](POOL_TYPE, SIZE_T bytes, ULONG tag) {
      if (failed) return false;
      bool fail = false;
      if (tag == PageBuffer::kTag) fail = ++rings == c.failAt;
      else if (tag == DriverPool::kTag && c.failAt == 0) fail = bytes == sizeof(IOManagerThunderbolt::Layout);
      else if (tag == DriverPool::kTag && c.failAt == 3) fail = rings == 2;
      failed = fail;
      return fail;
    });
    StatusBlock status{};
    AudioLayout layout{8, 34, 8, 8, 0, 34, 8, 8, 0};
    SharedStreamStatus shared{};
    engine->Initialize(&status, nullptr, nullptr, 32, &layout, &shared, ClockSourceSetting{1, 1, {}}, nullptr, nullptr,
                       1);
    platform::wdm::Pool::SetFailureHook(nullptr);
    EXPECT_EQ(status.code, 13u) << c.failAt;
    EXPECT_STREQ(status.text, c.text);
    // Nothing is written through what was not made.
    std::vector<int32_t> block(32 * 8, 0x11);
    engine->WriteOutput(block.data(), nullptr);
    engine->ReadInput(block.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(engine->SendMidiBytes(nullptr, reinterpret_cast<const uint8_t*>("x"), 1), 0u);
  }
}

}  // namespace

// ---- the timecode clock (source 6) ----

namespace tc {

// An engine on the timecode clock with a model and the timecode engine,
// ticked period by period over rings whose stamps follow the ticks.
struct TimecodeRun {
  explicit TimecodeRun(uint8_t modeByte, uint32_t readerMode) {
    model.reset(new (std::nothrow) thunderbolt_test::RecordingModel(context));
    model->modeByte = modeByte;
    timecode.SetSampleRate(48000);
    timecode.SetReaderSource(0, readerMode);
    layout = AudioLayout{8, 34, 8, 8, 0, 34, 8, 8, 0};
    engine.reset(new (std::nothrow) IOManagerThunderbolt);
    engine->Initialize(&status, model.get(), nullptr, 32, &layout, &shared, ClockSourceSetting{6, 1, {}}, &timecode,
                       nullptr, 1);
    engine->Start();
  }
  ~TimecodeRun() {
    engine.reset();
    model.reset();
  }
  // Stamps the frames around tick n and ticks.
  void Tick(uint32_t n, const std::function<void(uint32_t frame, uint8_t* data)>& fill = nullptr) {
    const uint32_t entries = engine->RingEntries();
    for (uint32_t f = n * 32; f < n * 32 + 32; ++f) {
      uint8_t* entry = engine->ReceiveEntry(f % entries);
      const uint32_t stamp = kBase + f * kFrameCounts;
      std::memcpy(entry, &stamp, 4);
      if (fill) fill(f, entry + 8);
    }
    engine->Tick(kBase + n * 32 * kFrameCounts);
  }
  static constexpr uint32_t kBase = 0x40000000;
  DeviceContext context{};
  std::unique_ptr<thunderbolt_test::RecordingModel> model;
  TimecodeEngine timecode;
  AudioLayout layout{};
  SharedStreamStatus shared{};
  StatusBlock status{};
  std::unique_ptr<IOManagerThunderbolt> engine;
};

TEST(IOManagerThunderboltTimecode, HalfASecondOfFramesWithoutTimecodeAsksForAReset) {
  TimecodeRun run(0, TimecodeEngine::kEdges);
  ASSERT_EQ(run.status.code, 0u);
  // Entry 0 is stamped at the first tick, so the period starts there and
  // the second tick measures the period; from then on a chunk is 32 periods.
  run.Tick(0);
  run.Tick(1);
  ASSERT_TRUE(run.engine->IsLocked());
  uint32_t n = 2;
  // 24000 frames are half a second: the 24th chunk of 1024 reaches it.
  for (int chunk = 1; chunk <= 23; ++chunk)
    for (uint32_t i = 0; i < 32; ++i) run.Tick(n++);
  EXPECT_TRUE(run.model->resets.empty());
  EXPECT_TRUE(run.engine->SyncActive());
  for (uint32_t i = 0; i < 32; ++i) run.Tick(n++);
  EXPECT_EQ(run.model->resets, std::vector<uint32_t>{0});
  EXPECT_FALSE(run.engine->SyncActive());
}

TEST(IOManagerThunderboltTimecode, EdgeWordsReachTheReaderAndTheNextChunkIsStampedWithBitZero) {
  TimecodeRun run(1, TimecodeEngine::kEdges);
  ASSERT_EQ(run.status.code, 0u);
  run.Tick(0);
  run.Tick(1);
  // An edge word (bit 12) every 10 frames, at sub-frame position 0x123.
  auto edges = [](uint32_t frame, uint8_t* data) {
    const uint16_t word = frame % 10 == 0 ? static_cast<uint16_t>(0x1000 | (0x123 << 1)) : 0;
    data[0] = static_cast<uint8_t>(word);
    data[1] = static_cast<uint8_t>(word >> 8);
  };
  uint32_t n = 2;
  for (int chunk = 0; chunk < 3; ++chunk)
    for (uint32_t i = 0; i < 32; ++i) run.Tick(n++, edges);
  EXPECT_TRUE(run.engine->SyncActive());
  EXPECT_TRUE(run.model->resets.empty());
  // The chunk after the period start of the last sync step (a period ago)
  // carries stamps, every one marked valid.
  const uint32_t start = run.engine->PeriodStart();
  for (uint32_t i = 0; i < run.engine->ChunkFrames() - 32; ++i) {
    uint32_t stamp;
    std::memcpy(&stamp, run.engine->TransmitEntry(start + run.engine->ChunkFrames() + i), 4);
    ASSERT_EQ(stamp & 1, 1u) << i;
  }
  // The reader saw the edges: intervals of 10 frames are out of its range
  // for LTC, so it keeps searching, but it counted every frame.
  EXPECT_GT(run.timecode.Reader().SampleCounter(), 0u);
}

}  // namespace tc
