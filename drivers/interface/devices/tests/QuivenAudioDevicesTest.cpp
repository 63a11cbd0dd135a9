// The Quiven3 and Quiven4 audio devices bound to their driver model over a
// fake transport: the channel layout packed from the enabled banks (and at
// the fourfold rate from the conversion mode), codes beyond the count, the
// clock and SMPTE lists with and without video sync, the offered
// conversion modes, the phones assignment moved to an enabled bank, the
// bank modes and the option lists.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "drivers/interface/devices/DriverQuiven4.h"
#include "drivers/interface/devices/ZarnQuivenAudioDevices.h"
#include "drivers/interface/devices/tests/BoundAudioDevice.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/ModelFactory.h"

namespace {

using model_test::ExpectRows;
using model_test::FakeProvider;
using model_test::Narrow;
using model_test::NextProvider;

constexpr uint64_t kMainConfig = DriverQuiven4::kMainConfigAddress;
constexpr uint64_t kVideoSync = 0xFFFFF0000B14ull;
constexpr uint32_t kVideoSyncOn = 0x10000;

template <class Model, class Device>
struct Bound : model_test::Bound<Model, Device> {
  Bound(uint32_t product, std::vector<std::pair<uint64_t, uint32_t>> registers)
      : model_test::Bound<Model, Device>(product, kBusFireWire, std::move(registers), 0x5A524E0000210001ull) {}
};

using Quiven4 = Bound<DriverQuiven4, ZarnQuiven4AudioDevice>;

TEST(QuivenAudioDevicesTest, WithTheAnalogAndAdatInputBanksTheAdatChannelsFollowTheAnalogOnes) {
  Quiven4 unit(33, {{kMainConfig, 0x105}});
  EXPECT_EQ(unit.device->GetMainConfigWord(), 0x105u);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 16u);
  EXPECT_EQ(unit.device->InputSlots(), 20u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 8u);
  EXPECT_EQ(unit.device->OutputSlots(), 12u);
  ExpectRows(unit, {{true, 0, "Analog", 8, 0, 0, 0},
                    {true, 7, "Analog", 8, 0, 7, 7},
                    {true, 8, "ADAT", 8, 1, 0, 0},
                    {true, 11, "ADAT", 8, 1, 3, 3},
                    {true, 15, "ADAT", 8, 1, 7, 7},
                    {false, 3, "Analog", 8, 0, 3, 2},
                    {false, 6, "Analog", 8, 0, 6, 6}});
  // Beyond the count no bank is taken by code / 8: bank 0 at position 0.
  ExpectRows(unit, {{true, 16, "", 0, 0, 0, 0}, {true, 40, "", 0, 0, 0, 0}, {false, 8, "", 0, 0, 0, 0}});
  // Inputs by the fixed bank order: ADAT 16-23 on, AES/EBU 8-15 off.
  EXPECT_EQ(unit.device->GetDeviceParameter(0), 1u);
  EXPECT_EQ(unit.device->GetDeviceParameter(8), 0u);
  EXPECT_EQ(unit.device->GetDeviceParameter(16), 1u);
  EXPECT_EQ(unit.device->GetDeviceParameter(24), 0u);
  EXPECT_EQ(unit.device->GetDeviceParameter(32), 0u);
  // Return choices: the bank of each eight of the sixteen.
  char16_t text[40] = {};
  EXPECT_EQ(unit.device->GetReturnAssignName(9, text, 40), 1u);
  EXPECT_EQ(Narrow(text), "ADAT");
  EXPECT_EQ(unit.device->GetReturnAssignName(16, text, 40), 0u);
}

