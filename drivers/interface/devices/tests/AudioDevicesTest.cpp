// The Tavrik, Keldor and updater audio devices and their base, bound to a
// driver model on the fake transport: the names table, the channel tables
// over every code a client can send, the clock word the unit receives, the
// buffer period's window and the silence of a device out of step, the
// output dimming of ProcessOutputBuffer, and the preferences of a model
// without talkback or stereo settings.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "drivers/interface/devices/DriverKeldor.h"
#include "drivers/interface/devices/DriverTavrik.h"
#include "drivers/interface/devices/ZarnKeldorAudioDevice.h"
#include "drivers/interface/devices/ZarnTavrikAudioDevice.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/models/RegisterMap.h"
#include "drivers/interface/shell/RegistryKey.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using model_test::FakeProvider;

constexpr uint64_t kControl = RegisterMap::Address(RegisterMap::kControlQuadlet);
constexpr uint64_t kUnique = 0x5A524E00DEADBEEFull;

std::u16string Name(const char16_t* text) { return text; }

TEST(NamesTableTest, LooksUpEveryCodeOnceAndLeavesUnknownCodesAlone) {
  struct Case {
    uint32_t code;
    const char16_t* text;
  };
  const Case cases[] = {{52, u"System Clock"}, {51, u"Force 44.1 or 48 kHz"}, {0, u"Internal"},
                        {37, u"AES Out / 2"},  {102, u"SMPTE"},            {119, u"Mic"},
                        {16, u"TOSLINK"},      {9, u"Analog"}};
  for (const Case& c : cases) {
    char16_t buffer[64] = u"untouched";
    EXPECT_TRUE(FWAudioDevice::LookupName(c.code, buffer, 64)) << c.code;
    EXPECT_EQ(Name(buffer), Name(c.text)) << c.code;
  }
  for (uint32_t code : {53u, 99u, 120u, 0xFFFFFFFFu}) {
    char16_t buffer[16] = u"untouched";
    EXPECT_FALSE(FWAudioDevice::LookupName(code, buffer, 16)) << code;
    EXPECT_EQ(Name(buffer), u"untouched");
  }
  // A short buffer is cut and terminated.
  char16_t shortBuffer[4] = u"xyz";
  EXPECT_TRUE(FWAudioDevice::LookupName(52, shortBuffer, 4));
  EXPECT_EQ(Name(shortBuffer), u"Sys");
}

TEST(NamesTableTest, QuadletsBecomeTextWithoutTrailingBlanks) {
  // "Tavr" "ik  " as four big-endian quadlets read into host order.
  const char wire[] = "rvaT  ki        ";
  uint8_t bytes[16];
  std::memcpy(bytes, wire, 16);
  char16_t text[17];
  FWAudioDevice::QuadletsToText(bytes, text);
  EXPECT_EQ(Name(text), u"Tavrik");
}

