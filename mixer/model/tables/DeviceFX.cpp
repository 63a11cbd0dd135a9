#include "mixer/model/tables/DeviceFX.h"

#include <cstring>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "mixer/Source/Device/AnalysisSampleBlock.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/model/display/StringDisplayGain.h"
#include "mixer/model/fx/ValueBalWidthPrefFX.h"
#include "mixer/model/fx/ValueCompAttack.h"
#include "mixer/model/fx/ValueCompRelease.h"
#include "mixer/model/fx/ValueCompTrim.h"
#include "mixer/model/fx/ValueFaderFX.h"
#include "mixer/model/fx/ValueLevelMeterFX.h"
#include "mixer/model/fx/ValuePanFX.h"
#include "mixer/model/fx/ValuePreemptive.h"
#include "mixer/model/fx/ValuePreemptiveScaler.h"
#include "mixer/model/fx/ValuePreemptiveScalerFreq.h"
#include "mixer/model/fx/ValuePreemptiveScalerGain.h"
#include "mixer/model/fx/ValuePreemptiveScalerLinearGain.h"
#include "mixer/model/fx/ValuePreemptiveScalerTime.h"
#include "mixer/model/fx/ValuePreemptiveScalerWidthInverting.h"
#include "mixer/model/fx/ValuePreemptiveSimpleEffectsEnable.h"
#include "mixer/model/fx/ValueReverbPrimaryTime.h"
#include "mixer/model/fx/ValueReverbReflectionsSize.h"
#include "mixer/model/fx/ValueReverbSendReturnFX.h"
#include "mixer/model/fx/ValueTrimFX.h"
#include "mixer/model/points/ValueFreq.h"
#include "mixer/model/points/ValueGain.h"
#include "mixer/model/points/ValueQ.h"
#include "mixer/model/points/ValueRatio.h"
#include "mixer/model/points/ValueReverbCrossover.h"
#include "mixer/model/points/ValueReverbTime.h"
#include "mixer/model/points/ValueThreshold.h"
#include "mixer/model/values/ValueMultiplexor.h"
#include "mixer/model/values/ValueStringGetFromHW.h"

