// The mk3 driver models over a fake transport: start-up and the connection
// check, transmit latency by firmware, clock codes, meter capture by
// multiplier, the assignment register with the monitor modes, the main
// configuration word and the front-panel maps.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "drivers/interface/devices/DriverPlenn16.h"
#include "drivers/interface/devices/DriverTavrikmk3.h"
#include "drivers/interface/devices/DriverVavarazo3.h"
#include "drivers/interface/devices/DriverVuvuzara3.h"
#include "drivers/interface/devices/DriverZudovadu3.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/models/ModelDescriptor.h"

namespace {

using model_test::FakeProvider;
using model_test::NextProvider;

class Hooks final : public AudioDeviceHooks {
 public:
  uint32_t GetDeviceId() override { return 0x101; }
  void RequestEngineReset(uint32_t) override {}
  void OnPedal(bool) override {}
  void OnMachineControlMessage(const uint8_t*, uint32_t) override {}
  void ReloadTalkbackConfig() override {}
  void OnFrontPanelRate(uint32_t, bool) override {}
  void RequestRemoval() override {}
  void OnHardwareEvent(uint32_t value) override { hardware.push_back(value); }
  void OnChannelLayoutChanged(uint32_t word) override { layouts.push_back(word); }
  void OnStatusValue(uint32_t value) override { statusValues.push_back(value); }
  void OnConversionModeReported(uint32_t value) override { conversionModes.push_back(value); }
  std::vector<uint32_t> hardware, layouts, statusValues, conversionModes;
};

// A model of class M for a model code, started on its own fake provider.
template <class M>
struct Started {
  explicit Started(uint32_t code, uint32_t firmware = 0x01238000, uint32_t busKind = kBusFireWire,
                   uint32_t productId = 21) {
    Driver::SetProviderMaker(&model_test::MakeNextProvider);
    provider = new FakeProvider;
    provider->firmware = firmware;
    NextProvider() = provider;
    model.reset(new (std::nothrow) M(productId, context, nullptr, FindModelDescriptor(code), busKind));
    EXPECT_EQ(model->Start(), STATUS_SUCCESS);
    provider->log.clear();
  }
  ~Started() {
    model.reset();
    Driver::SetProviderMaker(nullptr);
  }
  uint32_t Register(uint64_t address) { return provider->registers[address]; }
  std::vector<uint32_t> Strips() {
    std::vector<uint32_t> out;
    uint32_t strip = 0;
    for (int32_t p = 0; model->MapPanelStrip(p, &strip, 0); ++p) out.push_back(strip);
    return out;
  }
  std::vector<uint32_t> Pairs() {
    std::vector<uint32_t> out;
    uint32_t pair = 0;
    for (int32_t i = 0; model->MapPanelChannel(i, &pair); ++i) out.push_back(pair);
    return out;
  }
  DeviceContext context;
  FakeProvider* provider = nullptr;
  std::unique_ptr<M> model;
  Hooks hooks;
};

constexpr uint64_t kAssign = 0xFFFFF0000C04ull;
constexpr uint64_t kMain = 0xFFFFF0000C94ull;
constexpr uint32_t kNone = 255;

TEST(Mk3ModelsTest, TransmitLatencyFollowsTheFirmwareVersion) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0x01050000, 2}, {0x01000000, 2}, {0x01060000, 4}, {0x02000000, 4}};
  for (const auto& [firmware, latency] : cases) {
    Started<DriverTavrikmk3> unit(12, firmware);
    EXPECT_EQ(unit.model->GetTransmitLatency(), 2u) << "until the first connection check";
    unit.model->SetAudioDevice(&unit.hooks);
    EXPECT_TRUE(unit.model->IsConnected());
    EXPECT_EQ(unit.model->GetTransmitLatency(), latency) << std::hex << firmware;
    unit.model->SetAudioDevice(nullptr);
  }
}