TEST(QuivenAudioDevicesTest, AtTheFourfoldRateTheConversionModeGivesTheBanks) {
  Quiven4 unit(33, {{kMainConfig, 0x101}});
  StatusBlock status = {};
  unit.device->SetSampleRateMult(4);
  ASSERT_EQ(unit.model->GetRateMultiplier(), 4u);
  // At the fourfold rate the bank bits are not tested.
  EXPECT_EQ(unit.Modes(), (std::vector<std::string>{"None", "SDI In x4", "AES/EBU In", "ADAT In 44/48",
                                                    "ADAT In 88/96", "SDI/HDMI Out /4", "AES/EBU Out /2",
                                                    "AES/EBU Out /4", "ADAT Out /2", "ADAT Out /4"}));
  unit.device->SetSRCMode(&status, 3, 0);  // position 3: "ADAT In 44/48"
  EXPECT_EQ(unit.model->GetItem14(), 4u);
  EXPECT_EQ(unit.device->GetSRCMode(&status, 0), 3u);
  EXPECT_EQ(unit.device->GetSRCMode(&status, 1), 4u);
  unit.device->ReconfigureChannels();
  EXPECT_EQ(unit.device->GetMainConfigWord(), 0x105u);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 16u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 8u);
  ExpectRows(unit, {{true, 3, "Analog", 8, 0, 3, 3}, {true, 12, "ADAT", 8, 1, 4, 4}, {false, 7, "Analog", 8, 0, 7, 6}});
  // A mode the fourfold rate does not offer is not written.
  unit.device->SetSRCMode(&status, 10, 1);
  EXPECT_EQ(unit.model->GetItem14(), 4u);
  unit.device->SetSRCMode(&status, 7, 1);
  EXPECT_EQ(unit.model->GetItem14(), 7u);
  unit.device->ReconfigureChannels();
  EXPECT_EQ(unit.device->GetMainConfigWord(), 0x901u);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 8u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 16u);
  EXPECT_EQ(unit.Name(false, 8), "SDI/HDMI");
}

TEST(QuivenAudioDevicesTest, AtTheSingleRateTheOfferedModesNeedTheirBanks) {
  Quiven4 unit(33, {{kMainConfig, 0x105}});
  EXPECT_EQ(unit.Modes(), (std::vector<std::string>{"None", "ADAT In 44/48", "ADAT In 88/96"}));
  StatusBlock status = {};
  unit.device->SetSRCMode(&status, 2, 0);
  EXPECT_EQ(unit.model->GetItem14(), 5u);
  EXPECT_EQ(unit.device->GetSRCMode(&status, 0), 2u);
}

TEST(QuivenAudioDevicesTest, WithoutVideoSyncTheOnlyClockIsVideoAndTheSmpteListsHoldOnlySmpte) {
  Quiven4 unit(33, {{kMainConfig, 0x101}});
  ASSERT_EQ(unit.model->GetVideoSyncValue(), 0u);
  EXPECT_EQ(unit.Clocks(), (std::vector<std::string>{"Video"}));
  EXPECT_EQ(unit.device->TimecodeSourceCount(), 1u);
  EXPECT_EQ(unit.device->TimecodeDestinationCount(), 1u);
  char16_t text[40] = {};
  unit.device->TimecodeSourceName(0, text, 40);
  EXPECT_EQ(Narrow(text), "SMPTE");
  uint32_t result = 7;
  unit.device->TimecodeDestinationName(0, &result, text, 40);
  EXPECT_EQ(Narrow(text), "SMPTE");
  text[0] = u'x';
  text[1] = 0;
  unit.device->TimecodeSourceName(1, text, 40);
  EXPECT_EQ(Narrow(text), "x");
}

TEST(QuivenAudioDevicesTest, WithVideoSyncTheClocksAndTheAnalogSmpteChannelsAreListed) {
  Quiven4 unit(33, {{kMainConfig, 0x109}, {kVideoSync, kVideoSyncOn}});
  ASSERT_NE(unit.model->GetVideoSyncValue(), 0u);
  EXPECT_EQ(unit.Clocks(), (std::vector<std::string>{"Internal", "ADAT Optical", "Word Clock In", "AES/EBU 1-2",
                                                     "AES/EBU 3-4", "AES/EBU 5-6", "AES/EBU 7-8", "SMPTE"}));
  char16_t text[40] = {};
  unit.device->ClockSourceName(3, text, 40);
  EXPECT_EQ(Narrow(text), "outofrange");
  ASSERT_EQ(unit.device->TimecodeSourceCount(), 9u);
  unit.device->TimecodeSourceName(8, text, 40);
  EXPECT_EQ(Narrow(text), "Analog 8");
  EXPECT_EQ(unit.device->TimecodeDestinationCount(), 9u);
  // With video sync on and the SDI input bank on, no mode is offered.
  StatusBlock status = {};
  text[0] = u'x';
  text[1] = 0;
  EXPECT_EQ(unit.device->GetSRCModeName(&status, text, 40, 0), 0u);
  EXPECT_EQ(Narrow(text), "x");
  unit.device->SetSRCMode(&status, 3, 1);
  EXPECT_EQ(unit.model->GetItem14(), 0u);
}

