// The driver-model base over a fake transport: construction and start,
// register reads and writes with their error paths, the configuration word
// through stream start, clock changes and stop, the status word (pedal,
// resets, machine-control bytes) and the version texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/models/RegisterMap.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"
#include "platform/wdm/pool.h"

namespace {

using model_test::FakeAudioDevice;
using model_test::FakeModel;
using model_test::FakeProvider;

constexpr uint64_t kControl = RegisterMap::Address(RegisterMap::kControlQuadlet);
constexpr uint64_t kConfig = RegisterMap::Address(RegisterMap::kConfigWord);
constexpr NTSTATUS kIoTimeout = static_cast<NTSTATUS>(0xC00000B5u);
constexpr NTSTATUS kStaleGeneration = static_cast<NTSTATUS>(0xC0123490u);  // bits 8-15 differ
constexpr NTSTATUS kDeviceError = static_cast<NTSTATUS>(0xC0000185u);

FakeProvider* gNext = nullptr;
ProviderKind gLastKind = ProviderKind::kNone;

TransportProvider* MakeProvider(ProviderKind kind, uint32_t, const DeviceContext&) {
  gLastKind = kind;
  FakeProvider* provider = gNext;
  gNext = nullptr;
  return provider;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fPoolBefore = platform::wdm::Pool::Allocations(DriverPool::kTag);
    Driver::SetProviderMaker(&MakeProvider);
    ModelFactory::SetTransportMaker({nullptr, nullptr, nullptr, [] { return static_cast<TimecodeEngine*>(new (std::nothrow) model_test::FakeTimecode); }});
  }
  void TearDown() override {
    delete model;
    Driver::SetProviderMaker(nullptr);
    ModelFactory::SetTransportMaker({});
    EXPECT_EQ(model_test::FakeTimecode::live, 0);
    // The model, its factory and everything they allocated went back.
    EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), fPoolBefore);
  }

  // A model of `code` on FireWire with a fresh fake provider; started when asked.
  void Make(uint32_t code, bool start = true, uint32_t product = 21) {
    provider = new FakeProvider;
    gNext = provider;
    // The model owns its factory, which makes its timecode engine.
    ModelFactory* factory = ModelFactory::ForProduct(product, kBusFireWire);
    ASSERT_NE(factory, nullptr);
    model = new (std::nothrow) FakeModel(product, context, factory, FindModelDescriptor(code), kBusFireWire);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetProvider(), provider);
    ASSERT_EQ(model->GetFactory(), factory);
    model->SetAudioDevice(&device);
    if (start) {
      ASSERT_EQ(model->Start(), STATUS_SUCCESS);
      provider->log.clear();
    }
  }

  DeviceContext context;
  FakeProvider* provider = nullptr;
  FakeModel* model = nullptr;
  FakeAudioDevice device;
  StatusBlock status = {};
  size_t fPoolBefore = 0;
};

TEST(DriverProviderTest, ProviderKindByBusAndProduct) {
  struct Case {
    uint32_t bus;
    uint32_t product;
    ProviderKind kind;
  };
  const Case cases[] = {
      {kBusFireWire, 1, ProviderKind::kFireWire},     {kBusFireWire, 87, ProviderKind::kFireWire},
      {kBusUSB, 3, ProviderKind::kUSBTavrikmk2},      {kBusUSB, 4, ProviderKind::kUSBTavrikmk2},
      {kBusUSB, 48, ProviderKind::kUSB},              {kBusUSB, 51, ProviderKind::kUSB},
      {kBusUSB, 53, ProviderKind::kUSB},              {kBusUSB, 55, ProviderKind::kUSB},
      {kBusUSB, 57, ProviderKind::kUSB},              {kBusUSB, 69, ProviderKind::kUSB},
      {kBusUSB, 71, ProviderKind::kUSB},              {kBusUSB, 87, ProviderKind::kUSB},
      {kBusUSB, 21, ProviderKind::kNone},             {kBusUSB, 5, ProviderKind::kNone},
      {kBusPCIExpress, 99, ProviderKind::kThunderbolt}, {7, 1, ProviderKind::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Driver::ProviderKindFor(c.bus, c.product), c.kind) << "bus " << c.bus << " product " << c.product;
  }
}

