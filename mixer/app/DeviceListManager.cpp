#include "mixer/app/DeviceListManager.h"

#include "mixer/Source/Device/usb/ServiceListManager.h"

#include "framework/app/ChainOfCommand.h"
#include "framework/app/MenuRegistry.h"
#include "framework/app/UndoService.h"
#include "framework/core/NumberTexts.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/console/FirmwareUpdateHold.h"
#include "mixer/console/WindowManager.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCServerStatus.h"
#include "mixer/osc/ui/OSCConfigUI.h"
#include "platform/ui/menus.h"

using Orvanta::CommandRecord;
using Orvanta::GetLocalizedString;
using Orvanta::OSMenuHandle;

namespace {

constexpr uint16_t kShift = 0x200;
constexpr uint16_t kAlt = 0x800;
// The status flags a changed service count hands the core devices: changed
// and no device, as for the interface driver's arrival event.
constexpr uint32_t kServiceCountFlags = 0x14;

const char* const kPeakHoldTexts[] = {"Off", "2 Seconds", "4 Seconds", "10 Seconds", "1 Minute", "5 Minutes",
                                      "Infinite"};

UString AppGroup() { return UString(u"App"); }

int AppendCommand(OSMenuHandle& menu, const UString& text, uint16_t menuID, uint16_t item, uint16_t key = 0,
                  uint16_t modifiers = 0) {
  const int index = menu.AppendItem(text);
  menu.SetItemData(index, CommandRecord{menuID, item}.ToWord());
  if (key) menu.SetItemShortcutKey(index, key);
  if (modifiers) menu.SetItemShortcutModifiers(index, modifiers);
  return index;
}

void Empty(OSMenuHandle& menu) {
  for (int count = menu.GetItemCount(); count > 0; --count) menu.RemoveItem(count);
}

void Check(OSMenuHandle& menu, int index) {
  CheckMenuItem(menu.GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION | MF_CHECKED);
}

}  // namespace

DeviceListManager::DeviceListManager(Orvanta::RequestHandler* next, OrvantaMenuAdder* menuTarget,
                                     QuorlaAppClient* app)
    : OrvantaMenuAdder(menuTarget),
      fApp(app),
      fFileMenu(OSMenuHandle::kNewMenu),
      fPeakHoldMenu(OSMenuHandle::kNewMenu),
      fEditMenu(OSMenuHandle::kNewMenu),
      fDevicesMenu(OSMenuHandle::kNewMenu) {
  SetNextHandler(next);
  Orvanta::Preference preferences(AppGroup());
  // A cache some other part of the process installed stays the one in use.
  if (!OSCLayoutDescriptionCache::Application()) {
    fLayoutCache = std::make_unique<OSCLayoutDescriptionCache>();
    fLayoutCache->Rescan();
    OSCLayoutDescriptionCache::Install(fLayoutCache.get());
  }
  if (OSCZeroConf* browser = OSCZeroConf::Instance()) browser->SetClient(this);
  // The OSC configuration window open at the last quit opens again before
  // the interfaces are listed; it lists them once they are.
  {
    int32_t active = 0;
    if (preferences.GetSInt32(UString(u"OSCConfigWindowActive"), active) && active == 1) ShowOSCConfiguration();
  }
  ScanDevices();
  OSCClientsChanged();
  ConfigManager::WriteBackup();
  int32_t word = 0;
  if (preferences.GetSInt32(UString(u"PeakHoldTime"), word) && word >= 1 && word <= 7) fPeakHoldTime = word;
  if (preferences.GetSInt32(UString(u"ShowDockMeter"), word)) fShowDockMeter = word != 0;
  if (preferences.GetSInt32(UString(u"HWFollowsConsole"), word)) fHardwareFollowsConsole = word != 0;
  fFileMenu.SetTitle(GetLocalizedString("File"));
  fEditMenu.SetTitle(GetLocalizedString("Edit"));
  fDevicesMenu.SetTitle(GetLocalizedString("Devices"));
  fPeakHoldMenu.SetTitle(GetLocalizedString("Peak Hold Time"));
  Orvanta::RegisterMenu(fPeakHoldMenu);
  ApplyHardwareFollowsConsole(false);
  SetPeakHoldTime(fPeakHoldTime);
  SelectInitialDevice();
  SetInterval(kTickSeconds);
  Start(false);
  // The listing registered the driver client already, unless the parts list
  // the interfaces some other way; the list is whole now either way.
  RegisterDriverClient();
  ServicePnPListener::ServiceList().AddListener(this);
}

