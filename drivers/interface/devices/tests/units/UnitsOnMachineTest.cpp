// The Tavrik and the Keldor end to end: simulated units on the 1394 bus,
// the interface driver on Plug and Play with the model classes its entry
// installs, and a client reaching them through the client library.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/devices/DriverKeldor.h"
#include "drivers/interface/devices/ZarnKeldorAudioDevice.h"
#include "drivers/interface/devices/ZarnTavrikAudioDevice.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/TalkbackConfig.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/host/MixerRecords.h"
#include "hardware/firewire/profiles/FirstGenerationUnits.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

constexpr uint64_t kTavrikUnique = 0x5A524E0000010003ull;
constexpr uint64_t kKeldorHigh = 0x5A524E0000020009ull;
constexpr uint64_t kKeldorLow = 0x5A524E0000020002ull;
constexpr const char* kTavrikLine = "firewire Tavrik product=1 unique=0x5A524E0000010003 firmware=0x123605";
constexpr const char* kKeldorLine = "firewire Keldor product=2 unique=0x5A524E0000020002";
constexpr uint32_t kHighRateBit = 1u << 26;

std::u16string Text(const WCHAR* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The key the driver keeps a unit's preferences in (model code and unique
// id in a GUID's form), below HKLM.
std::u16string DeviceKeyPath(uint32_t modelCode, uint64_t unique) {
  char text[160];
  std::snprintf(text, sizeof(text),
                "SOFTWARE\\ZARN\\Driver\\FireWire\\Audio\\DriverPrefs\\Devices\\"
                "{00000000-%04X-0000-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                modelCode, unsigned(unique & 0xFF), unsigned((unique >> 8) & 0xFF), unsigned((unique >> 16) & 0xFF),
                unsigned((unique >> 24) & 0xFF), unsigned((unique >> 32) & 0xFF), unsigned((unique >> 40) & 0xFF),
                unsigned((unique >> 48) & 0xFF), unsigned((unique >> 56) & 0xFF));
  std::string narrow(text);
  return std::u16string(narrow.begin(), narrow.end());
}

void SetDword(const std::u16string& path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool GetDword(const std::u16string& path, const char16_t* name, DWORD* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof(*value);
  const bool ok = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                  type == REG_DWORD;
  RegCloseKey(key);
  return ok;
}

void DeleteValue(const std::u16string& path, const char16_t* name) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, name), ERROR_SUCCESS);
  RegCloseKey(key);
}

void DeleteTree(const std::u16string& path) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()); }

class UnitsOnMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(); }
  void TearDown() override { Shutdown(); }
  void Boot() { fMachine = std::make_unique<pnp_test::PnpMachine>(false, false); }
  // The units leave and their removal runs to its end (the control device
  // waits a second of the machine clock after the last one) before the
  // driver is unloaded, however slow the machine is.
  void Shutdown() {
    zarnfw::DestroyApiSession();
    for (uint32_t slot : fSlots) fMachine->Hardware().Pull(slot);
    fSlots.clear();
    EXPECT_TRUE(SettleUntil([&] { return fMachine->EnabledInterfaces(FunctionalDeviceBase::kDeviceInterface).empty(); }));
    Settle();
    fMachine.reset();
  }

  uint32_t Plug(const std::string& line) {
    const uint32_t slot = fMachine->Plug(line);
    if (slot) fSlots.push_back(slot);
    return slot;
  }
  void Pull(uint32_t slot) {
    fMachine->Pull(slot);
    fSlots.erase(std::remove(fSlots.begin(), fSlots.end(), slot), fSlots.end());
  }
  void Settle() {
    // What the units sent reaches the driver, and what the driver's work
    // sent reaches the units.
    fMachine->Buses().Settle1394();
    fMachine->Settle();
    fMachine->Buses().Settle1394();
  }
  // Looks that wait on the machine take as many settles as the machine's
  // load asks, up to 60 s of real time.
  static std::chrono::steady_clock::time_point Deadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(60);
  }
  static bool BeforeDeadline(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() < end; }
  // Settles until the condition holds (the host's own worker, loading and
  // saving preferences in the registry, holds the API mutex a while),
  // giving up at the deadline.
  bool SettleUntil(const std::function<bool()>& condition) {
    const auto end = Deadline();
    while (!condition()) {
      if (!BeforeDeadline(end)) return false;
      Settle();
      std::this_thread::yield();
    }
    return true;
  }
  // The host has loaded the unit's preferences and saved them again (its
  // own values appear in the device key).
  bool WaitForPrefsCycle(const std::u16string& key) {
    return SettleUntil([&] {
      DWORD value = 0;
      return GetDword(key, u"OpticalSource", &value);
    });
  }
  // A call that waits on the machine clock (a clock change's settling
  // time) runs on a thread of its own while the clock moves on.
  void WhileSettling(const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread caller([&] {
      call();
      done = true;
    });
    while (!done) Settle();
    caller.join();
    Settle();
  }
  template <class Unit>
  Unit* UnitAt(uint32_t slot) {
    return dynamic_cast<Unit*>(fMachine->Hardware().Find(slot).get());
  }
  DriverHoster* Host() {
    StatusBlock s{};
    return DriverHoster::Instance(&s);
  }
  // The devices the client lists, by name.
  std::map<std::string, uint64_t> Devices() {
    std::map<std::string, uint64_t> out;
    for (uint32_t i = 0; i < 8; ++i) {
      StatusBlock s{};
      uint64_t id = 0;
      zarnfw::GetDeviceIdAtIndex(&s, &id, sizeof(id), i);
      if (s.code != 0 || id == 0) break;
      // A unit being pulled can leave the list between the two calls: it
      // is listed no more.
      StatusBlock named{};
      WCHAR text[64] = {};
      zarnfw::GetDeviceInfoString(&named, id, 0, text, 64);
      if (named.code == 0) out[Narrow(Text(text))] = id;
    }
    return out;
  }
  uint64_t OnlyDevice() {
    const auto devices = Devices();
    EXPECT_EQ(devices.size(), 1u);
    return devices.empty() ? 0 : devices.begin()->second;
  }
  FWAudioDevice* Device(uint64_t id) { return static_cast<FWAudioDevice*>(Host()->FindDevice(id)); }
  std::u16string Info(uint64_t id, uint32_t kind) {
    StatusBlock s{};
    WCHAR text[64] = {};
    zarnfw::GetDeviceInfoString(&s, id, kind, text, 64);
    EXPECT_EQ(s.code, 0u);
    return Text(text);
  }
  // The clock sources the client is offered, by name.
  std::vector<std::string> ClockSourceNames(std::vector<uint32_t>* codes = nullptr) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 32; ++i) {
      StatusBlock s{};
      const uint32_t code = zarnfw::GetClockSourceAtIndex(&s, i);
      if (code == 0 || (i > 0 && codes && !codes->empty() && code == codes->front())) break;
      WCHAR text[64] = {};
      zarnfw::GetClockSourceName(&s, code, text, 64);
      names.push_back(Narrow(Text(text)));
      if (codes) codes->push_back(code);
    }
    return names;
  }
  uint32_t ClockCode(const std::string& name) {
    std::vector<uint32_t> codes;
    const auto names = ClockSourceNames(&codes);
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return codes[i];
    ADD_FAILURE() << "no clock source " << name;
    return 0;
  }
  std::string ChannelName(bool input, uint32_t code) {
    StatusBlock s{};
    WCHAR text[64] = {};
    if (input) zarnfw::GetInputChannelName(&s, code, text, 64);
    else zarnfw::GetOutputChannelName(&s, code, text, 64);
    return Narrow(Text(text));
  }

  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<pnp_test::PnpMachine> fMachine;
  std::vector<uint32_t> fSlots;
};

