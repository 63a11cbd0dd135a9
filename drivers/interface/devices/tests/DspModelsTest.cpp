// The first DSP generation's driver models on a fake transport: what the
// assignment register, the status words, the device packets and the mixer
// writes of the Tavrikmk2, the KeldorHD, the Sollen8 on USB and the Lorvak
// do on the unit's registers and in the model's images and meters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "drivers/interface/devices/DriverLorvak.h"
#include "drivers/interface/devices/DriverOstrel.h"
#include "drivers/interface/devices/DriverSollen8.h"
#include "drivers/interface/devices/DriverTavrikmk2.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/models/ModelDescriptor.h"

namespace {

using model_test::FakeProvider;
using model_test::NextProvider;

constexpr uint64_t kAssign = 0xFFFFF0000C04ull;

// What the model reports to its audio device.
class Reports final : public AudioDeviceHooks {
 public:
  uint32_t GetDeviceId() override { return 7; }
  void RequestEngineReset(uint32_t reason) override { resets.push_back(reason); }
  void OnPedal(bool pressed) override { pedal.push_back(pressed); }
  void OnMachineControlMessage(const uint8_t*, uint32_t) override {}
  void ReloadTalkbackConfig() override {}
  void OnFrontPanelRate(uint32_t, bool) override {}
  void RequestRemoval() override {}
  void OnOpticalModesReported(uint32_t in, uint32_t out) override { optical.emplace_back(in, out); }
  void OnHardwareEvent(uint32_t value) override { hardware.push_back(value); }
  void OnStatusValue(uint32_t value) override { statusValues.push_back(value); }
  void OnModelEvent(uint32_t value) override { modelEvents.push_back(value); }
  std::vector<uint32_t> resets, hardware, statusValues, modelEvents;
  std::vector<bool> pedal;
  std::vector<std::pair<uint32_t, uint32_t>> optical;
};

// A model on the fake transport, the unit's registers given before its
// connection check, bound to a recording audio device.
template <class Model>
struct Unit {
  explicit Unit(uint32_t product, uint32_t busKind = kBusFireWire,
                std::vector<std::pair<uint64_t, uint32_t>> registers = {}) {
    Driver::SetProviderMaker(&model_test::MakeNextProvider);
    provider = new FakeProvider;
    for (const auto& r : registers) provider->registers[r.first] = r.second;
    NextProvider() = provider;
    model.reset(new (std::nothrow) Model(product, context, nullptr, FindModelDescriptor(Model::kModelCode), busKind));
    EXPECT_EQ(model->Start(), STATUS_SUCCESS);
    model->SetAudioDevice(&reports);
    provider->log.clear();
  }
  ~Unit() {
    model.reset();
    Driver::SetProviderMaker(nullptr);
  }
  void Packet(uint8_t kind, uint8_t b, uint8_t p2 = 0, uint8_t p3 = 0) {
    uint8_t p[4] = {static_cast<uint8_t>(kind << 3), b, p2, p3};
    model->HandleDevicePacket(p);
  }
  DeviceContext context;
  FakeProvider* provider = nullptr;
  Reports reports;
  std::unique_ptr<Model> model;
};

// The levels GetMixerMeters answers after a frame of meter packets of
// `channels` inputs at 0xC0 (channel in byte 3).
std::vector<uint32_t> MeteredLevels(Unit<DriverTavrikmk2>& unit, uint32_t channels) {
  for (uint32_t c = 0; c < channels; ++c) unit.Packet(31, 0xC0, 0, static_cast<uint8_t>(c));
  uint8_t request[8] = {};
  uint32_t out[36];
  std::memset(out, 0xAA, sizeof out);
  unit.model->GetMixerMeters(request, reinterpret_cast<uint8_t*>(out));
  return std::vector<uint32_t>(out, out + 32);
}

TEST(DspModelsTest, TheTavrikmk2MetersTheInputsOfItsOpticalModeAndRate) {
  const struct {
    uint32_t opticalInput, multiplier, metered;
  } cases[] = {{1, 2, 16}, {0, 2, 12}, {0, 1, 12}, {1, 1, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.opticalInput << " x" << c.multiplier);
    Unit<DriverTavrikmk2> unit(3, kBusFireWire, {{kAssign, c.opticalInput << 8}});
    unit.provider->hasEngine = true;
    unit.model->SetRateMultiplier(c.multiplier);
    unit.model->OnLayoutChanged();
    ASSERT_EQ(unit.model->GetDeviceFeatureWord(), c.metered);
    const auto levels = MeteredLevels(unit, 20);
    for (uint32_t i = 0; i < 32; ++i) {
      if (i < c.metered)
        EXPECT_GT(levels[i], 0u) << i;
      else
        EXPECT_EQ(levels[i], 0u) << i;
    }
  }
}

TEST(DspModelsTest, TheTavrikmk2WritesItsAssignmentsAndReportsThem) {
  Unit<DriverTavrikmk2> unit(3, kBusFireWire, {{kAssign, 0x0906}});
  // The connection check read phones 6, optical input 1 and output 2.
  EXPECT_EQ(unit.model->GetPhonesAssign(), 6u);
  EXPECT_EQ(unit.model->GetOpticalInputMode(), 1u);
  EXPECT_EQ(unit.model->GetOpticalOutputMode(), 2u);
  EXPECT_EQ(unit.model->GetReturnAssign(), 7u);
  unit.model->SetOpticalOutputMode(1);
  EXPECT_EQ(unit.provider->registers[kAssign], 0x03000506u);
  EXPECT_EQ(unit.model->GetReturnAssign(), 11u);
  // The phones assignment is written even when it stands.
  unit.provider->log.clear();
  unit.model->SetPhonesAssign(6);
  ASSERT_EQ(unit.provider->Writes().size(), 1u);
  EXPECT_EQ(unit.reports.hardware.back(), 6u);
  EXPECT_EQ(unit.reports.optical.back(), std::make_pair(1u, 1u));
  // Status flag bit 6 reads the assignment again; bits 1 and 2 ask for a
  // reset.
  unit.provider->registers[kAssign] = 0x0103;
  EXPECT_FALSE(unit.model->HandleStatusFlags(0x40));
  EXPECT_EQ(unit.reports.hardware.back(), 3u);
  EXPECT_TRUE(unit.model->HandleStatusFlags(0x04));
}

TEST(DspModelsTest, TheKeldorHDAtTheQuadrupleRateClearsItsOpticalModes) {
  Unit<DriverKeldorHD> unit(5, kBusFireWire, {{kAssign, 0x0503}, {0xFFFFF0000B24ull, 0xA00}});
  EXPECT_EQ(unit.reports.statusValues, std::vector<uint32_t>{0xA00});
  EXPECT_EQ(unit.model->GetOpticalInputMode(), 1u);
  unit.model->SetRateMultiplier(4);
  EXPECT_EQ(unit.model->GetDeviceFeatureWord(), 8u);
  EXPECT_EQ(unit.model->GetReturnAssign(), 5u);
  unit.model->SetPhonesAssign(6);
  EXPECT_EQ(unit.provider->Writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{kAssign, 0x03000006u}}));
  EXPECT_EQ(unit.model->GetOpticalInputMode(), 0u);
  EXPECT_EQ(unit.model->GetOpticalOutputMode(), 0u);
  EXPECT_EQ(unit.reports.optical.back(), std::make_pair(0u, 0u));
  // An unchanged assignment writes nothing.
  unit.model->SetPhonesAssign(6);
  EXPECT_EQ(unit.provider->Writes().size(), 1u);
}

