// Helpers shared by every core device: device families, sample rates, level
// texts and meter fractions, mix gains and the driver-call check.
#pragma once

#include <cstdint>

#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/ModelServicesFwd.h"

class UString;

// Family of a device type: 1 the PCI card, 2 the older FireWire interfaces,
// 3 the video interfaces, 4 the effects-mixer interfaces, 5 the USB family,
// 6 the Lorvak family; -1 for any other type.
int DeviceFamilyOfType(int32_t type);

// Throws CnslException with a copy of the record when its code is not 0.
void ThrowIfApiError(const CnslException& record);

// 44100, 48000, 88200, 96000, 176400, 192000 give 0 to 5; any other rate -1.
int32_t SampleRateToIndex(uint32_t rate);
// True for 44100 and 48000 (the rate is truncated to an integer first).
bool IsBaseSampleRate(float rate);
// 1 for rate index 0 or 1, 2 for 2 or 3, 4 for 4 or 5, 0 otherwise.
uint32_t SampleRateMultiplier(int32_t index);

// The level in decibels with one decimal ("-6.0"), or "-inf" for silence.
UString FormatLevelDB(float level);

constexpr ParamID MakeParamID(uint8_t kind, uint8_t channel, uint8_t section,
                              uint8_t parameter) {
  return uint32_t(kind) << 24 | uint32_t(channel) << 16 | uint32_t(section) << 8 | parameter;
}
constexpr uint8_t ParamKind(ParamID id) { return uint8_t(id >> 24); }
constexpr uint8_t ParamChannel(ParamID id) { return uint8_t(id >> 16); }
constexpr uint8_t ParamSection(ParamID id) { return uint8_t(id >> 8); }
constexpr uint8_t ParamNumber(ParamID id) { return uint8_t(id); }

struct StereoGains {
  float fLeft;
  float fRight;
};
// Gains of a mono input in a mix: silent when another input is soloed or the
// level is 0; pan from -1 to 1.
StereoGains MixInputGains(bool soloed, bool soloActive, float level, float pan);

struct PairGains {
  float fLeftDirect;
  float fRightDirect;
  float fCrossA;
  float fCrossB;
};
// Gains of a stereo input pair in a mix, by balance (balanceMode) or width.
PairGains MixInputPairGains(bool soloed, bool soloActive, float level, bool balanceMode,
                            float balance, float width);

// Lit fraction of a 67-segment meter for a linear level; the overload form
// puts full scale at segment 58 and spends 9 segments on levels 1 to 4.
float LevelToMeterFraction(float level);
float LevelToMeterFractionWithOverload(float level);

// Status flags for a driver event code and whether the device list must be
// rescanned; the first matching bit decides.
struct DriverEventFlags {
  uint32_t fFlags;
  bool fRescan;
};
DriverEventFlags StatusFlagsForDriverEvent(uint32_t code);
