// Rates above the base on a booted machine: a box that carries the
// multiple lets a client ask for 96 or 192 kHz; the card then runs its
// links and DMA at twice the base rate (both cards do multiple 2 natively),
// drives the links of boxes that cannot keep up at half rate, and at
// multiple 4 carries every channel as two slots.
#include <atomic>
#include <thread>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"

namespace {

using Model = hardware::BreakoutBox::Model;
constexpr uint32_t kClockConfigWord = 128;
constexpr uint32_t kPeriodSamplesWord = 96;

class RateMultiples : public CardMachineFixture {
 protected:
  void BootWith(std::vector<std::pair<uint32_t, Model>> boxes) {
    fCard = Card(4);
    for (auto& [link, model] : boxes) fCard->PlugBox(link, std::make_shared<hardware::BreakoutBox>(model));
    Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
    StatusBlock s{};
    fClient = zarn::RegisterClient(&s, 1, ClientTarget{});
    ASSERT_NE(fClient, 0u) << s.text;
    Run(600);
  }
  // A change of multiple waits for the links and for the boxes to settle:
  // it runs while the machine's clock moves on.
  uint32_t SetRate(uint32_t rate, uint32_t allow) {
    std::atomic<bool> done{false};
    StatusBlock s{};
    std::thread caller([&] {
      zarn::SetSampleRate(&s, rate, allow);
      done = true;
    });
    for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
    caller.join();
    return s.code;
  }
  uint32_t ConfigWord() const { return fCard->DspWord(fCard->ControlBlockAddress() + kClockConfigWord); }
  static uint32_t Get(uint32_t (*get)(StatusBlock*)) {
    StatusBlock s{};
    const uint32_t r = get(&s);
    EXPECT_EQ(s.code, 0u) << s.text;
    return r;
  }

