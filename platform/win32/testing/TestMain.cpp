// The main of every test program. It gives the program a fresh temporary
// machine root, so no test reads or writes the user's machine, and removes
// it at the end (ZARN_KEEP_TEST_ROOT=1 keeps it for a look), and a scratch
// folder of its own for the tests' temporary files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/machine_root.h"

namespace platform::testing {
std::string& ProgramTempRoot() {
  static std::string root;
  return root;
}
}  // namespace platform::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string pattern = std::filesystem::temp_directory_path().string() + "/zarn-test-XXXXXX";
  if (!mkdtemp(pattern.data())) return 2;
  platform::testing::ProgramTempRoot() = pattern;
  std::string root = pattern + "/machine";
  std::filesystem::create_directories(root);
  setenv("ZARN_ROOT", root.c_str(), 1);
  // Scratch files of the tests (reference scripts, sample files for sox and
  // numpy) go into this program's own folder, so test programs running side
  // by side, or several runs of one program, never share a file name.
  std::string scratch = pattern + "/scratch/";
  std::filesystem::create_directories(scratch);
  setenv("TEST_TMPDIR", scratch.c_str(), 1);
  // Outside the private zero-configuration daemon of scripts/with-avahi the
  // test machines (and the programs the tests start on them) are installed
  // without the daemon, so nothing they run announces on a real network.
  if (!std::getenv("ZARN_AVAHI_FIXTURE")) setenv("ZARN_NO_ZEROCONF", "1", 1);
  platform::SetMachineRoot(root);
  int result = RUN_ALL_TESTS();
  const char* keep = std::getenv("ZARN_KEEP_TEST_ROOT");
  if (!keep || std::string(keep) != "1") {
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
  }
  return result;
}
