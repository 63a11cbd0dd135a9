// The timecode reader's edges, sync word, lock and freewheel states and
// the period estimate's limits, on edges given directly and on libltc
// audio that is broken on purpose.
#include <gtest/gtest.h>

#include <ltc.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/tests/LtcTestSupport.h"
#include "drivers/interface/transports/tests/TransportTestSupport.h"

namespace {

constexpr uint32_t kRate = 48000;

// Edges at bus times counted in half-ticks (6144 per cycle).
class EdgeFeed {
 public:
  explicit EdgeFeed(SMPTEReader& reader) : fReader(reader) {}
  bool At(uint64_t halfTicks) {
    const uint64_t cycles = halfTicks / 6144;
    const uint32_t ticks = static_cast<uint32_t>(halfTicks % 6144) * 32768;
    return fReader.Edge(0, static_cast<uint32_t>((cycles % 8000) << 12), ticks, transport_test::SampleStep(kRate));
  }
  bool After(uint64_t interval) {
    fTime += interval;
    return At(fTime);
  }
  // Biphase-mark bits: a 1 as two intervals of `half`, a 0 as one of `full`.
  void Bits(uint32_t value, int count, uint64_t half, uint64_t full) {
    for (int i = 0; i < count; ++i) {
      if ((value >> i) & 1) {
        After(half);
        After(half);
      } else {
        After(full);
      }
    }
  }

 private:
  SMPTEReader& fReader;
  uint64_t fTime = 1'000'000;
};

// The sync word in arrival order, first bit in bit 0 (b64 .. b79 =
// 0011111111111101).
constexpr uint32_t kSyncBits = 0xBFFC;

uint32_t Reverse16(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 16; ++i) r |= ((v >> i) & 1) << (15 - i);
  return r;
}

TEST(SMPTEReader, IntervalLimitsOfHalfAndFullBits) {
  SMPTEReader reader;
  EdgeFeed feed(reader);
  feed.At(0);
  EXPECT_FALSE(feed.After(7875));
  EXPECT_TRUE(feed.After(7876));
  EXPECT_TRUE(feed.After(33300));
  EXPECT_FALSE(feed.After(33301));
  // Which lengths make a sync word: the bits land only with half bits of at
  // least 7876 and below 15,753, and whole bits from 15,753 on.
  const struct {
    uint64_t half, full;
    bool sync;
  } cases[] = {{7876, 15753, true}, {10240, 20480, true}, {15752, 33300, true}, {7875, 15753, false},
               {7876, 15752, false}, {10240, 33301, false}, {15753, 20480, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.half * 100000 + c.full);
    SMPTEReader r;
    EdgeFeed f(r);
    f.At(0);
    f.After(20480);
    f.Bits(kSyncBits, 16, c.half, c.full);
    EXPECT_EQ(r.State() == 1, c.sync);
  }
}

TEST(SMPTEReader, TheSyncWordCountsOnlyAsTheLast16Bits) {
  SMPTEReader reader;
  EdgeFeed feed(reader);
  feed.At(0);
  feed.Bits(0x0, 8, 10240, 20480);
  // Fifteen bits of it: nothing yet; the sixteenth completes it.
  feed.Bits(kSyncBits, 15, 10240, 20480);
  EXPECT_EQ(reader.State(), 0u);
  feed.Bits(kSyncBits >> 15, 1, 10240, 20480);
  EXPECT_EQ(reader.State(), 1u);
  EXPECT_EQ(reader.BitsSinceSync(), 0u);
  // Played backwards the word does not match.
  SMPTEReader backwards;
  EdgeFeed b(backwards);
  b.At(0);
  b.Bits(Reverse16(kSyncBits), 16, 10240, 20480);
  b.Bits(0x0, 4, 10240, 20480);
  EXPECT_EQ(backwards.State(), 0u);
}

// Runs samples through an engine's reader one batch at a time, calling
// `each` after every batch.
template <typename Each>
void Feed(TimecodeEngine& engine, const std::vector<int16_t>& samples, uint32_t batch, Each each) {
  SMPTEReader& reader = engine.Reader();
  ASSERT_TRUE(reader.SetCapacity(batch));
  for (size_t at = 0; at < samples.size(); at += batch) {
    reader.KeepLastSamples();
    const size_t n = std::min<size_t>(batch, samples.size() - at);
    for (size_t k = 0; k < n; ++k) reader.PushSample(transport_test::BusWordOfSample(at + k, kRate), samples[at + k]);
    reader.ProcessSamples(&engine, transport_test::SampleStep(kRate));
    each(at + n);
  }
}

TimecodeEngine* Engine30(int32_t addressMs = 0, int32_t clockMs = 0) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(kRate);
  engine->SetFormat(3, 3);
  engine->SetFreewheelAddress(addressMs);
  engine->SetFreewheelClock(clockMs);
  engine->ApplySettings();
  return engine;
}

