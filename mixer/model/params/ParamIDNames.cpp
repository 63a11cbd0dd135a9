#include "mixer/model/params/ParamIDNames.h"

#include <initializer_list>

#include "framework/core/NumberTexts.h"
#include "framework/core/UString.h"

namespace {

struct Name {
  uint32_t fNumber;
  const char* fText;
};
using NameList = std::initializer_list<Name>;

constexpr const char kNotFound[] = "NOTFOUND";

UString Lookup(NameList names, uint32_t number) {
  for (const Name& name : names) {
    if (name.fNumber == number) return UString(name.fText, UString::kASCII);
  }
  return UString(kNotFound, UString::kASCII);
}

const NameList kKinds = {
    {1, "kInputProperty"},  {2, "kBusInputProperty"},  {3, "kBusProperty"},
    {4, "kOutputProperty"}, {5, "kTalkbackProperty"},  {6, "kDeviceProperty"},
    {7, "kReverbProperty"}, {8, "kHostInputProperty"}, {9, "kHostOutputProperty"},
};

// Sections 1 to 11, the same on inputs and outputs.
#define ZARN_CHANNEL_SECTIONS                                                         \
  {1, "kEQ"}, {2, "kEQ_HPF"}, {3, "kEQ_LF"}, {4, "kEQ_LMF"}, {5, "kEQ_MF"},         \
      {6, "kEQ_HMF"}, {7, "kEQ_HF"}, {8, "kEQ_LPF"}, {9, "kDynamics"}, {10, "kComp"}, \
      {11, "kLeveler"}

const NameList kInputSections = {{0, "kInput"}, ZARN_CHANNEL_SECTIONS, {12, "kRevSend"}};
const NameList kOutputSections = {
    {0, "kOutput"}, ZARN_CHANNEL_SECTIONS, {12, "kRevSendReturn"}, {13, "kMaster"}};
#undef ZARN_CHANNEL_SECTIONS
const NameList kBusSections = {{0, "kMix"}, {1, "kRevSendReturn"}};

const NameList kInputSection0 = {
    {2, "kInputTrim"},           {3, "kInputPad"},
    {4, "kInputBoost"},          {5, "kInputP4M10Level"},
    {6, "kInputPhaseInv"},       {7, "kInputIsStereoPair"},
    {8, "kInputLongName"},       {9, "kInputDefaultName"},
    {10, "kInputShort8CharName"}, {11, "kInputShort4CharName"},
    {12, "kInputCategoryName"},  {13, "kInputIDName"},
    {15, "kOddIsMidOrLeft"},     {16, "kStereoMode"},
    {17, "kStereoWidth"},        {18, "kLimit"},
    {19, "kLookahead"},          {20, "kSoftClip"},
    {21, "kPhantom"},            {22, "kInstrumentTrim"},
    {23, "kInstrumentMode"},     {24, "kInputTrimMultiplexor"},
    {25, "kInputLevelPre"},      {26, "kInputLevelPost"},
    {27, "kInputLevelPreRms"},   {28, "kInputLevelPostRms"},
    {29, "kInputClipIndicator"},
};
const NameList kEQSection = {{1, "kEQEnable"}};
const NameList kEQBand = {
    {1, "kEQFreq"}, {2, "kEQGain"}, {3, "kEQQ"}, {4, "kEQBandEnabled"}, {5, "kEQType"}};
const NameList kDynamicsSection = {{1, "kDynamicsEnable"}};
const NameList kCompSection = {
    {1, "kCompEnable"},       {2, "kCompThresh"},     {3, "kCompRatio"},
    {4, "kCompAttack"},       {5, "kCompRelease"},    {6, "kCompTrim"},
    {7, "kCompKnee"},         {8, "kCompDetectorMode"}, {9, "kCompInputLevel"},
    {10, "kCompOutputLevel"}, {13, "kCompGainReduction"},
};
const NameList kLevelerSection = {{1, "kLevelerEnable"},
                                  {2, "kLevelerMode"},
                                  {3, "kLevelerReduction"},
                                  {4, "kLevelerGain"},
                                  {5, "kLevelerGRLevel"}};
const NameList kReverbSendSection = {
    {1, "kReverbSend"}, {2, "kReverbReturn"}, {3, "kReverbSendPan"}};
const NameList kBusInputParams = {
    {1, "kInputSolo"},           {2, "kInputMute"},
    {3, "kInputPan"},            {4, "kInputFader"},
    {5, "kInputBalance"},        {6, "kInputWidth"},
    {7, "kInputBalanceWidthPref"}, {8, "kChannelDisplayedPan"},
    {9, "kChannelDisplayedFader"}, {10, "kPostFaderLevelMeter"},
    {11, "kPostFaderLevelMeterRms"},
};
const NameList kBusSection0 = {
    {1, "kBusAssign"},        {2, "kBusMute"},          {3, "kBusFader"},
    {4, "kBusLevelMeterL"},   {5, "kBusLevelMeterR"},   {6, "kBusLevelMeterLRms"},
    {7, "kBusLevelMeterRRms"}, {8, "kBusName"},          {9, "kBusNameDefault"},
    {10, "kBusOutputName"},
};
const NameList kOutputSection0 = {
    {1, "kOutputLongName"},       {2, "kOutputDefaultName"},  {3, "kOutputShort8CharName"},
    {4, "kOutputShort4CharName"}, {5, "kOutputName"},         {6, "kOutputCategoryName"},
    {7, "kOutputIDName"},         {8, "kOutputAssignID"},     {9, "kOutputBusAssign"},
    {11, "kOutputFader"},         {12, "kOutputLevel"},       {13, "kOutputLevelRms"},
};
const NameList kMasterSection = {
    {1, "kMasterFaderEnable"}, {2, "kTalkbackOutput"}, {3, "kListenbackOutput"}};
const NameList kTalkbackParams = {
    {22, "kTalkbackInput"},    {23, "kListenbackInput"},  {24, "kTalkbackAttLevel"},
    {25, "kListenbackAttLevel"}, {26, "kTalkbackEnable"}, {27, "kListenbackEnable"},
    {28, "kTalkbackLink"},
};
const NameList kDeviceParams = {
    {1, "kActiveBus"},          {2, "kActiveIOID"},
    {3, "kPeakHoldTime"},       {4, "kHWFollowsConsole"},
    {5, "kSampleRate"},         {7, "kInputPrePost"},
    {8, "kMonitorLevel"},       {9, "kFirstIDWInactiveEffects"},
    {10, "kDSPResourcePercent"}, {16, "kScopeLHostInID"},
    {17, "kScopeRHostInID"},    {18, "kSineFreq"},
    {19, "kSineAmp"},           {20, "kWhiteAmp"},
    {21, "kPinkAmp"},           {22, "kTalkbackInput"},
    {23, "kListenbackInput"},   {24, "kTalkbackAttLevel"},
    {25, "kListenbackAttLevel"}, {26, "kTalkbackEnable"},
    {27, "kListenbackEnable"},  {28, "kTalkbackLink"},
    {29, "kFirmwareVersion"},   {30, "kHardwareSerialNumber"},
    {31, "kDriverVersion"},     {32, "kRevtrackChangelist"},
};
const NameList kReverbParams = {
    {1, "kReverbEnable"},    {2, "kReverbSplitPoint"}, {3, "kReverbTime"},
    {4, "kReverbPredelay"},  {5, "kReverbCutFreq"},    {6, "kReverbCutLevel"},
    {7, "kReverbRefsSet"},   {8, "kReverbRefsSize"},   {9, "kReverbRefsLevel"},
    {10, "kReverbLoMult"},   {11, "kReverbMidMult"},   {12, "kReverbHiMult"},
    {13, "kReverbLoFreq"},   {14, "kReverbHiFreq"},    {15, "kReverbWidth"},
};
const NameList kHostInputParams = {{1, "kHostInputAssign"}};
const NameList kNone = {};

// The parameter names of a section of an input (output == false) or output.
NameList ChannelSectionParams(bool output, uint32_t section) {
  switch (section) {
    case 0: return output ? kOutputSection0 : kInputSection0;
    case 1: return kEQSection;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: return kEQBand;
    case 9: return kDynamicsSection;
    case 10: return kCompSection;
    case 11: return kLevelerSection;
    case 12: return kReverbSendSection;
    case 13: return output ? kMasterSection : kNone;
    default: return kNone;
  }
}

}  // namespace

