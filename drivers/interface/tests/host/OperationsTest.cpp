// The numbered operations that forward to the devices: channels, optical
// modes, timecode, pedal, talkback, monitoring, panel, MIDI, registers and
// the mixer API, against test units through the control device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/interface/host/QuorlaAPIImpl.h"
#include "drivers/interface/host/TalkbackConfig.h"
#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace host_test;
using interface_testing::TestAudioUnit;

std::u16string TextOf(const std::vector<char16_t>& buffer) { return std::u16string(buffer.data()); }

class OperationsTest : public ::testing::Test {
 protected:
  OperationsTest() {
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
  }
  DriverHoster& Host() { return fMachine.Host(); }
  // An interface with a driver model, its inputs as given.
  TestAudioUnit* Arrive(uint64_t uniqueId, uint32_t inputs = 8, uint32_t model = 12) {
    TestAudioUnit::sNextOptions.inputs = inputs;
    Host().AddDevice(ModelToken(1), uniqueId, model);
    return static_cast<TestAudioUnit*>(Host().FindDevice(DeviceIdOf(uniqueId)));
  }
  uint32_t Call(uint32_t selector, const Block& block) { return fClient.Call(selector, block.Done()); }
  uint32_t Code() { return fClient.Status().code; }
  std::vector<Event> EventsOf(uint32_t code) {
    std::vector<Event> out;
    for (const Event& e : fClient.Events())
      if (e.code == code) out.push_back(e);
    return out;
  }
  // Buffer descriptor of a text buffer.
  static Block& Text(Block& b, std::vector<char16_t>& buffer) {
    return b.U64(reinterpret_cast<uint64_t>(buffer.data())).U32(static_cast<uint32_t>(buffer.size()));
  }

  platform::testing::ScopedManualClock fClock;
  HostMachine fMachine;
  ApiClient fClient;
};

TEST_F(OperationsTest, ChannelDirectoryAcrossDevices) {
  TestAudioUnit* first = Arrive(0x10, 8);
  TestAudioUnit* second = Arrive(0x11, 10, 13);
  first->name = u"Alpha";
  second->name = u"Beta";
  EXPECT_EQ(Call(47, Block()), 18u);
  // Index 9 is the second device's index 1.
  EXPECT_EQ(Call(48, Block().U32(9)), (1u << 8) | second->inputChannels[1]);
  EXPECT_EQ(Call(48, Block().U32(7)), first->inputChannels[7]);
  EXPECT_EQ(Call(48, Block().U32(18)), 0u);  // past the end
  uint32_t flag = 0xFF;
  EXPECT_EQ(Call(49, Block().U32((1u << 8) | second->inputChannels[3]).U64(reinterpret_cast<uint64_t>(&flag))), 11u);
  EXPECT_EQ(flag, 1u);

  std::vector<char16_t> name(64, u'x');
  Block b;
  Call(50, Text(b.U32((1u << 8) | 0x11), name));
  EXPECT_EQ(TextOf(name), u"Beta: In 17");
  EXPECT_EQ(Call(51, Block().U32((1u << 8) | 0x11)), 0x111u);
  uint32_t id = 0;
  Call(52, Block().U64(reinterpret_cast<uint64_t>(&id)).U32(4).U32(1u << 8));
  EXPECT_EQ(id, DeviceIdOf(0x11));
  // A position past the list: the code's low three bits.
  EXPECT_EQ(Call(59, Block().U32(0).U32((7u << 8) | 0x2D)), 5u);
  EXPECT_EQ(Call(168, Block().U32(0x15).U32(1)), 15u);
  EXPECT_EQ(Call(169, Block().U32(0x15).U32(1)), 1u);
  EXPECT_EQ(Code(), 0u);
}

TEST_F(OperationsTest, LoneDeviceNamesStandAlone) {
  TestAudioUnit* unit = Arrive(0x10, 8);
  unit->name = u"Alpha";
  std::vector<char16_t> name(64, u'x');
  Block b;
  Call(50, Text(b.U32(0x12), name));
  EXPECT_EQ(TextOf(name), u"In 18");
  // A buffer of 4 characters holds three and the zero; the rest is untouched.
  std::vector<char16_t> small(6, u'x');
  Block c;
  c.U32(0x12).U64(reinterpret_cast<uint64_t>(small.data())).U32(4);
  Call(50, c);
  EXPECT_EQ(std::u16string(small.data(), 6), std::u16string(u"In \0xx", 6));
}

