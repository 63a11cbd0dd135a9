#include "mixer/app/DeviceController.h"

#include <fstream>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/MenuRegistry.h"
#include "framework/app/UndoService.h"
#include "framework/core/FileSpecification.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/text/FileDialogs.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/PhonesAssignEntry.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/console/WindowManager.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/device/Device.h"
#include "mixer/app/PlugInHost.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/DeviceListManagerClient.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCService.h"
#include "mixer/osc/OSCZeroConf.h"
#include "mixer/osc/OSC_CS_UDP.h"
#include "mixer/osc/OSC_NetClientHandler.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "platform/ui/menus.h"

using Orvanta::CommandRecord;
using Orvanta::GetLocalizedString;
using Orvanta::OSMenuHandle;
using Orvanta::UniqueID;

namespace {

// Shortcut modifiers of the menu items.
constexpr uint16_t kShift = 0x200;

// Console notices of the window manager.
constexpr int kNoticeNewConfiguration = 0;
constexpr int kNoticeSaveTo = 1;
constexpr int kNoticeDelete = 2;
constexpr int kNoticeLoadHardwarePreset = 3;
constexpr int kNoticeSaveHardwarePreset = 4;
constexpr int kNoticeNeverInitialised = 5;
constexpr int kNoticePresetNotLoaded = 6;
constexpr int kNoticeNotReady = 7;

constexpr uint32_t kStatusReconfigured = 0x04;
constexpr uint32_t kStatusSilent = 0x90;

uint32_t Word(uint16_t menu, uint16_t item) { return CommandRecord{menu, item}.ToWord(); }

int AppendCommand(OSMenuHandle& menu, const UString& text, uint16_t menuID, uint16_t item, uint16_t key = 0,
                  uint16_t modifiers = 0) {
  const int index = menu.AppendItem(text);
  menu.SetItemData(index, Word(menuID, item));
  if (key) menu.SetItemShortcutKey(index, key);
  if (modifiers) menu.SetItemShortcutModifiers(index, modifiers);
  return index;
}

void Empty(OSMenuHandle& menu) {
  for (int count = menu.GetItemCount(); count > 0; --count) menu.RemoveItem(count);
}

UniqueID IdOf(const BuiltInConfiguration& preset) { return UniqueID(preset.fIdentifier); }

// The stream driver whose inputs feed a family's live analysis: the
// FireWire families have none (the effects-mixer ones poll the unit).
bool AnalysisStreamDriver(TransportKind kind, DeviceInfo& driver) {
  const char16_t* name = nullptr;
  int32_t type = 0;
  switch (kind) {
    case kTransportLorvak: name = u"ZARN Audio ASIO", type = 6; break;
    case kTransportFirstUSB:
    case kTransportSecondUSB: name = u"ZARN Pennaplex ASIO", type = 17; break;
    case kTransportPCICard: name = u"ZARN PCI ASIO", type = 19; break;
    default: return false;
  }
  driver = DeviceInfo{};
  driver.fName = UString(name);
  driver.fUniqueID = driver.fName;
  driver.fDeviceType = type;
  driver.fFound = -1;
  return true;
}

}  // namespace