// libltc audio whose frame `broken` carries no sync word.
std::vector<int16_t> TrackWithoutSync(int frames, int broken) {
  LTCEncoder* encoder = ltc_encoder_create(kRate, 30, LTC_TV_525_60, LTC_BGF_DONT_TOUCH);
  SMPTETimecode time{};
  std::strcpy(time.timezone, "+0000");
  time.hours = 5;
  ltc_encoder_set_timecode(encoder, &time);
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    LTCFrame frame;
    ltc_encoder_get_frame(encoder, &frame);
    if (i == broken) {
      frame.sync_word = 0x5555;
      ltc_encoder_set_frame(encoder, &frame);
    }
    ltc_encoder_encode_frame(encoder);
    ltcsnd_sample_t* buffer = nullptr;
    const int n = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
    for (int k = 0; k < n; ++k) samples.push_back(static_cast<int16_t>((int(buffer[k]) - 128) * 256));
    if (i == broken) {
      ltc_encoder_get_frame(encoder, &frame);
      frame.sync_word = 0xBFFC;
      ltc_encoder_set_frame(encoder, &frame);
    }
    ltc_encoder_inc_timecode(encoder);
  }
  ltc_encoder_free(encoder);
  return samples;
}

TEST(SMPTEReader, SeventyNineBitsWithoutSyncKeepTheLockTheEightiethLosesIt) {
  TimecodeEngine* engine = Engine30(-1, -1);
  const std::vector<int16_t> samples = TrackWithoutSync(150, 90);
  uint32_t mostBitsLocked = 0, firstStateAfterLock = 0;
  bool locked = false, relocked = false;
  Feed(*engine, samples, 1, [&](size_t) {
    const SMPTEReader& r = engine->Reader();
    if (r.State() == SMPTEReader::kLocked) {
      if (firstStateAfterLock) {
        relocked = true;
      }
      locked = true;
      if (!firstStateAfterLock) mostBitsLocked = std::max(mostBitsLocked, r.BitsSinceSync());
    } else if (locked && !firstStateAfterLock) {
      firstStateAfterLock = r.State();
    }
  });
  EXPECT_TRUE(locked);
  EXPECT_EQ(mostBitsLocked, 79u);
  EXPECT_EQ(firstStateAfterLock, SMPTEReader::kAddressFreewheel);
  // The next good frames bring the lock back through 10, 11 and 24.
  EXPECT_TRUE(relocked);
  delete engine;
}

// A jump in the timecode moves a locked reader to 14 and back to lock at
// the new position: its sample counter follows the timecode.
TEST(SMPTEReader, AJumpInTheTimecodeRelocksAtTheNewPosition) {
  TimecodeEngine* engine = Engine30(1000, 1000);
  std::vector<int16_t> samples = transport_test::EncodeWithLibltc(kRate, 30, 1, 0, 0, 0, 60).samples;
  const std::vector<int16_t> later = transport_test::EncodeWithLibltc(kRate, 30, 1, 0, 10, 0, 90).samples;
  const size_t jump = samples.size();
  samples.insert(samples.end(), later.begin(), later.end());
  std::vector<uint32_t> states;
  int64_t counterAtJump = 0;
  Feed(*engine, samples, 64, [&](size_t at) {
    const uint32_t state = engine->Reader().State();
    if (states.empty() || states.back() != state) states.push_back(state);
    if (at <= jump) counterAtJump = engine->Reader().SampleCounter();
  });
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), SMPTEReader::kLocked);
  const auto firstLock = std::find(states.begin(), states.end(), SMPTEReader::kLocked);
  ASSERT_NE(firstLock, states.end());
  // Through 14 (left again at the same frame boundary once aligned) and 15.
  EXPECT_NE(std::find(firstLock, states.end(), 15u), states.end());
  // From 01:00:02:00 to 01:00:10:00: eight seconds ahead of where the
  // samples alone would have taken the counter.
  const int64_t counted = engine->Reader().SampleCounter() - counterAtJump;
  EXPECT_NEAR(double(counted), double(samples.size() - jump) + 8.0 * kRate, 64.0);
  delete engine;
}

TEST(SMPTEReader, FreewheelRunsFromTheLossOfLockThroughBothLengths) {
  // 100 ms address and 300 ms clock freewheel at 48 kHz.
  TimecodeEngine* engine = Engine30(100, 300);
  std::vector<int16_t> samples = transport_test::EncodeWithLibltc(kRate, 30, 1, 0, 0, 0, 60).samples;
  const size_t signal = samples.size();
  samples.resize(signal + kRate, 0);
  size_t lost = 0, clock = 0, searching = 0;
  uint32_t previous = 0;
  std::vector<uint32_t> states;
  Feed(*engine, samples, 1, [&](size_t at) {
    const uint32_t state = engine->Reader().State();
    if (state != previous) states.push_back(state);
    if (previous == 9 && state == 8) lost = at;
    if (previous == 8 && state == 12) clock = at;
    if (previous == 12 && state == 0) searching = at;
    if (state == 8) {
      EXPECT_EQ(engine->StateClass(), 3u);
    }
    if (state == 12) {
      EXPECT_EQ(engine->ReaderIndicator(), 1u);
    }
    previous = state;
  });
  ASSERT_NE(lost, 0u);
  EXPECT_GT(lost, signal);
  EXPECT_NEAR(double(clock - lost), 4800.0, 2.0);
  EXPECT_NEAR(double(searching - lost), 14400.0, 2.0);
  EXPECT_EQ(states.back(), 0u);
  delete engine;
}

