// The meters of a unit with an on-board mixer: up to 32 input meters and up
// to 32 auxiliary meters fed with raw peaks from the unit's meter packets.
// Levels fall at a fixed rate (full scale to 0 in one second) and a louder
// peak replaces a level at once. Every auxiliary meter remembers when it
// last reported its present bit, from which the lock status of the unit's
// sync inputs is read.
//
// Fed from the packet path and read from the API path without a lock: a
// reader may see a half-updated frame, which only affects one refresh.
#pragma once

#include <cstdint>

class MeterModel {
 public:
  static constexpr uint32_t kMaxMeters = 32;
  static constexpr uint32_t kFullScale = 0x8000;
  // Decay per tick (1/60 s) and the most a level can lose in one step.
  static constexpr uint32_t kDecayPerTick = 546;
  static constexpr uint32_t kFullDecay = 0x7FFF;
  // Peaks whose square lies below this never raise a level.
  static constexpr uint32_t kRaiseThreshold = 0x80000;
  // Sync status ages in ticks.
  static constexpr uint32_t kLockedAge = 11;
  static constexpr uint32_t kRecentlyLostAge = 300;

  MeterModel();

  void Reset();
  void SetInputCount(uint32_t count);
  void SetOutputCount(uint32_t count);
  void SetMeterSource(uint32_t source);
  // A peak of input meter `channel`; the last input meter completes a frame.
  void SetLevel(uint32_t channel, uint32_t peak);
  // A peak of an auxiliary meter; false when the index names a source other
  // than the selected one.
  bool SetPeak(uint32_t index, uint32_t peak);
  void SetMixLevel(uint32_t channel, uint32_t scale);
  uint32_t GetLevel(uint32_t channel) const;
  // 1 locked, 2 recently lost, 0 unlocked or no meter.
  uint32_t GetSyncStatus(uint32_t index, bool first) const;
  uint32_t GetSyncValue(uint32_t index, bool first) const;
  void Update(bool force);

  uint32_t GetInputCount() const { return fInputCount; }
  uint32_t GetOutputCount() const { return fAuxCount; }
  uint32_t GetMeterSource() const { return fSource; }

  // The tick count (1/60 s) on the driver's millisecond clock.
  static uint32_t CurrentTick();
  // The largest v below 0x10000 with v * v <= x.
  static uint32_t IntegerSquareRoot(uint32_t x);

 private:
  struct InputMeter {
    uint32_t hold;
    uint32_t level;
    uint16_t scale;
  };
  struct AuxMeter {
    uint32_t tick;
    uint32_t level;
  };

  // The auxiliary meter that (index, first) names, or -1.
  int AuxMeterOf(uint32_t index, bool first) const;
  static void Raise(uint32_t& level, uint32_t x);

  InputMeter fChannels[kMaxMeters];
  AuxMeter fAux[kMaxMeters];
  uint32_t fLastTick = 0;
  uint32_t fSource = 0;
  uint32_t fInputCount = 0;
  uint8_t fPending = 0;
  uint16_t fInputPeak[kMaxMeters];
  uint16_t fAuxPeak[kMaxMeters];
  uint16_t fInputNew[kMaxMeters];
  uint16_t fAuxNew[kMaxMeters];
  uint32_t fAuxCount = 0;
};
