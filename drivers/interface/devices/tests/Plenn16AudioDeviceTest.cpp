// The Plenn16's audio device bound to its driver model over a fake
// transport: its channel table by multiplier and optical bank A, the slots
// by bus, its clock sources, output-pair choices and bank modes.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "drivers/interface/devices/DriverPlenn16.h"
#include "drivers/interface/devices/ZarnPlenn16AudioDevice.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

using model_test::FakeProvider;
using model_test::NextProvider;

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

constexpr uint32_t kInputAdat = 0x1, kInputToslink = 0x10001, kOutputAdat = 0x100, kOutputToslink = 0x40100;

struct Plenn16 {
  Plenn16(uint32_t busKind, uint32_t mainWord) {
    Driver::SetProviderMaker(&model_test::MakeNextProvider);
    provider = new FakeProvider;
    provider->registers[0xFFFFF0000C94ull] = mainWord;
    NextProvider() = provider;
    model.reset(new (std::nothrow) DriverPlenn16(57, context, nullptr, FindModelDescriptor(22), busKind));
    EXPECT_EQ(model->Start(), STATUS_SUCCESS);
    device.reset(new (std::nothrow) ZarnPlenn16AudioDevice(nullptr, 0x5A524E0000390001ull));
    device->BindDriverModel(model.get());
    device->SetConnected(true);
  }
  ~Plenn16() {
    device->UnbindDriverModel();
    device.reset();
    model.reset();
    Driver::SetProviderMaker(nullptr);
  }
  std::string Name(bool input, uint32_t code) {
    char16_t text[40] = {};
    if (input) device->InputChannelName(code, text, 40);
    else device->OutputChannelName(code, text, 40);
    return Narrow(text);
  }
  std::string ItemName(uint32_t item, uint32_t index, uint32_t* answer, uint32_t* value) {
    char16_t text[40] = {};
    *answer = device->GetGenericItemName(item, index, text, 40, value);
    return Narrow(text);
  }
  std::string ClockName(uint32_t index) {
    char16_t text[40] = {};
    device->ClockSourceName(device->ClockSourceAt(index), text, 40);
    return Narrow(text);
  }
  DeviceContext context;
  FakeProvider* provider = nullptr;
  std::unique_ptr<DriverPlenn16> model;
  std::unique_ptr<ZarnPlenn16AudioDevice> device;
};

struct Row {
  bool input;
  uint32_t code;
  const char* name;
  uint32_t group, kind, position;
};

void ExpectRows(Plenn16& unit, const Row* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE((r.input ? "input " : "output ") + std::to_string(r.code));
    EXPECT_EQ(unit.Name(r.input, r.code), r.name);
    EXPECT_EQ(r.input ? unit.device->InputChannelKind(r.code) : unit.device->OutputChannelKind(r.code), r.group);
    uint32_t kind = 99, position = 99;
    unit.device->GetChannelBank(r.code, r.input, &kind, &position);
    EXPECT_EQ(kind, r.kind);
    EXPECT_EQ(position, r.position);
    EXPECT_EQ(unit.device->GetChannelPairing(r.input, r.code), r.group ? r.position : 0u);
  }
}

TEST(Plenn16AudioDeviceTest, BankAInAdatAtSingleRateGivesTwentyTwoInputs) {
  Plenn16 fw(kBusFireWire, kInputAdat | kOutputAdat);
  EXPECT_EQ(fw.device->GetModelCode(), 22u);
  EXPECT_EQ(Narrow(fw.device->DeviceName()), "Plenn16");
  ASSERT_EQ(fw.device->GetInputChannelCount(), 22u);
  EXPECT_EQ(fw.device->InputSlots(), 24u);
  EXPECT_EQ(fw.device->GetOutputChannelCount(), 14u);
  EXPECT_EQ(fw.device->OutputSlots(), 16u);
  const Row rows[] = {
      {true, 0, "Mic", 2, 15, 0},         {true, 1, "Mic", 2, 15, 1},     {true, 2, "Guitar", 2, 14, 0},
      {true, 3, "Guitar", 2, 14, 1},      {true, 4, "Analog", 4, 0, 0},   {true, 7, "Analog", 4, 0, 3},
      {true, 8, "Return", 2, 6, 0},       {true, 10, "UNUSED", 2, 12, 0}, {true, 12, "Reverb", 2, 11, 0},
      {true, 14, "ADAT Optical", 8, 1, 0}, {true, 21, "ADAT Optical", 8, 1, 7}, {true, 22, "Internal", 0, 0, 0},
      {false, 0, "Main Out", 2, 5, 0},    {false, 1, "Main Out", 2, 5, 1}, {false, 3, "Phones", 2, 7, 0},
      {false, 5, "Analog", 2, 0, 1},      {false, 13, "ADAT Optical", 8, 1, 7},
  };
  ExpectRows(fw, rows, sizeof rows / sizeof rows[0]);
  // The same unit over USB carries four more slots a direction.
  Plenn16 usb(kBusUSB, kInputAdat);
  EXPECT_EQ(usb.device->GetInputChannelCount(), 22u);
  EXPECT_EQ(usb.device->InputSlots(), 28u);
  EXPECT_EQ(usb.device->GetOutputChannelCount(), 6u);
  EXPECT_EQ(usb.device->OutputSlots(), 12u);
}

