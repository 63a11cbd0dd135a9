#include "mixer/model/usb/DevicePennaplexBase.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "platform/win32/files.h"
#include "mixer/model/device/FirmwareVersion.h"
#include "mixer/model/display/StringDisplayPrintf.h"
#include "mixer/model/usb/PresetParamMap.h"
#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/model/fx/ValuePreemptive.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/app/BusNames.h"

DevicePennaplexBase::DevicePennaplexBase(DeviceInfo info, uint32_t inputs, uint32_t mixes,
                                         uint32_t outputs, const SourceCodes& codes,
                                         bool secondModel)
    : DeviceFX(std::move(info), inputs, mixes, outputs), fCodes(codes), fSecondModel(secondModel) {
  // The host inputs are this family's own table; the Device's count of them
  // stays 0.
  fHostInputCount = 0;
  BuildValueTable();
  const float firstAssignment = float(codes.fInputFirst + 2 * codes.fInputGroupSize);
  for (uint32_t h = 0; h < kHostInputs; ++h) {
    auto* assign = new ValuePreemptive(
        this, BuildParamID(kHostInputProperty, h, 0, kHostInputAssign), -1, -1, -1, -1);
    assign->SetItemKey(UString(u"HostInputAssign"));
    assign->SetUndoName(Orvanta::GetLocalizedString("Set Host Input Assignment"));
    assign->SetStored(true);
    // By default the host inputs carry the third input group.
    assign->SetFromHardware(firstAssignment + float(h));
    assign->SetDefault(firstAssignment + float(h));
    fHostInputs[h] = assign;
  }
  BuildChannelNames();
  BuildMixNames();
  BuildOutputBusAssigns();
  ApplyDefaults();
}

void DevicePennaplexBase::BuildChannelNames() {
  // The hardware reports no channel names: they come from the connectors.
  auto decimal = [](uint32_t n) { return UString(std::to_string(n).c_str(), UString::kASCII); };
  auto named = [](Value* value, const UString& text) {
    if (!value) return;
    value->SetStringSilently(text);
    value->SetReadOnDemand(false);
  };
  auto compressorTexts = [](Value* threshold, Value* trim) {
    if (threshold) threshold->SetStringDisplay(new StringDisplayPrintf(UString(u"%0.1f dB RMS")));
    if (trim) trim->SetMinimum(-48);
  };
  for (uint32_t c = 0; c < fInputCount; ++c) {
    const ChannelDescriptor d = ChannelStripMap::ConnectorOfChannel(DeviceType(), 0, c);
    const UString kind = ChannelStripMap::ConnectorName(d.kind);
    named(GetInputValue(c, kInput, kInputLongName), kind + UString(u" ") + decimal(d.number));
    named(GetInputValue(c, kInput, kInputDefaultName), kind + UString(u" ") + decimal(d.number));
    named(GetInputValue(c, kInput, kInputShort8CharName), ChannelStripMap::ConnectorShortName8(d.kind));
    named(GetInputValue(c, kInput, kInputShort4CharName), ChannelStripMap::ConnectorShortName4(d.kind));
    named(GetInputValue(c, kInput, kInputCategoryName), kind);
    if (Value* id = GetInputValue(c, kInput, kInputIDName)) {
      id->SetFromHardware(float(d.number));
      id->SetReadOnDemand(false);
    }
    compressorTexts(GetInputValue(c, kComp, kCompThresh), GetInputValue(c, kComp, kCompTrim));
  }
  for (uint32_t o = 0; o < fOutputCount; ++o) {
    const ChannelDescriptor d = ChannelStripMap::ConnectorOfChannel(DeviceType(), 1, o);
    const UString kind = ChannelStripMap::ConnectorName(d.kind);
    named(GetOutputValue(o, kOutput, kOutputLongName), kind + UString(u" ") + decimal(d.number));
    named(GetOutputValue(o, kOutput, kOutputDefaultName), kind + UString(u" ") + decimal(d.number));
    named(GetOutputValue(o, kOutput, kOutputShort8CharName), ChannelStripMap::ConnectorShortName8(d.kind));
    named(GetOutputValue(o, kOutput, kOutputShort4CharName), ChannelStripMap::ConnectorShortName4(d.kind));
    named(GetOutputValue(o, kOutput, kOutputCategoryName), kind);
    for (uint32_t p : {uint32_t(kOutputName), uint32_t(kOutputAssignID)})
      if (Value* value = GetOutputValue(o, kOutput, p)) value->SetReadOnDemand(false);
    if (Value* id = GetOutputValue(o, kOutput, kOutputIDName)) {
      id->SetFromHardware(float(d.number));
      id->SetReadOnDemand(false);
    }
    compressorTexts(GetOutputValue(o, kComp, kCompThresh), GetOutputValue(o, kComp, kCompTrim));
  }
}