DeviceController::DeviceController(DeviceListManagerClient* list, Orvanta::RequestHandler* next,
                                   OrvantaMenuAdder* menuTarget, DeviceInfo info)
    : OrvantaMenuAdder(menuTarget),
      fList(list),
      fInfo(std::move(info)),
      fConfigurationsMenu(OSMenuHandle::kNewMenu),
      fTalkbackMenu(OSMenuHandle::kNewMenu),
      fPhonesMenu(OSMenuHandle::kNewMenu),
      fTouchOSCMenu(OSMenuHandle::kNewMenu) {
  SetNextHandler(next == this ? nullptr : next);
  ControllerParts& parts = ControllerParts::Installed();
  fModel = parts.MakeModel(fInfo);
  if (!fModel) return;
  try {
    fKind = TransportKindOfType(fInfo.fDeviceType);
    fCoreDevice = parts.MakeCoreDevice(fKind, this, fModel.get(), fInfo);
    // Every family but the older FireWire interfaces has live analysis
    // before its windows are built (the EQ pages and analysis windows take
    // it): the effects-mixer interfaces poll the unit's analysis samples,
    // the others are fed by the stream listener.
    if (fKind != kTransportLegacyFireWire && fKind != kTransportNone) {
      fAnalysis = std::make_unique<VCEQAnalysisController>(this);
      fAnalysis->SetSourceMode(fKind == kTransportFireWireFX ? VCEQAnalysisController::kHardwarePoll
                                                             : VCEQAnalysisController::kStream);
      DeviceInfo driver;
      if (AnalysisStreamDriver(fKind, driver)) {
        fStreamListener = std::make_unique<StreamListener>(fModel.get());
        fStreamListener->SetAudioProcessor(fAnalysis.get());
        // The PCI card's stream is opened only when it has a stereo pair of
        // inputs to analyse; a driver that is not installed leaves the
        // listener closed.
        const bool open = fKind != kTransportPCICard ||
                          (fCoreDevice && fCoreDevice->InputStripMap().ChannelCount() >= 2);
        if (open) {
          fStreamDriver = driver;
          fStreamListener->Open(driver);
        }
        // The Lorvak family and the PCI card choose the analysed inputs by
        // their device values, and follow them.
        if (fKind == kTransportLorvak || fKind == kTransportPCICard) {
          fStreamListener->AttachSelectorValues();
          fStreamListener->RestoreSources();
        }
      }
    }
    fWindowManager = parts.MakeWindowManager(fKind, this, this, fModel.get());
    fModel->SetOwner(this);

    // Model-level links before any window binds to the values.
    fOSCServer = std::make_unique<OSCServer>(this);
    fOSCServer->SetDevice(fModel.get());
    if (auto* oscList = fList) fOSCServer->SetDeviceListManager(oscList);
    if (parts.StartsOSCNetwork() && fOSCServer->GetNetwork())
      fOSCServer->GetNetwork()->Start(fOSCServer.get(), fModel.get());
    fModel->SetOSCServer(fOSCServer.get());
    fOSCServer->LoadClientList();
    // Windows that show the TouchOSC devices find the sub-menu by its ID.
    Orvanta::RegisterMenu(fTouchOSCMenu);

    // The host hands itself to the model's Values.
    fPlugInHost = std::make_unique<PlugInHost>(this, this, fModel.get(), this);

    fUndoList = std::make_unique<UndoListManager>(this);
    fModel->SetUndoListManager(fUndoList.get());
    fModel->ForAllValues(Device::kAttachUndoListManager);

    fConfigManager = std::make_unique<ConfigManager>(fModel.get(), fUndoList.get());

    if (fWindowManager) {
      if (fModel->IsFirmwareUpdateAvailable() && fModel->IsReady())
        fWindowManager->ShowExclusiveWindow(kWindowFirmware);
      else
        fWindowManager->OpenWindows();
    }

    fConfigurationsMenu.SetTitle(GetLocalizedString("Configurations"));
    fTalkbackMenu.SetTitle(GetLocalizedString("Talkback"));
    fPhonesMenu.SetTitle(GetLocalizedString("Phones"));
    ConfigManager::RebuildList();
    if (fInfo.fDeviceType == 17 || fInfo.fDeviceType == 23) StartUSBFamily();
    BuildConfigurationsMenu();
    BuildTalkbackMenu();
    BuildPhonesMenu();
    BuildTouchOSCMenu();
    fWatched = fModel->GetDeviceValue(kInputPrePost);
    if (fWatched) fWatched->AddListener(this);
    UpdateWindowTitle();
  } catch (...) {
    // The parts built so far go in the destructor's order.
    TearDown();
    throw;
  }
}

DeviceController::~DeviceController() { TearDown(); }

void DeviceController::TearDown() {
  Empty(fTalkbackMenu);
  Empty(fPhonesMenu);
  if (fWatched) fWatched->RemoveListener(this);
  fWatched = nullptr;
  fConfigManager.reset();
  if (fModel) fModel->SetUndoListManager(nullptr);
  if (fModel && fUndoList) fModel->ForAllValues(Device::kAttachUndoListManager);
  fUndoList.reset();
  fPlugInHost.reset();
  if (fModel) fModel->SetOSCServer(nullptr);
  fOSCServer.reset();
  fWindowManager.reset();
  fStreamListener.reset();
  fAnalysis.reset();
  if (fModel && fCoreDevice && fModel->GetCoreDevice() == fCoreDevice.get()) {
    fModel->SetCoreDevice(nullptr);
    fModel->ForAllValues(Device::kAttachCoreDevice);
  }
  fCoreDevice.reset();
  if (fModel) fModel->SetOwner(nullptr);
  fModel.reset();
}