TEST_F(OperationsTest, OpticalModeChangeRestartsAudioAroundIt) {
  const uint32_t client = fClient.Register(1);
  TestAudioUnit* unit = Arrive(0x10, 8);
  fMachine.Settle(fClient);
  fClient.Events();
  const uint64_t dev = DeviceIdOf(0x10);
  // The current mode: nothing, not even an event.
  Call(45, Block().U64(dev).U32(0).U32(0xDEAD));
  EXPECT_EQ(Code(), 0u);
  EXPECT_TRUE(EventsOf(32).empty());
  Call(45, Block().U64(dev).U32(7).U32(0));
  EXPECT_EQ(Code(), 11u);

  Call(8, Block().U32(client));
  ASSERT_TRUE(Host().AudioRunning());
  unit->ClearCalls();
  Call(45, Block().U64(dev).U32(1).U32(0));
  EXPECT_EQ(Code(), 0u);
  const std::vector<std::string> calls = unit->Calls();
  const auto at = [&](const std::string& what) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == what) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(at("StopStreaming 0"), 0);
  EXPECT_LT(at("StopStreaming 0"), at("SetOpticalInputMode 1"));
  EXPECT_LT(at("SetOpticalInputMode 1"), at("StartStreaming"));
  EXPECT_EQ(Call(43, Block().U64(dev)), 1u);
  EXPECT_EQ(Call(47, Block()), 16u);  // the optical inputs were counted
  EXPECT_EQ(EventsOf(32).size(), 1u);
}

TEST_F(OperationsTest, TimecodeOwnerAndFormat) {
  const uint32_t a = fClient.Register(1);
  const uint32_t b = fClient.Register(1);
  TestAudioUnit* unit = Arrive(0x10);
  Call(110, Block().U32(a).U32(2).U32(3));
  EXPECT_EQ(Code(), 6u);  // nobody owns the settings
  Call(108, Block().U32(a).U32(1));
  EXPECT_EQ(Code(), 0u);
  Call(108, Block().U32(a).U32(1));
  EXPECT_EQ(Code(), 29u);
  Call(108, Block().U32(b).U32(0));
  EXPECT_EQ(Code(), 11u);
  EXPECT_EQ(Host().SmpteOwner(), a);

  Call(110, Block().U32(b).U32(2).U32(3));
  EXPECT_EQ(Code(), 6u);
  Call(110, Block().U32(a).U32(1).U32(2));
  EXPECT_EQ(Code(), 11u);
  unit->ClearCalls();
  Call(110, Block().U32(a).U32(2).U32(3));
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(Call(111, Block()), 2u);
  EXPECT_EQ(Call(112, Block()), 3u);
  EXPECT_EQ(unit->Calls(), (std::vector<std::string>{"SetSMPTEFormat 2 3"}));
  Call(108, Block().U32(a).U32(0));
  EXPECT_EQ(Host().SmpteOwner(), 0xFFFFFFFFu);
}

TEST_F(OperationsTest, MachineControlDrivesTheTransportState) {
  fClient.Register(1);
  Arrive(0x10);
  fClient.Events();
  TestAudioUnit* unit = static_cast<TestAudioUnit*>(Host().FindDevice(DeviceIdOf(0x10)));
  unit->ReceiveMachineControl({0xF0, 0x7F, 0x7F, 0x06, 0x03, 0xF7});
  EXPECT_TRUE(Host().DeferredPlay());
  EXPECT_TRUE(EventsOf(2).empty());
  unit->ReceiveMachineControl({0xF0, 0x00, 0x00, 0x0E});  // too short: ignored
  EXPECT_TRUE(EventsOf(2).empty());
  unit->ReceiveMachineControl({0xF0, 0x00, 0x00, 0x0E, 0x08, 0x55, 0x08});
  EXPECT_EQ(Host().TransportState(), 1u);
  EXPECT_FALSE(Host().DeferredPlay());
  std::vector<Event> events = EventsOf(2);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 1u);
  EXPECT_EQ(events[0].second, 0u);
  EXPECT_EQ(unit->LastCall(), "SetTransportState 1");
  // Without a deferred play the same message changes nothing.
  unit->ReceiveMachineControl({0xF0, 0x7F, 0x01, 0x06, 0x01, 0xF7});  // stop
  unit->ReceiveMachineControl({0xF0, 0x00, 0x00, 0x0E, 0x08, 0x55, 0x08});
  EXPECT_EQ(Host().TransportState(), 0u);
  unit->ReceiveMachineControl({0xF0, 0x7F, 0x01, 0x06, 0x44, 0xF7});  // locate
  EXPECT_EQ(Host().TransportState(), 2u);
}

