// Checks against numpy: a script run by /usr/bin/python3 (the python3 on
// PATH may lack numpy), with `np` imported and, for each run of samples
// handed in, a float array d[i] loaded from a file beside it; the numbers
// it prints are the answer. For test programs only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace platform::testing {

// False when there is no /usr/bin/python3, a file cannot be written or
// nothing is printed; a script that fails is also a test failure with
// python's output. `stem` names the files in the test's temporary folder.
inline bool RunNumpy(const std::string& script, std::vector<double>* numbers,
                     const std::vector<std::vector<int32_t>>& data = {}, const std::string& stem = "numpy") {
  if (!std::filesystem::exists("/usr/bin/python3")) return false;
  const std::string dir = ::testing::TempDir();
  for (size_t i = 0; i < data.size(); ++i) {
    std::FILE* f = std::fopen((dir + "/" + stem + std::to_string(i) + ".bin").c_str(), "wb");
    if (!f) return false;
    std::fwrite(data[i].data(), sizeof(int32_t), data[i].size(), f);
    std::fclose(f);
  }
  const std::string path = dir + "/" + stem + "_check.py";
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::fprintf(file,
               "import numpy as np\nd = [np.fromfile('%s/%s%%d.bin' %% i, dtype=np.int32).astype(float) "
               "for i in range(%zu)]\n%s\n",
               dir.c_str(), stem.c_str(), data.size(), script.c_str());
  std::fclose(file);
  std::FILE* pipe = popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  if (pclose(pipe) != 0) {
    ADD_FAILURE() << "python: " << text;
    return false;
  }
  std::istringstream in(text);
  numbers->clear();
  for (double v; in >> v;) numbers->push_back(v);
  return !numbers->empty();
}

}  // namespace platform::testing