DeviceListManager::~DeviceListManager() {
  // No driver notification may reach the list while it is taken down, and
  // no service count.
  UnregisterDriverClient();
  if (ServiceListManager* services = ServiceListManager::Existing()) services->RemoveListener(this);
  Stop();
  try {
    Orvanta::Preference preferences(AppGroup());
    preferences.SetSInt32(UString(u"PeakHoldTime"), fPeakHoldTime);
    preferences.SetSInt32(UString(u"ShowDockMeter"), fShowDockMeter ? 1 : 0);
    preferences.SetSInt32(UString(u"HWFollowsConsole"), fHardwareFollowsConsole ? 1 : 0);
    // Only a window made in this run says whether it was open at the quit.
    if (fOSCConfig) preferences.SetSInt32(UString(u"OSCConfigWindowActive"), fOSCConfig->GetWindow() ? 1 : 0);
    if (fActive) preferences.SetUString(UString(u"ActiveDevice"), fActive->GetInfo().fUniqueID);
  } catch (...) {
    // A preference file that cannot be written keeps the old one.
  }
  fOSCConfig.reset();
  DestroyControllers();
  Empty(fFileMenu);
  Empty(fPeakHoldMenu);
  Empty(fEditMenu);
  Empty(fDevicesMenu);
  fPeakHoldMenu.Unregister();
  if (OSCZeroConf* browser = OSCZeroConf::Instance()) browser->SetClient(nullptr);
  if (fLayoutCache && OSCLayoutDescriptionCache::Application() == fLayoutCache.get())
    OSCLayoutDescriptionCache::Install(nullptr);
}

OSCLayoutDescriptionCache* DeviceListManager::GetOSCLayoutCache() {
  return fLayoutCache ? fLayoutCache.get() : OSCLayoutDescriptionCache::Application();
}

// ---------------------------------------------------------------- the list

void DeviceListManager::ScanDevices() {
  ControllerParts::Installed().GetAttachedDevices(*this, fInfos);
  for (const DeviceInfo& info : fInfos)
    fControllers.push_back(std::make_unique<DeviceController>(this, this, this, info));
  fActive = fControllers.empty() ? nullptr : fControllers.front().get();
}

void DeviceListManager::SelectInitialDevice() {
  Orvanta::ChainOfCommand& chain = Orvanta::ChainOfCommand::Instance();
  if (!fActive) {
    if (chain.GetTarget() != this) chain.SetTarget(this);
    return;
  }
  UString active;
  {
    Orvanta::Preference preferences(AppGroup());
    if (preferences.GetUString(UString(u"ActiveDevice"), active))
      for (const auto& controller : fControllers)
        if (controller->GetInfo().fUniqueID == active) fActive = controller.get();
  }
  fActive->Activate(kWindowConsole);
}

void DeviceListManager::DestroyControllers() {
  std::vector<std::unique_ptr<DeviceController>> controllers;
  controllers.swap(fControllers);
  fActive = nullptr;
  while (!controllers.empty()) controllers.pop_back();
}

void DeviceListManager::Rescan() {
  fActive = nullptr;
  DestroyControllers();
  ScanDevices();
  ++fRescanCount;
  ApplyHardwareFollowsConsole(false);
  SetPeakHoldTime(fPeakHoldTime);
  SelectInitialDevice();
  BuildFileMenu();
  BuildEditMenu();
  BuildDevicesMenu();
  UpdateMenuBar();
  // The OSC window's groups named the controllers just deleted.
  OSCClientsChanged();
}