TEST_F(DriverTest, PciExpressModelTakesOverTheDevicesProvider) {
  FakeProvider* own = new FakeProvider;
  context.thunderboltProvider = own;
  model = new (std::nothrow) FakeModel(7, context, nullptr, FindModelDescriptor(12), kBusPCIExpress);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetProvider(), own);
  EXPECT_EQ(context.thunderboltProvider, nullptr);
  EXPECT_EQ(own->owner, model);
}

TEST_F(DriverTest, ConstructionStartsWithTheFinalStopWord) {
  Make(1, false);
  EXPECT_EQ(gLastKind, ProviderKind::kFireWire);
  EXPECT_EQ(provider->owner, model);
  EXPECT_EQ(model->GetConfigWord(), 0x21000000u);
  EXPECT_EQ(model->GetClockRoute().source, 0u);
  EXPECT_EQ(model->GetClockRoute().ownsClock, 1u);
  EXPECT_EQ(model->GetDeviceUniqueId(), provider->uniqueId);
}

TEST_F(DriverTest, StartMakesTheKeptRequestsAndTheTimecodeEngine) {
  Make(12, false);
  ASSERT_EQ(model->Start(), STATUS_SUCCESS);
  EXPECT_TRUE(model->IsStarted());
  EXPECT_EQ(model->initializations, 1);
  EXPECT_EQ(provider->LiveRequests(), 3);
  EXPECT_EQ(model->GetFirmwareVersion(), 0x01238000u);
  EXPECT_NE(model->GetTimecodeEngine(), nullptr);
}