TEST_F(UnitsOnMachineTest, ATavrikAndTwoKeldorsAreListedByNameNumberedInUniqueIdOrder) {
  ASSERT_NE(Plug(kTavrikLine), 0u);
  ASSERT_NE(Plug("firewire K1 product=2 unique=0x5A524E0000020009"), 0u);
  ASSERT_NE(Plug("firewire K2 product=2 unique=0x5A524E0000020002"), 0u);
  const auto devices = Devices();
  std::string names;
  for (const auto& d : devices) names += d.first + ";";
  ASSERT_EQ(devices.size(), 3u) << names;
  ASSERT_TRUE(devices.count("Tavrik") && devices.count("Keldor #1") && devices.count("Keldor #2")) << names;
  // The lower unique id is the first Keldor; kind 3 is the unique id's
  // low word in decimal.
  EXPECT_EQ(Narrow(Info(devices.at("Keldor #1"), 3)), std::to_string(kKeldorLow & 0xFFFFFFFF));
  EXPECT_EQ(Narrow(Info(devices.at("Keldor #2"), 3)), std::to_string(kKeldorHigh & 0xFFFFFFFF));
  EXPECT_EQ(Narrow(Info(devices.at("Tavrik"), 3)), std::to_string(kTavrikUnique & 0xFFFFFFFF));
  // Key 0x17 = 0x123605 is the quadlet 0x01236005: version 1.23, beta 5.
  EXPECT_EQ(Narrow(Info(devices.at("Tavrik"), 1)), "1.23b5");
  StatusBlock s{};
  EXPECT_EQ(zarnfw::GetDeviceModel(&s, devices.at("Tavrik")), 0u);
  EXPECT_EQ(zarnfw::GetDeviceModel(&s, devices.at("Keldor #2")), 1u);
  // A kind the device does not know is refused.
  WCHAR text[8] = {};
  zarnfw::GetDeviceInfoString(&s, devices.at("Tavrik"), 4, text, 8);
  EXPECT_EQ(s.code, 11u);
}

TEST_F(UnitsOnMachineTest, TheTavriksChannelsAndClockSourcesFollowItsOpticalInput) {
  ASSERT_NE(Plug(kTavrikLine), 0u);
  const uint64_t id = OnlyDevice();
  StatusBlock s{};
  EXPECT_EQ(zarnfw::GetInputChannelCount(&s), 10u);
  // Without ADAT, index 8 is the digital pair's first code; code 12 is no
  // channel.
  EXPECT_EQ(zarnfw::GetInputChannelCode(&s, 8) & 0xFF, 16u);
  uint32_t flag = 7;
  EXPECT_EQ(zarnfw::GetInputChannelIndex(&s, 12, &flag), 0u);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(ChannelName(true, 16), "S/PDIF");

  zarnfw::SetOpticalSource(&s, id, 2, 0);
  ASSERT_EQ(s.code, 0u);
  EXPECT_EQ(zarnfw::GetInputChannelCount(&s), 10u);
  EXPECT_EQ(zarnfw::GetInputChannelCode(&s, 8) & 0xFF, 16u);
  EXPECT_EQ(zarnfw::GetInputChannelCode(&s, 9) & 0xFF, 17u);
  EXPECT_EQ(ChannelName(true, zarnfw::GetInputChannelCode(&s, 8)), "TOSLINK");
  EXPECT_EQ(ChannelName(true, zarnfw::GetInputChannelCode(&s, 9)), "TOSLINK");
  EXPECT_EQ(ChannelName(true, zarnfw::GetInputChannelCode(&s, 0)), "Analog");
  EXPECT_EQ(ClockSourceNames(), (std::vector<std::string>{"Internal", "SMPTE", "TOSLINK", "ADAT 9-Pin"}));
  // The unit was told of its optical input: bit 15 of its configuration
  // word, which lives in the control quadlet.
  auto* unit = UnitAt<hardware::TavrikUnit>(1);
  ASSERT_NE(unit, nullptr);
  EXPECT_NE(unit->ConfigWord() & 0x8000, 0u);

  zarnfw::SetOpticalSource(&s, id, 1, 0);
  ASSERT_EQ(s.code, 0u);
  EXPECT_EQ(zarnfw::GetInputChannelCount(&s), 18u);
  EXPECT_EQ(ChannelName(true, zarnfw::GetInputChannelCode(&s, 8)), "ADAT");
  EXPECT_EQ(zarnfw::GetInputChannelKind(&s, zarnfw::GetInputChannelCode(&s, 8)), 8u);
  EXPECT_EQ(ClockSourceNames(),
            (std::vector<std::string>{"Internal", "SMPTE", "S/PDIF", "ADAT 9-Pin", "ADAT Optical"}));
}

