// Streaming through the provider and its engine with the simulated interface:
// the scatter-gather tables as the unit walks them, a table buffer too short
// for its chain, and the loopback of every output sample at 48, 96 and
// 192 kHz with the unit's clock 100 ppm off either way.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/ThunderboltClock.h"
#include "drivers/interface/transports/thunderbolt/IOManagerThunderbolt.h"
#include "drivers/interface/transports/thunderbolt/tests/ThunderboltTestSupport.h"

namespace thunderbolt_test {
namespace {

constexpr uint32_t kChannels = 8;

class StreamTest : public ThunderboltFixture {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    ThunderboltFixture::SetUp();
  }

  // Starts the streams with `blocks` 16-frame blocks a period at a rate code.
  void StartStreams(uint32_t blocks, uint32_t rateCode, StatusBlock* status) {
    const ModelDescriptor* descriptor = FindModelDescriptor(24);
    ASSERT_NE(descriptor, nullptr);
    fLayout = AudioLayout{kChannels, 34, kChannels, 8, 0, 34, kChannels, 8, 0};
    fRoute = ClockRoute{1, 1};
    const uint32_t config = (rateCode << descriptor->rateFieldShift) & descriptor->rateFieldMask;
    const StreamStart start{blocks, &fLayout, &fShared, descriptor, nullptr, &fRoute, nullptr, config, nullptr};
    fProvider->StartStreaming(status, start);
  }

  AudioLayout fLayout{};
  ClockRoute fRoute{};
  SharedStreamStatus fShared{};
};

TEST_F(StreamTest, TheUnitWalksTablesOf31SegmentsABlockWithinPagesLinkedInACircle) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  StatusBlock status{};
  StartStreams(2, 1, &status);  // P = 32 at 48 kHz
  ASSERT_EQ(status.code, 0u) << status.text;
  IOManagerThunderbolt* engine = fProvider->Engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->RingEntries(), 3072u);
  fProvider->StartEngine(&status);
  ASSERT_EQ(status.code, 0u) << status.text;
  EXPECT_TRUE(fUnit->DmaRunning());
  for (const auto& walk : {fUnit->ReceiveTable(), fUnit->TransmitTable()}) {
    ASSERT_TRUE(walk.ok);
    EXPECT_TRUE(walk.closed);
    EXPECT_FALSE(walk.blockCrossesPage);
    ASSERT_GE(walk.elementsPerBlock.size(), 2u);
    for (size_t b = 0; b + 1 < walk.elementsPerBlock.size(); ++b) EXPECT_EQ(walk.elementsPerBlock[b], 31u) << b;
    EXPECT_LE(walk.elementsPerBlock.back(), 31u);
    uint64_t total = 0;
    for (const auto& s : walk.segments) {
      EXPECT_LE(s.length, 512u);
      EXPECT_LE(s.address % 4096 + s.length, 4096u) << std::hex << s.address;
      EXPECT_EQ(s.highFlag, s.address >= 0x100000000ull);
      EXPECT_TRUE(s.highFlag);  // the rings' adapter hands out 64-bit addresses
      total += s.length;
    }
    EXPECT_EQ(total, 3072u * 128u);
  }
  fProvider->StopStreaming(&status, true);
  EXPECT_EQ(status.code, 0u);
  EXPECT_FALSE(fUnit->DmaRunning());
  EXPECT_EQ(fProvider->Engine(), nullptr);
  // Without an engine there is nothing to stop.
  fProvider->StopStreaming(&status, true);
  EXPECT_EQ(status.code, 13u);
  EXPECT_STREQ(status.text, "Error 13 ThunderboltProvider 596\n");
}

TEST_F(StreamTest, ATableBufferOnePageShortFailsTheStartWithError18) {
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  ThunderboltProvider::TestAccess::ShortenTables(*fProvider, 1);
  StatusBlock status{};
  StartStreams(2, 1, &status);
  EXPECT_EQ(status.code, 18u);
  EXPECT_STREQ(status.text, "Error 18 ThunderboltProvider 562\n");
  EXPECT_EQ(ThunderboltProvider::TestAccess::TableStatus(*fProvider), STATUS_DATATYPE_MISALIGNMENT_ERROR);
  EXPECT_EQ(fProvider->Engine(), nullptr);
}

