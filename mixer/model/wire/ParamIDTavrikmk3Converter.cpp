#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"

#include <span>

#include "mixer/model/device/Device.h"

namespace {

constexpr uint8_t kByte = 1;
constexpr uint8_t kFloat = 4;

// One item of a group: the section and parameter of the ParamID it stands
// for, the width and flags, and whether it is only ever received.
struct WireItem {
  uint8_t fSection;
  uint8_t fParameter;
  uint8_t fWidth;
  uint8_t fFlags;
  bool fInboundOnly = false;
};

// Section 0 of the inputs.
constexpr WireItem kInputMain[] = {
    {kInput, kInputPhaseInv, kByte, 0},
    {kInput, kInputIsStereoPair, kByte, WireParam::kStereoPairFlag},
    {kInput, kInputTrim, kFloat, 0},
    {kInput, kOddIsMidOrLeft, kByte, 0},
    {kInput, kStereoMode, kByte, 0},
    {kInput, kStereoWidth, kFloat, 0},
    {kInput, kLimit, kByte, 0},
    {kInput, kLookahead, kByte, 0},
    {kInput, kSoftClip, kByte, 0},
    {kInput, kInputPad, kByte, 0},
    {kInput, kInputP4M10Level, kByte, 0},
    {kInput, kPhantom, kByte, 0},
    {kInput, kInstrumentTrim, kFloat, 0},
    {kInput, kInstrumentMode, kByte, 0, true},
};
// The items of the sections inputs and outputs share; the section byte of
// these entries is replaced by the group's section.
constexpr WireItem kEnable[] = {{0, 1, kByte, 0}};
constexpr WireItem kBand[] = {{0, kEQBandEnabled, kByte, 0},
                              {0, kEQType, kByte, 0},
                              {0, kEQFreq, kFloat, 0},
                              {0, kEQGain, kFloat, 0},
                              {0, kEQQ, kFloat, 0}};
constexpr WireItem kCompressor[] = {
    {0, kCompEnable, kByte, 0},   {0, kCompThresh, kFloat, 0},  {0, kCompRatio, kFloat, 0},
    {0, kCompAttack, kFloat, 0},  {0, kCompRelease, kFloat, 0}, {0, kCompTrim, kFloat, 0},
    {0, kCompDetectorMode, kByte, 0}};
constexpr WireItem kLevelerItems[] = {{0, kLevelerEnable, kByte, 0},
                                      {0, kLevelerMode, kByte, 0},
                                      {0, kLevelerGain, kFloat, 0},
                                      {0, kLevelerReduction, kFloat, 0}};
constexpr WireItem kSendReturn[] = {
    {0, kReverbSend, kFloat, 0}, {0, kReverbReturn, kFloat, 0}, {0, kReverbSendPan, kFloat, 0}};

constexpr WireItem kBusMain[] = {{kMix, kBusAssign, kByte, WireParam::kBusAssignFlag},
                                 {kMix, kBusMute, kByte, 0},
                                 {kMix, kBusFader, kFloat, 0}};
constexpr WireItem kMixInput[] = {
    {0, kInputMute, kByte, 0},
    {0, kInputSolo, kByte, 0},
    {0, kInputPan, kFloat, WireParam::kMixInputPanFlag},
    {0, kInputFader, kFloat, 0},
    {0, kInputBalanceWidthPref, kByte, WireParam::kMixInputPanFlag},
    {0, kInputBalance, kFloat, WireParam::kMixInputPanFlag},
    {0, kInputWidth, kFloat, WireParam::kMixInputPanFlag},
};
constexpr WireItem kOutputMaster[] = {{kMaster, kMasterFaderEnable, kByte, 0},
                                      {kMaster, kTalkbackOutput, kByte, 0},
                                      {kMaster, kListenbackOutput, kByte, 0},
                                      {kOutput, 10, kByte, 0},
                                      {kOutput, kOutputFader, kFloat, 0}};
constexpr WireItem kDeviceItems[] = {
    {0, kMonitorLevel, kFloat, 0},       {0, kTalkbackEnable, kByte, 0},
    {0, kListenbackEnable, kByte, 0},    {0, kTalkbackInput, kByte, 0},
    {0, kListenbackInput, kByte, 0},     {0, kTalkbackAttLevel, kFloat, 0},
    {0, kListenbackAttLevel, kFloat, 0}, {0, kActiveIOID, kFloat, WireParam::kActiveIOFlag}};
constexpr WireItem kReverbItems[] = {
    {0, kReverbEnable, kByte, 0},    {0, kReverbSplitPoint, kByte, 0},
    {0, kReverbPredelay, kFloat, 0}, {0, kReverbCutFreq, kFloat, 0},
    {0, kReverbCutLevel, kFloat, 0}, {0, kReverbTime, kFloat, 0},
    {0, kReverbLoMult, kFloat, 0},   {0, kReverbMidMult, kFloat, 0},
    {0, kReverbHiMult, kFloat, 0},   {0, kReverbLoFreq, kFloat, 0},
    {0, kReverbHiFreq, kFloat, 0},   {0, kReverbWidth, kFloat, 0},
    {0, kReverbRefsSet, kByte, 0},   {0, kReverbRefsSize, kFloat, 0},
    {0, kReverbRefsLevel, kFloat, 0}};

// The items of one group and the section they address (kKeepSection: the
// section each item names).
constexpr int kKeepSection = -1;
struct Group {
  std::span<const WireItem> fItems;
  int fSection = kKeepSection;
};

// The section-based groups of inputs (group = section) and outputs (group =
// section - 1, with kMaster and section 0 sharing the last group).
Group EffectsGroup(uint32_t section) {
  switch (section) {
    case kEQ:
    case kDynamics: return {kEnable, int(section)};
    case kComp: return {kCompressor, int(section)};
    case kLeveler: return {kLevelerItems, int(section)};
    case kRevSend: return {kSendReturn, int(section)};
    default:
      if (section >= kEQ_HPF && section <= kEQ_LPF) return {kBand, int(section)};
      return {};
  }
}

Group InputGroup(uint32_t group) {
  if (group == kInput) return {kInputMain, kKeepSection};
  return EffectsGroup(group);
}

Group OutputGroup(uint32_t group) {
  if (group == 12) return {kOutputMaster, kKeepSection};
  if (group > 11) return {};
  return EffectsGroup(group + 1);
}

Group MixGroup(uint32_t group) {
  if (group == 0) return {kBusMain, kKeepSection};
  if (group == 1) return {kSendReturn, BusSection::kRevSendReturn};
  return {kMixInput, 0};
}

uint32_t SectionOf(const Group& group, const WireItem& item) {
  return group.fSection == kKeepSection ? item.fSection : uint32_t(group.fSection);
}

// The item number of (section, parameter) in a group; -1 when absent or
// received only.
int FindItem(const Group& group, uint32_t section, uint32_t parameter) {
  for (size_t n = 0; n < group.fItems.size(); ++n) {
    const WireItem& item = group.fItems[n];
    if (!item.fInboundOnly && SectionOf(group, item) == section && item.fParameter == parameter)
      return int(n);
  }
  return -1;
}

constexpr uint32_t Address(uint32_t area, uint32_t group, uint32_t item, uint32_t index) {
  return area << 24 | (group & 0xFF) << 16 | (item & 0xFF) << 8 | (index & 0xFF);
}

uint32_t OutputGroupOfSection(uint32_t section) {
  if (section == kMaster || section == kOutput) return 12;
  if (section >= kEQ && section <= OutputSection::kRevSendReturn) return section - 1;
  return 0xFFFFFFFFu;
}

}  // namespace

