// The program itself, as a user starts it: an empty machine shows the
// no-devices box and ends with 0; a second start while the first holds the
// run-once name ends with 0 at once, without a box.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <unistd.h>

#include <sys/wait.h>

#include <signal.h>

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

ProgramRun RunProgram(const std::string& arguments, const std::string& prefix = std::string()) {
  ProgramRun run;
  const std::string command = prefix + std::string(QUORLA_FX_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

// The program under Qt's offscreen platform or on a display of its own (an
// Xvfb server started by xvfb-run), with the machine root `root`.
enum class Display { kOffscreen, kXvfb };
ProgramRun RunProgramOn(Display display, const std::string& root, const std::string& arguments) {
  const std::string env = "env ZARN_ROOT='" + root + "' ";
  if (display == Display::kOffscreen)
    return RunProgram(arguments, env + "QT_QPA_PLATFORM=offscreen ");
  return RunProgram(arguments, "xvfb-run -a -s '-screen 0 1920x1200x24' env -u QT_QPA_PLATFORM ZARN_ROOT='" +
                                   root + "' ");
}

// The application's preferences file under a machine root, as one text.
std::string ApplicationPreferences(const std::string& root) {
  std::string text;
  if (!std::filesystem::exists(root)) return text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.path().filename() == "Preferences.xml" && entry.path().parent_path().filename() == "Quorla FX") {
      std::ifstream in(entry.path());
      std::stringstream bytes;
      bytes << in.rdbuf();
      text += bytes.str();
    }
  return text;
}

bool StoreActiveDevice(const std::string& root, const std::string& from, const std::string& to) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() != "Preferences.xml" || entry.path().parent_path().filename() != "Quorla FX") continue;
    std::string text = ApplicationPreferences(root);
    const std::string key = "name=\"ActiveDevice\">" + from + "<";
    const size_t at = text.find(key);
    if (at == std::string::npos) return text.find("name=\"ActiveDevice\">" + to + "<") != std::string::npos;
    text.replace(at, key.size(), "name=\"ActiveDevice\">" + to + "<");
    std::ofstream(entry.path()) << text;
    return true;
  }
  return false;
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
  // The card is the first device of the list; the Tavrikmk3, whose default
  // inputs swell, is made the stored one by a first run.
  const std::string root = platform::MachineRoot();
  const ProgramRun seed = RunProgram("--quit-after 2");
  ASSERT_EQ(seed.status, 0) << seed.output;
  ASSERT_TRUE(StoreActiveDevice(root, "PCI-KQR", "ZARN Tavrikmk3_1376257")) << seed.output;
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

// The default machine lists the PCI card first (the card, then the
// interface driver's units, then the USB interfaces): on a fresh machine the
// card's console is in front and stored as the active device, on a display
// as offscreen; a stored device (the Tavrikmk3) comes up in front instead,
// and stays stored. The window system's activation of each window it maps
// takes the front from neither.
TEST(QuorlaProgram, TheFirstOrTheStoredDeviceIsInFrontOnADisplayAsOffscreen) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the whole streaming machine under ThreadSanitizer does not run in real time";
#endif
  ASSERT_EQ(std::system("command -v xvfb-run > /dev/null"), 0) << "xvfb is in scripts/packages.txt";
  const char* folder = std::getenv("TEST_TMPDIR");
  const std::string base = std::string(folder ? folder : "/tmp/") + "front-";
  const std::string tavrikmk3 = "ZARN Tavrikmk3_1376257";
  for (Display display : {Display::kOffscreen, Display::kXvfb}) {
    const std::string form = display == Display::kXvfb ? "xvfb" : "offscreen";
    SCOPED_TRACE(form);
    const std::string root = base + form + "-root", capture = base + form + "-capture";
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(capture);
    std::filesystem::create_directories(root);
    const ProgramRun first = RunProgramOn(display, root, "--quit-after 4 --capture " + capture);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("screenshots of the window \"PCI-KQR\""), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("screenshots of the window \"ZARN"), std::string::npos) << first.output;
    EXPECT_NE(ApplicationPreferences(root).find("name=\"ActiveDevice\">PCI-KQR<"), std::string::npos);

    ASSERT_TRUE(StoreActiveDevice(root, "PCI-KQR", tavrikmk3));
    const ProgramRun second = RunProgramOn(display, root, "--quit-after 4 --capture " + capture);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("screenshots of the window \"ZARN Tavrikmk3\""), std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("screenshots of the window \"PCI-KQR\""), std::string::npos) << second.output;
    EXPECT_NE(ApplicationPreferences(root).find("name=\"ActiveDevice\">" + tavrikmk3 + "<"), std::string::npos);
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(capture);
  }
}