// ---------------------------------------------------------------- start-up

void DeviceController::StartUSBFamily() {
  if (!fModel->IsReady() || !fModel->IsFirmwareSupported()) {
    if (fWindowManager) fWindowManager->ShowPopup(kNoticeNotReady, this);
    return;
  }
  const bool loaded = fCoreDevice && fCoreDevice->LoadHardwarePreset(0);
  Orvanta::Preference preferences(fModel->GetUID());
  if (loaded) {
    preferences.SetSInt32(UString(u"DeviceInitialized"), 1);
    return;
  }
  int32_t initialised = 0;
  const bool known = preferences.GetSInt32(UString(u"DeviceInitialized"), initialised);
  if (known && initialised == 1) {
    if (fWindowManager) fWindowManager->ShowPopup(kNoticePresetNotLoaded, this);
  } else if (!known || initialised == 0) {
    if (fWindowManager) fWindowManager->ShowPopup(kNoticeNeverInitialised, this);
    LoadFactoryDefaults();
  }
  if (fStreamListener) {
    const bool first = fInfo.fDeviceType == 17;
    fStreamListener->SetLeftSourceByName(UString(first ? u"Input 1" : u"Return 1"));
    fStreamListener->SetRightSourceByName(UString(first ? u"Input 2" : u"Return 2"));
  }
}

void DeviceController::LoadFactoryDefaults() {
  if (!fModel) return;
  std::vector<BuiltInConfiguration> presets;
  fModel->AddBuiltInConfigurations(presets);
  const UString defaults = GetLocalizedString("FactoryDefaults");
  for (const BuiltInConfiguration& preset : presets)
    if (preset.fName == defaults) fModel->ApplyBuiltInConfiguration(preset);
  fModel->RefreshFromHardware();
}

// ---------------------------------------------------------------- the tick

void DeviceController::Tick() {
  if (!fModel || !fCoreDevice || !fPlugInHost || !fWindowManager) return;
  try {
    const uint32_t flags = fCoreDevice->GetStatusFlags();
    if (flags & kStatusSilent) return;
    if (flags & kStatusReconfigured) {
      DeviceReconfigured();
      BuildPhonesMenu();
      fCoreDevice->ClearStatusFlags();
    } else if (flags) {
      fCoreDevice->ClearStatusFlags();
    }
    if (fModel->IsReady()) {
      OSCServer* osc = fOSCServer.get();
      if (osc) osc->BeginTransactions();
      fCoreDevice->ExchangeMessages(0);
      fCoreDevice->UpdateDeviceState(0);
      if (osc) osc->CompleteTransactions();
      if (osc) osc->BeginTransactions();
      fCoreDevice->PollMeters();
      if (osc) osc->CompleteTransactions();
      // What OSC clients sent since the last tick takes effect now.
      if (osc && osc->GetNetwork() && osc->GetNetwork()->GetUDP())
        if (OSC_NetClientHandler* handler = osc->GetNetwork()->GetUDP()->GetHandler()) handler->Dispatch();
    }
    fPlugInHost->DeliverQueue();
    fPlugInHost->Idle();
  } catch (...) {
    // The next tick starts afresh.
  }
}

void DeviceController::DeviceFlagsChanged(uint32_t flags) {
  // Either flag that stops the tick (no device, 0x10; the driver's other
  // removal flag, 0x80, as in its 0x84 before a rescan) closes the analysis
  // stream, so it never runs on for a unit the tick no longer serves; a
  // reconfiguration alone (0x04) keeps it.
  if ((flags & kStatusSilent) && fStreamListener) fStreamListener->Close();
  if (fCoreDevice) fCoreDevice->SetStatusFlags(flags);
}

void DeviceController::DeviceReconfigured() {
  if (!fPlugInHost || !fWindowManager) return;
  if (fOSCServer) fOSCServer->DeviceReconfigured();
  fPlugInHost->Refresh();
  fWindowManager->AttachConsole();
  if (fModel)
    if (Value* active = fModel->GetDeviceValue(kActiveIOID)) active->NotifyAll();
}

// ---------------------------------------------------------------- client