TEST_F(UnitsOnMachineTest, AMonitorPairAlreadyInForceSendsTheTavrikNothing) {
  const uint32_t slot = Plug(kTavrikLine);
  const uint64_t id = OnlyDevice();
  auto* unit = UnitAt<hardware::TavrikUnit>(slot);
  ASSERT_NE(unit, nullptr);
  StatusBlock s{};
  zarnfw::SetMonitorInput(&s, id, 2, 5, 1);
  ASSERT_EQ(s.code, 0u);
  Settle();
  const auto writes = unit->WritesTo(hardware::FireWireUnit::kControlQuadlet);
  ASSERT_FALSE(writes.empty());
  // Left in bits 8-10, right in bits 11-13, bit 6 clear while on.
  EXPECT_EQ(writes.back() & 0x3F40, (5u << 11) | (2u << 8));
  uint32_t left = 0, right = 0, state = 0;
  zarnfw::GetMonitorInput(&s, id, &left, &right, &state);
  EXPECT_EQ(left & 0xFF, 2u);
  EXPECT_EQ(right & 0xFF, 5u);
  EXPECT_EQ(state, 1u);
  zarnfw::SetMonitorInput(&s, id, 2, 5, 1);
  Settle();
  EXPECT_EQ(unit->WritesTo(hardware::FireWireUnit::kControlQuadlet).size(), writes.size());
}

TEST_F(UnitsOnMachineTest, KeldorOptionsShapeItsClockSources) {
  ASSERT_NE(Plug(kKeldorLine), 0u);
  const uint64_t id = OnlyDevice();
  StatusBlock s{};
  EXPECT_EQ(ClockSourceNames(),
            (std::vector<std::string>{"Internal", "SMPTE", "AES/EBU", "Word Clock In", "ADAT 9-Pin"}));
  WCHAR text[64] = {};
  zarnfw::GetNthOptionName(&s, id, 0, text, 64);
  EXPECT_EQ(Narrow(Text(text)), "Sample Rate Conversion");
  zarnfw::SetNthOption(&s, id, 0, 1);
  ASSERT_EQ(s.code, 0u);
  zarnfw::GetNthOptionChoiceName(&s, id, 0, zarnfw::GetNthOption(&s, id, 0), text, 64);
  EXPECT_EQ(Narrow(Text(text)), "AES In");
  EXPECT_EQ(ClockSourceNames(), (std::vector<std::string>{"Internal", "AES/EBU", "Word Clock In", "ADAT 9-Pin"}));
  zarnfw::SetOpticalSource(&s, id, 1, 0);
  ASSERT_EQ(s.code, 0u);
  EXPECT_EQ(ClockSourceNames(),
            (std::vector<std::string>{"Internal", "AES/EBU", "Word Clock In", "ADAT 9-Pin", "ADAT Optical"}));
  // An option past the rows in force is refused.
  zarnfw::SetNthOption(&s, id, 5, 0);
  EXPECT_EQ(s.code, 11u);
  s = {};
  // At the doubled rate the sixth row appears, and the doubling choice
  // reads as a halving one.
  zarnfw::SetOpticalSource(&s, id, 0, 0);
  WhileSettling([&] { zarnfw::SetSampleRate(&s, 96000, 0); });
  ASSERT_EQ(s.code, 0u);
  ASSERT_EQ(Device(id)->RateMultiplier(), 2u);
  zarnfw::GetNthOptionChoiceName(&s, id, 0, 3, text, 64);
  EXPECT_EQ(Narrow(Text(text)), "AES Out / 2");
  zarnfw::GetNthOptionName(&s, id, 5, text, 64);
  EXPECT_EQ(Narrow(Text(text)), "Word Out");
}

TEST_F(UnitsOnMachineTest, TheKeldorFollowsAMeasuredWordClockAtTheDoubledRate) {
  const uint32_t slot = Plug(kKeldorLine);
  auto* unit = UnitAt<hardware::KeldorUnit>(slot);
  ASSERT_NE(unit, nullptr);
  (void)OnlyDevice();
  StatusBlock s{};
  const uint32_t wordClock = ClockCode("Word Clock In");
  WhileSettling([&] { zarnfw::SetClockSource(&s, wordClock); });
  ASSERT_EQ(s.code, 0u);
  Settle();
  EXPECT_EQ(unit->ClockMode(), hardware::KeldorUnit::kClockExternal);
  const size_t before = unit->WritesTo(hardware::FireWireUnit::kConfigWord).size();
  ASSERT_GT(before, 0u);
  EXPECT_EQ(unit->ConfigWord() & kHighRateBit, 0u);
  // Status flag bit 4 asks the driver to measure. 20000 lies between the
  // two bounds: the decision stays and nothing is sent.
  unit->SetWordClockPeriod(20000);
  ASSERT_TRUE(unit->SendStatusQuadlet(0x10FFFFFFu));
  Settle();
  EXPECT_EQ(unit->WritesTo(hardware::FireWireUnit::kConfigWord).size(), before);
  // 18000: a doubled word clock; the unit is clocked again with bit 26.
  unit->SetWordClockPeriod(18000);
  ASSERT_TRUE(unit->SendStatusQuadlet(0x10FFFFFFu));
  Settle();

  const auto writes = unit->WritesTo(hardware::FireWireUnit::kConfigWord);
  ASSERT_GT(writes.size(), before);
  EXPECT_NE(writes.back() & kHighRateBit, 0u);
  EXPECT_EQ(writes.back() & 7u, 4u);  // still on the word clock
}