// The card's console, booting its own machine with the card and two boxes,
// started twenty times beside fourteen busy loops: every time the shot taken
// two seconds after the console started shows the boxes' channel columns,
// i.e. it is not the picture of the card without boxes (the boxes settle
// after the console signed in; the console's tick polls the card's links).
// The start-up race this guards against showed in two of five loaded runs.
TEST(QuorlaProgram, TheCardsConsoleShowsItsBoxesColumnsWithinTwoSecondsOfEveryStart) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "twenty real-time starts of the streaming machine under a sanitizer do not keep time";
#endif
  const char* folder = std::getenv("TEST_TMPDIR");
  const std::string base = std::string(folder ? folder : "/tmp/") + "card-columns-";
  const char* source = std::getenv("ZARN_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "ctest names the source folder in ZARN_TEST_SOURCE_DIR";
  const std::string machines = std::string(source) + "/tools/machines/";
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto secondShot = [&](const std::string& machine, int run, std::string* output) {
    const std::string root = base + "root-" + std::to_string(run), capture = base + "shots-" + std::to_string(run);
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(capture);
    std::filesystem::create_directories(root);
    const ProgramRun r =
        RunProgramOn(Display::kOffscreen, root, "--machine " + machines + machine + " --quit-after 2.4 --capture " + capture);
    *output = r.output;
    const std::string shot = r.status == 0 ? bytesOf(capture + "/console-001.png") : std::string();
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(capture);
    return shot;
  };
  // The picture of the card without boxes, two seconds in.
  std::string output;
  const std::string bare = secondShot("pci-card.machine", -1, &output);
  ASSERT_FALSE(bare.empty()) << output;

  std::vector<pid_t> loops;
  for (int i = 0; i < 14; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile unsigned long n = 0;
      for (;;) n = n + 1;
    }
    if (pid > 0) loops.push_back(pid);
  }
  // Four starts at a time, each booting a machine of its own on a root of
  // its own: beside the loops they load the machine further still, and the
  // twenty take a quarter of the time one after another would.
  int shown = 0;
  constexpr int kStarts = 20, kAtOnce = 4;
  std::vector<std::string> shots(kStarts), outputs(kStarts);
  for (int first = 0; first < kStarts; first += kAtOnce) {
    std::vector<std::thread> starts;
    for (int run = first; run < first + kAtOnce && run < kStarts; ++run)
      starts.emplace_back([&, run] { shots[run] = secondShot("pci-console.machine", run, &outputs[run]); });
    for (std::thread& t : starts) t.join();
  }
  for (int run = 0; run < kStarts; ++run) {
    EXPECT_FALSE(shots[run].empty()) << "start " << run << "\n" << outputs[run];
    if (!shots[run].empty() && shots[run] != bare) ++shown;
    else ADD_FAILURE() << "start " << run << ": no box columns two seconds in\n" << outputs[run];
  }
  for (pid_t pid : loops) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(shown, 20);
}

TEST(QuorlaProgram, BadOptionsAreRefused) {
  const ProgramRun run = RunProgram("--quit-after soon");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("usage: quorla-fx"), std::string::npos);
}

}  // namespace