void DevicePennaplexBase::BuildMixNames() {
  // The hardware has no mix names: they are the default names.
  for (uint32_t m = 0; m < fMixCount; ++m) {
    for (uint32_t p : {uint32_t(kBusName), uint32_t(kBusNameDefault)}) {
      if (Value* name = GetBusValue(m, kMix, p)) {
        name->SetStringSilently(BusNames::MakeMixDefaultName(m));
        name->SetReadOnDemand(false);
      }
    }
  }
}

void DevicePennaplexBase::BuildOutputBusAssigns() {
  for (uint32_t o = 0; o < fOutputCount; ++o) {
    Value*& slot = OutputSlot(o, kOutput, kOutputBusAssign);
    ValueOp(slot, kDeleteValue);
    auto* assign = new ValuePreemptive(
        this, BuildParamID(kOutputProperty, o, kOutput, kOutputBusAssign), -1, -1, -1, -1);
    assign->SetItemKey(UString(u"OutputBusAssign"));
    assign->SetUndoName(Orvanta::GetLocalizedString("Set Output Bus Assign"));
    assign->SetStored(true);
    assign->SetReadOnDemand(false);
    slot = assign;
  }
}

void DevicePennaplexBase::ApplyDefaults() {
  auto setDefault = [](Value* value, float v) {
    if (value) value->SetDefault(v);
  };
  // EQ types of the low-cut, low, high and high-cut bands.
  const std::pair<uint32_t, float> eqTypes[] = {{2, 1}, {3, 4}, {7, 4}, {8, 1}};
  for (uint32_t c = 0; c < fInputCount; ++c)
    for (const auto& [section, type] : eqTypes) setDefault(GetInputValue(c, section, kEQType), type);
  setDefault(GetInputValue(2, kInput, kInputIsStereoPair), 1);
  for (uint32_t m = 0; m < fMixCount; ++m) {
    for (uint32_t i = 0; i < fInputCount; ++i) {
      if (i < 4) setDefault(GetBusInputValue(m, i, kInputMute), 1);
      setDefault(GetBusInputValue(m, i, kInputWidth), 1);
      setDefault(GetBusInputValue(m, i, kInputBalanceWidthPref), 1);
      if (fSecondModel) setDefault(GetBusInputValue(m, i, kInputFader), 1);
    }
    if (fSecondModel) setDefault(GetBusValue(m, kMix, kBusFader), 1);
  }
  for (uint32_t o = 0; o < fOutputCount; ++o) {
    if (o < 6) setDefault(GetOutputValue(o, kMaster, kMasterFaderEnable), 1);
    setDefault(GetOutputValue(o, kOutput, kOutputBusAssign), 1);
    for (const auto& [section, type] : eqTypes) setDefault(GetOutputValue(o, section, kEQType), type);
  }
  setDefault(GetOutputValue(4, kOutput, kOutputFader), 0.5f);
  setDefault(GetDeviceValue(kScopeLHostInID), 0);
  setDefault(GetDeviceValue(kScopeRHostInID), 1);
}

