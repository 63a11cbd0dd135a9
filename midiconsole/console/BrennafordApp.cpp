#include "midiconsole/console/BrennafordApp.h"

#include <cstdio>
#include <set>

#include "framework/app/ChainOfCommand.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/console/DeviceDlg.h"
#include "platform/ui/icons.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/locale.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace Orvanta {

namespace {
constexpr uint16_t kFileMenuID = 2;
constexpr uint16_t kDeviceMenuID = 5;
constexpr uint16_t kShowSetup = 252;
constexpr uint16_t kRefresh = 253;
constexpr uint16_t kReset = 254;
constexpr uint16_t kRescan = 255;
}  // namespace

BrennafordApp::BrennafordApp(const StartRecord& start, ListFactory listFactory)
    : Application(start), fListFactory(listFactory), fFileMenu(OSMenuHandle::kNewMenu), fSetup(this) {}

BrennafordApp::~BrennafordApp() {
  Stop();
  RemoveDevices();
  if (ChainOfCommand::Instance().GetTarget() == this) ChainOfCommand::Instance().SetTarget(nullptr);
}

void BrennafordApp::Quit() {
  RemoveDevices();
  PostQuitMessage(0);
}

void BrennafordApp::WillRun() {
  try {
    ChainOfCommand::Instance().SetTarget(this);
    fFileMenu.SetTitle(GetLocalizedString("File"));
    fSetup.Create();
    fSetup.SetNextHandler(this);
    MidiInterfaceList* list = fListFactory ? fListFactory() : new MidiInterfaceList();
    SetInterfaceList(list);
    list->AddDependent(this);
    list->Scan();
    if (fDevices.empty()) fSetup.Show();
    SetInterval(kWatchSeconds);
    Start(false);
  } catch (const BrennafordError& error) {
    error.Show();
  } catch (...) {
    BrennafordError{"..\\Source\\BrennafordApp", 62, 6}.Show();
  }
}

OSMenuHandle BrennafordApp::GetMenu(int) { return OSMenuHandle(fFileMenu.GetNativeMenu()); }

bool BrennafordApp::CanHandle(const CommandRecord& command) {
  if (command.menuID != kDeviceMenuID) return false;
  if (command.item == kRescan) return true;
  return !fDevices.empty() && command.item < kRefresh;
}

bool BrennafordApp::HandleCommand(const CommandRecord& command) {
  if (command.menuID != kDeviceMenuID) return false;
  if (command.item < fDevices.size())
    fDevices[command.item]->Show(true);
  else if (command.item == kShowSetup)
    fSetup.Show();
  else if (command.item == kRescan && fList)
    fList->Scan();
  return true;
}

void BrennafordApp::AppendCommandItem(OSMenuHandle& menu, const char* text, uint16_t menuID, uint16_t item,
                                      char shortcut) {
  const int index = menu.AppendItem(GetLocalizedString(text));
  menu.SetItemData(index, static_cast<uint32_t>(menuID) << 16 | item);
  if (shortcut) menu.SetItemShortcutKey(index, static_cast<uint16_t>(shortcut));
}

void BrennafordApp::RemoveDevices() {
  while (fFileMenu.GetItemCount() > 0) fFileMenu.RemoveItem(1);
  while (!fDevices.empty()) {
    std::unique_ptr<DeviceDlg> first = std::move(fDevices.front());
    fDevices.erase(fDevices.begin());
    first.reset();
  }
}

