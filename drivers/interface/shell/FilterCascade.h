// A chain of up to four fixed-point second-order sections; the timecode
// reader runs its input through it. Coefficients and the input gain are in
// 2.30 format, the state in 64-bit values with 24 fraction bits.
#pragma once

#include <cstdint>

struct FilterCoefficients {
  int32_t d;  // weight of the older intermediate value in the feedback
  int32_t e;  // weight of the newer intermediate value in the feedback
  int32_t h;  // weight of the newer intermediate value in the output
};
static_assert(sizeof(FilterCoefficients) == 12);

class FilterCascade {
 public:
  static constexpr uint32_t kMaxSections = 4;
  static constexpr int32_t kUnity = 1 << 30;  // 1.0 in 2.30

  // The coefficient records stay the caller's and must outlive the cascade.
  // More sections than kMaxSections are cut to kMaxSections.
  void Construct(uint32_t sections, const FilterCoefficients* coefficients, int32_t gain);
  int32_t Process(int32_t sample);
  // Zeroes the state of every section.
  void Reset();
  // The state as 16 bytes per section (the two 64-bit values, older first),
  // so a reader can stop and later resume a stream where it left it.
  uint32_t StateBytes() const { return fSections * 16; }
  void SaveState(void* out) const;
  void RestoreState(const void* in);

  // The product of a 24-fraction-bit value and a 2.30 coefficient.
  static int64_t Multiply(int64_t value, int32_t coefficient);

 private:
  uint32_t fSections = 0;
  const FilterCoefficients* fCoefficients = nullptr;
  int32_t fGain = kUnity;
  int64_t fState[kMaxSections][2] = {};
};
