// controlPanel of the USB interface family's stream driver starts the mixer
// console between programs of one machine: the test boots the machine with
// the family's service host and an interface and serves it, the console's
// place under the 32-bit program files holds the stand-in that records how
// it was started (the exact words of its command line, which the mixer
// console does not hand back), and the driver does not wait for it. The
// installed Quorla FX itself, started by the driver from the machine's
// driver list, is the callers' test's (tools/package/tests).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "asio/pennaplex/PennaplexASIO.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "platform/ui/messages.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"

namespace {

constexpr char16_t kKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\ConsoleMessageStandIn";

class MixerConsoleStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fBench.Booted());
    ASSERT_NE(fBench.Plug(50, 0x0050C0DE), 0u);
    fServer = std::make_unique<platform::wdm::MachineServer>();
    std::string error;
    ASSERT_TRUE(fServer->Start(&error)) << error;
    WCHAR folder[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder), S_OK);
    fConsole = platform::HostPath(std::u16string(folder) + u"\\ZARN\\Audio\\Quorla FX.exe");
    ASSERT_FALSE(fConsole.empty());
    std::filesystem::remove(fConsole);
  }
  void TearDown() override {
    if (fDriver) fDriver->Release();
    fDriver = nullptr;
    platform::RegistryDeleteValue(kKey, u"Launches");
    for (const auto& program : fServer->Programs()) fServer->WaitUntilGone(program.process);
    fServer.reset();
  }
  void InstallConsole() {
    std::filesystem::create_directories(std::filesystem::path(fConsole).parent_path());
    std::filesystem::copy_file(ZARN_CONSOLE_STANDIN, fConsole);
  }
  IASIO* Driver(void* window) {
    IUnknown* unknown = zarnasio::PennaplexASIO::Create(nullptr);
    void* driver = nullptr;
    unknown->AddRef();
    EXPECT_EQ(unknown->QueryInterface(zarnasio::kPennaplexClassID, &driver), S_OK);
    unknown->Release();
    fDriver = static_cast<IASIO*>(driver);
    EXPECT_EQ(fDriver->init(window), ASIOTrue);
    return fDriver;
  }
  static std::vector<std::string> Launches() {
    platform::RegistryValue value;
    std::vector<std::string> lines;
    if (platform::RegistryQueryValue(kKey, u"Launches", &value) != ERROR_SUCCESS) return lines;
    const std::string text = platform::text::Utf16ToUtf8(platform::RegistryDataToString(value.data));
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }
  // Waits (in real time, bounded) for the started programs to end.
  std::vector<std::string> LaunchesOnceSettled(size_t count) {
    for (int i = 0; i < 10000 && Launches().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const auto& program : fServer->Programs()) fServer->WaitUntilGone(program.process);
    return Launches();
  }

  hardware::PennaplexServiceHostBench fBench;
  std::unique_ptr<platform::wdm::MachineServer> fServer;
  std::string fConsole;
  IASIO* fDriver = nullptr;
};

// The console's command line: its message number, this process's id and
// the host window given to init, as decimal words.
TEST_F(MixerConsoleStart, ControlPanelStartsTheMixerConsoleWithItsMessageProcessAndWindow) {
  InstallConsole();
  IASIO* driver = Driver(reinterpret_cast<void*>(static_cast<uintptr_t>(0x12345678)));
  EXPECT_EQ(driver->controlPanel(), ASE_OK);
  const UINT message = RegisterWindowMessageW(u"Zarn_RunQuorlaFXFromPXASIO");
  ASSERT_NE(message, 0u);
  const std::vector<std::string> launches = LaunchesOnceSettled(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], "Quorla FX.exe|" + std::to_string(message) + "|" + std::to_string(GetCurrentProcessId()) +
                             "|" + std::to_string(0x12345678));
  // A second call starts another: the driver keeps no state of a run.
  EXPECT_EQ(driver->controlPanel(), ASE_OK);
  EXPECT_EQ(LaunchesOnceSettled(2).size(), 2u);
}

TEST_F(MixerConsoleStart, AMissingConsoleIsNoErrorOfTheDriver) {
  IASIO* driver = Driver(nullptr);
  EXPECT_EQ(driver->controlPanel(), ASE_OK);
  EXPECT_TRUE(LaunchesOnceSettled(0).empty());
}

}  // namespace
