#include "videoconsole/app/ConsoleApplication.h"

#include <map>
#include <string>

#include "framework/app/ChainOfCommand.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "framework/items/WarningMessage.h"
#include "platform/com/objbase.h"
#include "platform/ui/icons.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/errors.h"
#include "platform/win32/format.h"
#include "platform/win32/handles.h"
#include "platform/win32/locale.h"
#include "platform/win32/sync.h"
#include "videoconsole/app/Console.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/messages/ConsoleMessage.h"
#include "videoconsole/messages/MsgBroadcaster.h"
#include "videoconsole/services/LibraryVideoServices.h"

namespace Orvanta {

namespace {
uint32_t CommandWord(uint16_t menuID, uint16_t item) { return static_cast<uint32_t>(menuID) << 16 | item; }

UString Number(int n) { return UString(std::to_string(n).c_str(), 0); }
}  // namespace

ConsoleApplication::ConsoleApplication(const StartRecord& start, std::unique_ptr<VideoServiceSource> services)
    : Application(start), fDevicesMenu(OSMenuHandle::kNewMenu), fServices(std::move(services)) {
  ChainOfCommand::Instance().SetTarget(this);
  SetInterval(kCheckSeconds);
  Timer::Start(false);
  fDevicesMenu.SetTitle(GetLocalizedString("DevicesMenu"));
  if (!fServices) fServices = std::make_unique<LibraryVideoServices>();
}

ConsoleApplication::~ConsoleApplication() {
  Timer::Stop();
  // At the end every window goes, also one whose panel would still refuse:
  // such a panel finishes its work in its own destructor.
  while (fDevicesMenu.GetItemCount() > 0) fDevicesMenu.RemoveItem(1);
  fServiceWindows.clear();
  while (!fAllWindows.empty()) DeleteWindow(0);
}

OSMenuHandle ConsoleApplication::GetMenu(int) { return OSMenuHandle(fDevicesMenu.GetNativeMenu()); }

void ConsoleApplication::RebuildWindows(int showValue) {
  fServices->UpdateServiceList();
  const int count = fServices->GetNumServices();
  if (count > 0) {
    const int launch = fDevicesMenu.AppendItem(GetLocalizedString("Launch ZARN Audio Setup"));
    fDevicesMenu.SetItemData(launch, CommandWord(kDevicesMenuID, kLaunchAudioSetupItem));
    fDevicesMenu.SetItemShortcutKey(launch, 'L');
    fDevicesMenu.AppendSeparator();
    std::vector<ConsoleVideoService> services;
    std::map<uint32_t, int> perSoftwareID;
    for (int i = 0; i < count; ++i) {
      services.push_back(fServices->GetNthService(i));
      ++perSoftwareID[services.back().softwareID];
    }
    std::map<uint32_t, int> rank;
    for (int i = 0; i < count; ++i) {
      const ConsoleVideoService& service = services[static_cast<size_t>(i)];
      UString name = service.name;
      const int sharing = perSoftwareID[service.softwareID];
      const int myRank = ++rank[service.softwareID];
      if (sharing > 1) name += UString(u" ") + Number(myRank);
      const int item = fDevicesMenu.AppendItem(name);
      fDevicesMenu.SetItemData(item, CommandWord(kDevicesMenuID, static_cast<uint16_t>(i)));
      if (i < 10) fDevicesMenu.SetItemShortcutKey(item, static_cast<uint16_t>('0' + i));
      if (service.softwareID == kSoftwareIDQuiven4)
        fAllWindows.push_back(
            std::make_unique<ConsoleWindow>(service, UString(u"Audio Setup for Avid - ") + name, true, showValue));
      fAllWindows.push_back(std::make_unique<ConsoleWindow>(
          service, UString(kProductName) + UString(u" - ") + name, false, showValue));
      fServiceWindows.push_back(fAllWindows.back().get());
    }
  }
  RebuildMenuBar();
}

void ConsoleApplication::DeleteWindow(size_t index) {
  ConsoleWindow* window = fAllWindows[index].get();
  std::erase(fServiceWindows, window);
  // Out of the list first: a window that closes itself finds the lists
  // already without it.
  std::unique_ptr<ConsoleWindow> owned = std::move(fAllWindows[index]);
  fAllWindows.erase(fAllWindows.begin() + static_cast<std::ptrdiff_t>(index));
  owned.reset();
}

bool ConsoleApplication::CloseAllWindows() {
  // A panel that must not go yet (a firmware update running) keeps every
  // window as it is; the next service check asks again.
  for (const auto& window : fAllWindows)
    if (window->GetPanel() && !window->GetPanel()->CanClose()) return false;
  while (fDevicesMenu.GetItemCount() > 0) fDevicesMenu.RemoveItem(1);
  fServiceWindows.clear();
  while (!fAllWindows.empty()) DeleteWindow(0);
  return true;
}

void ConsoleApplication::CheckServices() {
  bool visible = false, avidVisible = false;
  bool removed = false;
  for (size_t i = 0; i < fAllWindows.size(); ++i) {
    ConsoleWindow& window = *fAllWindows[i];
    if (Console* panel = window.GetPanel()) {
      if (panel->IsDeviceGone()) {
        DeleteWindow(i);
        removed = true;
        // The walk begins again, and what it found visible is found again.
        visible = avidVisible = false;
        i = static_cast<size_t>(-1);
        continue;
      }
      if (panel->WantsClose()) window.CloseWindow();
    }
    if (window.IsVisible()) (window.IsAvid() ? avidVisible : visible) = true;
  }
  fServices->UpdateServiceList();
  // A window removed for its gone device leaves the DevicesMenu's items and
  // the other windows' indexes behind the list: they are built anew as for
  // a change of the count.
  if (removed || fRebuildPending || fServices->GetNumServices() != static_cast<int>(fServiceWindows.size())) {
    fRebuildPending = !CloseAllWindows();
    if (!fRebuildPending) RebuildWindows((visible ? 3 : 0) | (avidVisible ? 4 : 0));
  }
  if (!visible && !avidVisible && fRunning) Quit();
}

bool ConsoleApplication::CanHandle(const CommandRecord& command) {
  if (fAllWindows.empty()) return false;
  if (command.menuID == kDevicesMenuID) return true;
  if (command.menuID == kCloseMenuID && command.item == kCloseItem) {
    for (const auto& window : fAllWindows)
      if (window->GetPanel() && !window->GetPanel()->CanClose()) return false;
    return true;
  }
  return false;
}

bool ConsoleApplication::HandleCommand(const CommandRecord& command) {
  if (command.menuID == kCloseMenuID && command.item == kCloseItem) return true;
  if (command.menuID != kDevicesMenuID) return false;
  if (command.item == kLaunchAudioSetupItem)
    InterAppMsgApi::LaunchConsole(0, 0);
  else if (command.item < fServiceWindows.size())
    fServiceWindows[command.item]->Show(15);
  return true;
}

void ConsoleApplication::DeviceNoticeAlert(int32_t notice) {
  const bool capture = notice == DeviceNotice::CaptureRefusedPlaybackOnly;
  const UString caption = GetLocalizedString(capture ? "CantCaptureInPlaybackOnlyModeError"
                                                     : "CantPlaybackDueToSelectedInputError");
  const UString text = GetLocalizedString(capture ? "CantCaptureInPlaybackOnlyModeExplanation"
                                                  : "CantPlaybackDueToSelectedInputExplanation");
  // The box is topmost and brought forward; while another box of the
  // console is open it counts as Cancel.
  if (ShowWarningMessage(text, caption, MB_OKCANCEL) != IDOK) return;
  const std::vector<ConsoleWindow*> windows = fServiceWindows;
  for (ConsoleWindow* window : windows) {
    Console* panel = window->GetPanel();
    ConsoleVideoConfigPtr config = panel ? panel->GetVideoConfig() : nullptr;
    if (!config || !config->IsFireWire()) continue;
    if (capture)
      config->SetPlaybackOnly(false);
    else
      config->SetPlaybackClockSource(0, kWriteAlways);
  }
}

void ConsoleApplication::MessageReceived(uint32_t type, int32_t value) {
  if (type == static_cast<uint32_t>(ConsoleMessageType::DeviceNotice)) {
    // The FireWire windows open; the others do not answer to kind 1.
    const std::vector<ConsoleWindow*> windows = fServiceWindows;
    for (ConsoleWindow* window : windows) window->Show(kConsoleKindFireWireVideo);
    if (value == DeviceNotice::CaptureRefusedPlaybackOnly || value == DeviceNotice::PlaybackRefusedByInput)
      DeviceNoticeAlert(value);
    return;
  }
  for (size_t i = 0; i < fAllWindows.size(); ++i) fAllWindows[i]->Show(value);
}

int ConsoleApplication::Run() {
  fRunning = true;
  return Application::Run();
}

void ConsoleApplication::Quit() {
  fRunning = false;
  PostQuitMessage(0);
}

int ZarnVideoMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showCommand,
                  std::unique_ptr<VideoServiceSource> (*services)()) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int showValue = 3;
  if (commandLine && *commandLine) showValue = _wtoi(commandLine);
  HANDLE runOnce = CreateMutexW(nullptr, FALSE, kRunOnceMutexName);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    AllowSetForegroundWindow(ASFW_ANY);
    static InterAppMsgApi::MsgBroadcaster broadcaster(InterAppMsgApi::kVideoConsoleName);
    broadcaster.Send(static_cast<uint32_t>(ConsoleMessageType::ShowConsole), showValue);
    if (runOnce) CloseHandle(runOnce);
    return 0;
  }
  // The running console's mutex stays open while the console runs; the
  // process ends when the entry returns.
  try {
    ResourceAccess::Instance().Initialize(UString(u"Video\\") + UString(kProductName));
    ResourceAccess::Instance().SetLanguage(ResourceAccess::LanguageCodeOf(GetUserDefaultUILanguage()));
    Application::StartRecord start;
    start.instance = instance;
    start.previousInstance = previousInstance;
    start.commandLine = commandLine;
    start.showCommand = showCommand;
    start.largeIcon = LoadIconW(instance, MAKEINTRESOURCEW(kLargeIconID));
    start.smallIcon = LoadIconW(instance, MAKEINTRESOURCEW(kSmallIconID));
    start.name = UString(kProductName);
    ConsoleApplication app(start, services ? services() : nullptr);
    for (;;) {
      app.RebuildWindows(showValue);
      if (app.GetWindowCount() > 0) {
        app.Run();
        break;
      }
      const int answer = ShowWarningMessage(GetLocalizedString("No device explanation"),
                                            GetLocalizedString("No Device Error"), MB_RETRYCANCEL | MB_ICONWARNING);
      if (answer != IDRETRY) {
        app.SetRunning(false);
        PostQuitMessage(0);
        break;
      }
    }
  } catch (...) {
    // The entry swallows what reaches it: the program ends with 0.
  }
  if (runOnce) CloseHandle(runOnce);
  return 0;
}

}  // namespace Orvanta
