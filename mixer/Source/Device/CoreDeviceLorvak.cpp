// CoreDeviceLorvak: construction, which channels exist and their names, the
// phones, the presets and the parameter sends. The tick's refresh and the
// meters are in CoreDeviceLorvakRefresh.cpp.
#include "mixer/Source/Device/CoreDeviceLorvak.h"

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
#include "mixer/model/values/ValueTimer.h"
#include "mixer/osc/OSCServer.h"

using driver_call::Integer;
using driver_call::IsOne;
using driver_call::On;
using driver_call::SetAndAnnounce;
using driver_call::Unsigned;

namespace {

constexpr const char* kSource = "CoreDeviceLorvak";
constexpr uint32_t kChannels = 32;

#define DRIVER(op, ...) \
  driver_call::Checked(kSource, __LINE__, [&](StatusBlock* s) { return zarnfw::op(s, __VA_ARGS__); })
#define DRIVER0(op) driver_call::Checked(kSource, __LINE__, [&](StatusBlock* s) { return zarnfw::op(s); })

// Input features a send needs.
constexpr uint32_t kFeatureTrim = 4;
constexpr uint32_t kFeaturePhase = 8;
constexpr uint32_t kFeatureBoost = 16;
constexpr uint32_t kFeatureLevel = 32;
constexpr uint32_t kFeaturePad = 64;
constexpr uint32_t kFeaturePhantom = 128;
// The trim is the input's own, not shared with its pair partner.
constexpr uint32_t kFeatureOwnTrim = 512;

int32_t OpticalModeOfDriverCode(uint32_t code) {
  switch (code) {
    case 0: return kOpticalOff;
    case 1: return kOpticalADAT;
    case 2: return kOpticalTOSLink;
    default: return CoreDeviceLorvak::kUnknownOpticalMode;
  }
}

UString Decimal(uint32_t n) {
  const std::string digits = std::to_string(n);
  return UString(digits.c_str(), UString::kASCII);
}

uint32_t PartnerOf(uint32_t input) { return input ^ 1u; }

void WriteText(Value* value, const UString& text) {
  if (!value) return;
  value->SetStringSilently(text);
  value->Broadcast();
}

}  // namespace

