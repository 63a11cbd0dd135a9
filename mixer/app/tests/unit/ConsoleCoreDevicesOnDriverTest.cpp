// The console builds the older interfaces' core devices by device type on
// the real interface driver: the controller's parts, the error a failed
// construction gives its creator, and a Lorvak unit's controller ticking,
// with its phones menu and its analysis sources taken from the unit's
// preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceLorvak.h"
#include "mixer/Source/Device/CoreDeviceWinFWLegacy.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/tables/DeviceLegacy.h"
#include "mixer/model/values/Value.h"
#include "mixer/app/tests/unit/StreamDrivers.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Orvanta::testing::AdvanceAndPump;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// The console's real models and core devices, fake windows.
class RealCoreDeviceParts : public app_testing::TestParts {
 public:
  std::unique_ptr<CoreDevice> MakeCoreDevice(TransportKind kind, DeviceControllerClient* client, Device* device,
                                             const DeviceInfo& info) override {
    return ControllerParts::MakeCoreDevice(kind, client, device, info);
  }
};

class ConsoleCoreDevicesTest : public app_testing::ConsoleTest,
                               protected coredevice_testing::CoreDeviceOnDriverOf<CoreDeviceLorvak, DeviceLegacy, 6> {
 protected:
  ConsoleCoreDevicesTest() { ControllerParts::Install(&fRealParts); }
  ~ConsoleCoreDevicesTest() override {
    StopCoreDevice();
    ControllerParts::Install(nullptr);
  }
  // The unit of `type` on the driver, with no core device of the fixture's
  // own: the console builds its own.
  void Boot(int32_t type) {
    UseDeviceType(type);
    ASSERT_TRUE(StartCoreDevice(u"CONSOLE-UNIT-1"));
    fCore.reset();
  }
  DeviceInfo Info(int32_t type) const {
    DeviceInfo info = fInfo;
    info.fDeviceType = type;
    return info;
  }

  platform::testing::ScopedMachineRoot fRoot;
  RealCoreDeviceParts fRealParts;
  NoQuit fApp;
};

TEST_F(ConsoleCoreDevicesTest, EachOlderTypeGetsItsCoreDevice) {
  for (int32_t type : {2, 3, 4, 7, 8, 10, 11, 6, 9, 21}) {
    SCOPED_TRACE(type);
    Boot(type);
    const DeviceInfo info = Info(type);
    auto model = fRealParts.MakeModel(info);
    ASSERT_NE(model, nullptr);
    auto core = fRealParts.MakeCoreDevice(TransportKindOfType(type), &fNoController, model.get(), info);
    ASSERT_NE(core, nullptr);
    const bool lorvak = type == 6 || type == 9 || type == 21;
    EXPECT_EQ(dynamic_cast<CoreDeviceLorvak*>(core.get()) != nullptr, lorvak);
    EXPECT_EQ(dynamic_cast<CoreDeviceWinFWLegacy*>(core.get()) != nullptr, !lorvak);
    EXPECT_EQ(model->GetCoreDevice(), core.get());
    core.reset();
    StopCoreDevice();
  }
}

// A unit the driver does not know: the driver's error reaches whoever builds
// the controller, and the device list goes on without it.
TEST_F(ConsoleCoreDevicesTest, AConstructionErrorReachesTheControllersCreator) {
  Boot(6);
  DeviceInfo missing = Info(6);
  missing.fDeviceID = 0x999;
  auto model = fRealParts.MakeModel(missing);
  EXPECT_THROW(fRealParts.MakeCoreDevice(kTransportLorvak, &fNoController, model.get(), missing), CnslException);
  EXPECT_THROW(DeviceController(nullptr, nullptr, nullptr, missing), CnslException);
}

