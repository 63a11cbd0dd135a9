// The Tavrikmk2 and KeldorHD audio devices on a stand-in driver model of
// their model codes (the models' own classes are the DSP models'): channel
// layouts by multiplier and optical mode, the pairing tables over every
// code, the phones names bounded by the model's count and by the table,
// clock sources, options and the quadruple rate's shifted codes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "drivers/interface/devices/ZarnSecondGenerationAudioDevices.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/shell/RegistryKey.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

std::u16string Name(const char16_t* text) { return text; }

// A driver model that stores what the device sets and answers the counts
// a test gives it.
class StandInModel final : public Driver {
 public:
  StandInModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
               uint32_t busKind)
      : Driver(productId, context, factory, descriptor, busKind) {}
  ~StandInModel() override { ReleaseTransport(); }
  NTSTATUS InitializeHardware() override { return STATUS_SUCCESS; }
  void ReadBootVersion(PKEVENT, uint32_t, char16_t*) override {}
  bool HandleStatusFlags(uint32_t) override { return false; }
  uint32_t ComputeClockConfig(StatusBlock*, const ClockRoute&, uint32_t, uint32_t monitorWord,
                              uint32_t clockFlags) override {
    lastFlags = clockFlags;
    return monitorWord & 0;
  }
  uint32_t ClockToInternal(uint32_t word) override { return word; }
  void PrepareStart(StatusBlock*, uint32_t, const void*) override {}
  void SetOpticalInputMode(uint32_t mode) override { fOpticalInputMode = mode; }
  void SetOpticalOutputMode(uint32_t mode) override { fOpticalOutputMode = mode; }
  void SetPhonesAssign(uint32_t value) override { fPhonesAssign = value; }
  uint32_t GetReturnAssign() override { return phonesChoices; }
  uint32_t GetDeviceFeatureWord() override { return returnChoices; }
  // With `unsettledMixer` no two reads of the mixer's image agree, as from a
  // unit that never gets ready.
  void GetMixerState(uint8_t* out) override {
    Driver::GetMixerState(out);
    if (!unsettledMixer) return;
    ++mixerReads;
    std::memcpy(out, &mixerReads, sizeof mixerReads);  // the first entry's level
  }
  uint32_t phonesChoices = 0;
  uint32_t returnChoices = 0;
  uint32_t lastFlags = 0;
  bool unsettledMixer = false;
  uint16_t mixerReads = 0;
};

template <class Device, uint32_t kCode>
class OnStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver::SetProviderMaker(&model_test::MakeNextProvider);
    provider = new model_test::FakeProvider;
    model_test::NextProvider() = provider;
    model = new (std::nothrow) StandInModel(kCode, context, nullptr, FindModelDescriptor(kCode), kBusFireWire);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->Start(), STATUS_SUCCESS);
    device.reset(new (std::nothrow) Device(nullptr, 0x5A524E0000000042ull));
    ASSERT_NE(device, nullptr);
    device->AttachDriver(model);
    device->SetConnected(true);
  }
  void TearDown() override {
    device.reset();
    delete model;
    Driver::SetProviderMaker(nullptr);
  }
  std::string Input(uint32_t code) {
    char16_t text[32] = u"";
    device->InputChannelName(code, text, 32);
    return std::string(text, text + std::char_traits<char16_t>::length(text));
  }
  std::string Output(uint32_t code) {
    char16_t text[32] = u"";
    device->OutputChannelName(code, text, 32);
    return std::string(text, text + std::char_traits<char16_t>::length(text));
  }
  std::pair<uint32_t, uint32_t> Bank(uint32_t code, bool input) {
    uint32_t bank = 99, position = 99;
    device->GetChannelBank(code, input, &bank, &position);
    return {bank, position};
  }

  DeviceContext context;
  model_test::FakeProvider* provider = nullptr;
  StandInModel* model = nullptr;
  std::unique_ptr<Device> device;
};

using Tavrikmk2 = OnStandIn<ZarnTavrikmk2AudioDevice, 2>;
using KeldorHD = OnStandIn<ZarnKeldorHDAudioDevice, 3>;

