// The mk3 audio devices bound to their driver model over a fake transport:
// channel descriptions from the segments and the optical banks, counts and
// slots by multiplier, clock sources, output-pair choices and bank names.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "drivers/interface/devices/DriverTavrikmk3.h"
#include "drivers/interface/devices/DriverVavarazo3.h"
#include "drivers/interface/devices/DriverVuvuzara3.h"
#include "drivers/interface/devices/DriverZudovadu3.h"
#include "drivers/interface/devices/ZarnTavrikmk3AudioDevice.h"
#include "drivers/interface/devices/ZarnVuvuzara3AudioDevice.h"
#include "drivers/interface/devices/ZarnZudovadu3AudioDevice.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/models/ModelDescriptor.h"

namespace {

using model_test::FakeProvider;
using model_test::NextProvider;

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

// A Tavrikmk3-family device bound to its model, the unit's registers given
// before the model's connection check reads them.
struct Bound {
  Bound(uint32_t code, uint32_t mainWord) {
    Driver::SetProviderMaker(&model_test::MakeNextProvider);
    provider = new FakeProvider;
    provider->registers[0xFFFFF0000C94ull] = mainWord;
    NextProvider() = provider;
    if (code == 12)
      model.reset(new (std::nothrow) DriverTavrikmk3(21, context, nullptr, FindModelDescriptor(code), kBusFireWire));
    else
      model.reset(new (std::nothrow) DriverTavrikmk3Hybrid(53, context, nullptr, FindModelDescriptor(code),
                                                           kBusFireWire));
    EXPECT_EQ(model->Start(), STATUS_SUCCESS);
    device.reset(new (std::nothrow) ZarnTavrikmk3AudioDevice(nullptr, 0x5A524E0000150001ull, code));
    device->BindDriverModel(model.get());
    device->SetConnected(true);
  }
  ~Bound() {
    device->UnbindDriverModel();
    device.reset();
    model.reset();
    Driver::SetProviderMaker(nullptr);
  }
  std::string InputName(uint32_t code) {
    char16_t text[40] = {};
    device->InputChannelName(code, text, 40);
    return Narrow(text);
  }
  std::string ClockName(uint32_t index) {
    char16_t text[40] = {};
    device->ClockSourceName(device->ClockSourceAt(index), text, 40);
    return Narrow(text);
  }
  DeviceContext context;
  FakeProvider* provider = nullptr;
  std::unique_ptr<DriverTavrikmk3> model;
  std::unique_ptr<ZarnTavrikmk3AudioDevice> device;
};

TEST(Mk3AudioDeviceTest, BothInputBanksInToslinkGiveTwentySixInputs) {
  Bound unit(12, 0x110003);
  ASSERT_EQ(unit.device->GetInputChannelCount(), 26u);
  struct Case {
    uint32_t code;
    const char* name;
    uint32_t kind, position, group;
  };
  const Case cases[] = {
      {0, "Mic/Instrument", 8, 0, 2}, {2, "Analog", 0, 0, 8},      {9, "Analog", 0, 7, 8},
      {10, "Reverb", 11, 0, 2},       {12, "Return", 6, 0, 2},     {14, "S/PDIF", 2, 0, 2},
      {16, "UNUSED", 12, 0, 2},       {18, "TOSLINK A", 3, 0, 2},  {19, "TOSLINK A", 3, 1, 2},
      {20, "UNUSED", 3, 0, 2},        {21, "UNUSED", 3, 1, 2},     {22, "TOSLINK B", 3, 0, 2},
      {23, "TOSLINK B", 3, 1, 2},     {24, "UNUSED", 3, 0, 2},     {25, "UNUSED", 3, 1, 2},
      {26, "Internal", 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t kind = 99, position = 99;
    unit.device->GetChannelBank(c.code, true, &kind, &position);
    EXPECT_EQ(unit.InputName(c.code), c.name) << c.code;
    EXPECT_EQ(kind, c.kind) << c.code;
    EXPECT_EQ(position, c.position) << c.code;
    EXPECT_EQ(unit.device->InputChannelKind(c.code), c.group) << c.code;
  }
  EXPECT_EQ(unit.device->InputSlots(), 28u);
  // Outputs at x1 without output banks: phones, analog, main, S/PDIF.
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 14u);
  EXPECT_EQ(unit.device->OutputSlots(), 16u);
  EXPECT_EQ(unit.device->GetChannelPairing(0, 1), 0u) << "both phones channels at position 0";
  // Clock sources: the four fixed ones, then both banks.
  ASSERT_EQ(unit.device->ClockSourceCount(), 6u);
  EXPECT_EQ(unit.ClockName(4), "TOSLINK A");
  EXPECT_EQ(unit.ClockName(5), "TOSLINK B");
}

TEST(Mk3AudioDeviceTest, AtTheQuadrupledRateFourteenInputsEightOutputsThreeClocks) {
  Bound unit(12, 0x3);
  unit.device->SetSampleRateMult(4);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 14u);
  EXPECT_EQ(unit.device->GetOutputChannelCount(), 8u);
  EXPECT_EQ(unit.device->InputSlots(), 16u);
  EXPECT_EQ(unit.device->OutputSlots(), 12u);
  ASSERT_EQ(unit.device->ClockSourceCount(), 3u);
  EXPECT_EQ(unit.ClockName(0), "Internal");
  EXPECT_EQ(unit.ClockName(1), "Word Clock");
  EXPECT_EQ(unit.ClockName(2), "SMPTE");
  EXPECT_EQ(unit.InputName(10), "UNUSED");
  EXPECT_EQ(unit.InputName(12), "Return");
  char16_t name[40] = {};
  unit.device->GetDeviceName(name, 40);
  EXPECT_EQ(Narrow(name), "Tavrikmk3");
}

