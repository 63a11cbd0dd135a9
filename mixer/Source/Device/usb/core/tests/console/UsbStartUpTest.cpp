// A USB interface plugged into the booted machine starts in the console as
// a user starts it: the device list builds its controller with the USB core
// device, which loads the interface's stored parameters (hardware preset 0)
// and remembers that the interface was initialised; the tick then serves
// it, and choosing the factory defaults resets it on the interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "framework/items/Preference.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/console/ConsoleUIPennaplexFirmwareUpdater.h"
#include "mixer/console/WindowManagerClient.h"
#include "framework/items/ResourceAccess.h"
#include "platform/win32/files.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "mixer/model/usb/PresetParamMap.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/clock.h"

namespace {

constexpr uint32_t kStore = hardware::PennaplexUnit::kStoreBase;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// A first model whose factory reset finds nothing to reset.
class NothingToReset : public DevicePennaplex {
 public:
  using DevicePennaplex::DevicePennaplex;
  bool ApplyBuiltInConfiguration(const BuiltInConfiguration&) override { return false; }
};

// The test's parts, with the console's own core device for the USB models.
class UsbParts : public app_testing::TestParts {
 public:
  std::unique_ptr<Device> MakeModel(const DeviceInfo& info) override {
    if (fNothingToReset) return std::make_unique<NothingToReset>(info);
    return TestParts::MakeModel(info);
  }
  bool fNothingToReset = false;
  std::unique_ptr<CoreDevice> MakeCoreDevice(TransportKind kind, DeviceControllerClient* client, Device* device,
                                             const DeviceInfo& info) override {
    if (kind == kTransportFirstUSB || kind == kTransportSecondUSB)
      return ControllerParts::MakeCoreDevice(kind, client, device, info);
    return TestParts::MakeCoreDevice(kind, client, device, info);
  }
};

class UsbStartUp : public app_testing::ConsoleTest {
 protected:
  UsbStartUp() {
    ControllerParts::Install(&fUsbParts);
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
  ~UsbStartUp() override {
    fList.reset();
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
  // Plugs the first model with the image of these parameters in its store.
  void PlugWithStore(float inputOneTrim) {
    ASSERT_TRUE(fBench.Booted());
    fSlot = fBench.Plug(hardware::PennaplexUnit::kModelFirst, 0x0101, 0x150003);
    ASSERT_NE(fSlot, 0u);
    DeviceInfo storedInfo;
    storedInfo.fDeviceType = 17;
    DevicePennaplex stored{storedInfo};
    stored.GetInputValue(1, kInput, kInputTrim)->SetFromHardware(inputOneTrim);
    std::vector<uint32_t> indices, words;
    PresetParamMap map;
    map.MakeImage(&stored, indices, words);
    for (size_t k = 0; k < indices.size(); ++k) fBench.Unit(fSlot)->SetQuadlet(kStore + 4 * indices[k], words[k]);
    PennaplexServiceFactory factory;
    factory.EnumerateServices();
    ASSERT_EQ(factory.Count(), 1u);
    DeviceInfo info;
    info.fDeviceType = 17;
    info.fName = UString(u"ZARN Pennaplex");
    info.fUniqueID = UString(u"ZARN Pennaplex_00000101");
    info.fDeviceID = factory.ServiceAt(0).ServiceID();
    fUsbParts.fAttached = {info};
  }
  DeviceController& Start() {
    fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    EXPECT_EQ(fList->GetControllers().size(), 1u);
    return *fList->GetControllers()[0];
  }

  hardware::PennaplexServiceHostBench fBench;
  UsbParts fUsbParts;
  NoQuit fApp;
  uint32_t fSlot = 0;
  std::unique_ptr<DeviceListManager> fList;
};

}  // namespace

TEST_F(UsbStartUp, APluggedInterfaceLoadsItsStoredParametersAndIsMarkedInitialised) {
  PlugWithStore(21.0f);
  DeviceController& controller = Start();
  ASSERT_NE(dynamic_cast<CoreDevicePennaplex*>(controller.GetCoreDevice()), nullptr);
  Device* model = controller.GetDevice();
  EXPECT_EQ(model->GetInputValue(1, kInput, kInputTrim)->GetValue(), 21.0f);
  int32_t initialised = 0;
  EXPECT_TRUE(Orvanta::Preference(model->GetUID()).GetSInt32(UString(u"DeviceInitialized"), initialised));
  EXPECT_EQ(initialised, 1);
  EXPECT_TRUE(fUsbParts.fManagers[0]->fPopups.empty());

  // The tick serves the interface: a change reaches its store a second
  // after the gesture.
  auto unit = fBench.Unit(fSlot);
  model->GetInputValue(1, kInput, kInputTrim)->SetValue(9.0f, 0, nullptr);
  controller.GetCoreDevice()->CommitEdit(true);
  for (int n = 0; n < 40; ++n) {
    platform::Clock::AdvanceMs(33);
    controller.Tick();
  }
  EXPECT_EQ(unit->Quadlet(kStore + 4 * 43), 0x41100000u);  // 9.0f at input 1's trim
}

TEST_F(UsbStartUp, TheFactoryDefaultsResetTheInterfaceAndOnlyThenCountAsSaved) {
  PlugWithStore(21.0f);
  DeviceController& controller = Start();
  Device* model = controller.GetDevice();
  Value* trim = model->GetInputValue(1, kInput, kInputTrim);
  ASSERT_EQ(trim->GetValue(), 21.0f);
  std::vector<ConfigurationEntry> builtIn;
  controller.GetBuiltInConfigurations(builtIn);
  ASSERT_EQ(builtIn.size(), 1u);
  EXPECT_TRUE(controller.LoadConfiguration(builtIn[0].fID));
  EXPECT_EQ(trim->GetValue(), trim->GetDefault());
  EXPECT_FALSE(controller.IsModified());
  for (int n = 0; n < 40; ++n) {
    platform::Clock::AdvanceMs(33);
    controller.Tick();
  }
  float stored;
  const uint32_t word = fBench.Unit(fSlot)->Quadlet(kStore + 4 * 43);
  std::memcpy(&stored, &word, sizeof stored);
  EXPECT_EQ(stored, trim->GetDefault());
}

TEST_F(UsbStartUp, FactoryDefaultsThatResetNothingLeaveTheConsoleModified) {
  PlugWithStore(21.0f);
  fUsbParts.fNothingToReset = true;
  DeviceController& controller = Start();
  controller.SetModified(true);
  std::vector<ConfigurationEntry> builtIn;
  controller.GetBuiltInConfigurations(builtIn);
  ASSERT_EQ(builtIn.size(), 1u);
  controller.LoadConfiguration(builtIn[0].fID);
  EXPECT_TRUE(controller.IsModified());
}

namespace {

class NoWindows : public WindowManagerClient {
 public:
  void WindowClosedNotification(Orvanta::View*) override {}
  void ContentSizeChanged(Orvanta::View*, float, float) override {}
  void ConsoleWidthChanged(ConsoleUI*, int) override {}
  void EndExclusiveWindow() override {}
};

class NoEvents : public Orvanta::Window::WindowEventClient {
 public:
  void CloseRequested(Orvanta::Window*) override {}
};

}  // namespace

TEST_F(UsbStartUp, TheFirmwarePageWritesTheInstalledImageIntoTheInterface) {
  PlugWithStore(21.0f);
  DeviceController& controller = Start();
  // The image the console finds in its resources, version 1.60.0.4.
  const Orvanta::FileSpecification folder = Orvanta::ResourceAccess::Instance().GetResourcesFolder();
  const std::string host =
      platform::HostPathUtf8((folder.GetPath() + UString(u"\\PennaplexFirmware.bin")).ToUTF8());
  std::vector<char> image(65536, 0x22);
  const char version[4] = {0x00, 0x16, 0x00, 0x04};
  std::copy(version, version + 4, image.begin() + 0x2000);
  std::ofstream(host, std::ios::binary).write(image.data(), std::streamsize(image.size()));
  std::vector<uint8_t> found;
  ASSERT_TRUE(DevicePennaplexBase::ReadFirmwareImage(found)) << host;
  NoWindows manager;
  NoEvents events;
  {
    ConsoleUIPennaplexFirmwareUpdater page(nullptr, &controller, &manager, &events);
    page.Open();
    page.ButtonClicked(&page.OK(), 0);
  }
  std::remove(host.c_str());
  auto unit = fBench.Unit(fSlot);
  EXPECT_EQ(unit->Quadlet(hardware::PennaplexUnit::kFlashBase + 0x2000), 0x00160004u);
  EXPECT_EQ(unit->Quadlet(hardware::PennaplexUnit::kFlashBase + 0x100), 0x22222222u);
  EXPECT_EQ(unit->Quadlet(hardware::PennaplexUnit::kFlashBase + 0x2004), 0x0101u) << "the interface's serial";
}
