// Shared pieces of the signal-processing tests: a fixture that runs each
// test at every processor level (skipping levels this machine cannot run),
// bit and ulp helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dsptest {

// Runs the test body with the variant index forced to the parameter.
class LevelTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override;
  void TearDown() override;
  int32_t Level() const { return GetParam(); }

 private:
  int32_t fPrevious = 0;
};

std::string LevelName(const ::testing::TestParamInfo<int32_t>& info);

inline uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

inline float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Distance in units in the last place between two finite floats.
int64_t UlpDistance(float a, float b);

// Deterministic pseudo-random floats in [low, high).
std::vector<float> RandomFloats(size_t count, float low, float high, uint32_t seed);

// Runs /usr/bin/python3 with the script; returns false when it is missing or
// fails. The script's standard output is returned in output.
bool RunPython(const std::string& script, std::string& output);

// Bin `bin` of the forward DFT of x (length a power of two) in long double:
// the phasor by rotation, restarted every 4096 steps from the exact angle so
// its error stays far below float's.
void DftBin(const std::vector<float>& x, int64_t bin, long double& re, long double& im);

}  // namespace dsptest

#define DSP_INSTANTIATE_LEVELS(Fixture) \
  INSTANTIATE_TEST_SUITE_P(Levels, Fixture, ::testing::Range(0, 6), ::dsptest::LevelName)
