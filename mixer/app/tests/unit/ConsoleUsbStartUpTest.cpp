// The USB interfaces' start-up in the console, on the booted machine with
// the simulated service host: what a unit never initialised, one whose
// stored parameters load, one whose store fails and one not ready get
// (the console notices 5, 6 and 7, the factory defaults, the analysis
// inputs by name), and the firmware page a ready first model with an
// update opens, which the second model has not.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/Preference.h"
#include "framework/items/ResourceAccess.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/app/tests/unit/StreamDrivers.h"
#include "mixer/console/WindowManagerPennaplex.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/usb/DevicePennaplexII.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Orvanta::testing::AdvanceAndPump;
using hardware::PennaplexUnit;

constexpr uint32_t kStore = PennaplexUnit::kStoreBase;
// Input 1's trim in the parameter store.
constexpr uint32_t kTrimWord = 43;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// A second model that has an update to offer.
class SecondWithUpdate : public DevicePennaplexII {
 public:
  using DevicePennaplexII::DevicePennaplexII;
  bool IsFirmwareUpdateAvailable() override { return true; }
};

// The console's own listing and USB core device; recording windows unless
// a case asks for the real ones.
class UsbParts : public app_testing::TestParts {
 public:
  std::unique_ptr<Device> MakeModel(const DeviceInfo& info) override {
    if (fSecondWithUpdate && info.fDeviceType == 23) return std::make_unique<SecondWithUpdate>(info);
    return TestParts::MakeModel(info);
  }
  std::unique_ptr<CoreDevice> MakeCoreDevice(TransportKind kind, DeviceControllerClient* client, Device* device,
                                             const DeviceInfo& info) override {
    return ControllerParts::MakeCoreDevice(kind, client, device, info);
  }
  std::unique_ptr<WindowManager> MakeWindowManager(TransportKind kind, DeviceControllerClient* client,
                                                   Orvanta::RequestHandler* next, Device* device) override {
    if (fRealWindows) return ControllerParts::MakeWindowManager(kind, client, next, device);
    return TestParts::MakeWindowManager(kind, client, next, device);
  }
  void GetAttachedDevices(HardwarePnPListener& listener, std::vector<DeviceInfo>& list) override {
    ControllerParts::GetAttachedDevices(listener, list);
  }
  bool fRealWindows = false;
  bool fSecondWithUpdate = false;
};

float Float(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

class ConsoleUsbStartUp : public app_testing::ConsoleTest {
 protected:
  ConsoleUsbStartUp() {
    ControllerParts::Install(&fUsbParts);
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
    EXPECT_TRUE(console_on_machine::InstallStreamDrivers());
  }
  ~ConsoleUsbStartUp() override {
    fList.reset();
    RemoveFirmwareImage();
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
  DeviceController& Start() {
    fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    EXPECT_EQ(fList->GetControllers().size(), 1u);
    return *fList->GetControllers()[0];
  }
  void Quit() { fList.reset(); }
  // Ticks of the running console.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 33) AdvanceAndPump(33);
  }
  app_testing::FakeWindowManager& Windows() { return *fUsbParts.fManagers.back(); }
  int32_t Initialised(const Device& device, bool& present) {
    int32_t value = -1;
    present = Orvanta::Preference(device.GetUID()).GetSInt32(UString(u"DeviceInitialized"), value);
    return value;
  }
  // The first model's image in the console's resources, version 1.60.0.4.
  std::string FirmwarePath() {
    const Orvanta::FileSpecification folder = Orvanta::ResourceAccess::Instance().GetResourcesFolder();
    return platform::HostPathUtf8((folder.GetPath() + UString(u"\\PennaplexFirmware.bin")).ToUTF8());
  }
  void WriteFirmwareImage() {
    std::vector<char> image(65536, 0x22);
    const char version[4] = {0x00, 0x16, 0x00, 0x04};
    std::copy(version, version + 4, image.begin() + 0x2000);
    std::ofstream(FirmwarePath(), std::ios::binary).write(image.data(), std::streamsize(image.size()));
  }
  void RemoveFirmwareImage() { std::remove(FirmwarePath().c_str()); }

  hardware::PennaplexServiceHostBench fBench;
  UsbParts fUsbParts;
  NoQuit fApp;
  std::unique_ptr<DeviceListManager> fList;
};

}  // namespace