TEST_F(ConsoleCoreDevicesTest, ALorvakControllerTicksAndRestoresItsScopeSources) {
  Boot(6);
  {
    Orvanta::Preference prefs(UString(u"CONSOLE-UNIT-1"));
    prefs.SetSInt32(UString(u"ScopeLHostInID"), 4);
    prefs.SetSInt32(UString(u"ScopeRHostInID"), 5);
  }
  // The family's stream driver, so the controller's analysis stream runs.
  ASSERT_TRUE(console_on_machine::InstallStreamDrivers());
  fRealParts.fAttached = {Info(6)};
  DeviceListManager list(nullptr, nullptr, &fApp);
  ASSERT_EQ(list.GetControllers().size(), 1u);
  DeviceController& controller = *list.GetControllers()[0];
  ASSERT_NE(dynamic_cast<CoreDeviceLorvak*>(controller.GetCoreDevice()), nullptr);
  // The scope selectors the analysis stream restores from are the unit's.
  Device* device = controller.GetDevice();
  EXPECT_EQ(device->GetDeviceValue(kScopeLHostInID)->GetValue(), 4.0f);
  EXPECT_EQ(device->GetDeviceValue(kScopeRHostInID)->GetValue(), 5.0f);
  StreamListener* stream = controller.GetStreamListener();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->State(), 4) << "the analysis stream runs";
  ASSERT_GE(stream->ChannelList().size(), 6u);
  EXPECT_TRUE(stream->LeftSource().SameChannel(stream->ChannelList()[4]));
  EXPECT_TRUE(stream->RightSource().SameChannel(stream->ChannelList()[5]));
  EXPECT_FALSE(stream->LeftSource().SameChannel(stream->ChannelList()[0]));

  Orvanta::OSMenuHandle& phones = controller.GetPhonesMenu();
  ASSERT_GE(phones.GetItemCount(), 1);
  EXPECT_EQ(phones.GetItemText(1), Orvanta::GetLocalizedString("Follow Active Mix"));

  // One image read per tick, 30 a second.
  AdvanceAndPump(100);
  fSwitch.Clear();
  for (int ms = 0; ms < 1000; ms += 5) AdvanceAndPump(5);
  const std::vector<std::string> calls = fSwitch.Calls();
  const auto reads = std::count(calls.begin(), calls.end(), std::string("GetMixerState"));
  EXPECT_GE(reads, 29);
  EXPECT_LE(reads, 31);
}

}  // namespace

namespace {

// A Lorvak unit's analysis stream: opened on the family's stream driver,
// its inputs following the unit's scope selectors, and closed by a driver
// event that says the unit is gone (bit 0x10), not by a reconfiguration.
TEST_F(ConsoleCoreDevicesTest, ALorvakStreamFollowsTheScopeSelectorsAndClosesWhenTheUnitGoes) {
  Boot(6);
  ASSERT_TRUE(console_on_machine::InstallStreamDrivers());
  fRealParts.fAttached = {Info(6)};
  DeviceListManager list(nullptr, nullptr, &fApp);
  ASSERT_EQ(list.GetControllers().size(), 1u);
  auto stream = [&]() -> StreamListener& { return *list.GetControllers()[0]->GetStreamListener(); };
  ASSERT_EQ(stream().State(), 4);
  EXPECT_EQ(stream().CurrentDriver().fName, UString(u"ZARN Audio ASIO"));
  Device* device = list.GetControllers()[0]->GetDevice();
  device->GetDeviceValue(kScopeLHostInID)->SetFromControl(2.0f, 0, nullptr);
  device->GetDeviceValue(kScopeRHostInID)->SetFromControl(3.0f, 0, nullptr);
  ASSERT_GE(stream().ChannelList().size(), 4u);
  EXPECT_TRUE(stream().LeftSource().SameChannel(stream().ChannelList()[2]));
  EXPECT_TRUE(stream().RightSource().SameChannel(stream().ChannelList()[3]));

  // A reconfiguration keeps the stream.
  list.DeviceFlagsChanged(0x04);
  AdvanceAndPump(40);
  EXPECT_EQ(stream().State(), 4);
  // Both flag sets a driver gives before a rescan close it, each on a
  // controller with its stream open.
  for (uint32_t flags : {0x14u, 0x84u}) {
    SCOPED_TRACE(flags);
    list.Rescan();
    ASSERT_EQ(stream().State(), 4);
    list.DeviceFlagsChanged(flags);
    AdvanceAndPump(40);
    EXPECT_EQ(stream().State(), 0);
    EXPECT_EQ(list.GetControllers()[0]->GetCoreDevice()->GetStatusFlags() & flags, flags);
  }
}

}  // namespace
