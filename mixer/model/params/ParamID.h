// ParamID: the 32-bit address of one mixer parameter of an attached
// interface, kind << 24 | channel << 16 | section << 8 | parameter, every
// field unsigned. The numbers are shared with the hardware side; the names
// below are the model's vocabulary for them.
#pragma once

#include <cstdint>

using ParamID = uint32_t;

constexpr ParamID BuildParamID(uint32_t kind, uint32_t channel, uint32_t section,
                               uint32_t parameter) {
  return (kind & 0xFF) << 24 | (channel & 0xFF) << 16 | (section & 0xFF) << 8 |
         (parameter & 0xFF);
}
constexpr uint32_t KindOfParamID(ParamID id) { return id >> 24; }
constexpr uint32_t ChannelOfParamID(ParamID id) { return (id >> 16) & 0xFF; }
constexpr uint32_t SectionOfParamID(ParamID id) { return (id >> 8) & 0xFF; }
constexpr uint32_t ParameterOfParamID(ParamID id) { return id & 0xFF; }
// The same address with one field replaced.
constexpr ParamID WithChannel(ParamID id, uint32_t channel) {
  return BuildParamID(KindOfParamID(id), channel, SectionOfParamID(id), ParameterOfParamID(id));
}
constexpr ParamID WithSection(ParamID id, uint32_t section) {
  return BuildParamID(KindOfParamID(id), ChannelOfParamID(id), section, ParameterOfParamID(id));
}
constexpr ParamID WithParameter(ParamID id, uint32_t parameter) {
  return BuildParamID(KindOfParamID(id), ChannelOfParamID(id), SectionOfParamID(id), parameter);
}

// Property kinds (bits 24-31).
enum PropertyKind : uint8_t {
  kInputProperty = 1,
  kBusInputProperty = 2,  // channel byte: the mix; section byte: the input
  kBusProperty = 3,
  kOutputProperty = 4,
  kTalkbackProperty = 5,  // shares the parameter numbers 22-28 of the device kind
  kDeviceProperty = 6,
  kReverbProperty = 7,
  kHostInputProperty = 8,
  kHostOutputProperty = 9,
};

// Sections of inputs (kind 1) and outputs (kind 4); sections 1 to 11 mean the
// same on both.
enum ChannelSection : uint8_t {
  kInput = 0,
  kOutput = 0,
  kEQ = 1,
  kEQ_HPF = 2,
  kEQ_LF = 3,
  kEQ_LMF = 4,
  kEQ_MF = 5,
  kEQ_HMF = 6,
  kEQ_HF = 7,
  kEQ_LPF = 8,
  kDynamics = 9,
  kComp = 10,
  kLeveler = 11,
  kRevSend = 12,  // inputs
  kMaster = 13,   // outputs
};
// The reverb send section has the same name on buses and outputs but not the
// same number, so each lives in the scope of its kind.
namespace BusSection {
inline constexpr uint8_t kRevSendReturn = 1;
}
namespace OutputSection {
inline constexpr uint8_t kRevSendReturn = 12;
}
// Sections of the other kinds.
enum OtherSection : uint8_t {
  kMix = 0,        // buses
  kAlgo = 0,       // reverb
  kHostInput = 0,  // host inputs
};

// Input section 0.
enum InputParam : uint8_t {
  kInputTrim = 2,
  kInputPad = 3,
  kInputBoost = 4,
  kInputP4M10Level = 5,
  kInputPhaseInv = 6,
  kInputIsStereoPair = 7,
  kInputLongName = 8,
  kInputDefaultName = 9,
  kInputShort8CharName = 10,
  kInputShort4CharName = 11,
  kInputCategoryName = 12,
  kInputIDName = 13,
  kOddIsMidOrLeft = 15,
  kStereoMode = 16,
  kStereoWidth = 17,
  kLimit = 18,
  kLookahead = 19,
  kSoftClip = 20,
  kPhantom = 21,
  kInstrumentTrim = 22,
  kInstrumentMode = 23,
  kInputTrimMultiplexor = 24,
  kInputLevelPre = 25,
  kInputLevelPost = 26,
  kInputLevelPreRms = 27,
  kInputLevelPostRms = 28,
  kInputClipIndicator = 29,
};

// Single switches of sections 1 and 9.
enum SectionEnableParam : uint8_t {
  kEQEnable = 1,
  kDynamicsEnable = 1,
};