class LoopbackTest : public StreamTest, public ::testing::WithParamInterface<std::tuple<uint32_t, double>> {
  void Configure(hardware::ThunderboltUnit& unit) override {
    static constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
    unit.SetSampleRate(kRates[std::get<0>(GetParam())]);
    unit.SetDriftPpm(std::get<1>(GetParam()));
    unit.SetLoopback(true);
  }
};

int32_t Sample(uint32_t period, uint32_t frame, uint32_t channel) {
  return static_cast<int32_t>(((period * 4096 + frame * 16 + channel) & 0xFFFFFF) << 8 | 0x5A);
}

TEST_P(LoopbackTest, EveryOutputSampleComesBackBitExact) {
  const uint32_t rateCode = std::get<0>(GetParam());
  const uint32_t multiplier = rateCode < 2 ? 1 : rateCode < 4 ? 2 : 4;
  const uint32_t rate = rateCode == 1 ? 48000 : rateCode == 3 ? 96000 : 192000;
  MakeProvider();
  ASSERT_TRUE(fProvider->IsReady());
  StatusBlock status{};
  // 64 base-rate frames a period: the unit's interval is counted in 64s.
  StartStreams(4 * multiplier, rateCode, &status);
  ASSERT_EQ(status.code, 0u) << status.text;
  IOManagerThunderbolt* engine = fProvider->Engine();
  ASSERT_NE(engine, nullptr);
  const uint32_t p = engine->GetFramesPerPeriod();
  ASSERT_EQ(p, 64u * multiplier);
  fProvider->StartEngine(&status);
  ASSERT_EQ(status.code, 0u) << status.text;

  std::vector<int32_t> out(p * kChannels), in(p * kChannels);
  const double periodTicks = static_cast<double>(p) * 10'000'000 / rate;
  double due = 0;
  int locked = -1;
  int checked = 0;
  for (int k = 0; k < 60; ++k) {
    const uint32_t last = engine->LastTick();
    due += periodTicks;
    platform::Clock::Advance(static_cast<platform::Ticks>(due) + 2 - static_cast<platform::Ticks>(due - periodTicks));
    fBuses->SettlePci();
    ASSERT_TRUE(WaitUntil([&] { return engine->LastTick() != last; })) << k;
    if (!engine->IsLocked()) continue;
    if (locked < 0) locked = k;
    // The period the client writes now comes back two ticks later.
    for (uint32_t f = 0; f < p; ++f)
      for (uint32_t c = 0; c < kChannels; ++c)
        out[(f - f % 16) * kChannels + c * 16 + f % 16] = Sample(static_cast<uint32_t>(k), f, c);
    std::fill(in.begin(), in.end(), static_cast<int32_t>(0xA5));
    engine->ReadInput(in.data(), nullptr, nullptr, nullptr);
    if (k >= locked + 2) {
      for (uint32_t f = 0; f < p; ++f)
        for (uint32_t c = 0; c < kChannels; ++c) {
          const int32_t want = (Sample(static_cast<uint32_t>(k - 2), f, c) & ~0xFF) | 0xA5;
          ASSERT_EQ(in[(f - f % 16) * kChannels + c * 16 + f % 16], want) << k << " " << f << " " << c;
        }
      ++checked;
    }
    engine->WriteOutput(out.data(), nullptr);
  }
  EXPECT_GE(locked, 0);
  EXPECT_GE(checked, 40);
  FixedPoint64 measured;
  engine->GetMeasuredRate(&measured);
  // Counted in the unit's own clock, the rate is the unit's nominal one.
  EXPECT_NEAR(measured.ToDouble(), rate, 1.0);
  fProvider->StopStreaming(&status, true);
}

INSTANTIATE_TEST_SUITE_P(RatesAndDrift, LoopbackTest,
                         ::testing::Combine(::testing::Values(1u, 3u, 5u), ::testing::Values(-100.0, 100.0)));

}  // namespace
}  // namespace thunderbolt_test