void DeviceController::SetModified(bool modified) {
  if (modified == fModified) return;
  fModified = modified;
  BuildConfigurationsMenu();
  UpdateWindowTitle();
}

bool DeviceController::GetHardwareFollowsConsole() { return fList ? fList->GetHardwareFollowsConsole() : true; }

void DeviceController::WindowActivationChanged(bool active) {
  BuildConfigurationsMenu();
  if (fPlugInHost) fPlugInHost->BuildMenu();
  BuildTouchOSCMenu();
  if (fList) fList->WindowActivationChanged(this, active);
}

void DeviceController::WindowsChanged() {
  if (fList) fList->WindowClosed(this);
}

void DeviceController::ShowConsolePage(ParamID id) {
  if (fWindowManager) fWindowManager->RevealParameter(id);
}

ConsoleUI* DeviceController::GetConsoleUI() { return fWindowManager ? fWindowManager->GetConsoleUI() : nullptr; }

void DeviceController::Activate(int windowID) {
  if (fWindowManager) {
    fWindowManager->MakeActive(true, windowID);
    return;
  }
  Orvanta::ChainOfCommand& chain = Orvanta::ChainOfCommand::Instance();
  if (chain.GetTarget() != this) chain.SetTarget(this);
}

void DeviceController::GetAllConfigurations(std::vector<ConfigurationEntry>& list) {
  if (!fConfigManager) return;
  for (const ConfigListEntry& entry : ConfigManager::GetList()) list.push_back(entry);
}

void DeviceController::GetDeviceConfigurations(std::vector<ConfigurationEntry>& list) {
  list.clear();
  for (const ConfigListEntry& entry : ConfigManager::GetList())
    if (entry.fDeviceType == fInfo.fDeviceType) list.push_back(entry);
}

void DeviceController::GetFactoryPresets(std::vector<ConfigurationEntry>& list) {
  list.clear();
  if (!fModel) return;
  std::vector<BuiltInConfiguration> presets;
  fModel->AddBuiltInConfigurations(presets);
  for (const BuiltInConfiguration& preset : presets)
    if (preset.fDeviceType == fInfo.fDeviceType) list.push_back(ConfigurationEntry{preset.fName, IdOf(preset), preset.fDeviceType});
}

void DeviceController::MarkSaved() {
  if (!fModel) return;
  fModel->ForAllValues(Device::kMarkSaved);
  fModel->ResetChangeCount();
}

void DeviceController::SaveConfigurationAs(const UString& name) {
  if (!fConfigManager) return;
  fCurrent = UniqueID::Generate();
  fCurrent = fConfigManager->SaveNew(name, fCurrent);
  MarkSaved();
  fModified = false;
  BuildConfigurationsMenu();
  UpdateWindowTitle();
}

void DeviceController::DeleteConfiguration(const UniqueID& id) {
  if (!fConfigManager) return;
  fConfigManager->Delete(id);
  if (id == fCurrent) fCurrent = UniqueID();
  BuildConfigurationsMenu();
  UpdateWindowTitle();
}

void DeviceController::OverwriteConfiguration(const UniqueID& id) {
  if (!fConfigManager) return;
  fCurrent = fConfigManager->Overwrite(id);
  MarkSaved();
  fModified = false;
  BuildConfigurationsMenu();
  UpdateWindowTitle();
}

bool DeviceController::ApplyFactoryPreset(const UniqueID& id) {
  if (!fModel || id.IsNull()) return false;
  std::vector<BuiltInConfiguration> presets;
  fModel->AddBuiltInConfigurations(presets);
  for (const BuiltInConfiguration& preset : presets) {
    if (IdOf(preset) != id) continue;
    fCurrent = UniqueID();
    if (fUndoList)
      fUndoList->BeginGroupedAction(GetLocalizedString("LoadConfiguration") + UString(u" '") + preset.fName +
                                    UString(u"'"));
    // Only a reset that took effect leaves the console in the saved state.
    if (fModel->ApplyBuiltInConfiguration(preset)) {
      MarkSaved();
      fModified = false;
    }
    BuildConfigurationsMenu();
    UpdateWindowTitle();
    return true;
  }
  return false;
}

bool DeviceController::LoadConfigurationOrPreset(const UniqueID& id) {
  if (id.IsNull()) return false;
  if (ApplyFactoryPreset(id)) return true;
  if (!fConfigManager) return false;
  fCurrent = id;
  fModified = false;
  UpdateWindowTitle();
  fConfigManager->Load(id);
  MarkSaved();
  BuildConfigurationsMenu();
  return true;
}