TEST_F(OperationsTest, TimecodeSourcesAndThePedal) {
  fClient.Register(1);
  TestAudioUnit* first = Arrive(0x10);
  TestAudioUnit* second = Arrive(0x11);
  EXPECT_EQ(Call(116, Block().U32(2)), (2u << 8) | 0u);
  EXPECT_EQ(Call(116, Block().U32(4)), 0u);
  Call(118, Block().U32((2u << 8) | 1));
  EXPECT_EQ(Call(119, Block()), (2u << 8) | 1u);
  EXPECT_EQ(second->selectedSource, 1u);
  EXPECT_EQ(first->selectedSource, AudioDevice::kNoTimecodeSelection);
  // A source number past the device's count: 0, every device deselected.
  Call(118, Block().U32((1u << 8) | 2));
  EXPECT_EQ(Call(119, Block()), 0u);
  EXPECT_EQ(first->selectedSource, AudioDevice::kNoTimecodeSelection);
  EXPECT_EQ(second->selectedSource, AudioDevice::kNoTimecodeSelection);

  fClient.Events();
  first->PressPedal(true);
  EXPECT_TRUE(EventsOf(64).empty());
  Call(72, Block().U32(1));
  Call(73, Block().U32(0).U32(0x39).U32(2));
  Call(73, Block().U32(1).U32(0x1C).U32(4));
  fClient.Events();
  first->PressPedal(true);
  first->PressPedal(false);
  std::vector<Event> events = EventsOf(64);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, 0x39u);
  EXPECT_EQ(events[0].second, 2u);
  EXPECT_EQ(events[1].first, 0x1Cu);
  EXPECT_EQ(events[1].second, 4u);
}

