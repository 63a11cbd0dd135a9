// The console shell's test fixture: parts that build the real models on a
// simulated core device and a recording window manager, a listed set of
// attached interfaces, recorded warning boxes, the console's string table,
// and a fresh configurations file and preference tree for every test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/console/WindowManager.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/model/device/Device.h"
#include "platform/win32/files.h"

namespace app_testing {

class FakeWindowManager : public WindowManager {
 public:
  explicit FakeWindowManager(DeviceControllerClient* client) : fClient(client) {}
  ~FakeWindowManager() override {
    if (fOnDestroy) fOnDestroy();
  }
  void GetWindowMenuItems(std::vector<WindowMenuItem>& items) override {
    items.clear();
    if (fOpen) items.push_back(WindowMenuItem{UString(u"Console"), kWindowConsole, false, true});
    items.push_back(WindowMenuItem{UString(u"FFT"), kWindowFFT, false, true});
  }
  void OpenWindows() override { fOpen = true; ++fOpenings; }
  void MakeActive(bool, int kind) override { fActivated.push_back(kind); }
  void ShowExclusiveWindow(int kind) override { fExclusive.push_back(kind); }
  bool HasOpenWindow() override { return fOpen; }
  bool IsModalActive() override { return fModal; }
  ConsoleUI* GetConsoleUI() override { return nullptr; }
  void AttachConsole() override { ++fAttaches; }
  void RevealParameter(ParamID id) override { fRevealed.push_back(id); }
  void SetTitle(const UString& title) override { fTitle = title; }
  void ShowPopup(int kind, DeviceControllerClient*) override { fPopups.push_back(kind); }
  // The user closes the device's last window.
  void CloseAll() {
    fOpen = false;
    fClient->WindowsChanged();
  }

  DeviceControllerClient* fClient;
  bool fOpen = false;
  bool fModal = false;
  int fOpenings = 0;
  int fAttaches = 0;
  UString fTitle;
  std::vector<int> fPopups;
  std::vector<int> fActivated;
  std::vector<int> fExclusive;
  std::vector<ParamID> fRevealed;
  // Called as the controller deletes it: sees which parts went before.
  std::function<void()> fOnDestroy;
};

// A bench core device that says when it is deleted.
class ObservedCoreDevice : public BenchCoreDevice {
 public:
  ~ObservedCoreDevice() override {
    if (fOnDestroy) fOnDestroy();
  }
  std::function<void()> fOnDestroy;
};

class TestParts : public ControllerParts {
 public:
  std::unique_ptr<CoreDevice> MakeCoreDevice(TransportKind kind, DeviceControllerClient*, Device* device,
                                             const DeviceInfo&) override {
    fCoreKinds.push_back(kind);
    if (!fWithCoreDevice) return nullptr;
    auto core = std::make_unique<ObservedCoreDevice>();
    core->LayOut(*device);
    device->SetCoreDevice(core.get());
    device->ForAllValues(Device::kAttachCoreDevice);
    fCores.push_back(core.get());
    return core;
  }
  std::unique_ptr<WindowManager> MakeWindowManager(TransportKind, DeviceControllerClient* client,
                                                   Orvanta::RequestHandler*, Device*) override {
    auto manager = std::make_unique<FakeWindowManager>(client);
    fManagers.push_back(manager.get());
    return manager;
  }
  bool StartsOSCNetwork() override { return false; }
  void GetAttachedDevices(HardwarePnPListener&, std::vector<DeviceInfo>& list) override {
    list = fAttached;
    ++fScans;
  }

  static DeviceInfo Unit(int32_t type, const char16_t* uid, const char16_t* name = u"ZARN Tavrikmk3") {
    DeviceInfo info;
    info.fDeviceType = type;
    info.fName = UString(name);
    info.fUniqueID = UString(uid);
    return info;
  }

  bool fWithCoreDevice = true;
  std::vector<DeviceInfo> fAttached;
  std::vector<TransportKind> fCoreKinds;
  std::vector<ObservedCoreDevice*> fCores;
  std::vector<FakeWindowManager*> fManagers;
  int fScans = 0;
};

struct Box {
  std::u16string text;
  std::u16string caption;
};

inline std::vector<Box>& Boxes() {
  static std::vector<Box> boxes;
  return boxes;
}

inline int RecordBox(void*, LPCWSTR text, LPCWSTR caption, UINT) {
  Boxes().push_back(Box{reinterpret_cast<const char16_t*>(text), reinterpret_cast<const char16_t*>(caption)});
  return Orvanta::kButtonOK;
}

// The configurations folder's host path.
inline std::string ConfigFolder() {
  return platform::HostPathUtf8(ConfigManager::ConfigFilePath().GetParentFolder().GetNarrowPath());
}

class ConsoleTest : public Orvanta::testing::ManualClockTest {
 protected:
  ConsoleTest() {
    std::string error;
    EXPECT_TRUE(console_resources::Install(&error)) << error;
    ConfigManager::ForgetTree();
    // Everything the console keeps in the local application data (the
    // configurations and the preferences) starts afresh.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(ConfigFolder()).parent_path(), ignored);
    Orvanta::Preference::ForgetTree();
    Boxes().clear();
    Orvanta::SetMessageBoxFunction(&RecordBox);
    ControllerParts::Install(&fParts);
  }
  ~ConsoleTest() override {
    ControllerParts::Install(nullptr);
    Orvanta::SetMessageBoxFunction(nullptr);
    ConfigManager::ForgetTree();
  }

  TestParts fParts;
};

}  // namespace app_testing
