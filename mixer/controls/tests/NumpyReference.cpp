#include "mixer/controls/tests/NumpyReference.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace controls_test {

bool RunNumpy(const std::string& script, std::vector<double>& numbers) {
  std::FILE* probe = std::fopen("/usr/bin/python3", "r");
  if (!probe) return false;
  std::fclose(probe);
  // One file per process: test programs that run at once each write their own.
  const std::string path = ::testing::TempDir() + "/controls_reference_" + std::to_string(getpid()) + ".py";
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::fputs("import numpy as np\n", file);
  std::fputs(script.c_str(), file);
  std::fclose(file);
  std::FILE* pipe = popen(("/usr/bin/python3 " + path + " 2>/dev/null").c_str(), "r");
  if (!pipe) return false;
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  if (pclose(pipe) != 0) return false;
  numbers.clear();
  std::istringstream in(output);
  double v;
  while (in >> v) numbers.push_back(v);
  return !numbers.empty();
}

}  // namespace controls_test