void DeviceListManager::OnServiceCountChanged(uint32_t) {
  // As the interface driver's arrival event: the core devices hear 0x14
  // (changed, no device) and the list is rebuilt after the settle delay.
  DeviceFlagsChanged(kServiceCountFlags);
  RequestRescan();
}

void DeviceListManager::ApplyPendingFlags() {
  const uint32_t flags = fPendingFlags.exchange(0);
  if (!flags) return;
  for (const auto& controller : fControllers) controller->DeviceFlagsChanged(flags);
}

void DeviceListManager::TimerFired() {
  ApplyPendingFlags();
  switch (fRescanState.load()) {
    case kRequested:
      fRescanState.store(kSettling);
      SetInterval(kRescanSeconds);
      return;
    case kSettling:
      // A request that arrives during the rebuild starts the next round.
      fRescanState.store(kIdle);
      RescanWhenIdle();
      SetInterval(kTickSeconds);
      return;
    default:
      break;
  }
  if (fControllers.empty()) {
    Stop();
    Orvanta::ShowWarningMessage(GetLocalizedString("NoQuorlaDevices"), GetLocalizedString("ZARN Audio"));
    QuitWhenIdle();
    return;
  }
  for (size_t i = 0; i < fControllers.size(); ++i) fControllers[i]->Tick();
}

void DeviceListManager::RescanWhenIdle() {
  if (fRescanDeferred) return;
  fRescanDeferred = true;
  std::weak_ptr<int> alive = fAlive;
  FirmwareUpdateHold::Defer([this, alive] {
    if (alive.expired()) return;
    fRescanDeferred = false;
    Rescan();
  });
}

void DeviceListManager::QuitWhenIdle() {
  if (!fApp || fQuitDeferred) return;
  fQuitDeferred = true;
  std::weak_ptr<int> alive = fAlive;
  FirmwareUpdateHold::Defer([this, alive] {
    if (alive.expired()) return;
    fQuitDeferred = false;
    fApp->Quit();
  });
}

DeviceController* DeviceListManager::Find(DeviceControllerClient* client) const {
  for (const auto& controller : fControllers)
    if (static_cast<DeviceControllerClient*>(controller.get()) == client) return controller.get();
  return nullptr;
}

// ---------------------------------------------------------------- client

void DeviceListManager::WindowActivationChanged(DeviceControllerClient* client, bool active) {
  if (!client || !active) return;
  DeviceController* controller = Find(client);
  if (!controller || controller == fActive) return;
  fActive = controller;
  RebuildMenus();
  UpdateMenuBar();
}

void DeviceListManager::WindowClosed(DeviceControllerClient*) {
  BuildDevicesMenu();
  for (const auto& controller : fControllers)
    if (controller->GetWindowManager() && controller->GetWindowManager()->HasOpenWindow()) return;
  Stop();
  QuitWhenIdle();
}

void DeviceListManager::DetachOSCClient(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name,
                                        DeviceControllerClient* caller) {
  for (const auto& controller : fControllers) {
    if (static_cast<DeviceControllerClient*>(controller.get()) == caller || !controller->GetOSCServer()) continue;
    controller->GetOSCServer()->RemoveClient(endpoint, transportKind, name);
    controller->BuildTouchOSCMenu();
  }
}

void DeviceListManager::ServicesChanged(const std::vector<OSCService>& services) {
  for (const auto& controller : fControllers) {
    if (OSCServer* server = controller->GetOSCServer()) server->SyncWithServices(services);
    controller->BuildTouchOSCMenu();
  }
  OSCClientsChanged();
}

void DeviceListManager::GetOSCServerStatuses(std::vector<OSCServerStatus>& statuses) {
  statuses.clear();
  for (const auto& controller : fControllers) {
    OSCServerStatus status;
    if (OSCServer* server = controller->GetOSCServer()) server->GetStatus(status);
    status.controller = controller.get();
    statuses.push_back(status);
  }
}

void DeviceListManager::OSCClientsChanged() {
  if (fOSCConfig) fOSCConfig->UpdateClientList();
}

