// CoreDeviceWinFWLegacy: construction, the per-model constants, which
// channels exist, the names it computes, the active mix, the phones and the
// hardware presets. The refresh is in CoreDeviceWinFWLegacyRefresh.cpp, the
// parameter sends and the stereo pairs in CoreDeviceWinFWLegacySends.cpp.
#include "mixer/Source/Device/CoreDeviceWinFWLegacy.h"

#include <algorithm>
#include <string>

#include "clientapi/fw/InterfaceOperations.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/CoreDeviceHelpers.h"
#include "mixer/Source/Device/DriverCallSupport.h"
#include "mixer/Source/Device/PhonesAssignEntry.h"
#include "mixer/app/BusNames.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCServer.h"

using driver_call::SetAndAnnounce;
using driver_call::Unsigned;

namespace {

constexpr const char* kSource = "CoreDeviceWinFWLegacy";
constexpr uint32_t kChannels = 32;
constexpr uint32_t kNone = ChannelStripMap::kNone;

#define DRIVER(op, ...) \
  driver_call::Checked(kSource, __LINE__, [&](StatusBlock* s) { return zarnfw::op(s, __VA_ARGS__); })
#define DRIVER0(op) driver_call::Checked(kSource, __LINE__, [&](StatusBlock* s) { return zarnfw::op(s); })

// The driver numbers ADAT and TOSLink the other way round from the console.
int32_t OpticalModeOfDriverCode(uint32_t code) {
  switch (code) {
    case 0: return kOpticalOff;
    case 1: return kOpticalADAT;
    case 2: return kOpticalTOSLink;
    default: return -1;
  }
}

UString Decimal(uint32_t n) {
  const std::string digits = std::to_string(n);
  return UString(digits.c_str(), UString::kASCII);
}

}  // namespace

