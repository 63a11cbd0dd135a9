// The card's device object on the simulated card: firmware commands and
// their time-outs, status records, reporting and watchdog, the card's
// states, the models and the PCI side.
#include <atomic>
#include <thread>

#include "drivers/video/pci/PCIVideoAdapter.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/PCIVideoModel.h"
#include "drivers/video/pci/tests/VideoCardFixture.h"

namespace {

constexpr uint32_t kCnfg = 0x636E6667;
using hardware::PciVideoCard;

class CardTest : public VideoCardFixture {
 protected:
  bool Sent(uint32_t code) {
    for (const auto& c : fCard->Commands())
      if (c.code == code) return true;
    return false;
  }
  std::array<uint32_t, 4> LastArgs(uint32_t code) {
    std::array<uint32_t, 4> args{};
    for (const auto& c : fCard->Commands())
      if (c.code == code) std::copy(std::begin(c.args), std::end(c.args), args.begin());
    return args;
  }
  // Bits 0-1 of the link control word of a unit's express capability.
  static uint16_t LinkControl(const hardware::PcieUnit& unit) {
    uint16_t link = 0;
    unit.ReadConfig(0x50, &link, 2);
    return link;
  }
};

TEST_F(CardTest, StartsOnTheCardAndClearsLinkPowerManagementOnItAndItsBridge) {
  fCard = Card();
  auto bridge = BridgeFor(*fCard);
  Boot({bridge, fCard});
  ASSERT_EQ(pcivideo::StartedCards().size(), 1u);
  EXPECT_TRUE(fCard->Enabled());
  EXPECT_EQ(LinkControl(*fCard) & 3, 0);
  EXPECT_EQ(LinkControl(*bridge) & 3, 0);
  // The start's own commands in their order: reporting, rate, defaults,
  // then the format, the idle direction and the model.
  std::vector<uint32_t> codes;
  for (const auto& c : fCard->Commands()) codes.push_back(c.code);
  ASSERT_GE(codes.size(), 8u);
  EXPECT_EQ(codes[0], 0x100010Bu);
  EXPECT_EQ(codes[1], 0x100010Bu);
  EXPECT_EQ(codes[2], 0x2000001u);
  EXPECT_EQ(codes[3], 20u);
  EXPECT_EQ(codes[4], 0x2000008u);
  EXPECT_EQ(LastArgs(0x100010B)[0] & 0xFFFF, 0xF3u);
}

TEST_F(CardTest, ACardWithoutItsBridgeOrOfAnUnknownModelFailsToStart) {
  fCard = Card();
  Boot({fCard});
  EXPECT_TRUE(pcivideo::StartedCards().empty());
  EXPECT_FALSE(NT_SUCCESS(pcivideo::LastStartStatus()));
}

TEST_F(CardTest, ModelIdThreeFailsTheStart) {
  EXPECT_EQ(BootCard(3), nullptr);
  EXPECT_EQ(pcivideo::LastStartStatus(), STATUS_DEVICE_CONFIGURATION_ERROR);
}

TEST_F(CardTest, ModelsByIdKeepBit6) {
  struct Case {
    uint32_t id;
    const char* name;
    uint32_t endpoints, bit6;
    bool noCopy;
  };
  for (Case c : {Case{1, "Sarvex", 14, 0, false}, Case{0x41, "Sarvex", 14, 0x40, false},
                 Case{2, "Gantrel-SDI", 16, 0, false}, Case{0x101, "Sarvex", 0, 0, true},
                 Case{0x102, "Gantrel-SDI", 0, 0, true}}) {
    std::unique_ptr<pcivideo::PCIVideoModel> m(pcivideo::PCIVideoModel::Create(c.id, nullptr));
    ASSERT_TRUE(m) << c.id;
    EXPECT_STREQ(m->Name(), c.name);
    EXPECT_EQ(m->EndpointCount(), c.endpoints);
    EXPECT_EQ(m->Bit6(), c.bit6);
    EXPECT_EQ(m->NoCopy(), c.noCopy);
  }
  EXPECT_EQ(pcivideo::PCIVideoModel::Create(3, nullptr), nullptr);
  pcivideo::PCIVideoDevice* device = BootCard(0x41);
  ASSERT_NE(device, nullptr);
  EXPECT_STREQ(device->Model()->Name(), "Sarvex");
  EXPECT_EQ(device->Model()->Bit6(), 0x40u);
}

TEST_F(CardTest, MaxReadRequestFromTheDeviceControlWord) {
  fCard = Card();
  fCard->SetMaxReadRequestCode(5);
  Boot({BridgeFor(*fCard), fCard});
  auto cards = pcivideo::StartedCards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]->MaxReadRequest(), 4096u);
  EXPECT_EQ(cards[0]->BlockBytes(), 512u);
  EXPECT_EQ(cards[0]->PerBlock(), 31u);
}

