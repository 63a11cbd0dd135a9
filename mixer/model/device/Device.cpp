#include "mixer/model/device/Device.h"

#include <algorithm>

#include "framework/core/NumberTexts.h"
#include "framework/items/LocalizedString.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/model/device/DeviceTypeName.h"
#include "mixer/model/services/DeviceOwner.h"
#include "mixer/model/values/Value.h"

namespace {

// A position read as an unsigned number; NaN, negatives and numbers past the
// 32-bit range, whose plain conversion is undefined, give 0 or the limit.
uint32_t PositionAsUnsigned(float position) {
  if (!(position >= 0.0f)) return 0;
  if (position >= 4294967296.0f) return 0xFFFFFFFFu;
  return uint32_t(position);
}

bool IsEQBandSection(uint32_t section) { return section >= kEQ_HPF && section <= kEQ_LPF; }

bool IsPan(uint32_t parameter) {
  return parameter == kInputPan || parameter == kChannelDisplayedPan;
}

}  // namespace

Device::Device(DeviceInfo info) : fDeviceInfo(std::move(info)) {}

Device::~Device() = default;

UString Device::GetSerialText() { return UString(); }
bool Device::GetFirmwareVersion(FirmwareVersion&) { return false; }
bool Device::GetFirmwareFileVersion(FirmwareVersion&) { return false; }
bool Device::GetSupportedFirmwareMin(FirmwareVersion&) { return false; }
bool Device::GetSupportedFirmwareMax(FirmwareVersion&) { return false; }
bool Device::IsFirmwareSupported() { return true; }
bool Device::IsFirmwareUpdateAvailable() { return false; }
bool Device::UpdateFirmware(FirmwareUpdateProgressListener*) { return false; }
bool Device::FirmwareState() { return true; }
void Device::RefreshFromHardware() {}
bool Device::IsOwnParam(ParamID) { return false; }

uint32_t Device::InputStripCount() {
  return fCoreDevice ? fCoreDevice->InputStripMap().VisibleStripCount() : 0;
}
uint32_t Device::MapInputIndex(uint32_t n) { return n; }
bool Device::IsPairWideParam(ParamID) { return false; }

uint32_t Device::MixCount() { return fMixCount; }
uint32_t Device::BusToMix(uint32_t bus) { return bus; }
uint32_t Device::MixToBus(uint32_t mix) { return mix; }
uint32_t Device::MixInputStripCount() { return InputStripCount(); }
uint32_t Device::MapMixInputIndex(uint32_t n) { return n; }

uint32_t Device::OutputStripCount() {
  return fCoreDevice ? fCoreDevice->OutputStripMap().VisibleStripCount() : 0;
}
uint32_t Device::MapOutputIndex(uint32_t n) { return n; }

uint32_t Device::HostInputCount() { return fHostInputCount; }
uint32_t Device::HostInputStripCount() {
  return fCoreDevice ? fCoreDevice->HostInputStripMap().EnabledChannelCount() : 0;
}
uint32_t Device::HostOutputCount() { return fHostOutputCount; }
uint32_t Device::HostOutputStripCount() {
  return fCoreDevice ? fCoreDevice->HostOutputStripMap().EnabledChannelCount() : 0;
}
Value* Device::GetHostInputValue(uint32_t, uint32_t, uint32_t) { return nullptr; }
Value* Device::GetReverbValue(uint32_t, uint32_t) { return nullptr; }

Value* Device::GetValue(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
  switch (kind) {
    case kInputProperty: return GetInputValue(channel, section, parameter);
    case kBusInputProperty: return GetBusInputValue(channel, section, parameter);
    case kBusProperty: return GetBusValue(channel, section, parameter);
    case kOutputProperty: return GetOutputValue(channel, section, parameter);
    case kTalkbackProperty:
    case kDeviceProperty: return GetDeviceValue(parameter);
    case kReverbProperty: return GetReverbValue(section, parameter);
    case kHostInputProperty: return GetHostInputValue(channel, section, parameter);
    default: return nullptr;
  }
}

