// Shared pieces of the analysis tests: references computed by numpy/scipy
// from arrays the test hands over, and small signal generators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace analysis_test {

// Runs /usr/bin/python3 with numpy and scipy on the script. Input i is
// available as inp(i) (float32 array); the script calls out(array) once and
// its values come back in `result`. False when python3, numpy or scipy are
// missing or the script fails.
bool RunReference(const std::string& script, const std::vector<std::vector<float>>& inputs,
                  std::vector<double>& result);

std::vector<float> Sine(uint32_t frames, double cyclesPerSample, double amplitude, double phase = 0.0);
// Uniform noise in [-amplitude, amplitude) from a fixed seed.
std::vector<float> Noise(uint32_t frames, double amplitude, uint32_t seed);

}  // namespace analysis_test