TEST(SMPTEReader, ThirtyFramesLabelledDropFrameSetTheRateMismatch) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(kRate);
  engine->SetFormat(2, 2);
  engine->ApplySettings();
  const transport_test::LtcTrack track = transport_test::EncodeWithLibltc(kRate, 30, 1, 0, 0, 20, 120);
  bool mismatchSeen = false;
  int64_t worst = 0;
  Feed(*engine, track.samples, 256, [&](size_t) {
    const SMPTEReader& r = engine->Reader();
    if (r.RateMismatch()) {
      mismatchSeen = true;
      worst = std::max<int64_t>(worst, std::llabs(int64_t{r.PeriodEstimate()} - r.NominalPeriod()));
    }
    EXPECT_NE(r.State(), SMPTEReader::kLocked);
  });
  EXPECT_TRUE(mismatchSeen);
  EXPECT_EQ(engine->Reader().HighestFrame(), 30u);
  uint32_t rate = 99;
  EXPECT_TRUE(engine->DetectedFrameRate(&rate));
  EXPECT_EQ(rate, 3u);
  // The estimate slews to its nominal value and stays there.
  EXPECT_EQ(engine->Reader().PeriodEstimate(), engine->Reader().NominalPeriod());
  delete engine;
}

// Timecode played off speed, noisy and with dropouts: the sample clock
// here is fixed, so the estimate runs to the speed (or to its limit)
// without locking; every step it takes is checked.
TEST(SMPTEReader, ThePeriodEstimateStaysInItsRangeAndMovesAtMost163) {
  const struct {
    int percent;  // timecode speed against the sample clock, inverted
    double noise;
    int32_t lowest, highest;  // the estimate must reach beyond these (the
                              // slow run ends on the lower limit)
  } runs[] = {{103, 0.3, 0x4000000, 0x4100000}, {125, 0.1, 0x4000000, 0x4400000},
              {90, 0.1, SMPTEReader::kMinPeriod + 1, 0x4000000}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.percent);
    transport_test::LtcTrack track =
        transport_test::EncodeWithLibltc(kRate * run.percent / 100, 30, 0, 10, 0, 0, 450);
    std::vector<int16_t> samples;
    ASSERT_TRUE(transport_test::SoxAddNoise(track.samples, kRate, run.noise, samples));
    for (size_t dropout = 30000; dropout + 2000 < samples.size(); dropout += 70000) {
      std::fill(samples.begin() + dropout, samples.begin() + dropout + 2000, 0);
    }
    samples.resize(samples.size() + kRate / 2, 0);
    TimecodeEngine* engine = Engine30(500, 2000);
    int32_t last = engine->Reader().PeriodEstimate();
    int32_t lowest = last, highest = last;
    int steps = 0;
    Feed(*engine, samples, 1, [&](size_t) {
      const int32_t now = engine->Reader().PeriodEstimate();
      ASSERT_LE(std::abs(now - last), 163);
      ASSERT_GE(now, SMPTEReader::kMinPeriod);
      ASSERT_LE(now, SMPTEReader::kMaxPeriod);
      if (now != last) ++steps;
      lowest = std::min(lowest, now);
      highest = std::max(highest, now);
      last = now;
    });
    EXPECT_GT(steps, 10000);
    EXPECT_LE(lowest, run.lowest);
    EXPECT_GE(highest, run.highest);
    delete engine;
  }
}

}  // namespace

namespace {

// 25-frame code read first at the default 30 frames: the mismatch shows
// at the first wrap, and the detected rate is set as the host sets it
// (SetFormat, then the period's ApplySettings restarts the reader). The
// restarted reader must lock on the same code, whatever the phase error
// gathered under the wrong rate.
TEST(SMPTEReader, TheRestartAfterADetectedRateLocksOnTheSameCode) {
  TimecodeEngine* engine = Engine30();
  const std::vector<int16_t> samples = transport_test::EncodeWithLibltc(kRate, 25, 1, 0, 0, 0, 150).samples;
  bool restarted = false, lockedBefore = false, lockedAfter = false;
  Feed(*engine, samples, 256, [&](size_t) {
    uint32_t rate = 99;
    if (!restarted && engine->DetectedFrameRate(&rate)) {
      ASSERT_EQ(rate, 1u);
      engine->SetFormat(1, 1);
      engine->ApplySettings();
      restarted = true;
    }
    const bool locked = engine->Reader().State() == SMPTEReader::kLocked;
    (restarted ? lockedAfter : lockedBefore) |= locked;
  });
  ASSERT_TRUE(restarted) << "the 25-frame code was detected";
  EXPECT_FALSE(lockedBefore);
  EXPECT_TRUE(lockedAfter) << "state " << engine->Reader().State();
  EXPECT_EQ(engine->Reader().State(), SMPTEReader::kLocked);
  EXPECT_EQ(engine->StateClass(), 1u);
  delete engine;
}

}  // namespace