TEST_F(CardTest, ACommandThatTimesOutDoesNotHoldUpTheNext) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  fCard->SetFault(PciVideoCard::Fault::kNoAnswer);
  std::atomic<NTSTATUS> first{STATUS_PENDING}, second{STATUS_PENDING};
  uint32_t v1 = 0, v2 = 0;
  std::thread a([&] { first = device->QueryKey(200, &v1); });
  ASSERT_TRUE(Until([&] { return Sent(200); }));
  std::thread b([&] { second = device->QueryKey(201, &v2); });
  Settle();
  EXPECT_FALSE(Sent(201)) << "the mailbox holds one command";
  Run(2010, 10);
  ASSERT_TRUE(Until([&] { return first != STATUS_PENDING; }));
  EXPECT_EQ(first.load(), STATUS_IO_TIMEOUT);
  EXPECT_TRUE(Until([&] { return Sent(201); })) << "the next goes into the mailbox at once";
  EXPECT_EQ(second.load(), STATUS_PENDING);
  fCard->SetFault(PciVideoCard::Fault::kNone);
  Run(2010, 10);
  a.join();
  b.join();
  EXPECT_EQ(second.load(), STATUS_IO_TIMEOUT) << "its command was taken while the card did not answer";
  EXPECT_EQ(device->QueryKey(0, &v1), STATUS_SUCCESS) << "and the card answers again";
}

TEST_F(CardTest, TwentyRecordsBeforeTheStatusThreadRunsSkipTheOldestFour) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  // Every record of the boot handled first: a loaded machine can leave
  // some for the status thread after the settle.
  ASSERT_TRUE(Drain(device));
  const uint64_t handled = device->RecordsHandled();
  device->HoldStatusThread(true);
  fCard->QueueBurst(20);
  Run(1);
  Run(1);
  Settle();
  EXPECT_EQ(device->RecordsHandled(), handled);
  device->HoldStatusThread(false);
  ASSERT_TRUE(Until([&] { return device->RecordsHandled() >= handled + 16; }));
  Settle();
  EXPECT_EQ(device->RecordsHandled(), handled + 16);
  EXPECT_EQ(device->RecordsSkipped(), 4u);
}

TEST_F(CardTest, AConnectionSetsTheReportPeriodAndTheWatchdog) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->StatusPeriod(), 0u);
  EXPECT_EQ(device->WatchdogMs(), 0u);
  EXPECT_EQ(LastArgs(0x100010B)[0] >> 16, 0xFFFFu) << "no periodic reports without connections";
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint32_t c = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &c), 0);
  EXPECT_EQ(device->StatusPeriod(), 3750u);
  EXPECT_EQ(device->WatchdogMs(), 10908u);
  ASSERT_TRUE(Until([&] { return (LastArgs(0x100010B)[0] >> 16) == 3750; }));
  EXPECT_TRUE(LastArgs(0x100010B)[1] & 2) << "position reports on";
  ASSERT_EQ(client.CloseConnection(c), 0);
  EXPECT_EQ(device->StatusPeriod(), 0u);
  EXPECT_EQ(device->WatchdogMs(), 0u);
}

TEST_F(CardTest, FlagADroppingIsOneInputEvent) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  HostClient client;
  ASSERT_TRUE(client.Open());
  ASSERT_EQ(client.Register(), 0);
  uint32_t c = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &c), 0);
  // What the card told before (its input present since boot) is out of the
  // way first: a loaded machine can deliver it late.
  Run(5);
  client.Messages();
  client.Events();
  fCard->SetInputFlags(false, false);
  std::vector<HostClient::Event> events;
  // The boot's presence report, if it comes this late, goes before the
  // drop's: only it may stand ahead of the one event of the drop.
  ASSERT_TRUE(Until([&] {
    for (auto& e : client.Events())
      if (!(events.empty() && e.code == 2 && e.a1 == 1)) events.push_back(e);
    return !events.empty();
  }));
  fCard->SetInputFlags(false, false);
  Run(5);
  for (auto& e : client.Events()) events.push_back(e);
  ASSERT_EQ(events.size(), 1u) << "first " << events[0].code << " " << events[0].a1 << " " << events[0].a2 << ", then "
                               << events.back().code << " " << events.back().a1 << " " << events.back().a2;
  EXPECT_EQ(events[0].code, 2u);
  EXPECT_EQ(events[0].a1, 0u);
  EXPECT_EQ(events[0].a2, 0u);
  uint32_t out[2] = {};
  uint8_t none = 0;
  ASSERT_EQ(client.Call(c, 7, &none, 1, out, 8), 0);
  EXPECT_EQ(out[1], 0u);
  fCard->SetInputFlags(true, false);
  ASSERT_TRUE(Until([&] {
    for (auto& e : client.Events()) events.push_back(e);
    return events.size() == 2;
  }));
  EXPECT_EQ(events[1].a1, 1u);
  ASSERT_EQ(client.Call(c, 7, &none, 1, out, 8), 0);
  EXPECT_EQ(out[1], 1u);
}