  std::shared_ptr<hardware::PciKqrCard> fCard;
  uint32_t fClient = 0;
};

TEST_F(RateMultiples, NinetySixKilohertzRunsTheCardAtMultipleTwo) {
  BootWith({{0, Model::kPyrrin}, {2, Model::kMorvath}});
  ASSERT_EQ(Get(zarn::GetSampleRate), 44100u);
  EXPECT_EQ(ConfigWord() & 0xFFF01000u, 0x80000000u);
  // Not allowed to change the multiple: 7; a rate no box carries: 14.
  EXPECT_EQ(SetRate(96000, 0), 7u);
  EXPECT_EQ(SetRate(100000, 1), 14u);
  // While a client streams another multiple is refused with 7.
  StatusBlock a{};
  zarn::StartClientAudio(&a, fClient);
  ASSERT_EQ(a.code, 0u) << a.text;
  EXPECT_EQ(SetRate(96000, 1), 7u);
  EXPECT_EQ(Get(zarn::GetSampleRate), 44100u);
  zarn::StopClientAudio(&a, fClient);
  ASSERT_EQ(SetRate(96000, 1), 0u);
  EXPECT_EQ(Get(zarn::GetSampleRate), 96000u);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  EXPECT_EQ(card->RateMultiple(), 2u);
  EXPECT_TRUE(card->QuadRate());
  EXPECT_FALSE(card->DoubleRateDma());

  // The Pyrrin's link cannot run at twice the rate, nor can the empty
  // links; the Morvath's can: mask 0b1011 in bits 24 to 27 and its
  // complement in bits 20 to 23, with the double-rate bit 12.
  EXPECT_EQ(ConfigWord() & 0xFFF01000u, 0x8B401000u);
  // The Pyrrin heard its new multiple over the full-rate link (AES mode on).
  EXPECT_EQ(fCard->Box(0)->State().at(7) & 0x30, 0x30);

  // Buffer multiples count in rate-multiple units.
  StatusBlock s{};
  EXPECT_EQ(zarn::GetBufferMultiple(&s), 32u);
  EXPECT_EQ(zarn::GetBufferMultipleAtIndex(&s, 3), 128u);
  zarn::SetBufferMultiple(&s, 32, 0);
  EXPECT_EQ(s.code, 0u) << s.text;
  s = {};
  zarn::SetBufferMultiple(&s, 48, 0);
  EXPECT_EQ(s.code, 14u);
  EXPECT_EQ(card->BufferMultiple(), 16u);

  // Streaming: each DSP period is twice the samples at twice the rate, and
  // the clients' period holds twice the frame groups.
  s = {};
  zarn::StartClientAudio(&s, fClient);
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_TRUE(card->Streaming());
  EXPECT_EQ(fCard->DspWord(fCard->ControlBlockAddress() + kPeriodSamplesWord), 512u);
  EXPECT_EQ(card->FrameGroupsPerPeriod(), 2u * 16u * 4u);
  const uint64_t before = fCard->Periods();
  Run(1000);
  // 96000 / 512 periods a second, give or take the one in progress.
  const uint64_t periods = fCard->Periods() - before;
  EXPECT_GE(periods, 186u);
  EXPECT_LE(periods, 189u);
  zarn::StopClientAudio(&s, fClient);

  // Both boxes answer a fresh identity query through their links, the
  // Pyrrin's now at half rate: the bytes cross intact both ways.
  const std::vector<uint8_t> request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  std::atomic<bool> done{false};
  StatusBlock refreshed{};
  std::thread caller([&] {
    zarn::RefreshInterfaceState(&refreshed, 0, 1);
    done = true;
  });
  for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
  caller.join();
  EXPECT_EQ(refreshed.code, 0u) << refreshed.text;
  EXPECT_GE(fCard->Box(0)->CountReceived(request), 2u);
  StatusBlock p{};
  EXPECT_EQ(zarn::IsInterfacePresent(&p, 0), 1u);
  EXPECT_EQ(zarn::IsInterfacePresent(&p, 2), 1u);

  // Back to the base: the configuration word is the multiple-1 word again.
  ASSERT_EQ(SetRate(48000, 1), 0u);
  EXPECT_EQ(Get(zarn::GetSampleRate), 48000u);
  EXPECT_FALSE(card->QuadRate());
  EXPECT_EQ(ConfigWord() & 0xFFF01000u, 0x80000000u);
  EXPECT_EQ(Get(zarn::GetBufferMultiple), 16u);
}

TEST_F(RateMultiples, AMultipleTheCardDoesNotRunNativelyPairsTheChannels) {
  // 192 kHz is multiple 4, which the card carries as multiple 2 with every
  // channel in two slots: channels 12 to 23 become the second halves of 0
  // to 11 and follow the enabled channels in the order.
  BootWith({{0, Model::kMorvath}});
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  const uint32_t enabled = Get(zarn::GetEnabledInputCount);
  ASSERT_GT(enabled, 0u);
  ASSERT_EQ(SetRate(192000, 1), 0u);
  EXPECT_EQ(Get(zarn::GetSampleRate), 192000u);
  EXPECT_TRUE(card->DoubleRateDma());
  EXPECT_TRUE(card->QuadRate());
  StatusBlock s{};
  const uint32_t inputs = zarn::GetEnabledInputCount(&s);
  ASSERT_EQ(s.code, 0u) << s.text;
  uint32_t paired = 0;
  for (uint32_t k = 0; k < 12; ++k) {
    if (!card->Input(k).active) continue;
    EXPECT_EQ(card->Input(k).pairRole, 1u) << k;
    EXPECT_EQ(card->Input(k + 12).pairRole, 2u) << k;
    // The second half follows the enabled part, in channel order.
    EXPECT_EQ(card->InputAtOrderPosition(inputs + paired), k + 12) << k;
    ++paired;
  }
  EXPECT_EQ(paired, inputs);
  // One second slot for each enabled channel: the extra part is as long
  // as the enabled one, in both directions.
  EXPECT_EQ(card->ExtraInputs(), inputs);
  const uint32_t outputs = Get(zarn::GetEnabledOutputCount);
  ASSERT_GT(outputs, 0u);
  EXPECT_EQ(card->ExtraOutputs(), outputs);
  for (uint32_t p = 0; p < outputs; ++p) {
    EXPECT_EQ(card->Output(card->OutputAtOrderPosition(p)).pairRole, 1u) << p;
    EXPECT_EQ(card->OutputAtOrderPosition(outputs + p), card->OutputAtOrderPosition(p) + 12) << p;
  }
  // The Morvath runs its link at twice the rate: no half-rate link but the
  // empty ones.
  EXPECT_EQ(ConfigWord() & 0xFFF01000u, 0x8E101000u);
  // The box heard AES mode with its double link: two samples a frame.
  EXPECT_TRUE(fCard->Box(0)->DoubleLink());
  // Client audio maps the staging buffer: one period of the clients'
  // full-rate layout, four bytes x (inputs + outputs + 2) slots x 16 x 4 x
  // 12 words x 4 (quad rate).
  zarn::StartClientAudio(&s, fClient);
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_TRUE(card->Streaming());
  EXPECT_EQ(card->StagingBytes(), 4u * (inputs + outputs + 2) * 16 * 4 * 12 * 4);
  ASSERT_NE(card->StagingBuffer(), nullptr);
  // The DSP carries both halves: its slot words count the extras, and its
  // period is the DMA multiple's (twice the base rate).
  const uint32_t block = fCard->ControlBlockAddress();
  EXPECT_EQ(fCard->DspWord(block + 104), 2 * inputs);
  EXPECT_EQ(fCard->DspWord(block + 108), 2 * outputs);
  EXPECT_EQ(card->FrameGroupsPerPeriod(), 2u * 16u * 4u);
  EXPECT_EQ(card->ClientFrameGroups(), 2 * card->FrameGroupsPerPeriod());
  // The latencies count full-rate samples: the converters' frames twice.
  EXPECT_EQ(Get(zarn::GetInputLatency), 2 * 22 + 16u * 4 * 16 * 4);
  EXPECT_EQ(Get(zarn::GetOutputLatency), 2 * 23 + 16u * 4 * 16 * 4);
  zarn::StopClientAudio(&s, fClient);
  // Back at 48 kHz nothing is paired and no staging buffer is kept.
  ASSERT_EQ(SetRate(48000, 1), 0u);
  EXPECT_FALSE(card->DoubleRateDma());
  EXPECT_EQ(card->ExtraInputs(), 0u);
  EXPECT_EQ(card->StagingBuffer(), nullptr);
  EXPECT_FALSE(fCard->Box(0)->DoubleLink());
}

TEST_F(RateMultiples, TheSettingsCarryTheMultiple) {
  BootWith({{1, Model::kTroskmk3}});
  ASSERT_EQ(SetRate(88200, 1), 0u);
  StatusBlock s{};
  std::vector<uint8_t> stored(zarn::GetSettingsSize(&s));
  uint32_t reached = 0;
  zarn::ReadSettings(&s, stored.data(), static_cast<uint32_t>(stored.size()), &reached);
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_EQ(SetRate(44100, 1), 0u);
  EXPECT_EQ(ConfigWord() & 0xFFF01000u, 0x80000000u);
  // Applying the general settings brings the multiple back, and with it
  // the card's double rate; the Troskmk3 keeps its link at full speed.
  std::atomic<bool> done{false};
  StatusBlock applied{};
  std::thread caller([&] {
    zarn::ApplySettings(&applied, stored.data(), static_cast<uint32_t>(stored.size()), 1);
    done = true;
  });
  for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
  caller.join();
  EXPECT_EQ(applied.code, 0u) << applied.text;
  EXPECT_EQ(Get(zarn::GetSampleRate), 88200u);
  EXPECT_EQ(Get(zarn::GetBufferMultiple), 32u);
  // Links 0, 2 and 3 are empty and run at half rate.
  EXPECT_EQ(ConfigWord() & 0xFFF01000u, 0x8D201000u);
}

TEST_F(RateMultiples, ALinkThatFallsSilentAtDoubleRateGoesToHalfRate) {
  BootWith({{2, Model::kMorvath}});
  ASSERT_EQ(SetRate(96000, 1), 0u);
  // Only the empty links run at half rate; the configuration is held (bits
  // 16 to 19 clear) for 40000 samples after the change, then released.
  EXPECT_EQ(ConfigWord() & 0xFFFF1000u, 0x8B401000u);
  Run(600);
  EXPECT_EQ(ConfigWord() & 0xFFFF1000u, 0x8B4F1000u);
  // Pulled, the Morvath's link stays silent: after 100 periods of 512
  // samples at 96 kHz (533 ms) it joins the half-rate links.
  fCard->PullBox(2);
  Run(400);
  EXPECT_EQ(ConfigWord() & 0xFFF01000u, 0x8B401000u);
  Run(300);
  EXPECT_EQ(ConfigWord() & 0xFFF01000u, 0x8F001000u);
  EXPECT_TRUE(sl::SLDriver::GetCardObject()->Links()->IsLinkHalfRate(2));
}

}  // namespace