CoreDeviceWinFWLegacy::CoreDeviceWinFWLegacy(DeviceControllerClient* owner, Device* device,
                                             const DeviceInfo& info)
    : fInfo(info), fOwner(owner), fDevice(device), fInputMap(this, kChannels), fOutputMap(this, kChannels) {
  fBusNames = std::make_unique<BusNames>(fDevice);
  if (fDevice) {
    fDevice->SetCoreDevice(this);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
  for (uint32_t s = 0; s < kChannels / 2; ++s) fOutputMap.JoinPair(s);

  int32_t activeBus = -1;
  int32_t autoAssign = 0;
  bool hasAutoAssign = false;
  try {
    Orvanta::Preference prefs(fInfo.fUniqueID);
    prefs.GetSInt32(UString(u"ActiveBus"), activeBus);
    hasAutoAssign = prefs.GetSInt32(UString(u"AutoAssignPhones"), autoAssign);
  } catch (...) {
    // Without readable preferences the device starts on mix 0.
  }
  if (activeBus >= 0 && activeBus < 16) {
    fActiveBus = uint32_t(activeBus);
    if (fDevice) SetAndAnnounce(fDevice->GetDeviceValue(kActiveBus), float(fActiveBus));
  }
  try {
    fConfigured = true;
    RefreshHardwareConfig();
    if (!Silent()) DRIVER(GetMixerState, Id(), fImage.Data());
  } catch (...) {
    // The creator gets the error; the model must not keep a link to a core
    // device that never was.
    if (fDevice && fDevice->GetCoreDevice() == this) {
      fDevice->SetCoreDevice(nullptr);
      fDevice->ForAllValues(Device::kAttachCoreDevice);
    }
    throw;
  }
  if (hasAutoAssign) fFollowActiveMix = autoAssign == 1;
}

CoreDeviceWinFWLegacy::~CoreDeviceWinFWLegacy() {
  try {
    Orvanta::Preference prefs(fInfo.fUniqueID);
    prefs.SetSInt32(UString(u"ActiveBus"), int32_t(fActiveBus));
    prefs.SetSInt32(UString(u"AutoAssignPhones"), fFollowActiveMix ? 1 : 0);
  } catch (...) {
    // A preference that cannot be written is lost; the device still goes.
  }
  if (fDevice && fDevice->GetCoreDevice() == this) {
    fDevice->SetCoreDevice(nullptr);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
  fBusNames.reset();
}

// ---------------------------------------------------------------------------
// Model constants and configuration.

int CoreDeviceWinFWLegacy::Family() const { return DeviceFamilyOfType(fInfo.fDeviceType); }

uint32_t CoreDeviceWinFWLegacy::InputChannelCount() const {
  switch (fInfo.fDeviceType) {
    case 2: return 20;
    case 3: return 18;
    case 4: return 20;
    case 7: return 10;
    case 8: return 16;
    case 10: case 11: return 32;
    default: return 0;
  }
}

uint32_t CoreDeviceWinFWLegacy::MixCount() const {
  switch (fInfo.fDeviceType) {
    case 4: return 4;
    case 10: case 11: return 16;
    default: return float(fSampleRate) < 176400.0f ? 4 : 2;
  }
}

uint32_t CoreDeviceWinFWLegacy::PresetCount() const { return Family() == 3 ? 4 : 16; }

uint32_t CoreDeviceWinFWLegacy::GetStatusFlags() {
  if (fStatus.Get() & ~kCoreStickyFireWire) RefreshHardwareConfig();
  return fStatus.Get();
}

void CoreDeviceWinFWLegacy::RefreshHardwareConfig() {
  if (Silent()) return;
  fOpticalIn = OpticalModeOfDriverCode(DRIVER(GetOpticalSource, Id()));
  fOpticalOut = OpticalModeOfDriverCode(DRIVER(GetOpticalDest, Id()));
  fSampleRate = DRIVER0(GetSampleRate);
  fInputMap.Refresh();
  fOutputMap.Refresh();
  KeepActiveBusShown();
}

bool CoreDeviceWinFWLegacy::IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) {
  if (Silent() || !fConfigured || channel >= kChannels) return false;
  if (map == &fInputMap) return DRIVER(GetDeviceParameter, Id(), channel) != 0;
  if (map != &fOutputMap) return false;
  if (Family() == 3) {
    const uint32_t word = DRIVER(GetMainConfigWord, Id());
    return (word >> (8 + channel / 8) & 1) != 0;
  }
  if (fInfo.fDeviceType == 8) return channel < (fOpticalOut == kOpticalADAT ? 12u : 4u);
  if (fSampleRate > 96000) return channel < 10;
  if (fOpticalOut == kOpticalADAT) return channel < (fSampleRate > 48000 ? 18u : 22u);
  return channel < 14;
}

ChannelDescriptor CoreDeviceWinFWLegacy::Describe(uint32_t channel, bool output) const {
  return DescribeChannel(fInfo.fDeviceType, SampleRateToIndex(fSampleRate), fOpticalIn, 0, fOpticalOut, 0,
                         channel, output);
}

Value* CoreDeviceWinFWLegacy::Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) const {
  if (!fDevice) return nullptr;
  return fDevice->GetValueByID(BuildParamID(kind, channel, section, parameter));
}

// ---------------------------------------------------------------------------
// Names and values read on demand.

bool CoreDeviceWinFWLegacy::InputChannelName(uint32_t input, UString& text, int nameForm) {
  const ChannelDescriptor d = Describe(input, false);
  if (d == kInvalidChannel) {
    text = UString();
    return false;
  }
  const UString kind = nameForm == 4   ? ConnectorKindName4(d.kind)
                       : nameForm == 3 ? ConnectorKindName3(d.kind)
                                       : ConnectorKindName(d.kind);
  text = kind + UString(u" ") + Decimal(d.number);
  return true;
}

void CoreDeviceWinFWLegacy::SetParamText(ParamID id, const UString& text) {
  if (KindOfParamID(id) != kBusProperty || SectionOfParamID(id) != 0 || ParameterOfParamID(id) != kBusName)
    return;
  if (fBusNames) fBusNames->SetName(ChannelOfParamID(id), text);
}

