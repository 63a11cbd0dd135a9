// The program itself, as a user starts it: an empty machine shows the
// no-devices box and ends with 0; a second start while the first holds the
// run-once name ends with 0 at once, without a box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "mixer/app/Main.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun RunProgram(const std::string& arguments) {
  ProgramRun run;
  const std::string command = std::string(QUORLA_FX_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

std::string EmptyMachine() {
  const char* folder = std::getenv("TEST_TMPDIR");
  const std::string path = std::string(folder ? folder : "/tmp/") + "empty.machine";
  std::ofstream(path) << "# no units\n";
  return path;
}

TEST(QuorlaProgram, AnEmptyMachineShowsTheNoDevicesBoxAndEndsWithZero) {
  const ProgramRun run = RunProgram("--machine " + EmptyMachine() + " --quit-after 20");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("[ZARN Audio] NoQuorlaDevices"), std::string::npos) << run.output;
}

TEST(QuorlaProgram, ASecondStartEndsAtOnceWithoutAWindow) {
  // This process plays the first console on the same machine root.
  HANDLE first = CreateMutexW(nullptr, FALSE, kQuorlaRunOnceMutexName);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  const ProgramRun run = RunProgram("--machine " + EmptyMachine() + " --quit-after 20");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("NoQuorlaDevices"), std::string::npos) << run.output;
  CloseHandle(first);
}

TEST(QuorlaProgram, TheDefaultMachineOpensTheConsoleAndFileQuitKeepsTheApplicationPreferences) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the whole streaming machine under ThreadSanitizer does not run in real time";
#endif
  const char* folder = std::getenv("TEST_TMPDIR");
  const std::string capture = std::string(folder ? folder : "/tmp/") + "main-job";
  std::filesystem::remove_all(capture);
  // Ten seconds: three screenshots a second apart of every window also on
  // a loaded machine, whose message loop may let a capture tick slip and
  // open the second unit's window late.
  const ProgramRun run = RunProgram("--quit-after 10 --capture " + capture);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("NoQuorlaDevices"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("choosing File > Quit"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("screenshots of the window \"ZARN Tavrikmk3\""), std::string::npos) << run.output;
  // Screenshots of the console window, checked as PNG files.
  ASSERT_TRUE(std::filesystem::exists(capture + "/console-000.png")) << run.output;
  EXPECT_EQ(std::system(("pngcheck -q '" + capture + "/console-000.png' > /dev/null").c_str()), 0);
  // The default inputs swell, so the meters move: shots a second apart differ.
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string second = bytesOf(capture + "/console-001.png"), third = bytesOf(capture + "/console-002.png");
  ASSERT_FALSE(second.empty()) << run.output;
  ASSERT_FALSE(third.empty()) << run.output;
  // Compared as a whole: the bytes of two pictures say nothing in a report.
  EXPECT_TRUE(second != third) << "the console did not change in a second (" << capture << ")";
  // The application preferences written at the end.
  std::string preferences;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::MachineRoot()))
    if (entry.path().filename() == "Preferences.xml") {
      std::ifstream in(entry.path());
      std::stringstream bytes;
      bytes << in.rdbuf();
      preferences += bytes.str();
    }
  for (const char* key : {"ActiveDevice", "PeakHoldTime", "HWFollowsConsole"})
    EXPECT_NE(preferences.find(key), std::string::npos) << key;
  EXPECT_NE(preferences.find("ZARN Tavrikmk3"), std::string::npos) << "the active device's unique ID";
}

TEST(QuorlaProgram, BadOptionsAreRefused) {
  const ProgramRun run = RunProgram("--quit-after soon");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("usage: quorla-fx"), std::string::npos);
}

}  // namespace