Value* Device::GetValueByID(ParamID id) {
  return GetValue(KindOfParamID(id), ChannelOfParamID(id), SectionOfParamID(id),
                  ParameterOfParamID(id));
}

Value* Device::GetValueChecked(uint32_t kind, uint32_t channel, uint32_t section,
                               uint32_t parameter) {
  switch (kind) {
    case kInputProperty:
      if (channel >= fInputCount) return nullptr;
      break;
    case kBusInputProperty:
      if (section >= fInputCount || channel >= fMixCount) return nullptr;
      break;
    case kBusProperty:
      if (channel >= fMixCount) return nullptr;
      break;
    case kOutputProperty:
      if (channel >= fOutputCount) return nullptr;
      break;
    case kHostInputProperty:
      if (channel >= HostInputCount()) return nullptr;
      break;
    default: break;
  }
  return GetValue(kind, channel, section, parameter);
}

Value* Device::GetValueByIDChecked(ParamID id) {
  return GetValueChecked(KindOfParamID(id), ChannelOfParamID(id), SectionOfParamID(id),
                         ParameterOfParamID(id));
}

bool Device::IsEvenChannel(ParamID id) {
  switch (KindOfParamID(id)) {
    case kInputProperty:
    case kOutputProperty: return IsEven(ChannelOfParamID(id));
    case kBusInputProperty: return IsEven(SectionOfParamID(id));
    default: return false;
  }
}

bool Device::IsOddChannel(ParamID id) {
  switch (KindOfParamID(id)) {
    case kInputProperty:
    case kOutputProperty: return !IsEven(ChannelOfParamID(id));
    case kBusInputProperty: return !IsEven(SectionOfParamID(id));
    default: return false;
  }
}

bool Device::GetActiveIO(int* channel, bool* isOutput) {
  Value* value = GetDeviceValue(kActiveIOID);
  if (!value) return false;
  const uint32_t n = PositionAsUnsigned(value->GetPositionFromHardware());
  if (channel) *channel = int(n & 0xFF);
  if (isOutput) *isOutput = (n & 0xFF00) == 0xFF00;
  return true;
}

void Device::ScopeInputValues(Value**, Value**) {}

UString Device::GetValueLabel(Value* value) {
  if (!value) return UString();
  UString label = value->GetText();
  switch (KindOfParamID(value->GetParamID())) {
    case kInputProperty:
    case kBusInputProperty:
      label += UString(u" ");
      label += Orvanta::GetLocalizedString("In");
      break;
    case kOutputProperty:
      label += UString(u" ");
      label += Orvanta::GetLocalizedString("Out");
      break;
    default: break;
  }
  return label;
}

uint32_t Device::FeatureMask() { return 0; }
bool Device::ChannelHasFeature(uint32_t, uint32_t) { return false; }
bool Device::OutputHasFeature(uint32_t, uint32_t) { return false; }
bool Device::Supports(int) { return false; }
bool Device::SupportsFeatureAtRate(int code) { return Supports(code); }
bool Device::HasCapability(int code) { return Supports(code); }
void Device::GetMixAssignMenuItems(std::vector<OutputSourceMenuItem>&, int32_t) {}
void Device::GetMixSelectMenuItems(std::vector<OutputSourceMenuItem>&) {}
bool Device::HasMonitorConfiguration(int) { return false; }
bool Device::IsMonitorConfigurationOutput(int, uint32_t) { return false; }
bool Device::HasMeter(ParamID) { return false; }
bool Device::ChannelHasMeter(uint32_t, int, bool) { return false; }
bool Device::SquelchesMeterFloor(uint32_t, int) { return true; }
void Device::ReadMeterBlock(MeterBlockRecord&) {}

namespace {

// The bus parameters a mix copy carries after its inputs: mute, fader,
// reverb send and return.
struct BusSlot {
  uint32_t fSection;
  uint32_t fParameter;
};
constexpr BusSlot kCopiedBusParams[4] = {
    {kMix, kBusMute}, {kMix, kBusFader}, {BusSection::kRevSendReturn, kReverbSend},
    {BusSection::kRevSendReturn, kReverbReturn}};

}  // namespace