TEST(DspModelsTest, TheSollen8OnUsbExchangesPhonesOneAndTwoAndReportsTheHostsCode) {
  Unit<DriverSollen8USB> unit(87, kBusUSB, {{kAssign, 0x2102}});
  // The unit's 2 is the host's 1; bit 13 is the rate state, bit 8 ADAT in.
  EXPECT_EQ(unit.model->GetPhonesAssign(), 1u);
  EXPECT_EQ(unit.reports.hardware.back(), 1u);
  EXPECT_EQ(unit.model->GetRateState(), 1u);
  EXPECT_EQ(unit.reports.modelEvents.back(), 1u);
  EXPECT_EQ(unit.model->GetItem10(), 20u);
  EXPECT_EQ(unit.model->GetDeviceFeatureWord(), 16u);
  unit.model->SetPhonesAssign(2);
  EXPECT_EQ(unit.provider->registers[kAssign], 0x03002101u);
  // The host's code goes to the audio device, as the reads report it.
  EXPECT_EQ(unit.reports.hardware.back(), 2u);
  unit.model->ReadAssignments();
  EXPECT_EQ(unit.model->GetPhonesAssign(), 2u);
}

TEST(DspModelsTest, LorvakMeterPacketsReachTheUnitsMeters) {
  Unit<DriverLorvak> unit(51);
  MeterModel* meters = unit.model->GetMeters();
  ASSERT_NE(meters, nullptr);
  meters->SetInputCount(32);
  meters->SetOutputCount(32);
  auto aux = [&] {
    std::vector<uint32_t> levels;
    for (uint32_t k = 0; k < 32; ++k) levels.push_back(meters->GetSyncValue(k / 2, k % 2 == 0));
    return levels;
  };
  // A level for channel 4 (byte 2) is meter 8's; a peak (bit 7) for
  // channel 5 goes to meter 14, one for channel 14 nowhere.
  unit.Packet(31, 0xF0, 4);
  unit.Packet(31, 0xF0, 0x85);
  unit.Packet(31, 0xF0, 0x8E);
  meters->SetLevel(31, 0);
  meters->Update(true);
  EXPECT_GT(meters->GetLevel(8), 0u);
  EXPECT_EQ(meters->GetLevel(4), 0u);
  const auto levels = aux();
  for (uint32_t k = 0; k < 32; ++k) {
    if (k == 14)
      EXPECT_GT(levels[k], 0u);
    else
      EXPECT_EQ(levels[k], 0u) << k;
  }
  // The read-out fills the first twenty meters only and leaves the rest.
  unit.provider->hasEngine = true;
  uint8_t request[8] = {};
  uint32_t out[36];
  std::memset(out, 0xAA, sizeof out);
  unit.model->GetMixerMeters(request, reinterpret_cast<uint8_t*>(out));
  EXPECT_EQ(out[19], 0u);
  EXPECT_EQ(out[20], 0xAAAAAAAAu);
  EXPECT_EQ(out[31], 0xAAAAAAAAu);
  // A new meter source is not sent to the unit.
  request[4] = 1;
  unit.provider->log.clear();
  unit.model->GetMixerMeters(request, reinterpret_cast<uint8_t*>(out));
  EXPECT_TRUE(unit.provider->Writes().empty());
}

