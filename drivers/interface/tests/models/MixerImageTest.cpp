// The model's mixer images under talkback and listenback: which entries a
// commit dims or un-mutes and marks, the restore when both modes go off
// with the commit window on the manual clock, the output dim gains and the
// dimming of an output block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using model_test::FakeModel;
using model_test::FakeProvider;

FakeProvider* gNext = nullptr;
TransportProvider* MakeProvider(ProviderKind, uint32_t, const DeviceContext&) {
  FakeProvider* provider = gNext;
  gNext = nullptr;
  return provider;
}

using Image = std::vector<uint8_t>;

uint8_t* Entry(Image& image, uint32_t mix, uint32_t input) { return image.data() + 268 * mix + 8 * input; }
uint16_t LevelOf(const Image& image, uint32_t mix, uint32_t input) {
  uint16_t level;
  std::memcpy(&level, image.data() + 268 * mix + 8 * input, 2);
  return level;
}
uint32_t MaskOf(const Image& image, uint32_t mix) {
  uint32_t mask;
  std::memcpy(&mask, image.data() + 268 * mix + 260, 4);
  return mask;
}

class MixerImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver::SetProviderMaker(&MakeProvider);
    gNext = new FakeProvider;
    model = new (std::nothrow) FakeModel(21, context, nullptr, FindModelDescriptor(2), kBusFireWire);
    ASSERT_NE(model, nullptr);
  }
  void TearDown() override {
    delete model;
    Driver::SetProviderMaker(nullptr);
  }
  // Every input of every mix at level 1000 + input, unmuted; mixes 0-3
  // feed output pairs 1-4 (flags 0-3); the unit reported the same.
  Image Committed() {
    Image image(Driver::kMixerImageBytes, 0);
    for (uint32_t m = 0; m < 16; ++m) {
      for (uint32_t i = 0; i < 32; ++i) {
        const uint16_t level = static_cast<uint16_t>(1000 + i);
        std::memcpy(Entry(image, m, i), &level, 2);
      }
      image[268 * m + 258] = static_cast<uint8_t>(m < 4 ? m + 1 : 5);
    }
    Report(image);
    return image;
  }
  // The unit reports `image` (its packets fill the device image) and a
  // client reads it, which makes it the host image too.
  void Report(const Image& image) {
    std::memcpy(const_cast<uint8_t*>(model->GetDeviceMixer()), image.data(), image.size());
    Image out(Driver::kMixerImageBytes);
    model->GetMixerState(out.data());
    ASSERT_EQ(out, image);
  }

  platform::testing::ScopedManualClock clock;
  DeviceContext context;
  FakeModel* model = nullptr;
};

TEST_F(MixerImageTest, TalkbackHalvesTheOtherInputsOfTheMixesFeedingItsPairs) {
  Image image = Committed();
  Entry(image, 0, 5)[3] = 1;  // the talkback input, muted
  Entry(image, 1, 9)[3] = 1;  // a muted input stays as it is
  model->SetTalkbackInput(5);
  model->SetTalkbackDimLevel(64);
  model->SetTalkbackOutput(0, 1);  // pair 1: mix 0
  model->SetTalkbackOutput(1, 1);  // pair 2: mix 1
  Report(image);
  model->CommitMixer(image.data());  // talkback off: sent as it is
  ASSERT_EQ(model->written.size(), 1u);
  EXPECT_EQ(model->written[0], image);

  // Switching on commits the host image dimmed.
  model->SetTalkback(true);
  ASSERT_EQ(model->written.size(), 2u);
  const Image& sent = model->written[1];
  for (uint32_t m = 0; m < 16; ++m) {
    for (uint32_t i = 0; i < 32; ++i) {
      const bool dimmed = m < 2 && i < 24 && i != 5 && !(m == 1 && i == 9);
      EXPECT_EQ(LevelOf(sent, m, i), dimmed ? (1000 + i) / 2 : 1000 + i) << "mix " << m << " input " << i;
    }
    // Marked: the halved inputs and the un-muted talkback input of mix 0.
    uint32_t expected = 0;
    if (m < 2) expected = 0x00FFFFFFu & ~(1u << 5) & ~(m == 1 ? 1u << 9 : 0u);
    if (m == 0) expected |= 1u << 5;
    EXPECT_EQ(MaskOf(sent, m), expected) << "mix " << m;
  }
  EXPECT_EQ(sent[268 * 0 + 8 * 5 + 3] & 1, 0);
  EXPECT_EQ(sent[268 * 1 + 8 * 9 + 3] & 1, 1);
  // The host image keeps the undimmed levels.
  EXPECT_EQ(LevelOf(Image(model->GetHostMixer(), model->GetHostMixer() + Driver::kMixerImageBytes), 0, 3), 1003);
}