// EQ bands (sections 2 to 8 of inputs and outputs).
enum EQBandParam : uint8_t {
  kEQFreq = 1,
  kEQGain = 2,
  kEQQ = 3,
  kEQBandEnabled = 4,
  kEQType = 5,
};

// Compressor (section 10).
enum CompParam : uint8_t {
  kCompEnable = 1,
  kCompThresh = 2,
  kCompRatio = 3,
  kCompAttack = 4,
  kCompRelease = 5,
  kCompTrim = 6,
  kCompKnee = 7,
  kCompDetectorMode = 8,
  kCompInputLevel = 9,
  kCompOutputLevel = 10,
  kCompGainReduction = 13,
};

// Leveler (section 11).
enum LevelerParam : uint8_t {
  kLevelerEnable = 1,
  kLevelerMode = 2,
  kLevelerReduction = 3,
  kLevelerGain = 4,
  kLevelerGRLevel = 5,
};

// Reverb send sections (input 12, bus 1, output 12).
enum ReverbSendParam : uint8_t {
  kReverbSend = 1,
  kReverbReturn = 2,
  kReverbSendPan = 3,
};

// One input within one mix (kind 2, any section byte).
enum BusInputParam : uint8_t {
  kInputSolo = 1,
  kInputMute = 2,
  kInputPan = 3,
  kInputFader = 4,
  kInputBalance = 5,
  kInputWidth = 6,
  kInputBalanceWidthPref = 7,
  kChannelDisplayedPan = 8,
  kChannelDisplayedFader = 9,
  kPostFaderLevelMeter = 10,
  kPostFaderLevelMeterRms = 11,
};

// Bus section 0.
enum BusParam : uint8_t {
  kBusAssign = 1,
  kBusMute = 2,
  kBusFader = 3,
  kBusLevelMeterL = 4,
  kBusLevelMeterR = 5,
  kBusLevelMeterLRms = 6,
  kBusLevelMeterRRms = 7,
  kBusName = 8,
  kBusNameDefault = 9,
  kBusOutputName = 10,
};

// Output section 0.
enum OutputParam : uint8_t {
  kOutputLongName = 1,
  kOutputDefaultName = 2,
  kOutputShort8CharName = 3,
  kOutputShort4CharName = 4,
  kOutputName = 5,
  kOutputCategoryName = 6,
  kOutputIDName = 7,
  kOutputAssignID = 8,
  kOutputBusAssign = 9,
  kOutputFader = 11,
  kOutputLevel = 12,
  kOutputLevelRms = 13,
};

// Output section 13.
enum MasterParam : uint8_t {
  kMasterFaderEnable = 1,
  kTalkbackOutput = 2,
  kListenbackOutput = 3,
};

// Device parameters (kind 6); 22 to 28 are also the talkback kind's.
enum DeviceParam : uint8_t {
  kActiveBus = 1,
  kActiveIOID = 2,
  kPeakHoldTime = 3,
  kHWFollowsConsole = 4,
  kSampleRate = 5,
  kInputPrePost = 7,
  kMonitorLevel = 8,
  kFirstIDWInactiveEffects = 9,
  kDSPResourcePercent = 10,
  kScopeLHostInID = 16,
  kScopeRHostInID = 17,
  kSineFreq = 18,
  kSineAmp = 19,
  kWhiteAmp = 20,
  kPinkAmp = 21,
  kTalkbackInput = 22,
  kListenbackInput = 23,
  kTalkbackAttLevel = 24,
  kListenbackAttLevel = 25,
  kTalkbackEnable = 26,
  kListenbackEnable = 27,
  kTalkbackLink = 28,
  kFirmwareVersion = 29,
  kHardwareSerialNumber = 30,
  kDriverVersion = 31,
  kRevtrackChangelist = 32,
};

// Reverb (kind 7, section 0).
enum ReverbParam : uint8_t {
  kReverbEnable = 1,
  kReverbSplitPoint = 2,
  kReverbTime = 3,
  kReverbPredelay = 4,
  kReverbCutFreq = 5,
  kReverbCutLevel = 6,
  kReverbRefsSet = 7,
  kReverbRefsSize = 8,
  kReverbRefsLevel = 9,
  kReverbLoMult = 10,
  kReverbMidMult = 11,
  kReverbHiMult = 12,
  kReverbLoFreq = 13,
  kReverbHiFreq = 14,
  kReverbWidth = 15,
};

// Host inputs (kind 8, section 0).
enum HostInputParam : uint8_t {
  kHostInputAssign = 1,
};