TEST(DspModelsTest, ALorvakMixOutputKeepsItsOwnPairAndWritesTheUnitsCode) {
  Unit<DriverLorvak> unit(51);
  unit.Packet(1, 2 << 5);     // mix 2
  unit.Packet(6, 0x13);
  uint8_t image[Driver::kMixerImageBytes];
  unit.model->GetMixerState(image);
  uint8_t* mix = image + Driver::kMixBytes * 2;
  EXPECT_EQ(mix[Driver::kMixOutputByte], 0x13);
  uint32_t own;
  std::memcpy(&own, mix + Driver::kMixOwnMask, 4);
  EXPECT_NE(own & 0x80000000u, 0u);
  // Writing the mix sends the unit's code of mix 2 with bit 4 kept.
  uint8_t write[Driver::kMixerImageBytes] = {};
  write[Driver::kMixBytes * 2 + Driver::kMixOutputByte] = 0x13;
  write[Driver::kMixBytes * 2 + 257] = 0x40;  // fader 0x4000
  own = 0x80000000u;
  std::memcpy(write + Driver::kMixBytes * 2 + Driver::kMixOwnMask, &own, 4);
  unit.provider->log.clear();
  unit.model->WriteMixerImage(write);
  EXPECT_EQ(unit.provider->Writes(),
            (std::vector<std::pair<uint64_t, uint32_t>>{{0xF0000C28ull, 0x03000000u | (0x17u << 8) | 0x40}}));
}

