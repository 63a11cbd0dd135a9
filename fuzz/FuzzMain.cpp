// libFuzzer builds only: the program gets a fresh temporary machine root
// before the first input, as every test program does, and removes it at
// exit.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/win32/machine_root.h"

// The program's temporary root, under the name the test helpers
// (platform/win32/testing) make their folders in, as in a test program.
namespace platform::testing {
std::string& ProgramTempRoot() {
  static std::string root;
  return root;
}
}  // namespace platform::testing

namespace {

std::string& TempRoot() { return platform::testing::ProgramTempRoot(); }

void RemoveRoot() {
  std::error_code ignored;
  if (!TempRoot().empty()) std::filesystem::remove_all(TempRoot(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/zarn-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  TempRoot() = pattern;
  std::atexit(RemoveRoot);
  const std::string root = pattern + "/machine";
  std::filesystem::create_directories(root);
  setenv("ZARN_ROOT", root.c_str(), 1);
  platform::SetMachineRoot(root);
  return 0;
}