TEST(Mk3ModelsTest, TheConnectionCheckReadsTheAssignmentAndTheBanks) {
  Started<DriverTavrikmk3> unit(12);
  unit.provider->registers[kAssign] = 0x00C01F35;
  unit.provider->registers[kMain] = 0x00AA0003;
  unit.provider->registers[0xFFFFF0000B14ull] = 0x08000100;
  unit.model->SetAudioDevice(&unit.hooks);
  EXPECT_EQ(unit.model->GetPhonesAssign(), 5u);
  EXPECT_EQ(unit.model->GetItem21(), 0x30u);
  EXPECT_EQ(unit.model->GetItem22(), 0xF00u) << "four bits on model code 12";
  EXPECT_EQ(unit.model->GetMainConfigWord(), 0x00AA0003u);
  EXPECT_EQ(unit.model->GetRateState(), 0x00AA0000u);
  EXPECT_EQ(unit.model->GetWordClockOut(), 1u);
  EXPECT_EQ(unit.hooks.layouts, (std::vector<uint32_t>{0x00AA0003}));
  EXPECT_EQ(unit.hooks.hardware, (std::vector<uint32_t>{5}));
  EXPECT_EQ(unit.Register(0xFFFFF0000B1Cull), 0x100000u);
  // A failed read ends the check with false.
  unit.provider->QueueStatus(kAssign, STATUS_UNSUCCESSFUL);
  EXPECT_FALSE(unit.model->CheckConnection());
  unit.model->SetAudioDevice(nullptr);
  EXPECT_FALSE(unit.model->CheckConnection()) << "no audio device";
}

// What each model's connection check reads beyond the assignment register:
// the main configuration word where the unit has one, item 1 and item 14
// where it has them, the word clock output bit unless it discards it, and
// the transmit latency from the firmware where that follows it.
struct ConnectionCase {
  const char* name;
  bool mainConfig, item1, item14, keepsWordClock;
  uint32_t latency;  // on firmware 1.5
};