TEST(Plenn16AudioDeviceTest, TheLayoutFollowsTheMultiplierAndTheBankModes) {
  Plenn16 unit(kBusFireWire, kInputToslink | kOutputToslink);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 16u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 8u);
  const Row toslink[] = {{true, 14, "TOSLINK", 2, 3, 0}, {true, 15, "TOSLINK", 2, 3, 1}, {false, 7, "TOSLINK", 2, 3, 1}};
  ExpectRows(unit, toslink, 3);
  EXPECT_EQ(unit.ClockName(2), "TOSLINK");

  unit.device->SetSampleRateMult(2);
  unit.device->SetBankMode(nullptr, 1, 0, 1);
  unit.device->SetBankMode(nullptr, 1, 1, 0);
  // Turning a bank off keeps its TOSLINK bit.
  EXPECT_EQ(unit.model->GetMainConfigWord(), 0x40001u);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 18u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 6u);
  const Row doubled[] = {{true, 12, "UNUSED", 2, 11, 0}, {true, 13, "UNUSED", 2, 11, 1},
                         {true, 17, "ADAT Optical", 4, 1, 3}, {false, 7, "Internal", 0, 0, 0}};
  ExpectRows(unit, doubled, 4);
  EXPECT_EQ(unit.device->GetBankMode(nullptr, 1, 0), 1u);
  EXPECT_EQ(unit.device->GetBankMode(nullptr, 2, 0), 0u);

  unit.device->SetSampleRateMult(4);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 12u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 6u);
  ASSERT_EQ(unit.device->ClockSourceCount(), 2u);
  EXPECT_EQ(unit.ClockName(0), "Internal");
  EXPECT_EQ(unit.ClockName(1), "SMPTE");
  EXPECT_EQ(unit.device->ClockSourceAt(2), 0u);
  for (uint32_t index = 3; index <= 6; ++index) {
    uint32_t answer = 0, value = 0;
    unit.ItemName(0, index, &answer, &value);
    EXPECT_EQ(answer, 12u) << index;
  }
}

TEST(Plenn16AudioDeviceTest, OutputPairChoicesNameTheBankAndTheMixes) {
  Plenn16 unit(kBusFireWire, kOutputAdat);
  struct Case {
    uint32_t item, index;
    const char* name;
    uint32_t answer, value;
  } cases[] = {
      {0, 0, "Main Out 1-2", 11, 0},     {0, 1, "Phones 1-2", 11, 16},      {1, 2, "Analog 1-2", 11, 512},
      {2, 2, "Analog 1-2", 11, 2},       {0, 3, "ADAT Optical 1-2", 11, 48}, {1, 6, "ADAT Optical 7-8", 11, 1536},
      {1, 7, "Mix 1", 11, 4096},         {1, 14, "Mix 8", 11, 5888},        {1, 15, "", 10, 0},
      {0, 7, "", 10, 0},                 {3, 0, "", 10, 0},
  };
  for (const Case& c : cases) {
    uint32_t answer = 0, value = 0;
    EXPECT_EQ(unit.ItemName(c.item, c.index, &answer, &value), c.name) << c.item << " " << c.index;
    EXPECT_EQ(answer, c.answer) << c.item << " " << c.index;
    EXPECT_EQ(value, c.value) << c.item << " " << c.index;
  }
  // In TOSLINK mode only the first optical pair exists; bank off, none.
  unit.device->SetBankMode(nullptr, 1, 1, 2);
  uint32_t answer = 0, value = 0;
  EXPECT_EQ(unit.ItemName(0, 3, &answer, &value), "TOSLINK 1-2");
  unit.ItemName(0, 4, &answer, &value);
  EXPECT_EQ(answer, 12u);
  unit.device->SetBankMode(nullptr, 1, 1, 0);
  unit.ItemName(0, 3, &answer, &value);
  EXPECT_EQ(answer, 12u);
  // Bank 2 does not exist: the word is given back unchanged, so the unit
  // is sent nothing.
  unit.device->SetBankMode(nullptr, 1, 0, 2);
  EXPECT_EQ(unit.provider->registers[0xFFFFF0000C94ull], 0x50001u | DriverPlenn16::kMainConfigBits);
  unit.provider->registers[0xFFFFF0000C94ull] = 0xDEAD;
  unit.device->SetBankMode(nullptr, 2, 0, 1);
  EXPECT_EQ(unit.model->GetMainConfigWord(), 0x50001u);
  EXPECT_EQ(unit.provider->registers[0xFFFFF0000C94ull], 0xDEADu);
  // Options are refused.
  StatusBlock status = {};
  unit.device->GetOption(&status, 0);
  EXPECT_EQ(status.code, 11u);
}

}  // namespace