namespace {

// Entry of each section-0 input parameter (2 to 29 but 4 and 14), -1 for the
// numbers the table does not accept.
constexpr int kInputSection0[30] = {-1, -1, 0,  1,  -1, 2,  3,  4,  5,  6,
                                    7,  8,  9,  10, -1, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
constexpr int kInputSection1 = 26;
constexpr int kInputBands = 27;     // 7 bands of 5
constexpr int kInputDynamics = 62;
constexpr int kInputComp = 63;      // 13
constexpr int kInputLeveler = 76;   // 5
constexpr int kInputRevSend = 81;   // 3
static_assert(kInputRevSend + 3 == int(DeviceFX::kInputEntries));

constexpr int kOutputSection1 = 13;
constexpr int kOutputBands = 14;
constexpr int kOutputDynamics = 49;
constexpr int kOutputComp = 50;
constexpr int kOutputLeveler = 63;
constexpr int kOutputRevSend = 68;
constexpr int kOutputMaster = 71;
static_assert(kOutputMaster + 3 == int(DeviceFX::kOutputEntries));

// Device-wide parameters 1, 2, 3, 5, 6, 8, 9, 10 and 16 to 32.
constexpr int kDeviceParams[33] = {-1, 0,  1,  2,  -1, 3,  4,  -1, 5,  6,  7,
                                   -1, -1, -1, -1, -1, 8,  9,  10, 11, 12, 13,
                                   14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// The band enable, frequency, gain and Q rows; shared by inputs and outputs.
constexpr float kBandFrequencies[7] = {20.0f, 120.0f, 1000.0f, 2000.0f,
                                       4000.0f, 18000.0f, 20000.0f};

// The talkback attenuation default: single-precision 0x3F3504F4.
constexpr float kAttLevelDefault = 0.70710683f;

bool IsStereoAliasOfInput(uint32_t section, uint32_t parameter) {
  return section == kInput && (parameter == kInputIsStereoPair || parameter == kOddIsMidOrLeft ||
                               parameter == kStereoMode || parameter == kStereoWidth);
}

bool IsStereoAliasOfMixInput(uint32_t parameter) {
  return parameter == kInputBalance || parameter == kInputWidth ||
         parameter == kInputBalanceWidthPref;
}

// A key marks the Value stored in configurations; an undo name is the
// localised text of its English key.
template <class V>
V* Setup(V* value, const char* key, const char* undoName) {
  if (key) {
    value->SetItemKey(UString(key, UString::kASCII));
    value->SetStored(true);
  }
  if (undoName) value->SetUndoName(Orvanta::GetLocalizedString(undoName));
  return value;
}

}  // namespace

DeviceFX::DeviceFX(DeviceInfo info, uint32_t inputs, uint32_t mixes, uint32_t outputs)
    : Device(std::move(info)) {
  fInputCount = inputs < kMaxInputs ? inputs : kMaxInputs;
  fMixCount = mixes < kMaxMixes ? mixes : kMaxMixes;
  fOutputCount = outputs < kMaxOutputs ? outputs : kMaxOutputs;
  fCopySource = kNoMix;
  for (auto& row : fCopyBuffer)
    for (float& f : row) f = 0.0f;
  for (float& f : fCopyBusBuffer) f = 0.0f;
  for (Value*& slot : fTable) slot = nullptr;
}

DeviceFX::~DeviceFX() {
  for (uint32_t c = 0; c < kMaxInputs; ++c) {
    if (auto* mux = static_cast<ValueMultiplexor*>(InputSlot(c, kInput, kInputTrimMultiplexor)))
      mux->ClearSources();
  }
  ForAllValues(kDeleteValue);
}

// ---- entry indexes ----

int DeviceFX::InputEntry(uint32_t section, uint32_t parameter) {
  switch (section) {
    case kInput: return parameter < 30 ? kInputSection0[parameter] : -1;
    case kEQ: return parameter == kEQEnable ? kInputSection1 : -1;
    case kDynamics: return parameter == kDynamicsEnable ? kInputDynamics : -1;
    case kComp: return parameter >= 1 && parameter <= 13 ? kInputComp + int(parameter) - 1 : -1;
    case kLeveler: return parameter >= 1 && parameter <= 5 ? kInputLeveler + int(parameter) - 1 : -1;
    case kRevSend: return parameter >= 1 && parameter <= 3 ? kInputRevSend + int(parameter) - 1 : -1;
    default:
      if (section >= kEQ_HPF && section <= kEQ_LPF && parameter >= 1 && parameter <= 5)
        return kInputBands + int(section - kEQ_HPF) * 5 + int(parameter) - 1;
      return -1;
  }
}

int DeviceFX::MixInputEntry(uint32_t parameter) {
  if (parameter < 1 || parameter > 11) return -1;
  if (parameter == kChannelDisplayedFader) return kInputFader - 1;
  return parameter < kChannelDisplayedFader ? int(parameter) - 1 : int(parameter) - 2;
}

int DeviceFX::BusEntry(uint32_t section, uint32_t parameter) {
  if (section == kMix && parameter >= 1 && parameter <= 10) return int(parameter) - 1;
  if (section == BusSection::kRevSendReturn && parameter >= 1 && parameter <= 3)
    return 10 + int(parameter) - 1;
  return -1;
}

int DeviceFX::OutputEntry(uint32_t section, uint32_t parameter) {
  switch (section) {
    case kOutput: return parameter >= 1 && parameter <= 13 ? int(parameter) - 1 : -1;
    case kEQ: return parameter == kEQEnable ? kOutputSection1 : -1;
    case kDynamics: return parameter == kDynamicsEnable ? kOutputDynamics : -1;
    case kComp: return parameter >= 1 && parameter <= 13 ? kOutputComp + int(parameter) - 1 : -1;
    case kLeveler: return parameter >= 1 && parameter <= 5 ? kOutputLeveler + int(parameter) - 1 : -1;
    case OutputSection::kRevSendReturn:
      return parameter >= 1 && parameter <= 3 ? kOutputRevSend + int(parameter) - 1 : -1;
    case kMaster: return parameter >= 1 && parameter <= 3 ? kOutputMaster + int(parameter) - 1 : -1;
    default:
      if (section >= kEQ_HPF && section <= kEQ_LPF && parameter >= 1 && parameter <= 5)
        return kOutputBands + int(section - kEQ_HPF) * 5 + int(parameter) - 1;
      return -1;
  }
}

int DeviceFX::DeviceEntry(uint32_t parameter) {
  return parameter < 33 ? kDeviceParams[parameter] : -1;
}

// ---- slots (used by the builder; the arguments are known to be accepted) ----

Value*& DeviceFX::InputSlot(uint32_t channel, uint32_t section, uint32_t parameter) {
  return fTable[kInputBlock + channel * kInputEntries + uint32_t(InputEntry(section, parameter))];
}
Value*& DeviceFX::MixInputSlot(uint32_t mix, uint32_t input, uint32_t parameter) {
  return fTable[kMixBlock + mix * kMixEntries + kBusEntries + input * kMixInputEntries +
                uint32_t(MixInputEntry(parameter))];
}
Value*& DeviceFX::BusSlot(uint32_t mix, uint32_t section, uint32_t parameter) {
  return fTable[kMixBlock + mix * kMixEntries + uint32_t(BusEntry(section, parameter))];
}
Value*& DeviceFX::OutputSlot(uint32_t output, uint32_t section, uint32_t parameter) {
  return fTable[kOutputBlock + output * kOutputEntries +
                uint32_t(OutputEntry(section, parameter))];
}
Value*& DeviceFX::DeviceSlot(uint32_t parameter) {
  return fTable[kDeviceBlock + uint32_t(DeviceEntry(parameter))];
}
Value*& DeviceFX::ReverbSlot(uint32_t parameter) {
  return fTable[kReverbBlock + parameter - 1];
}

// ---- lookups ----

Value* DeviceFX::GetInputValue(uint32_t channel, uint32_t section, uint32_t parameter) {
  if (channel >= fInputCount) return nullptr;
  const int entry = InputEntry(section, parameter);
  if (entry < 0) return nullptr;
  if (!IsEven(channel) && IsStereoAliasOfInput(section, parameter)) --channel;
  return fTable[kInputBlock + channel * kInputEntries + uint32_t(entry)];
}

Value* DeviceFX::GetInputStripValue(uint32_t strip, uint32_t section, uint32_t parameter,
                                    uint32_t side) {
  if (side > 1 || !fCoreDevice) return nullptr;
  const uint32_t channel = side == 0 ? InputStripChannel(strip) : InputStripPartnerChannel(strip);
  if (channel == kNone || channel >= fInputCount) return nullptr;
  return GetInputValue(channel, section, parameter);
}

bool DeviceFX::CurrentSampleRate(float* rate) {
  Value* value = GetDeviceValue(kSampleRate);
  if (!value) return false;
  *rate = value->GetPositionFromHardware();
  return true;
}

uint32_t DeviceFX::MixCount() {
  float rate = 0.0f;
  if (CurrentSampleRate(&rate) && rate > 96000.0f) return 4;
  return fMixCount;
}

Value* DeviceFX::GetBusValue(uint32_t mix, uint32_t section, uint32_t parameter) {
  if (mix >= fMixCount) return nullptr;
  const int entry = BusEntry(section, parameter);
  if (entry < 0) return nullptr;
  return fTable[kMixBlock + mix * kMixEntries + uint32_t(entry)];
}

Value* DeviceFX::GetBusInputValue(uint32_t mix, uint32_t input, uint32_t parameter) {
  if (mix >= fMixCount || input >= fInputCount) return nullptr;
  const int entry = MixInputEntry(parameter);
  if (entry < 0) return nullptr;
  if (!IsEven(input) && IsStereoAliasOfMixInput(parameter)) --input;
  return fTable[kMixBlock + mix * kMixEntries + kBusEntries + input * kMixInputEntries +
                uint32_t(entry)];
}

Value* DeviceFX::GetOutputValue(uint32_t output, uint32_t section, uint32_t parameter) {
  if (output >= fOutputCount) return nullptr;
  const int entry = OutputEntry(section, parameter);
  if (entry < 0) return nullptr;
  return fTable[kOutputBlock + output * kOutputEntries + uint32_t(entry)];
}

Value* DeviceFX::GetReverbValue(uint32_t section, uint32_t parameter) {
  if (section != 0 || parameter < 1 || parameter > kReverbEntries) return nullptr;
  return fTable[kReverbBlock + parameter - 1];
}

Value* DeviceFX::GetDeviceValue(uint32_t parameter) {
  const int entry = DeviceEntry(parameter);
  return entry < 0 ? nullptr : fTable[kDeviceBlock + uint32_t(entry)];
}

// ---- capability answers ----

bool DeviceFX::OutputHasFeature(uint32_t, uint32_t bits) {
  return bits == 1 || bits == 2 || bits == 4;
}

bool DeviceFX::Supports(int code) { return code >= 0 && code <= 8; }

bool DeviceFX::FeatureAvailableNow(int) { return false; }

bool DeviceFX::SupportsFeatureAtRate(int code) {
  switch (code) {
    case 0:
    case 1:
    case 4:
    case 5: return FeatureAvailableNow(code);
    default: return Supports(code);
  }
}

bool DeviceFX::HasMeter(ParamID id) {
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  switch (KindOfParamID(id)) {
    case kInputProperty:
      if (channel >= fInputCount || section != kInput) return false;
      if (parameter == kInputLevelPre || parameter == kInputLevelPreRms)
        return ChannelHasMeter(channel, 0, false);
      if (parameter == kInputLevelPost || parameter == kInputLevelPostRms)
        return ChannelHasMeter(channel, 0, true);
      return false;
    case kBusInputProperty:
      return channel < fMixCount && section < fInputCount &&
             (parameter == kPostFaderLevelMeter || parameter == kPostFaderLevelMeterRms);
    case kBusProperty:
      return channel < fMixCount && section == kMix && parameter >= kBusLevelMeterL &&
             parameter <= kBusLevelMeterRRms;
    default: return false;
  }
}

bool DeviceFX::IsStereoParam(ParamID id) {
  if (!fCoreDevice) return false;
  switch (KindOfParamID(id)) {
    case kInputProperty: {
      const uint32_t channel = ChannelOfParamID(id);
      return channel < fInputCount && fCoreDevice->InputStripMap().IsStereoStrip(channel);
    }
    case kBusInputProperty: {
      const uint32_t input = SectionOfParamID(id);
      return input < fInputCount && IsStereoInputStrip(input);
    }
    default: return false;
  }
}

bool DeviceFX::IsPrimaryParam(ParamID id) {
  if (!IsStereoParam(id)) return true;
  const uint32_t kind = KindOfParamID(id);
  if (kind == kInputProperty) return IsEven(ChannelOfParamID(id));
  if (kind == kBusInputProperty) return IsEven(SectionOfParamID(id));
  return true;
}

void DeviceFX::ForAllValues(int operation) {
  for (Value*& slot : fTable) ValueOp(slot, operation);
}

// ---- the table builder ----

void DeviceFX::BuildValueTable() {
  for (uint32_t c = 0; c < fInputCount; ++c) BuildInput(c);
  for (uint32_t m = 0; m < fMixCount; ++m)
    for (uint32_t i = 0; i < fInputCount; ++i) BuildMixInput(m, i);
  for (uint32_t m = 0; m < fMixCount; ++m) BuildBus(m);
  for (uint32_t o = 0; o < fOutputCount; ++o) BuildOutput(o);
  BuildTalkback();
  BuildDeviceWide();
  BuildReverb();
  BuildLastDeviceWide();
}

void DeviceFX::BuildInput(uint32_t c) {
  const int ch = int(c);
  auto id = [c](uint32_t section, uint32_t p) { return BuildParamID(kInputProperty, c, section, p); };
  auto put = [this, c](uint32_t section, uint32_t p, Value* value) {
    InputSlot(c, section, p) = value;
    return value;
  };
  float minimum = 0.0f;
  float maximum = 0.0f;

  ValueTrimFX* trim = nullptr;
  if (ChannelHasFeature(c, 4)) {
    trim = Setup(new ValueTrimFX(this, id(kInput, kInputTrim), -1, -1, -1, -1), "Trim",
                 "Adjust Trim");
    GetTrimRange(c, &minimum, &maximum, false);
    trim->SetMinimum(minimum);
    trim->SetMaximum(maximum);
    put(kInput, kInputTrim, trim);
  }
  if (ChannelHasFeature(c, 0x40))
    put(kInput, kInputPad,
        Setup(new ValuePreemptive(this, id(kInput, kInputPad), 1, 8, 0, ch), "Pad", "Set Pad"));
  if (ChannelHasFeature(c, 0x20))
    put(kInput, kInputP4M10Level,
        Setup(new ValuePreemptive(this, id(kInput, kInputP4M10Level), 1, 8, 0, ch), "InputLevel",
              "Set Reference Level"));
  if (ChannelHasFeature(c, 0x80))
    put(kInput, kPhantom,
        Setup(new ValuePreemptive(this, id(kInput, kPhantom), -1, -1, -1, -1), "Phantom",
              "Set Phantom"));
  ValueTrimFX* instrumentTrim = nullptr;
  Value* instrumentMode = nullptr;
  if (ChannelHasFeature(c, 0x200)) {
    instrumentTrim = Setup(new ValueTrimFX(this, id(kInput, kInstrumentTrim), -1, -1, -1, -1),
                           "InstrumentTrim", "Adjust Instrument Trim");
    GetTrimRange(c, &minimum, &maximum, true);
    instrumentTrim->SetMinimum(minimum);
    instrumentTrim->SetMaximum(maximum);
    put(kInput, kInstrumentTrim, instrumentTrim);
  }
  if (ChannelHasFeature(c, 0x200))
    instrumentMode =
        put(kInput, kInstrumentMode, new ValuePreemptive(this, id(kInput, kInstrumentMode), -1, -1, -1, -1));
  auto* mux = new ValueMultiplexor(this, id(kInput, kInputTrimMultiplexor), 1, 2, 0, ch);
  mux->SetSources(trim, instrumentTrim, instrumentMode);
  put(kInput, kInputTrimMultiplexor, mux);

  put(kInput, kInputPhaseInv,
      Setup(new ValuePreemptive(this, id(kInput, kInputPhaseInv), 1, 0x1000, 0, ch), "PhaseInvert",
            "Set Phase"));
  put(kInput, kInputLongName,
      Setup(new ValueStringGetFromHW(this, id(kInput, kInputLongName), 1, 0x100, 0, ch),
            "ChannelName", "Edit Channel Name"))
      ->SetReadOnDemand(false);
  put(kInput, kInputDefaultName,
      new ValueStringGetFromHW(this, id(kInput, kInputDefaultName), -1, -1, -1, -1));
  put(kInput, kInputShort8CharName,
      new ValueStringGetFromHW(this, id(kInput, kInputShort8CharName), 1, 0x200, 0, ch));
  put(kInput, kInputShort4CharName,
      new ValueStringGetFromHW(this, id(kInput, kInputShort4CharName), 1, 0x400, 0, ch));
  put(kInput, kInputCategoryName,
      new ValueStringGetFromHW(this, id(kInput, kInputCategoryName), -1, -1, -1, -1));
  put(kInput, kInputIDName, new ValuePreemptive(this, id(kInput, kInputIDName), -1, -1, -1, -1))
      ->SetReadOnDemand(true);

  if (IsEven(c)) {
    put(kInput, kInputIsStereoPair,
        Setup(new ValuePreemptive(this, id(kInput, kInputIsStereoPair), -1, -1, -1, -1),
              "StereoPair", "Set Stereo Pair"));
    put(kInput, kOddIsMidOrLeft,
        Setup(new ValuePreemptive(this, id(kInput, kOddIsMidOrLeft), -1, -1, -1, -1), "StereoSwap",
              "Set Stereo Swap"));
    put(kInput, kStereoMode,
        Setup(new ValuePreemptive(this, id(kInput, kStereoMode), -1, -1, -1, -1), "StereoMode",
              "Set Stereo Mode"));
    put(kInput, kStereoWidth,
        Setup(new ValuePreemptive(this, id(kInput, kStereoWidth), -1, -1, -1, -1), "StereoWidth",
              "Set Stereo Width"))
        ->SetDefault(1.0f);
  }
  if (ChannelHasFeature(c, 1)) {
    put(kInput, kLimit,
        Setup(new ValuePreemptive(this, id(kInput, kLimit), -1, -1, -1, -1), "Limit", "Set Limit"));
    put(kInput, kLookahead,
        Setup(new ValuePreemptive(this, id(kInput, kLookahead), -1, -1, -1, -1), "Lookahead",
              "Set Lookahead"));
    put(kInput, kSoftClip,
        Setup(new ValuePreemptive(this, id(kInput, kSoftClip), -1, -1, -1, -1), "SoftClip",
              "Set Soft Clip"));
    put(kInput, kInputClipIndicator,
        new ValueLevelMeterFX(this, id(kInput, kInputClipIndicator), -1, -1, -1, -1));
  }
  for (uint32_t p : {uint32_t(kInputLevelPre), uint32_t(kInputLevelPost),
                     uint32_t(kInputLevelPreRms), uint32_t(kInputLevelPostRms)})
    put(kInput, p, new ValueLevelMeterFX(this, id(kInput, p), -1, -1, -1, -1));

  if (ChannelHasFeature(c, 0x1000)) {
    put(kEQ, kEQEnable,
        Setup(new ValuePreemptiveSimpleEffectsEnable(this, id(kEQ, kEQEnable), -1, -1, -1, -1),
              "EQEnable", "Set EQ Enable"));
    for (uint32_t band = 0; band < 7; ++band) BuildEQBand(kInputProperty, c, band);
  }
  if (ChannelHasFeature(c, 0x2000) || ChannelHasFeature(c, 0x4000))
    put(kDynamics, kDynamicsEnable,
        Setup(new ValuePreemptiveSimpleEffectsEnable(this, id(kDynamics, kDynamicsEnable), -1, -1,
                                                     -1, -1),
              "DynamicsEnable", "Set Dynamics Enable"));
  if (ChannelHasFeature(c, 0x2000)) BuildCompressor(kInputProperty, c);
  if (ChannelHasFeature(c, 0x4000)) BuildLeveler(kInputProperty, c);
  if (Supports(4)) {
    put(kRevSend, kReverbSend,
        Setup(new ValueReverbSendReturnFX(this, id(kRevSend, kReverbSend), -1, -1, -1, -1),
              "RevSend", "Set Reverb Send"));
    put(kRevSend, kReverbSendPan,
        Setup(new ValuePreemptiveScaler(this, id(kRevSend, kReverbSendPan), -1, -1, -1, -1, -1.0f,
                                        1.0f),
              "RevSendPan", "Set Reverb Send Pan"));
  }
}

Value*& DeviceFX::EffectsSlot(uint32_t kind, uint32_t channel, uint32_t section,
                              uint32_t parameter) {
  return kind == kInputProperty ? InputSlot(channel, section, parameter)
                                : OutputSlot(channel, section, parameter);
}

void DeviceFX::BuildEQBand(uint32_t kind, uint32_t channel, uint32_t band) {
  const uint32_t section = kEQ_HPF + band;
  auto id = [&](uint32_t p) { return BuildParamID(kind, channel, section, p); };
  Value* freq = Setup(new ValueFreq(this, id(kEQFreq), -1, -1, -1, -1), "EQFreq", "Set EQ Frequency");
  freq->SetDefault(kBandFrequencies[band]);
  EffectsSlot(kind, channel, section, kEQFreq) = freq;
  EffectsSlot(kind, channel, section, kEQBandEnabled) =
      Setup(new ValuePreemptive(this, id(kEQBandEnabled), -1, -1, -1, -1), "EQBandEnabled",
            "Set EQ Band Enable");
  EffectsSlot(kind, channel, section, kEQType) =
      Setup(new ValuePreemptive(this, id(kEQType), -1, -1, -1, -1), "EQType", "Set EQ Type");
  if (band >= 1 && band <= 5) {
    EffectsSlot(kind, channel, section, kEQGain) =
        Setup(new ValueGain(this, id(kEQGain), -1, -1, -1, -1), "EQGain", "Set EQ Gain");
    Value* q = Setup(new ValueQ(this, id(kEQQ), -1, -1, -1, -1), "EQQ", "Set EQ Q");
    q->SetDefault(1.0f);
    EffectsSlot(kind, channel, section, kEQQ) = q;
  }
}

void DeviceFX::BuildCompressor(uint32_t kind, uint32_t channel) {
  auto id = [&](uint32_t p) { return BuildParamID(kind, channel, kComp, p); };
  auto put = [&](uint32_t p, Value* value) {
    EffectsSlot(kind, channel, kComp, p) = value;
    return value;
  };
  put(kCompEnable, Setup(new ValuePreemptive(this, id(kCompEnable), -1, -1, -1, -1), "CompEnable",
                         "Set Compressor Enable"));
  put(kCompThresh, Setup(new ValueThreshold(this, id(kCompThresh), -1, -1, -1, -1), "CompThresh",
                         "Set Compressor Threshold"));
  put(kCompRatio, Setup(new ValueRatio(this, id(kCompRatio), -1, -1, -1, -1), "CompRatio",
                        "Set Compressor Ratio"))
      ->SetDefault(2.0f);
  put(kCompAttack, Setup(new ValueCompAttack(this, id(kCompAttack), -1, -1, -1, -1), "CompAttack",
                         "Set Compressor Attack"))
      ->SetDefault(10.0f);
  put(kCompRelease, Setup(new ValueCompRelease(this, id(kCompRelease), -1, -1, -1, -1),
                          "CompRelease", "Set Compressor Release"))
      ->SetDefault(500.0f);
  put(kCompTrim, Setup(new ValueCompTrim(this, id(kCompTrim), -1, -1, -1, -1), "CompTrim",
                       "Set Compressor Trim"));
  Value* knee = put(kCompKnee, Setup(new ValuePreemptiveScaler(this, id(kCompKnee), -1, -1, -1, -1,
                                                               0.0f, 24.0f),
                                     "CompKnee", "Set Compressor Knee"));
  knee->SetStringDisplay(new StringDisplayGain());
  put(kCompDetectorMode, Setup(new ValuePreemptive(this, id(kCompDetectorMode), -1, -1, -1, -1),
                               "CompDetectorMode", "Set Compressor Detector Mode"));
  for (uint32_t p : {uint32_t(kCompInputLevel), uint32_t(kCompOutputLevel), 11u, 12u,
                     uint32_t(kCompGainReduction)})
    put(p, new ValuePreemptive(this, id(p), -1, -1, -1, -1));
}

void DeviceFX::BuildLeveler(uint32_t kind, uint32_t channel) {
  auto id = [&](uint32_t p) { return BuildParamID(kind, channel, kLeveler, p); };
  auto put = [&](uint32_t p, Value* value) {
    EffectsSlot(kind, channel, kLeveler, p) = value;
    return value;
  };
  put(kLevelerEnable, Setup(new ValuePreemptive(this, id(kLevelerEnable), -1, -1, -1, -1),
                            "LevelerEnable", "Set Leveler Enable"));
  put(kLevelerMode, Setup(new ValuePreemptive(this, id(kLevelerMode), -1, -1, -1, -1),
                          "LevelerMode", "Set Leveler Mode"));
  put(kLevelerReduction,
      Setup(new ValuePreemptiveScaler(this, id(kLevelerReduction), -1, -1, -1, -1, 0.0f, 100.0f),
            "LevelerGainReduction", "Set Leveler Gain Reduction"))
      ->SetDefault(20.0f);
  put(kLevelerGain,
      Setup(new ValuePreemptiveScaler(this, id(kLevelerGain), -1, -1, -1, -1, 0.0f, 100.0f),
            "LevelerMakeupGain", "Set Leveler Makeup Gain"))
      ->SetDefault(20.0f);
  put(kLevelerGRLevel, new ValuePreemptive(this, id(kLevelerGRLevel), -1, -1, -1, -1));
}

void DeviceFX::BuildMixInput(uint32_t m, uint32_t i) {
  const int mix = int(m);
  const int in = int(i);
  auto id = [&](uint32_t p) { return BuildParamID(kBusInputProperty, m, i, p); };
  auto put = [&](uint32_t p, Value* value) { MixInputSlot(m, i, p) = value; };
  put(kInputSolo, Setup(new ValuePreemptive(this, id(kInputSolo), 1, 0x20, mix, in), "Solo", "Set Solo"));
  put(kInputMute, Setup(new ValuePreemptive(this, id(kInputMute), 1, 0x40, mix, in), "Mute", "Set Mute"));
  put(kInputPan, Setup(new ValuePreemptive(this, id(kInputPan), -1, -1, -1, -1), "Pan", "Adjust Pan"));
  put(kInputFader,
      Setup(new ValueFaderFX(this, id(kInputFader), 1, 0x80, mix, in), "Fader", "Move Fader"));
  if (IsEven(i)) {
    put(kInputBalance, Setup(new ValuePreemptive(this, id(kInputBalance), -1, -1, -1, -1),
                             "Balance", "Adjust Pan"));
    put(kInputWidth,
        Setup(new ValuePreemptive(this, id(kInputWidth), -1, -1, -1, -1), "Width", "Adjust Pan"));
    put(kInputBalanceWidthPref,
        Setup(new ValueBalWidthPrefFX(this, id(kInputBalanceWidthPref), -1, -1, -1, -1),
              "BalWidthPref", "Set Balance/Width Preference"));
  }
  put(kChannelDisplayedPan,
      Setup(new ValuePanFX(this, id(kChannelDisplayedPan), 1, 0x10, mix, in), nullptr, "Adjust Pan"));
  put(kPostFaderLevelMeter, new ValuePreemptive(this, id(kPostFaderLevelMeter), -1, -1, -1, -1));
  put(kPostFaderLevelMeterRms,
      new ValuePreemptive(this, id(kPostFaderLevelMeterRms), -1, -1, -1, -1));
}

void DeviceFX::BuildBus(uint32_t m) {
  const int mix = int(m);
  auto id = [&](uint32_t section, uint32_t p) { return BuildParamID(kBusProperty, m, section, p); };
  auto put = [&](uint32_t section, uint32_t p, Value* value) {
    BusSlot(m, section, p) = value;
    return value;
  };
  put(kMix, kBusAssign,
      Setup(new ValuePreemptive(this, id(kMix, kBusAssign), 2, 1, mix, 0), "BusAssign",
            "Set Bus Assign"))
      ->SetInitialValue(-1.0f);
  put(kMix, kBusFader,
      Setup(new ValueFaderFX(this, id(kMix, kBusFader), 2, 4, mix, 0), "BusFader", "Move Bus Fader"));
  put(kMix, kBusMute,
      Setup(new ValuePreemptive(this, id(kMix, kBusMute), 2, 2, mix, 0), "BusMute", "Set Bus Mute"));
  for (uint32_t p : {uint32_t(kBusLevelMeterL), uint32_t(kBusLevelMeterR),
                     uint32_t(kBusLevelMeterLRms), uint32_t(kBusLevelMeterRRms)})
    put(kMix, p, new ValueLevelMeterFX(this, id(kMix, p), -1, -1, -1, -1));
  put(kMix, kBusName,
      Setup(new ValueStringGetFromHW(this, id(kMix, kBusName), 2, 8, mix, 0), "BusName",
            "Edit Bus Name"));
  put(kMix, kBusNameDefault, new ValueStringGetFromHW(this, id(kMix, kBusNameDefault), -1, -1, -1, -1));
  put(kMix, kBusOutputName, new ValueStringGetFromHW(this, id(kMix, kBusOutputName), 2, 8, mix, 0));
  if (Supports(4)) {
    put(BusSection::kRevSendReturn, kReverbSend,
        Setup(new ValuePreemptive(this, id(BusSection::kRevSendReturn, kReverbSend), -1, -1, -1, -1),
              "RevSend", "Set Reverb Send"));
    put(BusSection::kRevSendReturn, kReverbReturn,
        Setup(new ValuePreemptive(this, id(BusSection::kRevSendReturn, kReverbReturn), -1, -1, -1,
                                  -1),
              "RevReturn", "Set Reverb Return"));
  }
}

void DeviceFX::BuildOutput(uint32_t o) {
  auto id = [&](uint32_t section, uint32_t p) { return BuildParamID(kOutputProperty, o, section, p); };
  auto put = [&](uint32_t section, uint32_t p, Value* value) {
    OutputSlot(o, section, p) = value;
    return value;
  };
  put(kOutput, kOutputLongName,
      new ValueStringGetFromHW(this, id(kOutput, kOutputLongName), -1, -1, -1, -1))
      ->SetReadOnDemand(false);
  put(kOutput, kOutputDefaultName,
      new ValueStringGetFromHW(this, id(kOutput, kOutputDefaultName), -1, -1, -1, -1));
  put(kOutput, kOutputShort8CharName,
      new ValueStringGetFromHW(this, id(kOutput, kOutputShort8CharName), -1, -1, -1, -1));
  put(kOutput, kOutputShort4CharName,
      new ValueStringGetFromHW(this, id(kOutput, kOutputShort4CharName), -1, -1, -1, -1));
  put(kOutput, kOutputName,
      Setup(new ValueStringGetFromHW(this, id(kOutput, kOutputName), -1, -1, -1, -1), "OutputName",
            "Edit Output Name"));
  put(kOutput, kOutputCategoryName,
      new ValueStringGetFromHW(this, id(kOutput, kOutputCategoryName), -1, -1, -1, -1));
  put(kOutput, kOutputIDName, new ValuePreemptive(this, id(kOutput, kOutputIDName), -1, -1, -1, -1))
      ->SetReadOnDemand(true);
  put(kOutput, kOutputAssignID,
      new ValuePreemptive(this, id(kOutput, kOutputAssignID), -1, -1, -1, -1))
      ->SetReadOnDemand(true);
  put(kOutput, 10,
      Setup(new ValuePreemptive(this, id(kOutput, 10), -1, -1, -1, -1), "OutputMute",
            "Set Output Mute"));
  put(kOutput, kOutputFader,
      Setup(new ValueFaderFX(this, id(kOutput, kOutputFader), -1, -1, -1, -1), "OutputFader",
            "Adjust Output Fader"));
  put(kOutput, kOutputLevel, new ValueLevelMeterFX(this, id(kOutput, kOutputLevel), -1, -1, -1, -1));
  put(kOutput, kOutputLevelRms,
      new ValueLevelMeterFX(this, id(kOutput, kOutputLevelRms), -1, -1, -1, -1));
  if (OutputHasFeature(o, 1)) {
    put(kEQ, kEQEnable,
        Setup(new ValuePreemptiveSimpleEffectsEnable(this, id(kEQ, kEQEnable), -1, -1, -1, -1),
              "EQEnable", "Set EQ Enable"));
    for (uint32_t band = 0; band < 7; ++band) BuildEQBand(kOutputProperty, o, band);
  }
  if (OutputHasFeature(o, 2) || OutputHasFeature(o, 4))
    put(kDynamics, kDynamicsEnable,
        Setup(new ValuePreemptiveSimpleEffectsEnable(this, id(kDynamics, kDynamicsEnable), -1, -1,
                                                     -1, -1),
              "DynamicsEnable", "Set Dynamics Enable"));
  if (OutputHasFeature(o, 2)) BuildCompressor(kOutputProperty, o);
  if (OutputHasFeature(o, 4)) BuildLeveler(kOutputProperty, o);
  if (Supports(4)) {
    put(OutputSection::kRevSendReturn, kReverbSend,
        Setup(new ValueReverbSendReturnFX(this, id(OutputSection::kRevSendReturn, kReverbSend), -1,
                                          -1, -1, -1),
              "RevSend", "Set Reverb Send"));
    put(OutputSection::kRevSendReturn, kReverbReturn,
        Setup(new ValueReverbSendReturnFX(this, id(OutputSection::kRevSendReturn, kReverbReturn),
                                          -1, -1, -1, -1),
              "RevReturn", "Set Reverb Return"));
  }
  put(kMaster, kMasterFaderEnable,
      Setup(new ValuePreemptive(this, id(kMaster, kMasterFaderEnable), -1, -1, -1, -1),
            "MasterFaderEnable", "Set Monitor Enable"));
  if (Supports(8)) {
    put(kMaster, kTalkbackOutput,
        Setup(new ValuePreemptive(this, id(kMaster, kTalkbackOutput), -1, -1, -1, -1), "TBOutput",
              "Enable Talkback Output"));
    put(kMaster, kListenbackOutput,
        Setup(new ValuePreemptive(this, id(kMaster, kListenbackOutput), -1, -1, -1, -1), "LBOutput",
              "Enable Listenback Output"));
  }
}

void DeviceFX::BuildTalkback() {
  if (!Supports(8)) return;
  auto id = [](uint32_t p) { return BuildParamID(kTalkbackProperty, 0, 0, p); };
  auto put = [&](uint32_t p, Value* value) {
    DeviceSlot(p) = value;
    return value;
  };
  put(kTalkbackEnable, new ValuePreemptive(this, id(kTalkbackEnable), 2, 0x80, 0, 0));
  put(kListenbackEnable, new ValuePreemptive(this, id(kListenbackEnable), 2, 0x100, 0, 0));
  put(kTalkbackLink,
      Setup(new ValuePreemptive(this, id(kTalkbackLink), 2, 0x200, 0, 0), "TBLink", nullptr));
  put(kTalkbackInput, Setup(new ValuePreemptive(this, id(kTalkbackInput), -1, -1, -1, -1),
                            "TBInput", "Set Talkback Input"));
  put(kListenbackInput, Setup(new ValuePreemptive(this, id(kListenbackInput), -1, -1, -1, -1),
                              "LBInput", "Set Listenback Input"));
  put(kTalkbackAttLevel, Setup(new ValuePreemptive(this, id(kTalkbackAttLevel), -1, -1, -1, -1),
                               "TBAttLevel", "Set Talkback Att. Level"))
      ->SetDefault(kAttLevelDefault);
  put(kListenbackAttLevel, Setup(new ValuePreemptive(this, id(kListenbackAttLevel), -1, -1, -1, -1),
                                 "LBAttLevel", "Set Listenback Att. Level"))
      ->SetDefault(kAttLevelDefault);
}

void DeviceFX::BuildDeviceWide() {
  auto id = [](uint32_t p) { return BuildParamID(kDeviceProperty, 0, 0, p); };
  auto put = [&](uint32_t p, Value* value) {
    DeviceSlot(p) = value;
    return value;
  };
  auto plain = [&](uint32_t p) { return put(p, new ValuePreemptive(this, id(p), -1, -1, -1, -1)); };
  plain(kActiveBus);
  plain(kActiveIOID);
  plain(kPeakHoldTime);
  plain(kSampleRate);
  if (Supports(12)) plain(6);
  plain(kFirstIDWInactiveEffects)->SetInitialValue(65535.0f);
  plain(kDSPResourcePercent);
  put(kMonitorLevel, Setup(new ValueFaderFX(this, id(kMonitorLevel), -1, -1, -1, -1),
                           "MonitorLevel", "Set Monitor Level"));
  if (!Supports(6)) {
    put(kScopeLHostInID, Setup(new ValuePreemptive(this, id(kScopeLHostInID), -1, -1, -1, -1),
                               "ScopeLHostInID", "Set Scope Input"));
    put(kScopeRHostInID, Setup(new ValuePreemptive(this, id(kScopeRHostInID), -1, -1, -1, -1),
                               "ScopeRHostInID", "Set Scope Input"));
  }
  if (Supports(11)) {
    put(kSineFreq, Setup(new ValueFreq(this, id(kSineFreq), -1, -1, -1, -1), "SineFreq",
                         "Set Sine Frequency"))
        ->SetDefault(440.0f);
    struct Noise {
      uint32_t fParameter;
      const char* fKey;
      const char* fUndoName;
    };
    for (const Noise& n : {Noise{kSineAmp, "SineAmp", "Set Sine Amplitude"},
                           Noise{kWhiteAmp, "WhiteAmp", "Set White Noise Amplitude"},
                           Noise{kPinkAmp, "PinkAmp", "Set Pink Noise Amplitude"}}) {
      put(n.fParameter, Setup(new ValuePreemptiveScaler(this, id(n.fParameter), -1, -1, -1, -1,
                                                        -144.0f, 0.0f),
                              n.fKey, n.fUndoName))
          ->SetStringDisplay(new StringDisplayGain());
    }
  }
}

void DeviceFX::BuildReverb() {
  if (!Supports(4)) return;
  auto id = [](uint32_t p) { return BuildParamID(kReverbProperty, 0, 0, p); };
  auto put = [&](uint32_t p, Value* value, float defaultValue) {
    ReverbSlot(p) = value;
    value->SetDefault(defaultValue);
  };
  put(kReverbEnable, Setup(new ValuePreemptive(this, id(kReverbEnable), -1, -1, -1, -1), "RevEnable",
                           "Set Reverb Enable"), 0.0f);
  put(kReverbSplitPoint, Setup(new ValuePreemptive(this, id(kReverbSplitPoint), -1, -1, -1, -1),
                               "RevSplitPoint", "Set Reverb Split Point"), 0.0f);
  put(kReverbTime, Setup(new ValueReverbPrimaryTime(this, id(kReverbTime), -1, -1, -1, -1),
                         "RevTime", "Set Reverb Time"), 500.0f);
  put(kReverbPredelay,
      Setup(new ValuePreemptiveScalerTime(this, id(kReverbPredelay), -1, -1, -1, -1, 0.0f, 100.0f),
            "RevPreDelay", "Set Reverb Pre-Delay"), 0.0f);
  put(kReverbCutFreq,
      Setup(new ValuePreemptiveScalerFreq(this, id(kReverbCutFreq), -1, -1, -1, -1, 1000.0f,
                                          20000.0f),
            "RevCutFreq", "Set Reverb Cut Frequency"), 16000.0f);
  put(kReverbCutLevel,
      Setup(new ValuePreemptiveScalerGain(this, id(kReverbCutLevel), -1, -1, -1, -1, -40.0f, 0.0f),
            "RevCutLevel", "Set Reverb Cut Level"), 0.0f);
  put(kReverbRefsSet, Setup(new ValuePreemptive(this, id(kReverbRefsSet), -1, -1, -1, -1),
                            "RevRefsSet", "Set Reverb Reflections Set"), 0.0f);
  put(kReverbRefsSize,
      Setup(new ValueReverbReflectionsSize(this, id(kReverbRefsSize), -1, -1, -1, -1, 50.0f, 400.0f),
            "RevRefsSize", "Set Reverb Reflections Size"), 100.0f);
  put(kReverbRefsLevel,
      Setup(new ValuePreemptiveScalerLinearGain(this, id(kReverbRefsLevel), -1, -1, -1, -1, 0.0f,
                                                1.0f),
            "RevRefsLevel", "Set Reverb Reflections Level"), 1.0f);
  put(kReverbLoMult, Setup(new ValueReverbTime(this, id(kReverbLoMult), -1, -1, -1, -1),
                           "RevTimeLo", "Set Reverb Time"), 100.0f);
  put(kReverbMidMult, Setup(new ValueReverbTime(this, id(kReverbMidMult), -1, -1, -1, -1),
                            "RevTimeMid", "Set Reverb Time"), 50.0f);
  put(kReverbHiMult, Setup(new ValueReverbTime(this, id(kReverbHiMult), -1, -1, -1, -1),
                           "RevTimeHi", "Set Reverb Time"), 25.0f);
  put(kReverbLoFreq,
      Setup(new ValueReverbCrossover(this, id(kReverbLoFreq), -1, -1, -1, -1, 100.0f, 20000.0f),
            "RevFreqLo", "Set Reverb Frequency"), 500.0f);
  put(kReverbHiFreq,
      Setup(new ValueReverbCrossover(this, id(kReverbHiFreq), -1, -1, -1, -1, 1000.0f, 20000.0f),
            "RevFreqHi", "Set Reverb Frequency"), 2000.0f);
  put(kReverbWidth,
      Setup(new ValuePreemptiveScalerWidthInverting(this, id(kReverbWidth), -1, -1, -1, -1, -1.0f,
                                                    1.0f),
            "RevWidth", "Set Reverb Width"), 1.0f);
}

void DeviceFX::BuildLastDeviceWide() {
  for (uint32_t p : {uint32_t(kFirmwareVersion), uint32_t(kHardwareSerialNumber),
                     uint32_t(kDriverVersion), uint32_t(kRevtrackChangelist)})
    DeviceSlot(p) = new ValuePreemptive(this, BuildParamID(kDeviceProperty, 0, 0, p), -1, -1, -1, -1);
}

void DeviceFX::ReadMeterBlock(MeterBlockRecord& record) {
  CoreDevice* core = GetCoreDevice();
  if (!core) return;
  // The model's record and the core device's block have the same wire
  // layout: a count, then the two 192-byte areas.
  static_assert(sizeof(MeterBlockRecord) == sizeof(AnalysisSampleBlock));
  AnalysisSampleBlock block{};
  block.fCount = record.fCount;
  std::memcpy(block.fFirst, record.fBlocks[0], sizeof block.fFirst);
  std::memcpy(block.fSecond, record.fBlocks[1], sizeof block.fSecond);
  core->ReadAnalysisSamples(&block);
  record.fCount = block.fCount;
  std::memcpy(record.fBlocks[0], block.fFirst, sizeof block.fFirst);
  std::memcpy(record.fBlocks[1], block.fSecond, sizeof block.fSecond);
}