TEST_F(Tavrikmk2, LayoutsByMultiplierAndOpticalMode) {
  EXPECT_EQ(device->GetInputChannelCount(), 14u);
  EXPECT_EQ(device->InputSlots(), 16u);
  EXPECT_EQ(Input(0), "Mix 1 Return");
  EXPECT_EQ(Output(0), "Phones");
  EXPECT_EQ(Input(10), "Mic/Instrument");
  EXPECT_EQ(Output(11), "Main Out");
  EXPECT_EQ(Input(12), "S/PDIF");
  EXPECT_EQ(Bank(12, true), std::make_pair(2u, 0u));
  EXPECT_EQ(Bank(10, false), std::make_pair(5u, 0u));
  device->SetOpticalInputMode(1);
  EXPECT_EQ(device->GetInputChannelCount(), 22u);
  EXPECT_EQ(device->InputChannelKind(14), 8u);
  // At the doubled rate with ADAT: 18 inputs, the ADAT channels 14-17 in
  // groups of four.
  device->SetSampleRateMult(2);
  ASSERT_EQ(device->RateMultiplier(), 2u);
  EXPECT_EQ(device->GetInputChannelCount(), 18u);
  for (uint32_t code = 14; code < 18; ++code) {
    EXPECT_EQ(device->InputChannelKind(code), 4u) << code;
    EXPECT_EQ(Input(code), "ADAT");
    EXPECT_EQ(Bank(code, true), std::make_pair(1u, code - 14));
  }
  EXPECT_EQ(device->InputChannelKind(18), 0u);
  EXPECT_EQ(Input(40), "Analog");  // codes past the layout read "Analog", group 0
  EXPECT_EQ(device->InputChannelKind(40), 0u);
  uint8_t present = 1;
  EXPECT_EQ(device->InputIndexOf(18, &present), 18u);
  EXPECT_EQ(present, 0u);
  // The word clock option at the doubled rate.
  StatusBlock status{};
  device->OnStatusWord(1u << 27);
  EXPECT_EQ(device->GetOption(&status, 0), 1u);
  EXPECT_EQ(device->GetClockFlags(), 0x8000000u);
  device->SetOption(&status, 0, 0);
  EXPECT_EQ(device->GetOption(&status, 0), 0u);
  EXPECT_EQ(status.code, 0u);
  device->SetSampleRateMult(1);
  device->GetOption(&status, 0);
  EXPECT_EQ(status.code, 11u);
}

TEST_F(Tavrikmk2, PairingAndPhonesNamesAreBoundedByTheirTables) {
  static const uint32_t kPairing[22] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7};
  for (uint32_t code = 0; code < 256; ++code)
    EXPECT_EQ(device->GetChannelPairing(1, code), code < 22 ? kPairing[code] : 0u) << code;
  // The model reports more phones choices than the table holds.
  model->phonesChoices = 200;
  char16_t text[32];
  EXPECT_EQ(device->GetPhonesAssignName(6, text, 32), 7u);
  EXPECT_EQ(Name(text), u"S/PDIF");
  device->SetOpticalOutputMode(2);
  EXPECT_EQ(device->GetPhonesAssignName(6, text, 32), 7u);
  EXPECT_EQ(Name(text), u"TOSLINK");
  EXPECT_EQ(device->GetPhonesAssignName(10, text, 32), 11u);
  EXPECT_EQ(Name(text), u"ADAT 7-8");
  for (uint32_t index : {11u, 12u, 199u, 255u}) {
    char16_t same[8] = u"same";
    EXPECT_EQ(device->GetPhonesAssignName(index, same, 8), 0u) << index;
    EXPECT_EQ(Name(same), u"same");
  }
  // And the model's count bounds it too.
  model->phonesChoices = 3;
  char16_t same[8] = u"same";
  EXPECT_EQ(device->GetPhonesAssignName(3, same, 8), 0u);
  EXPECT_EQ(Name(same), u"same");
  // Return choices by the feature word.
  model->returnChoices = 13;
  EXPECT_EQ(device->GetReturnAssignName(9, text, 32), 1u);
  EXPECT_EQ(Name(text), u"Mic/Instrument");
  EXPECT_EQ(device->GetReturnAssignName(12, text, 32), 1u);
  EXPECT_EQ(Name(text), u"ADAT");
  EXPECT_EQ(device->GetReturnAssignName(13, text, 32), 0u);
}