void DevicePennaplexBase::AddBuiltInConfigurations(std::vector<BuiltInConfiguration>& list) {
  BuiltInConfiguration entry;
  entry.fName = Orvanta::GetLocalizedString("FactoryDefaults");
  entry.fDeviceType = DeviceType();
  std::memcpy(entry.fIdentifier, kFactoryDefaultsID, sizeof entry.fIdentifier);
  list.push_back(entry);
}

bool DevicePennaplexBase::ApplyBuiltInConfiguration(const BuiltInConfiguration& configuration) {
  if (std::memcmp(configuration.fIdentifier, kFactoryDefaultsID, sizeof kFactoryDefaultsID) != 0) return false;
  PresetParamMap map;
  map.Build();
  uint32_t reset = map.ResetToDefaults(this);
  if (fSecondModel) {
    // The parameters the second model keeps out of its image (their
    // partners follow in the hardware).
    Value* extra[] = {GetInputValue(0, kInput, kInputTrim), GetInputValue(0, kInput, kInputPad),
                      GetInputValue(0, kInput, kPhantom),   GetInputValue(1, kInput, kInputTrim),
                      GetOutputValue(0, kOutput, kOutputFader), GetOutputValue(4, kOutput, kOutputFader)};
    for (Value* value : extra) {
      if (!value) continue;
      value->SetValue(value->GetDefault(), 0, nullptr);
      ++reset;
    }
  }
  if (reset == 0) return false;
  if (CoreDevice* core = GetCoreDevice()) core->CommitEdit(true);
  return true;
}

namespace {

// One firmware update at a time: its listener and the last percentage told.
Device::FirmwareUpdateProgressListener* gUpdateListener = nullptr;
int gLastPercent = 0;

}  // namespace

void DevicePennaplexBase::ReportFirmwareProgress(int percent) {
  if (percent == gLastPercent || !gUpdateListener) return;
  gLastPercent = percent;
  gUpdateListener->Progress(percent < 0, float(percent) / 100.0f);
}

bool DevicePennaplexBase::UpdateFirmware(FirmwareUpdateProgressListener* listener) {
  gUpdateListener = listener;
  Value* serialValue = GetDeviceValue(kHardwareSerialNumber);
  const uint32_t serial = serialValue ? RawPattern(serialValue) : 0;
  std::vector<uint8_t> image;
  bool written = false;
  CoreDevice* core = GetCoreDevice();
  PennaplexServiceClient* client = core ? core->ClientInterface() : nullptr;
  if (ReadFirmwareImage(image) && client) {
    gLastPercent = 0;
    written = client->WriteFirmware(image.data(), uint32_t(image.size()), serial,
                                    [](uint32_t percent) { ReportFirmwareProgress(int(percent)); }) == 0;
  }
  gUpdateListener = nullptr;
  return written;
}

void DevicePennaplexBase::GangAllInputs(ParamID id, float v, int flags, Value* source) {
  if (IsStereoPairParam(id)) return;
  DeviceFX::GangAllInputs(id, v, flags, source);
}

void DevicePennaplexBase::GangAllInputsEach(ParamID id, float v, int flags, Value* source) {
  if (IsStereoPairParam(id)) return;
  DeviceFX::GangAllInputsEach(id, v, flags, source);
}

bool DevicePennaplexBase::IsStereoPairParam(ParamID id) {
  return KindOfParamID(id) == kInputProperty && SectionOfParamID(id) == kInput &&
         ParameterOfParamID(id) == kInputIsStereoPair;
}

DevicePennaplexBase::~DevicePennaplexBase() {
  for (Value*& slot : fHostInputs) ValueOp(slot, kDeleteValue);
}

