#include "mixer/analysis/tests/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

namespace analysis_test {

bool RunReference(const std::string& script, const std::vector<std::vector<float>>& inputs,
                  std::vector<double>& result) {
  std::FILE* probe = std::fopen("/usr/bin/python3", "r");
  if (!probe) return false;
  std::fclose(probe);
  const std::string folder = ::testing::TempDir();
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::ofstream file(folder + "/analysis_in" + std::to_string(i) + ".f32", std::ios::binary);
    file.write(reinterpret_cast<const char*>(inputs[i].data()),
               static_cast<std::streamsize>(inputs[i].size() * sizeof(float)));
  }
  const std::string outPath = folder + "/analysis_out.f64";
  std::remove(outPath.c_str());
  const std::string scriptPath = folder + "/analysis_reference.py";
  {
    std::ofstream file(scriptPath);
    file << "import numpy as np\nimport scipy.signal\n"
         << "D = '" << folder << "'\n"
         << "def inp(i):\n    return np.fromfile(D + '/analysis_in%d.f32' % i, dtype=np.float32)\n"
         << "def out(a):\n    np.asarray(a, dtype=np.float64).ravel().tofile(D + '/analysis_out.f64')\n"
         << script << "\n";
  }
  if (std::system(("/usr/bin/python3 " + scriptPath + " 2>/dev/null").c_str()) != 0) return false;
  std::ifstream in(outPath, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamsize bytes = in.tellg();
  in.seekg(0);
  result.assign(static_cast<size_t>(bytes) / sizeof(double), 0.0);
  in.read(reinterpret_cast<char*>(result.data()), bytes);
  return !result.empty();
}

std::vector<float> Sine(uint32_t frames, double cyclesPerSample, double amplitude, double phase) {
  std::vector<float> v(frames);
  for (uint32_t i = 0; i < frames; ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * cyclesPerSample * i + phase));
  return v;
}

std::vector<float> Noise(uint32_t frames, double amplitude, uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
  std::vector<float> v(frames);
  for (float& x : v) x = static_cast<float>(uniform(generator));
  return v;
}

}  // namespace analysis_test
