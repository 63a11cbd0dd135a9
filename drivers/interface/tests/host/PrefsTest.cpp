#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace host_test;

constexpr const char16_t* kPrefs = u"SOFTWARE\\ZARN\\Driver\\FireWire\\Audio\\DriverPrefs";
constexpr const char16_t* kWave = u"System\\CurrentControlSet\\Services\\ZFWAWave64";

std::u16string DeviceKey(const char16_t* guid) {
  return std::u16string(kPrefs) + u"\\Devices\\" + guid;
}

class PrefsTest : public ::testing::Test {
 protected:
  DriverHoster& Host() { return fMachine.Host(); }
  DWORD Stored(const char16_t* name, const char16_t* key = kPrefs) {
    DWORD value = 0xBADBAD;
    EXPECT_TRUE(ReadMachineDword(key, name, &value)) << std::string(name, name + std::char_traits<char16_t>::length(name));
    return value;
  }
  void Load() {
    StatusBlock status{};
    RunOnManualClock([&] { Host().LoadPrefs(&status, true); });
    EXPECT_EQ(status.code, 0u);
  }

  platform::testing::ScopedManualClock fClock;
  HostMachine fMachine;
  ApiClient fClient;
};

TEST_F(PrefsTest, SaveWritesTheGlobalValuesAndOneKeyPerInterface) {
  fClient.Register(1);
  FakeAudioDevice* a = fMachine.Arrive(0x1122334455667788ULL, 12);
  FakeAudioDevice* b = fMachine.Arrive(0x1122334455667799ULL, 12);
  FakeAudioDevice* plain = fMachine.Arrive(0x5, 5);
  a->opticalIn = 1;
  a->opticalOut = 2;
  a->setting = 41;
  b->setting = 42;
  plain->setting = 43;
  fClient.Call(28, Block().U32(48000).U32(0).Done());
  fClient.Call(61, Block().U32(16).U32(0).Done());
  ASSERT_EQ(fClient.Status().code, 0u);
  fClient.Call(24, Block().Done());
  EXPECT_EQ(fClient.Status().code, 0u);

  struct Row {
    const char16_t* name;
    DWORD value;
  };
  const Row rows[] = {
      {u"SelectedWordSource", 0x100}, {u"NominalRateIs48k", 1},   {u"SampleRateMult", 1},
      {u"BufferMult", 16},            {u"PedalEnabled", 0},       {u"PedalDownScanCode", 0},
      {u"PedalDownModifier", 0},      {u"PedalUpScanCode", 0},    {u"PedalUpModifier", 0},
      {u"FrameRate", 3},              {u"FrameFormat", 3},        {u"LastRateFor30FrameFormat", 3},
      {u"FreewheelAddressMsec", 0},   {u"FreewheelClockMsec", 0}, {u"SMPTEGenerationMode", 0},
      {u"SMPTESource", 0},            {u"SMPTEOutputLevel", 0},   {u"SMPTEDestination", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(Stored(row.name), row.value);
  // Two interfaces of one model have keys of their own, named by model
  // code and unique id.
  const std::u16string keyA = DeviceKey(u"{00000000-000C-0000-8877-665544332211}");
  const std::u16string keyB = DeviceKey(u"{00000000-000C-0000-9977-665544332211}");
  EXPECT_EQ(Stored(u"OpticalSource", keyA.c_str()), 1u);
  EXPECT_EQ(Stored(u"OpticalDest", keyA.c_str()), 2u);
  EXPECT_EQ(Stored(u"FakeSetting", keyA.c_str()), 41u);
  EXPECT_EQ(Stored(u"FakeSetting", keyB.c_str()), 42u);
  // Model 5 keeps no key.
  DWORD value = 0;
  EXPECT_FALSE(ReadMachineDword(DeviceKey(u"{00000000-0005-0000-0500-000000000000}").c_str(), u"FakeSetting", &value));
}

TEST_F(PrefsTest, ADeviceErrorWhileSavingIsReportedAndKeepsWhatWasWritten) {
  fClient.Register(1);
  FakeAudioDevice* a = fMachine.Arrive(0x10);
  FakeAudioDevice* b = fMachine.Arrive(0x20);
  a->setting = 7;
  a->failSave = 0;
  b->failSave = 18;
  fClient.Call(24, Block().Done());
  EXPECT_EQ(fClient.Status().code, 18u);
  EXPECT_EQ(std::string(fClient.Status().text).rfind("Error 18 DriverHoster ", 0), 0u);
  EXPECT_EQ(Stored(u"BufferMult"), 32u);
  EXPECT_EQ(Stored(u"FakeSetting", DeviceKey(u"{00000000-000C-0000-1000-000000000000}").c_str()), 7u);
}

// Stored values are checked as they load: a frame rate and format that do
// not go together keep the current pair; an unknown generation mode reads
// as 0; a rate multiplier no device supports falls back to 1 and a buffer
// size the multiplier does not allow to the default (32). Every row starts
// from stored values that are valid and none of the defaults (rate and
// format 2, generation mode 1, multiplier 2, buffer 16), so a value kept,
// mapped or fallen back to shows which it was.
TEST_F(PrefsTest, LoadChecksEveryStoredValue) {
  fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  device->multMask = (1u << 1) | (1u << 2);
  struct Row {
    std::vector<std::pair<const char16_t*, DWORD>> stored;
    uint32_t frameRate, frameFormat, generationMode, sampleRateMult, bufferMult;
  };
  const Row rows[] = {
      {{}, 2, 2, 1, 2, 16},
      {{{u"FrameRate", 2}, {u"FrameFormat", 3}}, 2, 3, 1, 2, 16},
      {{{u"FrameRate", 3}, {u"FrameFormat", 2}}, 2, 2, 1, 2, 16},
      {{{u"FrameRate", 1}, {u"FrameFormat", 1}}, 1, 1, 1, 2, 16},
      {{{u"FrameRate", 4}, {u"FrameFormat", 4}}, 2, 2, 1, 2, 16},
      {{{u"FrameRate", 3}}, 2, 2, 1, 2, 16},
      {{{u"SMPTEGenerationMode", 7}}, 2, 2, 0, 2, 16},
      {{{u"SMPTEGenerationMode", 0}}, 2, 2, 0, 2, 16},
      {{{u"BufferMult", 48}}, 2, 2, 1, 2, 32},
      {{{u"BufferMult", 12}}, 2, 2, 1, 2, 12},
      {{{u"SampleRateMult", 4}}, 2, 2, 1, 1, 16},
      {{{u"SampleRateMult", 1}, {u"BufferMult", 4}}, 2, 2, 1, 1, 4},
      {{{u"SampleRateMult", 2}, {u"BufferMult", 4}}, 2, 2, 1, 2, 32},
      {{{u"SampleRateMult", 2}, {u"BufferMult", 64}}, 2, 2, 1, 2, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(&row - rows);
    // The row's starting values, loaded first.
    WriteMachineDword(kPrefs, u"FrameRate", 2);
    WriteMachineDword(kPrefs, u"FrameFormat", 2);
    WriteMachineDword(kPrefs, u"SMPTEGenerationMode", 1);
    WriteMachineDword(kPrefs, u"SampleRateMult", 2);
    WriteMachineDword(kPrefs, u"BufferMult", 16);
    Load();
    for (const auto& [name, value] : row.stored) WriteMachineDword(kPrefs, name, value);
    Load();
    EXPECT_EQ(Host().Timecode().frameRate, row.frameRate);
    EXPECT_EQ(Host().Timecode().frameFormat, row.frameFormat);
    EXPECT_EQ(Host().Timecode().generationMode, row.generationMode);
    EXPECT_EQ(Host().SampleRateMult(), row.sampleRateMult);
    EXPECT_EQ(Host().GetBufferSize(nullptr), row.bufferMult);
  }
  // A value of another type is not read.
  const uint32_t binary = 1;
  WriteMachineValue(kPrefs, u"PedalEnabled", REG_BINARY, &binary, sizeof(binary));
  WriteMachineDword(kPrefs, u"PedalDownScanCode", 0x1E);
  WriteMachineDword(kPrefs, u"NominalRateIs48k", 5);
  Load();
  EXPECT_FALSE(Host().Pedal().enabled);
  EXPECT_EQ(Host().Pedal().downScanCode, 0x1Eu);
  EXPECT_TRUE(Host().NominalRateIs48k());
}

TEST_F(PrefsTest, DeviceOpticalModesLoadWhenValid) {
  fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  const std::u16string key = DeviceKey(u"{00000000-000C-0000-1000-000000000000}");
  struct Row {
    DWORD source, dest;
    uint32_t in, out;
  };
  // Three modes: 3 and "negative" values keep the current mode.
  for (const Row& row : {Row{2, 1, 2, 1}, Row{3, 0, 2, 0}, Row{0xFFFFFFFF, 2, 2, 2}, Row{0, 0, 0, 0}}) {
    WriteMachineDword(key.c_str(), u"OpticalSource", row.source);
    WriteMachineDword(key.c_str(), u"OpticalDest", row.dest);
    WriteMachineDword(key.c_str(), u"FakeSetting", row.source + 100);
    Load();
    EXPECT_EQ(device->opticalIn, row.in) << row.source;
    EXPECT_EQ(device->opticalOut, row.out) << row.dest;
    EXPECT_EQ(device->setting, row.source + 100);
  }
}

TEST_F(PrefsTest, SettledArrivalsLoadAndSaveThePreferences) {
  WriteMachineDword(kPrefs, u"BufferMult", 16);
  WriteMachineDword(kPrefs, u"SelectedWordSource", 0x106);
  WriteMachineDword(DeviceKey(u"{00000000-000C-0000-1000-000000000000}").c_str(), u"FakeSetting", 77);
  fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  EXPECT_EQ(device->loads, 0);
  fMachine.Settle(fClient);
  EXPECT_EQ(device->loads, 1);
  EXPECT_EQ(device->setting, 77u);
  EXPECT_EQ(Host().GetBufferSize(nullptr), 16u);
  EXPECT_EQ(Host().GetClockSource(nullptr), 0x106u);
  EXPECT_EQ(Host().EffectiveClockSource(), 0x106u);
  EXPECT_EQ(Stored(u"SMPTEGenerationMode"), 0u);  // saved right after the load
  EXPECT_EQ(Stored(u"OpticalSource", DeviceKey(u"{00000000-000C-0000-1000-000000000000}").c_str()), 0u);
}

TEST_F(PrefsTest, PreferencesWaitUntilTheDevicesCanReadThem) {
  fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  device->prefsReady = false;
  platform::Clock::AdvanceMs(DriverHoster::kSettleMs);
  // The worker asks, finds the device not ready and re-arms the timer;
  // nothing loads meanwhile.
  while (device->prefsAsked == 0) std::this_thread::yield();
  EXPECT_EQ(device->loads, 0);
  device->prefsReady = true;
  fClient.Events();
  // The timer may be re-armed just after the question: the clock moves
  // on until the load has happened and was announced.
  int seen = 0;
  while (seen < 2) {
    platform::Clock::AdvanceMs(DriverHoster::kSettleMs);
    for (const Event& e : fClient.Events()) seen += e.code == 32 ? 1 : 0;
    std::this_thread::yield();
  }
  EXPECT_EQ(device->loads, 1);
}

TEST_F(PrefsTest, WaveFlagsAreKeptForTheWaveDriver) {
  // Missing: 2, written as a DWORD.
  EXPECT_EQ(fClient.Call(164, Block().Done()), 2u);
  DWORD type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(ReadMachineValue(kWave, u"WAVE_FLAGS", &type, &data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // On a missing value the set first creates 2, then writes 3.
  WriteMachineDword(kWave, u"Other", 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWave, 0, KEY_ALL_ACCESS, &key), 0);
  RegDeleteValueW(key, u"WAVE_FLAGS");
  RegCloseKey(key);
  fClient.Call(165, Block().U32(1).U32(1).Done());
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(Stored(u"WAVE_FLAGS", kWave), 3u);
  fClient.Call(165, Block().U32(0x10).U32(0x12).Done());
  EXPECT_EQ(Stored(u"WAVE_FLAGS", kWave), 0x11u);
  // Any four-byte value is taken.
  const uint32_t binary = 0x40;
  WriteMachineValue(kWave, u"WAVE_FLAGS", REG_BINARY, &binary, sizeof(binary));
  EXPECT_EQ(fClient.Call(164, Block().Done()), 0x40u);
}

}  // namespace