void Device::CopyMix(uint32_t mix) {
  if (mix == kNoMix) {
    fCopySource = kNoMix;
    return;
  }
  if (mix >= fMixCount) return;
  fCopySource = mix;
  // The buffer holds 96 inputs, the most any model has; a larger count
  // would overrun it, so inputs beyond it are not copied.
  const uint32_t inputs = std::min(fInputCount, kCopyInputs);
  for (uint32_t i = 0; i < inputs; ++i) {
    for (uint32_t p = 0; p < kCopyParamsPerInput; ++p) {
      Value* value = GetBusInputValue(mix, i, p + 1);
      fCopyBuffer[i][p] = value ? value->GetPositionFromHardware() : 0.0f;
    }
  }
  for (int k = 0; k < 4; ++k) {
    Value* value = GetBusValue(mix, kCopiedBusParams[k].fSection, kCopiedBusParams[k].fParameter);
    fCopyBusBuffer[k] = value ? value->GetPositionFromHardware() : 0.0f;
  }
}

uint32_t Device::CopySource() { return fCopySource; }

void Device::PasteMix(uint32_t mix) {
  if (mix == kNoMix || fCopySource == kNoMix || mix >= fMixCount) return;
  if (fCoreDevice) fCoreDevice->BeginParamBurst(false);
  const uint32_t inputs = std::min(fInputCount, kCopyInputs);
  for (uint32_t i = 0; i < inputs; ++i) {
    for (uint32_t p = 0; p < kCopyParamsPerInput; ++p) {
      if (Value* value = GetBusInputValue(mix, i, p + 1))
        value->SetFromControl(fCopyBuffer[i][p], 0, nullptr);
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (Value* value =
            GetBusValue(mix, kCopiedBusParams[k].fSection, kCopiedBusParams[k].fParameter))
      value->SetFromControl(fCopyBusBuffer[k], 0, nullptr);
  }
  if (fCoreDevice) {
    fCoreDevice->EndParamBurst();
    fCoreDevice->CommitEdit(true);
  }
}

bool Device::IsStereoParam(ParamID) { return false; }
bool Device::IsPrimaryParam(ParamID) { return true; }
void Device::AddBuiltInConfigurations(std::vector<BuiltInConfiguration>&) {}
bool Device::ApplyBuiltInConfiguration(const BuiltInConfiguration&) { return false; }
bool Device::EnablesDeviceMenuCommands() { return true; }

void Device::SetGangTarget(Value* target, Value* source, float v, int flags) {
  if (target && target != source) target->SetValue(v, flags, nullptr);
}

// Inputs of a stereo strip share a parameter, except the section-0 ones a
// channel with the matching feature has on each channel.
void Device::GangAllInputs(ParamID id, float v, int flags, Value* source) {
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  for (uint32_t i = 0; i < fInputCount; ++i) {
    SetGangTarget(GetInputValue(i, section, parameter), source, v, flags);
    // Only the first channel of a stereo strip stands for its partner; the
    // second one, reached for a per-channel parameter, skips nothing.
    if (!IsEven(i) || !IsStereoInputStrip(i)) continue;
    const bool perChannel =
        section == kInput && ((parameter == kInputTrim && ChannelHasFeature(i, 0x200)) ||
                              (parameter == kInputPad && ChannelHasFeature(i, 0x400)) ||
                              (parameter == kPhantom && ChannelHasFeature(i, 0x800)));
    if (!perChannel) ++i;
  }
}

void Device::GangAllInputsEach(ParamID id, float v, int flags, Value* source) {
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  for (uint32_t i = 0; i < fInputCount; ++i)
    SetGangTarget(GetInputValue(i, section, parameter), source, v, flags);
}

void Device::GangInputPartner(ParamID id, float v, int flags, Value* source) {
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  SetGangTarget(GetInputValue(channel, section, parameter), source, v, flags);
  if (IsStereoInputStrip(channel) && !ChannelHasFeature(channel, 0x200)) return;
  const uint32_t partner = IsEven(channel) ? channel + 1 : channel - 1;
  SetGangTarget(GetInputValue(partner, section, parameter), source, v, flags);
}

void Device::GangMixInputsAll(ParamID id, float v, int flags, Value* source) {
  const uint32_t mix = ChannelOfParamID(id);
  const uint32_t input = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  int sourceMode = 0;
  if (source && parameter == kChannelDisplayedPan) {
    float ignored;
    source->GetValueAndExtra(&ignored, &sourceMode);
  }
  for (uint32_t i = 0; i < fInputCount; ++i) {
    Value* target = GetBusInputValue(mix, i, parameter);
    float targetValue = v;
    if (IsPan(parameter) && (flags & 2) && IsEven(i) != IsEven(input)) targetValue = MirrorPan(v);
    bool sameMode = true;
    if (target && source && parameter == kChannelDisplayedPan) {
      float ignored;
      int targetMode = 0;
      target->GetValueAndExtra(&ignored, &targetMode);
      sameMode = targetMode == sourceMode;
    }
    if (sameMode) SetGangTarget(target, source, targetValue, flags);
    if (IsStereoInputStrip(i)) ++i;
  }
}

void Device::GangMixInputPartner(ParamID id, float v, int flags, Value* source) {
  const uint32_t mix = ChannelOfParamID(id);
  const uint32_t input = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  SetGangTarget(GetBusInputValue(mix, input, parameter), source, v, flags);
  if (IsStereoInputStrip(input)) return;
  const uint32_t partner = IsEven(input) ? input + 1 : input - 1;
  SetGangTarget(GetBusInputValue(mix, partner, parameter), source,
                IsPan(parameter) ? MirrorPan(v) : v, flags);
}

void Device::GangAcrossMixes(ParamID id, float v, int flags, Value* source) {
  const uint32_t input = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  for (uint32_t m = 0; m < fMixCount; ++m) {
    const ParamID mixID = WithChannel(id, m);
    if (flags & 1) {
      GangMixInputsAll(mixID, v, flags, source);
    } else if (flags & 2) {
      GangMixInputPartner(mixID, v, flags, source);
    } else {
      SetGangTarget(GetBusInputValue(m, input, parameter), source, v, flags);
    }
  }
}

void Device::GangInputEQBands(ParamID id, float v, int flags, Value* source) {
  if (ParameterOfParamID(id) != kEQBandEnabled) return;
  const uint32_t channel = ChannelOfParamID(id);
  for (uint32_t s = kEQ_HPF; s <= kEQ_LPF; ++s) {
    const ParamID bandID = WithSection(id, s);
    if (flags & 1) {
      GangAllInputs(bandID, v, flags, source);
    } else if (flags & 2) {
      GangInputPartner(bandID, v, flags, source);
    } else {
      SetGangTarget(GetInputValue(channel, s, kEQBandEnabled), source, v, flags);
    }
  }
}

void Device::GangOutputEQBands(ParamID id, float v, int flags, Value* source) {
  if (ParameterOfParamID(id) != kEQBandEnabled) return;
  const uint32_t channel = ChannelOfParamID(id);
  for (uint32_t s = kEQ_HPF; s <= kEQ_LPF; ++s) {
    if (flags & 1) {
      GangOutputs(WithSection(id, s), v, flags, source);
    } else {
      SetGangTarget(GetOutputValue(channel, s, kEQBandEnabled), source, v, flags);
    }
  }
}

void Device::GangAllBuses(ParamID id, float v, int flags, Value* source) {
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  for (uint32_t m = 0; m < fMixCount; ++m)
    SetGangTarget(GetBusValue(m, section, parameter), source, v, flags);
}

void Device::GangOutputs(ParamID id, float v, int flags, Value* source) {
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  for (uint32_t o = 0; o < fOutputCount; o += 2)
    SetGangTarget(GetOutputValue(o, section, parameter), source, v, flags);
}

void Device::ValueOp(Value*& slot, int operation) {
  if (operation == kClearSlot) {
    slot = nullptr;
    return;
  }
  Value* value = slot;
  if (!value) return;
  switch (operation) {
    case kDeleteValue:
      delete value;
      slot = nullptr;  // a later walk of the table must not meet the freed Value
      break;
    case kAttachCoreDevice: value->SetCoreDevice(fCoreDevice); break;
    case kAttachPlugInHost: value->SetPlugInHost(fPlugInHost); break;
    case kAttachUndoListManager: value->SetUndoListManager(fUndoListManager); break;
    case kMarkSaved: value->MarkSaved(); break;
    default: break;
  }
}

UString Device::DisplayName() const {
  UString name = DeviceTypeName(fDeviceInfo.fDeviceType);
  // The device list records the unit number in the word after the type.
  if (fDeviceInfo.fFound > 0) {
    name += UString(u" - ");
    name += Orvanta::IntToUString(fDeviceInfo.fFound);
  }
  return name;
}

uint32_t Device::InputStripListSize() {
  return fCoreDevice ? fCoreDevice->InputStripMap().EnabledChannelCount() : 0;
}

uint32_t Device::InputStripListEntry(uint32_t n) {
  return fCoreDevice ? fCoreDevice->InputStripMap().EnabledChannelAt(n) : kNone;
}

namespace {

uint32_t StripOfChannelIn(const ChannelStripMap& map, uint32_t channel) {
  const uint32_t strip = map.StripOfChannel(channel);
  if (strip == ChannelStripMap::kNone) return Device::kNone;
  return map.StripPosition(strip);
}

uint32_t PartnerOfStripIn(const ChannelStripMap& map, uint32_t position) {
  const uint32_t strip = map.VisibleStripAt(position);
  if (strip == ChannelStripMap::kNone) return Device::kNone;
  return map.PartnerChannel(strip);
}

}  // namespace

uint32_t Device::InputStripOfChannel(uint32_t channel) {
  return fCoreDevice ? StripOfChannelIn(fCoreDevice->InputStripMap(), channel) : kNone;
}

uint32_t Device::OutputStripOfChannel(uint32_t channel) {
  return fCoreDevice ? StripOfChannelIn(fCoreDevice->OutputStripMap(), channel) : kNone;
}

uint32_t Device::InputStripChannel(uint32_t position) {
  return fCoreDevice ? fCoreDevice->InputStripMap().FirstChannelOfStrip(position) : kNone;
}

uint32_t Device::OutputStripChannel(uint32_t position) {
  return fCoreDevice ? fCoreDevice->OutputStripMap().FirstChannelOfStrip(position) : kNone;
}

uint32_t Device::InputStripPartnerChannel(uint32_t position) {
  return fCoreDevice ? PartnerOfStripIn(fCoreDevice->InputStripMap(), position) : kNone;
}

uint32_t Device::OutputStripPartnerChannel(uint32_t position) {
  return fCoreDevice ? PartnerOfStripIn(fCoreDevice->OutputStripMap(), position) : kNone;
}

bool Device::IsStereoInputStrip(uint32_t channel) {
  return fCoreDevice && fCoreDevice->InputStripMap().IsStereoStrip(channel);
}

bool Device::StripChannelFor(uint32_t position, bool output, int* channel) {
  if (!fCoreDevice) return false;
  if (position >= (output ? OutputStripCount() : InputStripCount())) return false;
  const uint32_t first = output ? OutputStripChannel(position) : InputStripChannel(position);
  if (channel) *channel = int(first);
  return true;
}

bool Device::InputStripHasFeature(uint32_t position, uint32_t bits) {
  const uint32_t channel = InputStripChannel(position);
  return channel != kNone && channel < fInputCount && ChannelHasFeature(channel, bits);
}

bool Device::OutputStripHasFeature(uint32_t position) {
  const uint32_t channel = OutputStripChannel(position);
  return channel != kNone && channel < fOutputCount && OutputHasFeature(channel, 16);
}

bool Device::IsActiveIOIDConsistent() {
  Value* value = GetDeviceValue(kActiveIOID);
  if (!value) return false;
  const uint32_t n = PositionAsUnsigned(value->GetPositionFromHardware());
  int channel = 0;
  bool isOutput = false;
  if (!GetActiveIO(&channel, &isOutput)) return false;
  return ((uint32_t(channel) ^ (n & 0xFF)) & ~1u) == 0 && isOutput == ((n & 0xFF00) == 0xFF00);
}

Value* Device::GetActiveIONameValue(bool even) {
  Value* value = GetDeviceValue(kActiveIOID);
  if (!value) return nullptr;
  const uint32_t n = PositionAsUnsigned(value->GetPositionFromHardware());
  const uint32_t channel = even ? (n & 0xFE) : ((n & 0xFF) | 1);
  if ((n & 0xFF00) == 0xFF00) return GetOutputValue(channel, kOutput, kOutputLongName);
  return GetInputValue(channel, kInput, kInputLongName);
}

void Device::ChangeCountStep(bool up) {
  if (up) {
    ++fChangeCount;
  } else {
    if (fChangeCount == 0) return;
    --fChangeCount;
  }
  if (fOwner) fOwner->ConfigurationModified(fChangeCount != 0);
}

void Device::ApplyGang(ParamID id, int flags, Value* source, float v) {
  const uint32_t kind = KindOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  // Trims gang to all inputs only when they are reset to 0.
  if (kind == kInputProperty && section == kInput && parameter == kInputTrim && (flags & 1) &&
      v != 0.0f)
    return;
  switch (kind) {
    case kInputProperty:
      if ((flags & 4) && IsEQBandSection(section)) {
        GangInputEQBands(id, v, flags, source);
      } else if (flags & 1) {
        if (section == kInput && parameter == kInputPhaseInv) {
          GangAllInputsEach(id, v, flags, source);
        } else {
          GangAllInputs(id, v, flags, source);
        }
      } else if (flags & 2) {
        GangInputPartner(id, v, flags, source);
      }
      break;
    case kBusInputProperty:
      if (flags & 4) {
        GangAcrossMixes(id, v, flags, source);
      } else if (flags & 1) {
        GangMixInputsAll(id, v, flags, source);
      } else if (flags & 2) {
        GangMixInputPartner(id, v, flags, source);
      }
      break;
    case kBusProperty:
      if (flags & 4) GangAllBuses(id, v, flags, source);
      break;
    case kOutputProperty:
      if ((flags & 4) && IsEQBandSection(section)) {
        GangOutputEQBands(id, v, flags, source);
      } else if (flags & 1) {
        GangOutputs(id, v, flags, source);
      }
      break;
    default: break;
  }
}

float Device::MirrorPan(float v) const {
  switch (fDeviceInfo.fDeviceType) {
    case 12: case 13: case 14: case 15: case 16: case 18: case 20: case 22: case 24:
      return -v;
    default:
      return 128.0f - v;
  }
}

UString Device::VersionToString(uint32_t packed) {
  UString text = Orvanta::IntToUString(int32_t(packed >> 24));
  text += UString(u".");
  text += Orvanta::IntToUString(int32_t((packed >> 16) & 0xFF));
  return text;
}

Value* Device::GetBusInputStripValue(uint32_t mix, uint32_t strip, uint32_t parameter, uint32_t side) {
  if (side > 1 || !fCoreDevice) return nullptr;
  const uint32_t channel = side == 0 ? InputStripChannel(strip) : InputStripPartnerChannel(strip);
  if (channel == kNone) return nullptr;
  return GetBusInputValue(mix, channel, parameter);
}

Value* Device::GetBusValueForBus(uint32_t bus, uint32_t section, uint32_t parameter) {
  return GetBusValue(BusToMix(bus), section, parameter);
}

Value* Device::GetBusInputValueForBus(uint32_t bus, uint32_t input, uint32_t parameter) {
  return GetBusInputValue(BusToMix(bus), input, parameter);
}

Value* Device::GetBusInputStripValueForBus(uint32_t bus, uint32_t strip, uint32_t parameter, uint32_t side) {
  return GetBusInputStripValue(BusToMix(bus), strip, parameter, side);
}

Value* Device::GetOutputStripValue(uint32_t strip, uint32_t section, uint32_t parameter, uint32_t side) {
  if (side > 1 || !fCoreDevice) return nullptr;
  const uint32_t first = OutputStripChannel(strip);
  if (first == kNone) return nullptr;
  return GetOutputValue(first + side, section, parameter);
}