TEST(Mk3AudioDeviceTest, OutputPairChoicesAndBankNames) {
  {
    Bound hybrid(18, 0);
    char16_t name[40] = {};
    uint32_t value = 0;
    EXPECT_EQ(hybrid.device->GetGenericItemName(1, 15, name, 40, &value), 11u);
    EXPECT_EQ(Narrow(name), "Mix 1");
    EXPECT_EQ(value, 0x1000u);
    EXPECT_EQ(hybrid.device->GetGenericItemName(1, 22, name, 40, &value), 11u);
    EXPECT_EQ(value, 0x1700u);
    EXPECT_EQ(hybrid.device->GetGenericItemName(1, 23, name, 40, &value), 10u);
  }
  Bound unit(12, 0x40100);  // output bank A in TOSLINK mode
  char16_t name[40] = {};
  uint32_t value = 0;
  EXPECT_EQ(unit.device->GetGenericItemName(1, 15, name, 40, &value), 10u);
  EXPECT_EQ(unit.device->GetGenericItemName(3, 0, name, 40, &value), 10u);
  EXPECT_EQ(unit.device->GetGenericItemName(0, 7, name, 40, &value), 11u);
  EXPECT_EQ(Narrow(name), "TOSLINK A 1-2");
  EXPECT_EQ(value, 7u << 4);
  std::u16string before(name);
  EXPECT_EQ(unit.device->GetGenericItemName(0, 8, name, 40, &value), 12u) << "TOSLINK: only the first pair";
  EXPECT_EQ(unit.device->GetGenericItemName(2, 11, name, 40, &value), 12u) << "bank B is off";
  EXPECT_EQ(std::u16string(name), before) << "an unavailable choice leaves the name";
  EXPECT_EQ(unit.device->GetGenericItemName(2, 6, name, 40, &value), 11u);
  EXPECT_EQ(Narrow(name), "Phones 1-2");
  EXPECT_EQ(value, 6u);

  StatusBlock status = {};
  EXPECT_EQ(unit.device->GetBankModeName(&status, 1, 0, name, 40, 3), 0u);
  EXPECT_EQ(Narrow(name), "No supported");
  EXPECT_EQ(unit.device->GetBankModeName(&status, 1, 0, name, 40, 1), 1u);
  EXPECT_EQ(Narrow(name), "ADAT Optical");
  EXPECT_EQ(unit.device->GetBankMode(&status, 1, 1), 2u);
  unit.device->SetBankMode(&status, 2, 0, 1);  // input bank B to ADAT
  EXPECT_EQ(unit.model->GetMainConfigWord(), 0x40102u);
  EXPECT_EQ(unit.provider->registers[0xFFFFF0000C94ull], 0x40102u);
  EXPECT_EQ(unit.device->GetInputChannelCount(), 26u) << "the layout follows the word";
  // No options.
  unit.device->GetOption(&status, 0);
  EXPECT_EQ(status.code, 11u);
}

