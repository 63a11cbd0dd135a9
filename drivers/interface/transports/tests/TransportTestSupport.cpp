#include "drivers/interface/transports/tests/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace transport_test {

uint32_t BusWordOfSample(uint64_t n, uint32_t rate) {
  // 24,576,000 offset ticks per second.
  const uint64_t offsets = n * 24'576'000ull / rate;
  const uint64_t cycles = (offsets / 3072) % 8000;
  return static_cast<uint32_t>((cycles << 12) | (offsets % 3072));
}

uint32_t SampleStep(uint32_t rate) { return static_cast<uint32_t>(0x0C000000ull * 8000 / rate); }

bool RunPython(const std::string& script, std::vector<double>& numbers) {
  std::FILE* probe = std::fopen("/usr/bin/python3", "r");
  if (!probe) return false;
  std::fclose(probe);
  const std::string path = ::testing::TempDir() + "/transports_reference.py";
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::fputs(script.c_str(), file);
  std::fclose(file);
  std::FILE* pipe = popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  if (pclose(pipe) != 0) {
    ADD_FAILURE() << "python: " << output;
    return false;
  }
  numbers.clear();
  std::istringstream in(output);
  double v;
  while (in >> v) numbers.push_back(v);
  return !numbers.empty();
}

}  // namespace transport_test
