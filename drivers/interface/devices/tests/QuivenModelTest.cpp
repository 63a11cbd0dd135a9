// The Quiven's driver model on a fake transport: its phones pair and
// output pair map from the main configuration word, the status-block
// byte stream of its mixer (also a mix counter that runs past the image),
// its timecode word and its clock word.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "drivers/interface/devices/DriverQuiven4.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/models/ModelDescriptor.h"

namespace {

using model_test::FakeProvider;
using model_test::NextProvider;

class Reports final : public AudioDeviceHooks {
 public:
  uint32_t GetDeviceId() override { return 9; }
  void RequestEngineReset(uint32_t reason) override { resets.push_back(reason); }
  void OnPedal(bool) override {}
  void OnMachineControlMessage(const uint8_t*, uint32_t) override {}
  void ReloadTalkbackConfig() override {}
  void OnFrontPanelRate(uint32_t, bool) override {}
  void RequestRemoval() override {}
  void OnChannelLayoutChanged(uint32_t word) override { layouts.push_back(word); }
  std::vector<uint32_t> resets, layouts;
};

struct Quiven {
  explicit Quiven(std::vector<std::pair<uint64_t, uint32_t>> registers = {}) {
    Driver::SetProviderMaker(&model_test::MakeNextProvider);
    provider = new FakeProvider;
    for (const auto& r : registers) provider->registers[r.first] = r.second;
    NextProvider() = provider;
    model.reset(new (std::nothrow)
                    DriverQuiven4(33, context, nullptr, FindModelDescriptor(DriverQuiven4::kModelCode), kBusFireWire));
    EXPECT_EQ(model->Start(), STATUS_SUCCESS);
    model->SetAudioDevice(&reports);
    provider->log.clear();
  }
  ~Quiven() {
    model.reset();
    Driver::SetProviderMaker(nullptr);
  }
  void Block(std::vector<uint8_t> bytes) { model->HandleStatusBlock(bytes.data(), static_cast<uint32_t>(bytes.size())); }
  std::vector<uint8_t> Image() {
    std::vector<uint8_t> image(Driver::kMixerImageBytes);
    model->GetMixerState(image.data());
    return image;
  }
  DeviceContext context;
  FakeProvider* provider = nullptr;
  Reports reports;
  std::unique_ptr<DriverQuiven4> model;
};

TEST(QuivenModelTest, PhonesAndOutputPairsFollowTheEnabledOutputBanks) {
  // Phones 6 with bit 8 clear: the first pair past the missing bank.
  Quiven unit({{0xFFFFF0000C04ull, 6}, {0xFFFFF0000C94ull, 0x601}});
  EXPECT_EQ(unit.model->PhonesPair(), 2u);
  // Only the analog and ADAT output banks (bits 8 and 10).
  unit.model->SetMainConfigWord(0x501);
  const uint32_t want[16] = {0, 1, 2, 3, 8, 9, 10, 11, 15, 15, 15, 15, 15, 15, 15, 15};
  for (uint32_t j = 0; j < 16; ++j) EXPECT_EQ(unit.model->HardwarePair(j), want[j]) << j;
  EXPECT_EQ(unit.model->PhonesPair(), 10u) << "bit 8 is set now";
  EXPECT_EQ(unit.model->GetItem12(), 18u);
  EXPECT_EQ(unit.model->GetReturnAssign(), 8u);
  // An empty word keeps a bank on each side.
  unit.provider->log.clear();
  unit.model->SetMainConfigWord(0);
  EXPECT_EQ(unit.provider->Writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{0xFFFFF0000C94ull, 0x101}}));
  EXPECT_EQ(unit.reports.layouts.back(), 0x101u);
}

TEST(QuivenModelTest, TheMixerByteStreamFillsTheImageAndTheGains) {
  Quiven unit({{0xFFFFF0000C94ull, 0x301}});
  // Mix 1: dim level 64, output with bits 6 and 7: stored as 0x50.
  unit.Block({1, 1, 7, 64, 6, 0xC0});
  auto image = unit.Image();
  EXPECT_EQ(image[Driver::kMixBytes + Driver::kMixOutputByte], 0x50);
  EXPECT_EQ(unit.model->OutputGain(1), 64u * 64u) << "the pair of mix 1 is dimmed";
  EXPECT_EQ(unit.model->OutputGain(0), 0x4000u);
  // Level, pan, flags and width of inputs 0 to 2 in mix 1.
  unit.Block({2, 0x80, 3, 0x20, 4, 0x11, 23, 0x44});
  image = unit.Image();
  const uint8_t* mix = image.data() + Driver::kMixBytes;
  EXPECT_EQ(mix[1], 0x80);
  EXPECT_EQ(mix[8 + 2], 0x20);
  EXPECT_EQ(mix[16 + 3] & 3, 1);
  EXPECT_EQ(mix[16 + 6] & 1, 1);
  EXPECT_EQ(mix[24 + 5], 0x44);
}