TEST(DspModelsTest, LorvakEntriesAndInputSettingsGoToTheUnitsInputs) {
  Unit<DriverLorvak> unit(51);
  uint8_t image[Driver::kMixerImageBytes] = {};
  // Mix 1, input 4 (the unit's 8) changed: level 0x8000, pan 0x40, mute.
  uint8_t* entry = image + Driver::kMixBytes + 8 * 4;
  entry[1] = 0x80;
  entry[2] = 0x40;
  entry[3] = 1;
  const uint32_t changed = 1u << 4;
  std::memcpy(image + Driver::kMixBytes + Driver::kMixInputMask, &changed, 4);
  // Input 5's value byte changed (flag bit 4), input 0's two-bit setting.
  uint8_t* record5 = image + Driver::kInputRecords + 3 * 5;
  record5[0] = 0x10;
  record5[1] = 0x2A;
  uint8_t* record0 = image + Driver::kInputRecords;
  record0[0] = 0x02;
  record0[2] = 0x04;
  unit.model->WriteMixerImage(image);
  EXPECT_EQ(unit.provider->Writes(), (std::vector<std::pair<uint64_t, uint32_t>>{
                                         {0xF0000C74ull, (0x80u | 0x2A) << 8},
                                         {0xF0004000ull + 256 + 4 * 8, 0xFF000000u | 0x40000 | 1u << 16 | 0x40 << 8 | 0x80},
                                         {0xF0000C80ull, 0x8080u | 0x82},
                                     }));
}

TEST(DspModelsTest, ALorvakOnAnExternalClockStartsInTwoSteps) {
  Unit<DriverLorvak> unit(51);
  unit.provider->transmitChannel = 1;
  StatusBlock status = {};
  ClockRoute route = {3, 0};
  EXPECT_EQ(unit.model->ComputeClockConfig(&status, route, 1, 0, 0), 0x102u);
  EXPECT_EQ(unit.model->ClockCode(), 2u);
  unit.model->HandleStatusWord(0);  // not ready
  EXPECT_EQ(unit.model->ComposeControlQuadlet(0xC0C00000u), 0xC0800000u | 1u << 24);
  unit.provider->log.clear();
  unit.model->HandleStatusWord(2);
  EXPECT_EQ(unit.provider->Writes(),
            (std::vector<std::pair<uint64_t, uint32_t>>{{0xFFFFF0000B00ull, 0xC0C00000u | 1u << 24}}));
  unit.model->HandleStatusWord(2);
  EXPECT_EQ(unit.provider->Writes().size(), 1u) << "only the first ready word";
  // On the internal clock the start word is whole from the first.
  route = {0, 0};
  unit.model->ComputeClockConfig(&status, route, 1, 0, 0);
  unit.model->HandleStatusWord(0);
  EXPECT_EQ(unit.model->ComposeControlQuadlet(0xC0C00000u), 0xC0C00000u | 1u << 24);
}

TEST(DspModelsTest, TheLorvakFamilyAndTheSollen8OnUsbIgnoreStatusWordsWithBit31) {
  Unit<DriverLorvak> lorvak(51);
  Unit<DriverSollen8USB> sollen(87, kBusUSB);
  lorvak.model->HandleStatusWord(0);
  sollen.model->HandleStatusWord(0);
  lorvak.provider->log.clear();
  sollen.provider->log.clear();
  lorvak.model->HandleStatusWord(0x810000C2u);
  sollen.model->HandleStatusWord(0xC10000C2u);
  EXPECT_TRUE(lorvak.provider->log.empty());
  EXPECT_TRUE(sollen.provider->log.empty());
  EXPECT_EQ(lorvak.model->GetReadyWord(), 0u);
  EXPECT_EQ(sollen.model->GetReadyWord(), 0u);
  EXPECT_TRUE(lorvak.reports.pedal.empty());
  // Without bit 31 the stream condition is written.
  lorvak.model->HandleStatusWord(0x40);
  EXPECT_EQ(lorvak.provider->Writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{0xFFFFF0000B1Cull, 0x20000}}));
}