uint32_t ParamIDToWireAddress(ParamID id) {
  if (id < 0x01000000u || id > 0x07FFFFFFu) return kNoWireAddress;
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  int item = -1;
  switch (KindOfParamID(id)) {
    case kInputProperty:
      item = FindItem(InputGroup(section), section, parameter);
      return item < 0 ? kNoWireAddress : Address(1, section, uint32_t(item), channel);
    case kBusInputProperty:
      if (parameter < 1 || parameter > 7) return kNoWireAddress;
      item = FindItem(MixGroup(2), 0, parameter);
      return item < 0 ? kNoWireAddress : Address(2, section + 2, uint32_t(item), channel);
    case kBusProperty:
      if (section > 1) return kNoWireAddress;
      item = FindItem(MixGroup(section), section, parameter);
      return item < 0 ? kNoWireAddress : Address(2, section, uint32_t(item), channel);
    case kOutputProperty: {
      const uint32_t group = OutputGroupOfSection(section);
      if (group == 0xFFFFFFFFu) return kNoWireAddress;
      item = FindItem(OutputGroup(group), section, parameter);
      return item < 0 ? kNoWireAddress : Address(3, group, uint32_t(item), channel / 2);
    }
    case kTalkbackProperty:
      if (parameter < kTalkbackInput || parameter > kListenbackEnable) return kNoWireAddress;
      item = FindItem(Group{kDeviceItems, 0}, 0, parameter);
      return item < 0 ? kNoWireAddress : Address(0, 0, uint32_t(item), 0);
    case kDeviceProperty:
      if (parameter == kActiveIOID) return 0x00000700u;
      if (parameter == kMonitorLevel) return 0x00000000u;
      return kNoWireAddress;
    case kReverbProperty:
      if (section != 0) return kNoWireAddress;
      item = FindItem(Group{kReverbItems, 0}, 0, parameter);
      return item < 0 ? kNoWireAddress : Address(4, 0, uint32_t(item), 0);
    default: return kNoWireAddress;
  }
}

ParamIDTavrikmk3Converter::~ParamIDTavrikmk3Converter() = default;

WireParam ParamIDTavrikmk3Converter::FindWireParam(uint32_t address) const {
  const uint32_t area = address >> 24;
  const uint32_t group = (address >> 16) & 0xFF;
  const uint32_t itemNumber = (address >> 8) & 0xFF;
  const uint32_t index = address & 0xFF;
  if (!fDevice || area > 4) return {};

  Group table;
  switch (area) {
    case 0:
      if (group != 0) return {};
      table = {kDeviceItems, 0};
      break;
    case 1: table = InputGroup(group); break;
    case 2: table = MixGroup(group); break;
    case 3: table = OutputGroup(group); break;
    case 4:
      if (group != 0) return {};
      table = {kReverbItems, 0};
      break;
  }
  if (itemNumber >= table.fItems.size()) return {};
  const WireItem& item = table.fItems[itemNumber];
  const uint32_t section = SectionOf(table, item);

  WireParam result;
  result.fWidth = item.fWidth;
  result.fFlags = item.fFlags;
  switch (area) {
    case 0:
      if (item.fParameter != kActiveIOID) result.fValue = fDevice->GetDeviceValue(item.fParameter);
      break;
    case 1: result.fValue = fDevice->GetInputValue(index, section, item.fParameter); break;
    case 2:
      result.fValue = group >= 2 ? fDevice->GetBusInputValue(index, group - 2, item.fParameter)
                                 : fDevice->GetBusValue(index, section, item.fParameter);
      break;
    case 3: result.fValue = fDevice->GetOutputValue(2 * index, section, item.fParameter); break;
    case 4: result.fValue = fDevice->GetReverbValue(0, item.fParameter); break;
  }
  return result;
}
