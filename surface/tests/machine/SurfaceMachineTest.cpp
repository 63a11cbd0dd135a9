// The control surfaces on a served machine: the machine has a simulated
// Mackie Control on its MIDI ports; a program attached to it (the small MIDI
// program of platform/winmm) and the configuration program QuorlaMackieConfig,
// each a process of its own, list the surface's ports; the program that
// opened the surface's input gets its moves; the plug-in starts the
// configuration program as a program of its own from its folder; a killed
// program's ports are closed by the machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/surfaces/MackieSurface.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/win32/unicode.h"
#include "surface/PlugIn.h"
#include "tools/package/Package.h"

extern char** environ;

namespace {

constexpr char kPort[] = "Mackie Control";

// Where the package installed a deliverable.
std::u16string Installed(const char* what) {
  const zarn_package::Entry* entry = zarn_package::Find(what);
  return entry ? entry->place : std::u16string();
}

pid_t SpawnMidiProgram(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {ZARN_MIDI_MACHINE_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  return posix_spawn(&child, words[0].c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? child : -1;
}

int Wait(pid_t child) {
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SurfaceMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fMachine = std::make_unique<platform::wdm::Machine>();
    fServer = std::make_unique<platform::wdm::MachineServer>();
    std::string error;
    ASSERT_TRUE(fServer->Start(&error)) << error;
    // The machine holds the package, as its setup installs it.
    zarn_package::Install();
    fSurface = std::make_unique<hardware::MackieSurface>(kPort);
    fReady = CreateEventW(nullptr, TRUE, FALSE, u"zarn midi ready");
    ASSERT_NE(fReady, nullptr);
  }
  void TearDown() override {
    CloseHandle(fReady);
    fServer.reset();
    fSurface.reset();
    fMachine.reset();
  }
  ::testing::AssertionResult WaitForReady(pid_t child) {
    for (int tries = 0; tries < 600; ++tries) {
      if (WaitForSingleObject(fReady, 100) == WAIT_OBJECT_0) {
        ResetEvent(fReady);
        return ::testing::AssertionSuccess();
      }
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) return ::testing::AssertionFailure() << "the program ended first";
    }
    return ::testing::AssertionFailure() << "the program never got ready";
  }
  // The attached program of that name (as the machine lists it), waited for.
  pid_t WaitForProgram(const std::string& name) {
    for (int tries = 0; tries < 600; ++tries) {
      for (const auto& program : fServer->Programs())
        if (program.name == name) return program.process;
      WaitForSingleObject(fReady, 50);
    }
    return 0;
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  std::unique_ptr<platform::wdm::MachineServer> fServer;
  std::unique_ptr<hardware::MackieSurface> fSurface;
  HANDLE fReady = nullptr;
};

TEST_F(SurfaceMachineTest, TwoProgramsListTheSurfacesPortsAndTheOneHoldingItsInputGetsItsMoves) {
  // Program A holds the surface's ports and writes back what it gets.
  const pid_t a = SpawnMidiProgram({"echo", kPort, "2"});
  ASSERT_TRUE(WaitForReady(a));
  EXPECT_TRUE(fSurface->PortsOpen());

  // Program B, the configuration program, started with CreateProcessW
  // meanwhile; what it says goes to a file.
  const std::string said = platform::testing::MakeTempFolder("config-output") + "/output.txt";
  std::u16string line = u"\"" + Installed("QuorlaMackieConfig") + u"\" --quit-after 0.3";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION b{};
  const int saved = dup(1);
  const int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 1);
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &b);
  dup2(saved, 1);
  close(saved);
  close(file);
  ASSERT_TRUE(started);
  ASSERT_EQ(WaitForSingleObject(b.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 99;
  EXPECT_TRUE(GetExitCodeProcess(b.hProcess, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(b.hThread);
  CloseHandle(b.hProcess);
  const std::string output = ReadFile(said);
  EXPECT_NE(output.find("attached to the machine"), std::string::npos) << output;
  EXPECT_NE(output.find("MIDI input \"Mackie Control\""), std::string::npos) << output;
  EXPECT_NE(output.find("MIDI output \"Mackie Control\""), std::string::npos) << output;

  // A user moves the first fader and presses Play: program A took both and
  // sent them back to the surface.
  fSurface->ClearReceived();
  fSurface->MoveFader(0, 0x2000);
  fSurface->Press(0x5E);
  EXPECT_EQ(Wait(a), 0);
  const auto received = fSurface->Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0][0], 0xE0);
  EXPECT_EQ(received[1], (std::vector<uint8_t>{0x90, 0x5E, 0x7F}));
  EXPECT_FALSE(fSurface->PortsOpen());
}

TEST_F(SurfaceMachineTest, AKilledProgramsSurfacePortsAreClosedByTheMachine) {
  const pid_t holder = SpawnMidiProgram({"hold", kPort});
  ASSERT_TRUE(WaitForReady(holder));
  EXPECT_TRUE(fSurface->PortsOpen());
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  Wait(holder);
  fServer->WaitUntilGone(holder);
  EXPECT_FALSE(fSurface->PortsOpen());
}

// The user chooses to configure the surfaces in the console: the plug-in
// module, installed and registered by the package, starts QuorlaMackieConfig
// from its own folder, a program of its own attached to the same machine,
// in that folder.
TEST_F(SurfaceMachineTest, ThePlugInStartsTheConfigurationProgramAsAProgramOfItsOwn) {
  const std::u16string module = Installed("QuorlaMackieSupport");
  const std::u16string folder = module.substr(0, module.rfind(u'\\') + 1);
  ASSERT_EQ(Installed("QuorlaMackieConfig"), folder + u"QuorlaMackieConfig.exe");
  const auto clsid = QuorlaPlugInApi::CLSID_QuorlaControlSurfaces;
  HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(module.c_str()));
  ASSERT_NE(library, nullptr);
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(library, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  QuorlaPlugInApi::IControlSurfacePlugInInterface* plugIn = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, clsid, reinterpret_cast<void**>(&plugIn)), S_OK);
  factory->Release();

  QuorlaPlugInApi::PlugInCommandRequest configure{};
  configure.kind = 8;
  configure.parameter = 2;
  plugIn->HandleCommand(&configure);
  // The program's name as the machine lists it (the kernel keeps 15
  // characters of it).
  const pid_t program = WaitForProgram("QuorlaMackieCon");
  ASSERT_NE(program, 0) << "the configuration program did not attach";
  std::error_code error;
  const auto cwd = std::filesystem::read_symlink("/proc/" + std::to_string(program) + "/cwd", error);
  EXPECT_EQ(cwd, std::filesystem::path(platform::HostPath(folder.substr(0, folder.size() - 1)))) << error.message();
  kill(program, SIGKILL);
  fServer->WaitUntilGone(program);
  plugIn->Release();
  FreeLibrary(library);
}

}  // namespace