bool DevicePennaplexBase::DecodeSource(uint32_t code, int* index, bool* isOutput) {
  const SourceCodes& s = fCodes;
  const uint32_t inputEnd = s.fInputFirst + s.fInputGroupSize * s.fInputGroups;
  const uint32_t outputEnd = s.fOutputFirst + s.fOutputGroupSize * s.fOutputGroups;
  if (code >= s.fInputFirst && code < inputEnd) {
    *index = int((code - s.fInputFirst) % s.fInputGroupSize);
    *isOutput = false;
    return true;
  }
  if (code >= s.fOutputFirst && code < outputEnd) {
    *index = int((code - s.fOutputFirst) % s.fOutputGroupSize);
    *isOutput = true;
    return true;
  }
  if (code >= kActiveIOFirst && code <= kActiveIOLast) {
    int channel = 0;
    bool output = false;
    if (!Device::GetActiveIO(&channel, &output)) return false;
    *index = code % 2 == 0 ? (channel & ~1) : (channel | 1);
    *isOutput = output;
    return true;
  }
  return false;
}

Value* DevicePennaplexBase::SourceNameValue(uint32_t code) {
  const SourceCodes& s = fCodes;
  const uint32_t inputEnd = s.fInputFirst + s.fInputGroupSize * s.fInputGroups;
  const uint32_t outputEnd = s.fOutputFirst + s.fOutputGroupSize * s.fOutputGroups;
  if (code >= s.fInputFirst && code < inputEnd)
    return GetInputValue((code - s.fInputFirst) % s.fInputGroupSize, kInput, kInputLongName);
  if (code >= s.fMixFirst && code < s.fOutputFirst)
    return GetBusValue((code - s.fMixFirst) / 2, kMix, kBusName);
  if (code >= s.fOutputFirst && code < outputEnd)
    return GetOutputValue((code - s.fOutputFirst) % s.fOutputGroupSize, kOutput, kOutputLongName);
  if (code >= kActiveIOFirst && code <= kActiveIOLast) return GetActiveIONameValue(code % 2 == 0);
  return nullptr;
}

bool DevicePennaplexBase::IsLeftSource(uint32_t code) {
  if (code >= kActiveIOFirst && code <= kActiveIOLast) return code % 2 == 0;
  const uint32_t outputEnd = fCodes.fOutputFirst + fCodes.fOutputGroupSize * fCodes.fOutputGroups;
  return code % 2 == 0 && code >= fCodes.fInputFirst && code < outputEnd;
}

Value* DevicePennaplexBase::ScopeSourceValue(int side) {
  if (fSecondModel) return fHostInputs[side != 0 ? 0 : 1];
  Value* selector = GetDeviceValue(side != 0 ? kScopeLHostInID : kScopeRHostInID);
  if (!selector) return nullptr;
  float position = 0;
  int extra = 0;
  selector->GetPosition(&position, &extra);
  if (!(position >= 0) || position >= float(kHostInputs)) return nullptr;
  return fHostInputs[uint32_t(position)];
}

bool DevicePennaplexBase::GetActiveIO(int* channel, bool* isOutput) {
  Value* leftSource = ScopeSourceValue(1);
  Value* rightSource = ScopeSourceValue(0);
  if (!leftSource || !rightSource) return false;
  int left = 0, right = 0;
  bool leftOutput = false, rightOutput = false;
  if (!DecodeSource(uint32_t(leftSource->GetValue()), &left, &leftOutput)) return false;
  if (!DecodeSource(uint32_t(rightSource->GetValue()), &right, &rightOutput)) return false;
  if (leftOutput != rightOutput || left % 2 != 0 || right != left + 1) return false;
  *channel = left;
  *isOutput = leftOutput;
  return true;
}

void DevicePennaplexBase::ScopeInputValues(Value** left, Value** right) {
  auto nameOf = [this](Value* source) -> Value* {
    float position = 0;
    int extra = 0;
    source->GetPosition(&position, &extra);
    return SourceNameValue(position >= 0 ? uint32_t(position) : 0xFFFFFFFFu);
  };
  if (Value* source = ScopeSourceValue(1)) *left = nameOf(source);
  if (Value* source = ScopeSourceValue(0)) *right = nameOf(source);
}

uint32_t DevicePennaplexBase::RawPattern(Value* value) {
  const float v = value->GetValue();
  uint32_t word;
  std::memcpy(&word, &v, sizeof word);
  return word;
}

