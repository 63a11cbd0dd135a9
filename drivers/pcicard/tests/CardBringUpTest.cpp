// The card on the booted machine: which card class each device ID gets,
// the bridge and latency fix-ups, the wave child, the second card, a clean
// unload, and the bring-up as the card saw it (loader writes, boot word,
// dead DSP).
#include <gtest/gtest.h>

#include <algorithm>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/PciConfig.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "drivers/wave/card/AudioBoss.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/wdmsec.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/clock.h"

namespace {

using CardBringUp = CardMachineFixture;

uint8_t ConfigByte(hardware::PcieUnit& unit, uint32_t offset) {
  uint8_t b = 0;
  unit.ReadConfig(offset, &b, 1);
  return b;
}

TEST_F(CardBringUp, DeviceIdsChooseTheCardClass) {
  struct Case {
    uint16_t device;
    bool started;
    uint32_t cardType;
    uint32_t registerValue;
  };
  for (const Case& c : {Case{3, true, 1, 0x10440120}, Case{4, true, 2, 0x10914221}, Case{5, true, 2, 0x10914221},
                        Case{6, false, 0, 0}}) {
    SCOPED_TRACE(c.device);
    TearDown();
    fSlots.clear();
    fUnloaded = false;
    SetUp();
    auto bridge = std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001);
    auto card = Card(c.device);
    Boot({bridge, card});
    const auto node = Node(fSlots[1]);
    EXPECT_EQ(node.started, c.started);
    EXPECT_EQ(node.service, sl::kServiceName);
    sl::SLDriver* object = sl::SLDriver::GetCardObject();
    ASSERT_EQ(object != nullptr, c.started);
    if (!c.started) continue;
    EXPECT_EQ(object->GetCardType(), c.cardType);
    EXPECT_EQ(object->ConstructionStatus()->code, 0u) << object->ConstructionStatus()->text;
    EXPECT_TRUE(card->DspBooted());
    EXPECT_EQ(card->DspWord(0x01800008), c.registerValue);
    // Cache line on the bridge, latency and command bits on the card.
    EXPECT_EQ(ConfigByte(*bridge, 0x0C), 0x20);
    EXPECT_EQ(ConfigByte(*card, 0x0D), 0xFF);
    EXPECT_EQ(ConfigByte(*card, 0x04) & 7, 7);
    // The wave child from Services\ZARNSL64\Children.
    const auto children = fMachine->Children(fBuses->ChildOf(fSlots[1]));
    ASSERT_EQ(children.size(), 1u);
    platform::wdm::Machine::DeviceInfo child;
    ASSERT_TRUE(fMachine->Describe(children[0], &child));
    EXPECT_EQ(child.deviceId, u"ZarnSL64\\zslwave64");
    EXPECT_EQ(child.instanceId, u"0000");
    // Removing the child while the card is started leaves it there.
    EXPECT_EQ(fMachine->RemoveDevice(children[0]), STATUS_SUCCESS);
    EXPECT_EQ(fMachine->Children(fBuses->ChildOf(fSlots[1])).size(), 1u);
  }
}

TEST_F(CardBringUp, TheWaveDriverStartsOnTheCardsChild) {
  // The wave driver installed for the child's ID: it starts on the real
  // card driver through its kernel client. This card has no breakout box,
  // so it has no enabled channels and the adapter no endpoints.
  constexpr const char16_t* kWaveService = u"ZSLWave64";
  fMachine->RegisterDriver(kWaveService, &wave::sl::ZSLWaveDriverEntry);
  fMachine->SetHardwareIdService(u"ZarnSL64\\zslwave64", kWaveService);
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), Card(4)});
  const auto children = fMachine->Children(fBuses->ChildOf(fSlots[1]));
  ASSERT_EQ(children.size(), 1u);
  platform::wdm::Machine::DeviceInfo child;
  ASSERT_TRUE(fMachine->Describe(children[0], &child));
  EXPECT_EQ(child.service, kWaveService);
  EXPECT_TRUE(child.started);
  EXPECT_FALSE(child.failed);
  // No endpoint holds the adapter, so it is gone again.
  EXPECT_TRUE(platform::ks::Subdevices().empty());
  EXPECT_EQ(wave::sl::CurrentAudioBoss(), nullptr);
  // Its discovery client came and went: a client registered now gets the
  // second id.
  StatusBlock s{};
  EXPECT_EQ(zarn::RegisterClient(&s, 1, ClientTarget{}), 2u);
  EXPECT_EQ(s.code, 0u) << s.text;
  zarn::DestroyApiSession();
  std::string left;
  EXPECT_TRUE(UnloadClean(&left)) << left;
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(kWaveService, &report);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