TEST_F(MixerImageTest, SwitchingBothOffResendsEverythingAndKeepsTheHostImageFor25Ticks) {
  Committed();
  model->SetTalkbackOutput(0, 1);
  model->SetTalkback(true);
  ASSERT_EQ(model->written.size(), 1u);
  EXPECT_EQ(LevelOf(model->written[0], 0, 3), 1003);  // the default dim of 128 keeps the level
  model->SetTalkbackDimLevel(64);
  model->SetTalkback(false);
  ASSERT_EQ(model->written.size(), 2u);
  for (uint32_t m = 0; m < 16; ++m) EXPECT_EQ(MaskOf(model->written[1], m), 0xFFFFFFFFu) << m;
  EXPECT_EQ(LevelOf(model->written[1], 0, 3), 1003);  // undimmed again

  // The unit's report differs meanwhile; clients see the host image.
  uint8_t* device = const_cast<uint8_t*>(model->GetDeviceMixer());
  device[0] = 0x55;
  Image out(Driver::kMixerImageBytes);
  // 25 ticks of 1/60 s: still the host image just before, the unit's after.
  platform::Clock::AdvanceMs(25 * 1000 / 60);
  model->GetMixerState(out.data());
  EXPECT_NE(out[0], 0x55);
  EXPECT_TRUE(model->IsCommitPending());
  platform::Clock::AdvanceMs(40);
  model->GetMixerState(out.data());
  EXPECT_FALSE(model->IsCommitPending());
  model->GetMixerState(out.data());
  EXPECT_EQ(out[0], 0x55);
  // Read from the unit's image, the change bits are cleared.
  EXPECT_EQ(MaskOf(out, 0), 0u);
}

TEST_F(MixerImageTest, OutputDimGains) {
  struct Case {
    uint32_t talkbackDim;
    uint32_t listenbackDim;
    bool talkback;
    bool listenback;
    uint32_t gain;
  };
  const Case cases[] = {
      {4, 128, true, false, 0}, {5, 128, true, false, 5}, {100, 40, true, true, 40},
      {30, 90, true, true, 30}, {64, 128, false, false, 128},
  };
  for (const Case& c : cases) {
    delete model;
    gNext = new FakeProvider;
    model = new (std::nothrow) FakeModel(21, context, nullptr, FindModelDescriptor(2), kBusFireWire);
    model->SetTalkbackDimLevel(c.talkbackDim);
    model->SetListenbackDimLevel(c.listenbackDim);
    model->SetTalkbackOutput(2, 1);
    model->SetListenbackOutput(2, 1);
    model->SetTalkback(c.talkback);
    model->SetListenback(c.listenback);
    EXPECT_EQ(model->GetOutputDimGain(2), c.gain) << c.talkbackDim << "/" << c.listenbackDim;
    EXPECT_EQ(model->GetOutputDimGain(3), 128u);  // a pair neither mode acts on
  }
  // Pairs beyond the sixteen are ignored and read as 0.
  model->SetTalkbackOutput(16, 1);
  EXPECT_EQ(model->GetTalkbackOutput(16), 0u);
  TalkbackRecord record = {};
  model->GetMonitorConfig(&record);
  for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(record.talkbackOutputs[p], p == 2 ? 1u : 0u) << p;
}

TEST(OutputDimmingTest, OnlyTheUnitsOwnChannelsAreDimmed) {
  // Two groups of 16 frames, six channels in the block; the unit owns
  // channels 2-5 (its pairs 0 and 1).
  constexpr uint32_t kTotal = 6;
  std::vector<int32_t> block(2 * kTotal * 16);
  for (size_t n = 0; n < block.size(); ++n) block[n] = static_cast<int32_t>(0x12345678u * (n + 1));
  const std::vector<int32_t> before = block;
  uint32_t gains[16];
  for (uint32_t& g : gains) g = 128;
  gains[0] = 64;
  gains[1] = 0;
  Driver::DimOutputSamples(block.data(), 2, 4, 40 /* 2 whole groups */, kTotal, gains);
  for (size_t n = 0; n < block.size(); ++n) {
    const uint32_t channel = (n / 16) % kTotal;
    const uint32_t s = static_cast<uint32_t>(before[n]);
    int32_t expected = before[n];
    if (channel >= 2) {
      const uint32_t g = gains[(channel - 2) / 2];
      expected = static_cast<int32_t>((static_cast<uint32_t>(static_cast<int32_t>(s & ~0x8000u) >> 7) * g) |
                                      (s & 0x8000u));
    }
    EXPECT_EQ(block[n], expected) << "sample " << n << " channel " << channel;
  }
}

}  // namespace