void DeviceController::SelectConfigurationItem(uint16_t item) {
  auto found = fItems.find(item);
  if (found == fItems.end()) return;
  const UniqueID id = found->second;
  LoadConfigurationOrPreset(id);
}

void DeviceController::LoadHardwarePreset(uint32_t index) {
  if (fCoreDevice) fCoreDevice->LoadHardwarePreset(index);
}

void DeviceController::SaveHardwarePreset(uint32_t index, const UString& name) {
  if (fCoreDevice) fCoreDevice->SaveHardwarePreset(index, name);
}

void DeviceController::GetHardwarePresetNames(std::vector<UString>& names) {
  if (fCoreDevice) fCoreDevice->GetHardwarePresetNames(names);
}

void DeviceController::PositionChanged(Value*, float) { RebuildMenus(); }

// ---------------------------------------------------------------- menus

int DeviceController::GetMenuCount() { return 3 + (fPlugInHost ? fPlugInHost->GetMenuCount() : 0); }

OSMenuHandle DeviceController::GetMenu(int index) {
  switch (index) {
    case 3: return fConfigurationsMenu;
    case 4: return fTalkbackMenu;
    case 5: return fPhonesMenu;
    case 6: return fPlugInHost ? fPlugInHost->GetMenu(0) : OSMenuHandle();
    default: return OSMenuHandle();
  }
}

void DeviceController::BuildConfigurationsMenu() {
  Empty(fConfigurationsMenu);
  if (!fConfigManager) return;
  OSMenuHandle& menu = fConfigurationsMenu;
  AppendCommand(menu, GetLocalizedString("CreateNew"), kMenuConfigurations, 0, 'N');
  AppendCommand(menu, GetLocalizedString("Save"), kMenuConfigurations, 3, 'S');
  AppendCommand(menu, GetLocalizedString("SaveTo"), kMenuConfigurations, 4, 'S', kShift);
  AppendCommand(menu, GetLocalizedString("Delete"), kMenuConfigurations, 7);
  menu.AppendSeparator();
  AppendCommand(menu, GetLocalizedString("Import"), kMenuConfigurations, 5);
  AppendCommand(menu, GetLocalizedString("Export"), kMenuConfigurations, 6);
  menu.AppendSeparator();
  fItems.clear();
  uint16_t number = kFirstConfigurationItem;
  if (fModel) {
    std::vector<BuiltInConfiguration> presets;
    fModel->AddBuiltInConfigurations(presets);
    for (const BuiltInConfiguration& preset : presets) {
      AppendCommand(menu, preset.fName, kMenuConfigurations, number);
      fItems[number++] = IdOf(preset);
    }
    if (!presets.empty()) menu.AppendSeparator();
  }
  std::vector<ConfigurationEntry> stored;
  GetDeviceConfigurations(stored);
  for (const ConfigurationEntry& entry : stored) {
    const bool current = !fCurrent.IsNull() && entry.fID == fCurrent;
    UString text = entry.fName;
    if (fModified && current) text = UString(u"*") + text;
    const int index = AppendCommand(menu, text, kMenuConfigurations, number);
    if (current) CheckMenuItem(menu.GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION | MF_CHECKED);
    fItems[number++] = entry.fID;
  }
}

void DeviceController::BuildTalkbackMenu() {
  Empty(fTalkbackMenu);
  AppendCommand(fTalkbackMenu, GetLocalizedString("ConfigureTalkbackListenback"), kMenuTalkback, 1, 'T', kShift);
  AppendCommand(fTalkbackMenu, GetLocalizedString("Toggle Talkback"), kMenuTalkback, 2, 'T');
  AppendCommand(fTalkbackMenu, GetLocalizedString("Toggle Listenback"), kMenuTalkback, 3, 'L');
}

void DeviceController::BuildPhonesMenu() {
  Empty(fPhonesMenu);
  if (!fCoreDevice) return;
  PhonesAssignEntry entry;
  for (uint32_t i = 0; fCoreDevice->GetPhonesAssignName(i, entry); ++i) {
    const int index = AppendCommand(fPhonesMenu, entry.fName, kMenuPhones, static_cast<uint16_t>(entry.fValue));
    if (entry.fSelected)
      CheckMenuItem(fPhonesMenu.GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION | MF_CHECKED);
    entry = PhonesAssignEntry{};
  }
}

