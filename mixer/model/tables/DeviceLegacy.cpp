#include "mixer/model/tables/DeviceLegacy.h"

#include <map>
#include <string>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/model/fx/ValuePreemptive.h"
#include "mixer/model/fx/ValueSimpleConst.h"
#include "mixer/model/legacy/ValueLegacyBusAssign.h"
#include "mixer/model/legacy/ValueLegacyFader.h"
#include "mixer/model/legacy/ValueLegacyLevelMeter.h"
#include "mixer/model/legacy/ValuePanLegacy.h"
#include "mixer/model/legacy/ValueTimerScaler.h"
#include "mixer/model/values/ValueString.h"
#include "mixer/model/values/ValueStringGetFromHW.h"
#include "mixer/model/values/ValueTimer.h"

namespace {

// Input section 0, parameter -> slot; -1 where the record has none.
constexpr int kInputSlotOf[30] = {-1, 0,  1,  3,  4,  5,  6,  15, 8,  9,
                                  10, 11, 12, 13, 14, -1, -1, -1, -1, -1,
                                  -1, 7,  -1, 2,  -1, -1, -1, -1, -1, 16};

// Device parameter (kinds 5 and 6 alike) -> slot.
constexpr int kDeviceSlotOf[29] = {-1, 0,  -1, 1,  2,  4,  -1, 3,  -1, -1,
                                   5,  6,  7,  8,  9,  10, 18, 19, -1, -1,
                                   -1, -1, 11, 12, 13, 14, 15, 16, 17};

// The range and default of the talkback and listenback attenuation.
constexpr float kAttLevelMinimum = 1.0f;
constexpr float kAttLevelMaximum = 128.0f;
constexpr float kAttLevelDefault = 128.0f;
// The range of the mix-input pan, balance and width (centre 64).
constexpr float kPanMaximum = 128.0f;

constexpr int kUnmapped = -1;

bool IsOddAliasOfMixInput(uint32_t parameter) {
  return parameter == kInputBalance || parameter == kInputWidth ||
         parameter == kInputBalanceWidthPref;
}

// The host input a scope selector's position names: NaN, negatives and
// numbers past the 32-bit range, whose plain conversion would be undefined,
// name none (the largest number, beyond every host-input list).
uint32_t HostInputOfPosition(float position) {
  if (!(position >= 0.0f) || position >= 4294967296.0f) return 0xFFFFFFFFu;
  return uint32_t(position);
}

}  // namespace

// A Value with a key is stored in configurations; an undo name is the
// localised text of its English words, looked up once per text while the
// table is built.
class DeviceLegacy::Labeller {
 public:
  template <class V>
  V* operator()(V* value, const char* key, const char* undoName) {
    if (key) {
      value->SetItemKey(UString(key, UString::kASCII));
      value->SetStored(true);
    }
    if (undoName) value->SetUndoName(Localised(undoName));
    return value;
  }

 private:
  const UString& Localised(const char* english) {
    auto it = fTexts.find(english);
    if (it == fTexts.end()) it = fTexts.emplace(english, Orvanta::GetLocalizedString(english)).first;
    return it->second;
  }
  std::map<std::string, UString> fTexts;
};

DeviceLegacy::DeviceLegacy(DeviceInfo info, uint32_t inputs, uint32_t buses, uint32_t outputs,
                           uint32_t hostInputs)
    : Device(std::move(info)), fTable(kTableSize, nullptr) {
  fInputCount = inputs < kMaxInputs ? inputs : kMaxInputs;
  fMixCount = buses < kMaxBuses ? buses : kMaxBuses;
  fOutputCount = outputs < kMaxOutputs ? outputs : kMaxOutputs;
  fHostInputCount = hostInputs < kMaxHostInputs ? hostInputs : kMaxHostInputs;
  ForAllValues(kClearSlot);
}

DeviceLegacy::~DeviceLegacy() { ForAllValues(kDeleteValue); }

// ---- slot maps ----

int DeviceLegacy::InputSlotOf(uint32_t parameter) {
  return parameter < 30 ? kInputSlotOf[parameter] : -1;
}