TEST_F(UnitsOnMachineTest, TheKeldorFallsBackToItsInternalClockWhileTheOpticalInputIsQuiet) {
  const uint32_t slot = Plug(kKeldorLine);
  auto* unit = UnitAt<hardware::KeldorUnit>(slot);
  ASSERT_NE(unit, nullptr);
  (void)OnlyDevice();
  StatusBlock s{};
  // The machine clock moves on while the host settles: the check on its
  // two-second timer runs each time.
  unit->SetOpticalLevel(110);
  const uint32_t aes = ClockCode("AES/EBU");
  WhileSettling([&] { zarnfw::SetClockSource(&s, aes); });
  ASSERT_EQ(s.code, 0u);
  EXPECT_EQ(unit->ConfigWord() & 7, 2u);
  const uint32_t rate = (unit->ConfigWord() >> 3) & 3;
  // Below 110 the unit runs on its own clock at 48 kHz.
  unit->SetOpticalLevel(100);
  EXPECT_TRUE(SettleUntil([&] { return (unit->ConfigWord() & 0x1F) == (0u | (1u << 3)); }))
      << std::hex << unit->ConfigWord();
  // It stays there while the level stays low.
  const size_t writes = unit->WritesTo(hardware::FireWireUnit::kConfigWord).size();
  platform::Clock::Advance(4000 * platform::kTicksPerMillisecond);
  Settle();
  EXPECT_EQ(unit->ConfigWord() & 0x1F, 0u | (1u << 3));
  EXPECT_EQ(unit->WritesTo(hardware::FireWireUnit::kConfigWord).size(), writes);
  // 110 counts as a signal again: back on the AES/EBU input at its rate.
  unit->SetOpticalLevel(110);
  EXPECT_TRUE(SettleUntil([&] { return (unit->ConfigWord() & 0x1F) == (2u | (rate << 3)); }))
      << std::hex << unit->ConfigWord();
}

TEST_F(UnitsOnMachineTest, PreferencesInTheMachinesHiveAreReadAsTheDeviceExpects) {
  const std::u16string key = DeviceKeyPath(0, kTavrikUnique);
  SetDword(key, u"MonitorConfig", 0xFFFFFFFFu);
  SetDword(key, u"SlaveClock", 7);
  SetDword(key, u"Pairing", 0x9);
  SetDword(key + u"\\Talkback", u"TalkbackDimLevel", 0);
  SetDword(key + u"\\Talkback", u"ListenbackDimLevel", 0);
  // A "Stereo" subkey without balance values, one width and one flag.
  SetDword(key + u"\\Stereo", u"Width 03 02", 20);
  SetDword(key + u"\\Stereo", u"Flags 03 02", 1);
  ASSERT_NE(Plug(kTavrikLine), 0u);
  const uint64_t id = OnlyDevice();
  FWAudioDevice* device = Device(id);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(WaitForPrefsCycle(key));
  EXPECT_EQ(device->MonitorWord(0), 0x103F40u);
  EXPECT_EQ(device->GetClockChoice(), 7u);
  EXPECT_EQ(device->Pairing(), 0x9u);
  ASSERT_NE(device->GetTalkbackConfig(), nullptr);
  EXPECT_EQ(device->GetTalkbackConfig()->GetTalkbackDimLevel(), 1u);
  EXPECT_EQ(device->GetTalkbackConfig()->GetListenbackDimLevel(), 128u);
  EXPECT_EQ(device->Balance(0, 0), 64);
  EXPECT_EQ(device->Balance(2, 3), 64);
  EXPECT_EQ(device->Width(2, 3), 20);
  EXPECT_EQ(device->Width(2, 4), 64);
  EXPECT_EQ(device->Flags(2, 3), 1);

  // Pairing written by a save is read back after a restart.
  DeleteTree(key);
  StatusBlock s{};
  zarnfw::SaveDriverPrefs(&s);
  ASSERT_EQ(s.code, 0u);
  DWORD stored = 0;
  ASSERT_TRUE(GetDword(key, u"Pairing", &stored));
  EXPECT_EQ(stored, 0x9u);
  // The next cycle is seen by the host's own value coming back.
  DeleteValue(key, u"OpticalSource");
  Shutdown();
  Boot();
  ASSERT_NE(Plug(kTavrikLine), 0u);
  ASSERT_TRUE(WaitForPrefsCycle(key));
  device = Device(OnlyDevice());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Pairing(), 0x9u);
  EXPECT_EQ(device->Width(2, 3), 20);
  EXPECT_EQ(device->GetClockChoice(), 7u);
}

// The host unbinds a unit's device when its driver model goes and binds it
// again when the unit returns; in between the device alone holds the
// unit's per-channel settings, which reach the returning model without the
// registry. (The host deletes a device left without a model at its next
// list rebuild unless a client has buffers mapped; this drives the unbind
// and the rebind the host makes.)

// The mixer image holds the stored settings the tests begin with: input 5
// of mix 1 at balance 10, width 99 and flag 1, and the pairing word 0x4.
void ExpectTheSettingsSetBefore(const uint8_t* image) {
  const uint8_t* entry = image + 268 * 1 + 8 * 5;
  EXPECT_EQ(entry[4], 10);
  EXPECT_EQ(entry[5], 99);
  EXPECT_EQ(entry[6] & 1, 1);
  uint32_t pairing = 0;
  std::memcpy(&pairing, image + 4292, 4);
  EXPECT_EQ(pairing, 0x4u);
}