void CoreDeviceWinFWLegacy::GetParamText(ParamID id, UString& text) {
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  switch (KindOfParamID(id)) {
    case kInputProperty:
      switch (parameter) {
        case kInputLongName: case kInputDefaultName: InputChannelName(channel, text, 0); return;
        case kInputShort8CharName: InputChannelName(channel, text, 4); return;
        case kInputShort4CharName: InputChannelName(channel, text, 3); return;
        case kInputCategoryName: text = ConnectorKindName(Describe(channel, false).kind); return;
        default: break;
      }
      break;
    case kBusProperty:
      switch (parameter) {
        case kBusName: if (fBusNames) fBusNames->GetName(channel, text); return;
        case kBusNameDefault: if (fBusNames) fBusNames->GetDefaultName(channel, text); return;
        case kBusOutputName: BusOutputName(channel, text); return;
        default: break;
      }
      break;
    case kOutputProperty:
      if (parameter == kOutputName) {
        PhonesAssignEntry entry;
        if (OutputChannelName(channel, entry)) text = entry.fName;
        return;
      }
      if (parameter == kOutputCategoryName) {
        text = ConnectorKindName(Describe(channel, true).kind);
        return;
      }
      break;
    default:
      break;
  }
  text = UString();
}

void CoreDeviceWinFWLegacy::GetParamValue(ParamID id, float& value) {
  if (SectionOfParamID(id) != 0) return;
  const uint32_t kind = KindOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  if (kind == kInputProperty && parameter == kInputIDName)
    value = float(Describe(ChannelOfParamID(id), false).number);
  else if (kind == kOutputProperty && parameter == kOutputIDName)
    value = float(Describe(ChannelOfParamID(id), true).number);
}

// ---------------------------------------------------------------------------
// Active mix, routing and phones.

void CoreDeviceWinFWLegacy::SetActiveBus(uint32_t bus) {
  fActiveBus = bus;
  if (fDevice) SetAndAnnounce(fDevice->GetDeviceValue(kActiveBus), float(bus));
  if (fFollowActiveMix) SetPhonesAssign(kPhonesFollowActiveMix);
}

void CoreDeviceWinFWLegacy::KeepActiveBusShown() {
  // On the video family mix n belongs to output strip n.
  if (Family() != 3) return;
  if (fOutputMap.StripPosition(fActiveBus) != kNone) return;
  if (fOutputMap.VisibleStripCount() == 0) {
    SetActiveBus(0);
    return;
  }
  const uint32_t first = fOutputMap.VisibleStripAt(0);
  if (first < 16) SetActiveBus(first);
}

void CoreDeviceWinFWLegacy::AnnounceBusOutputName(uint32_t mix) {
  Value* name = Find(kBusProperty, mix, 0, kBusOutputName);
  if (!name) return;
  UString text;
  BusOutputName(mix, text);
  name->SetStringSilently(text);
  if (fDevice && fDevice->GetOSCServer()) fDevice->GetOSCServer()->ParameterChanged(name->GetParamID(), nullptr);
  name->NotifyControlSurfacesOfText(text);
  name->NotifyTextListeners(text, nullptr);
}

void CoreDeviceWinFWLegacy::SetMixOutput(uint32_t mix, uint32_t output) {
  if (Family() == 3 || Silent()) return;
  if (output != 0) {
    // Outputs are exclusive: the mix that had it lets go first.
    for (uint32_t i = 0; i < MixCount(); ++i) {
      if (i == mix) continue;
      Value* assign = Find(kBusProperty, i, 0, kBusAssign);
      if (!assign || Unsigned(assign->GetValue()) != output) continue;
      DRIVER(SetMixOutput, Id(), i, 0);
      SetAndAnnounce(assign, 0.0f);
    }
    if (fFollowActiveMix) SetPhonesAssign(kPhonesFollowActiveMix);
  }
  DRIVER(SetMixOutput, Id(), mix, output);
  AnnounceBusOutputName(mix);
}