template <class M>
void CheckConnectionReads(uint32_t code, const ConnectionCase& c) {
  constexpr uint64_t kItem1 = 0xFFFFF0000B24ull;
  constexpr uint64_t kItem14 = 0xFFFFF0000C90ull;
  Started<M> unit(code, 0x01050000);
  unit.provider->registers[kAssign] = 0x3;
  unit.provider->registers[kMain] = 0x00AA0001;
  unit.provider->registers[kItem1] = 0x77;
  unit.provider->registers[kItem14] = 0x2;
  unit.provider->registers[FindModelDescriptor(code)->configRegister] = 0x8000000;
  unit.model->SetAudioDevice(&unit.hooks);
  EXPECT_TRUE(unit.model->IsConnected()) << c.name;
  EXPECT_EQ(unit.hooks.hardware, (std::vector<uint32_t>{3})) << c.name;
  EXPECT_EQ(unit.hooks.layouts, c.mainConfig ? std::vector<uint32_t>{0x00AA0001} : std::vector<uint32_t>{})
      << c.name;
  EXPECT_EQ(unit.hooks.statusValues, c.item1 ? std::vector<uint32_t>{0x77} : std::vector<uint32_t>{}) << c.name;
  EXPECT_EQ(unit.hooks.conversionModes, c.item14 ? std::vector<uint32_t>{2} : std::vector<uint32_t>{}) << c.name;
  if (c.item14) {
    EXPECT_EQ(unit.model->GetItem14(), 2u) << c.name;
  }
  EXPECT_EQ(unit.model->GetWordClockOut(), c.keepsWordClock ? 1u : 0u) << c.name;
  EXPECT_EQ(unit.model->GetTransmitLatency(), c.latency) << c.name;
  EXPECT_EQ(unit.Register(0xFFFFF0000B1Cull), 0x100000u) << c.name << ": the stream is marked connected";
  if (c.item14) {
    // A failed item-14 read fails the check.
    unit.provider->QueueStatus(kItem14, STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(unit.model->CheckConnection()) << c.name;
  }
  unit.model->SetAudioDevice(nullptr);
}

TEST(Mk3ModelsTest, TheConnectionCheckReadsWhatEachModelHas) {
  CheckConnectionReads<DriverTavrikmk3>(12, {"Tavrikmk3", true, false, false, true, 2});
  CheckConnectionReads<DriverVuvuzara3>(13, {"Vuvuzara3", true, true, true, true, 4});
  CheckConnectionReads<DriverPlenn16>(22, {"Plenn16", true, false, false, false, 2});
  CheckConnectionReads<DriverVavarazo3>(15, {"Vavarazo3", true, true, false, true, 4});
  CheckConnectionReads<DriverZudovadu3>(14, {"Zudovadu3", false, false, false, true, 4});
}

TEST(Mk3ModelsTest, Item22KeepsFiveBitsOnTheHybridZudovadu3AndFourOnCode14) {
  for (const auto& [code, bits] : {std::pair<uint32_t, uint32_t>{16, 0x1F00}, {14, 0xF00}}) {
    Started<DriverZudovadu3> unit(code);
    unit.provider->registers[kAssign] = 0xFFFF;
    unit.model->SetAudioDevice(&unit.hooks);
    EXPECT_EQ(unit.model->GetItem22(), bits) << code;
    unit.model->SetAudioDevice(nullptr);
  }
}

TEST(Mk3ModelsTest, ClockCodesByModel) {
  struct Case {
    uint32_t source;
    uint32_t tavrik, vuvu, plenn, vavara, zudo;
  };
  const Case cases[] = {{0, 0, 0, 0, 0, 0},   {1, 24, 24, 24, 24, 0}, {2, 25, 25, 2, 25, 0},
                        {4, 1, 1, 2, 1, 0},   {7, 16, 16, 2, 16, 16}, {8, 2, 8, 2, 8, 0},
                        {5, 2, 2, 2, 2, 0}};
  Started<DriverTavrikmk3> t(12);
  Started<DriverVuvuzara3> v(13);
  Started<DriverPlenn16> p(22);
  Started<DriverVavarazo3> a(15);
  Started<DriverZudovadu3> z(14);
  StatusBlock status = {};
  for (const Case& c : cases) {
    const ClockRoute route = {c.source, 1};
    // Rate index 1 (48 kHz): 0x100 | 0x1000000, no word clock out set.
    EXPECT_EQ(t.model->ComputeClockConfig(&status, route, 1, 0, 0), 0x1000100u | c.tavrik) << c.source;
    EXPECT_EQ(v.model->ComputeClockConfig(&status, route, 1, 0, 0), 0x1000100u | c.vuvu) << c.source;
    EXPECT_EQ(p.model->ComputeClockConfig(&status, route, 1, 0, 0), 0x1000100u | c.plenn) << c.source;
    EXPECT_EQ(a.model->ComputeClockConfig(&status, route, 1, 0, 0), 0x1000100u | c.vavara) << c.source;
    EXPECT_EQ(z.model->ComputeClockConfig(&status, route, 1, 0, 0), 0x1000100u | c.zudo) << c.source;
  }
  EXPECT_EQ(status.code, 0u);
  // The word clock output rides in the word except on the Plenn16.
  t.model->SetWordClockOut(1);
  p.model->SetWordClockOut(1);
  const ClockRoute internal = {0, 1};
  EXPECT_EQ(t.model->ComputeClockConfig(&status, internal, 3, 0, 0), 0x9000300u);
  EXPECT_EQ(p.model->ComputeClockConfig(&status, internal, 3, 0, 0), 0x1000300u);
  // A streaming Vavarazo3 moved from rate index 1 to 3 is refused.
  a.model->ComputeClockConfig(&status, internal, 1, 0, 0);
  a.provider->hasEngine = true;
  EXPECT_EQ(a.model->ComputeClockConfig(&status, internal, 3, 0, 0), 0u);
  EXPECT_EQ(status.code, Driver::kErrorRefused);
  EXPECT_NE(std::string(status.text).find("DriverVavarazo3 147"), std::string::npos) << status.text;
}

TEST(Mk3ModelsTest, MeterCaptureByMultiplier) {
  Started<DriverTavrikmk3> t(12);
  Started<DriverVuvuzara3> v(13);
  Started<DriverPlenn16> p(22);
  Started<DriverVavarazo3> a(15);
  Started<DriverZudovadu3> z(14);
  struct Case {
    uint32_t m;
    bool tavrik, vuvu, plenn, vavara, zudo;
  };
  for (const Case& c : {Case{1, true, true, true, true, true}, Case{2, true, false, true, false, true},
                        Case{4, false, false, true, false, false}}) {
    t.model->OnRateMultiplierChanged(c.m);
    v.model->OnRateMultiplierChanged(c.m);
    p.model->OnRateMultiplierChanged(c.m);
    a.model->OnRateMultiplierChanged(c.m);
    z.model->OnRateMultiplierChanged(c.m);
    EXPECT_EQ(t.model->IsMeterCaptureOn(), c.tavrik) << c.m;
    EXPECT_EQ(v.model->IsMeterCaptureOn(), c.vuvu) << c.m;
    EXPECT_EQ(p.model->IsMeterCaptureOn(), c.plenn) << c.m;
    EXPECT_EQ(a.model->IsMeterCaptureOn(), c.vavara) << c.m;
    EXPECT_EQ(z.model->IsMeterCaptureOn(), c.zudo) << c.m;
  }
  EXPECT_EQ(t.model->GetMeterOffset(), 54u);
  EXPECT_EQ(p.model->GetMeterOffset(), 36u);
  EXPECT_EQ(z.model->GetMeterOffset(), 42u);
  EXPECT_EQ(t.model->GetStatusByteIndex(), 2u);
  Started<DriverTavrikmk3Hybrid> usb(18, 0x01238000, kBusUSB, 53);
  EXPECT_EQ(usb.model->GetMeterOffset(), 60u);
  EXPECT_EQ(usb.model->GetStatusByteIndex(), 8u);
}

TEST(Mk3ModelsTest, AssignmentAndMainConfigurationWrites) {
  Started<DriverPlenn16> p(22);
  p.model->SetAudioDevice(&p.hooks);
  p.hooks.layouts.clear();
  p.provider->log.clear();
  p.model->SetMainConfigWord(0x103);
  EXPECT_EQ(p.Register(kMain), 0x010A0103u);
  EXPECT_EQ(p.hooks.layouts, (std::vector<uint32_t>{0x103}));
  p.model->SetMainConfigWord(0x103);
  EXPECT_EQ(p.provider->Writes().size(), 1u) << "an unchanged word writes nothing";
  p.model->SetAudioDevice(nullptr);

  Started<DriverTavrikmk3> t(12);
  t.model->SetAudioDevice(&t.hooks);
  t.hooks.hardware.clear();
  t.model->SetPhonesAssign(3);
  EXPECT_EQ(t.Register(kAssign), 3u);
  t.model->SetTalkback(true);
  EXPECT_EQ(t.Register(kAssign), 0x800003u) << "talkback engaged: bit 23";
  t.model->SetItem22(0x1F00);
  EXPECT_EQ(t.Register(kAssign), 0x800F03u) << "four bits of item 22 on code 12";
  t.model->SetTalkback(false);
  t.model->SetListenback(true);
  EXPECT_EQ(t.Register(kAssign), 0x400F03u);
  EXPECT_EQ(t.hooks.hardware.back(), 3u);
  t.model->SetAudioDevice(nullptr);
}

TEST(Mk3ModelsTest, PanelStripMaps) {
  struct Case {
    const char* what;
    uint32_t code;
    uint32_t m;
    uint32_t word;
    std::vector<uint32_t> strips;
  };
  const std::vector<uint32_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto with = [](std::vector<uint32_t> a, std::vector<uint32_t> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"x1, A ADAT, B TOSLINK", 12, 1, 0x100003,
       with(ten, {kNone, kNone, kNone, kNone, 10, 11, kNone, kNone, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})},
      {"code 18 x2, banks off", 18, 2, 0, with(ten, {kNone, kNone, 10, 11, kNone, kNone})},
      {"code 24 x2, banks off", 24, 2, 0, with(ten, {kNone, kNone, 10, 11})},
      {"x4", 12, 4, 3, with(ten, {kNone, kNone})},
  };
  for (const Case& c : cases) {
    if (c.code == 12) {
      Started<DriverTavrikmk3> t(c.code);
      t.model->SetRateMultiplier(c.m);
      t.model->SetMainConfigWord(c.word);
      EXPECT_EQ(t.Strips(), c.strips) << c.what;
    } else {
      Started<DriverTavrikmk3Hybrid> t(c.code);
      t.model->SetRateMultiplier(c.m);
      t.model->SetMainConfigWord(c.word);
      EXPECT_EQ(t.Strips(), c.strips) << c.what;
    }
  }
  Started<DriverVavarazo3> a(15);
  a.model->SetRateMultiplier(2);
  a.model->SetMainConfigWord(0x1);  // bank A ADAT, bank B off
  std::vector<uint32_t> strips = a.Strips();
  ASSERT_EQ(strips.size(), 22u);
  EXPECT_EQ(std::vector<uint32_t>(strips.begin() + 18, strips.end()), (std::vector<uint32_t>{12, 13, 14, 15}));
  a.model->SetRateMultiplier(1);
  a.model->SetMainConfigWord(0x110003);  // both banks TOSLINK
  strips = a.Strips();
  ASSERT_EQ(strips.size(), 20u);
  EXPECT_EQ(strips[16], 12u);
  EXPECT_EQ(strips[18], 20u);
  Started<DriverZudovadu3> z(14);
  EXPECT_EQ(z.Strips().size(), 14u);
}