TEST_F(UnitsOnMachineTest, AUnitThatLeavesAndComesBackGetsItsMixerSettingsWithoutTheRegistry) {
  const std::u16string key = DeviceKeyPath(1, kKeldorLow);
  SetDword(key + u"\\Stereo", u"Balance 05 01", 10);
  SetDword(key + u"\\Stereo", u"Width 05 01", 99);
  SetDword(key + u"\\Stereo", u"Flags 05 01", 1);
  SetDword(key, u"Pairing", 0x4);
  ASSERT_NE(Plug(kKeldorLine), 0u);
  ASSERT_TRUE(WaitForPrefsCycle(key));
  const uint64_t id = OnlyDevice();
  FWAudioDevice* device = Device(id);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->Balance(1, 5), 10);
  auto* model = dynamic_cast<Driver*>(device->GetDriver());
  ASSERT_NE(model, nullptr);
  uint8_t image[4468] = {};

  // The unit leaves: the device lets its model go and keeps the settings.
  DeleteTree(key);
  Host()->RemoveDevice(device);
  ASSERT_EQ(Device(id), device);
  EXPECT_FALSE(device->HasDriverModel());
  EXPECT_EQ(model->GetAudioDevice(), nullptr);
  // The model forgets what it had.
  const uint8_t zero[4468] = {};
  model->CopyMixerState(zero);
  model->GetMixerState(image);
  ASSERT_EQ(image[268 * 1 + 8 * 5 + 4], 0);

  // It returns: the model holds them again.
  Host()->AddDevice(model, kKeldorLow, 1);
  ASSERT_EQ(Device(id), device);
  ASSERT_TRUE(device->HasDriverModel());
  model->GetMixerState(image);
  ExpectTheSettingsSetBefore(image);
  Settle();
}

}  // namespace

namespace {

// A unit pulled from the bus and plugged back while a program's client
// holds the shared buffers: the host keeps the unit's device meanwhile, and
// the balance, width, flags and pairing it held reach the returning unit's
// new model when it is bound, before any preferences are read (the
// registry has none by then).
TEST_F(UnitsOnMachineTest, AUnitPulledAndPluggedBackGetsItsMixerSettingsWithoutTheRegistry) {
  const std::u16string key = DeviceKeyPath(0, kTavrikUnique);
  SetDword(key + u"\\Stereo", u"Balance 05 01", 10);
  SetDword(key + u"\\Stereo", u"Width 05 01", 99);
  SetDword(key + u"\\Stereo", u"Flags 05 01", 1);
  SetDword(key, u"Pairing", 0x4);
  uint32_t slot = Plug(kTavrikLine);
  ASSERT_NE(slot, 0u);
  ASSERT_TRUE(WaitForPrefsCycle(key));
  const uint64_t id = OnlyDevice();
  FWAudioDevice* device = Device(id);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->Balance(1, 5), 10);

  StatusBlock s{};
  const uint32_t client = zarnfw::RegisterClient(&s, 1, ClientTarget{});
  ASSERT_NE(client, 0u) << s.text;
  WhileSettling([&] { zarnfw::StartClientAudio(&s, client); });
  ASSERT_EQ(s.code, 0u) << s.text;
  zarnfw::MapClientBuffers(&s, client);
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_EQ(zarnfw::AreClientBuffersUnmapped(&s), 0u);

  // The unit's start binds the model on a system thread under the API
  // mutex: the test looks at the device under that mutex too, as the
  // numbered operations do.
  auto underApi = [&](const std::function<void()>& look) {
    PKMUTEX api = DriverHoster::Existing()->ApiMutex();
    KeWaitForSingleObject(api, Executive, KernelMode, FALSE, nullptr);
    look();
    KeReleaseMutex(api, FALSE);
  };
  auto bound = [&] {
    bool has = false;
    underApi([&] { has = device->HasDriverModel(); });
    return has;
  };
  DeleteTree(key);
  Pull(slot);
  ASSERT_EQ(Device(id), device) << "kept while a client has the buffers mapped";
  EXPECT_FALSE(bound());

  // The unit returns; the machine clock moves a millisecond at a time until
  // its new model is bound, well before the host's settle timer.
  hardware::MachineDescription d;
  std::string error;
  ASSERT_TRUE(hardware::MachineDescription::Parse(kTavrikLine, &d, &error)) << error;
  slot = fMachine->Hardware().Plug(hardware::MakeUnit(d.units[0]));
  ASSERT_NE(slot, 0u);
  fSlots.push_back(slot);
  for (int ms = 0; ms < 5000 && !bound(); ++ms) {
    fMachine->Buses().Settle1394();
    platform::wdm::SettleKernel(true, 20);
    if (!bound()) platform::Clock::Advance(platform::kTicksPerMillisecond);
  }
  ASSERT_TRUE(bound());
  EXPECT_EQ(Device(id), device);
  uint8_t image[4468] = {};
  Driver* model = nullptr;
  underApi([&] {
    model = dynamic_cast<Driver*>(device->GetDriver());
    if (model) model->GetMixerState(image);
  });
  ASSERT_NE(model, nullptr);
  ExpectTheSettingsSetBefore(image);
  DWORD stored = 0;
  EXPECT_FALSE(GetDword(key + u"\\Stereo", u"Balance 05 01", &stored)) << "not from the registry";

  WhileSettling([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  });
}

