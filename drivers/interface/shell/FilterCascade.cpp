#include "drivers/interface/shell/FilterCascade.h"

#include <cstring>

void FilterCascade::Construct(uint32_t sections, const FilterCoefficients* coefficients, int32_t gain) {
  fSections = coefficients ? (sections > kMaxSections ? kMaxSections : sections) : 0;
  fCoefficients = coefficients;
  fGain = gain;
  Reset();
}

void FilterCascade::Reset() {
  for (auto& state : fState) state[0] = state[1] = 0;
}

void FilterCascade::SaveState(void* out) const {
  if (out) std::memcpy(out, fState, StateBytes());
}

void FilterCascade::RestoreState(const void* in) {
  if (in) std::memcpy(fState, in, StateBytes());
}

int64_t FilterCascade::Multiply(int64_t value, int32_t coefficient) {
  const int64_t high = value >> 32;
  const int64_t low = static_cast<int64_t>(static_cast<uint32_t>(value));
  // Wrapping arithmetic for the upper part; the lower part is divided, so it
  // rounds towards zero for a negative coefficient.
  const uint64_t upper = static_cast<uint64_t>(high * coefficient) * 4u;
  const int64_t lower = (low * coefficient) / (int64_t{1} << 30);
  return static_cast<int64_t>(upper + static_cast<uint64_t>(lower));
}

int32_t FilterCascade::Process(int32_t sample) {
  int64_t x = Multiply(static_cast<int64_t>(sample) * (int64_t{1} << 24), fGain);
  for (uint32_t i = 0; i < fSections; ++i) {
    const FilterCoefficients& c = fCoefficients[i];
    const int64_t s1 = fState[i][0];
    const int64_t s2 = fState[i][1];
    const int64_t w = static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(Multiply(s2, c.e)) -
                                           static_cast<uint64_t>(Multiply(s1, c.d)));
    fState[i][0] = s2;
    fState[i][1] = w;
    x = static_cast<int64_t>(static_cast<uint64_t>(w) + static_cast<uint64_t>(Multiply(s2, c.h)) +
                             static_cast<uint64_t>(s1));
  }
  const int64_t out = x >> 24;
  if (out > INT32_MAX) return INT32_MAX;
  if (out < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(out);
}