TEST(BufferPeriodWindowTest, InStepCloserThan800OnTheCircle) {
  struct Case {
    uint32_t a, b, distance;
  };
  const Case cases[] = {{1000, 201, 799}, {201, 1000, 799}, {999700, 300, 600}, {300, 999700, 600},
                        {1000, 200, 800}, {0, 500000, 500000}, {999999, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(FWAudioDevice::CircleDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

// A device of one class bound to its model on the fake transport.
template <class Model, class Device, uint32_t kProduct>
class BoundDevice : public model_test::ModelOnFakeProvider<Model, kProduct> {
 protected:
  void SetUp() override {
    model_test::ModelOnFakeProvider<Model, kProduct>::SetUp();
    // A firmware that needs no start-up clock.
    this->provider->firmware = 0x01230000;
    device.reset(new (std::nothrow) Device(nullptr, kUnique));
    ASSERT_NE(device, nullptr);
    device->AttachDriver(this->model);
    device->SetConnected(true);
    this->provider->log.clear();
  }
  void TearDown() override {
    device->AttachDriver(nullptr);
    device.reset();
    model_test::ModelOnFakeProvider<Model, kProduct>::TearDown();
  }
  std::unique_ptr<Device> device;
};

using TavrikDevice = BoundDevice<DriverTavrik, ZarnTavrikAudioDevice, 1>;
using KeldorDevice = BoundDevice<DriverKeldor, ZarnKeldorAudioDevice, 2>;

TEST_F(TavrikDevice, ChannelTablesOverEveryCodeAClientCanSend) {
  EXPECT_EQ(device->GetInputChannelCount(), 10u);
  EXPECT_EQ(device->InputSlots(), 12u);
  EXPECT_EQ(device->OutputSlots(), 10u);
  // Pairing: the channel's place in its group of eight within the layout,
  // 0 beyond it.
  for (uint32_t code = 0; code < 256; ++code) {
    const uint32_t expected = code < 18 ? code & 7 : 0;
    EXPECT_EQ(device->GetChannelPairing(1, code), expected) << code;
    EXPECT_EQ(device->GetChannelPairing(0, code), expected) << code;
    if (code >= 18) {
      EXPECT_EQ(device->InputChannelKind(code), 0u) << code;
      uint32_t bank = 77, position = 77;
      device->GetChannelBank(code, true, &bank, &position);
      EXPECT_EQ(bank, 77u);
      EXPECT_EQ(position, 77u);
    }
  }
  // The Tavrik has no phones table: nothing past its end, buffer unchanged.
  for (uint32_t index : {0u, 1u, 15u, 255u, 0xFFFFFFFFu}) {
    char16_t buffer[8] = u"same";
    EXPECT_EQ(device->GetPhonesAssignName(index, buffer, 8), 0u);
    EXPECT_EQ(Name(buffer), u"same");
  }
  // Without ADAT, index 8 is code 16 and code 12 is no channel.
  EXPECT_EQ(device->InputChannelAt(8), 16u);
  uint8_t present = 9;
  EXPECT_EQ(device->InputIndexOf(12, &present), 0u);
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(device->InputIndexOf(17, &present), 9u);
  EXPECT_EQ(present, 1u);
  uint32_t bank = 0, position = 9;
  device->GetChannelBank(16, true, &bank, &position);
  EXPECT_EQ(bank, 2u);  // S/PDIF
  EXPECT_EQ(position, 0u);
}

TEST_F(TavrikDevice, TheClockWordTheUnitReceivesAndAMonitorWordInForce) {
  provider->hasEngine = true;
  provider->engine.appliedSource = 6;
  StatusBlock status{};
  // SMPTE at 48 kHz: clock bits 3 and the 48 kHz bit 4; monitor off (64).
  device->ApplyClock(&status, false, 6, true, 1);
  ASSERT_FALSE(provider->Writes().empty());
  EXPECT_EQ(provider->Writes().back().first, kControl);
  EXPECT_EQ(provider->Writes().back().second & 0x3F47, 7u | 0x40u);
  device->ApplyClock(&status, false, 6, true, 0);
  EXPECT_EQ(provider->Writes().back().second & 0x3F47, 3u | 0x40u);
  // A new monitor pair is sent with the clock; the same pair again is not.
  EXPECT_TRUE(device->SetMonitorInput(&status, false, 1, 3, true));
  EXPECT_EQ(provider->Writes().back().second & 0x3F47, 3u | (3u << 11) | (1u << 8));
  provider->log.clear();
  EXPECT_FALSE(device->SetMonitorInput(&status, false, 1, 3, true));
  EXPECT_TRUE(provider->Writes().empty());
  uint32_t left = 0, right = 0, on = 0;
  device->GetMonitorInput(false, &left, &right, &on);
  EXPECT_EQ(left, 1u);
  EXPECT_EQ(right, 3u);
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(status.code, 0u);
  // The Tavrik has no options.
  EXPECT_EQ(device->GetOption(&status, 0), 0u);
  EXPECT_EQ(status.code, 11u);
}

TEST_F(TavrikDevice, OutOfStepADeviceSilencesOnlyItsOwnInputChannels) {
  // Two periods of a block of 30 channels; the device's ten inputs start
  // at channel 12.
  constexpr uint32_t kStride = 30, kPeriods = 2, kFirst = 12;
  std::vector<int32_t> current(kStride * 16 * kPeriods, 0x11), other(current.size(), 0x22);
  StatusBlock status{};
  device->StartStreaming(&status, kPeriods, kStride, 0, kFirst, nullptr);
  ASSERT_EQ(status.code, 0u);
  ASSERT_TRUE(device->IsStreaming());
  uint64_t position = 0, period = 0;
  // In step: 799 from the last event, and across the circle's wrap.
  for (const auto& times : {std::pair<uint32_t, uint32_t>{10000, 10799}, {999700, 300}}) {
    device->OnEngineEvent(0, times.first);
    EXPECT_TRUE(device->IsInStep(times.second));
    device->ProcessPeriod(times.second, current.data(), other.data(), &position, &period);
    EXPECT_EQ(current[(kFirst * 16)], 0x11);
  }
  // Out of step at 800: the device's channels read silence in both halves,
  // the other devices' channels keep theirs.
  device->OnEngineEvent(0, 10000);
  EXPECT_FALSE(device->IsInStep(10800));
  device->ProcessPeriod(10800, current.data(), other.data(), &position, &period);
  for (uint32_t p = 0; p < kPeriods; ++p) {
    for (uint32_t ch = 0; ch < kStride; ++ch) {
      const bool own = ch >= kFirst && ch < kFirst + 10;
      for (uint32_t k = 0; k < 16; ++k) {
        const size_t at = (static_cast<size_t>(p) * kStride + ch) * 16 + k;
        EXPECT_EQ(current[at], own ? 0 : 0x11) << p << " " << ch;
        EXPECT_EQ(other[at], own ? 0 : 0x22) << p << " " << ch;
      }
    }
  }
  // An engine that is not running keeps the device out of step.
  device->OnEngineEvent(1, 10000);
  EXPECT_FALSE(device->IsInStep(10000));
  device->StopStreaming(&status, true);
  EXPECT_FALSE(device->IsStreaming());
}

TEST_F(TavrikDevice, TalkbackDimsTheUnitsOwnOutputChannelsOfTheBlock) {
  provider->hasEngine = true;
  constexpr uint32_t kStride = 34, kFirstOutput = 4;
  StatusBlock status{};
  device->StartStreaming(&status, 2, kStride, kFirstOutput, 20, nullptr);
  ASSERT_EQ(status.code, 0u);
  std::vector<int32_t> block(kStride * 16 * 2);
  for (size_t n = 0; n < block.size(); ++n) block[n] = static_cast<int32_t>(0x9E3779B9u * (n + 1));
  const std::vector<int32_t> before = block;
  // Without talkback the block goes out as it is.
  model->ProcessOutputBuffer(block.data(), block.data());
  EXPECT_EQ(block, before);
  // Talkback at dim 64 on pair 1 (channels 2 and 3 of the unit).
  model->SetTalkbackDimLevel(64);
  model->SetTalkbackOutput(1, 1);
  model->SetTalkback(true);
  device->OnEngineEvent(0, 5000);
  device->CompletePeriod(5000, block.data());
  for (uint32_t p = 0; p < 2; ++p) {
    for (uint32_t ch = 0; ch < kStride; ++ch) {
      const bool own = ch >= kFirstOutput && ch < kFirstOutput + 10;
      const uint32_t pair = (ch - kFirstOutput) / 2;
      const uint32_t gain = !own ? 0 : (pair == 1 ? 64 : 128);
      for (uint32_t k = 0; k < 16; ++k) {
        const size_t at = (static_cast<size_t>(p) * kStride + ch) * 16 + k;
        const uint32_t s = static_cast<uint32_t>(before[at]);
        const uint32_t dimmed = (static_cast<uint32_t>(static_cast<int32_t>(s & ~0x8000u) >> 7) * gain) | (s & 0x8000u);
        EXPECT_EQ(static_cast<uint32_t>(block[at]), own ? dimmed : s) << p << " " << ch << " " << k;
      }
    }
  }
}

TEST_F(KeldorDevice, OptionRowsAndTheirRefusals) {
  StatusBlock status{};
  char16_t text[64];
  EXPECT_TRUE(device->GetOptionName(4, text, 64));
  EXPECT_EQ(Name(text), u"Peak Hold Time");
  EXPECT_FALSE(device->GetOptionName(5, text, 64));  // "Word Out" only at the doubled rate
  EXPECT_EQ(device->GetOption(&status, 1), 0u);       // 0xA00: programmable meters "Analog Out"
  EXPECT_EQ(device->GetOption(&status, 3), 2u);       // clip hold "4 seconds"
  EXPECT_EQ(status.code, 0u);
  EXPECT_FALSE(device->GetOptionChoiceName(&status, 0, 4, text, 64));
  EXPECT_EQ(status.code, 0u);  // a choice past the row answers false only
  EXPECT_FALSE(device->GetOptionChoiceName(&status, 7, 0, text, 64));
  EXPECT_EQ(status.code, 11u);
  status = {};
  // The meter word goes to the unit as item 1 (0x0B24), then the reset word.
  device->SetOption(&status, 3, 5);
  ASSERT_EQ(status.code, 0u);
  EXPECT_EQ(device->MeterConfigWord(), (0xA00u & ~0x700u) | (5u << 8));
  const auto writes = provider->Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2], std::make_pair(DriverKeldor::kItem1Register, device->MeterConfigWord()));
  EXPECT_EQ(writes.back(), std::make_pair(DriverKeldor::kUnmuteRegister, 1024u));
  device->SetOption(&status, 3, 8);
  EXPECT_EQ(status.code, 11u);
  // Pairing and kinds over every code; no phones table.
  for (uint32_t code = 0; code < 256; ++code) {
    EXPECT_EQ(device->GetChannelPairing(0, code), code < 18 ? code & 7 : 0u) << code;
    char16_t buffer[8] = u"same";
    EXPECT_EQ(device->GetPhonesAssignName(code, buffer, 8), 0u);
    EXPECT_EQ(Name(buffer), u"same");
  }
  // The monitor word reaches inputs 16 and 17.
  const uint32_t word = device->EncodeMonitorInput(16, 17, true);
  EXPECT_EQ(word, 0x100000u | (1u << 11));
  uint32_t left = 0, right = 0, on = 0;
  device->DecodeMonitorInput(word, &left, &right, &on);
  EXPECT_EQ(left, 16u);
  EXPECT_EQ(right, 17u);
  EXPECT_EQ(on, 1u);
  EXPECT_TRUE(device->CanMonitorInput(17));
  EXPECT_FALSE(device->CanMonitorInput(12));
}

// A key without a monitor word leaves the device's word off (64); a stored
// word keeps only its monitor bits, and an off word is not written back.
TEST_F(TavrikDevice, AMissingMonitorWordLeavesItOffAndAStoredOneKeepsItsMonitorBits) {
  platform::testing::ScopedMachineRoot root;
  KeyResult key = RegistryKey::OpenDriverKey(u"TavrikWithoutMonitorWord");
  ASSERT_TRUE(key.valid && key.key->Handle());
  StatusBlock status{};
  device->LoadPrefs(&status, *key.key);
  EXPECT_EQ(device->MonitorWord(0), FWAudioDevice::kMonitorOff);
  device->SavePrefs(&status, *key.key);
  ULONG value = 0;
  EXPECT_FALSE(key.key->GetDword(u"MonitorConfig", &value)) << "the off word is what a load starts from";
  ASSERT_EQ(key.key->SetDword(u"MonitorConfig", 0xFFFFFFFFu), STATUS_SUCCESS);
  device->LoadPrefs(&status, *key.key);
  EXPECT_EQ(device->MonitorWord(0), 0x103F40u);
  // A word stored by a save is read back as it was.
  ASSERT_EQ(key.key->SetDword(u"MonitorConfig", (2u << 11) | (1u << 8)), STATUS_SUCCESS);
  device->LoadPrefs(&status, *key.key);
  EXPECT_EQ(device->MonitorWord(0), (2u << 11) | (1u << 8));
  device->SavePrefs(&status, *key.key);
  ASSERT_TRUE(key.key->GetDword(u"MonitorConfig", &value));
  EXPECT_EQ(value, (2u << 11) | (1u << 8));
  EXPECT_EQ(status.code, 0u);
}

TEST(UpdaterDeviceTest, HasNoChannelsBoundOrNot) {
  ZarnUpdaterAudioDevice device(nullptr, kUnique);
  EXPECT_EQ(device.GetInputChannelCount(), 0u);
  EXPECT_EQ(device.GetOutputChannelCount(), 0u);
  device.SetConnected(true);
  EXPECT_EQ(device.GetInputChannelCount(), 0u);
  for (uint32_t code = 0; code < 256; ++code) {
    uint8_t present = 1;
    EXPECT_EQ(device.InputIndexOf(code, &present), code);
    EXPECT_EQ(present, 0u);
    EXPECT_EQ(device.GetChannelPairing(1, code), 0u);
  }
  char16_t text[16];
  device.GetInfoString(nullptr, 0, text, 16);
  EXPECT_EQ(Name(text), u"Updater");
  EXPECT_EQ(device.ClockSourceCount(), 0u);
}

// A bound model of code 12 keeps no talkback, stereo, pairing or clock
// choice of its own in the registry, but reads a stored clock choice.
class Code12Device final : public FWAudioDevice {
 public:
  using FWAudioDevice::FWAudioDevice;
  uint32_t GetModelCode() const override { return 12; }
  const char16_t* DeviceName() override { return u"Code 12"; }
  uint32_t GetOpticalBankNameCode(uint32_t) override { return 10; }
  uint32_t EncodeMonitorInput(uint32_t, uint32_t, bool) override { return kMonitorOff; }
  void DecodeMonitorInput(uint32_t, uint32_t*, uint32_t*, uint32_t*) override {}
  uint32_t GetClockFlags() override { return 0; }
  bool SupportsRateMult(uint32_t) override { return true; }
  uint32_t ClockSourceCount() override { return 0; }
  uint8_t ClockSourceAt(uint32_t) override { return 0; }
  void ClockSourceName(uint32_t, char16_t*, uint32_t) override {}
  uint32_t OpticalModeCount() override { return 0; }
  void GetChannelBank(uint32_t, bool, uint32_t*, uint32_t*) override {}
  uint32_t GetDeviceParameter(uint32_t) override { return 0; }
  bool CanMonitorInput(uint32_t) override { return false; }
  void SelectTimecodeSource(uint32_t) override {}
  void SelectTimecodeDestination(uint32_t) override {}
  uint32_t TimecodeSourceCount() override { return 0; }
  uint32_t TimecodeSourceAt(uint32_t) override { return 0; }
  void TimecodeSourceName(uint32_t, char16_t*, uint32_t) override {}
  uint32_t TimecodeDestinationCount() override { return 0; }
  uint32_t TimecodeDestinationAt(uint32_t) override { return 0; }
  void TimecodeDestinationName(uint32_t, uint32_t*, char16_t*, uint32_t) override {}
};

using PrefsDevice = model_test::ModelOnFakeProvider<DriverTavrik, 1>;

TEST_F(PrefsDevice, AModelOfCode12WritesOnlyItsMonitorWordButReadsItsClockChoice) {
  platform::testing::ScopedMachineRoot root;
  provider->firmware = 0x01230000;
  KeyResult key = RegistryKey::OpenDriverKey(u"Code12Unit");
  ASSERT_TRUE(key.valid && key.key->Handle());
  ASSERT_EQ(key.key->SetDword(u"SlaveClock", 0x105), STATUS_SUCCESS);
  Code12Device device(nullptr, kUnique);
  device.AttachDriver(model);
  StatusBlock status{};
  device.LoadPrefs(&status, *key.key);
  EXPECT_EQ(device.GetClockChoice(), 0x105u);
  EXPECT_EQ(device.Balance(0, 0), 0);  // no stereo settings read
  device.SetClockChoice(3);
  device.SavePrefs(&status, *key.key);
  ULONG value = 0;
  EXPECT_TRUE(key.key->GetDword(u"SlaveClock", &value));
  EXPECT_EQ(value, 0x105u);  // not written over
  EXPECT_FALSE(key.key->GetDword(u"Pairing", &value));
  // No "Talkback" or "Stereo" subkey came into being.
  KeyResult talkback = key.key->OpenSubKey(u"Talkback");
  ASSERT_TRUE(talkback.valid);
  EXPECT_FALSE(talkback.key->GetDword(u"TalkbackInput", &value));
  EXPECT_FALSE(talkback.key->GetDword(u"TalkbackDimLevel", &value));
  device.AttachDriver(nullptr);
}

}  // namespace