CoreDeviceLorvak::CoreDeviceLorvak(DeviceControllerClient* owner, Device* device, const DeviceInfo& info)
    : fInfo(info),
      fInputMap(this, kChannels),
      fOutputMap(this, kChannels),
      fHostInputMap(this, kChannels),
      fOwner(owner),
      fDevice(device),
      fUIThread(std::this_thread::get_id()) {
  fBusNames = std::make_unique<BusNames>(fDevice, 5, Orvanta::GetLocalizedString("Mix"));
  if (fDevice) {
    fDevice->SetCoreDevice(this);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
  try {
    for (uint32_t s = 0; s < kChannels / 2; ++s) fOutputMap.JoinPair(s);
    fConfigured = true;
    fInputMap.Refresh();
    fOutputMap.Refresh();
    fHostInputMap.Refresh();
    if (fDevice) {
      for (uint32_t i = 0; i < kChannels; ++i)
        if (Value* pair = fDevice->GetInputValue(i, 0, kInputIsStereoPair))
          pair->SetFromHardware(fInputMap.IsStereoStrip(i) ? 1.0f : 0.0f, 0);
      const float rate = Silent() ? 0.0f : float(DRIVER0(GetSampleRate));
      SetAndAnnounce(fDevice->GetDeviceValue(kSampleRate), rate);
    }
    fBusNames->PushToDevice();
    int32_t left = 0;
    int32_t right = 1;
    try {
      Orvanta::Preference prefs(fInfo.fUniqueID);
      prefs.GetSInt32(UString(u"ScopeLHostInID"), left);
      prefs.GetSInt32(UString(u"ScopeRHostInID"), right);
    } catch (...) {
      // Without readable preferences the scopes show the first two inputs.
    }
    if (fDevice) {
      SetAndAnnounce(fDevice->GetDeviceValue(kScopeLHostInID), float(left));
      SetAndAnnounce(fDevice->GetDeviceValue(kScopeRHostInID), float(right));
    }
    Reconfigure();
  } catch (...) {
    // The creator gets the error; the model must not keep a link to a core
    // device that never was.
    if (fDevice && fDevice->GetCoreDevice() == this) {
      fDevice->SetCoreDevice(nullptr);
      fDevice->ForAllValues(Device::kAttachCoreDevice);
    }
    throw;
  }
}

CoreDeviceLorvak::~CoreDeviceLorvak() {
  try {
    Value* left = fDevice ? fDevice->GetDeviceValue(kScopeLHostInID) : nullptr;
    Value* right = fDevice ? fDevice->GetDeviceValue(kScopeRHostInID) : nullptr;
    if (left || right) {
      Orvanta::Preference prefs(fInfo.fUniqueID);
      if (left) prefs.SetSInt32(UString(u"ScopeLHostInID"), Integer(left->GetValue()));
      if (right) prefs.SetSInt32(UString(u"ScopeRHostInID"), Integer(right->GetValue()));
    }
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
// Status and configuration.

uint32_t CoreDeviceLorvak::GetStatusFlags() {
  // A reconfiguration handed over by another thread runs here, on the UI
  // thread, before the tick acts on the flags.
  if (fReconfigurePending.exchange(false)) Reconfigure();
  return fStatus.Get();
}

void CoreDeviceLorvak::SetStatusFlags(uint32_t flags) {
  if (!(flags & kCoreStatusNoDevice)) {
    if (OnUIThread())
      Reconfigure();
    else
      fReconfigurePending.store(true);
  }
  fStatus.Set(flags);
}

float CoreDeviceLorvak::GetSampleRate() {
  if (Silent()) return 0.0f;
  return float(DRIVER0(GetSampleRate));
}

void CoreDeviceLorvak::Reconfigure() {
  if (Silent()) return;
  fOpticalIn = OpticalModeOfDriverCode(DRIVER(GetOpticalSource, Id()));
  fOpticalOut = OpticalModeOfDriverCode(DRIVER(GetOpticalDest, Id()));
  fInputMap.Refresh();
  fOutputMap.Refresh();
  fHostInputMap.Refresh();
  RefreshChannelNames();
  RefreshChannelCategories();
}

bool CoreDeviceLorvak::IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) {
  if (!fDevice || !fConfigured) return false;
  const bool output = map == &fOutputMap;
  uint32_t count = 0;
  if (map == &fInputMap)
    count = fDevice->InputChannelCount();
  else if (output)
    count = fDevice->OutputChannelCount();
  else if (map == &fHostInputMap)
    count = fDevice->HostInputCount();
  if (channel >= count || channel >= kChannels) return false;
  const int32_t rate = SampleRateToIndex(Unsigned(GetSampleRate()));
  const ChannelDescriptor d =
      DescribeChannel(fInfo.fDeviceType, rate, fOpticalIn, 0, fOpticalOut, 0, channel, output);
  // An ADAT channel exists only while its optical port is in a mode; an
  // invalid descriptor counts as present.
  return !(d.kind == kConnectorADAT && (output ? fOpticalOut : fOpticalIn) == kOpticalOff);
}

Value* CoreDeviceLorvak::Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) const {
  if (!fDevice) return nullptr;
  return fDevice->GetValueByID(BuildParamID(kind, channel, section, parameter));
}

bool CoreDeviceLorvak::HasFeature(uint32_t input, uint32_t bits) const {
  return fDevice && fDevice->ChannelHasFeature(input, bits);
}

void CoreDeviceLorvak::RefreshChannelNames() {
  if (!fDevice) return;
  const int32_t rate = SampleRateToIndex(Unsigned(GetSampleRate()));
  auto describe = [&](uint32_t channel, bool output) {
    return DescribeChannel(fInfo.fDeviceType, rate, 0, 0, 0, 0, channel, output);
  };
  auto named = [](UString kind, uint32_t n) { return kind + UString(u" ") + Decimal(n); };
  for (uint32_t k = 0; k < fDevice->InputChannelCount() && k < kChannels; ++k) {
    const ChannelDescriptor d = describe(k, false);
    if (d == kInvalidChannel) continue;
    WriteText(fDevice->GetInputValue(k, 0, kInputLongName), named(ConnectorKindName(d.kind), d.number));
    WriteText(fDevice->GetInputValue(k, 0, kInputDefaultName), named(ConnectorKindName(d.kind), d.number));
    WriteText(fDevice->GetInputValue(k, 0, kInputShort8CharName), named(ConnectorKindName4(d.kind), d.number));
    WriteText(fDevice->GetInputValue(k, 0, kInputShort4CharName), named(ConnectorKindName3(d.kind), d.number));
  }
  const uint32_t outputs = std::min(fDevice->OutputChannelCount(), kChannels);
  for (uint32_t c = 0; c < outputs; ++c) {
    const ChannelDescriptor d = describe(c, true);
    if (d == kInvalidChannel) continue;
    WriteText(fDevice->GetOutputValue(c, 0, kOutputLongName), named(ConnectorKindName(d.kind), d.number));
    WriteText(fDevice->GetOutputValue(c, 0, kOutputDefaultName), named(ConnectorKindName(d.kind), d.number));
    WriteText(fDevice->GetOutputValue(c, 0, kOutputShort8CharName), named(ConnectorKindName4(d.kind), d.number));
    WriteText(fDevice->GetOutputValue(c, 0, kOutputShort4CharName), named(ConnectorKindName3(d.kind), d.number));
  }
  for (uint32_t c = 0; c < outputs; c += 2) {
    const ChannelDescriptor first = describe(c, true);
    const ChannelDescriptor second = describe(c + 1, true);
    if (first == kInvalidChannel || second == kInvalidChannel) continue;
    const UString pair = named(ConnectorKindName(first.kind), first.number) + UString(u"-") + Decimal(second.number);
    WriteText(fDevice->GetOutputValue(c, 0, kOutputName), pair);
    WriteText(fDevice->GetOutputValue(c + 1, 0, kOutputName), pair);
  }
}

void CoreDeviceLorvak::RefreshChannelCategories() {
  if (!fDevice) return;
  const int32_t rate = SampleRateToIndex(Unsigned(GetSampleRate()));
  for (uint32_t k = 0; k < fDevice->InputChannelCount() && k < kChannels; ++k) {
    const ChannelDescriptor d = DescribeChannel(fInfo.fDeviceType, rate, 0, 0, 0, 0, k, false);
    SetAndAnnounce(fDevice->GetInputValue(k, 0, kInputIDName), float(d.number));
    WriteText(fDevice->GetInputValue(k, 0, kInputCategoryName), ConnectorKindName(d.kind));
  }
  for (uint32_t c = 0; c < fDevice->OutputChannelCount() && c < kChannels; ++c) {
    const ChannelDescriptor d = DescribeChannel(fInfo.fDeviceType, rate, 0, 0, 0, 0, c, true);
    SetAndAnnounce(fDevice->GetOutputValue(c, 0, kOutputIDName), float(d.number));
    WriteText(fDevice->GetOutputValue(c, 0, kOutputCategoryName), ConnectorKindName(d.kind));
  }
}

// ---------------------------------------------------------------------------
// Texts.

void CoreDeviceLorvak::SetParamText(ParamID id, const UString& text) {
  if (KindOfParamID(id) != kBusProperty || SectionOfParamID(id) != 0 || ParameterOfParamID(id) != kBusName) return;
  if (fBusNames) fBusNames->SetName(ChannelOfParamID(id), text);
}

void CoreDeviceLorvak::GetParamText(ParamID id, UString& text) {
  if (KindOfParamID(id) == kBusProperty && SectionOfParamID(id) == 0 && ParameterOfParamID(id) == kBusOutputName)
    BusOutputName(ChannelOfParamID(id), text);
}

void CoreDeviceLorvak::BusOutputName(uint32_t mix, UString& text) {
  text = Orvanta::GetLocalizedString("Disabled");
  if (!fDevice || mix >= fDevice->MixCount()) return;
  Value* assign = Find(kBusProperty, mix, 0, kBusAssign);
  if (!assign) return;
  const uint32_t a = Unsigned(assign->GetValue());
  for (uint32_t position = 0; position < fOutputMap.VisibleStripCount(); ++position) {
    Value* name = fDevice->GetOutputStripValue(position, 0, kOutputName, 0);
    Value* id = fDevice->GetOutputStripValue(position, 0, kOutputAssignID, 0);
    if (name && id && Unsigned(id->GetValue()) == a) {
      text = name->GetText();
      return;
    }
  }
}

void CoreDeviceLorvak::AnnounceBusOutputName(uint32_t mix) {
  Value* name = Find(kBusProperty, mix, 0, kBusOutputName);
  if (!name) return;
  UString text;
  BusOutputName(mix, text);
  name->SetStringSilently(text);
  if (fDevice && fDevice->GetOSCServer()) fDevice->GetOSCServer()->ParameterChanged(name->GetParamID(), nullptr);
  name->NotifyControlSurfacesOfText(text);
  name->NotifyTextListeners(text, nullptr);
}

// ---------------------------------------------------------------------------
// Phones and presets.

bool CoreDeviceLorvak::MixToPhonesCode(uint32_t index, uint32_t& code) const {
  static constexpr uint32_t kSixAndTwentyOne[4] = {2, 6, 7, 1};
  switch (fInfo.fDeviceType) {
    case 6:
    case 21:
      if (index >= 4) return false;
      code = kSixAndTwentyOne[index];
      return true;
    case 9:
      if (index >= 6) return false;
      code = index + 1;
      return true;
    default:
      return false;
  }
}

uint32_t CoreDeviceLorvak::HasPhonesAssign() {
  if (Silent()) return 0;
  return DRIVER(DeviceHasCapability, Id(), 2);
}

uint32_t CoreDeviceLorvak::GetPhonesAssign() {
  if (Silent()) return 1;
  if (fFollowActiveMix) return kPhonesFollowActiveMix;
  if (HasPhonesAssign() == 0) return 0;
  return DRIVER(GetPhonesAssign, Id());
}

bool CoreDeviceLorvak::GetPhonesAssignName(uint32_t index, PhonesAssignEntry& entry) {
  if (index == 0) {
    entry.fName = Orvanta::GetLocalizedString("Follow Active Mix");
    entry.fValue = kPhonesFollowActiveMix;
    entry.fSelected = fFollowActiveMix;
    return true;
  }
  const uint32_t strip = index - 1;
  if (strip >= fOutputMap.VisibleStripCount()) return false;
  if (Value* name = fDevice ? fDevice->GetOutputStripValue(strip, 0, kOutputName, 0) : nullptr)
    entry.fName = name->GetText();
  uint32_t code = 0;
  if (MixToPhonesCode(strip, code)) entry.fValue = int32_t(code);
  entry.fSelected = GetPhonesAssign() == uint32_t(entry.fValue);
  return true;
}

void CoreDeviceLorvak::SetPhonesAssign(int32_t code) {
  if (Silent()) return;
  uint32_t send = uint32_t(code);
  if (code == kPhonesFollowActiveMix) {
    fFollowActiveMix = true;
    if (fDevice && fDevice->HasCapability(9)) {
      // The mixes' outputs are fixed: each mix has its phones code.
      MixToPhonesCode(fActiveMix, send);
    } else if (Value* assign = Find(kBusProperty, fActiveMix, 0, kBusAssign)) {
      if (!assign->IsValid()) return;
      send = Unsigned(assign->GetValue());
    }
  } else {
    fFollowActiveMix = false;
  }
  if (HasPhonesAssign() != 0) DRIVER(SetPhonesAssign, Id(), send);
}

bool CoreDeviceLorvak::LoadHardwarePreset(uint32_t index) {
  if (Silent()) return false;
  DRIVER(RecallHardwarePreset, Id(), index);
  return true;
}

bool CoreDeviceLorvak::SaveHardwarePreset(uint32_t index, const UString& name) {
  if (Silent()) return false;
  WCHAR buffer[32];
  driver_call::PresetNameBuffer(name, buffer);
  DRIVER(GetDeviceOptionText, Id(), index, buffer, 32);
  return true;
}

void CoreDeviceLorvak::GetHardwarePresetNames(std::vector<UString>& names) {
  names.clear();
  if (Silent()) return;
  for (uint32_t i = 0; i < 16; ++i) {
    WCHAR buffer[33] = {};
    DRIVER(ReadDeviceInfoBlock, Id(), i, buffer, 32);
    names.push_back(driver_call::BoundedText(buffer, 32));
  }
}

// ---------------------------------------------------------------------------
// Sends.

void CoreDeviceLorvak::CommitEdit(bool) {
  if (Silent()) return;
  DRIVER(CommitMixer, Id());
  DRIVER(ApplyTalkbackConfig, Id());
}

bool CoreDeviceLorvak::IsLinked(uint32_t input) const {
  Value* pair = fDevice ? fDevice->GetInputValue(input, 0, kInputIsStereoPair) : nullptr;
  return pair && pair->GetValue() == 1.0f;
}

void CoreDeviceLorvak::SetParamValue(ParamID id, float value, uint32_t) {
  if (!fDevice) return;
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  switch (KindOfParamID(id)) {
    case kInputProperty:
      if (section == 0 && channel < fDevice->InputChannelCount()) SetInputParam(channel, parameter, value);
      break;
    case kBusInputProperty:
      if (channel < fDevice->MixCount() && section < fDevice->InputChannelCount())
        SetMixInputParam(channel, section, parameter, value);
      break;
    case kBusProperty:
      if (channel < fDevice->MixCount()) SetBusParam(channel, parameter, value);
      break;
    case kOutputProperty:
      if (section == kMaster) SetOutputParam(channel, parameter, value);
      break;
    case kTalkbackProperty:
      SetTalkbackParam(parameter, value);
      break;
    case kDeviceProperty:
      SetDeviceParam(parameter, value);
      break;
    default:
      break;
  }
}

void CoreDeviceLorvak::SetInputParam(uint32_t input, uint32_t parameter, float v) {
  if (Silent()) return;
  const bool stereo = fInputMap.IsStereoStrip(input);
  const uint32_t partner = PartnerOf(input);
  // A send to an input that has the feature, and to its partner when the
  // strip is stereo and the partner has it too.
  auto send = [&](uint32_t feature, bool toPartner, auto op) {
    if (HasFeature(input, feature)) op(input);
    if (toPartner && stereo && HasFeature(partner, feature)) op(partner);
  };
  switch (parameter) {
    case kInputTrim:
      send(kFeatureTrim, !HasFeature(input, kFeatureOwnTrim),
           [&](uint32_t i) { DRIVER(SetInputTrim, Id(), i, uint32_t(Integer(v))); });
      return;
    case kInputPad:
      send(kFeaturePad, true, [&](uint32_t i) { DRIVER(SetInputFlagC, Id(), i, IsOne(v)); });
      return;
    case kInputBoost:
      send(kFeatureBoost, true, [&](uint32_t i) { DRIVER(SetInputSwitchA, Id(), i, IsOne(v)); });
      return;
    case kInputP4M10Level:
      send(kFeatureLevel, true, [&](uint32_t i) { DRIVER(SetInputSwitchB, Id(), i, IsOne(v)); });
      return;
    case kInputPhaseInv:
      send(kFeaturePhase, false, [&](uint32_t i) { DRIVER(SetInputFlagD, Id(), i, IsOne(v)); });
      return;
    case kPhantom:
      send(kFeaturePhantom, true, [&](uint32_t i) { DRIVER(SetInputFlagB, Id(), i, IsOne(v)); });
      return;
    case kInputIsStereoPair:
      DRIVER(SetInputPairing, Id(), input, uint8_t(IsOne(v)));
      RefreshDisplayedPans(input);
      if (!fInBurst) MergeInputPair(v, input);
      return;
    default:
      return;
  }
}

void CoreDeviceLorvak::SetMixInputParam(uint32_t mix, uint32_t input, uint32_t parameter, float v) {
  if (parameter == kChannelDisplayedPan) {
    SetDisplayedPan(mix, input, v);
    return;
  }
  if (Silent()) return;
  const bool linked = IsLinked(input);
  const uint32_t partner = PartnerOf(input);
  switch (parameter) {
    case kInputSolo:
      DRIVER(SetMixInputSolo, Id(), mix, input, IsOne(v));
      if (linked) DRIVER(SetMixInputSolo, Id(), mix, partner, IsOne(v));
      return;
    case kInputMute:
      DRIVER(SetMixInputMute, Id(), mix, input, IsOne(v));
      if (linked) DRIVER(SetMixInputMute, Id(), mix, partner, IsOne(v));
      return;
    case kInputPan:
      DRIVER(SetMixInputPan, Id(), mix, input, uint32_t(Integer(v)));
      return;
    case kInputFader:
    case kChannelDisplayedFader:
      DRIVER(SetMixInputLevel, Id(), mix, input, uint32_t(Integer(v)));
      return;
    case kInputBalance:
      DRIVER(SetMixInputBalance, Id(), mix, input, uint32_t(Integer(v)));
      DRIVER(SetMixInputBalance, Id(), mix, partner, uint32_t(Integer(v)));
      return;
    case kInputWidth:
      DRIVER(SetMixInputWidth, Id(), mix, input, uint32_t(Integer(v)));
      DRIVER(SetMixInputWidth, Id(), mix, partner, uint32_t(Integer(v)));
      return;
    case kInputBalanceWidthPref:
      DRIVER(SetMixInputStereo, Id(), mix, input, uint8_t(IsOne(v)));
      DRIVER(SetMixInputStereo, Id(), mix, partner, uint8_t(IsOne(v)));
      RefreshDisplayedPan(input, mix);
      return;
    default:
      return;
  }
}

void CoreDeviceLorvak::SetBusParam(uint32_t mix, uint32_t parameter, float v) {
  switch (parameter) {
    case kBusAssign:
      SetBusOutput(mix, Unsigned(v));
      return;
    case kBusMute:
      if (!Silent()) DRIVER(SetMixMute, Id(), mix, IsOne(v));
      return;
    case kBusFader:
      if (!Silent()) DRIVER(SetMixFader, Id(), mix, uint32_t(Integer(v)));
      return;
    default:
      return;
  }
}

void CoreDeviceLorvak::SetOutputParam(uint32_t output, uint32_t parameter, float v) {
  // The driver numbers these models' outputs from one.
  const uint32_t index = output / 2 + 1;
  if (parameter == kTalkbackOutput)
    DRIVER(SetTalkbackOutput, Id(), index, IsOne(v));
  else if (parameter == kListenbackOutput)
    DRIVER(SetListenbackOutput, Id(), index, IsOne(v));
}

void CoreDeviceLorvak::SetTalkbackParam(uint32_t parameter, float v) {
  switch (parameter) {
    case kTalkbackInput: DRIVER(SetTalkbackInput, Id(), Unsigned(v)); return;
    case kListenbackInput: DRIVER(SetListenbackInput, Id(), Unsigned(v)); return;
    case kTalkbackAttLevel: DRIVER(SetTalkbackDimLevel, Id(), Unsigned(v)); return;
    case kListenbackAttLevel: DRIVER(SetListenbackDimLevel, Id(), Unsigned(v)); return;
    case kTalkbackEnable: SetTalkbackEnable(IsOne(v) != 0); return;
    case kListenbackEnable:
      DRIVER(SetListenback, Id(), IsOne(v));
      SetAndAnnounce(fDevice->GetDeviceValue(kListenbackEnable), float(IsOne(v)));
      return;
    case kTalkbackLink:
      DRIVER(SetTalkbackLink, Id(), IsOne(v));
      SetAndAnnounce(fDevice->GetDeviceValue(kTalkbackLink), float(IsOne(v)));
      return;
    default:
      return;
  }
}

void CoreDeviceLorvak::SetDeviceParam(uint32_t parameter, float v) {
  if (parameter == kActiveBus) {
    SetActiveMix(Unsigned(v));
  } else if (parameter == kInputPrePost && !Silent()) {
    DRIVER(SetMixerEnabled, Id(), On(v));
    DRIVER(CommitMixer, Id());
  }
}

void CoreDeviceLorvak::SetTalkbackEnable(bool on) {
  DRIVER(SetTalkback, Id(), on ? 1u : 0u);
  SetAndAnnounce(fDevice->GetDeviceValue(kTalkbackEnable), on ? 1.0f : 0.0f);
  Value* link = fDevice->GetDeviceValue(kTalkbackLink);
  if (link && link->GetValue() == 1.0f) SetAndAnnounce(fDevice->GetDeviceValue(kListenbackEnable), on ? 1.0f : 0.0f);
}

void CoreDeviceLorvak::SetActiveMix(uint32_t mix) {
  if (mix >= 16) return;
  fActiveMix = mix;
  if (fDevice) SetAndAnnounce(fDevice->GetDeviceValue(kActiveBus), float(mix));
  if (fFollowActiveMix) SetPhonesAssign(kPhonesFollowActiveMix);
}

void CoreDeviceLorvak::SetBusOutput(uint32_t mix, uint32_t output) {
  if (Silent() || !fDevice) return;
  if (output != 0) {
    for (uint32_t i = 0; i < fDevice->MixCount(); ++i) {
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

void CoreDeviceLorvak::SetDisplayedPan(uint32_t mix, uint32_t input, float v) {
  const uint32_t partner = PartnerOf(input);
  if (fInputMap.IsStereoStrip(input)) {
    Value* pref = Find(kBusInputProperty, mix, input, kInputBalanceWidthPref);
    const bool widthMode = pref && pref->GetValue() == 1.0f;
    if (Value* target = Find(kBusInputProperty, mix, input, widthMode ? kInputWidth : kInputBalance))
      target->SetFromHardware(v, 0);
    if (Silent()) return;
    if (widthMode) {
      DRIVER(SetMixInputWidth, Id(), mix, input, uint32_t(Integer(v)));
      DRIVER(SetMixInputWidth, Id(), mix, partner, uint32_t(Integer(v)));
    } else {
      DRIVER(SetMixInputBalance, Id(), mix, input, uint32_t(Integer(v)));
      DRIVER(SetMixInputBalance, Id(), mix, partner, uint32_t(Integer(v)));
    }
    return;
  }
  if (Value* pan = Find(kBusInputProperty, mix, input, kInputPan)) pan->SetFromHardware(v, 0);
  if (!Silent()) DRIVER(SetMixInputPan, Id(), mix, input, uint32_t(Integer(v)));
}

void CoreDeviceLorvak::RefreshDisplayedPan(uint32_t input, uint32_t mix) {
  Value* displayed = Find(kBusInputProperty, mix, input, kChannelDisplayedPan);
  if (!displayed) return;
  auto read = [&](uint32_t parameter, float fallback) {
    Value* v = Find(kBusInputProperty, mix, input, parameter);
    return v ? v->GetValue() : fallback;
  };
  const bool linked = IsLinked(input);
  const bool widthMode = read(kInputBalanceWidthPref, 0.0f) == 1.0f;
  float shown = read(kInputPan, 64.0f);
  int mode = 0;
  if (linked && widthMode) {
    shown = read(kInputWidth, 128.0f);
    mode = 0x20000;
  } else if (linked) {
    shown = read(kInputBalance, 64.0f);
    mode = 0x10000;
  }
  displayed->SetFromHardwareAndNotify(shown, mode);
  // The hardware's report of the old state must not move it back.
  if (auto* timer = dynamic_cast<ValueTimer*>(displayed)) timer->HoldReports();
}

void CoreDeviceLorvak::RefreshDisplayedPans(uint32_t input) {
  if (!fDevice) return;
  for (uint32_t m = 0; m < fDevice->MixCount(); ++m) RefreshDisplayedPan(input, m);
}

void CoreDeviceLorvak::MergeInputPair(float value, uint32_t input) {
  if (value != 1.0f || !fDevice) return;
  const uint32_t e = input & ~1u;
  const uint32_t o = e + 1;
  if (e != 0) {
    Value* trimE = fDevice->GetInputValue(e, 0, kInputTrim);
    const uint32_t t = trimE ? Unsigned(trimE->GetValue()) : 0;
    if (Value* trimO = fDevice->GetInputValue(o, 0, kInputTrim)) trimO->SetFromHardware(float(t), 0);
    if (!Silent() && HasFeature(o, kFeatureTrim)) DRIVER(SetInputTrim, Id(), o, t);
  }
  bool mute = false;
  bool solo = false;
  uint32_t levelE = 0;
  uint32_t levelO = 0;
  for (uint32_t i = 0; i < fDevice->MixCount(); ++i) {
    // A Value the model lacks counts as the previous mix's.
    if (Value* v = Find(kBusInputProperty, i, e, kInputMute)) mute = v->GetValue() == 1.0f;
    if (Value* v = Find(kBusInputProperty, i, o, kInputMute)) v->SetFromHardware(mute ? 1.0f : 0.0f, 0);
    if (!Silent()) DRIVER(SetMixInputMute, Id(), i, o, mute ? 1u : 0u);
    if (Value* v = Find(kBusInputProperty, i, e, kInputSolo)) solo = v->GetValue() == 1.0f;
    if (Value* v = Find(kBusInputProperty, i, o, kInputSolo)) v->SetFromHardware(solo ? 1.0f : 0.0f, 0);
    if (!Silent()) DRIVER(SetMixInputSolo, Id(), i, o, solo ? 1u : 0u);
    Value* faderE = Find(kBusInputProperty, i, e, kInputFader);
    Value* faderO = Find(kBusInputProperty, i, o, kInputFader);
    if (faderE) levelE = Unsigned(faderE->GetValue()) & 0xFFFF;
    if (faderO) levelO = Unsigned(faderO->GetValue()) & 0xFFFF;
    const uint32_t level = std::max(levelE, levelO);
    if (faderE) faderE->SetFromHardware(float(level), 0);
    if (faderO) faderO->SetFromHardware(float(level), 0);
    if (!Silent()) {
      DRIVER(SetMixInputLevel, Id(), i, e, level);
      DRIVER(SetMixInputLevel, Id(), i, o, level);
    }
  }
}
