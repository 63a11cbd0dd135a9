// The audio devices of the Ostrel, Vindle, Sollen8 (both buses), Lorvak
// and Sollen4 bound to their driver models over a fake transport: channel
// tables by optical mode and rate, slots by bus, clock and timecode lists,
// phones choices, and the codes beyond the tables.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "drivers/interface/devices/DriverLorvak.h"
#include "drivers/interface/devices/DriverOstrel.h"
#include "drivers/interface/devices/DriverSollen8.h"
#include "drivers/interface/devices/ZarnDspAudioDevices.h"
#include "drivers/interface/devices/tests/BoundAudioDevice.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

using model_test::Bound;
using model_test::ExpectRows;
using model_test::FakeProvider;
using model_test::Narrow;
using model_test::NextProvider;

constexpr uint64_t kAssign = 0xFFFFF0000C04ull;

TEST(DspAudioDevicesTest, TheOstrelAtTheQuadrupleRateShowsItsEightAnalogChannels) {
  Bound<DriverOstrel, ZarnOstrelAudioDevice> unit(9, kBusFireWire, {{kAssign, 0x0502}});
  EXPECT_EQ(unit.device->GetInputChannelCount(), 22u);
  EXPECT_EQ(unit.Clocks(), (std::vector<std::string>{"Internal", "SMPTE", "AES/EBU", "S/PDIF", "Word Clock In",
                                                     "ADAT 9-Pin", "ADAT Optical"}));
  unit.device->SetSampleRateMult(4);
  EXPECT_EQ(unit.model->GetOpticalInputMode(), 0u);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 8u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 8u);
  EXPECT_EQ(unit.device->InputSlots(), 10u);
  EXPECT_EQ(unit.device->OpticalModeCount(), 1u);
  ExpectRows(unit, {{true, 0, "Analog", 8, 0, 0, 0}, {true, 7, "Analog", 8, 0, 7, 7}, {false, 3, "Analog", 8, 0, 3, 3}});
  EXPECT_EQ(unit.Clocks(), (std::vector<std::string>{"Internal", "SMPTE", "Word Clock In"}));
}

TEST(DspAudioDevicesTest, TheOstrelTakesOnlyPhonesPairsItHas) {
  Bound<DriverOstrel, ZarnOstrelAudioDevice> unit(9, kBusFireWire, {{kAssign, 0x0003}});
  ASSERT_EQ(unit.device->GetOutputChannelCount(), 14u);
  unit.device->SetPhonesAssign(9);
  EXPECT_EQ(unit.model->GetPhonesAssign(), 1u);
  EXPECT_EQ(unit.provider->registers[kAssign] & 0xF, 1u);
  unit.device->SetPhonesAssign(5);
  EXPECT_EQ(unit.model->GetPhonesAssign(), 5u);
  // Codes beyond the layout and its pairing table.
  ExpectRows(unit, {{true, 12, "S/PDIF", 2, 2, 0, 0}, {true, 1, "Mix 1 Return", 2, 6, 0, 1}});
  ExpectRows(unit, {{true, 30, "", 0, 0, 0, 0}, {false, 30, "", 0, 0, 0, 0}});
  // The word-out option exists only above the single rate.
  StatusBlock status = {};
  unit.device->GetOption(&status, 0);
  EXPECT_EQ(status.code, 11u);
}

TEST(DspAudioDevicesTest, ASollen8InAdatModeShowsItsEightAdatInputs) {
  Bound<DriverSollen8, ZarnSollen8AudioDevice> unit(15, kBusFireWire, {{kAssign, 0x0101}});
  ASSERT_EQ(unit.device->GetInputChannelCount(), 18u);
  EXPECT_EQ(unit.device->InputSlots(), 20u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 4u);
  ExpectRows(unit, {{true, 10, "ADAT", 8, 1, 0, 0},
                    {true, 17, "ADAT", 8, 1, 7, 7},
                    {true, 1, "Mix 1 Return", 2, 6, 0, 1},
                    {false, 2, "Main Out", 2, 5, 0, 0}});
  EXPECT_EQ(unit.Clocks(), (std::vector<std::string>{"Internal", "SMPTE", "ADAT Optical"}));
  EXPECT_EQ(unit.device->ClockSourceAt(5), 0u);
  // TOSLINK goes to the driver model as 3.
  unit.device->SetOpticalOutputMode(2);
  EXPECT_EQ(unit.model->GetOpticalOutputMode(), 3u);
}