void DeviceListManager::ShowOSCConfiguration() {
  if (!fOSCConfig) fOSCConfig = std::make_unique<OSCConfigUI>(this, this);
  fOSCConfig->Show();
}

// ---------------------------------------------------------------- settings

void DeviceListManager::SetPeakHoldTime(int32_t index) {
  for (const auto& controller : fControllers)
    if (Device* device = controller->GetDevice())
      if (Value* value = device->GetDeviceValue(kPeakHoldTime))
        value->SetFromControl(static_cast<float>(index), 0, nullptr);
  fPeakHoldTime = index;
  BuildFileMenu();
  try {
    Orvanta::Preference preferences(AppGroup());
    preferences.SetSInt32(UString(u"PeakHoldTime"), index);
  } catch (...) {
  }
}

void DeviceListManager::ApplyHardwareFollowsConsole(bool user) {
  const float on = fHardwareFollowsConsole ? 1.0f : 0.0f;
  for (const auto& controller : fControllers) {
    Device* device = controller->GetDevice();
    Value* value = device ? device->GetDeviceValue(kHWFollowsConsole) : nullptr;
    if (!value) continue;
    if (user) {
      value->SetFromControl(on, 0, nullptr);
    } else {
      value->SetFromHardwareAndNotify(on);
    }
  }
}

// ---------------------------------------------------------------- menus

void DeviceListManager::BuildFileMenu() {
  Empty(fFileMenu);
  AppendCommand(fFileMenu, GetLocalizedString("SaveHardwarePresetMenu"), kMenuFile, 5, 'S', kAlt);
  AppendCommand(fFileMenu, GetLocalizedString("LoadHardwarePresetMenu"), kMenuFile, 6, 'O', kAlt);
  fFileMenu.AppendSeparator();
  const int peak = fFileMenu.AppendItem(GetLocalizedString("Peak Hold Time"));
  fFileMenu.SetItemSubMenuID(peak, fPeakHoldMenu.GetMenuID());
  Empty(fPeakHoldMenu);
  for (uint16_t n = 1; n <= 7; ++n) {
    const int index = AppendCommand(fPeakHoldMenu, GetLocalizedString(kPeakHoldTexts[n - 1]), kMenuPeakHold, n);
    if (n == fPeakHoldTime) Check(fPeakHoldMenu, index);
  }
  fFileMenu.AppendSeparator();
  const int prePost =
      AppendCommand(fFileMenu, GetLocalizedString("Mix 1 Return Includes Computer Output"), kMenuFile, 8);
  if (fActive && fActive->GetDevice())
    if (Value* value = fActive->GetDevice()->GetDeviceValue(kInputPrePost)) {
      float position = 0;
      int extra = 0;
      value->GetPosition(&position, &extra);
      if (position != 0) Check(fFileMenu, prePost);
    }
  const int follows = AppendCommand(fFileMenu, GetLocalizedString("HardwareFollowsConsole"), kMenuFile, 10);
  if (fHardwareFollowsConsole) Check(fFileMenu, follows);
  fFileMenu.AppendSeparator();
  AppendCommand(fFileMenu, GetLocalizedString("Close"), kMenuFile, 2, 'W');
  AppendCommand(fFileMenu, GetLocalizedString("Quit"), kMenuFile, 11, 'Q');
}

void DeviceListManager::BuildEditMenu() {
  Empty(fEditMenu);
  UString undo = GetLocalizedString("Undo");
  UString redo = GetLocalizedString("Redo");
  if (fActive && fActive->GetUndoList()) {
    UndoListManager* list = fActive->GetUndoList();
    if (!list->GetUndoStack().empty()) undo += UString(u" ") + list->GetUndoStack().back()->GetName();
    if (!list->GetRedoStack().empty()) redo += UString(u" ") + list->GetRedoStack().back()->GetName();
  }
  AppendCommand(fEditMenu, undo, kMenuEdit, 1, 'Z');
  AppendCommand(fEditMenu, redo, kMenuEdit, 2, 'Z', kShift);
  fEditMenu.AppendSeparator();
  AppendCommand(fEditMenu, GetLocalizedString("Copy"), kMenuEdit, 4, 'C');
  AppendCommand(fEditMenu, GetLocalizedString("Paste"), kMenuEdit, 5, 'V');
  fEditMenu.AppendSeparator();
  AppendCommand(fEditMenu, GetLocalizedString("ClearPeaks"), kMenuEdit, 8, '\\');
}

