#include "video/lib/firewire/CycleTime.h"

namespace zarnfw {

namespace {

constexpr int32_t kOffsets = 3072;
constexpr int32_t kCycles = 8000;

int32_t Offset(uint32_t t) { return static_cast<int32_t>(t & 0xFFF); }
int32_t Cycles(uint32_t t) { return static_cast<int32_t>((t >> 12) & 0x1FFF); }
int32_t Seconds(uint32_t t) { return static_cast<int32_t>(t >> 25); }

uint32_t Pack(int32_t seconds, int32_t cycles, int32_t offset) {
  return (static_cast<uint32_t>(seconds) & 7u) << 25 | static_cast<uint32_t>(cycles) << 12 | static_cast<uint32_t>(offset);
}

}  // namespace

uint32_t AddTimestamp(uint32_t x, uint32_t y) {
  int32_t offset = Offset(x) + Offset(y);
  const bool carry1 = offset >= kOffsets;
  if (carry1) offset -= kOffsets;
  int32_t cycles = Cycles(x) + Cycles(y) + (carry1 ? 1 : 0);
  const bool carry2 = cycles >= kCycles;
  if (carry2) cycles -= kCycles;
  return Pack(Seconds(x) + Seconds(y) + (carry2 ? 1 : 0), cycles, offset);
}

uint32_t SubTimestamp(uint32_t x, uint32_t y) {
  int32_t offset = Offset(x) - Offset(y);
  const bool borrow1 = offset < 0;
  if (borrow1) offset += kOffsets;
  int32_t cycles = Cycles(x) - Cycles(y) - (borrow1 ? 1 : 0);
  const bool borrow2 = cycles < 0;
  if (borrow2) cycles += kCycles;
  return Pack(Seconds(x) - Seconds(y) - (borrow2 ? 1 : 0), cycles, offset);
}

}  // namespace zarnfw

double CycleTimeDifference(uint32_t a, uint32_t b) {
  auto seconds = [](uint32_t t) {
    return static_cast<double>((t >> 25) & 7) + static_cast<double>((t >> 12) & 0x1FFF) / 8000.0 +
           static_cast<double>(t & 0xFFF) / 3072.0 / 8000.0;
  };
  double d = seconds(a) - seconds(b);
  if (d > 0.5) d -= 1.0;
  if (d < -0.5) d += 1.0;
  return d;
}