void DeviceController::BuildTouchOSCMenu() {
  if (!fOSCServer) return;
  Empty(fTouchOSCMenu);
  fTouchOSCMenu.SetTitle(UString(u"TouchOSC Devices"));
  OSCZeroConf* browser = OSCZeroConf::Instance();
  if (!browser) return;
  const std::vector<OSCService> services = browser->GetServices();
  for (size_t i = 0; i < services.size(); ++i) {
    if (services[i].name.Find(UString(u"(TouchOSC)")) < 0) continue;
    const int index = AppendCommand(fTouchOSCMenu, services[i].name, kMenuTouchOSC, static_cast<uint16_t>(i));
    OSCEndpoint endpoint;
    endpoint.address = services[i].address;
    endpoint.port = services[i].port;
    if (fOSCServer->FindDevice(endpoint))
      CheckMenuItem(fTouchOSCMenu.GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION | MF_CHECKED);
  }
}

void DeviceController::UpdateWindowTitle() {
  if (!fWindowManager) return;
  UString title = fInfo.fName;
  if (!fCurrent.IsNull()) {
    for (const ConfigListEntry& entry : ConfigManager::GetList()) {
      if (entry.fID != fCurrent) continue;
      title += UString(u" - ");
      if (fModified) title += UString(u"*");
      title += entry.fName;
      break;
    }
  }
  fTitle = title;
  fWindowManager->SetTitle(title);
}

// ---------------------------------------------------------------- commands

bool DeviceController::WindowsIdle() {
  return fWindowManager && fWindowManager->HasOpenWindow() && !fWindowManager->IsModalActive();
}

bool DeviceController::CanHandle(const CommandRecord& command) {
  const uint16_t item = command.item;
  switch (command.menuID) {
    case kMenuEdit:
      if (item == 1) return fUndoList && !fUndoList->GetUndoStack().empty();
      if (item == 2) return fUndoList && !fUndoList->GetRedoStack().empty();
      if (item == 4) return true;
      if (item == 5) return fModel && fModel->CopySource() != Device::kNoMix;
      return false;
    case kMenuFile:
      if (item == 5 || item == 6) return fModel && fModel->HasHardwarePresets() && fCoreDevice && WindowsIdle();
      if (item == 8) return fModel && fModel->GetDeviceValue(kInputPrePost);
      return false;
    case kMenuConfigurations:
      if (!WindowsIdle()) return false;
      if (item == 0 || item == 5) return true;
      if (item == 3) return !fCurrent.IsNull();
      if (item == 4 || item == 6 || item == 7) return !fItems.empty();
      if (item > 7) return fItems.count(item) != 0;
      return false;
    case kMenuTalkback:
      if (item == 2) return fModel && fModel->GetDeviceValue(kTalkbackEnable);
      if (item == 3) return fModel && fModel->GetDeviceValue(kListenbackEnable);
      return false;
    case kMenuPhones:
    case kMenuTouchOSC:
      return true;
    default:
      if (command.menuID == kMenuControlSurfaces ||
          (command.menuID >= PlugInHost::kFirstPlugInMenu && command.menuID <= PlugInHost::kLastPlugInMenu))
        return fPlugInHost && fPlugInHost->CanHandle(command);
      return false;
  }
}

void DeviceController::ToggleValue(uint32_t parameter) {
  if (!fModel) return;
  Value* value = fModel->GetDeviceValue(parameter);
  if (!value) return;
  float position = 0;
  int extra = 0;
  value->GetPosition(&position, &extra);
  value->SetFromControl(position == 1.0f ? 0.0f : 1.0f, 0, nullptr);
}

