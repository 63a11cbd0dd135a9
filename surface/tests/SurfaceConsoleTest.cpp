// The console program as shipped: on a machine of its own the package puts
// the plug-in module beside the console and lists it for its Control
// Surfaces menu, and on its default machine a Mackie Control follows the
// console's mix.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
};

// The console on its own machine root, so nothing of this program's machine
// (surface lists other tests wrote) reaches it.
ProgramRun RunConsole(const std::string& root, const std::string& arguments) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::string command = "ZARN_ROOT='" + root + "' QT_QPA_PLATFORM=offscreen " + QUORLA_FX_PATH + " " +
                              arguments + " 2>&1";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Scratch(const char* name) {
  const char* folder = std::getenv("TEST_TMPDIR");
  return std::string(folder ? folder : "/tmp/") + name;
}

TEST(SurfaceConsole, OnTheDefaultMachineAMackieControlFollowsTheConsoleAndTheChoiceIsKept) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the whole streaming machine under ThreadSanitizer does not run in real time";
#endif
  const std::string root = Scratch("console-root");
  const ProgramRun run = RunConsole(root, "--quit-after 4");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("no control surfaces"), std::string::npos) << run.output;
  // The console created the plug-in through its class.
  EXPECT_NE(run.output.find("PlugIn CreateInstance"), std::string::npos) << run.output;
  // The surface showed the console's mix and had its faders moved.
  const size_t report = run.output.find("the Mackie Control took ");
  ASSERT_NE(report, std::string::npos) << run.output;
  size_t messages = 0, faders = 0;
  ASSERT_EQ(std::sscanf(run.output.c_str() + report, "the Mackie Control took %zu message(s), %zu fader", &messages,
                        &faders),
            2)
      << run.output;
  EXPECT_GT(faders, 0u) << run.output;
  EXPECT_NE(run.output.find("last text \"ZARN Tavrikmk3"), std::string::npos) << run.output;

  // The module is in the console's folder, its class and list entry in the
  // machine's registry, and the surface in the plug-in's list.
  const std::string programs = root + "/drive_c/Program Files (x86)/ZARN/Audio/Quorla FX/";
  EXPECT_TRUE(std::filesystem::exists(programs + "QuorlaMackieSupport.dll")) << programs;
  const std::string hive = Read(root + "/registry.reg");
  for (const char* text : {"Quorla Control Surface\\QuorlaMackieSupport", "{659AF8A5-CB7E-11D7-A2F1-000A959C6214}",
                           "InprocServer32", "Surface0", "kMidiInStr", "kDevType"})
    EXPECT_NE(hive.find(text), std::string::npos) << text;

  // Enabled for the unit in the console's own preferences file, and no
  // other file made for it.
  const std::string local = root + "/drive_c/Users/User/AppData/Local/ZARN/";
  const std::string preferences = Read(local + "Quorla FX/Preferences.xml");
  const size_t group = preferences.find("_Quorla Control Surfaces\"");
  ASSERT_NE(group, std::string::npos) << preferences;
  EXPECT_NE(preferences.find("name=\"Enabled\" value=\"1\"", group), std::string::npos) << preferences;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(local))
    if (entry.path().filename() == "Preferences.xml") ++files;
  EXPECT_EQ(files, 1u);
}

TEST(SurfaceConsole, AMachineOfItsOwnListsThePlugInWithoutAddingASurface) {
  const std::string machine = Scratch("empty.machine");
  std::ofstream(machine) << "# no units\n";
  const std::string root = Scratch("empty-root");
  const ProgramRun run = RunConsole(root, "--machine " + machine + " --quit-after 20");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("Mackie Control"), std::string::npos) << run.output;
  const std::string hive = Read(root + "/registry.reg");
  EXPECT_NE(hive.find("Quorla Control Surface\\QuorlaMackieSupport"), std::string::npos);
  EXPECT_EQ(hive.find("Surface0"), std::string::npos);
}

}  // namespace
