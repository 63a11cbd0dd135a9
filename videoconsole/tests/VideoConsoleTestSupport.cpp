#include "videoconsole/tests/VideoConsoleTestSupport.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/PopUpOwner.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/text/TextLayoutWin.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/app/SkinResources.h"

namespace videoconsole_test {

std::string Narrow(const UString& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::vector<std::string> MenuItems(const Orvanta::DynamicMenu& menu) {
  std::vector<std::string> texts;
  for (int i = 1; i <= menu.GetHandle().GetItemCount(); ++i) {
    const std::string text = Narrow(menu.GetHandle().GetItemText(i));
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

bool ChooseByClick(HWND window, Orvanta::View& view, const Orvanta::DynamicMenu& menu, const std::string& text,
                   const Orvanta::Point& at) {
  int position = -1;
  for (int i = 1; i <= menu.GetHandle().GetItemCount(); ++i)
    if (Narrow(menu.GetHandle().GetItemText(i)) == text) position = i - 1;
  if (position < 0) return false;
  platform::ui::SetPopupMenuHandler(
      [position](HMENU popup, UINT, int, int, HWND) -> UINT { return GetMenuItemID(popup, position); });
  platform::ui::testing::WindowInput input(window);
  const Orvanta::Point p = view.ConvertToWindow(at);
  input.Click(static_cast<int>(p.x), static_cast<int>(p.y));
  platform::ui::SetPopupMenuHandler(nullptr);
  return true;
}

FakeConfig::FakeConfig(std::shared_ptr<FakeDevice> device) : fDevice(std::move(device)) {
  SetInterval(kPollSeconds);
  Start(false);
}

FakeConfig::~FakeConfig() { Stop(); }

void FakeConfig::SetPlaybackOnly(bool on) {
  fDevice->writes.push_back("playback-only " + std::to_string(on));
  fDevice->playbackOnly = on;
}

void FakeConfig::SetPlaybackClockSource(uint32_t value, int mode) {
  fDevice->writes.push_back("clock " + std::to_string(value) + " mode " + std::to_string(mode));
  fDevice->clockSource = value;
}

void FakeConfig::SetUpConvertSharpness(uint32_t value, int mode) {
  fDevice->writes.push_back("sharpness " + std::to_string(value) + " mode " + std::to_string(mode));
  fDevice->sharpness = fSeenSharpness = value;
}

void FakeConfig::SetSDDeinterlacing(uint32_t value, int mode) {
  fDevice->writes.push_back("deinterlace " + std::to_string(value) + " mode " + std::to_string(mode));
  fDevice->deinterlace = fSeenDeinterlace = value;
}

void FakeConfig::TimerFired() {
  if (fDevice->sharpness == fSeenSharpness && fDevice->deinterlace == fSeenDeinterlace) return;
  fSeenSharpness = fDevice->sharpness;
  fSeenDeinterlace = fDevice->deinterlace;
  TellListeners();
}

void FakeServices::UpdateServiceList() {
  fList = fShared->devices;
  fScanned = true;
  ++fShared->scans;
}

int FakeServices::GetNumServices() {
  if (!fScanned) UpdateServiceList();
  return static_cast<int>(fList.size());
}

Orvanta::ConsoleVideoService FakeServices::GetNthService(int index) {
  if (index < 0 || index >= GetNumServices()) throw static_cast<unsigned>(-50);
  std::shared_ptr<FakeDevice> device = fList[static_cast<size_t>(index)];
  Orvanta::ConsoleVideoService service;
  service.id = device->id;
  service.name = UString(device->name);
  service.softwareID = device->softwareID;
  service.firmwareUpdateMode = device->firmwareMode;
  service.createConfig = [device] { return std::make_shared<FakeConfig>(device); };
  return service;
}

ConsoleTest::ConsoleTest() {
  platform::ui::EnsureQtWindowSystem();
  Orvanta::Preference::ForgetTree();
  Orvanta::ForgetLocalizableStrings();
  std::string error;
  EXPECT_TRUE(video_console_skin::Install(&error)) << error;
  Orvanta::InstallTextLayouts();
}

ConsoleTest::~ConsoleTest() { Orvanta::Preference::ForgetTree(); }

void ConsoleTest::Step(int64_t ms) {
  platform::Clock::AdvanceMs(ms);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      fQuit = true;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::vector<std::string> ConsoleTest::ChooseInTheDevicesMenu(HWND window, const std::string& item) {
  std::vector<std::string> listed;
  QTimer::singleShot(50, [&listed, item] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) listed.push_back(action->text().toStdString());
    for (QAction* action : menu->actions())
      if (action->text().startsWith(QString::fromStdString(item))) menu->setActiveAction(action);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &press);
  });
  // "Devices" on the menu bar, above the content.
  platform::ui::testing::WindowInput input(window);
  input.Click(30, -8);
  Step(0);
  return listed;
}

AppTest::~AppTest() {
  fApp.reset();
  Step(0);
  Orvanta::SetPanelFactory(nullptr);
}

std::shared_ptr<FakeDevice> AppTest::Plug(uint32_t softwareID, const std::u16string& name, uint64_t id) {
  auto device = std::make_shared<FakeDevice>();
  device->softwareID = softwareID;
  device->name = name;
  device->id = id ? id : fShared->devices.size() + 1;
  fShared->devices.push_back(device);
  return device;
}

void AppTest::Pull(const std::shared_ptr<FakeDevice>& device) {
  device->gone = true;
  std::erase(fShared->devices, device);
}

void AppTest::Start(int showValue) {
  Orvanta::Application::StartRecord start;
  start.name = UString(Orvanta::kProductName);
  fApp = std::make_unique<Orvanta::ConsoleApplication>(start, std::make_unique<FakeServices>(fShared));
  fApp->RebuildWindows(showValue);
  fApp->SetRunning(true);
  Step(0);
}

Orvanta::ConsoleWindow* AppTest::WindowTitled(const std::u16string& title) {
  for (size_t i = 0; i < fApp->GetWindowCount(); ++i)
    if (fApp->GetWindow(i).GetTitle() == UString(title)) return &fApp->GetWindow(i);
  return nullptr;
}

std::vector<std::string> AppTest::VisibleTitles() {
  std::vector<std::string> titles;
  for (size_t i = 0; i < fApp->GetWindowCount(); ++i)
    if (fApp->GetWindow(i).IsVisible()) titles.push_back(Narrow(fApp->GetWindow(i).GetTitle()));
  return titles;
}

std::vector<std::string> AppTest::MenuTexts() {
  std::vector<std::string> texts;
  Orvanta::OSMenuHandle& menu = fApp->GetDevicesMenu();
  for (int i = 1; i <= menu.GetItemCount(); ++i) texts.push_back(Narrow(menu.GetItemText(i)));
  return texts;
}

void ControlsTest::OpenWindow(unsigned width, unsigned height) {
  fApp = std::make_unique<Orvanta::Application>(Orvanta::Application::StartRecord{});
  fWindow = std::make_unique<Orvanta::Window>(&fClient, UString(u"Controls"), width, height, 0, nullptr);
  fPanel = std::make_unique<Orvanta::View>();
  fWindow->GetRootView().AddSubView(*fPanel, 0, 0);
  fPanel->SetFrameSize(static_cast<float>(width), static_cast<float>(height));
  fPanel->SetVisible(true);
  Orvanta::SetPopUpOwnerWindow(fWindow->GetNativeWindow());
  fWindow->Show();
  fInput = std::make_unique<platform::ui::testing::WindowInput>(fWindow->GetNativeWindow());
  Pump();
}

void ControlsTest::TearDown() {
  platform::ui::SetPopupMenuHandler(nullptr);
  Orvanta::SetPopUpOwnerWindow(nullptr);
  fInput.reset();
  fPanel.reset();
  fWindow.reset();
  fApp.reset();
}

void ControlsTest::Pump() { platform::ui::testing::WindowInput::Pump(); }

}  // namespace videoconsole_test
