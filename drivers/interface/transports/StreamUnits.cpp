#include "drivers/interface/transports/StreamUnits.h"

using namespace stream_units;

uint32_t RateFromCode(int32_t rateCode) {
  static constexpr uint32_t kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  if (rateCode < 0 || rateCode > 5) return 0;
  return kRates[rateCode];
}

uint32_t RateMultiplierFromCode(int32_t rateCode) {
  if (rateCode == 2 || rateCode == 3) return 2;
  if (rateCode == 4 || rateCode == 5) return 4;
  return 1;
}

int32_t CyclesToTicks(FixedPoint64 cycles) { return (cycles * FixedPoint64::FromInt(kTicksPerCycle)).Integer(); }

FixedPoint64 BusTimeToCycles(uint32_t word, int32_t ticks) {
  return FixedPoint64::FromInt(static_cast<int32_t>(word >> 12)) +
         FixedPoint64::FromInt(ticks) / FixedPoint64::FromInt(kTicksPerCycle);
}

FixedPoint64 BusWordToCycles(uint32_t word) {
  const int32_t count = static_cast<int32_t>((word >> 12) & 0x1FFF);
  const int64_t offset = word & 0xFFF;
  // offset / 3072 in 32.32, exact to the last fraction bit.
  return FixedPoint64::FromRaw((int64_t{count} << 32) + (offset << 32) / kOffsetsPerCycle);
}

FixedPoint64 WrapCycles(FixedPoint64 difference) {
  const FixedPoint64 full = FixedPoint64::FromInt(kCyclesPerSecond);
  const FixedPoint64 half = FixedPoint64::FromInt(kCyclesPerSecond / 2);
  FixedPoint64 d = difference % full;
  if (half < d) d = d - full;
  if (d < FixedPoint64() - half) d = d + full;
  return d;
}

TickWindow ComputeTickWindow(int32_t framesPerPacket) {
  const int32_t low = framesPerPacket * 41895 / 8;
  const int32_t high = framesPerPacket * 50160 / 8;
  const FixedPoint64 second = FixedPoint64::FromInt(kCyclesPerSecond);
  const FixedPoint64 cycle = FixedPoint64::FromInt(kTicksPerCycle);
  TickWindow window;
  window.maxTicksPerFrame = (second / FixedPoint64::FromInt(low) * cycle).Integer();
  window.minTicksPerFrame = (second / FixedPoint64::FromInt(high) * cycle).Integer();
  return window;
}