int DeviceLegacy::BusSlotOf(uint32_t parameter) {
  if (parameter >= kBusAssign && parameter <= kBusLevelMeterR) return int(parameter) - 1;
  if (parameter >= kBusName && parameter <= kBusOutputName) return int(parameter) - 3;
  return -1;
}

int DeviceLegacy::MixInputSlotOf(uint32_t parameter) {
  if (parameter >= kInputSolo && parameter <= kPostFaderLevelMeter) return int(parameter) - 1;
  if (parameter == kMixInputModelParam) return 10;
  return -1;
}

int DeviceLegacy::OutputSlotOf(uint32_t section, uint32_t parameter) {
  if (section == kOutput) {
    if (parameter >= kOutputName && parameter <= kOutputAssignID) return int(parameter) - 5;
    if (parameter == kOutputLevel) return 4;
    return -1;
  }
  if (section == kMaster) {
    if (parameter == kTalkbackOutput) return 5;
    if (parameter == kListenbackOutput) return 6;
  }
  return -1;
}

int DeviceLegacy::DeviceSlotOf(uint32_t parameter) {
  return parameter < 29 ? kDeviceSlotOf[parameter] : -1;
}

// ---- slots (the builders pass parameters that have one) ----

Value*& DeviceLegacy::InputSlot(uint32_t channel, uint32_t parameter) {
  return fTable[kInputBlock + channel * kInputSlots + uint32_t(InputSlotOf(parameter))];
}
Value*& DeviceLegacy::BusSlot(uint32_t bus, uint32_t parameter) {
  return fTable[kMixBlock + bus * kBusRecordSlots + uint32_t(BusSlotOf(parameter))];
}
Value*& DeviceLegacy::MixInputSlot(uint32_t bus, uint32_t input, uint32_t parameter) {
  return fTable[kMixBlock + bus * kBusRecordSlots + kBusSlots + input * kMixInputSlots +
                uint32_t(MixInputSlotOf(parameter))];
}
Value*& DeviceLegacy::OutputSlot(uint32_t output, uint32_t section, uint32_t parameter) {
  return fTable[kOutputBlock + output * kOutputSlots + uint32_t(OutputSlotOf(section, parameter))];
}
Value*& DeviceLegacy::HostInputSlot(uint32_t host) { return fTable[kHostInputBlock + host]; }
Value*& DeviceLegacy::DeviceSlot(uint32_t parameter) {
  return fTable[kDeviceBlock + uint32_t(DeviceSlotOf(parameter))];
}

// ---- lookups ----

Value* DeviceLegacy::GetInputValue(uint32_t channel, uint32_t section, uint32_t parameter) {
  if (section != kInput || channel >= fInputCount) return nullptr;
  const int slot = InputSlotOf(parameter);
  if (slot < 0) return nullptr;
  // The stereo-pair switch of the even channel serves the odd one after it.
  if (parameter == kInputIsStereoPair && !IsEven(channel)) --channel;
  return fTable[kInputBlock + channel * kInputSlots + uint32_t(slot)];
}

Value* DeviceLegacy::GetInputStripValue(uint32_t strip, uint32_t section, uint32_t parameter,
                                        uint32_t side) {
  if (side > 1 || !fCoreDevice) return nullptr;
  const uint32_t channel = side == 0 ? InputStripChannel(strip) : InputStripPartnerChannel(strip);
  if (channel == kNone || channel >= fInputCount) return nullptr;
  return GetInputValue(channel, section, parameter);
}

bool DeviceLegacy::MixesFollowOutputStrips() const {
  const int32_t type = fDeviceInfo.fDeviceType;
  return type == 10 || type == 11 || type == 19;
}

uint32_t DeviceLegacy::MixCount() {
  if (!MixesFollowOutputStrips()) return 4;
  return fCoreDevice ? fCoreDevice->OutputStripMap().VisibleStripCount() : 0;
}

uint32_t DeviceLegacy::BusToMix(uint32_t bus) {
  if (!MixesFollowOutputStrips()) return bus;
  // Without a core device there are no output strips, so no bus has a mix
  // of its own.
  if (!fCoreDevice) return 0;
  const ChannelStripMap& outputs = fCoreDevice->OutputStripMap();
  if (bus >= outputs.VisibleStripCount()) return 0;
  return outputs.FirstChannelOfStrip(bus) / 2;
}