UString DevicePennaplexBase::GetSerialText() {
  Value* serial = GetDeviceValue(kHardwareSerialNumber);
  if (!serial) return UString();
  char text[32];
  std::snprintf(text, sizeof text, fSecondModel ? "PX2%07d" : "PX%08d", int(RawPattern(serial)));
  return UString(text, UString::kUTF8);
}

FirmwareVersion DevicePennaplexBase::DecodeVersion(uint32_t w) {
  FirmwareVersion v;
  v.fMajor = (w >> 20) & 0xF;
  v.fMinor = 10 * ((w >> 16) & 0xF) + ((w >> 12) & 0xF);
  v.fPatch = (w >> 8) & 0xF;
  v.fBuild = w & 0xFF;
  return v;
}

int DevicePennaplexBase::CompareVersions(const FirmwareVersion& a, const FirmwareVersion& b) {
  const uint32_t pa[] = {a.fMajor, a.fMinor, a.fPatch, a.fBuild};
  const uint32_t pb[] = {b.fMajor, b.fMinor, b.fPatch, b.fBuild};
  for (int n = 0; n < 4; ++n)
    if (pa[n] != pb[n]) return pa[n] < pb[n] ? -1 : 1;
  return 0;
}

bool DevicePennaplexBase::GetFirmwareVersion(FirmwareVersion& version) {
  Value* firmware = GetDeviceValue(kFirmwareVersion);
  if (!firmware) return false;
  const uint32_t word = RawPattern(firmware);
  if (word == 0) return false;
  version = DecodeVersion(word);
  return true;
}

bool DevicePennaplexBase::IsReady() {
  Value* firmware = GetDeviceValue(kFirmwareVersion);
  return firmware && RawPattern(firmware) != 0;
}

bool DevicePennaplexBase::ReadSupportedVersion(const char* key, FirmwareVersion& version) {
  const std::string text = Orvanta::GetLocalizedString(key).ToUTF8();
  int parts[4];
  if (std::sscanf(text.c_str(), "%d %d %d %d", &parts[0], &parts[1], &parts[2], &parts[3]) != 4)
    return false;
  version.fMajor = uint32_t(parts[0]);
  version.fMinor = uint32_t(parts[1]);
  version.fPatch = uint32_t(parts[2]);
  version.fBuild = uint32_t(parts[3]);
  return true;
}

bool DevicePennaplexBase::GetSupportedFirmwareMin(FirmwareVersion& version) {
  return ReadSupportedVersion(fSecondModel ? "SupportedPennaplexIIFVMin" : "SupportedPennaplexFVMin",
                              version);
}

bool DevicePennaplexBase::GetSupportedFirmwareMax(FirmwareVersion& version) {
  return ReadSupportedVersion(fSecondModel ? "SupportedPennaplexIIFVMax" : "SupportedPennaplexFVMax",
                              version);
}

bool DevicePennaplexBase::IsFirmwareSupported() {
  FirmwareVersion running, minimum, maximum;
  if (!GetFirmwareVersion(running) || !GetSupportedFirmwareMin(minimum) ||
      !GetSupportedFirmwareMax(maximum))
    return false;
  return CompareVersions(minimum, running) <= 0 && CompareVersions(running, maximum) <= 0;
}

bool DevicePennaplexBase::IsFirmwareUpdateAvailable() {
  FirmwareVersion running, image;
  if (!GetFirmwareVersion(running) || !GetFirmwareFileVersion(image)) return false;
  return CompareVersions(running, image) < 0;
}

// The firmware word is a bit pattern: as a float it is a denormal (zero on
// a thread that flushes them) or even -0, so it is never compared as one.
bool DevicePennaplexBase::FirmwareState() { return IsReady(); }

bool DevicePennaplexBase::IsPairWideParam(ParamID id) {
  const uint32_t p = ParameterOfParamID(id);
  switch (KindOfParamID(id)) {
    case kInputProperty:
      return SectionOfParamID(id) == 0 && (p == 7 || p == 15 || p == 16 || p == 17);
    case kBusInputProperty: return p == 5 || p == 6 || p == 7;
    default: return false;
  }
}