// A Plenn16 (product 57) on either bus is listed with its channel table:
// at the single rate with optical bank A's input in ADAT mode, 22 inputs
// in 24 stream slots over FireWire, 28 over USB.
TEST_F(UnitsOnMachineTest, APlenn16IsListedWithItsChannelTableOnEitherBus) {
  const struct {
    const char* line;
    uint32_t slots;
  } cases[] = {{"firewire Plenn16 product=57 unique=0x5A524E0000390001", 24},
               {"usb Plenn16 product=57 unique=0x5A524E0000390002", 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const uint32_t slot = Plug(c.line);
    ASSERT_NE(slot, 0u);
    ASSERT_TRUE(SettleUntil([&] { return Devices().count("Plenn16") == 1; }));
    const uint64_t id = Devices().at("Plenn16");
    StatusBlock s{};
    EXPECT_EQ(zarnfw::GetDeviceModel(&s, id), 22u);
    zarnfw::SetBankMode(&s, id, 1, 0, 1);
    ASSERT_EQ(s.code, 0u);
    EXPECT_EQ(zarnfw::GetBankMode(&s, id, 1, 0), 1u);
    EXPECT_EQ(zarnfw::GetMainConfigWord(&s, id) & 0x10001, 1u);
    EXPECT_EQ(zarnfw::GetInputChannelCount(&s), 22u);
    EXPECT_EQ(ChannelName(true, zarnfw::GetInputChannelCode(&s, 0)), "Mic");
    EXPECT_EQ(ChannelName(true, zarnfw::GetInputChannelCode(&s, 21)), "ADAT Optical");
    EXPECT_EQ(zarnfw::GetInputChannelKind(&s, zarnfw::GetInputChannelCode(&s, 21)), 8u);
    ASSERT_NE(Device(id), nullptr);
    EXPECT_EQ(Device(id)->InputSlots(), c.slots);
    EXPECT_EQ(ClockSourceNames(), (std::vector<std::string>{"Internal", "SMPTE", "ADAT Optical"}));
    Pull(slot);
    ASSERT_TRUE(SettleUntil([&] { return Devices().empty(); }));
  }
}

// The older DSP units and the updater on the booted machine: each product
// is listed through the client library by its device name with its model
// code and channel count. The host loads a mixer unit's preferences while
// it waits on the machine clock for the mixer image, holding the API
// mutex: the client's calls run while the clock moves on.
TEST_F(UnitsOnMachineTest, TheOlderDspUnitsTheQuivensAndTheUpdaterAreListedByName) {
  const struct {
    const char* line;
    const char* name;
    uint32_t model;
    uint32_t inputs;
  } cases[] = {
      {"firewire Tavrikmk2 product=3 unique=0x5A524E0000030001", "TavrikmkII", 2, 14},
      {"firewire KeldorHD product=5 unique=0x5A524E0000050001", "KeldorHD", 3, 12},
      {"firewire Ostrel product=9 unique=0x5A524E0000090001", "Ostrel", 4, 14},
      {"firewire Updater product=4 unique=0x5A524E0000040001", "Updater", 5, 0},
      {"firewire Vindle product=13 unique=0x5A524E00000D0001", "Vindle", 7, 12},
      {"firewire Sollen8 product=15 unique=0x5A524E00000F0001", "Sollen8", 8, 10},
      {"firewire Lorvak product=51 unique=0x5A524E0000330001", "Lorvak", 6, 8},
      {"firewire Sollen4 product=69 unique=0x5A524E0000450001", "Sollen4", 21, 8},
      {"usb Sollen8USB product=87 unique=0x5A524E0000570001", "Sollen8 USB", 9, 10},
      {"firewire Quiven3 product=17 unique=0x5A524E0000110001", "Quiven3", 10, 32},
      {"firewire Quiven4 product=33 unique=0x5A524E0000210001", "Quiven4", 11, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const uint32_t slot = Plug(c.line);
    ASSERT_NE(slot, 0u);
    std::map<std::string, uint64_t> devices;
    for (const auto end = Deadline(); BeforeDeadline(end) && !devices.count(c.name);) WhileSettling([&] { devices = Devices(); });
    ASSERT_EQ(devices.count(c.name), 1u);
    const uint64_t id = devices.at(c.name);
    uint32_t model = 0, inputs = 0;
    WhileSettling([&] {
      StatusBlock s{};
      model = zarnfw::GetDeviceModel(&s, id);
      inputs = zarnfw::GetInputChannelCount(&s);
    });
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(inputs, c.inputs);
    Pull(slot);
    for (const auto end = Deadline(); BeforeDeadline(end) && !devices.empty();) WhileSettling([&] { devices = Devices(); });
    ASSERT_TRUE(devices.empty());
  }
}

// A Tavrikmk2 on the booted machine: a mixer level the client sets for
// input 2 of mix 1 reaches the unit's mix-entry register 0x4000 + 256 + 8
// and mix 1's fader its output register 0x0C24 once the mixer is
// committed.
TEST_F(UnitsOnMachineTest, ATavrikmk2MixLevelAndFaderReachTheirRegisters) {
  const uint32_t slot = Plug("firewire Tavrikmk2 product=3 unique=0x5A524E0000030001");
  ASSERT_NE(slot, 0u);
  std::map<std::string, uint64_t> devices;
  for (const auto end = Deadline(); BeforeDeadline(end) && !devices.count("TavrikmkII");) WhileSettling([&] { devices = Devices(); });
  ASSERT_EQ(devices.count("TavrikmkII"), 1u);
  const uint64_t id = devices.at("TavrikmkII");
  auto* unit = UnitAt<hardware::FireWireUnit>(slot);
  ASSERT_NE(unit, nullptr);
  // Two equal reads of the mixer state validate the image for setters.
  for (int tries = 0; tries < 50; ++tries) {
    std::vector<uint8_t> first(4468), second(4468);
    WhileSettling([&] {
      StatusBlock s{};
      zarnfw::GetMixerState(&s, id, first.data());
      zarnfw::GetMixerState(&s, id, second.data());
    });
    if (first == second) break;
  }
  unit->ClearAccesses();
  WhileSettling([&] {
    StatusBlock s{};
    zarnfw::SetMixInputLevel(&s, id, 1, 2, 0x2000);
    EXPECT_EQ(s.code, 0u);
    zarnfw::SetMixFader(&s, id, 1, 0x4000);
    EXPECT_EQ(s.code, 0u);
    zarnfw::CommitMixer(&s, id);
    EXPECT_EQ(s.code, 0u);
  });
  ASSERT_TRUE(SettleUntil([&] { return !unit->WritesTo(0x0C24).empty(); }));
  // The entry: 0xC3000000 | flags << 16 | pan << 8 | level >> 8.
  EXPECT_EQ(unit->WritesTo(0x4000 + 256 + 8), (std::vector<uint32_t>{0xC3000020u}));
  // No other entry changed.
  EXPECT_TRUE(unit->WritesTo(0x4000 + 256 + 4).empty());
  EXPECT_TRUE(unit->WritesTo(0x4000 + 8).empty());
  // The mix output: 0x03000000 | output code << 8 | fader >> 8.
  const std::vector<uint32_t> outputs = unit->WritesTo(0x0C24);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0] & 0xFF0000FFu, 0x03000040u);
  EXPECT_TRUE(unit->WritesTo(0x0C20).empty());
  // The host saves and loads the unit's preferences after the change,
  // waiting on the machine clock: the unit leaves while the clock moves.
  // Only the ids are asked for: a unit on its way out has no info string.
  Pull(slot);
  bool listed = true;
  for (const auto end = Deadline(); BeforeDeadline(end) && listed;)
    WhileSettling([&] {
      StatusBlock s{};
      uint64_t first = 0;
      zarnfw::GetDeviceIdAtIndex(&s, &first, sizeof(first), 0);
      listed = s.code == 0 && first != 0;
    });
  EXPECT_FALSE(listed);
}