TEST_F(CardBringUp, SleepStopsTheCardAndWakingBootsItAgain) {
  auto bridge = std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001);
  auto card = Card(4);
  Boot({bridge, card});
  sl::SLDriver* object = sl::SLDriver::GetCardObject();
  ASSERT_NE(object, nullptr);
  StatusBlock s{};
  const uint32_t client = zarn::RegisterClient(&s, 1, ClientTarget{});
  ASSERT_NE(client, 0u) << s.text;
  Run(30);
  ASSERT_GT(card->Periods(), 0u);

  // Sleep: the stream and the hardware object stop, the DSP is held in
  // reset and no period runs.
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  EXPECT_TRUE(object->IsSuspended());
  EXPECT_EQ(card->ControlPort(), 1u);
  const uint64_t asleep = card->Periods();
  Run(30);
  EXPECT_EQ(card->Periods(), asleep);

  // What the bus forgot in D3: the bridge's cache line, the card's latency
  // timer and command bits.
  const uint8_t zero = 0;
  bridge->WriteConfig(0x0C, &zero, 1);
  card->WriteConfig(0x0D, &zero, 1);
  card->WriteConfig(0x04, &zero, 1);

  // Waking: a worker fixes them up again and the card boots and runs idle.
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemWorking), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  Run(5);
  EXPECT_FALSE(object->IsSuspended());
  EXPECT_EQ(sl::SLDriver::GetCardObject(), object);
  EXPECT_TRUE(card->DspBooted());
  EXPECT_EQ(card->ControlPort(), 2u);
  EXPECT_EQ(ConfigByte(*bridge, 0x0C), 0x20);
  EXPECT_EQ(ConfigByte(*card, 0x0D), 0xFF);
  EXPECT_EQ(ConfigByte(*card, 0x04) & 7, 7);
  const uint64_t awake = card->Periods();
  Run(30);
  EXPECT_GT(card->Periods(), awake);
  // The client is still there and served.
  s = StatusBlock{};
  EXPECT_EQ(zarn::GetSampleRate(&s), 44100u);
  zarn::UnregisterClient(&s, client);
  EXPECT_EQ(s.code, 0u) << s.text;
}

TEST_F(CardBringUp, ShutdownResetsTheCardObject) {
  auto card = Card(4);
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), card});
  sl::SLDriver* object = sl::SLDriver::GetCardObject();
  ASSERT_NE(object, nullptr);
  StatusBlock s{};
  ASSERT_NE(zarn::RegisterClient(&s, 1, ClientTarget{}), 0u) << s.text;
  ASSERT_EQ(object->ClientCount(), 1u);
  ASSERT_EQ(fMachine->SetSystemPower(PowerSystemShutdown), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  EXPECT_EQ(object->ClientCount(), 0u);
  EXPECT_FALSE(object->IsLoaded());
}

TEST_F(CardBringUp, TheWaveChildsConfigurationRequestsReachTheCard) {
  auto card = Card(5);
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), card});
  const auto children = fMachine->Children(fBuses->ChildOf(fSlots[1]));
  ASSERT_EQ(children.size(), 1u);
  // Configuration space and the bus interface asked of the child are the
  // card's, answered by the card's stack.
  uint32_t ids = 0;
  EXPECT_EQ(sl::ReadPciConfig(children[0], 0, &ids, 4), STATUS_SUCCESS);
  EXPECT_EQ(ids, 0x0005524Eu);
  const uint8_t latency = 0x40;
  EXPECT_EQ(sl::WritePciConfig(children[0], 0x0D, &latency, 1), STATUS_SUCCESS);
  EXPECT_EQ(ConfigByte(*card, 0x0D), 0x40);
  BUS_INTERFACE_STANDARD bus{};
  ASSERT_EQ(sl::QueryBusInterface(children[0], &bus), STATUS_SUCCESS);
  ULONG word = 0;
  EXPECT_EQ(bus.GetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, &word, 0, 4), 4u);
  EXPECT_EQ(word, 0x0005524Eu);
  bus.InterfaceDereference(bus.Context);
}