TEST_F(CardTest, SampleRatesOfTheTableOnly) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->SetSampleRate(32000), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(device->SetSampleRate(48000), STATUS_SUCCESS);
  const size_t before = fCard->Commands().size();
  EXPECT_EQ(device->SetSampleRate(96000), STATUS_SUCCESS);
  EXPECT_EQ(fCard->Key(0x2000001)[0], 3u << 8);
  auto commands = fCard->Commands();
  ASSERT_GT(commands.size(), before + 1);
  EXPECT_EQ(commands[before].code, 0x2000001u);
  EXPECT_EQ(commands[before + 1].code, 20u);
  EXPECT_EQ(commands[before + 1].args[0], 512u);
}

TEST_F(CardTest, AFailedPowerUpFailsEveryLaterRead) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint32_t c = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &c), 0);
  fCard->SetFault(PciVideoCard::Fault::kFailedPowerUp);
  device->PowerDown();
  EXPECT_EQ(device->SendCommand(300, 1), STATUS_DEVICE_BUSY) << "the interface is down";
  std::thread up([&] { device->PowerUp(); });
  ASSERT_TRUE(Until([&] { return fCard->Commands().back().code == 0x100010B; }));
  Run(2100, 10);
  up.join();
  EXPECT_TRUE(device->Failed());
  uint32_t values[4];
  EXPECT_EQ(client.ReadKey(c, 48, values), static_cast<int32_t>(0x8000000F));
  EXPECT_EQ(client.ReadKey(c, 300, values), static_cast<int32_t>(0x8000000F));
}

TEST_F(CardTest, SleepShutsTheFirmwareDownAndWakingBringsBackTheFormat) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint32_t c = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &c), 0);
  ASSERT_EQ(client.WriteKey(c, 48, 0x2100), 0);  // 576i at 25
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  RunWhile([&] { status = fMachine->SetSystemPower(PowerSystemSleeping3); });
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_EQ(fCard->Commands().back().code, 0x1000009u) << "the firmware was shut down last";
  EXPECT_EQ(device->SendCommand(300, 1), STATUS_DEVICE_BUSY);
  const size_t asleep = fCard->Commands().size();
  Run(50);
  EXPECT_EQ(fCard->Commands().size(), asleep) << "nothing asks a sleeping card";

  RunWhile([&] { status = fMachine->SetSystemPower(PowerSystemWorking); });
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_FALSE(device->Failed());
  EXPECT_EQ(device->SendCommand(300, 1), STATUS_SUCCESS);
  uint32_t values[4] = {};
  ASSERT_EQ(client.ReadKey(c, 48, values), 0);
  EXPECT_EQ(values[0], 0x2100u);
  EXPECT_EQ(device->WatchdogMs(), 10908u) << "the open connection still wants its reports";
}

TEST_F(CardTest, ASilentCardIsLostAfterTheWatchdog) {
  pcivideo::PCIVideoDevice* device = BootCard();
  ASSERT_NE(device, nullptr);
  HostClient client;
  ASSERT_TRUE(client.Open());
  ASSERT_EQ(client.Register(), 0);
  uint32_t c = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &c), 0);
  Settle();
  Run(6000, 50);
  // The last report re-arms the watchdog when the status thread takes it:
  // by now, so that it runs out within the next eleven seconds.
  ASSERT_TRUE(Drain(device));
  EXPECT_FALSE(device->Lost()) << "a position report every 5 s keeps the watchdog quiet";
  fCard->SetFault(PciVideoCard::Fault::kPulled);
  Run(11000, 50);
  ASSERT_TRUE(Until([&] { return device->Lost(); }));
  bool told = false;
  ASSERT_TRUE(Until([&] {
    for (auto& e : client.Events()) told |= e.code == 7;
    return told;
  }));
  uint32_t out[2] = {};
  uint8_t none = 0;
  EXPECT_EQ(client.Call(c, 7, &none, 1, out, 8), static_cast<int32_t>(0x80000010));
  uint32_t v = 0;
  EXPECT_EQ(device->QueryKey(300, &v), static_cast<NTSTATUS>(0x80000010));
}