bool DevicePennaplexBase::IsOwnParam(ParamID id) {
  if (IsPairWideParam(id) && IsOddChannel(id)) return false;
  if (!fSecondModel) return true;
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t p = ParameterOfParamID(id);
  if (KindOfParamID(id) == kInputProperty && section == kInput && channel <= 1 &&
      (p == kInputTrim || p == kInputPad || p == kPhantom))
    return false;
  if (KindOfParamID(id) == kOutputProperty && section == kOutput && p == kOutputFader &&
      (channel == 0 || channel == 1 || channel == 4 || channel == 5))
    return false;
  return true;
}

uint32_t DevicePennaplexBase::MixCount() { return fMixCount; }

Value* DevicePennaplexBase::GetValue(uint32_t kind, uint32_t channel, uint32_t section,
                                     uint32_t parameter) {
  if (kind == kHostInputProperty)
    return channel < kHostInputs && section == 0 && parameter == kHostInputAssign
               ? fHostInputs[channel]
               : nullptr;
  return DeviceFX::GetValue(kind, channel, section, parameter);
}

Value* DevicePennaplexBase::GetValueChecked(uint32_t kind, uint32_t channel, uint32_t section,
                                            uint32_t parameter) {
  if (kind == kHostInputProperty) return GetValue(kind, channel, section, parameter);
  return DeviceFX::GetValueChecked(kind, channel, section, parameter);
}

uint32_t DevicePennaplexBase::FeatureMask() { return 0x30C4; }

bool DevicePennaplexBase::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  uint32_t features = 0;
  if (channel <= 3) features |= 4 | 0x1000 | 0x2000;
  if (channel == 0) features |= 64 | 128;
  if (channel == 2 || channel == 3) features |= 256;
  return (features & bits) != 0;
}

bool DevicePennaplexBase::OutputHasFeature(uint32_t channel, uint32_t bits) {
  const uint32_t features = (channel <= 5 ? 1u | 2u | 4u : 0u) | 8u;
  return (features & bits) != 0;
}

bool DevicePennaplexBase::Supports(int code) {
  switch (code) {
    case 0: case 1: case 2: case 5: case 10: case 11: case 12: return true;
    case 7: return !fSecondModel;
    default: return false;
  }
}

bool DevicePennaplexBase::HasMonitorConfiguration(int n) {
  return n == 0 || n == 1 || n == 7 || n == 8;
}

bool DevicePennaplexBase::IsMonitorConfigurationOutput(int n, uint32_t output) {
  switch (n) {
    case 1: return output <= 1;
    case 7: return output == 2 || output == 3;
    case 8: return output == 4 || output == 5;
    default: return false;
  }
}

bool DevicePennaplexBase::HasMeter(ParamID) { return false; }
bool DevicePennaplexBase::ChannelHasMeter(uint32_t, int, bool) { return false; }
bool DevicePennaplexBase::SquelchesMeterFloor(uint32_t channel, int) { return channel < 8; }

void DevicePennaplexBase::ForAllValues(int operation) {
  DeviceFX::ForAllValues(operation);
  for (Value*& slot : fHostInputs) ValueOp(slot, operation);
}