TEST_F(Tavrikmk2, ClockSourcesFollowTheOpticalInput) {
  char16_t text[32];
  EXPECT_EQ(device->ClockSourceCount(), 5u);
  EXPECT_EQ(device->ClockSourceAt(4), 6u);
  device->SetOpticalInputMode(1);
  EXPECT_EQ(device->ClockSourceCount(), 6u);
  EXPECT_EQ(device->ClockSourceAt(4), 1u);
  device->ClockSourceName(device->ClockSourceAt(4), text, 32);
  EXPECT_EQ(Name(text), u"ADAT Optical");
  device->SetOpticalInputMode(2);
  device->ClockSourceName(2, text, 32);
  EXPECT_EQ(Name(text), u"TOSLINK");
  // SMPTE lists: "SMPTE 0", then "Analog 1".
  device->TimecodeSourceName(0, text, 32);
  EXPECT_EQ(Name(text), u"SMPTE 0");
  device->TimecodeSourceName(8, text, 32);
  EXPECT_EQ(Name(text), u"Analog 8");
  device->TimecodeSourceName(9, text, 32);
  EXPECT_EQ(Name(text), u"Tavrikmk2Test");
  uint32_t flag = 7;
  device->TimecodeDestinationName(0, &flag, text, 32);
  EXPECT_EQ(flag, 0u);
}

TEST_F(KeldorHD, LayoutsAtEachMultiplier) {
  device->SetOpticalInputMode(1);
  device->SetOpticalOutputMode(1);
  EXPECT_EQ(device->GetInputChannelCount(), 20u);
  EXPECT_EQ(device->GetOutputChannelCount(), 22u);
  EXPECT_EQ(device->InputSlots(), 24u);
  EXPECT_EQ(device->OutputSlots(), 24u);
  EXPECT_EQ(Bank(12, true), std::make_pair(1u, 0u));
  EXPECT_EQ(Bank(21, false), std::make_pair(1u, 7u));
  EXPECT_EQ(Input(10), "AES/EBU");
  EXPECT_EQ(Output(12), "AES/EBU");
  EXPECT_EQ(Bank(12, false), std::make_pair(4u, 0u));
  // The quadruple rate: eight analog channels, codes from 0.
  device->SetSampleRateMult(4);
  EXPECT_EQ(device->GetInputChannelCount(), 8u);
  EXPECT_EQ(device->GetOutputChannelCount(), 8u);
  EXPECT_EQ(device->GetOpticalInputMode(), 0u);
  EXPECT_EQ(Input(0), "Analog");
  EXPECT_EQ(Bank(0, true), std::make_pair(0u, 0u));
  EXPECT_EQ(Bank(7, true), std::make_pair(0u, 7u));
  EXPECT_EQ(device->GetChannelPairing(1, 0), 0u);
  EXPECT_EQ(device->GetChannelPairing(1, 1), 1u);
  EXPECT_EQ(device->GetChannelPairing(1, 2), 2u);
  // Options "Clip Hold Time", "Peak Hold Time", "Word Out".
  char16_t text[32];
  const char16_t* names[3] = {u"Clip Hold Time", u"Peak Hold Time", u"Word Out"};
  for (uint32_t option = 0; option < 3; ++option) {
    ASSERT_TRUE(device->GetOptionName(option, text, 32));
    EXPECT_EQ(Name(text), Name(names[option]));
  }
  EXPECT_FALSE(device->GetOptionName(3, text, 32));
  EXPECT_EQ(device->ClockSourceCount(), 3u);
  // The phones assignment is kept to the first five.
  EXPECT_EQ(model->GetPhonesAssign(), 1u);
}