// A Tavrikmk2's hardware presets through the client library: a recall
// writes (index & 0xF) | 0x01000000 to the unit's preset command 0x0C50;
// an information block is the four quadlets at 0x5000 + 16 x index; a
// store (through the host's operation) writes the name and then the
// command; an index past the sixteen presets reaches nothing.
TEST_F(UnitsOnMachineTest, ATavrikmk2RecallsAndStoresPresetsAndReadsItsInformationBlocks) {
  const uint32_t slot = Plug("firewire Tavrikmk2 product=3 unique=0x5A524E0000030001");
  ASSERT_NE(slot, 0u);
  std::map<std::string, uint64_t> devices;
  for (const auto end = Deadline(); BeforeDeadline(end) && !devices.count("TavrikmkII");) WhileSettling([&] { devices = Devices(); });
  ASSERT_EQ(devices.count("TavrikmkII"), 1u);
  const uint64_t id = devices.at("TavrikmkII");
  auto* unit = UnitAt<hardware::FireWireUnit>(slot);
  ASSERT_NE(unit, nullptr);
  // "Vocal Booth 2" as big-endian quadlets, blank-padded, in block 2.
  const char name[17] = "Vocal Booth 2   ";
  for (uint32_t q = 0; q < 4; ++q) {
    const uint32_t word = uint32_t(uint8_t(name[4 * q])) << 24 | uint32_t(uint8_t(name[4 * q + 1])) << 16 |
                          uint32_t(uint8_t(name[4 * q + 2])) << 8 | uint8_t(name[4 * q + 3]);
    unit->SetRegister(0x5000 + 16 * 2 + 4 * q, word);
  }
  unit->ClearAccesses();
  uint8_t block[16] = {};
  uint8_t past[16] = {};
  uint32_t answer = 0, pastAnswer = 1;
  WhileSettling([&] {
    StatusBlock s{};
    zarnfw::RecallHardwarePreset(&s, id, 3);
    EXPECT_EQ(s.code, 0u);
    zarnfw::RecallHardwarePreset(&s, id, 16);
    answer = zarnfw::ReadDeviceInfoBlock(&s, id, 2, block, sizeof block);
    pastAnswer = zarnfw::ReadDeviceInfoBlock(&s, id, 16, past, sizeof past);
  });
  Settle();
  EXPECT_EQ(unit->WritesTo(0x0C50), (std::vector<uint32_t>{0x01000003u}));
  EXPECT_NE(answer, 0u);
  // The block holds the quadlets as they travelled (big-endian), as the
  // info text is read from it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 16), name);
  EXPECT_EQ(pastAnswer, 0u);
  uint32_t pastReads = 0;
  for (const auto& a : unit->Accesses())
    if (!a.write && a.offset >= 0x5000 + 16 * 16 && a.offset < 0x5000 + 16 * 17) ++pastReads;
  EXPECT_EQ(pastReads, 0u);
  // Storing preset 2 under a name: the name's 16 characters (blank-padded)
  // as big-endian quadlets to 0x0C40-0x0C4C, then (2 & 0xF) | 0x02000000
  // to the preset command; an index past the sixteen writes nothing.
  unit->ClearAccesses();
  const char16_t store[] = u"My Mix";
  WhileSettling([&] {
    StatusBlock s{};
    Host()->StoreHardwarePreset(&s, id, 2, reinterpret_cast<uintptr_t>(store), 7);
    EXPECT_EQ(s.code, 0u);
    Host()->StoreHardwarePreset(&s, id, 16, reinterpret_cast<uintptr_t>(store), 7);
  });
  Settle();
  EXPECT_EQ(unit->WritesTo(0x0C40), (std::vector<uint32_t>{0x4D79204Du}));  // "My M"
  EXPECT_EQ(unit->WritesTo(0x0C44), (std::vector<uint32_t>{0x69782020u}));  // "ix  "
  EXPECT_EQ(unit->WritesTo(0x0C48), (std::vector<uint32_t>{0x20202020u}));
  EXPECT_EQ(unit->WritesTo(0x0C4C), (std::vector<uint32_t>{0x20202020u}));
  EXPECT_EQ(unit->WritesTo(0x0C50), (std::vector<uint32_t>{0x02000002u}));
  Pull(slot);
  bool listed = true;
  for (const auto end = Deadline(); BeforeDeadline(end) && listed;)
    WhileSettling([&] {
      StatusBlock s{};
      uint64_t first = 0;
      zarnfw::GetDeviceIdAtIndex(&s, &first, sizeof(first), 0);
      listed = s.code == 0 && first != 0;
    });
  EXPECT_FALSE(listed);
}

