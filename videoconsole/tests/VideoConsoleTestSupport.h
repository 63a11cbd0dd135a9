// What the video console's tests share: a fresh machine root with the
// skin installed, the manual clock, scripted message boxes, video services
// of the test's own (a table of devices whose configurations record what
// the console sets), the application built as the entry point builds it
// and stepped by the test, and a framework window for the controls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/DynamicMenu.h"
#include "framework/app/Timer.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/win32/testing/TestSupport.h"
#include "videoconsole/app/ConsoleApplication.h"
#include "videoconsole/services/ConsoleVideoService.h"

namespace videoconsole_test {

std::string Narrow(const UString& text);

// The item texts of a menu, separators left out.
std::vector<std::string> MenuItems(const Orvanta::DynamicMenu& menu);
// A click at a view's local point in its window, with the pop-up menu it
// opens answered by the item of that text of `menu`, as a person chooses
// it. False when the menu has no such item.
bool ChooseByClick(HWND window, Orvanta::View& view, const Orvanta::DynamicMenu& menu, const std::string& text,
                   const Orvanta::Point& at);

// One device of the test's services and what the console set on it.
struct FakeDevice {
  uint64_t id = 0;
  std::u16string name;
  uint32_t softwareID = 0;
  bool firmwareMode = false;
  bool gone = false;
  bool playbackOnly = true;
  uint32_t clockSource = 0x30000;
  uint32_t sharpness = 0;
  uint32_t deinterlace = 0;
  // "playback-only 0", "clock 0 mode 1", "sharpness 31 mode 2",
  // "deinterlace 16384 mode 2"
  std::vector<std::string> writes;
};

// A device's configuration that polls its device every tenth of a second,
// as the library's configurations do, and tells its listeners what changed.
class FakeConfig : public Orvanta::ConsoleVideoConfig, public Orvanta::Timer {
 public:
  static constexpr double kPollSeconds = 0.1;
  explicit FakeConfig(std::shared_ptr<FakeDevice> device);
  ~FakeConfig() override;
  bool IsFireWire() const override { return fDevice->softwareID == 20 || fDevice->softwareID == 36; }
  bool IsPCI() const override { return fDevice->softwareID == 1 || fDevice->softwareID == 2; }
  uint32_t GetSoftwareID() override { return fDevice->softwareID; }
  UString GetName() override { return UString(fDevice->name); }
  uint32_t GetStatus() override { return fDevice->gone ? Orvanta::kStatusDeviceGone : 0; }
  bool IsPlaybackOnly() override { return fDevice->playbackOnly; }
  void SetPlaybackOnly(bool on) override;
  uint32_t GetPlaybackClockSource() override { return fDevice->clockSource; }
  void SetPlaybackClockSource(uint32_t value, int mode) override;
  uint32_t GetUpConvertSharpness() override { return fDevice->sharpness; }
  void SetUpConvertSharpness(uint32_t value, int mode) override;
  uint32_t GetSDDeinterlacing() override { return fDevice->deinterlace; }
  void SetSDDeinterlacing(uint32_t value, int mode) override;
  // The poll: the listeners hear of values the device changed since.
  void TimerFired() override;

 private:
  std::shared_ptr<FakeDevice> fDevice;
  uint32_t fSeenSharpness = fDevice->sharpness;
  uint32_t fSeenDeinterlace = fDevice->deinterlace;
};

// The devices in the list now; a test plugs and pulls them.
class FakeServices : public Orvanta::VideoServiceSource {
 public:
  struct Shared {
    std::vector<std::shared_ptr<FakeDevice>> devices;
    int scans = 0;
  };
  explicit FakeServices(std::shared_ptr<Shared> shared) : fShared(std::move(shared)) {}
  void UpdateServiceList() override;
  int GetNumServices() override;
  Orvanta::ConsoleVideoService GetNthService(int index) override;

 private:
  std::shared_ptr<Shared> fShared;
  std::vector<std::shared_ptr<FakeDevice>> fList;
  bool fScanned = false;
};

// The console's machine root, clock, skin and text.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest();
  ~ConsoleTest() override;

  // Moves the manual clock and dispatches what is due; a quit message is
  // noted.
  void Step(int64_t ms = 10);
  void Run(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 10) Step(10);
  }
  // A click on the "Devices" of a window's menu bar; once the menu is open
  // the item whose text begins with `item` is taken with the keyboard, as a
  // person would. Answers the texts the menu listed.
  std::vector<std::string> ChooseInTheDevicesMenu(HWND window, const std::string& item);

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  Orvanta::UsesGdiPlus fGdiPlus;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
  bool fQuit = false;
};

// The application with the test's services.
class AppTest : public ConsoleTest {
 protected:
  ~AppTest() override;
  std::shared_ptr<FakeDevice> Plug(uint32_t softwareID, const std::u16string& name, uint64_t id = 0);
  void Pull(const std::shared_ptr<FakeDevice>& device);
  // The application as the entry point makes it, then its first rebuild.
  void Start(int showValue = 3);
  Orvanta::ConsoleApplication& App() { return *fApp; }
  // The windows of a title, and the visible ones.
  Orvanta::ConsoleWindow* WindowTitled(const std::u16string& title);
  std::vector<std::string> VisibleTitles();
  std::vector<std::string> MenuTexts();

  std::shared_ptr<FakeServices::Shared> fShared = std::make_shared<FakeServices::Shared>();
  std::unique_ptr<Orvanta::ConsoleApplication> fApp;
};

// A framework window with a plain panel for the controls.
class ControlsTest : public ConsoleTest {
 protected:
  void OpenWindow(unsigned width = 480, unsigned height = 360);
  void TearDown() override;
  static void Pump();
  Orvanta::View& Panel() { return *fPanel; }
  platform::ui::testing::WindowInput& Input() { return *fInput; }
  HWND Native() const { return fWindow->GetNativeWindow(); }

  class Client : public Orvanta::Window::WindowEventClient {
   public:
    void CloseRequested(Orvanta::Window*) override {}
  };
  Client fClient;
  std::unique_ptr<Orvanta::Application> fApp;
  std::unique_ptr<Orvanta::Window> fWindow;
  std::unique_ptr<Orvanta::View> fPanel;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

}  // namespace videoconsole_test