TEST(QuivenAudioDevicesTest, AStoredPhonesPairOfABankThatIsOffMovesToAnEnabledBank) {
  // Outputs: AES/EBU only.
  Quiven4 unit(33, {{kMainConfig, 0x201}});
  unit.device->SetPhonesAssign(2);
  ASSERT_EQ(unit.model->GetPhonesAssign(), 2u);
  EXPECT_EQ(unit.device->GetPhonesAssign(), 6u);
  EXPECT_EQ(unit.model->GetPhonesAssign(), 6u) << "written as 6";
  // The choices: the four pairs of the AES/EBU bank.
  char16_t text[40] = {};
  EXPECT_EQ(unit.device->GetPhonesAssignName(0, text, 40), 5u);
  EXPECT_EQ(Narrow(text), "AES/EBU 1-2");
  EXPECT_EQ(unit.device->GetPhonesAssignName(3, text, 40), 8u);
  EXPECT_EQ(Narrow(text), "AES/EBU 7-8");
  EXPECT_EQ(unit.device->GetPhonesAssignName(4, text, 40), 0u);
  // SDI pair 13 with the SDI bank off: the first enabled bank.
  unit.device->SetPhonesAssign(13);
  EXPECT_EQ(unit.device->GetPhonesAssign(), 5u);
}

TEST(QuivenAudioDevicesTest, BankModesSwitchTheBitsOfTheConfigurationWord) {
  Quiven4 unit(33, {{kMainConfig, 0x101}});
  StatusBlock status = {};
  char16_t text[40] = {};
  EXPECT_EQ(unit.device->GetBankModeName(&status, 2, 0, text, 40, 1), 1u);
  EXPECT_EQ(Narrow(text), "Enabled");
  EXPECT_EQ(unit.device->GetBankModeName(&status, 2, 0, text, 40, 0), 1u);
  EXPECT_EQ(Narrow(text), "Disabled");
  EXPECT_EQ(unit.device->GetBankModeName(&status, 2, 0, text, 40, 2), 0u);
  unit.device->SetBankMode(&status, 2, 0, 1);
  EXPECT_EQ(unit.model->GetMainConfigWord(), 0x105u);
  EXPECT_EQ(unit.provider->registers[kMainConfig], 0x105u);
  EXPECT_EQ(unit.device->GetBankMode(&status, 2, 0), 1u);
  EXPECT_EQ(unit.device->GetBankMode(&status, 1, 1), 0u);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 16u) << "the layout report recounts";
  // The Quiven4's bank 5: the whole word.
  unit.device->SetBankMode(&status, 5, 0, 0xFFFF);
  EXPECT_EQ(unit.model->GetMainConfigWord(), 0xF0Fu);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 32u);
  ExpectRows(unit, {{true, 24, "SDI", 8, 10, 0, 0}, {false, 31, "SDI/HDMI", 8, 10, 7, 6}});
}

TEST(QuivenAudioDevicesTest, TheQuiven3TakesNoWholeWordAndHasNoOptions) {
  Bound<DriverQuiven3, ZarnQuiven3AudioDevice> unit(17, {{kMainConfig, 0x101}});
  EXPECT_EQ(unit.device->GetModelCode(), 10u);
  StatusBlock status = {};
  unit.device->SetBankMode(&status, 5, 0, 0xFFFF);
  EXPECT_EQ(unit.model->GetMainConfigWord(), 0x101u);
  unit.device->GetOption(&status, 0);
  EXPECT_EQ(status.code, 11u);
  status = {};
  unit.device->SetOption(&status, 3, 1);
  EXPECT_EQ(status.code, 11u);
  char16_t text[40] = {};
  EXPECT_EQ(unit.device->GetAddAudioDelayName(&status, text, 40, 10), 1u);
  EXPECT_EQ(Narrow(text), "2 1/2 frames");
  EXPECT_EQ(unit.device->GetAddAudioDelayName(&status, text, 40, 11), 0u);
  EXPECT_EQ(Narrow(text), "2 1/2 frames");
  EXPECT_EQ(unit.device->GetPMetersName(&status, text, 40, 6), 1u);
  EXPECT_EQ(Narrow(text), "ADAT Optical Out");
  EXPECT_EQ(unit.device->GetPMetersName(&status, text, 40, 7), 0u);
  EXPECT_EQ(unit.device->GetWordOutName(&status, text, 40, 0), 1u);
  EXPECT_EQ(Narrow(text), "Force 44.1/48 kHz");
  EXPECT_EQ(unit.device->GetWordOutName(&status, text, 40, 2), 0u);
  unit.device->SetAddAudioDelay(&status, 3);
  EXPECT_EQ(unit.device->GetAddAudioDelay(&status), 3u);
}

}  // namespace