TEST(Mk3ModelsTest, PanelChannelMaps) {
  Started<DriverTavrikmk3> t(12);
  t.model->SetMainConfigWord(0x40100);  // output bank A in TOSLINK mode
  EXPECT_EQ(t.Pairs(), (std::vector<uint32_t>{6, 1, 2, 3, 4, 0, 5, 7, 11, 12, 13, 14, 12, 13, 14}));
  t.model->SetRateMultiplier(2);
  t.model->SetMainConfigWord(0x100);
  EXPECT_EQ(t.Pairs(), (std::vector<uint32_t>{1, 2, 3, 4, 0, 5, 7, 8, 11, 12}));
  Started<DriverVuvuzara3> v(13);
  EXPECT_EQ(v.Pairs(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 12, 13, 14, 15}));
  Started<DriverPlenn16> p(22);
  p.model->SetMainConfigWord(0x100);
  EXPECT_EQ(p.Pairs(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  Started<DriverVavarazo3> a(15);
  a.model->SetMainConfigWord(0x400300);  // output A ADAT, B TOSLINK
  EXPECT_EQ(a.Pairs(), (std::vector<uint32_t>{6, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11}));
  Started<DriverZudovadu3> z(14);
  z.model->SetRateMultiplier(4);
  EXPECT_EQ(z.Pairs(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 6}));
  uint32_t pair = 77;
  EXPECT_FALSE(t.model->MapPanelChannel(-1, &pair));
  EXPECT_EQ(pair, 77u);
}

TEST(Mk3ModelsTest, StartUpFailsWhenARequestCannotBeMade) {
  Driver::SetProviderMaker(&model_test::MakeNextProvider);
  auto* provider = new FakeProvider;
  // DSP base: stream-mode and poll requests; then the assignment request fails.
  provider->FailCreations(2, 1);
  NextProvider() = provider;
  DeviceContext context;
  DriverVuvuzara3 model(23, context, nullptr, FindModelDescriptor(13), kBusFireWire);
  EXPECT_EQ(model.Start(), STATUS_INSUFFICIENT_RESOURCES);
  Driver::SetProviderMaker(nullptr);
}

}  // namespace