TEST(DspAudioDevicesTest, ASollen8OnUsbWithAdatInCarriesEighteenInputsInTwentyFourSlots) {
  Bound<DriverSollen8USB, ZarnSollen8USBAudioDevice> unit(87, kBusUSB, {{kAssign, 0x0100}});
  EXPECT_EQ(unit.device->GetModelCode(), 9u);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 18u);
  EXPECT_EQ(unit.device->InputSlots(), 24u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 4u);
  EXPECT_EQ(unit.device->OutputSlots(), 8u);
  char16_t text[40] = {};
  EXPECT_EQ(unit.device->GetPhonesAssignName(1, text, 40), 2u);
  EXPECT_EQ(Narrow(text), "Phones 1-2");
}

TEST(DspAudioDevicesTest, TheLorvaksTimecodeDestinationsFollowTheBus) {
  for (uint32_t bus : {kBusFireWire, kBusUSB}) {
    SCOPED_TRACE(bus);
    Bound<DriverLorvak, ZarnLorvakAudioDevice> unit(51, bus);
    TimecodeEngine* engine = unit.model->GetTimecodeEngine();
    ASSERT_NE(engine, nullptr);
    char16_t text[40] = {};
    uint32_t flag = 0;
    unit.device->TimecodeDestinationName(2, &flag, text, 40);
    EXPECT_EQ(Narrow(text), "Main 1");
    EXPECT_EQ(flag, 1u);
    unit.device->SelectTimecodeDestination(2);
    EXPECT_EQ(engine->WriterChannel(), bus == kBusUSB ? 8u : 6u);
    EXPECT_EQ(engine->WriterMode(), 1u);
    unit.device->SelectTimecodeDestination(4095);
    EXPECT_EQ(engine->WriterChannel(), 0u);
    EXPECT_EQ(engine->WriterMode(), 2u);
    EXPECT_EQ(unit.device->InputSlots(), 12u);
    ExpectRows(unit, {{true, 2, "Mic/Instrument", 2, 8, 0, 0}, {false, 5, "Main Out", 2, 5, 1, 1}});
    // Beyond the eight-entry pairing table.
    EXPECT_EQ(unit.device->GetChannelPairing(1, 9), 0u);
    EXPECT_EQ(unit.Clocks(), (std::vector<std::string>{"Internal", "S/PDIF", "SMPTE"}));
  }
}

TEST(DspAudioDevicesTest, TheSollen4NamesItsOwnInputs) {
  Bound<DriverSollen4, ZarnSollen4AudioDevice> unit(69, kBusFireWire);
  EXPECT_EQ(unit.device->GetModelCode(), 21u);
  ExpectRows(unit, {{true, 1, "Mix 1 Return", 2, 6, 0, 1},
                    {true, 3, "Mic/Line", 2, 13, 1, 1},
                    {true, 4, "Mic/Guitar", 2, 8, 0, 0},
                    {false, 3, "Analog", 2, 0, 1, 1}});
  uint32_t kind = 99, position = 99;
  unit.device->GetChannelBank(12, true, &kind, &position);
  EXPECT_EQ(kind, 0u) << "beyond the inputs: bank 0";
  EXPECT_EQ(position, 0u);
  char16_t text[40] = {};
  EXPECT_EQ(unit.device->GetReturnAssignName(2, text, 40), 1u);
  EXPECT_EQ(Narrow(text), "Mic/Guitar");
  EXPECT_EQ(unit.device->GetReturnAssignName(6, text, 40), 0u) << "the feature word is 6";
}

}  // namespace