uint32_t DeviceLegacy::MixToBus(uint32_t mix) {
  if (!MixesFollowOutputStrips()) return mix;
  return OutputStripOfChannel(2 * mix);
}

Value* DeviceLegacy::GetBusValue(uint32_t bus, uint32_t section, uint32_t parameter) {
  if (bus >= fMixCount || section != kMix) return nullptr;
  const int slot = BusSlotOf(parameter);
  if (slot < 0) return nullptr;
  return fTable[kMixBlock + bus * kBusRecordSlots + uint32_t(slot)];
}

Value* DeviceLegacy::GetBusInputValue(uint32_t bus, uint32_t input, uint32_t parameter) {
  if (bus >= fMixCount || input >= fInputCount) return nullptr;
  const int slot = MixInputSlotOf(parameter);
  if (slot < 0) return nullptr;
  if (!IsEven(input) && IsOddAliasOfMixInput(parameter)) --input;
  return fTable[kMixBlock + bus * kBusRecordSlots + kBusSlots + input * kMixInputSlots +
                uint32_t(slot)];
}

Value* DeviceLegacy::GetOutputValue(uint32_t output, uint32_t section, uint32_t parameter) {
  if (output >= fOutputCount) return nullptr;
  const int slot = OutputSlotOf(section, parameter);
  if (slot < 0) return nullptr;
  return fTable[kOutputBlock + output * kOutputSlots + uint32_t(slot)];
}

Value* DeviceLegacy::GetHostInputValue(uint32_t host, uint32_t section, uint32_t parameter) {
  if (host >= fHostInputCount || section != kHostInput || parameter != kHostInputNameParam)
    return nullptr;
  return fTable[kHostInputBlock + host];
}

Value* DeviceLegacy::GetDeviceValue(uint32_t parameter) {
  const int slot = DeviceSlotOf(parameter);
  return slot < 0 ? nullptr : fTable[kDeviceBlock + uint32_t(slot)];
}

bool DeviceLegacy::Supports(int code) { return code == 8 || code == 16; }

void DeviceLegacy::ForAllValues(int operation) {
  // Inputs, mixes and outputs at full capacity, then the model's host
  // inputs, then the device table.
  for (uint32_t n = kInputBlock; n < kHostInputBlock; ++n) ValueOp(fTable[n], operation);
  for (uint32_t h = 0; h < fHostInputCount; ++h) ValueOp(fTable[kHostInputBlock + h], operation);
  for (uint32_t n = kDeviceBlock; n < kTableSize; ++n) ValueOp(fTable[n], operation);
}

void DeviceLegacy::CreateTrimValue(uint32_t) {}

void DeviceLegacy::InstallTrim(uint32_t channel, Value* trim) {
  Labeller()(trim, "Trim", "Adjust Trim");
  Value*& slot = InputSlot(channel, kInputTrim);
  delete slot;  // a factory run twice must not leak the first trim
  slot = trim;
}

void DeviceLegacy::AddInputPrePostValue() {
  Value*& slot = DeviceSlot(kInputPrePost);
  delete slot;
  slot = new ValueTimer(this, BuildParamID(kDeviceProperty, 0, 0, kInputPrePost), kUnmapped,
                        kUnmapped, kUnmapped, kUnmapped);
}

void DeviceLegacy::AddHWFollowsConsoleValue() {
  Value*& slot = DeviceSlot(kHWFollowsConsole);
  delete slot;
  slot = new Value(this, BuildParamID(kDeviceProperty, 0, 0, kHWFollowsConsole), kUnmapped,
                   kUnmapped, kUnmapped, kUnmapped);
}

void DeviceLegacy::ScopeInputValuesFromHostInputs(Value** left, Value** right) {
  struct Side {
    uint32_t fSelector;
    Value** fOut;
  };
  for (const Side& side : {Side{kScopeLHostInID, left}, Side{kScopeRHostInID, right}}) {
    Value* selector = GetDeviceValue(side.fSelector);
    if (!selector || !side.fOut) continue;
    const uint32_t host = HostInputOfPosition(selector->GetPositionFromHardware());
    if (host < HostInputStripCount())
      *side.fOut = GetValue(kHostInputProperty, host, kHostInput, kHostInputNameParam);
  }
}