bool DeviceController::HandleCommand(const CommandRecord& command) {
  const uint16_t item = command.item;
  switch (command.menuID) {
    case kMenuEdit:
      switch (item) {
        case 1:
        case 2: {
          if (!fUndoList || !fModel) return true;
          if (fCoreDevice) fCoreDevice->BeginParamBurst(false);
          if (item == 1)
            fUndoList->Undo();
          else
            fUndoList->Redo();
          RebuildMenus();
          if (fCoreDevice) {
            fCoreDevice->CommitEdit(true);
            fCoreDevice->EndParamBurst();
          }
          return true;
        }
        case 4:
          if (fModel)
            if (Value* active = fModel->GetDeviceValue(kActiveBus))
              fModel->CopyMix(static_cast<uint32_t>(active->GetValue()));
          return true;
        case 5: {
          if (!fUndoList || !fModel) return true;
          Value* active = fModel->GetDeviceValue(kActiveBus);
          const uint32_t selected = active ? static_cast<uint32_t>(active->GetValue()) : 0;
          const uint32_t copied = fModel->CopySource();
          if (copied == Device::kNoMix || copied == selected) return true;
          fUndoList->BeginGroupedAction(GetLocalizedString("Paste Mix Bus"));
          fModel->PasteMix(selected);
          return true;
        }
        default:
          return false;
      }
    case kMenuFile:
      if (item == 5 || item == 6) {
        if (fWindowManager)
          fWindowManager->ShowPopup(item == 5 ? kNoticeSaveHardwarePreset : kNoticeLoadHardwarePreset, this);
        return true;
      }
      if (item == 8) {
        ToggleValue(kInputPrePost);
        RebuildMenus();
        return true;
      }
      return false;
    case kMenuConfigurations:
      switch (item) {
        case 0:
        case 4:
        case 7:
          if (fWindowManager)
            fWindowManager->ShowPopup(item == 0 ? kNoticeNewConfiguration : item == 4 ? kNoticeSaveTo : kNoticeDelete,
                                      this);
          return true;
        case 3:
          if (fConfigManager) OverwriteConfiguration(fCurrent);
          return true;
        case 5: {
          const std::vector<Orvanta::FileType> types = {
              {0, UString(u"qrm")}, {0x46576D78u, UString(u"qfx")}, {0, UString(u"xml")}};
          Orvanta::FileSpecification chosen;
          std::unique_ptr<std::ifstream> stream = Orvanta::ShowOpenFileDialog(types, chosen);
          stream.reset();
          if (!chosen.IsEmpty() && fConfigManager && ConfigManager::IsXmlFileName(chosen))
            fConfigManager->Import(chosen);
          BuildConfigurationsMenu();
          return true;
        }
        case 6: {
          Orvanta::FileSpecification chosen;
          std::unique_ptr<std::ofstream> stream = Orvanta::ShowSaveFileDialog(
              Orvanta::FileSpecification(), Orvanta::FileType{0, UString(u"xml")}, chosen);
          if (!stream) return true;
          // The configuration manager writes the file itself; the dialog's
          // own stream must not replace it with nothing.
          stream->setstate(std::ios::badbit);
          stream.reset();
          if (fConfigManager) fConfigManager->Export(chosen);
          return true;
        }
        default:
          if (item > 7) SelectConfigurationItem(item);
          return item > 7;
      }
    case kMenuTalkback:
      if (item == 2) {
        ToggleValue(kTalkbackEnable);
        return true;
      }
      if (item == 3) {
        ToggleValue(kListenbackEnable);
        return true;
      }
      return false;
    case kMenuPhones:
      if (fCoreDevice) fCoreDevice->SetPhonesAssign(item);
      BuildPhonesMenu();
      return true;
    case kMenuTouchOSC:
      ToggleTouchOSCDevice(item);
      BuildTouchOSCMenu();
      if (fList) fList->OSCClientsChanged();
      // Passed on along the chain.
      return false;
    default:
      if (command.menuID == kMenuControlSurfaces ||
          (command.menuID >= PlugInHost::kFirstPlugInMenu && command.menuID <= PlugInHost::kLastPlugInMenu))
        return fPlugInHost && fPlugInHost->HandleCommand(command);
      return false;
  }
}

void DeviceController::ToggleTouchOSCDevice(uint32_t index) {
  OSCZeroConf* browser = OSCZeroConf::Instance();
  if (!browser || !fOSCServer) return;
  const std::vector<OSCService> services = browser->GetServices();
  if (index >= services.size()) return;
  OSCEndpoint endpoint;
  endpoint.address = services[index].address;
  endpoint.port = services[index].port;
  const UString& name = services[index].name;
  if (fOSCServer->FindDevice(endpoint)) {
    fOSCServer->RemoveClient(endpoint, 0, name);
  } else {
    if (fList) fList->DetachOSCClient(endpoint, 0, name, this);
    fOSCServer->AddClient(endpoint, 0, name);
  }
}