TEST_F(KeldorHD, PairingTablesOverEveryCode) {
  static const uint32_t kInputs[20] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7};
  static const uint32_t kOutputs[22] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7};
  for (uint32_t mult : {1u, 4u}) {
    device->SetSampleRateMult(mult);
    const uint32_t shift = mult == 4 ? 2 : 0;
    for (uint32_t code = 0; code < 256; ++code) {
      const uint32_t c = code + shift;
      EXPECT_EQ(device->GetChannelPairing(1, code), c < 20 ? kInputs[c] : 0u) << mult << " " << code;
      EXPECT_EQ(device->GetChannelPairing(0, code), c < 22 ? kOutputs[c] : 0u) << mult << " " << code;
    }
  }
}

TEST_F(KeldorHD, ConversionOptionAtTheDoubledRateAndTheClockList) {
  StatusBlock status{};
  EXPECT_EQ(device->ClockSourceCount(), 5u);
  device->SetOption(&status, 0, 1);  // "AES In": the AES/EBU input leaves the list
  ASSERT_EQ(status.code, 0u);
  EXPECT_EQ(device->ClockSourceCount(), 4u);
  EXPECT_EQ(device->ClockSourceAt(2), 4u);
  device->SetSampleRateMult(2);
  device->SetOption(&status, 0, 3);
  EXPECT_EQ((device->MainConfigWordOption() >> 8) & 7, 4u);  // stored as 4
  EXPECT_EQ(device->GetOption(&status, 0), 3u);               // read back as 3
  EXPECT_EQ((device->GetClockFlags() >> 8) & 7, 4u);
  char16_t text[32];
  ASSERT_TRUE(device->GetOptionChoiceName(&status, 0, 3, text, 32));
  EXPECT_EQ(Name(text), u"AES Out / 2");
  EXPECT_EQ(status.code, 0u);
  device->SetOption(&status, 6, 0);
  EXPECT_EQ(status.code, 11u);
}

// Loading the preferences waits up to ten half seconds for the effects
// mixer's first image, and up to ten times two seconds more before it
// applies the stored mixer settings. A unit being removed meanwhile never gets ready, and
// the wait holds the driver's API lock that the unit's removal needs: the
// wait ends with the removal notice.
TEST_F(Tavrikmk2, LoadingThePrefsStopsWaitingForTheMixerOnceTheUnitIsBeingRemoved) {
  platform::testing::ScopedMachineRoot root;
  platform::testing::ScopedManualClock clock;
  KeyResult key = RegistryKey::OpenDriverKey(u"Tavrikmk2Prefs");
  ASSERT_TRUE(key.valid && key.key->Handle());
  // Machine milliseconds the load takes, the removal told `removeAfterMs`
  // into it (never when negative).
  auto load = [&](int64_t removeAfterMs) {
    using platform::Clock;
    const platform::Ticks start = Clock::Now();
    std::atomic<bool> done{false};
    std::thread loader([&] {
      StatusBlock status{};
      device->LoadPrefs(&status, *key.key);
      done = true;
    });
    bool told = false;
    while (!done) {
      const platform::Ticks now = Clock::Now();
      if (!told && removeAfterMs >= 0 && now - start >= removeAfterMs * platform::kTicksPerMillisecond) {
        model->NotifyRemoval();
        told = true;
      }
      const platform::Ticks next = Clock::NextDeadline();
      if (next != platform::kNever && next > now)
        Clock::Advance(next - now);
      else
        std::this_thread::yield();
    }
    loader.join();
    return (Clock::Now() - start) / platform::kTicksPerMillisecond;
  };
  model->unsettledMixer = true;
  // Never ready: the first wait, then ten two-second waits for the mixer
  // settings.
  EXPECT_EQ(load(-1), 25000);
  const int64_t removed = load(1000);
  EXPECT_GE(removed, 1000);
  EXPECT_LE(removed, 1500) << "at most the half second under way when the notice came";
}

}  // namespace