// Any mk3 device D bound to its model class M on the bus given.
template <class M, class D>
struct BoundAs {
  BoundAs(uint32_t product, uint32_t code, uint32_t busKind, uint32_t mainWord) {
    Driver::SetProviderMaker(&model_test::MakeNextProvider);
    provider = new FakeProvider;
    provider->registers[0xFFFFF0000C94ull] = mainWord;
    NextProvider() = provider;
    model.reset(new (std::nothrow) M(product, context, nullptr, FindModelDescriptor(code), busKind));
    EXPECT_EQ(model->Start(), STATUS_SUCCESS);
    if constexpr (std::is_constructible_v<D, DriverHoster*, uint64_t, uint32_t>)
      device.reset(new (std::nothrow) D(nullptr, 0x5A524E0000170001ull, code));
    else
      device.reset(new (std::nothrow) D(nullptr, 0x5A524E0000170001ull));
    device->BindDriverModel(model.get());
    device->SetConnected(true);
  }
  ~BoundAs() {
    device->UnbindDriverModel();
    device.reset();
    model.reset();
    Driver::SetProviderMaker(nullptr);
  }
  std::string ItemName(uint32_t item, uint32_t index, uint32_t* answer, uint32_t* value) {
    char16_t text[40] = {};
    *answer = device->GetGenericItemName(item, index, text, 40, value);
    return Narrow(text);
  }
  DeviceContext context;
  FakeProvider* provider = nullptr;
  std::unique_ptr<M> model;
  std::unique_ptr<D> device;
};

TEST(Mk3AudioDeviceTest, TheHybridVuvuzara3OverUsbWithBothBanksOffHasSixteenOutputs) {
  {
    BoundAs<DriverVuvuzara3Hybrid, ZarnVuvuzara3AudioDevice> usb(55, 20, kBusUSB, 0);
    EXPECT_EQ(usb.device->GetOutputChannelCount(), 16u);
    EXPECT_EQ(usb.device->OutputSlots(), 20u);
    EXPECT_EQ(usb.device->GetInputChannelCount(), 18u);
  }
  BoundAs<DriverVuvuzara3Hybrid, ZarnVuvuzara3AudioDevice> fw(55, 20, kBusFireWire, 0);
  EXPECT_EQ(fw.device->GetOutputChannelCount(), 18u);
  EXPECT_EQ(fw.device->OutputSlots(), 20u);
  // The programmable meters (item 3) follow the banks.
  uint32_t answer = 0, value = 0;
  EXPECT_EQ(fw.ItemName(3, 0, &answer, &value), "Analog Out");
  EXPECT_EQ(answer, 11u);
  fw.ItemName(3, 1, &answer, &value);
  EXPECT_EQ(answer, 12u) << "no input bank A";
  fw.ItemName(3, 6, &answer, &value);
  EXPECT_EQ(answer, 10u);
  EXPECT_EQ(fw.device->ClockSourceCount(), 5u);
}

TEST(Mk3AudioDeviceTest, TheZudovadu3HasNoBanksAndItsHybridOffersTheMixesAtTheDoubledRate) {
  BoundAs<DriverZudovadu3, ZarnZudovadu3AudioDevice> hybrid(48, 16, kBusFireWire, 0);
  EXPECT_EQ(hybrid.device->GetInputChannelCount(), 16u);
  EXPECT_EQ(hybrid.device->GetOutputChannelCount(), 14u);
  ASSERT_EQ(hybrid.device->ClockSourceCount(), 3u);
  hybrid.device->SetSampleRateMult(2);
  EXPECT_EQ(hybrid.device->GetInputChannelCount(), 14u);
  uint32_t answer = 0, value = 0;
  EXPECT_EQ(hybrid.ItemName(1, 7, &answer, &value), "Mix 1");
  EXPECT_EQ(answer, 11u);
  EXPECT_EQ(value, 0x1000u);
  hybrid.device->SetSampleRateMult(4);
  EXPECT_EQ(hybrid.device->ClockSourceCount(), 2u);
  EXPECT_EQ(hybrid.device->GetOutputChannelCount(), 12u);
  hybrid.ItemName(1, 7, &answer, &value);
  EXPECT_EQ(answer, 10u);
  BoundAs<DriverZudovadu3, ZarnZudovadu3AudioDevice> plain(25, 14, kBusFireWire, 0);
  plain.ItemName(1, 7, &answer, &value);
  EXPECT_EQ(answer, 10u);
  StatusBlock status = {};
  char16_t name[40] = {};
  EXPECT_EQ(plain.device->GetBankModeName(&status, 1, 0, name, 40, 1), 0u) << "no banks";
}