void DevicePennaplexBase::GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool) {
  float lo = 0, hi = 0;
  if (channel == 0) {
    hi = 51;
  } else if (channel == 1) {
    hi = 32;
  } else if (channel == 2 || channel == 3) {
    lo = -96;
  } else {
    return;
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
}

void DevicePennaplexBase::RefreshFromHardware() {
  if (CoreDevice* core = GetCoreDevice()) core->SaveHardwarePreset(2, UString());
}

// The strips the console shows are the map's visible ones: those that hold a
// channel the model has. The map's whole strip list runs over all 32
// channels of the core device, so it (or it less one) counts strips for
// channels the interface does not have, which the areas then show blank.
uint32_t DevicePennaplexBase::InputStripCount() {
  CoreDevice* core = GetCoreDevice();
  return core ? core->InputStripMap().VisibleStripCount() : 0;
}

uint32_t DevicePennaplexBase::OutputStripCount() {
  CoreDevice* core = GetCoreDevice();
  return core ? core->OutputStripMap().VisibleStripCount() : 0;
}

void DevicePennaplexBase::AppendMenuItem(std::vector<OutputSourceMenuItem>& items,
                                         const UString& text, int32_t source, int32_t group,
                                         int32_t position, int32_t flag) {
  OutputSourceMenuItem item;
  item.fText = text;
  item.fSource = source;
  item.fGroup = group;
  item.fPosition = position;
  item.fFlag = flag;
  // The outputs this source feeds now: the first channel of every output
  // strip whose bus assignment names it.
  if (CoreDevice* core = GetCoreDevice()) {
    ChannelStripMap& outputs = core->OutputStripMap();
    for (uint32_t strip = 0; strip < outputs.StripCount(); ++strip) {
      const std::vector<uint32_t>& channels = outputs.ChannelsOfStrip(strip);
      if (channels.empty()) continue;
      Value* assign = GetOutputValue(channels.front(), kOutput, kOutputBusAssign);
      if (assign && assign->GetValue() == float(source)) item.fOutputs.push_back(channels.front());
    }
  }
  items.push_back(std::move(item));
}

void DevicePennaplexBase::AppendSeparator(std::vector<OutputSourceMenuItem>& items) {
  OutputSourceMenuItem separator;
  separator.fText = UString(u"__SEPARATOR__");
  separator.fSource = -1;
  separator.fFlag = items.empty() ? 0 : items.back().fFlag;
  items.push_back(std::move(separator));
}

void DevicePennaplexBase::GetMixSelectMenuItems(std::vector<OutputSourceMenuItem>& items) {
  using Orvanta::GetLocalizedString;
  items.clear();
  auto mixName = [this](uint32_t m) {
    Value* name = GetBusValue(m, kMix, kBusName);
    return name ? name->GetText() : BusNames::MakeBusDefaultName(m);
  };
  if (!fSecondModel) {
    AppendMenuItem(items, GetLocalizedString("Muted"), 0, 0, 0, 0);
    AppendSeparator(items);
  }
  for (uint32_t m = 0; m < fMixCount; ++m)
    AppendMenuItem(items, mixName(m), int32_t(m + 1), 1, int32_t(m), 1);
  AppendSeparator(items);
  int32_t source = 6;
  if (!fSecondModel) {
    for (const char* word : {"MicIn", "GuitarIn", "LineIn", "FromHost"})
      AppendMenuItem(items, GetLocalizedString(word), source++, 0, 0, 1);
    AppendSeparator(items);
  } else {
    source = 12;
  }
  for (const char* word : {"Sine", "White", "Pink"})
    AppendMenuItem(items, GetLocalizedString(word), source++, 0, 0, 1);
}

void DevicePennaplexBase::GetMixAssignMenuItems(std::vector<OutputSourceMenuItem>& items, int32_t) {
  GetMixSelectMenuItems(items);
}

bool DevicePennaplexBase::ReadFirmwareImage(std::vector<uint8_t>& image) {
  image.clear();
  const Orvanta::FileSpecification file = Orvanta::ResourceAccess::Instance().FindResource(
      UString(u"PennaplexFirmware"), UString(u"bin"));
  if (file.IsEmpty()) return false;
  std::ifstream stream(platform::HostPathUtf8(file.GetNarrowPath()), std::ios::in | std::ios::binary);
  if (!stream) return false;
  image.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  return !image.empty();
}

bool DevicePennaplexBase::GetFirmwareFileVersion(FirmwareVersion& version) {
  if (fSecondModel) return false;
  std::vector<uint8_t> image;
  if (!ReadFirmwareImage(image)) return false;
  // An image too short to hold its version word has no version.
  if (image.size() < kImageVersionOffset + 4) return false;
  const uint8_t* w = image.data() + kImageVersionOffset;
  version = DecodeVersion(uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3]);
  return true;
}