// ---- the table builder ----

void DeviceLegacy::BuildValueTable() {
  Labeller label;
  for (uint32_t i = 0; i < fInputCount; ++i) BuildInput(label, i);
  for (uint32_t b = 0; b < fMixCount; ++b)
    for (uint32_t i = 0; i < fInputCount; ++i) BuildMixInput(label, b, i);
  for (uint32_t b = 0; b < fMixCount; ++b) BuildBus(label, b);
  for (uint32_t o = 0; o < fOutputCount; ++o) BuildOutput(label, o);
  for (uint32_t h = 0; h < fHostInputCount; ++h)
    HostInputSlot(h) = new ValueString(
        this, BuildParamID(kHostInputProperty, h, kHostInput, kHostInputNameParam), kUnmapped,
        kUnmapped, kUnmapped, kUnmapped);
  BuildDeviceTable(label);
}

void DeviceLegacy::BuildInput(Labeller& label, uint32_t i) {
  const int ch = int(i);
  auto id = [i](uint32_t p) { return BuildParamID(kInputProperty, i, kInput, p); };
  auto put = [this, i](uint32_t p, Value* value) { InputSlot(i, p) = value; };
  auto text = [&](uint32_t p, int bit) {
    return new ValueStringGetFromHW(this, id(p), bit ? 1 : kUnmapped, bit ? bit : kUnmapped,
                                    bit ? 0 : kUnmapped, bit ? ch : kUnmapped);
  };

  put(kInputLongName, label(text(kInputLongName, 0x100), "ChannelName", "Edit Channel Name"));
  put(kInputDefaultName, text(kInputDefaultName, 0));
  put(kInputShort8CharName, text(kInputShort8CharName, 0x200));
  put(kInputShort4CharName, text(kInputShort4CharName, 0x400));
  put(kInputCategoryName, text(kInputCategoryName, 0));
  Value* idName = new Value(this, id(kInputIDName), kUnmapped, kUnmapped, kUnmapped, kUnmapped);
  idName->SetReadOnDemand(true);
  put(kInputIDName, idName);
  if (IsEven(i))
    put(kInputIsStereoPair,
        label(new ValueTimer(this, id(kInputIsStereoPair), kUnmapped, kUnmapped, kUnmapped,
                             kUnmapped),
              "StereoPair", "Set Stereo Pair"));

  if (ChannelHasFeature(i, 2))
    put(kInputMuteParam, label(new Value(this, id(kInputMuteParam), kUnmapped, kUnmapped,
                                         kUnmapped, kUnmapped),
                               "InputMute", "Set Input Mute"));
  if (ChannelHasFeature(i, 64))
    put(kInputPad, label(new ValueTimer(this, id(kInputPad), 1, 8, 0, ch), "Pad", "Set Pad"));
  if (ChannelHasFeature(i, 128))
    put(kPhantom, label(new ValueTimer(this, id(kPhantom), kUnmapped, kUnmapped, kUnmapped,
                                       kUnmapped),
                        "Phantom", "Set Phantom"));
  if (ChannelHasFeature(i, 4)) CreateTrimValue(i);
  if (ChannelHasFeature(i, 8))
    put(kInputPhaseInv,
        label(new ValueTimer(this, id(kInputPhaseInv), 1, 8, 0, ch), "PhaseInvert", "Set Phase"));
  if (ChannelHasFeature(i, 16))
    put(kInputBoost, label(new ValueTimer(this, id(kInputBoost), 1, 4, 0, ch), "Boost", "Set Boost"));
  if (ChannelHasFeature(i, 32))
    put(kInputP4M10Level, label(new ValueTimer(this, id(kInputP4M10Level), 1, 8, 0, ch),
                                "InputLevel", "Set Reference Level"));
  if (ChannelHasFeature(i, 512))
    put(kInstrumentMode, new ValuePreemptive(this, id(kInstrumentMode), kUnmapped, kUnmapped,
                                             kUnmapped, kUnmapped));
}