// A Tavrikmk2's boot version: the model unpacks the unit's 0x0B28 (bits
// 20-23, 12-19, 9-11 and 0-7) into the version word the client reads as
// text, as a firmware quadlet 0x01236005 reads 1.23b5.
TEST_F(UnitsOnMachineTest, ATavrikmk2UnpacksItsBootVersion) {
  hardware::MachineDescription d;
  std::string error;
  ASSERT_TRUE(hardware::MachineDescription::Parse("firewire Tavrikmk2 product=3 unique=0x5A524E0000030001", &d,
                                                  &error))
      << error;
  auto made = hardware::MakeUnit(d.units[0]);
  auto* unit = dynamic_cast<hardware::FireWireUnit*>(made.get());
  ASSERT_NE(unit, nullptr);
  // Major 1 (bits 20-23), minor 0x23 (12-19), stage 3 (bits 9-11 as 0x60),
  // build 5 (0-7): the word 0x01236005.
  unit->SetRegister(0x0B28, 0x00123605);
  const uint32_t slot = fMachine->Hardware().Plug(made);
  ASSERT_NE(slot, 0u);
  fSlots.push_back(slot);
  std::map<std::string, uint64_t> devices;
  for (const auto end = Deadline(); BeforeDeadline(end) && !devices.count("TavrikmkII");) WhileSettling([&] { devices = Devices(); });
  ASSERT_EQ(devices.count("TavrikmkII"), 1u);
  const uint64_t id = devices.at("TavrikmkII");
  std::u16string boot;
  WhileSettling([&] { boot = Info(id, 2); });
  EXPECT_EQ(Narrow(boot), "1.23b5");
  Pull(slot);
  bool listed = true;
  for (const auto end = Deadline(); BeforeDeadline(end) && listed;)
    WhileSettling([&] {
      StatusBlock s{};
      uint64_t first = 0;
      zarnfw::GetDeviceIdAtIndex(&s, &first, sizeof(first), 0);
      listed = s.code == 0 && first != 0;
    });
  EXPECT_FALSE(listed);
}

// A Quiven4 on the booted machine: its mixer reaches the client in the
// status blocks' byte stream (a mute pressed on its panel, its faders and
// an entry's balance and width), and a level the client sets for input 2
// of mix 2 is written to the unit's entry table 0xF0004000 + 256 + 8 with
// the unit's own pan.
TEST_F(UnitsOnMachineTest, AQuiven4sMixerComesInItsStatusBlocksAndTakesTheClientsLevels) {
  const uint32_t slot = Plug("firewire Quiven4 product=33 unique=0x5A524E0000210001");
  ASSERT_NE(slot, 0u);
  std::map<std::string, uint64_t> devices;
  for (const auto end = Deadline(); BeforeDeadline(end) && !devices.count("Quiven4");) WhileSettling([&] { devices = Devices(); });
  ASSERT_EQ(devices.count("Quiven4"), 1u);
  const uint64_t id = devices.at("Quiven4");
  auto* unit = UnitAt<hardware::QuivenUnit>(slot);
  ASSERT_NE(unit, nullptr);
  unit->Mixer().PressMute(0, 3);
  const uint8_t balanceWidth[4] = {0xC0, 0x00, 0x30, 0x11};
  ASSERT_EQ(unit->Write(0xF0006000ull + 256 * 5 + 4 * 9, balanceWidth, 4, nullptr), hardware::FireWireUnit::Answer::kNow);
  MixerImage image{};
  auto read = [&] {
    WhileSettling([&] {
      StatusBlock s{};
      zarnfw::GetMixerState(&s, id, &image);
      EXPECT_EQ(s.code, 0u) << s.text;
    });
  };
  // The unit sends a block each millisecond of the machine clock, which a
  // settle alone moves only to the next deadline.
  bool arrived = false;
  for (const auto end = Deadline(); BeforeDeadline(end) && !arrived;) {
    platform::Clock::Advance(5 * platform::kTicksPerMillisecond);
    read();
    arrived = image.valid != 0 && (image.mixes[0].entries[3].bits & 1) != 0 && image.mixes[5].entries[9].width == 0x11;
  }
  ASSERT_TRUE(arrived) << "the unit's byte stream reached the mixer state";
  EXPECT_EQ(image.mixes[5].entries[9].balance, 0x30);
  EXPECT_EQ(image.mixes[15].fader, 0x8000) << "the unit's unity fader";
  EXPECT_EQ(image.mixes[1].entries[2].pan, 64) << "the unit's centre";
  // Two equal reads validate the image for the setters.
  for (int tries = 0; tries < 50; ++tries) {
    MixerImage again{};
    read();
    const MixerImage first = image;
    WhileSettling([&] {
      StatusBlock s{};
      zarnfw::GetMixerState(&s, id, &again);
    });
    if (std::memcmp(&first, &again, sizeof first) == 0) break;
  }
  unit->ClearAccesses();
  WhileSettling([&] {
    StatusBlock s{};
    zarnfw::SetMixInputLevel(&s, id, 1, 2, 0x2000);
    EXPECT_EQ(s.code, 0u);
    zarnfw::CommitMixer(&s, id);
    EXPECT_EQ(s.code, 0u);
  });
  ASSERT_TRUE(SettleUntil([&] { return unit->Mixer().EntryAt(1, 2).level == 0x20; }));
  EXPECT_EQ(unit->WritesTo(0x4000 + 256 + 8), (std::vector<uint32_t>{0xFF004020u}));
  EXPECT_TRUE(unit->WritesTo(0x4000 + 256 + 4).empty()) << "no other entry";
  EXPECT_EQ(unit->Mixer().EntryAt(0, 3).flags & 1, 1) << "the panel's mute stays";
}

}  // namespace
