// The card's meters: 96 input channel meters, of which the most recently
// asked for hold one of the DSP's meter slots, and the four bus meters of
// the metered pair. Levels fall by 546 a tick between reads (to 0 after a
// second unread) and rise to the square root of the DSP's peak times the
// meter's gain; a clip shows for 11 ticks as 1 and up to 300 ticks as 2.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

namespace sl {

class CardMixerHost;

class MeterBank : public PoolObject {
 public:
  static constexpr uint32_t kChannels = 96;
  static constexpr uint32_t kBusMeters = 4;

  MeterBank(CardMixerHost* host, uint32_t slotCount);

  uint32_t SlotCount() const { return fSlotCount; }
  // The channel was asked for: it goes to the front of the use list.
  void MarkUsed(uint32_t channel);
  // Decay, slot assignment, the exchange with the DSP and the new levels.
  void Update(int64_t now);
  // Levels and clips to 0, and one exchange to start the peaks afresh.
  void Reset(int64_t now);
  uint16_t Level(uint32_t channel) const { return fMeters[channel].level; }
  uint32_t ClipState(uint32_t channel, int64_t now) const { return State(fMeters[channel].clip, now); }
  uint16_t BusLevel(uint32_t i) const { return fBus[i].level; }
  uint32_t BusClipState(uint32_t i, int64_t now) const { return State(fBus[i].clip, now); }
  void SetScale(uint32_t channel, uint8_t scale) { fMeters[channel].scale = scale; }
  void SetGain(uint32_t channel, uint16_t gain) { fMeters[channel].gain = gain; }
  uint16_t Gain(uint32_t channel) const { return fMeters[channel].gain; }
  int32_t MeteredPair() const { return fMeteredPair; }
  void SetMeteredPair(int32_t pair) { fMeteredPair = pair; }
  int32_t Slot(uint32_t channel) const { return fMeters[channel].slot; }

 private:
  static constexpr int64_t kNever = INT64_MIN / 2;
  struct Meter {
    int64_t clip = kNever;
    uint16_t level = 0;
    int32_t slot = -1;
    int32_t previousSlot = -1;
    uint16_t clipThreshold = 0;
    uint16_t gain = 0x8000;
    uint8_t scale = 64;
  };
  struct Bus {
    int64_t clip = kNever;
    uint16_t level = 0;
  };
  static uint32_t State(int64_t clip, int64_t now);
  void Exchange(bool sendMap, uint32_t results[26]);

  CardMixerHost* fHost;
  uint32_t fSlotCount;
  Meter fMeters[kChannels];
  Bus fBus[kBusMeters];
  uint8_t fOrder[kChannels];  // the use list, most recent first
  uint32_t fUsed = 0;
  uint8_t fFree[48];
  uint32_t fFreeCount = 0;
  int32_t fMeteredPair = -1;
  int64_t fLastUpdate = 0;
  bool fMapChanged = true;
  uint32_t fRequestToggle = 0;
  uint32_t fMapToggle = 0;
};

}  // namespace sl