// A client's channel code beyond the layout gets pairing 0 in both
// directions at every multiplier; within it, the channel's place in its
// group of eight. `words` are the main configuration words tried (the banks
// change the layout).
template <class M, class D>
void CheckPairingOverEveryCode(uint32_t product, uint32_t code, std::initializer_list<uint32_t> words) {
  for (uint32_t word : words) {
    BoundAs<M, D> unit(product, code, kBusFireWire, word);
    const std::string model = Narrow(unit.device->DeviceName());
    for (uint32_t m : {1u, 2u, 4u}) {
      unit.device->SetSampleRateMult(m);
      const uint32_t counts[2] = {unit.device->GetOutputChannelCount(), unit.device->GetInputChannelCount()};
      ASSERT_GT(counts[1], 0u) << model << " x" << m;
      ASSERT_GT(counts[0], 0u) << model << " x" << m;
      for (uint32_t input = 0; input < 2; ++input) {
        for (uint32_t channel = 0; channel < 256; ++channel) {
          const uint32_t pairing = unit.device->GetChannelPairing(input, channel);
          if (channel < counts[input])
            EXPECT_LT(pairing, 8u) << model << " word " << std::hex << word << std::dec << " x" << m << " input "
                                   << input << " code " << channel;
          else
            EXPECT_EQ(pairing, 0u) << model << " word " << std::hex << word << std::dec << " x" << m << " input "
                                   << input << " code " << channel;
        }
        EXPECT_EQ(unit.device->GetChannelPairing(input, 0xFFFFFFFFu), 0u) << model;
      }
    }
  }
}

TEST(Mk3AudioDeviceTest, PairingAnswersZeroPastTheLayoutForEveryCodeAClientCanSend) {
  // Banks off; all four banks ADAT; all four TOSLINK.
  const auto words = {0u, 0x303u, 0x550303u};
  CheckPairingOverEveryCode<DriverTavrikmk3, ZarnTavrikmk3AudioDevice>(21, 12, words);
  CheckPairingOverEveryCode<DriverTavrikmk3Hybrid, ZarnTavrikmk3AudioDevice>(53, 18, words);
  CheckPairingOverEveryCode<DriverVuvuzara3, ZarnVuvuzara3AudioDevice>(23, 13, words);
  CheckPairingOverEveryCode<DriverVuvuzara3Hybrid, ZarnVuvuzara3AudioDevice>(55, 20, words);
  CheckPairingOverEveryCode<DriverVavarazo3, ZarnVavarazo3AudioDevice>(27, 15, words);
  CheckPairingOverEveryCode<DriverZudovadu3, ZarnZudovadu3AudioDevice>(25, 14, {0u});
  CheckPairingOverEveryCode<DriverZudovadu3, ZarnZudovadu3AudioDevice>(48, 16, {0u});
}

}  // namespace

namespace {

// The analog-timecode models list eight analog sources and destinations,
// named "Analog n", every destination analog (the channels they select are
// pinned in TimecodeSelectionTest); past the eighth, nothing is
// written; without a driver a selection does nothing.
TEST(Mk3AudioDeviceTest, AnalogTimecodeListsOfTheModelsWithoutSMPTE) {
  std::unique_ptr<ZarnMk3AudioDevice> devices[] = {
      std::unique_ptr<ZarnMk3AudioDevice>(
          new (std::nothrow) ZarnVuvuzara3AudioDevice(nullptr, 1, ZarnVuvuzara3AudioDevice::kModelCode)),
      std::unique_ptr<ZarnMk3AudioDevice>(
          new (std::nothrow) ZarnVuvuzara3AudioDevice(nullptr, 2, ZarnVuvuzara3AudioDevice::kHybridModelCode)),
      std::unique_ptr<ZarnMk3AudioDevice>(new (std::nothrow) ZarnVavarazo3AudioDevice(nullptr, 3)),
      std::unique_ptr<ZarnMk3AudioDevice>(
          new (std::nothrow) ZarnZudovadu3AudioDevice(nullptr, 4, ZarnZudovadu3AudioDevice::kModelCode))};
  for (auto& device : devices) {
    ASSERT_NE(device, nullptr);
    const std::string model = Narrow(device->DeviceName());
    ASSERT_EQ(device->TimecodeSourceCount(), 8u) << model;
    ASSERT_EQ(device->TimecodeDestinationCount(), 8u) << model;
    for (uint32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(device->TimecodeSourceAt(i), i) << model;
      EXPECT_EQ(device->TimecodeDestinationAt(i), i) << model;
      char16_t source[32] = {}, destination[32] = {};
      uint32_t kind = 7;
      device->TimecodeSourceName(i, source, 32);
      device->TimecodeDestinationName(i, &kind, destination, 32);
      const std::string want = "Analog " + std::to_string(i + 1);
      EXPECT_EQ(Narrow(source), want) << model;
      EXPECT_EQ(Narrow(destination), want) << model;
      EXPECT_EQ(kind, 1u) << model;
    }
    char16_t untouched[8] = {u'x', 0};
    uint32_t kind = 7;
    device->TimecodeSourceName(8, untouched, 8);
    device->TimecodeDestinationName(8, &kind, untouched, 8);
    EXPECT_EQ(Narrow(untouched), "x") << model;
    EXPECT_EQ(kind, 7u) << model;
  }
}

}  // namespace