void DeviceLegacy::BuildMixInput(Labeller& label, uint32_t b, uint32_t i) {
  const int bus = int(b);
  const int in = int(i);
  auto id = [b, i](uint32_t p) { return BuildParamID(kBusInputProperty, b, i, p); };
  auto put = [this, b, i](uint32_t p, Value* value) { MixInputSlot(b, i, p) = value; };
  auto scaler = [&](uint32_t p) {
    return new ValueTimerScaler(this, id(p), kUnmapped, kUnmapped, kUnmapped, kUnmapped, 0.0f,
                                kPanMaximum);
  };

  put(kInputSolo, label(new ValueTimer(this, id(kInputSolo), 1, 0x20, bus, in), "Solo", "Set Solo"));
  put(kInputMute, label(new ValueTimer(this, id(kInputMute), 1, 0x40, bus, in), "Mute", "Set Mute"));
  put(kInputPan, label(scaler(kInputPan), "Pan", "Adjust Pan"));
  put(kInputFader, label(new ValueLegacyFader(this, id(kInputFader), kUnmapped, kUnmapped,
                                              kUnmapped, kUnmapped),
                         "Fader", "Move Fader"));
  if (IsEven(i)) {
    put(kInputBalance, label(scaler(kInputBalance), "Balance", "Adjust Pan"));
    put(kInputWidth, label(scaler(kInputWidth), "Width", "Adjust Pan"));
    put(kInputBalanceWidthPref,
        label(new ValueTimer(this, id(kInputBalanceWidthPref), kUnmapped, kUnmapped, kUnmapped,
                             kUnmapped),
              "BalWidthPref", "Set Balance/Width Preference"));
  }
  put(kChannelDisplayedPan,
      label(new ValuePanLegacy(this, id(kChannelDisplayedPan), 1, 0x10, bus, in, Supports(16)),
            nullptr, "Adjust Pan"));
  put(kChannelDisplayedFader,
      label(new ValueLegacyFader(this, id(kChannelDisplayedFader), 1, 0x80, bus, in), nullptr,
            "Move Fader"));
  put(kPostFaderLevelMeter, new ValueLegacyLevelMeter(this, id(kPostFaderLevelMeter), kUnmapped,
                                                      kUnmapped, kUnmapped, kUnmapped));
}

void DeviceLegacy::BuildBus(Labeller& label, uint32_t b) {
  const int bus = int(b);
  auto id = [b](uint32_t p) { return BuildParamID(kBusProperty, b, kMix, p); };
  auto put = [this, b](uint32_t p, Value* value) { BusSlot(b, p) = value; };
  auto constant = [&](float v) {
    auto* assign = new ValueSimpleConst(this, id(kBusAssign), 2, 1, bus, 0);
    assign->SetInitialValue(v);
    return assign;
  };

  switch (fDeviceInfo.fDeviceType) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
      put(kBusAssign, label(new ValueLegacyBusAssign(this, id(kBusAssign), 2, 1, bus, 0),
                            "BusAssign", "Set Bus Assign"));
      break;
    case 6:
    case 10:
    case 11:
    case 21: put(kBusAssign, constant(float(b + 1))); break;
    case 19: put(kBusAssign, constant(float(2 * b))); break;
    default: break;
  }
  put(kBusFader,
      label(new ValueLegacyFader(this, id(kBusFader), 2, 4, bus, 0), "BusFader", "Move Bus Fader"));
  put(kBusMute, label(new ValueTimer(this, id(kBusMute), 2, 2, bus, 0), "BusMute", "Set Bus Mute"));
  for (uint32_t p : {uint32_t(kBusLevelMeterL), uint32_t(kBusLevelMeterR)})
    put(p, new ValueLegacyLevelMeter(this, id(p), kUnmapped, kUnmapped, kUnmapped, kUnmapped));
  for (uint32_t p : {uint32_t(kBusName), uint32_t(kBusNameDefault), uint32_t(kBusOutputName)}) {
    auto* name = new ValueStringGetFromHW(this, id(p), kUnmapped, kUnmapped, kUnmapped, kUnmapped);
    if (p == kBusName) label(name, "BusName", "Edit Bus Name");
    put(p, name);
  }
}

