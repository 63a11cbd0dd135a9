// The PCI card's core device against the test card: the card stand-in's
// control device on a test machine, its method switch answered by a
// FakeCard, the card's model and the core device built on them. The card
// is named by banks ("Analog 1" .. "ADAT-B 8" in every slot of 24).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "clientapi/sl/CardApi.h"
#include "clientapi/testing/CardControlDevice.h"
#include "clientapi/testing/FakeCard.h"
#include "clientapi/testing/RecordingMethodSwitch.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/CoreDeviceSL.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/DeviceTypeName.h"
#include "mixer/model/models/DeviceKQR.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/testing/TestSupport.h"

namespace card_core_test {

class CountingOwner : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override { ++fRefreshes; }
  int fRefreshes = 0;
};

inline DeviceInfo CardInfo() {
  DeviceInfo info;
  info.fName = DeviceTypeName(19);
  info.fUniqueID = info.fName;
  info.fDeviceType = 19;
  return info;
}

class CardCoreDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    fMachine = std::make_unique<interface_test::DriverMachine>();
    fFake.NameChannelsByBank();
  }
  void TearDown() override {
    fCore.reset();
    fDevice.reset();
    zarn::DestroyApiSession();
    fCard.reset();
    fMachine.reset();
    Orvanta::Preference::ForgetTree();
  }

  // Loads the card's control device with the test card behind it.
  void LoadCard() {
    fCard = std::make_unique<clientapi_testing::CardControlDevice>(&fSwitch);
    ASSERT_TRUE(fCard->Loaded());
    fSwitch.SetHandler([this](ApiSession& session, uint32_t op, ParamBlockReader& reader) {
      return fFake.Handle(session, op, reader);
    });
  }
  // Builds the model and the core device on the loaded card; the card's
  // record of calls starts afresh.
  void Start() {
    fDevice = std::make_unique<DeviceKQR>(CardInfo());
    fCore = std::make_unique<CoreDeviceSL>(&fOwner, fDevice.get(), CardInfo());
    fFake.TakeWrites();
    fFake.ops.clear();
  }

  Value* Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
    return fDevice->GetValueByID(BuildParamID(kind, channel, section, parameter));
  }
  Value* Cell(uint32_t mix, uint32_t input, uint32_t parameter) {
    return Find(kBusInputProperty, mix, input, parameter);
  }
  Value* Input(uint32_t channel, uint32_t parameter) { return Find(kInputProperty, channel, 0, parameter); }
  float ValueOf(Value* value) { return value ? value->GetValue() : -1.0f; }
  UString Text(Value* value) { return value ? value->GetStoredText() : UString(u"(none)"); }
  // What a Value does on a change: it takes the number, then tells the
  // core device.
  void Change(ParamID id, float v) {
    if (Value* value = fDevice->GetValueByID(id)) value->SetFromHardware(v, 0);
    fCore->SetParamValue(id, v, 0);
  }

  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<interface_test::DriverMachine> fMachine;
  clientapi_testing::RecordingMethodSwitch fSwitch;
  clientapi_testing::FakeCard fFake;
  std::unique_ptr<clientapi_testing::CardControlDevice> fCard;
  CountingOwner fOwner;
  std::unique_ptr<DeviceKQR> fDevice;
  std::unique_ptr<CoreDeviceSL> fCore;
};

}  // namespace card_core_test