UString PropertyKindName(uint32_t kind) { return Lookup(kKinds, kind); }

UString ChannelNumberName(uint32_t channel) { return Orvanta::IntToUString(int32_t(channel)); }

UString SectionName(uint32_t kind, uint32_t section) {
  switch (kind) {
    case kInputProperty: return Lookup(kInputSections, section);
    case kOutputProperty: return Lookup(kOutputSections, section);
    case kBusProperty: return Lookup(kBusSections, section);
    case kReverbProperty: return Lookup({{0, "kAlgo"}}, section);
    case kHostInputProperty: return Lookup({{0, "kHostInput"}}, section);
    case kBusInputProperty:
    case kTalkbackProperty:
    case kDeviceProperty: return Orvanta::IntToUString(int32_t(section));
    default: return UString(kNotFound, UString::kASCII);
  }
}

UString ParamName(uint32_t kind, uint32_t section, uint32_t parameter) {
  switch (kind) {
    case kInputProperty: return Lookup(ChannelSectionParams(false, section), parameter);
    case kOutputProperty: return Lookup(ChannelSectionParams(true, section), parameter);
    case kBusProperty:
      return Lookup(section == 0 ? kBusSection0 : section == 1 ? kReverbSendSection : kNone,
                    parameter);
    case kBusInputProperty: return Lookup(kBusInputParams, parameter);
    case kTalkbackProperty: return Lookup(kTalkbackParams, parameter);
    case kDeviceProperty: return Lookup(kDeviceParams, parameter);
    case kReverbProperty: return Lookup(section == 0 ? kReverbParams : kNone, parameter);
    case kHostInputProperty: return Lookup(section == 0 ? kHostInputParams : kNone, parameter);
    default: return UString(kNotFound, UString::kASCII);
  }
}

UString ParamIDName(ParamID id) {
  const uint32_t kind = KindOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const UString blank(u" ");
  return PropertyKindName(kind) + blank + ChannelNumberName(ChannelOfParamID(id)) + blank +
         SectionName(kind, section) + blank + ParamName(kind, section, ParameterOfParamID(id));
}
