#include "mixer/app/BusNames.h"

#include "framework/core/NumberTexts.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCServer.h"

namespace {

UString NumberedName(const UString& prefix, uint32_t index) {
  return prefix + UString(u" ") + Orvanta::IntToUString(static_cast<int32_t>(index + 1));
}

UString Key(uint32_t bus) { return UString(u"BusName") + Orvanta::IntToUString(static_cast<int32_t>(bus)); }

}  // namespace

BusNames::BusNames(Device* device) : BusNames(device, kDefaultBusCount, Orvanta::GetLocalizedString("Bus")) {}

BusNames::BusNames(Device* device, uint32_t busCount, const UString& prefix)
    : fDevice(device), fBusCount(busCount), fPrefix(prefix) {
  if (fDevice) fGroup = fDevice->GetUID() + UString(u"_BusNames");
  Load();
}

BusNames::~BusNames() {
  try {
    Save();
  } catch (...) {
    // A preference file that cannot be written keeps the old one.
  }
}

UString BusNames::MakeBusDefaultName(uint32_t index) { return NumberedName(Orvanta::GetLocalizedString("Bus"), index); }

UString BusNames::MakeMixDefaultName(uint32_t index) { return NumberedName(Orvanta::GetLocalizedString("Mix"), index); }

void BusNames::Load() {
  if (fGroup.IsEmpty()) return;
  try {
    Orvanta::Preference preferences(fGroup);
    for (uint32_t bus = 0; bus < fBusCount; ++bus) {
      UString name;
      if (preferences.GetUString(Key(bus), name) && !name.IsEmpty()) fNames[bus] = name;
    }
  } catch (...) {
  }
}

void BusNames::Save() {
  if (fGroup.IsEmpty() || fNames.empty()) return;
  Orvanta::Preference preferences(fGroup);
  for (const auto& [bus, name] : fNames) preferences.SetUString(Key(bus), name);
}

void BusNames::GetDefaultName(uint32_t bus, UString& name) const {
  name.clear();
  if (bus >= fBusCount || !fDevice) return;
  uint32_t number = fDevice->MixToBus(bus);
  if (number == 0xFFFF) number = 0;
  name = NumberedName(fPrefix, number);
}

void BusNames::GetName(uint32_t bus, UString& name) const {
  name.clear();
  if (bus >= fBusCount) return;
  auto found = fNames.find(bus);
  if (found != fNames.end() && !found->second.IsEmpty()) {
    name = found->second;
    return;
  }
  GetDefaultName(bus, name);
}

void BusNames::SetName(uint32_t bus, const UString& name) {
  if (bus >= fBusCount) return;
  if (!name.IsEmpty()) {
    fNames[bus] = name;
    return;
  }
  auto found = fNames.find(bus);
  if (found != fNames.end()) found->second.clear();
  if (!fDevice) return;
  if (Value* value = fDevice->GetBusValue(bus, 0, kBusName)) {
    UString defaultName;
    GetDefaultName(bus, defaultName);
    // Stored without reaching the hardware again, then announced.
    value->SetStringSilently(defaultName);
    value->Broadcast();
  }
}

void BusNames::PushToDevice() {
  if (!fDevice) return;
  for (const auto& [bus, name] : fNames) {
    Value* value = fDevice->GetBusValue(bus, 0, kBusName);
    if (!value) continue;
    value->SetStringSilently(name);
    if (OSCServer* server = fDevice->GetOSCServer()) server->ParameterChanged(value->GetParamID(), nullptr);
    value->NotifyControlSurfacesOfText(name);
    value->NotifyTextListeners(name, nullptr);
  }
}
