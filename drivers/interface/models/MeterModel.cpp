#include "drivers/interface/models/MeterModel.h"

#include <algorithm>
#include <cstring>

#include "drivers/interface/shell/SystemInfo.h"

MeterModel::MeterModel() {
  for (InputMeter& meter : fChannels) meter = {0, 0, static_cast<uint16_t>(kFullScale)};
  for (AuxMeter& meter : fAux) meter = {0, 0};
  std::memset(fInputPeak, 0, sizeof(fInputPeak));
  std::memset(fAuxPeak, 0, sizeof(fAuxPeak));
  std::memset(fInputNew, 0, sizeof(fInputNew));
  std::memset(fAuxNew, 0, sizeof(fAuxNew));
}

uint32_t MeterModel::CurrentTick() { return static_cast<uint32_t>(GetTickMilliseconds() * 6 / 100); }

uint32_t MeterModel::IntegerSquareRoot(uint32_t x) {
  uint32_t v = 0;
  for (uint32_t bit = 0x8000; bit != 0; bit >>= 1) {
    const uint32_t trial = v | bit;
    if (static_cast<uint64_t>(trial) * trial <= x) v = trial;
  }
  return v;
}

void MeterModel::Reset() {
  for (InputMeter& meter : fChannels) {
    meter.hold = 0;
    meter.level = 0;
  }
  for (AuxMeter& meter : fAux) meter = {0, 0};
  std::memset(fInputPeak, 0, sizeof(fInputPeak));
  std::memset(fAuxPeak, 0, sizeof(fAuxPeak));
  std::memset(fInputNew, 0, sizeof(fInputNew));
  std::memset(fAuxNew, 0, sizeof(fAuxNew));
}

void MeterModel::SetInputCount(uint32_t count) {
  count = std::min(count, kMaxMeters);
  if (count == fInputCount) return;
  fInputCount = count;
  std::memset(fInputPeak, 0, sizeof(fInputPeak));
  std::memset(fAuxPeak, 0, sizeof(fAuxPeak));
}

// The auxiliary arrays hold 32 meters; a larger count from a caller would
// walk past them, so it is kept within the arrays.
void MeterModel::SetOutputCount(uint32_t count) { fAuxCount = std::min(count, kMaxMeters); }

void MeterModel::SetMeterSource(uint32_t source) {
  fSource = source;
  for (uint32_t i = 0; i < fInputCount; ++i) {
    fChannels[i].hold = 0;
    fChannels[i].level = 0;
  }
}

void MeterModel::SetLevel(uint32_t channel, uint32_t peak) {
  if (channel >= fInputCount) return;
  fInputPeak[channel] = static_cast<uint16_t>(std::min(peak, kFullScale));
  if (channel != fInputCount - 1) return;
  for (uint32_t i = 0; i < kMaxMeters; ++i) fInputNew[i] = std::max(fInputNew[i], fInputPeak[i]);
  for (uint32_t j = 0; j < fAuxCount; ++j) fAuxNew[j] = std::max(fAuxNew[j], fAuxPeak[j]);
  fPending = 1;
}

bool MeterModel::SetPeak(uint32_t index, uint32_t peak) {
  const uint16_t v = static_cast<uint16_t>(std::min(peak, kFullScale));
  if (fAuxCount != 2 && index < fAuxCount) {
    fAuxPeak[index] = v;
    return true;
  }
  const uint32_t source = index >> 1;
  const uint32_t side = index & 1;
  if (source != fSource) return false;
  if (source != 0) fAuxPeak[side] = v;
  return true;
}

void MeterModel::SetMixLevel(uint32_t channel, uint32_t scale) {
  if (channel >= kMaxMeters) return;
  fChannels[channel].scale = static_cast<uint16_t>(scale);
}

uint32_t MeterModel::GetLevel(uint32_t channel) const {
  return channel < kMaxMeters ? fChannels[channel].level : 0;
}

int MeterModel::AuxMeterOf(uint32_t index, bool first) const {
  if (fAuxCount > 2) {
    const uint32_t meter = index * 2 + (first ? 0 : 1);
    return meter < kMaxMeters ? static_cast<int>(meter) : -1;
  }
  if (index != 0 && index == fSource) return first ? 0 : 1;
  return -1;
}

uint32_t MeterModel::GetSyncStatus(uint32_t index, bool first) const {
  const int meter = AuxMeterOf(index, first);
  if (meter < 0) return 0;
  const uint32_t age = fLastTick - fAux[meter].tick;
  if (age <= kLockedAge) return 1;
  if (age < kRecentlyLostAge) return 2;
  return 0;
}

uint32_t MeterModel::GetSyncValue(uint32_t index, bool first) const {
  const int meter = AuxMeterOf(index, first);
  return meter < 0 ? 0 : fAux[meter].level;
}

void MeterModel::Raise(uint32_t& level, uint32_t x) {
  if (x >= kRaiseThreshold && static_cast<uint64_t>(level) * level < x) level = IntegerSquareRoot(x);
}

void MeterModel::Update(bool force) {
  const uint32_t now = CurrentTick();
  if (force) fPending = 1;
  if (fPending) {
    const uint32_t d = now - fLastTick;
    const uint32_t decay = d < 60 ? d * kDecayPerTick : kFullDecay;
    for (uint32_t i = 0; i < fInputCount; ++i) {
      uint32_t& level = fChannels[i].level;
      level = level > decay ? level - decay : 0;
    }
    for (uint32_t j = 0; j < fAuxCount; ++j) {
      uint32_t& level = fAux[j].level;
      level = level > decay ? level - decay : 0;
    }
    fLastTick = now;
  }
  for (uint32_t i = 0; i < fInputCount; ++i) {
    Raise(fChannels[i].level, static_cast<uint32_t>(fInputNew[i]) * fChannels[i].scale);
  }
  for (uint32_t j = 0; j < fAuxCount; ++j) {
    const uint32_t p = fAuxNew[j];
    if (p > 0x7FFF) fAux[j].tick = now;
    Raise(fAux[j].level, p << 15);
  }
  if (fPending) {
    std::memset(fInputNew, 0, sizeof(fInputNew));
    std::memset(fAuxNew, 0, sizeof(fAuxNew));
    fPending = 0;
  }
}