TEST(QuivenModelTest, AMixCounterPastTheImageDropsEntriesAndMeters) {
  Quiven unit;
  const auto before = unit.Image();
  // One peak past mix 15: mix 16 would land in the tail of the image, past
  // the sixteen mixes.
  unit.Block({1, 15, 30, 0x40, 2, 0xFF, 3, 0xFF, 4, 0x03, 23, 0xFF, 24, 0xFF, 2, 0xFF, 5, 0xFF, 6, 0xC0, 25, 1});
  EXPECT_EQ(unit.Image(), before);
  // Mix 15, then twenty peaks step the mix to 35; the entries that follow
  // would land 268 bytes a mix beyond the image.
  std::vector<uint8_t> bytes = {1, 15};
  for (int k = 0; k < 20; ++k) bytes.insert(bytes.end(), {30, 0x40});
  for (int k = 0; k < 32; ++k) bytes.insert(bytes.end(), {2, 0xFF, 3, 0xFF, 4, 0x03, 23, 0xFF, 24, 0xFF, 31, 0xFF});
  bytes.insert(bytes.end(), {5, 0xFF, 6, 0xC0, 25, 1});
  unit.Block(bytes);
  EXPECT_EQ(unit.Image(), before);
  // The members behind the image are the model's own still.
  EXPECT_EQ(unit.model->GetModelDescriptorId(), DriverQuiven4::kModelCode);
  EXPECT_EQ(unit.model->GetRateMultiplier(), 1u);
  EXPECT_EQ(unit.model->GetOpticalInputMode(), 0u);
  EXPECT_EQ(unit.model->GetPhonesAssign(), 0u);
  EXPECT_EQ(unit.model->GetAudioDevice(), &unit.reports);
  // A client's mix beyond the sixteen reads mix 0.
  unit.provider->hasEngine = true;
  uint8_t request[8] = {};
  const uint32_t far = 99;
  std::memcpy(request, &far, 4);
  uint32_t out[36] = {};
  unit.model->GetMixerMeters(request, reinterpret_cast<uint8_t*>(out));
  EXPECT_EQ(unit.model->GetDisplayedMix(), 0u);
}

TEST(QuivenModelTest, TheTimecodeWordIsWrittenOnceAndOnlyWithVideoSync) {
  Quiven unit({{0xFFFFF0000B14ull, 0x10000}});
  const uint8_t digits[8] = {2, 3, 5, 9, 5, 9, 2, 9};
  unit.model->SetTimecodeStatus(digits);
  unit.model->SetTimecodeStatus(digits);
  EXPECT_EQ(unit.provider->Writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{0xFFFFF0000C9Cull, 0x23595929u}}));
  Quiven quiet;
  quiet.model->SetTimecodeStatus(digits);
  EXPECT_TRUE(quiet.provider->Writes().empty());
}

TEST(QuivenModelTest, OnTheTimecodeClockTheStartWordWaitsForTheLink) {
  Quiven unit;
  unit.provider->transmitChannel = 2;
  StatusBlock status = {};
  ClockRoute route = {6, 0};
  const uint32_t word = unit.model->ComputeClockConfig(&status, route, 1, 0, 0);
  EXPECT_EQ(unit.model->ClockCode(), 9u);
  EXPECT_EQ(word, (1u << 4) | 9u | 0x1000000u);
  EXPECT_EQ(unit.model->ComposeControlQuadlet(0xC0C00000u), 0xC0800000u | 2u << 24);
  unit.model->HandleStatusWord(2);
  EXPECT_EQ(unit.provider->Writes(),
            (std::vector<std::pair<uint64_t, uint32_t>>{{0xFFFFF0000B00ull, 0xC0C00000u | 2u << 24}}));
  EXPECT_EQ(unit.model->ComposeControlQuadlet(0xC0C00000u), 0xC0C00000u | 2u << 24);
  // Another source: the quadlet as given.
  route = {0, 0};
  unit.model->ComputeClockConfig(&status, route, 1, 0, 0);
  EXPECT_EQ(unit.model->ClockCode(), 1u);
  unit.model->HandleStatusWord(0);
  EXPECT_EQ(unit.model->ComposeControlQuadlet(0xC0C00000u), 0xC0C00000u | 2u << 24);
}

}  // namespace
