#include "mixer/dsp/tests/DspTestSupport.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "mixer/dsp/DspTesting.h"

namespace dsptest {

void LevelTest::SetUp() {
  if (GetParam() > DspMachineLevel()) GTEST_SKIP() << "this processor cannot run level " << GetParam();
  fPrevious = DspForceVariantIndex(GetParam());
}

void LevelTest::TearDown() { DspForceVariantIndex(fPrevious); }

std::string LevelName(const ::testing::TestParamInfo<int32_t>& info) {
  static const char* const kNames[] = {"Plain", "Sse", "Sse2", "Sse3", "Ssse3", "Sse4"};
  return kNames[info.param];
}

int64_t UlpDistance(float a, float b) {
  auto ordered = [](float f) {
    const int32_t bits = static_cast<int32_t>(Bits(f));
    return bits < 0 ? static_cast<int64_t>(INT32_MIN) - bits : static_cast<int64_t>(bits);
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

std::vector<float> RandomFloats(size_t count, float low, float high, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> distribution(low, high);
  std::vector<float> values(count);
  for (float& v : values) v = distribution(engine);
  return values;
}

bool RunPython(const std::string& script, std::string& output) {
  std::FILE* probe = std::fopen("/usr/bin/python3", "r");
  if (!probe) return false;
  std::fclose(probe);
  const std::string path = ::testing::TempDir() + "/dsp_reference.py";
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::fputs(script.c_str(), file);
  std::fclose(file);
  std::FILE* pipe = popen(("/usr/bin/python3 " + path + " 2>/dev/null").c_str(), "r");
  if (!pipe) return false;
  char buffer[65536];
  size_t got;
  output.clear();
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  return pclose(pipe) == 0;
}

void DftBin(const std::vector<float>& x, int64_t bin, long double& re, long double& im) {
  const int64_t n = static_cast<int64_t>(x.size());
  const long double kTwoPi = 6.28318530717958647692528676655900577L;
  const long double stepAngle = -kTwoPi * bin / n;
  const long double wr = cosl(stepAngle), wi = sinl(stepAngle);
  long double cr = 1, ci = 0;
  re = 0;
  im = 0;
  for (int64_t j = 0; j < n; ++j) {
    if ((j & 4095) == 0) {
      const long double angle = -kTwoPi * static_cast<long double>((j * bin) & (n - 1)) / n;
      cr = cosl(angle);
      ci = sinl(angle);
    }
    re += x[j] * cr;
    im += x[j] * ci;
    const long double t = cr * wr - ci * wi;
    ci = cr * wi + ci * wr;
    cr = t;
  }
}

}  // namespace dsptest