TEST_F(DriverTest, StartFailures) {
  // No provider ready, a failing provider start, a failing hardware start:
  // each status comes back unchanged and nothing is left started.
  Make(12, false);
  provider->ready = false;
  EXPECT_EQ(model->Start(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(model->initializations, 0);
  provider->ready = true;
  provider->startStatus = kDeviceError;
  EXPECT_EQ(model->Start(), kDeviceError);
  EXPECT_EQ(model->initializations, 0);
  provider->startStatus = STATUS_SUCCESS;
  model->initStatus = kDeviceError;
  EXPECT_EQ(model->Start(), kDeviceError);
  EXPECT_FALSE(model->IsStarted());
}

TEST_F(DriverTest, StartWithoutProviderFails) {
  gNext = nullptr;
  model = new (std::nothrow) FakeModel(21, context, nullptr, FindModelDescriptor(12), kBusFireWire);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Start(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(model->ComposeControlQuadlet(RegisterMap::kControlStart), 0u);
}

TEST_F(DriverTest, EachMissingRequestFailsStartWithResources) {
  for (int failing = 0; failing < 3; ++failing) {
    delete model;
    model = nullptr;
    Make(12, false);
    provider->FailCreations(failing, 1);
    EXPECT_EQ(model->Start(), STATUS_INSUFFICIENT_RESOURCES) << failing;
    EXPECT_FALSE(model->IsStarted());
  }
}

TEST_F(DriverTest, ReadQuadletRetriesOnceAfterATimeout) {
  Make(12);
  const uint64_t address = RegisterMap::Address(RegisterMap::kAssignment);
  provider->registers[address] = 0x1234;
  uint32_t value = 99;
  provider->QueueStatus(address, kIoTimeout);
  EXPECT_TRUE(model->ReadQuadlet(address, &value));
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(provider->log.size(), 2u);

  // Execute sends a timed-out request once more and the model repeats the
  // whole sequence once: four time-outs, no fifth attempt, 0 read.
  provider->log.clear();
  for (int i = 0; i < 4; ++i) provider->QueueStatus(address, kIoTimeout);
  EXPECT_FALSE(model->ReadQuadlet(address, &value));
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(provider->log.size(), 4u);

  // Any other failure is not retried.
  provider->log.clear();
  provider->QueueStatus(address, kDeviceError);
  EXPECT_FALSE(model->ReadQuadlet(address, &value));
  EXPECT_EQ(provider->log.size(), 1u);
  EXPECT_EQ(provider->LiveRequests(), 3);  // only the kept ones
}

TEST_F(DriverTest, ReadQuadletWithoutRequest) {
  Make(12);
  provider->FailCreations(0, 1);
  uint32_t value = 5;
  EXPECT_FALSE(model->ReadQuadlet(kConfig, &value));
  EXPECT_EQ(value, 0u);
}

TEST_F(DriverTest, ReadRegisterCheckedSetsAndClearsCode18) {
  Make(12);
  const uint64_t address = RegisterMap::Address(RegisterMap::kMixerEnable);
  provider->registers[address] = 1;
  provider->QueueStatus(address, kDeviceError);
  EXPECT_EQ(model->ReadRegisterChecked(&status, address), 0u);
  EXPECT_EQ(status.code, Driver::kErrorRegisterRead);
  EXPECT_EQ(model->ReadRegisterChecked(&status, address), 1u);
  EXPECT_EQ(status.code, 0u);
}

TEST_F(DriverTest, ReadDeviceRegisterErrorCodes) {
  Make(12);
  const uint64_t address = RegisterMap::Address(RegisterMap::kBootVersion);
  provider->registers[address] = 0x77;
  provider->QueueStatus(address, kStaleGeneration);
  EXPECT_EQ(model->ReadDeviceRegister(&status, address), 0u);
  EXPECT_EQ(status.code, Driver::kErrorNetwork);
  status = {};
  provider->QueueStatus(address, kDeviceError);
  EXPECT_EQ(model->ReadDeviceRegister(&status, address), 0u);
  EXPECT_EQ(status.code, Driver::kErrorRegisterRead);
  status = {};
  EXPECT_EQ(model->ReadDeviceRegister(&status, address), 0x77u);
  EXPECT_EQ(status.code, 0u);
  provider->FailCreations(0, 1);
  EXPECT_EQ(model->ReadDeviceRegister(&status, address), 0u);
  EXPECT_EQ(provider->LiveRequests(), 3);
}

TEST_F(DriverTest, WriteDeviceRegisterAndTheResetAddress) {
  Make(12);
  model->WriteDeviceRegister(&status, RegisterMap::Address(RegisterMap::kPresetCommand), 0x01000003);
  model->WriteDeviceRegister(&status, 0x00000000EDECAADAull, 1);
  model->WriteDeviceRegister(&status, 0xFFFFFFFFEDECAADAull, 1);
  EXPECT_EQ(provider->resets, 2);
  ASSERT_EQ(provider->Writes().size(), 1u);
  EXPECT_EQ(provider->Writes()[0], std::make_pair(RegisterMap::Address(RegisterMap::kPresetCommand), 0x01000003u));
  EXPECT_EQ(provider->LiveRequests(), 3);
}

TEST_F(DriverTest, ThirtyTwoBitFormGoesToTheProviderUnchanged) {
  Make(6, true, 51);
  const uint64_t form32 = RegisterMap::Address32(RegisterMap::kInputValues);
  model->WriteDeviceRegister(&status, form32, 0x80);
  model->WriteRegister(RegisterMap::Address32(RegisterMap::kLorvakPairSettings), 1);
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {
      {0xF0000C70ull, 0x80u}, {0xF0000C84ull, 1u}};
  EXPECT_EQ(provider->Writes(), expected);
}

TEST_F(DriverTest, WriteRegisterPassesTheRequestStatusOn) {
  Make(12);
  const uint64_t address = RegisterMap::Address(RegisterMap::kStreamMode);
  provider->QueueStatus(address, kDeviceError);
  EXPECT_EQ(model->WriteRegister(address, 2560), kDeviceError);
  EXPECT_EQ(model->WriteRegister(address, 2560), STATUS_SUCCESS);
  provider->FailCreations(0, 1);
  EXPECT_EQ(model->WriteRegister(address, 1), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(provider->registers[address], 2560u);
}

TEST_F(DriverTest, ControlQuadletCarriesTheStreamAssignments) {
  Make(12);
  provider->transmitChannel = 0x05;
  provider->receiveChannel = 0x09;
  EXPECT_EQ(model->ComposeControlQuadlet(RegisterMap::kControlStart), 0xC5C90000u);
  delete model;
  model = nullptr;
  // Model code 0 keeps its configuration word in the control quadlet.
  Make(0);
  provider->transmitChannel = 1;
  EXPECT_EQ(model->ComposeControlQuadlet(RegisterMap::kControlStop), 0x81800000u | 0x08u);
}

TEST_F(DriverTest, WriteConfigRegistersAtStreamStart) {
  Make(4);  // mute 0x06000000, reconfiguration stop 0x04000000
  model->WriteConfigRegisters(&status);
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {{kConfig, 0x04000000u}, {kControl, 0xC0C00000u}};
  EXPECT_EQ(provider->Writes(), expected);
  EXPECT_EQ(status.code, 0u);

  // A failed configuration write is reported and the control quadlet is
  // left alone.
  provider->log.clear();
  provider->QueueStatus(kConfig, kDeviceError);
  model->WriteConfigRegisters(&status);
  EXPECT_EQ(status.code, static_cast<uint32_t>(kDeviceError));
  EXPECT_NE(std::strstr(status.text, "Driver 829"), nullptr) << status.text;
  EXPECT_EQ(provider->Writes().size(), 1u);
}

TEST_F(DriverTest, WriteConfigRegistersOnTheControlQuadletModel) {
  Make(0);
  model->WriteConfigRegisters(&status);
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {{kControl, 0xC0C00000u | 0x08u}};
  EXPECT_EQ(provider->Writes(), expected);
  provider->log.clear();
  provider->QueueStatus(kControl, kDeviceError);
  model->WriteConfigRegisters(&status);
  EXPECT_NE(std::strstr(status.text, "Driver 834"), nullptr) << status.text;
}

TEST_F(DriverTest, UnmuteUsesTheKeptRequest) {
  Make(1);  // mute 0x21000000, unmute 0x20000000
  EXPECT_TRUE(model->WriteUnMute());
  ASSERT_EQ(provider->log.size(), 1u);
  EXPECT_EQ(provider->log[0], (model_test::Access{true, kConfig, 0x20000000u, true}));
}

TEST_F(DriverTest, SetClockWritesOnlyChangedWordsAndKeepsTheMuteBits) {
  Make(12);  // mute 0x02000000, initial word 0
  model->WriteUnMute();
  provider->log.clear();
  model->clockBits = 0x10;
  ClockRoute route = {1, 0};
  model->SetClock(&status, route, 3, 0, 0);
  // The model's bits, the rate in them, and the mute bit as it stood.
  ASSERT_EQ(provider->Writes().size(), 1u);
  EXPECT_EQ(provider->Writes()[0], std::make_pair(kConfig, 0x02000310u));
  EXPECT_TRUE(provider->log[0].kept);
  model->SetClock(&status, route, 3, 0, 0);
  EXPECT_EQ(provider->Writes().size(), 1u);
  model->SetClock(&status, route, 1, 0, 0);
  EXPECT_EQ(provider->Writes().size(), 2u);
}

TEST_F(DriverTest, SetClockWritesTheFirstWordEvenWhenUnchanged) {
  Make(3);  // no mute bits, initial word 0
  model->clockBits = 0;
  ClockRoute route = {0, 1};
  model->SetClock(&status, route, 0, 0, 0);
  EXPECT_EQ(provider->Writes().size(), 1u);
}

TEST_F(DriverTest, SetClockSourceChosenByTheUnit) {
  Make(12);
  provider->hasEngine = true;
  provider->engine.appliedSource = 4;
  ClockRoute route = {3, 0};
  model->SetClock(&status, route, 1, 0, 0);
  EXPECT_EQ(route.source, 4u);
  EXPECT_EQ(model->routes.back(), 4u);
  route = {6, 0};
  model->SetClock(&status, route, 1, 0, 0);
  EXPECT_EQ(route.source, 4u);
  provider->hasEngine = false;
  route = {3, 0};
  model->SetClock(&status, route, 1, 0, 0);
  EXPECT_EQ(route.source, 0u);
}

TEST_F(DriverTest, SetClockSourceSixStaysOnTheQuivenModels) {
  Make(10, true, 17);
  provider->hasEngine = true;
  ClockRoute route = {6, 0};
  model->SetClock(&status, route, 1, 0, 0);
  EXPECT_EQ(route.source, 6u);
}

TEST_F(DriverTest, SetClockHookErrorIsReportedAndNothingWritten) {
  Make(12);
  model->clockError = 25;
  ClockRoute route = {1, 0};
  model->SetClock(&status, route, 1, 0, 0);
  EXPECT_EQ(status.code, 25u);
  EXPECT_STREQ(status.text, "Error 25 Driver 451\n");
  EXPECT_TRUE(provider->Writes().empty());
}

TEST_F(DriverTest, StartAudioHandsTheStreamToTheProvider) {
  Make(12);
  provider->hasEngine = true;
  int shared = 0;
  model->StartAudio(&status, 4, nullptr, &shared, true, false);
  EXPECT_EQ(status.code, 0u);
  EXPECT_EQ(provider->lastStart.blockCount, 4u);
  EXPECT_EQ(provider->lastStart.sharedBlock, &shared);
  EXPECT_EQ(provider->lastStart.descriptor, model->GetDescriptor());
  EXPECT_EQ(provider->lastStart.timecode, model->GetTimecodeEngine());
  EXPECT_EQ(provider->engine.midi, std::vector<bool>{false});
  // The optical modes go into the stream format.
  model->WriteStreamFormat(0x3);
  EXPECT_EQ(provider->Writes().back(), std::make_pair(RegisterMap::Address(RegisterMap::kStreamFormat), 0x43u));
}

TEST_F(DriverTest, StartAudioHandsTheEngineTheSourceAsChosen) {
  // The unit is programmed with the source the engine applies for 3 and 6,
  // but the engine itself is started with the chosen source, or it would
  // never wait for the followed or timecode clock.
  struct Case {
    uint32_t chosen;
    uint32_t applied;
  };
  Make(12);
  provider->hasEngine = true;
  for (const Case c : {Case{6, 4}, Case{3, 2}, Case{1, 1}}) {
    SCOPED_TRACE(c.chosen);
    provider->engine.appliedSource = c.applied;
    ClockRoute route = {c.chosen, 0};
    model->SetClock(&status, route, 1, 0, 0);
    EXPECT_EQ(model->routes.back(), c.applied);
    int shared = 0;
    model->StartAudio(&status, 4, nullptr, &shared, true, false);
    ASSERT_EQ(status.code, 0u);
    ASSERT_NE(provider->lastStart.clockRoute, nullptr);
    EXPECT_EQ(provider->lastStart.clockRoute->source, c.chosen);
    model->StopAudio(&status, false);
  }
}

TEST_F(DriverTest, StartAudioFailures) {
  Make(4);
  model->prepareError = 13;
  model->StartAudio(&status, 4, nullptr, nullptr, true, true);
  EXPECT_STREQ(status.text, "Error 13 Driver 779\n");
  EXPECT_TRUE(provider->lastStart.descriptor == nullptr);

  // A failing provider start leaves the unit stopped with the final-stop bits.
  status = {};
  model->prepareError = 0;
  model->WriteUnMute();
  provider->hasEngine = true;
  provider->startStreamingError = 25;
  provider->log.clear();
  model->StartAudio(&status, 4, nullptr, nullptr, true, true);
  EXPECT_EQ(provider->stopStreaming, std::vector<bool>{true});
  EXPECT_EQ(model->GetConfigWord() & 0x06000000u, 0x04000000u);
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {{kConfig, 0x04000000u}, {kControl, 0x80800000u}};
  EXPECT_EQ(provider->Writes(), expected);
}

TEST_F(DriverTest, StopAudioForReconfigurationAndForGood) {
  Make(1);  // reconfiguration stop 0, final stop 0x21000000
  provider->hasEngine = true;
  model->WriteUnMute();
  provider->log.clear();
  model->StopAudio(&status, false);
  EXPECT_EQ(provider->engine.stops, 1);
  std::vector<std::pair<uint64_t, uint32_t>> expected = {{kConfig, 0u}, {kControl, 0x80800000u}};
  EXPECT_EQ(provider->Writes(), expected);
  provider->log.clear();
  model->StopAudio(&status, true);
  expected = {{kConfig, 0x21000000u}, {kControl, 0x80800000u}};
  EXPECT_EQ(provider->Writes(), expected);
  EXPECT_EQ(provider->stopStreaming, (std::vector<bool>{false, true}));

  // A failed configuration write is code 12 and no control quadlet follows.
  provider->log.clear();
  provider->QueueStatus(kConfig, kDeviceError);
  model->StopAudio(&status, true);
  EXPECT_EQ(status.code, Driver::kErrorNoProvider);
  EXPECT_EQ(provider->Writes().size(), 1u);
}

TEST_F(DriverTest, TeardownWritesNoRegistersAndReachesNoReset) {
  Make(12);
  provider->hasEngine = true;
  bool destroyed = false;
  provider->destroyed = &destroyed;
  model->ReleaseTransport();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(model->GetProvider(), nullptr);
  EXPECT_EQ(model->GetTimecodeEngine(), nullptr);
  EXPECT_EQ(device.removals, 1);
  model->RequestEngineReset(7);
  EXPECT_TRUE(device.resets.empty());
}

TEST_F(DriverTest, PowerDownMovesAUnitClockOntoTheInternalClock) {
  Make(12);
  ClockRoute route = {6, 0};
  provider->hasEngine = true;
  provider->engine.appliedSource = 6;
  model->clockBits = 0x5;
  model->SetClock(&status, route, 0, 0, 0);
  provider->log.clear();
  model->PrepareForPowerDown();
  ASSERT_FALSE(provider->Writes().empty());
  EXPECT_EQ(provider->Writes()[0], std::make_pair(kConfig, 0x0u));
  EXPECT_EQ(provider->stopStreaming, std::vector<bool>{false});
  EXPECT_EQ(provider->deviceStops, 1);
}

TEST_F(DriverTest, StatusWordWithoutEventsCausesNoResetNoPollNoMidi) {
  Make(12);
  model->askReset = true;
  model->HandleStatusWord(0x81FFFFFF);
  EXPECT_EQ(model->statusFlags, std::vector<uint32_t>{0x81});
  EXPECT_TRUE(device.resets.empty());
  EXPECT_TRUE(device.messages.empty());
  model->HandleStatusWord(0x01FFFFFF);
  EXPECT_EQ(device.resets, std::vector<uint32_t>{2});
}

TEST_F(DriverTest, PedalIsPressedWhenOppositeToTheStartState) {
  Make(12);
  model->HandleStatusWord(0x81FFFFFF);  // down at start: counts as released
  EXPECT_TRUE(device.pedal.empty());
  model->HandleStatusWord(0x80FFFFFF);
  model->HandleStatusWord(0x80FFFFFF);
  model->HandleStatusWord(0x81FFFFFF);
  EXPECT_EQ(device.pedal, (std::vector<bool>{true, false}));
}

TEST_F(DriverTest, MachineControlCollector) {
  Make(12);
  // Bytes go in the order byte 0, 1, 2 of each word.
  model->HandleStatusWord(0x807F7FF0);  // F0 7F 7F
  model->HandleStatusWord(0x80F70206);  // 06 02 F7
  ASSERT_EQ(device.messages.size(), 1u);
  EXPECT_EQ(device.messages[0], (std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x06, 0x02}));
  // A lone status byte with nothing collected is dropped.
  model->HandleStatusWord(0x80FFFF90);
  EXPECT_EQ(device.messages.size(), 1u);
  // Eight bytes end a message by themselves.
  model->HandleStatusWord(0x800201F0);
  model->HandleStatusWord(0x80050403);
  model->HandleStatusWord(0x80080706);
  ASSERT_EQ(device.messages.size(), 2u);
  EXPECT_EQ(device.messages[1], (std::vector<uint8_t>{0xF0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(DriverTest, PollReportsReconnectionAndFrontPanelRate) {
  Make(12);
  model->SetConnectedFlag(false);
  const uint32_t newRate = 3;
  model->rateOnPoll = &newRate;
  model->Poll();
  EXPECT_EQ(provider->generationUpdates, 1);
  // The unit that came back is told its notification address again.
  const std::vector<std::pair<uint64_t, uint32_t>> notify = {
      {RegisterMap::Address(RegisterMap::kNotifyAddressHigh), provider->notifyHigh},
      {RegisterMap::Address(RegisterMap::kNotifyAddressLow), provider->notifyLow}};
  EXPECT_EQ(provider->Writes(), notify);
  EXPECT_EQ(model->notifyAddressDone, 1);
  EXPECT_EQ(device.resets, std::vector<uint32_t>{932});
  EXPECT_EQ(device.reloads, 1);
  ASSERT_EQ(device.rates.size(), 1u);
  EXPECT_EQ(device.rates[0], std::make_pair(3u, true));
  model->Poll();
  EXPECT_EQ(device.resets.size(), 1u);
  EXPECT_EQ(device.rates.size(), 1u);
  model->connectedAnswer = false;
  model->Poll();
  EXPECT_FALSE(model->IsConnected());
  EXPECT_EQ(device.reloads, 2);
}

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

TEST(DriverVersionTest, VersionQuadletsAsText) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0x01238000, "1.23"}, {0x01208000, "1.2"}, {0x01236105, "1.23b5"},
      {0x02104002, "2.1a2"}, {0x0A000001, "10.0x1"}, {0x0100E003, "1.0?3"},
  };
  for (const auto& [quadlet, text] : cases) {
    char out[32];
    Driver::FormatVersion(quadlet, out, sizeof(out));
    EXPECT_STREQ(out, text) << std::hex << quadlet;
  }
}

TEST_F(DriverTest, VersionTexts) {
  Make(12);
  char16_t text[32];
  model->GetVersionText(&status, 1, text, 32);
  EXPECT_EQ(Narrow(text), "1.23");
  model->GetVersionText(&status, 2, text, 32);
  EXPECT_EQ(Narrow(text), "n/a");
  const uint32_t boot = 7;
  model->bootToReport = &boot;
  model->GetVersionText(&status, 2, text, 32);
  EXPECT_EQ(Narrow(text), "v7");
  // The boot version is kept from its first report.
  model->SetBootVersion(9);
  model->GetVersionText(&status, 2, text, 32);
  EXPECT_EQ(Narrow(text), "v7");
  // A short buffer is cut and terminated.
  model->GetVersionText(&status, 1, text, 3);
  EXPECT_EQ(Narrow(text), "1.");
  model->GetVersionText(&status, 5, text, 32);
  EXPECT_STREQ(status.text, "Error 11 Driver 1662\n");
}

}  // namespace

// The base serves the talkback record with no input, unity dim levels and
// no outputs until a model changes it; an output above 15 answers 0.
TEST_F(DriverTest, TalkbackRecordDefaults) {
  Make(12);
  EXPECT_EQ(model->GetTalkbackInput(), 4095u);
  EXPECT_EQ(model->GetListenbackInput(), 4095u);
  EXPECT_EQ(model->GetTalkbackDimLevel(), 128u);
  EXPECT_EQ(model->GetListenbackDimLevel(), 128u);
  EXPECT_EQ(model->GetTalkbackOutput(15), 0u);
  EXPECT_EQ(model->GetListenbackOutput(16), 0u);
  EXPECT_EQ(model->IsTalkbackEngaged() + model->IsListenbackEngaged() + model->IsTalkbackLinkEngaged(), 0u);
  TalkbackRecord record;
  std::memset(&record, 0xEE, sizeof(record));
  model->CopyTalkbackRecord(&record);
  EXPECT_EQ(record.talkbackInput, 4095u);
  EXPECT_EQ(record.listenbackDimLevel, 128u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(record.talkbackOutputs[i] | record.listenbackOutputs[i], 0u) << i;
}

namespace {

TEST_F(DriverTest, StartTellsTheModelItsLayoutMayHaveChanged) {
  Make(12, false);
  EXPECT_EQ(model->layoutChanges, 0);
  ASSERT_EQ(model->Start(), STATUS_SUCCESS);
  EXPECT_EQ(model->layoutChanges, 1);
}

TEST_F(DriverTest, NotifyAddressWriteFailureIsReportedAndEndsTheOperation) {
  struct Case {
    uint64_t failing;
    uint32_t line;
    size_t writes;  // writes tried, the failing one included
  };
  const Case cases[] = {
      {RegisterMap::Address(RegisterMap::kNotifyAddressHigh), 1706, 1},
      {RegisterMap::Address(RegisterMap::kNotifyAddressLow), 1709, 2},
  };
  for (const Case& c : cases) {
    Make(12);
    provider->QueueStatus(c.failing, kDeviceError);
    StatusBlock report = {};
    model->WriteNotifyAddress(&report);
    EXPECT_EQ(report.code, static_cast<uint32_t>(kDeviceError)) << c.line;
    EXPECT_NE(std::string(report.text).find(std::to_string(c.line)), std::string::npos) << report.text;
    EXPECT_EQ(provider->Writes().size(), c.writes) << c.line;
    EXPECT_EQ(model->notifyAddressDone, 0) << c.line;
    delete model;
    model = nullptr;
  }
}

TEST_F(DriverTest, RateMultiplierAndMappedBuffers) {
  Make(12);
  EXPECT_EQ(model->GetRateMultiplier(), 1u);
  model->SetRateMultiplier(1);  // unchanged: the model is not told
  model->SetRateMultiplier(2);
  model->SetRateMultiplier(2);
  model->SetRateMultiplier(4);
  EXPECT_EQ(model->multipliers, (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(model->GetRateMultiplier(), 4u);

  // Without an engine the flag is only kept; with one the engine gets it.
  model->SetBuffersMapped(true);
  EXPECT_TRUE(model->GetBuffersMapped());
  provider->hasEngine = true;
  model->SetBuffersMapped(false);
  EXPECT_FALSE(model->GetBuffersMapped());
  EXPECT_FALSE(provider->engine.AreBuffersMapped());
  model->SetBuffersMapped(true);
  EXPECT_TRUE(provider->engine.AreBuffersMapped());
  EXPECT_EQ(model->GetMirrorLevel(), 128u);
}

}  // namespace

namespace {

TEST(InputStampTest, SecondsComeFromTheCycleTime) {
  struct Case {
    uint32_t stamp;
    uint32_t cycleTime;
    uint32_t expected;
  };
  const Case cases[] = {
      // Behind the current time: the same second.
      {0x00123456, 0x06200000, 0x06123456},
      // Ahead of it: the second before.
      {0x01000000, 0x06200000, 0x05000000},
      // Equal low bits count as not ahead.
      {0x00200000, 0x06200000, 0x06200000},
      // Bits above 27 go, also across second 0.
      {0x00300000, 0xFE200000, 0x0C300000},
      {0x00300000, 0x00200000, 0x0E300000},
      // The engine's upper bits are not kept.
      {0xF0000010, 0x02000020, 0x02000010},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Driver::CompleteInputStamp(c.stamp, c.cycleTime), c.expected)
        << std::hex << c.stamp << " at " << c.cycleTime;
  }
}

TEST_F(DriverTest, InputBufferStampAndDecodedBytesOnTheTimecodeSource) {
  Make(12);
  provider->hasEngine = true;
  provider->cycleTime = 0x06200000;
  provider->engine.readStamp = 0x01000000;
  provider->engine.syncBytes = {0xF0, 0x7F, 0x01, 0xF7};
  uint64_t stamp = 0;
  model->ProcessInputBuffer(nullptr, nullptr, nullptr, &stamp);
  EXPECT_EQ(stamp, 0x05000000u);
  EXPECT_TRUE(device.messages.empty());  // not the timecode source

  ClockRoute route = {5, 1};
  model->SetClock(&status, route, 1, 0, 0);
  model->ProcessInputBuffer(nullptr, nullptr, nullptr, &stamp);
  ASSERT_EQ(device.messages.size(), 1u);
  EXPECT_EQ(device.messages[0], (std::vector<uint8_t>{0xF0, 0x7F, 0x01}));
}

}  // namespace

namespace {

TEST_F(DriverTest, StopBitsWithoutStopping) {
  Make(1);  // mute mask 0x21000000, reconfiguration bits 0, final bits 0x21000000
  EXPECT_EQ(model->SetStopBits(&status, true), 0x21000000u);  // already the word: nothing sent
  EXPECT_TRUE(provider->Writes().empty());
  EXPECT_EQ(model->SetStopBits(&status, false), 0u);
  EXPECT_EQ(provider->Writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{kConfig, 0u}}));
  EXPECT_EQ(model->GetConfigWord(), 0u);
  EXPECT_EQ(status.code, 0u);
}

TEST_F(DriverTest, MidiPortsClockMasterAndStreamAnswersFollowTheEngine) {
  Make(12);
  const uint8_t bytes[3] = {0x90, 0x40, 0x7F};
  EXPECT_EQ(model->SendMidiBytes(bytes, 3), 3u);  // no engine: all taken
  EXPECT_EQ(model->GetClockMasterValue(), 0u);
  provider->hasEngine = true;
  model->EnableMidiPort(true);
  model->EnableMidiPort(true);
  model->EnableMidiPort(false);
  model->EnableMidiPort(false);
  EXPECT_EQ(provider->engine.midi, (std::vector<bool>{true, true, true, false}));
  provider->engine.measuredRate = 48000.4;
  EXPECT_EQ(model->GetClockMasterValue(), 48000u);
  provider->engine.measuredRate = 44099.6;
  EXPECT_EQ(model->GetClockMasterValue(), 44100u);
  EXPECT_TRUE(model->CanStream());
  EXPECT_FALSE(model->IsDeviceTransportReady());
}

TEST_F(DriverTest, ResynchronizeRewritesTheNotifyAddressAndReloadsTheMonitor) {
  Make(12);
  model->Resynchronize();
  ASSERT_EQ(provider->Writes().size(), 2u);
  EXPECT_EQ(provider->Writes()[0].first, RegisterMap::Address(RegisterMap::kNotifyAddressHigh));
  EXPECT_TRUE(model->IsConnected());
  EXPECT_EQ(device.reloads, 1);
  // A unit that does not answer is asked again through a poll.
  model->connectedAnswer = false;
  model->Resynchronize();
  EXPECT_FALSE(model->IsConnectedOrPoll());
}

}  // namespace