TEST_F(ConsoleUsbStartUp, ANewInterfaceGetsTheFactoryDefaultsAndItsStoredParametersNextTime) {
  ASSERT_TRUE(console_on_machine::NameStreamInputs("Input "));
  const uint32_t slot = fBench.Plug(PennaplexUnit::kModelFirst, 0x0101, 0x150003);
  auto unit = fBench.Unit(slot);
  // A store that does not read as one, with a word left from some other use.
  unit->SetQuadlet(kStore + 4 * kTrimWord, 0x41A80000);  // 21.0f
  {
    DeviceController& controller = Start();
    Device& device = *controller.GetDevice();
    EXPECT_EQ(Windows().fPopups, std::vector<int>{5}) << "never initialised";
    // The factory defaults are written as the stored parameters, so the
    // interface counts as initialised from now on.
    bool present = false;
    EXPECT_EQ(Initialised(device, present), 1);
    EXPECT_TRUE(present);
    StreamListener* stream = controller.GetStreamListener();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->State(), 4);
    EXPECT_EQ(stream->CurrentDriver().fName, UString(u"ZARN Pennaplex ASIO"));
    EXPECT_EQ(stream->LeftSource().fName, UString(u"Input 1"));
    EXPECT_EQ(stream->RightSource().fName, UString(u"Input 2"));
    // The factory defaults reach the interface's store.
    Value* trim = device.GetInputValue(1, kInput, kInputTrim);
    EXPECT_EQ(trim->GetValue(), trim->GetDefault());
    Run(1500);
    EXPECT_EQ(Float(unit->Quadlet(kStore + 4 * kTrimWord)), trim->GetDefault());
    EXPECT_EQ(unit->Quadlet(kStore), CoreDevicePennaplex::kStoreValid);
    // The user picks other analysis inputs; the store keeps them.
    device.GetDeviceValue(kScopeLHostInID)->SetFromControl(3.0f, 0, nullptr);
    device.GetDeviceValue(kScopeRHostInID)->SetFromControl(2.0f, 0, nullptr);
    controller.GetCoreDevice()->CommitEdit(true);
    Run(1500);
    Quit();
  }
  DeviceController& controller = Start();
  Device& device = *controller.GetDevice();
  EXPECT_TRUE(Windows().fPopups.empty());
  bool present = false;
  EXPECT_EQ(Initialised(device, present), 1);
  EXPECT_TRUE(present);
  // Neither the factory defaults nor the inputs by name: the stored choice
  // stands.
  EXPECT_EQ(device.GetDeviceValue(kScopeLHostInID)->GetValue(), 3.0f);
  EXPECT_EQ(device.GetDeviceValue(kScopeRHostInID)->GetValue(), 2.0f);
}

struct StartCase {
  const char* name;
  uint32_t firmware;
  int32_t initialised;  // -1: no preference
  bool image;
  int32_t after;  // the preference after the start, -1: none
  std::vector<int> popups;
  std::vector<int> exclusive;
};

class ConsoleUsbStartCases : public ConsoleUsbStartUp, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ConsoleUsbStartCases, TheNoticeAndWindowsOfTheStart) {
  const StartCase& c = GetParam();
  const uint32_t slot = fBench.Plug(PennaplexUnit::kModelFirst, 0x0101, c.firmware);
  ASSERT_NE(slot, 0u);
  if (c.initialised >= 0)
    Orvanta::Preference(UString(u"Pennaplex_00000101")).SetSInt32(UString(u"DeviceInitialized"), c.initialised);
  if (c.image) WriteFirmwareImage();
  DeviceController& controller = Start();
  ASSERT_EQ(controller.GetInfo().fUniqueID, UString(u"Pennaplex_00000101"));
  EXPECT_EQ(Windows().fPopups, c.popups);
  EXPECT_EQ(Windows().fExclusive, c.exclusive);
  bool present = false;
  const int32_t stored = Initialised(*controller.GetDevice(), present);
  EXPECT_EQ(present ? stored : -1, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ConsoleUsbStartCases,
    ::testing::Values(StartCase{"InitialisedButTheStoreFails", 0x150003, 1, false, 1, {6}, {}},
                      StartCase{"AnotherStoredValue", 0x150003, 2, false, 2, {}, {}},
                      StartCase{"ZeroCountsAsNever", 0x150003, 0, false, 1, {5}, {}},
                      StartCase{"NotReady", 0, -1, false, -1, {7}, {}},
                      StartCase{"UnsupportedFirmware", 0x140000, -1, false, -1, {7}, {}},
                      StartCase{"AnUpdateOpensTheFirmwarePage", 0x150003, 1, true, 1, {6}, {kWindowFirmware}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleUsbStartUp, TheSecondModelAnalysesItsReturnsAndHasNoFirmwarePage) {
  ASSERT_TRUE(console_on_machine::NameStreamInputs("Return "));
  fUsbParts.fRealWindows = true;
  fUsbParts.fSecondWithUpdate = true;
  ASSERT_NE(fBench.Plug(PennaplexUnit::kModelSecond, 0x0202, 0x160004), 0u);
  DeviceController& controller = Start();
  ASSERT_EQ(controller.GetInfo().fDeviceType, 23);
  ASSERT_TRUE(controller.GetDevice()->IsReady());
  ASSERT_TRUE(controller.GetDevice()->IsFirmwareUpdateAvailable());
  StreamListener* stream = controller.GetStreamListener();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->State(), 4);
  EXPECT_EQ(stream->CurrentDriver().fName, UString(u"ZARN Pennaplex ASIO"));
  EXPECT_EQ(stream->LeftSource().fName, UString(u"Return 1"));
  EXPECT_EQ(stream->RightSource().fName, UString(u"Return 2"));
  // The update opens no page: the console comes up as ever.
  WindowManager* windows = controller.GetWindowManager();
  ASSERT_NE(dynamic_cast<WindowManagerPennaplexII*>(windows), nullptr);
  std::vector<WindowMenuItem> items;
  windows->GetWindowMenuItems(items);
  for (const WindowMenuItem& item : items) EXPECT_NE(item.fKind, kWindowFirmware);
  EXPECT_TRUE(windows->HasOpenWindow());
  EXPECT_NE(windows->GetConsoleUI(), nullptr);
  ASSERT_TRUE(console_on_machine::NameStreamInputs("Input "));
}
