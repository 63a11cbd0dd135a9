// The corpus of a fuzz target, replayed as a plain test: every file of
// fuzz/corpus/<target>/ goes through the target once, in an exactly sized
// heap block so that a read past the input is caught under the sanitizers.
// A broken property aborts the program with its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/win32/testing/TestSupport.h"

#ifndef ZARN_FUZZ_TARGET
#error "ZARN_FUZZ_TARGET names the corpus folder"
#endif

namespace {

std::string& CurrentInput() {
  static std::string path;
  return path;
}

}  // namespace

extern "C" const char* ZarnFuzzCurrentInput() { return CurrentInput().c_str(); }

namespace {

TEST(FuzzCorpus, EveryFileHoldsTheProperty) {
  const std::filesystem::path folder =
      std::filesystem::path(platform::testing::SourceDir()) / "fuzz" / "corpus" / ZARN_FUZZ_TARGET;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no seed inputs in " << folder;
  for (const auto& file : files) {
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.filename().string());
    CurrentInput() = file.string();
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), bytes.size()), 0);
  }
}

}  // namespace