void DeviceLegacy::BuildOutput(Labeller& label, uint32_t o) {
  auto id = [o](uint32_t section, uint32_t p) { return BuildParamID(kOutputProperty, o, section, p); };
  auto put = [this, o](uint32_t section, uint32_t p, Value* value) {
    OutputSlot(o, section, p) = value;
  };

  put(kOutput, kOutputName,
      new ValueStringGetFromHW(this, id(kOutput, kOutputName), kUnmapped, kUnmapped, kUnmapped,
                               kUnmapped));
  put(kOutput, kOutputCategoryName,
      new ValueStringGetFromHW(this, id(kOutput, kOutputCategoryName), kUnmapped, kUnmapped,
                               kUnmapped, kUnmapped));
  Value* idName =
      new Value(this, id(kOutput, kOutputIDName), kUnmapped, kUnmapped, kUnmapped, kUnmapped);
  idName->SetReadOnDemand(true);
  put(kOutput, kOutputIDName, idName);
  auto* assign = new ValueSimpleConst(this, id(kOutput, kOutputAssignID), kUnmapped, kUnmapped,
                                      kUnmapped, kUnmapped);
  switch (fDeviceInfo.fDeviceType) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 21: assign->SetInitialValue(float(o / 2 + 1)); break;
    case 19: assign->SetInitialValue(float(o & ~1u)); break;
    default: break;  // created, never given a value
  }
  put(kOutput, kOutputAssignID, assign);
  put(kMaster, kTalkbackOutput,
      label(new ValueTimer(this, id(kMaster, kTalkbackOutput), kUnmapped, kUnmapped, kUnmapped,
                           kUnmapped),
            "TBOutput", "Enable Talkback Output"));
  put(kMaster, kListenbackOutput,
      label(new ValueTimer(this, id(kMaster, kListenbackOutput), kUnmapped, kUnmapped,
                           kUnmapped, kUnmapped),
            "LBOutput", "Enable Listenback Output"));
}

void DeviceLegacy::BuildDeviceTable(Labeller& label) {
  auto talk = [](uint32_t p) { return BuildParamID(kTalkbackProperty, 0, 0, p); };
  auto dev = [](uint32_t p) { return BuildParamID(kDeviceProperty, 0, 0, p); };
  auto put = [this](uint32_t p, Value* value) { DeviceSlot(p) = value; };
  auto timer = [&](uint32_t p) {
    return new ValueTimer(this, talk(p), kUnmapped, kUnmapped, kUnmapped, kUnmapped);
  };

  put(kTalkbackEnable, new ValueTimer(this, talk(kTalkbackEnable), 2, 0x80, 0, 0));
  put(kListenbackEnable, new ValueTimer(this, talk(kListenbackEnable), 2, 0x100, 0, 0));
  put(kTalkbackLink, label(new ValueTimer(this, talk(kTalkbackLink), 2, 0x200, 0, 0), "TBLink", nullptr));
  put(kTalkbackInput, label(timer(kTalkbackInput), "TBInput", "Set Talkback Input"));
  put(kListenbackInput, label(timer(kListenbackInput), "LBInput", "Set Listenback Input"));
  struct Att {
    uint32_t fParameter;
    const char* fKey;
    const char* fUndoName;
  };
  for (const Att& a : {Att{kTalkbackAttLevel, "TBAttLevel", "Set Talkback Att. Level"},
                       Att{kListenbackAttLevel, "LBAttLevel", "Set Listenback Att. Level"}}) {
    auto* level = new ValueTimerScaler(this, talk(a.fParameter), kUnmapped, kUnmapped,
                                       kUnmapped, kUnmapped, kAttLevelMinimum, kAttLevelMaximum);
    label(level, a.fKey, a.fUndoName);
    level->SetDefault(kAttLevelDefault);
    put(a.fParameter, level);
  }
  for (uint32_t p : {uint32_t(kActiveBus), uint32_t(kPeakHoldTime), uint32_t(kSampleRate)})
    put(p, new Value(this, dev(p), kUnmapped, kUnmapped, kUnmapped, kUnmapped));
  if (!Supports(6)) {
    for (uint32_t p : {uint32_t(kScopeLHostInID), uint32_t(kScopeRHostInID)})
      put(p, label(new ValuePreemptive(this, dev(p), kUnmapped, kUnmapped, kUnmapped, kUnmapped),
                   p == kScopeLHostInID ? "ScopeLHostInID" : "ScopeRHostInID", "Set Scope Input"));
  }
}