void CoreDeviceWinFWLegacy::BusOutputName(uint32_t mix, UString& text) {
  Value* assign = mix < MixCount() ? Find(kBusProperty, mix, 0, kBusAssign) : nullptr;
  if (assign) {
    const uint32_t a = Unsigned(assign->GetValue());
    const uint32_t position = a != 0 ? fOutputMap.StripPosition(a - 1) : kNone;
    PhonesAssignEntry entry;
    if (position != kNone && PhonesAssignEntryAt(position, entry)) {
      text = entry.fName;
      return;
    }
  }
  text = Orvanta::GetLocalizedString("Disabled");
}

bool CoreDeviceWinFWLegacy::OutputChannelName(uint32_t channel, PhonesAssignEntry& entry) {
  if (channel >= kChannels || channel >= fOutputMap.ChannelCount()) return false;
  const uint32_t position = fOutputMap.StripPosition(fOutputMap.StripOfChannel(channel));
  if (position == kNone) return false;
  return PhonesAssignEntryAt(position, entry);
}

bool CoreDeviceWinFWLegacy::PhonesAssignEntryAt(uint32_t index, PhonesAssignEntry& entry) {
  if (Silent()) return false;
  WCHAR buffer[32] = {};
  const uint32_t code = DRIVER(GetPhonesAssignName, Id(), index, buffer, 32);
  entry.fValue = int32_t(code);
  entry.fName = driver_call::BoundedText(buffer, 32);
  entry.fSelected = code == CurrentPhonesAssign();
  return code != 0;
}

uint32_t CoreDeviceWinFWLegacy::HasPhonesAssign() {
  if (Silent()) return 0;
  return DRIVER(DeviceHasCapability, Id(), 2);
}

uint32_t CoreDeviceWinFWLegacy::CurrentPhonesAssign() {
  if (fFollowActiveMix) return kPhonesFollowActiveMix;
  if (HasPhonesAssign() == 0) return 0;
  return DRIVER(GetPhonesAssign, Id());
}

void CoreDeviceWinFWLegacy::SetPhonesAssign(int32_t code) {
  if (Silent()) return;
  uint32_t send = uint32_t(code);
  if (code == kPhonesFollowActiveMix) {
    fFollowActiveMix = true;
    if (Value* assign = Find(kBusProperty, fActiveBus, 0, kBusAssign)) {
      // Until the refresh has read the mix's output there is nothing to
      // follow.
      if (!assign->IsValid()) return;
      send = Unsigned(assign->GetValue());
    }
  } else {
    fFollowActiveMix = false;
  }
  if (HasPhonesAssign() != 0) DRIVER(SetPhonesAssign, Id(), send);
}

bool CoreDeviceWinFWLegacy::GetPhonesAssignName(uint32_t index, PhonesAssignEntry& entry) {
  if (Silent()) return false;
  if (index == 0) {
    entry.fName = Orvanta::GetLocalizedString("Follow Active Mix");
    entry.fValue = kPhonesFollowActiveMix;
    entry.fSelected = fFollowActiveMix;
    return true;
  }
  return PhonesAssignEntryAt(index - 1, entry);
}

// ---------------------------------------------------------------------------
// Hardware presets.

bool CoreDeviceWinFWLegacy::LoadHardwarePreset(uint32_t index) {
  if (Silent()) return false;
  DRIVER(RecallHardwarePreset, Id(), index);
  return true;
}

bool CoreDeviceWinFWLegacy::SaveHardwarePreset(uint32_t index, const UString& name) {
  if (Silent()) return false;
  WCHAR buffer[32];
  driver_call::PresetNameBuffer(name, buffer);
  DRIVER(GetDeviceOptionText, Id(), index, buffer, 32);
  return true;
}

void CoreDeviceWinFWLegacy::GetHardwarePresetNames(std::vector<UString>& names) {
  if (Silent()) return;
  for (uint32_t i = 0; i < PresetCount(); ++i) {
    WCHAR buffer[33] = {};
    DRIVER(ReadDeviceInfoBlock, Id(), i, buffer, 32);
    names.push_back(driver_call::BoundedText(buffer, 32));
  }
}