// A device with timecode that comes online takes the host's settings.
TEST_F(OperationsTest, ArrivingDevicesTakeTheTimecodeSettings) {
  const uint32_t client = fClient.Register(1);
  Arrive(0x10);
  Call(108, Block().U32(client).U32(1));
  Call(110, Block().U32(client).U32(1).U32(1));
  Call(113, Block().U32(40).U32(80));
  TestAudioUnit* later = Arrive(0x11, 8, 13);
  const std::vector<std::string> calls = later->Calls();
  for (const char* expected : {"SetGenerationMode 0", "SetFreewheel 40 80", "SetSMPTEFormat 1 1"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
}

// Loaded preferences reach every device with timecode; a device without
// timecode is given nothing.
TEST_F(OperationsTest, LoadedTimecodeSettingsReachTheDevices) {
  TestAudioUnit* withTimecode = Arrive(0x10);
  TestAudioUnit* without = Arrive(0x11, 8, 13);
  without->timecode = false;
  const char16_t* prefs = u"SOFTWARE\\ZARN\\Driver\\FireWire\\Audio\\DriverPrefs";
  WriteMachineDword(prefs, u"FrameRate", 2);
  WriteMachineDword(prefs, u"FrameFormat", 3);
  WriteMachineDword(prefs, u"FreewheelAddressMsec", 120);
  WriteMachineDword(prefs, u"FreewheelClockMsec", 900);
  WriteMachineDword(prefs, u"SMPTEGenerationMode", 1);
  withTimecode->ClearCalls();
  without->ClearCalls();
  StatusBlock status{};
  RunOnManualClock([&] { Host().LoadPrefs(&status, true); });
  EXPECT_EQ(status.code, 0u);
  const std::vector<std::string> calls = withTimecode->Calls();
  for (const char* expected : {"SetGenerationMode 1", "SetFreewheel 120 900", "SetSMPTEFormat 2 3"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
  for (const std::string& call : without->Calls()) EXPECT_EQ(call.rfind("SetSMPTE", 0), std::string::npos);
}

TEST_F(OperationsTest, TalkbackSettersFollowTheirRules) {
  TestAudioUnit* unit = Arrive(0x10);
  const uint64_t dev = DeviceIdOf(0x10);
  TalkbackConfig* config = unit->GetTalkbackConfig();
  ASSERT_NE(config, nullptr);
  // The record was read from the model.
  EXPECT_EQ(Call(149, Block().U64(dev)), 64u);
  Call(157, Block().U64(dev));
  EXPECT_TRUE(unit->talkbackWrites.empty());  // nothing changed: nothing sent
  Call(139, Block().U64(dev).U32(0));
  EXPECT_EQ(Call(149, Block().U64(dev)), 1u);
  Call(140, Block().U64(dev).U32(200));
  EXPECT_EQ(Call(150, Block().U64(dev)), 128u);
  Call(157, Block().U64(dev));
  ASSERT_EQ(unit->talkbackWrites.size(), 1u);

  // No input: the input stays, the record is dirty and goes out unchanged.
  Call(137, Block().U64(dev).U32(40));
  EXPECT_EQ(Call(147, Block().U64(dev)), 4095u);
  EXPECT_TRUE(config->IsDirty());
  Call(157, Block().U64(dev));
  ASSERT_EQ(unit->talkbackWrites.size(), 2u);
  EXPECT_EQ(std::memcmp(&unit->talkbackWrites[0], &unit->talkbackWrites[1], sizeof(TalkbackRecord)), 0);
  EXPECT_EQ(Code(), 0u);

  Call(137, Block().U64(DeviceIdOf(0x55)).U32(3));
  EXPECT_EQ(Code(), 13u);
  Call(147, Block().U64(DeviceIdOf(0x55)));
  EXPECT_EQ(Code(), 27u);
}

TEST(TalkbackConfigTest, OutputsNumberedFromOne) {
  TestAudioUnit::Options options;
  options.outputsFromOne = true;
  TestAudioUnit unit(nullptr, 12, 0x10, options);
  unit.BindDriverModel(ModelToken(1));
  TalkbackConfig config(unit);
  config.SetTalkbackOutput(0, true);
  EXPECT_FALSE(config.IsDirty());
  config.SetTalkbackOutput(1, true);
  EXPECT_TRUE(config.IsDirty());
  EXPECT_EQ(config.Record().talkbackOutputs[0], 1u);
  EXPECT_EQ(config.GetTalkbackOutput(1), 1u);
  EXPECT_EQ(config.GetTalkbackOutput(0), 0u);
  config.SetListenbackOutput(17, true);
  EXPECT_EQ(config.Record().listenbackOutputs[15], 0u);
  config.Apply();
  EXPECT_FALSE(config.IsDirty());
  ASSERT_EQ(unit.talkbackWrites.size(), 1u);
  // Without a driver model nothing is sent and the change stays pending.
  unit.UnbindDriverModel();
  config.SetListenbackDimLevel(5);
  config.Apply();
  EXPECT_TRUE(config.IsDirty());
  EXPECT_EQ(unit.talkbackWrites.size(), 1u);
}

TEST_F(OperationsTest, MidiBytesReachTheReceiverInRecordsOfFour) {
  const uint32_t id = fClient.Register(1);
  TestAudioUnit* unit = Arrive(0x10);
  unit->ReceiveMidi({1, 2, 3});  // no receiver yet: nothing
  ClientTarget target{0xAB, 0xCD, 0};
  Call(102, Block().U32(id).Bytes(&target, sizeof(target)));
  ASSERT_EQ(Code(), 0u);
  fClient.Periods();
  unit->ReceiveMidi({0x90, 0x40, 0x7F, 0x80, 0x40, 0x00, 0xF8});
  std::vector<MidiBytesPayload> records;
  for (const auto& record : fClient.Periods()) {
    if (record.kind != kNotifyMidiBytes) continue;
    MidiBytesPayload payload;
    std::memcpy(&payload, record.payload.data(), sizeof(payload));
    records.push_back(payload);
  }
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].count, 4u);
  EXPECT_EQ(records[1].count, 3u);
  EXPECT_EQ(std::vector<uint8_t>(records[0].data, records[0].data + 4), (std::vector<uint8_t>{0x90, 0x40, 0x7F, 0x80}));
  EXPECT_EQ(std::vector<uint8_t>(records[1].data, records[1].data + 3), (std::vector<uint8_t>{0x40, 0x00, 0xF8}));
  EXPECT_EQ(records[0].source, DeviceIdOf(0x10));
  EXPECT_EQ(records[0].target.callback, 0xABu);

  // Sending: the bytes reach the unit's port as they were.
  const uint8_t bytes[] = {0xB0, 0x07, 0x64};
  EXPECT_EQ(Call(103, Block().U64(DeviceIdOf(0x10)).U64(reinterpret_cast<uint64_t>(bytes)).U32(3)), 3u);
  EXPECT_EQ(unit->LastCall(), "SendMidiBytes 176 7 100");
  Call(103, Block().U64(DeviceIdOf(0x10)).U64(0).U32(3));
  EXPECT_EQ(Code(), 11u);
  // A long run passes through kernel memory in pieces, every byte in order.
  std::vector<uint8_t> run(300);
  for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(i);
  unit->midiSent.clear();
  EXPECT_EQ(Call(103, Block().U64(DeviceIdOf(0x10)).U64(reinterpret_cast<uint64_t>(run.data())).U32(300)), 300u);
  std::vector<uint8_t> sent;
  for (const auto& piece : unit->midiSent) sent.insert(sent.end(), piece.begin(), piece.end());
  EXPECT_EQ(sent, run);
  // A port that takes part of a piece ends the send there: the answer is
  // the bytes taken, and nothing after them goes out.
  unit->midiSent.clear();
  unit->midiTake = 100;
  EXPECT_EQ(Call(103, Block().U64(DeviceIdOf(0x10)).U64(reinterpret_cast<uint64_t>(run.data())).U32(300)), 100u);
  ASSERT_EQ(unit->midiSent.size(), 1u);
  EXPECT_EQ(unit->midiSent[0], std::vector<uint8_t>(run.begin(), run.begin() + 100));
}

TEST_F(OperationsTest, MidiBytesThatCannotBeReadSendNothing) {
  const uint32_t id = fClient.Register(1);
  TestAudioUnit* unit = Arrive(0x10);
  ClientTarget target{1, 2, 0};
  Call(102, Block().U32(id).Bytes(&target, sizeof(target)));
  GuardedPage page;
  uint8_t* bytes = page.PlaceAtEnd({1, 2, 3, 4});
  BOOL ok = TRUE;
  fClient.Call(103, Block().U64(DeviceIdOf(0x10)).U64(reinterpret_cast<uint64_t>(bytes)).U32(5).Done(), &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(unit->midiSent.empty());
  fClient.Call(103, Block().U64(DeviceIdOf(0x10)).U64(reinterpret_cast<uint64_t>(bytes)).U32(4).Done(), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(unit->midiSent.size(), 1u);
}

TEST_F(OperationsTest, PanelOwnerAndMonitorTakeover) {
  const uint32_t a = fClient.Register(1);
  ApiClient other;
  const uint32_t b = other.Register(1);
  TestAudioUnit* unit = Arrive(0x10);
  Call(104, Block().U32(a).U32(1));
  EXPECT_EQ(Host().PanelOwner(), a);
  EXPECT_TRUE(unit->panelMode);
  other.Call(104, Block().U32(b).U32(1).Done());
  EXPECT_EQ(Host().PanelOwner(), a);
  Call(104, Block().U32(0x8077).U32(1));
  EXPECT_EQ(Code(), 13u);
  Call(106, Block().U32(0x05).U32(0x0A).U32(3).U32(4));
  EXPECT_EQ(unit->LastCall(), "SendPanelEvent 5 6 3 4");
  Call(7, Block().U32(a));
  other.Call(104, Block().U32(b).U32(1).Done());
  EXPECT_EQ(Host().PanelOwner(), b);

  other.Events();
  unit->ClearCalls();
  other.Call(65, Block().U32(b).U32(1).Done());
  EXPECT_EQ(other.Status().code, 0u);
  EXPECT_EQ(unit->Calls(), (std::vector<std::string>{"GetMonitorInput 0", "SetMonitorInput 1 0 1 0"}));
  unit->ClearCalls();
  other.Call(65, Block().U32(b).U32(1).Done());
  EXPECT_TRUE(unit->Calls().empty());
  int settings = 0;
  for (const Event& e : other.Events()) settings += e.code == 32 ? 1 : 0;
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(other.Call(66, Block().U64(0).U32(0).Done()), 1u);
  uint32_t left = 0, right = 0, flag = 9;
  other.Call(69, Block()
                     .U64(DeviceIdOf(0x10))
                     .U64(reinterpret_cast<uint64_t>(&left))
                     .U64(reinterpret_cast<uint64_t>(&right))
                     .U64(reinterpret_cast<uint64_t>(&flag))
                     .Done());
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(right, 1u);
  EXPECT_EQ(flag, 0u);
}

// The panel owner's session goes away without releasing the role: the
// devices leave panel mode as a release would take them out, and the role
// is free for the next client.
TEST_F(OperationsTest, APanelOwnerWhoseSessionDetachesReleasesThePanels) {
  TestAudioUnit* unit = Arrive(0x10);
  TestAudioUnit* second = Arrive(0x11);
  ApiClient stays;
  const uint32_t b = stays.Register(1);
  {
    ApiClient leaves;
    const uint32_t a = leaves.Register(1);
    leaves.Call(104, Block().U32(a).U32(1).Done());
    ASSERT_EQ(Host().PanelOwner(), a);
    ASSERT_TRUE(unit->panelMode);
    unit->ClearCalls();
    second->ClearCalls();
    EXPECT_EQ(leaves.User().Send(2, 0, 0), 1u);  // detach without unregistering
  }
  EXPECT_EQ(Host().PanelOwner(), 0u);
  for (TestAudioUnit* u : {unit, second}) {
    EXPECT_FALSE(u->panelMode);
    EXPECT_EQ(u->Calls(), (std::vector<std::string>{"SetPanelMode 0"}));
  }
  stays.Call(104, Block().U32(b).U32(1).Done());
  EXPECT_EQ(stays.Status().code, 0u);
  EXPECT_EQ(Host().PanelOwner(), b);
  EXPECT_TRUE(unit->panelMode);
  stays.Call(106, Block().U32(0x105).U32(0x10A).U32(3).U32(4).Done());
  EXPECT_EQ(stays.Status().code, 0u);
  EXPECT_EQ(second->LastCall(), "SendPanelEvent 5 6 3 4");
}

TEST_F(OperationsTest, RegistersOutsideTheMapAreRefused) {
  TestAudioUnit* unit = Arrive(0x10);
  const uint64_t dev = DeviceIdOf(0x10);
  unit->registers[0xFFFFF0000C94ull] = 0x77;
  EXPECT_EQ(Call(134, Block().U64(dev).U32(0xF0000C94)), 0x77u);
  EXPECT_EQ(Code(), 0u);
  Call(135, Block().U64(dev).U32(0xF0004004).U32(5));
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(unit->registers[0xFFFFF0004004ull], 5u);
  struct Row {
    uint32_t offset;
  };
  for (uint32_t offset : {0x12345678u, 0xF0000C95u, 0xF0009000u, 0x00000000u, 0xF0000BFCu}) {
    unit->ClearCalls();
    Call(134, Block().U64(dev).U32(offset));
    EXPECT_EQ(Code(), 11u) << std::hex << offset;
    Call(135, Block().U64(dev).U32(offset).U32(1));
    EXPECT_EQ(Code(), 11u) << std::hex << offset;
    EXPECT_TRUE(unit->Calls().empty());
  }
  Call(134, Block().U64(DeviceIdOf(0x55)).U32(0xF0000C94));
  EXPECT_EQ(Code(), 27u);
  Call(135, Block().U64(DeviceIdOf(0x55)).U32(0xF0000C94).U32(1));
  EXPECT_EQ(Code(), 13u);
}

// ---- the mixer API ----

// The flag word holds switches A and B of inputs 0 to 7 only: a device that
// claims a switch on a later input still cannot reach the other bits.
TEST(QuorlaAPIImplTest, SwitchesPastTheEighthInputAreRefused) {
  struct EverySwitch : TestAudioUnit {
    EverySwitch() : TestAudioUnit(nullptr, 12, 0x10) {}
    bool SupportsInputSwitch(uint32_t) override { return true; }
  } unit;
  unit.BindDriverModel(ModelToken(1));
  QuorlaAPIImpl& mixer = *unit.GetMixer();
  unit.Hardware().mixes[0].fader = 5;
  MixerImage image{};
  mixer.ReadState(&image);
  mixer.ReadState(&image);
  ASSERT_TRUE(mixer.IsImageValid());
  StatusBlock status{};
  mixer.SetInputSwitchA(&status, 9, true);
  EXPECT_EQ(status.code, 11u);
  EXPECT_EQ(mixer.StoredImage().flagWord, 0u);
  status = StatusBlock{};
  mixer.SetInputSwitchB(&status, 7, true);
  EXPECT_EQ(status.code, 0u);
  EXPECT_EQ(mixer.StoredImage().flagWord, (1u << 15) | MixerImage::kSwitchBChanged);
}

class MixerTest : public OperationsTest {
 protected:
  MixerTest() {
    fClientId = fClient.Register(1);
    fUnit = Arrive(0x10);
    fDev = DeviceIdOf(0x10);
  }
  MixerImage Read() {
    MixerImage image{};
    Call(99, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&image)));
    return image;
  }
  // SetMixerNotify, then the two equal reads that validate the image.
  void Validate() {
    Call(84, Block().U32(fClientId).U32(1));
    Read();
    Read();
  }
  const MixerImage& Stored() { return fUnit->GetMixer()->StoredImage(); }

  uint32_t fClientId = 0;
  TestAudioUnit* fUnit = nullptr;
  uint64_t fDev = 0;
};

TEST_F(MixerTest, SettersWaitForTwoEqualReads) {
  // A state the unit already had, with no change pending.
  fUnit->Hardware().mixes[2].fader = 1000;
  Call(84, Block().U32(fClientId).U32(1));
  Call(90, Block().U64(fDev).U32(0).U32(0).U32(500));
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(Stored().mixes[0].entries[0].level, 0u);
  const MixerImage first = Read();
  EXPECT_EQ(first.valid, 0u);
  Call(90, Block().U64(fDev).U32(0).U32(0).U32(500));
  EXPECT_EQ(Stored().mixes[0].entries[0].level, 0u);  // still invalid
  // The hardware's change bits were taken by the first read; the second
  // finds the same image.
  const MixerImage second = Read();
  EXPECT_EQ(second.valid, 0u);
  for (const MixBlock& m : second.mixes) {
    EXPECT_EQ(m.mixChanges, 0x80000000u);
    EXPECT_EQ(m.entryChanges, 0xFFFFFFFFu);
  }
  EXPECT_EQ(second.flagWord & 0xE0000000u, 0xE0000000u);
  EXPECT_EQ(second.inputs[5].changes, 0xFFu);
  EXPECT_EQ(second.mixes[2].fader, 1000u);
  EXPECT_EQ(Read().valid, 1u);
  Call(90, Block().U64(fDev).U32(0).U32(0).U32(500));
  EXPECT_EQ(Stored().mixes[0].entries[0].level, 500u);
}

TEST_F(MixerTest, RangesAndPartners) {
  Validate();
  Call(90, Block().U64(fDev).U32(1).U32(3).U32(32768));
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(Stored().mixes[1].entries[3].level, 32768u);
  Call(90, Block().U64(fDev).U32(1).U32(3).U32(32769));
  EXPECT_EQ(Code(), 33u);
  EXPECT_EQ(Stored().mixes[1].entries[3].level, 32768u);
  Call(91, Block().U64(fDev).U32(1).U32(3).U32(129));
  EXPECT_EQ(Code(), 33u);
  Call(90, Block().U64(fDev).U32(16).U32(3).U32(1));
  EXPECT_EQ(Code(), 11u);
  Call(90, Block().U64(fDev).U32(1).U32(32).U32(1));
  EXPECT_EQ(Code(), 11u);

  Call(170, Block().U64(fDev).U32(2).U32(5).U32(40));
  EXPECT_EQ(Stored().mixes[2].entries[5].balance, 40u);
  EXPECT_EQ(Stored().mixes[2].entries[4].balance, 40u);
  EXPECT_EQ(Stored().balanceWidthChanges[2], (1u << 4) | (1u << 5));
  Call(172, Block().U64(fDev).U32(2).U32(6).Byte(1));
  EXPECT_EQ(Stored().mixes[2].entries[7].stereo, 1u);
  EXPECT_EQ(Stored().mixes[2].entryChanges & 0xC0u, 0xC0u);

  Call(95, Block().U64(fDev).U32(3).U32(1));
  Call(97, Block().U64(fDev).U32(3).U32(0x13));
  EXPECT_EQ(Stored().mixes[3].output, 0x13u);
  Call(95, Block().U64(fDev).U32(3).U32(0));
  Call(97, Block().U64(fDev).U32(3).U32(0x13));
  EXPECT_EQ(Stored().mixes[3].output, 0x03u);
  EXPECT_EQ(Stored().mixes[3].mixChanges, 0x80000000u);

  // Input controls the device lacks: trim, flag B and C answer 32, D is silent.
  Call(93, Block().U64(fDev).U32(5).U32(9));
  EXPECT_EQ(Code(), 32u);
  Call(93, Block().U64(fDev).U32(1).U32(0x7F));
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(Stored().inputs[1].trim, 0x3Fu);
  EXPECT_EQ(Stored().inputs[1].changes, 0x10u);
  Call(94, Block().U64(fDev).U32(6).U32(1));
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(Stored().inputs[6].flags, 0u);
  Call(173, Block().U64(fDev).U32(3).Byte(1));
  EXPECT_EQ(Stored().pairingWord, 1u << 1);
  EXPECT_EQ(Stored().pairingChanges, (1u << 2) | (1u << 3));

  // Commit sends the image and clears the change state.
  Call(85, Block().U64(fDev));
  ASSERT_EQ(fUnit->mixerWrites.size(), 1u);
  EXPECT_EQ(fUnit->mixerWrites[0].mixes[1].entries[3].level, 32768u);
  EXPECT_EQ(Stored().mixes[2].entryChanges, 0u);
  EXPECT_EQ(Stored().balanceWidthChanges[2], 0u);
  EXPECT_EQ(fUnit->Hardware().mixes[1].entries[3].level, 32768u);
}

TEST_F(MixerTest, FrontPanelChangesMergeUnlessALocalChangeIsPending) {
  Validate();
  Call(90, Block().U64(fDev).U32(0).U32(1).U32(111));  // local, not committed
  fUnit->PanelSetLevel(0, 1, 222);
  fUnit->PanelSetLevel(0, 2, 333);
  fUnit->PanelSetFader(4, 444);
  const MixerImage image = Read();
  EXPECT_EQ(image.valid, 1u);
  EXPECT_EQ(Stored().mixes[0].entries[1].level, 111u);
  EXPECT_EQ(Stored().mixes[0].entries[2].level, 333u);
  EXPECT_EQ(Stored().mixes[4].fader, 444u);
}

TEST_F(MixerTest, MessageQueuesAndMeterBlocks) {
  fUnit->QueueStreamBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  PeekRequest peek{12, 0};
  MixerMessageRecord result{};
  result.length = 0xEE;
  Call(196, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&peek)).U64(reinterpret_cast<uint64_t>(&result)));
  EXPECT_EQ(result.length, 0u);
  EXPECT_EQ(fUnit->QueuedStreamBytes(), 10u);
  peek = {4, 2};
  Call(196, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&peek)).U64(reinterpret_cast<uint64_t>(&result)));
  EXPECT_EQ(result.length, 4u);
  EXPECT_EQ(result.data[3], 4u);
  EXPECT_EQ(fUnit->QueuedStreamBytes(), 4u);
  // Messages are read one at a time.
  fUnit->QueueMixerMessage({7, 8, 9, 10});
  fUnit->QueueMixerMessage({11});
  MixerMessageRecord message{};
  Call(194, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&message)));
  EXPECT_EQ(message.length, 4u);
  EXPECT_EQ(message.data[0], 7u);
  Call(194, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&message)));
  EXPECT_EQ(message.length, 1u);
  EXPECT_EQ(message.data[0], 11u);
  Call(194, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&message)));
  EXPECT_EQ(message.length, 0u);

  message.length = 257;
  Call(195, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&message)));
  EXPECT_EQ(Code(), 11u);
  EXPECT_TRUE(fUnit->mixerMessagesSent.empty());
  message.length = 3;
  Call(195, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&message)));
  ASSERT_EQ(fUnit->mixerMessagesSent.size(), 1u);

  MeterQueueBlock meters{};
  meters.count = 99;
  fUnit->QueueMeterBytes(0, std::vector<uint8_t>(192, 0x11));
  Call(204, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&meters)));
  EXPECT_EQ(meters.count, 0u);  // the second queue is short
  fUnit->QueueMeterBytes(1, std::vector<uint8_t>(192, 0x22));
  // Without a record nothing is taken from the queues.
  Call(204, Block().U64(fDev).U64(0));
  Call(204, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&meters)));
  EXPECT_NE(meters.count, 0u);
  EXPECT_EQ(meters.first[191], 0x11u);
  EXPECT_EQ(meters.second[0], 0x22u);
  EXPECT_EQ(Call(193, Block().U64(fDev)), 248u);
}

