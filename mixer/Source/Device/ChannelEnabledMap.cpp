#include "mixer/Source/Device/ChannelEnabledMap.h"

#include <cstring>

#include "mixer/Source/Device/ChannelEnabledMaps.h"

namespace {

constexpr uint32_t kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

}  // namespace

ChannelEnabledMap::ChannelEnabledMap(uint32_t inputs, uint32_t outputs, uint32_t extraWords,
                                     uint32_t extraX1, uint32_t extraX2, uint32_t extraX4,
                                     uint32_t maxExtra)
    : fLayout{}, fInputCount(inputs), fOutputCount(outputs) {
  fLayout.fMaxInputs = inputs;
  fLayout.fMaxOutputs = outputs;
  fLayout.fExtraWords = extraWords;
  fLayout.fExtraX1 = extraX1;
  fLayout.fExtraX2 = extraX2;
  fLayout.fExtraX4 = extraX4;
  fLayout.fMaxExtra = maxExtra;
  std::memset(fLayout.fInputPairOrder, kAbsent, sizeof fLayout.fInputPairOrder);
  std::memset(fLayout.fOutputPairOrder, kAbsent, sizeof fLayout.fOutputPairOrder);
  ClearPairs();
}

ChannelEnabledMap::~ChannelEnabledMap() = default;

bool ChannelEnabledMap::IsInputPresent(uint32_t channel) const {
  return channel < fInputCount && fInputPairs[channel / 2] != kAbsent;
}

bool ChannelEnabledMap::IsOutputPresent(uint32_t channel) const {
  return channel < fOutputCount && fOutputPairs[channel / 2] != kAbsent;
}

uint8_t ChannelEnabledMap::InputPairPosition(uint32_t pair) const {
  return pair < fInputCount / 2 ? fInputPairs[pair] : kAbsent;
}

uint8_t ChannelEnabledMap::OutputPairPosition(uint32_t pair) const {
  return pair < fOutputCount / 2 ? fOutputPairs[pair] : kAbsent;
}

void ChannelEnabledMap::ClearPairs() {
  std::memset(fInputPairs, kAbsent, sizeof fInputPairs);
  std::memset(fOutputPairs, kAbsent, sizeof fOutputPairs);
  fInputPairsPresent = 0;
  fOutputPairsPresent = 0;
}

void ChannelEnabledMap::MarkPairs(uint8_t* table, uint32_t tableSize, uint32_t& present,
                                  uint32_t firstPair, uint32_t count) {
  for (uint32_t pair = firstPair; pair < firstPair + count && pair < tableSize; ++pair) {
    if (table[pair] == kAbsent) table[pair] = uint8_t(present++);
  }
}

void ChannelEnabledMap::MarkInputPairs(uint32_t firstPair, uint32_t count) {
  MarkPairs(fInputPairs, fInputCount / 2, fInputPairsPresent, firstPair, count);
}

void ChannelEnabledMap::MarkOutputPairs(uint32_t firstPair, uint32_t count) {
  MarkPairs(fOutputPairs, fOutputCount / 2, fOutputPairsPresent, firstPair, count);
}

uint32_t ChannelEnabledMap::OpticalPairs(int32_t mode, uint32_t multiplier) {
  if (multiplier == 4) return 0;
  if (mode == 1) return 1;
  if (mode == 2) return multiplier == 1 ? 4 : 2;
  return 0;
}

void ChannelEnabledMap::MarkOpticalInput(uint32_t firstPair, int32_t mode, uint32_t multiplier) {
  MarkInputPairs(firstPair, OpticalPairs(mode, multiplier));
}

void ChannelEnabledMap::MarkOpticalOutput(uint32_t firstPair, int32_t mode,
                                          uint32_t multiplier) {
  MarkOutputPairs(firstPair, OpticalPairs(mode, multiplier));
}

uint32_t ChannelEnabledMap::MultiplierOf(int32_t rateIndex) {
  switch (rateIndex) {
    case 2: case 3: return 2;
    case 4: case 5: return 4;
    default: return 1;
  }
}

int32_t ChannelEnabledMap::ComputeLayout(int32_t rateIndex) {
  const int32_t q = int32_t(fInputPairsPresent);
  const int32_t p = int32_t(fOutputPairsPresent);
  // A rate the table does not know is laid out as 44.1 kHz, as the meter
  // subsystem counts it (a quad-rate class at 44.1 kHz would give a negative
  // trailing count).
  if (rateIndex < 0 || rateIndex > 5) rateIndex = 0;
  const int32_t c = int32_t(MultiplierOf(rateIndex));
  const uint32_t d = c == 1 ? fLayout.fExtraX1 : c == 2 ? fLayout.fExtraX2 : fLayout.fExtraX4;

  std::memset(fLayout.fInputPairOrder, kAbsent, sizeof fLayout.fInputPairOrder);
  std::memset(fLayout.fOutputPairOrder, kAbsent, sizeof fLayout.fOutputPairOrder);
  std::memcpy(fLayout.fInputPairOrder, fInputPairs, fInputCount / 2);
  std::memcpy(fLayout.fOutputPairOrder, fOutputPairs, fOutputCount / 2);
  fLayout.fPresentInputs = 2 * uint32_t(q);
  fLayout.fPresentOutputs = 2 * uint32_t(p);
  fLayout.fExtraCount = d;

  const uint32_t rate = kRates[rateIndex];
  // The samples of one 1/30-second tick, in single precision as the stream
  // is laid out.
  const int32_t s = int32_t(float(rate) * 0.033333335f + 0.5f);
  const int32_t frameWords = 8 * p + 14 * q + int32_t(fLayout.fExtraWords) + 2 * int32_t(d) + 2;
  const int32_t a = (s - 4 * c * frameWords) / c + 3;
  fLayout.fTrailingBytes = a / 4 * 4;
  return fLayout.fTrailingBytes;
}

std::unique_ptr<ChannelEnabledMap> ChannelEnabledMap::ForDeviceType(int32_t deviceType) {
  switch (deviceType) {
    case 12: return std::make_unique<ChannelEnabledMapTavrikmk3>();
    case 13: return std::make_unique<ChannelEnabledMapVuvuzara3>();
    case 14: return std::make_unique<ChannelEnabledMapZudovaDu3>();
    case 15: return std::make_unique<ChannelEnabledMapVavaraZo3>();
    case 16: return std::make_unique<ChannelEnabledMapZudovaDu3Hybrid>();
    case 18: case 24: return std::make_unique<ChannelEnabledMapTavrikmk3Hybrid>();
    case 20: return std::make_unique<ChannelEnabledMapVuvuzara3Hybrid>();
    case 22: return std::make_unique<ChannelEnabledMapPlenn16>();
    default: return nullptr;
  }
}