TEST(DspModelsTest, TheOstrelCountsByOpticalModeAndClearsItAtTheQuadrupleRate) {
  Unit<DriverOstrel> unit(9, kBusFireWire, {{kAssign, 0x0502}, {0xFFFFF0000C1Cull, 0x4A05}});
  EXPECT_EQ(unit.reports.optical.back(), std::make_pair(1u, 1u));
  // The input register's second byte: flag (bit 6) and value 10.
  uint8_t image[Driver::kMixerImageBytes];
  unit.model->GetMixerState(image);
  EXPECT_EQ(image[Driver::kInputRecords + 3 + 1], 0x0A);
  EXPECT_EQ(image[Driver::kInputRecords + 3 + 2] & 4, 4);
  unit.model->SetRateMultiplier(2);
  EXPECT_EQ(unit.model->GetItem10(), 18u);
  EXPECT_EQ(unit.model->GetDeviceFeatureWord(), 16u);
  EXPECT_EQ(unit.model->GetReturnAssign(), 9u);
  unit.model->SetRateMultiplier(4);
  EXPECT_EQ(unit.model->GetDeviceFeatureWord(), 8u);
  unit.model->SetPhonesAssign(7);
  EXPECT_EQ(unit.provider->Writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{kAssign, 0x03000007u}}));
  EXPECT_EQ(unit.model->GetOpticalInputMode(), 0u);
  EXPECT_EQ(unit.reports.optical.back(), std::make_pair(0u, 0u));
  // Flag bit 5 reads the input register again; bits 1 and 2 reset.
  unit.provider->registers[0xFFFFF0000C1Cull] = 0x3F;
  EXPECT_TRUE(unit.model->HandleStatusFlags(0x22));
  unit.model->GetMixerState(image);
  EXPECT_EQ(image[Driver::kInputRecords + 1], 0x3F);
}

TEST(DspModelsTest, TheVindleRereadsItsAssignmentsAndWritesChangedInputValues) {
  Unit<DriverVindle> unit(13, kBusFireWire, {{kAssign, 0x3}});
  EXPECT_EQ(unit.model->GetPhonesAssign(), 3u);
  unit.provider->registers[kAssign] = 0x20004;
  unit.provider->log.clear();
  EXPECT_FALSE(unit.model->HandleStatusFlags(0x40));
  bool assignmentRead = false, configPolled = false;
  for (const auto& access : unit.provider->log) {
    assignmentRead = assignmentRead || (!access.write && access.address == kAssign);
    configPolled = configPolled || (!access.write && access.address == 0xFFFFF0000B14ull);
  }
  EXPECT_TRUE(assignmentRead);
  EXPECT_TRUE(configPolled);
  EXPECT_EQ(unit.model->GetPhonesAssign(), 4u);
  EXPECT_EQ(unit.model->GetMainsOutsVolumeAssign(), 2u);
  // Only input 5 changed: the second register, its byte in bits 8-15.
  uint8_t image[Driver::kMixerImageBytes] = {};
  uint8_t* record = image + Driver::kInputRecords + 3 * 5;
  record[0] = 0x08;
  record[1] = 0x13;
  record[2] = 0x08;
  unit.provider->log.clear();
  unit.model->WriteMixerImage(image);
  EXPECT_EQ(unit.provider->Writes(),
            (std::vector<std::pair<uint64_t, uint32_t>>{{0xF0000C74ull, (0x80u | 0x20 | 0x13) << 8}}));
  unit.model->SetMainsOutsVolumeAssign(6);  // only bits 0-1 count: 2 again
  unit.model->SetMainsOutsVolumeAssign(1);
  EXPECT_EQ(unit.provider->Writes().back(), std::make_pair(kAssign, 0x05010004u));
}

TEST(DspModelsTest, TheUpdaterCreatesAndWritesNothingAndIsNeverConnected) {
  Driver::SetProviderMaker(&model_test::MakeNextProvider);
  auto* provider = new FakeProvider;
  NextProvider() = provider;
  DeviceContext context;
  std::unique_ptr<DriverUpdater> model(
      new (std::nothrow) DriverUpdater(4, context, nullptr, FindModelDescriptor(5), kBusFireWire));
  ASSERT_EQ(model->Start(), STATUS_SUCCESS);
  const int requests = provider->LiveRequests();
  EXPECT_EQ(model->InitializeHardware(), STATUS_SUCCESS);
  EXPECT_EQ(provider->LiveRequests(), requests);
  Reports reports;
  model->SetAudioDevice(&reports);
  EXPECT_FALSE(model->CheckConnection());
  provider->log.clear();
  StatusBlock status = {};
  static_cast<DriverServices*>(model.get())->WriteRegister(&status, 0xFFFFF0000C04ull, 1);
  EXPECT_TRUE(provider->Writes().empty());
  // A client's register write still reaches the unit.
  model->WriteDeviceRegister(&status, 0xFFFFF0000C04ull, 1);
  EXPECT_EQ(provider->Writes().size(), 1u);
  model.reset();
  Driver::SetProviderMaker(nullptr);
}

}  // namespace