void BrennafordApp::InterfaceListChanged() {
  std::printf("InterfaceListChanged\n");
  RemoveDevices();
  // Each failed interface's error is shown once, however often it fails.
  for (size_t i = 0; fList; ++i) {
    MidiInterfaceProvider* interface = fList->GetInterface(i);
    if (!interface) break;
    for (int attempt = 0; attempt < kBuildAttempts; ++attempt) {
      const size_t position = fDevices.size();
      try {
        std::unique_ptr<DeviceDlg> window = fWindowFactory ? fWindowFactory() : std::make_unique<DeviceDlg>();
        // A binding that failed was shown already; the window still joins
        // the menu, with an empty text.
        window->SetInterface(interface, this);
        fDevices.push_back(std::move(window));
        const int index = fFileMenu.AppendItem(fDevices.back()->GetTitle());
        fFileMenu.SetItemData(index, static_cast<uint32_t>(kDeviceMenuID) << 16 | static_cast<uint16_t>(position));
        if (position < 9) fFileMenu.SetItemShortcutKey(index, static_cast<uint16_t>('1' + position));
        break;
      } catch (...) {
        // Leave out what this attempt added, then try once more; the
        // second failure leaves the interface out and is shown once.
        const bool last = attempt + 1 == kBuildAttempts;
        while (fFileMenu.GetItemCount() > static_cast<int>(position)) fFileMenu.RemoveItem(fFileMenu.GetItemCount());
        if (fDevices.size() > position) fDevices.pop_back();
        if (last) {
          try {
            throw;
          } catch (const BrennafordError& error) {
            error.Show();
          } catch (...) {
            BrennafordError{"..\\Source\\BrennafordApp", 120, 6}.Show();
          }
        }
      }
    }
  }
  fFileMenu.AppendSeparator();
  AppendCommandItem(fFileMenu, "Load Configuration...", kFileMenuID, 1, 'O');
  AppendCommandItem(fFileMenu, "Save Configuration...", kFileMenuID, 3, 'S');
  AppendCommandItem(fFileMenu, "Refresh", kDeviceMenuID, kRefresh, 'R');
  AppendCommandItem(fFileMenu, "Reset to factory settings", kDeviceMenuID, kReset, 0);
  fSetup.RebuildMenus();
  fFileMenu.AppendSeparator();
  AppendCommandItem(fFileMenu, "Configure Digital Chronvale", kDeviceMenuID, kShowSetup, 'D');
  fFileMenu.AppendSeparator();
  AppendCommandItem(fFileMenu, "Rescan", kDeviceMenuID, kRescan, 0);
  fFileMenu.AppendSeparator();
  AppendCommandItem(fFileMenu, "Close", kFileMenuID, 2, 'W');
  for (auto& device : fDevices) device->SetNextHandler(this);
  RebuildMenuBar();
}

void BrennafordApp::WatchWindows() {
  for (auto& device : fDevices)
    if (device->GetWindow() && IsWindowVisible(device->GetWindow()->GetNativeWindow())) return;
  if (fSetup.IsWindowShown()) return;
  Quit();
}

int BrennafordMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showCommand,
                   BrennafordApp::ListFactory listFactory) {
  HANDLE runOnce = nullptr;
  try {
    runOnce = CreateMutexW(nullptr, FALSE, kBrennafordRunOnceMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      if (runOnce) CloseHandle(runOnce);
      return 0;
    }
    ResourceAccess::Instance().Initialize(UString(u"Audio\\Brennaford"));
    ResourceAccess::Instance().SetLanguage(ResourceAccess::LanguageCodeOf(GetUserDefaultUILanguage()));
    Application::StartRecord start;
    start.instance = instance;
    start.previousInstance = previousInstance;
    start.commandLine = commandLine;
    start.showCommand = showCommand;
    start.largeIcon = LoadIconW(instance, MAKEINTRESOURCEW(kBrennafordLargeIcon));
    start.smallIcon = LoadIconW(instance, MAKEINTRESOURCEW(kBrennafordSmallIcon));
    start.name = UString(kBrennafordName);
    BrennafordApp app(start, listFactory);
    app.Run();
  } catch (...) {
    // The entry swallows what reaches it: the program ends with 0.
  }
  if (runOnce) CloseHandle(runOnce);
  return 0;
}

}  // namespace Orvanta