TEST_F(MixerTest, CallerRecordsAreCheckedBeforeAnythingHappens) {
  fUnit->QueueMixerMessage({1, 2, 3});
  GuardedPage page;
  // A result record of 259 bytes before the guard: the request faults and
  // the queue keeps its bytes.
  uint8_t* shortResult = page.PlaceAtEnd(std::vector<uint8_t>(259, 0));
  BOOL ok = TRUE;
  fClient.Call(194, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(shortResult)).Done(), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(fUnit->QueuedMixerMessageBytes(), 5u);
  fUnit->QueueMeterBytes(0, std::vector<uint8_t>(192, 1));
  fUnit->QueueMeterBytes(1, std::vector<uint8_t>(192, 2));
  uint8_t* shortBlock = page.PlaceAtEnd(std::vector<uint8_t>(387, 0));
  fClient.Call(204, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(shortBlock)).Done(), &ok);
  EXPECT_FALSE(ok);
  MeterQueueBlock meters{};
  fClient.Call(204, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(&meters)).Done(), &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(meters.count, 0u);  // the failed read took nothing from the queues
  interface_test::NoAccessPage noAccess;
  fClient.Call(99, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(noAccess.Address())).Done(), &ok);
  EXPECT_FALSE(ok);
  uint8_t* shortRequest = page.PlaceAtEnd(std::vector<uint8_t>(7, 0));
  MixerMessageRecord result{};
  fClient.Call(196, Block().U64(fDev).U64(reinterpret_cast<uint64_t>(shortRequest)).U64(reinterpret_cast<uint64_t>(&result)).Done(), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(fUnit->QueuedMixerMessageBytes(), 5u);
}

TEST_F(MixerTest, DevicesWithoutAMixer) {
  TestAudioUnit::sNextOptions.mixer = false;
  Arrive(0x11);
  MixerImage image{};
  for (uint32_t selector : {85u, 90u, 99u, 158u, 208u}) {
    Call(selector, Block().U64(DeviceIdOf(0x11)).U64(reinterpret_cast<uint64_t>(&image)).U32(0));
    EXPECT_EQ(Code(), 13u) << selector;
    Call(selector, Block().U64(DeviceIdOf(0x55)).U64(reinterpret_cast<uint64_t>(&image)).U32(0));
    EXPECT_EQ(Code(), 13u) << selector;
  }
  for (uint32_t selector : {193u, 194u, 204u}) {
    Call(selector, Block().U64(DeviceIdOf(0x11)).U64(reinterpret_cast<uint64_t>(&image)));
    EXPECT_EQ(Code(), 13u) << selector;
    Call(selector, Block().U64(DeviceIdOf(0x55)).U64(reinterpret_cast<uint64_t>(&image)));
    EXPECT_EQ(Code(), 27u) << selector;
  }
}

}  // namespace
