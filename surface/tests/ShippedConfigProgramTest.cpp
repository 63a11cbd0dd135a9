// The configuration program as it ships, started as a user starts it: on an
// empty machine root it says which root it uses, opens its settings dialog
// (102) on the window system, and closed as Cancel would it ends with 0
// and leaves the surface list as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/machine_root.h"
#include "platform/win32/testing/TestSupport.h"
#include "surface/SurfaceList.h"

namespace {

TEST(ShippedConfigProgram, OpensItsDialogOnAnEmptyMachineAndCancelLeavesTheListAlone) {
  platform::testing::ScopedMachineRoot root;
  const std::string shots = platform::testing::MakeTempFolder("mackie-shots");
  const std::string command = "ZARN_ROOT='" + platform::MachineRoot() + "' ZARN_SCREENSHOT='" + shots + "' '" +
                              QUORLA_MACKIE_CONFIG_PATH + "' --port 'Desk A' --quit-after 1 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("machine root " + platform::MachineRoot() + ", 1 MIDI interface(s)"), std::string::npos)
      << output;
  // The settings dialog was on screen: its picture, a real PNG.
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shots)) {
    if (entry.path().extension() != ".png") continue;
    ++pictures;
    EXPECT_EQ(std::system(("pngcheck -q '" + entry.path().string() + "' > /dev/null").c_str()), 0)
        << entry.path();
  }
  EXPECT_GT(pictures, 0) << output;
  // Cancel: nothing saved, no change raised for the plug-in.
  EXPECT_TRUE(SurfaceList::ReadSurfaceList().empty());
  EXPECT_FALSE(SurfaceList::TakeChangePending());
}

}  // namespace