TEST_F(CardTest, ALevelTriggeredCardIsAcknowledgedForEachInterrupt) {
  pcivideo::PCIVideoDevice* device = BootCard(1, true);
  ASSERT_NE(device, nullptr);
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(device->QueryKey(300 + i, &v), STATUS_SUCCESS);
  Settle();
  EXPECT_GE(fCard->InterruptsRaised(), 5u);
  EXPECT_EQ(fCard->Acknowledgements(), fCard->InterruptsRaised());
}

TEST_F(CardTest, SarvexFiltersItsRoutingWordAndRefusesTrims) {
  ASSERT_NE(BootCard(1), nullptr);
  HostClient client;
  ASSERT_TRUE(client.Open());
  uint32_t c = 0;
  ASSERT_EQ(client.OpenConnection(2, kCnfg, &c), 0);
  ASSERT_EQ(client.WriteKey(c, 0x2000004, 0xFFFF), 0);
  EXPECT_EQ(fCard->Key(0x2000004)[0], 0xC042u);
  EXPECT_EQ(client.WriteKey(c, 0x2000003, 0x7F7F7F7F, 0x7F7F7F7F), static_cast<int32_t>(0xC000000D));
}

class FakeModelHost : public pcivideo::ModelHost {
 public:
  uint32_t format = 0;
  uint32_t rate = 48000;
  uint32_t mask = 0xDEAD;
  uint32_t FormatWord() const override { return format; }
  uint32_t SampleRate() const override { return rate; }
  void SetOutputMeterMask(uint32_t m) override { mask = m; }
};

TEST(GantrelModelTest, RoutingTableTrimsMetersAndSwap) {
  FakeModelHost host;
  std::unique_ptr<pcivideo::PCIVideoModel> m(pcivideo::PCIVideoModel::Create(2, &host));
  ASSERT_TRUE(m);
  struct Case {
    uint32_t standard, value, expectLow;
  };
  for (Case c : {Case{5, 0x12, 0x13}, Case{0, 0x12, 0x12}, Case{5, 0x00, 0x50}, Case{0, 0x47, 0x50},
                 Case{5, 0x44, 0x54}}) {
    host.format = c.standard;
    uint32_t v0 = c.value, v1 = 0, v2 = 0;
    ASSERT_TRUE(m->FilterValue(0x2000004, &v0, &v1, &v2));
    EXPECT_EQ(v0 & 0x77, c.expectLow) << std::hex << c.value << " standard " << c.standard;
  }
  // Meter fields: 1 adds outputs 0-7, 2 outputs 8-15, 3 is cleared.
  host.format = 0x000;
  uint32_t v0 = 0x01 | (1u << 8) | (2u << 10) | (3u << 12), v1 = 0, v2 = 0;
  ASSERT_TRUE(m->FilterValue(0x2000004, &v0, &v1, &v2));
  EXPECT_EQ(host.mask, 0xFFFFu);
  EXPECT_EQ((v0 >> 12) & 3, 0u);
  host.rate = 96000;
  v0 = 0x01 | (1u << 12) | (2u << 14);
  ASSERT_TRUE(m->FilterValue(0x2000004, &v0, &v1, &v2));
  EXPECT_EQ(host.mask, 0x03u) << "high rates on SD meter two channels of bit 12's field and none of bit 14's";
  // Trims clamp to -12 .. 22 per byte.
  v0 = 0x7F7F7F7F;
  v1 = 0x80808080;
  ASSERT_TRUE(m->FilterValue(0x2000003, &v0, &v1, &v2));
  EXPECT_EQ(v0, 0x16161616u);
  EXPECT_EQ(v1, 0xF4F4F4F4u);
  // The swap follows the routing word.
  host.format = 0;
  v0 = 0x02;
  m->FilterValue(0x2000004, &v0, &v1, &v2);
  EXPECT_EQ(m->PairSwap(), 1u);
  std::unique_ptr<pcivideo::PCIVideoModel> sarvex(pcivideo::PCIVideoModel::Create(1, &host));
  EXPECT_EQ(sarvex->PairSwap(), 3u);
  EXPECT_STREQ(sarvex->Endpoint(1)->name, "HDMI");
  EXPECT_EQ(sarvex->Endpoint(0)->offset, 38u);
  EXPECT_STREQ(m->Endpoint(15)->pinName, "{B8B1EAAF-9319-482A-BE0F-17D05A39E349}");
}

}  // namespace