TEST_F(CardBringUp, TheControlDeviceOpensToProgramsForReadingAndWritingOnly) {
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), Card(4)});
  ASSERT_NE(sl::CardDevice(), nullptr);
  EXPECT_EQ(platform::wdm::DeviceSddl(sl::CardDevice()), sl::kDeviceSddl);
  struct Case {
    DWORD access;
    bool opens;
  };
  for (const Case& c : {Case{0, true}, Case{GENERIC_READ | GENERIC_WRITE, true}, Case{GENERIC_ALL, false},
                        Case{GENERIC_EXECUTE, false}}) {
    HANDLE h = CreateFileW(u"\\\\.\\ZarnSL", c.access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.access;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // The client library's open asks for no rights and is served.
  StatusBlock s{};
  EXPECT_EQ(zarn::GetSampleRate(&s), 44100u);
}

TEST_F(CardBringUp, ABridgeOfAnotherRevisionIsLeftAlone) {
  auto bridge = std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001, 0x12345);
  Boot({bridge, Card(4)});
  EXPECT_EQ(ConfigByte(*bridge, 0x0C), 0);
}

TEST_F(CardBringUp, ASecondCardCannotTakeTheControlDeviceName) {
  Boot({Card(4), Card(3)});
  EXPECT_TRUE(Node(fSlots[0]).started);
  const auto second = Node(fSlots[1]);
  EXPECT_FALSE(second.started);
  EXPECT_TRUE(second.failed);
  ASSERT_NE(sl::SLDriver::GetCardObject(), nullptr);
  EXPECT_EQ(sl::SLDriver::GetCardObject()->GetCardType(), 2u);
}

TEST_F(CardBringUp, UnloadLeavesNothingBehind) {
  Boot({Card(3)});
  Run(20);
  std::string left;
  EXPECT_TRUE(UnloadClean(&left)) << left;
  EXPECT_EQ(platform::wdm::IoSpace::MappingsOutstanding(), 0u);
  EXPECT_EQ(platform::wdm::ConnectedInterrupts(), 0u);
  EXPECT_EQ(sl::SLDriver::GetCardObject(), nullptr);
}

TEST_F(CardBringUp, LoadersWriteTheCardsPinProtocols) {
  auto first = Card(3);
  Boot({first});
  const auto writes = first->RegisterWrites();
  // The serial-port blocks first, then a clock pulse and three program
  // triples; the clock pulses are 0x3101/0x3100.
  ASSERT_GT(writes.size(), 30u);
  EXPECT_EQ(writes[7], (std::pair<uint32_t, uint32_t>{0x018C0024, 0x3800}));
  EXPECT_EQ(writes[15], (std::pair<uint32_t, uint32_t>{0x01900024, 0x3100}));
  const std::vector<std::pair<uint32_t, uint32_t>> begin = {
      {0x01900024, 0x3101}, {0x01900024, 0x3100}, {0x018C0024, 0x3840}, {0x018C0024, 0x3848},
      {0x018C0024, 0x3840}, {0x018C0024, 0x3848}, {0x018C0024, 0x3840}, {0x018C0024, 0x3848}};
  EXPECT_TRUE(std::equal(begin.begin(), begin.end(), writes.begin() + 16));
  EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<uint32_t, uint32_t>{0x01900024, 0x3101}),
            1 + 59215 * 8 + 100 * 1 + 100);  // begin, every bit, the pass that saw done, the tail
  EXPECT_TRUE(first->FpgaDone());
  TearDown();
  fSlots.clear();
  fUnloaded = false;
  SetUp();

  auto second = Card(4);
  Boot({second});
  const auto gpio = second->RegisterWrites();
  const std::vector<std::pair<uint32_t, uint32_t>> start = {
      {0x01B00000, 0xE0}, {0x01B00004, 0xE0}, {0x01B00008, 0}, {0x01B00008, 0x40}};
  ASSERT_GT(gpio.size(), 4u);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), gpio.begin()));
  auto tail = std::find(gpio.begin(), gpio.end(), std::pair<uint32_t, uint32_t>{0x01B00004, 0xC0});
  ASSERT_NE(tail, gpio.end());
  ASSERT_GE(tail - gpio.begin(), 2000);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(*(tail - 2000 + 2 * i), (std::pair<uint32_t, uint32_t>{0x01B00008, 0xC0}));
    EXPECT_EQ(*(tail - 2000 + 2 * i + 1), (std::pair<uint32_t, uint32_t>{0x01B00008, 0x40}));
  }
  EXPECT_TRUE(second->FpgaDone());
}