void DeviceListManager::BuildDevicesMenu() {
  Empty(fDevicesMenu);
  for (size_t i = 0; i < fControllers.size(); ++i) {
    WindowManager* manager = fControllers[i]->GetWindowManager();
    if (!manager) continue;
    std::vector<WindowMenuItem> items;
    manager->GetWindowMenuItems(items);
    for (const WindowMenuItem& entry : items) {
      const uint16_t item = static_cast<uint16_t>(256 * i + static_cast<uint32_t>(entry.fKind));
      const bool console = entry.fKind == kWindowConsole;
      const int index = AppendCommand(fDevicesMenu, entry.fText, kMenuDevices, item,
                                      console && i < 9 ? static_cast<uint16_t>('1' + i) : 0);
      if (console && fControllers[i].get() == fActive) Check(fDevicesMenu, index);
    }
  }
}

void DeviceListManager::RebuildMenus() {
  BuildFileMenu();
  BuildEditMenu();
  BuildDevicesMenu();
  OrvantaMenuAdder::RebuildMenus();
}

int DeviceListManager::GetMenuCount() { return 3 + (fActive ? fActive->GetMenuCount() : 0); }

OSMenuHandle DeviceListManager::GetMenu(int index) {
  switch (index) {
    case 0: return fFileMenu;
    case 1: return fEditMenu;
    case 2: return fDevicesMenu;
    default: return fActive ? fActive->GetMenu(index) : OSMenuHandle();
  }
}

// ---------------------------------------------------------------- commands

bool DeviceListManager::CanHandle(const CommandRecord& command) {
  switch (command.menuID) {
    case kMenuEdit: return command.item == 8;
    case kMenuFile: return command.item == 10 || command.item == 11;
    case kMenuPeakHold: return command.item >= 1 && command.item <= 7;
    case kMenuControlSurfaces: return command.item == 5;
    case kMenuDevices: {
      const size_t index = command.item / 256;
      if (index >= fControllers.size() || !fControllers[index]->GetWindowManager()) return false;
      std::vector<WindowMenuItem> items;
      fControllers[index]->GetWindowManager()->GetWindowMenuItems(items);
      for (const WindowMenuItem& entry : items)
        if (entry.fKind == command.item % 256) return entry.fEnabled;
      return false;
    }
    default:
      return false;
  }
}

bool DeviceListManager::HandleCommand(const CommandRecord& command) {
  switch (command.menuID) {
    case kMenuEdit:
      if (command.item != 8) return false;
      // Setting the hold time again restarts every meter's peak hold.
      SetPeakHoldTime(fPeakHoldTime);
      return true;
    case kMenuFile:
      if (command.item == 10) {
        fHardwareFollowsConsole = !fHardwareFollowsConsole;
        ApplyHardwareFollowsConsole(true);
        BuildFileMenu();
        return true;
      }
      if (command.item == 11) {
        QuitWhenIdle();
        return true;
      }
      return false;
    case kMenuPeakHold:
      if (command.item < 1 || command.item > 7) return false;
      SetPeakHoldTime(command.item);
      return true;
    case kMenuDevices: {
      const size_t index = command.item / 256;
      if (index >= fControllers.size()) return false;
      fActive = fControllers[index].get();
      fActive->Activate(command.item % 256);
      BuildDevicesMenu();
      return true;
    }
    case kMenuControlSurfaces:
      // Item 5 opens the OSC configuration window.
      if (command.item != 5) return false;
      ShowOSCConfiguration();
      return true;
    default:
      return false;
  }
}
