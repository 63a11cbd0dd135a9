#include "mixer/app/PlugInHost.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/app/MenuRegistry.h"
#include "framework/app/TimeBase.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/menus.h"

using Orvanta::CommandRecord;
using Orvanta::GetLocalizedString;
using Orvanta::OSMenuHandle;
using QuorlaPlugInApi::IControlSurfacePlugInInterface;
using QuorlaPlugInApi::PlugInValueRequest;

namespace {

constexpr uint16_t kControlSurfacesMenu = 10;

// The process-wide options.
struct GlobalOptions {
  bool read = false;
  bool follow = false;
  bool share = false;
};
GlobalOptions gOptions;

const UString& GlobalGroup() {
  static const UString group(u"GlobalPlugInPrefs");
  return group;
}

void ReadGlobalOptions() {
  if (gOptions.read) return;
  gOptions.read = true;
  try {
    Orvanta::Preference preferences(GlobalGroup());
    int32_t word = 0;
    if (preferences.GetSInt32(UString(u"UIShouldFollowSurfaces"), word)) gOptions.follow = word != 0;
    if (preferences.GetSInt32(UString(u"DisableInBackground"), word)) gOptions.share = word != 0;
  } catch (...) {
  }
}

void WriteGlobalOptions() {
  try {
    Orvanta::Preference preferences(GlobalGroup());
    preferences.SetSInt32(UString(u"UIShouldFollowSurfaces"), gOptions.follow ? 1 : 0);
    preferences.SetSInt32(UString(u"DisableInBackground"), gOptions.share ? 1 : 0);
  } catch (...) {
  }
}

uint32_t TruncatedUnsigned(float v) {
  // Negative surface values (and NaN) are 0; beyond the range saturates.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

int AppendCommand(OSMenuHandle& menu, const UString& text, uint16_t menuID, uint16_t item) {
  const int index = menu.AppendItem(text);
  menu.SetItemData(index, CommandRecord{menuID, item}.ToWord());
  return index;
}

void Check(OSMenuHandle& menu, int index, bool on) {
  if (on) CheckMenuItem(menu.GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION | MF_CHECKED);
}

}  // namespace

PlugInHost::PlugInHost(Orvanta::RequestHandler* next, OrvantaMenuAdder* menuTarget, Device* device,
                       DeviceControllerClient* client)
    : OrvantaMenuAdder(menuTarget), fDevice(device), fClient(client), fMenu(OSMenuHandle::kNewMenu) {
  SetNextHandler(next);
  if (fDevice) {
    fList.Load();
    fDevice->SetPlugInHost(this);
    fDevice->ForAllValues(Device::kAttachPlugInHost);
  }
  ReadGlobalOptions();
  LoadPlugIns();
  BuildMenu();
}

PlugInHost::~PlugInHost() {
  EmptyMenu();
  if (fDevice && fDevice->GetPlugInHost() == this) {
    fDevice->SetPlugInHost(nullptr);
    fDevice->ForAllValues(Device::kAttachPlugInHost);
  }
  UnloadPlugIns();
  WriteGlobalOptions();
  fList.Unload();
}

bool PlugInHost::FollowsSurfaces() {
  ReadGlobalOptions();
  return gOptions.follow;
}

bool PlugInHost::SharesSurfaces() {
  ReadGlobalOptions();
  return gOptions.share;
}

void PlugInHost::ForgetGlobalOptions() { gOptions = GlobalOptions{}; }

// ---------------------------------------------------------------- texts

void PlugInHost::CopyText(const UString& text, char (&field)[64]) {
  std::memset(field, 0, sizeof field);
  size_t n = 0;
  for (char16_t c : text) {
    if (n == sizeof field - 1) break;
    field[n++] = c < 0x80 ? static_cast<char>(c) : ' ';
  }
}

int32_t PlugInHost::SaturatedWord(float display) {
  if (std::isnan(display)) return 0;
  if (display <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  if (display >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(display);
}

// ---------------------------------------------------------------- plug-ins

PlugInHost::Request PlugInHost::MakeRequest(uint32_t kind, uint32_t parameter) const {
  Request request;
  std::memset(&request, 0, sizeof request);
  request.sender = const_cast<PlugInHost*>(this);
  request.kind = kind;
  request.parameter = parameter;
  return request;
}

UString PlugInHost::EnabledGroup(const PlugInRecord& record) const {
  UString group = fDevice ? fDevice->GetUID() : UString();
  group += UString(u"_");
  group += UString(record.fName, UString::kMacCodePage);
  return group;
}

void PlugInHost::Attach(PlugInRecord& record) {
  try {
    record.fPlugIn->AttachHost(this);
  } catch (...) {
  }
}

void PlugInHost::Detach(PlugInRecord& record) {
  try {
    record.fPlugIn->DetachHost(this);
  } catch (...) {
  }
}

void PlugInHost::LoadPlugIns() {
  UnloadPlugIns();
  try {
    for (const PlugInList::Entry& entry : fList.Entries()) {
      void* found = nullptr;
      if (entry.fObject->QueryInterface(QuorlaPlugInApi::IID_IControlSurfacePlugInInterface, &found) != S_OK ||
          !found)
        continue;
      auto* plugIn = static_cast<IControlSurfacePlugInInterface*>(found);
      if (plugIn->GetApiVersion() != 1) {
        plugIn->Release();
        continue;
      }
      Request info = MakeRequest(QuorlaPlugInApi::kInformation, 1);
      plugIn->GetInfo(&info);
      PlugInRecord record;
      record.fPlugIn = plugIn;
      std::memset(record.fName, 0, sizeof record.fName);
      std::memcpy(record.fName, info.text, strnlen(info.text, 63));
      record.fEnabled = false;
      fPlugIns.push_back(record);
    }
  } catch (...) {
    // A plug-in that throws ends the loading; those loaded stay.
  }
  for (PlugInRecord& record : fPlugIns) {
    try {
      Orvanta::Preference preferences(EnabledGroup(record));
      int32_t enabled = 0;
      record.fEnabled = preferences.GetSInt32(UString(u"Enabled"), enabled) && enabled != 0;
    } catch (...) {
    }
    if (record.fEnabled && (fActive || !gOptions.share)) Attach(record);
  }
}

void PlugInHost::UnloadPlugIns() {
  for (PlugInRecord& record : fPlugIns) {
    try {
      Orvanta::Preference preferences(EnabledGroup(record));
      preferences.SetSInt32(UString(u"Enabled"), record.fEnabled ? 1 : 0);
    } catch (...) {
    }
    if (record.fEnabled) Detach(record);
    try {
      record.fPlugIn->Release();
    } catch (...) {
    }
  }
  fPlugIns.clear();
}

void PlugInHost::SetActive(bool active) {
  if (active == fActive) return;
  fActive = active;
  if (!gOptions.share) return;
  for (PlugInRecord& record : fPlugIns) {
    if (!record.fEnabled) continue;
    if (active)
      Attach(record);
    else
      Detach(record);
  }
}

void PlugInHost::TogglePlugIn(size_t index) {
  if (index >= fPlugIns.size()) return;
  PlugInRecord& record = fPlugIns[index];
  if (record.fEnabled)
    Detach(record);
  else
    Attach(record);
  record.fEnabled = !record.fEnabled;
}

bool PlugInHost::HasConfiguration(size_t index) {
  if (index >= fPlugIns.size()) return false;
  Request info = MakeRequest(QuorlaPlugInApi::kInformation, 2);
  try {
    fPlugIns[index].fPlugIn->GetInfo(&info);
  } catch (...) {
    return false;
  }
  return info.value != 0;
}

void PlugInHost::Refresh() {
  for (PlugInRecord& record : fPlugIns) {
    Request request = MakeRequest(QuorlaPlugInApi::kCommand, 1);
    try {
      record.fPlugIn->HandleCommand(&request);
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------------- queue and tick

void PlugInHost::QueueValueChange(const SurfaceAddress& address, float surfaceValue) {
  Request request = MakeRequest(static_cast<uint32_t>(address.fSurfaceKind), static_cast<uint32_t>(address.fParameterBit));
  request.mix = static_cast<uint32_t>(address.fMix);
  request.channel = static_cast<uint32_t>(address.fChannel);
  request.value = TruncatedUnsigned(surfaceValue);
  fQueue.push_back(request);
}

void PlugInHost::QueueTextChange(const SurfaceAddress& address, const UString& text) {
  Request request = MakeRequest(static_cast<uint32_t>(address.fSurfaceKind), static_cast<uint32_t>(address.fParameterBit));
  request.mix = static_cast<uint32_t>(address.fMix);
  request.channel = static_cast<uint32_t>(address.fChannel);
  CopyText(text, request.text);
  fQueue.push_back(request);
}

std::vector<PlugInHost::Request> PlugInHost::TakeQueue() {
  std::vector<Request> queue;
  queue.swap(fQueue);
  return queue;
}

void PlugInHost::DeliverQueue() {
  if (fQueue.empty()) return;
  try {
    for (PlugInRecord& record : fPlugIns) {
      if (!record.fEnabled) continue;
      for (Request& request : fQueue) {
        Request copy = request;
        record.fPlugIn->HandleCommand(&copy);
      }
    }
  } catch (...) {
    // The rest of this tick's delivery is dropped.
  }
  fQueue.clear();
}

void PlugInHost::Idle() {
  try {
    for (PlugInRecord& record : fPlugIns)
      if (record.fEnabled) record.fPlugIn->Idle(this);
  } catch (...) {
  }
  if (fChanges != 0 && fDevice && fDevice->GetCoreDevice()) fDevice->GetCoreDevice()->CommitEdit(true);
  fChanges = 0;
}

// ---------------------------------------------------------------- Query and Set

uint32_t PlugInHost::StripCount() const {
  CoreDevice* core = fDevice ? fDevice->GetCoreDevice() : nullptr;
  return core ? core->InputStripMap().StripCount() : 0;
}

Value* PlugInHost::StripValue(uint32_t parameter, uint32_t mix, uint32_t strip, bool forSet) {
  auto input = [&](uint32_t p) { return fDevice->GetInputStripValue(strip, 0, p, 0); };
  auto inMix = [&](uint32_t p) { return fDevice->GetBusInputStripValueForBus(mix, strip, p, 0); };
  switch (parameter) {
    case 2:
      if (Value* multiplexor = input(kInputTrimMultiplexor)) return multiplexor;
      return input(kInputTrim);
    case 4: return input(kInputBoost);
    case 8:
      if (Value* level = input(kInputP4M10Level)) return level;
      return input(kInputPad);
    case 16: return inMix(kChannelDisplayedPan);
    case 32: return inMix(kInputSolo);
    case 64: return inMix(kInputMute);
    case 128: return inMix(kChannelDisplayedFader);
    case 4096: return input(kInputPhaseInv);
    case 256: return forSet ? nullptr : input(kInputLongName);
    case 512: return forSet ? nullptr : input(kInputShort8CharName);
    case 1024: return forSet ? nullptr : input(kInputShort4CharName);
    default: return nullptr;
  }
}

uint8_t PlugInHost::Answer(Value* value, PlugInValueRequest* request) {
  if (!value) return false;
  request->value = static_cast<uint32_t>(SaturatedWord(value->DisplayValue()));
  return true;
}

uint8_t PlugInHost::AnswerText(Value* value, PlugInValueRequest* request) {
  if (!value) {
    std::memset(request->text, 0, sizeof request->text);
    return false;
  }
  CopyText(value->GetText(), request->text);
  return true;
}

uint8_t PlugInHost::Query(PlugInValueRequest* request) {
  if (!fDevice || !request) return false;
  if (request->kind == QuorlaPlugInApi::kStrip) {
    const uint32_t strips = StripCount();
    if (request->parameter == 2048) {
      request->value = strips;
      return true;
    }
    if (request->channel >= strips || request->mix >= fDevice->MixCount()) return false;
    const uint32_t strip = request->channel;
    switch (request->parameter) {
      case 1: {
        uint32_t word = 0xF0;
        if (fDevice->GetInputStripValue(strip, 0, kInputTrim, 0)) word |= 2;
        if (fDevice->GetInputStripValue(strip, 0, kInputPad, 0)) word |= 8;
        if (fDevice->GetInputStripValue(strip, 0, kInputBoost, 0)) word |= 4;
        if (fDevice->GetInputStripValue(strip, 0, kInputP4M10Level, 0)) word |= 8;
        if (fDevice->GetInputStripValue(strip, 0, kInputPhaseInv, 0)) word |= 0x1000;
        request->value = word;
        return true;
      }
      case 256:
      case 512:
      case 1024:
        return AnswerText(StripValue(request->parameter, request->mix, strip, false), request);
      default:
        return Answer(StripValue(request->parameter, request->mix, strip, false), request);
    }
  }
  if (request->kind == QuorlaPlugInApi::kMix) {
    if (request->parameter == 64) {
      request->value = fDevice->MixCount();
      return true;
    }
    if (request->mix >= fDevice->MixCount()) return false;
    const uint32_t mix = request->mix;
    switch (request->parameter) {
      case 1: return Answer(fDevice->GetBusValueForBus(mix, 0, kBusAssign), request);
      case 2: return Answer(fDevice->GetBusValueForBus(mix, 0, kBusMute), request);
      case 4: return Answer(fDevice->GetBusValueForBus(mix, 0, kBusFader), request);
      case 8: {
        Value* name = fDevice->GetBusValueForBus(mix, 0, kBusName);
        if (!name) return AnswerText(nullptr, request);
        UString text = name->GetText();
        if (Value* output = fDevice->GetBusValueForBus(mix, 0, kBusOutputName))
          text = text + UString(u" - ") + output->GetText();
        CopyText(text, request->text);
        return true;
      }
      case 16:
        CopyText(fDevice->GetName(), request->text);
        return true;
      default:
        return false;
    }
  }
  return false;
}

void PlugInHost::FollowMix(uint32_t mix) {
  if (!fDevice) return;
  const uint32_t bus = fDevice->BusToMix(mix);
  Value* active = fDevice->GetDeviceValue(kActiveBus);
  if (active && active->DisplayValue() != static_cast<float>(bus))
    active->SetFromDisplay(static_cast<float>(bus), static_cast<int>(fModifiers));
}

void PlugInHost::FollowParameter(Value* value, bool followMix, uint32_t mix) {
  const double now = Orvanta::GetCurrentTime();
  if (!gOptions.follow || now <= fFollowTime) return;
  if (fClient && value) fClient->ShowConsolePage(value->GetParamID());
  if (followMix) FollowMix(mix);
  fFollowTime = now + kFollowSeconds;
}

uint8_t PlugInHost::Set(PlugInValueRequest* request) {
  if (!fDevice || !request) return false;
  uint8_t applied = false;
  if (request->kind == QuorlaPlugInApi::kStrip) {
    if (!fDevice->GetCoreDevice()) return false;
    if (request->channel >= StripCount() || request->mix >= fDevice->MixCount()) return false;
    Value* value = StripValue(request->parameter, request->mix, request->channel, true);
    if (!value) return false;
    value->SetFromDisplay(static_cast<float>(static_cast<int32_t>(request->value)), static_cast<int>(fModifiers));
    const uint32_t p = request->parameter;
    FollowParameter(value, p == 16 || p == 32 || p == 64 || p == 128, request->mix);
    applied = true;
  } else if (request->kind == QuorlaPlugInApi::kMix) {
    if (request->mix >= fDevice->MixCount()) return false;
    switch (request->parameter) {
      case 2:
      case 4: {
        Value* value = fDevice->GetBusValueForBus(request->mix, 0, request->parameter == 2 ? kBusMute : kBusFader);
        if (!value) return false;
        value->SetFromDisplay(static_cast<float>(static_cast<int32_t>(request->value)), static_cast<int>(fModifiers));
        FollowParameter(nullptr, true, request->mix);
        applied = true;
        break;
      }
      case 128:
      case 256:
      case 512: {
        const uint32_t parameter = request->parameter == 128 ? kTalkbackEnable
                                   : request->parameter == 256 ? kListenbackEnable
                                                               : kTalkbackLink;
        if (Value* value = fDevice->GetDeviceValue(parameter)) {
          const bool toggle = request->parameter == 512 || (fModifiers & 4);
          const float next = toggle ? (value->DisplayValue() == 1.0f ? 0.0f : 1.0f)
                                    : static_cast<float>(static_cast<int32_t>(request->value));
          value->SetFromDisplay(next, 0);
        }
        applied = true;
        break;
      }
      case 1024:
        fModifiers = request->value;
        applied = true;
        break;
      default:
        return false;
    }
  } else if (request->kind == QuorlaPlugInApi::kCommand) {
    if (request->parameter == 4 && gOptions.follow) FollowMix(request->mix);
    return false;
  } else {
    return false;
  }
  if (applied) ++fChanges;
  return applied;
}

// ---------------------------------------------------------------- menu

void PlugInHost::EmptyMenu() {
  for (OSMenuHandle& submenu : fSubmenus) {
    for (int count = submenu.GetItemCount(); count > 0; --count) submenu.RemoveItem(count);
    submenu.Unregister();
  }
  fSubmenus.clear();
  for (int count = fMenu.GetItemCount(); count > 0; --count) fMenu.RemoveItem(count);
}

void PlugInHost::BuildMenu() {
  EmptyMenu();
  fMenu.SetTitle(GetLocalizedString("Control Surfaces"));
  Check(fMenu, AppendCommand(fMenu, GetLocalizedString("Application Follows Control Surface"), kControlSurfacesMenu, 1),
        gOptions.follow);
  Check(fMenu,
        AppendCommand(fMenu, GetLocalizedString("Share Surfaces with Other Applications"), kControlSurfacesMenu, 2),
        gOptions.share);
  for (size_t k = 0; k < fPlugIns.size(); ++k) {
    const uint16_t menuID = static_cast<uint16_t>(kFirstPlugInMenu + k);
    const UString name(fPlugIns[k].fName, UString::kMacCodePage);
    OSMenuHandle submenu(OSMenuHandle::kNewMenu);
    submenu.SetTitle(name);
    Check(submenu, AppendCommand(submenu, GetLocalizedString("Enabled"), menuID, 3), fPlugIns[k].fEnabled);
    if (HasConfiguration(k)) AppendCommand(submenu, GetLocalizedString("Configure..."), menuID, 4);
    Orvanta::RegisterMenu(submenu);
    const int index = fMenu.AppendItem(name);
    fMenu.SetItemSubMenuID(index, submenu.GetMenuID());
    fSubmenus.push_back(submenu);
  }
  fMenu.AppendSeparator();
  AppendCommand(fMenu, GetLocalizedString("Configure OSC Devices..."), kControlSurfacesMenu, 5);
}

OSMenuHandle PlugInHost::GetMenu(int) { return fMenu; }

bool PlugInHost::CanHandle(const CommandRecord& command) {
  if (command.menuID == kControlSurfacesMenu) return command.item == 1 || command.item == 2;
  if (command.menuID >= kFirstPlugInMenu && command.menuID <= kLastPlugInMenu)
    return command.item == 3 || command.item == 4;
  return false;
}

bool PlugInHost::HandleCommand(const CommandRecord& command) {
  if (command.menuID == kControlSurfacesMenu && (command.item == 1 || command.item == 2)) {
    if (command.item == 1)
      gOptions.follow = !gOptions.follow;
    else
      gOptions.share = !gOptions.share;
    BuildMenu();
    return true;
  }
  if (command.menuID >= kFirstPlugInMenu && command.menuID <= kLastPlugInMenu &&
      (command.item == 3 || command.item == 4)) {
    const size_t k = command.menuID - kFirstPlugInMenu;
    if (k >= fSubmenus.size()) return false;
    if (command.item == 3) {
      TogglePlugIn(k);
    } else {
      Request request = MakeRequest(QuorlaPlugInApi::kCommand, 2);
      try {
        fPlugIns[k].fPlugIn->HandleCommand(&request);
      } catch (...) {
      }
    }
    BuildMenu();
    return true;
  }
  return false;
}