TEST_F(CardBringUp, ADeadDspIsLeftInResetWithError4AfterFifteenTicks) {
  auto card = Card(4, true);
  const platform::Ticks before = platform::Clock::Now();
  Boot({card});
  const platform::Ticks waited = platform::Clock::Now() - before;
  EXPECT_GE(waited, 15 * platform::kTicksPerSecond / 60);
  EXPECT_LT(waited, 17 * platform::kTicksPerSecond / 60 + 50 * platform::kTicksPerMillisecond);
  EXPECT_EQ(card->ControlPort(), 1u);
  sl::SLDriver* object = sl::SLDriver::GetCardObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ConstructionStatus()->code, 4u);
  EXPECT_FALSE(card->DspBooted());
}

}  // namespace

namespace {

TEST_F(CardMachineFixture, WithoutACardTheClientLibraryFindsNoDeviceAndTriesAgainOnTheNextCall) {
  Boot({});
  StatusBlock s{};
  EXPECT_EQ(zarn::GetSampleRate(&s), 0u);
  EXPECT_EQ(s.code, 15u);
  EXPECT_EQ(sl::CardDevice(), nullptr);
  // A card plugged afterwards: the same library, without a new session
  // asked for, opens the control device on its next call.
  fSlots.push_back(fHardware.Plug(std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001)));
  fSlots.push_back(fHardware.Plug(Card(4)));
  platform::wdm::SettleKernel();
  fBuses->SettlePci();
  ASSERT_NE(sl::CardDevice(), nullptr);
  s = StatusBlock{};
  EXPECT_EQ(zarn::GetSampleRate(&s), 44100u);
  EXPECT_EQ(s.code, 0u) << s.text;
}

}  // namespace

namespace {

BOOLEAN Unclaimed(PKINTERRUPT, PVOID) { return FALSE; }

TEST_F(CardMachineFixture, ACardWhoseInterruptCannotBeConnectedFailsItsStart) {
  // Every line the bus may hand out is held exclusively.
  std::vector<PKINTERRUPT> held;
  for (ULONG line = 0; line < 4096; ++line) {
    PKINTERRUPT i = nullptr;
    if (NT_SUCCESS(IoConnectInterrupt(&i, Unclaimed, nullptr, nullptr, line, 8, 8, Latched, FALSE, 1, FALSE)))
      held.push_back(i);
  }
  Boot({Card(4)});
  for (PKINTERRUPT i : held) IoDisconnectInterrupt(i);
  const auto node = Node(fSlots[0]);
  EXPECT_FALSE(node.started);
  EXPECT_TRUE(node.failed);
  EXPECT_EQ(sl::SLDriver::GetCardObject(), nullptr);
}

TEST_F(CardMachineFixture, ALoadWithoutItsChildListFails) {
  sl::FailNextChildListAllocation();
  EXPECT_EQ(fMachine->LoadDriver(sl::kServiceName), STATUS_INSUFFICIENT_RESOURCES);
}

}  // namespace
