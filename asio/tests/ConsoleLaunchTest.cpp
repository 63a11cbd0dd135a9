// The console handshake as two programs of one machine: the test serves
// the booted card's machine, the driver's controlPanel starts the program
// at the PCI audio console's place, and that program broadcasts its
// result. The launcher waits on the host's thread, dispatching its
// messages, for the answer carrying its message number and process id.
//
// The cases of the console's own OK and Cancel start the PCI audio console
// as the package installs it. The others start a stand-in at its place
// (asio/tests/ConsoleStandIn.cpp) for answers the console cannot be made
// to give: results other than OK and Cancel (2 to 6, a console that ends
// without an answer), an answer for another launcher and message first,
// an answer held back until the test has changed the card, and the words
// it was started with, written where the test reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "asio/AsioDriver.h"
#include "asio/AsioTexts.h"
#include "asio/tests/AsioHostFixture.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "platform/wdm/Machine.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/window.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/processes.h"
#include "platform/mfc/shellapi.h"
#include "platform/win32/handles.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "tools/package/Package.h"

namespace {

constexpr char16_t kKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\ConsoleStandIn";
constexpr UINT kReenter = WM_USER + 7;

IASIO* gReentered = nullptr;
ASIOError gReenteredResult = 1;

LRESULT CALLBACK HostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kReenter && gReentered) {
    gReenteredResult = gReentered->controlPanel();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ConsoleLaunch : public AsioHostFixture {
 protected:
  void SetUp() override {
    AsioHostFixture::SetUp();
    fServer = std::make_unique<platform::wdm::MachineServer>();
    std::string error;
    ASSERT_TRUE(fServer->Start(&error)) << error;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HostProcedure;
    windowClass.lpszClassName = u"ZarnAsioTestHost";
    RegisterClassExW(&windowClass);
    fHost = CreateWindowExW(0, u"ZarnAsioTestHost", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(fHost, nullptr);
    fGo = CreateEventW(nullptr, TRUE, FALSE, u"zarn console stand-in go");
    Tell(u"Words", u"");
    Tell(u"Others", u"");
    // No console until a case installs one.
    std::error_code ignored;
    std::filesystem::remove(ConsoleFile(), ignored);
  }
  void TearDown() override {
    if (fGo) {
      SetEvent(fGo);
      CloseHandle(fGo);
    }
    if (fHost) DestroyWindow(fHost);
    for (const auto& program : fServer->Programs()) fServer->WaitUntilGone(program.process);
    fServer.reset();
    AsioHostFixture::TearDown();
  }
  // Where the card driver keeps its saved settings.
  static std::u16string Stored() { return platform::wdm::Machine::ServiceKeyPath(sl::kServiceName); }
  // The console's place under the program files, on this machine.
  static std::string ConsoleFile() {
    WCHAR folder[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder), S_OK);
    return platform::HostPath(std::u16string(folder) + u"\\ZARN\\Audio\\ZARN PCI Audio Console.exe");
  }
  // The stand-in at the console's place.
  void InstallConsole() {
    const std::string host = ConsoleFile();
    ASSERT_FALSE(host.empty());
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(ZARN_CONSOLE_STANDIN, host, std::filesystem::copy_options::overwrite_existing);
  }
  // The console's own program, as the package installs it.
  void InstallThePackage() {
    zarn_package::Install();
    const zarn_package::Entry* console = zarn_package::Find("ZARN PCI Audio Console");
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(std::filesystem::equivalent(ConsoleFile(), console->built));
  }
  void Tell(const char16_t* name, const std::u16string& value) {
    ASSERT_EQ(platform::RegistryCreateKey(kKey), ERROR_SUCCESS);
    auto data = platform::RegistryStringData(value);
    ASSERT_EQ(platform::RegistrySetValue(kKey, name, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  std::u16string Read(const char16_t* name) {
    platform::RegistryValue value;
    if (platform::RegistryQueryValue(kKey, name, &value) != ERROR_SUCCESS) return {};
    return platform::RegistryDataToString(value.data);
  }
  // Sets the go event once the stand-in has started (it writes its words
  // first), after `before` ran.
  std::thread Release(std::function<void()> before = {}) {
    return std::thread([this, before] {
      for (int i = 0; i < 10000 && Read(u"Words").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (before) before();
      SetEvent(fGo);
    });
  }

  std::unique_ptr<platform::wdm::MachineServer> fServer;
  HWND fHost = nullptr;
  HANDLE fGo = nullptr;
};

TEST_F(ConsoleLaunch, TheConsolesWordsAndItsAnswerByMessageNumberAndProcessId) {
  InstallConsole();
  // The stand-in first answers for another process and with another
  // message, then for this one: only the last counts.
  Tell(u"Result", u"4");
  Tell(u"Others", u"yes");
  const int32_t code = zarnasio::AsioDriver::LaunchConsole(fHost, nullptr);
  EXPECT_EQ(code, 4);
  const std::string words = platform::text::Utf16ToUtf8(Read(u"Words"));
  const UINT number = RegisterWindowMessageA("Zarn_RunDialogBoxApp_Message_v1");
  EXPECT_EQ(words, std::to_string(number) + "|" + std::to_string(GetCurrentProcessId()) + "|" +
                       std::to_string(static_cast<int>(reinterpret_cast<uintptr_t>(fHost))));
  // With a text: it follows in quotes, as one word.
  Tell(u"Others", u"");
  Tell(u"Result", u"1");
  EXPECT_EQ(zarnasio::AsioDriver::LaunchConsole(fHost, "two words"), 1);
  EXPECT_EQ(platform::text::Utf16ToUtf8(Read(u"Words")).substr(platform::text::Utf16ToUtf8(Read(u"Words")).rfind('|')),
            "|two words");
}

// The PCI audio console itself at its place: it attaches to the machine,
// opens on the card, and a press of OK answers 0, of Cancel 1.
TEST_F(ConsoleLaunch, TheConsoleItselfAnswersOkAndCancel) {
  BootCard();
  InstallThePackage();
  const struct {
    const char* press;
    int32_t answer;
  } cases[] = {{"ok 0.3", 0}, {"cancel 0.3", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    setenv("ZARN_PCI_CONSOLE_PRESS", c.press, 1);
    // The console's timers run on the machine clock, which moves while
    // the launcher waits.
    std::atomic<bool> answered{false};
    std::thread clock([&] {
      while (!answered) {
        Run(1);
        std::this_thread::yield();
      }
    });
    EXPECT_EQ(zarnasio::AsioDriver::LaunchConsole(fHost, "Card Setup"), c.answer);
    // The console runs once per machine: one that answered but is still
    // ending (slowly under a sanitizer's exit checks) would make the next
    // launch's console hand over to it. The next starts once it is gone.
    for (const auto& program : fServer->Programs()) fServer->WaitUntilGone(program.process);
    answered = true;
    clock.join();
  }
  unsetenv("ZARN_PCI_CONSOLE_PRESS");
}

// Two hosts, each a program of its own, launch the console at once: the
// consoles run side by side, the one that answers first broadcasts while
// the other host still waits, and each host takes only its own console's
// answer.
TEST_F(ConsoleLaunch, TwoHostsInProgramsOfTheirOwnEachTakeOnlyTheirOwnConsolesAnswer) {
  BootCard();
  InstallThePackage();
  struct Host {
    const char* press;
    DWORD answer;
    PROCESS_INFORMATION process;
  } hosts[] = {{"ok 1.5", 0, {}}, {"cancel 0.5", 1, {}}};
  for (Host& host : hosts) {
    // The console a host starts inherits the host's environment.
    setenv("ZARN_PCI_CONSOLE_PRESS", host.press, 1);
    std::u16string line = u"\"" + platform::text::Utf8ToUtf16(ZARN_LAUNCH_HOST) + u"\" \"Card Setup\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &host.process));
  }
  unsetenv("ZARN_PCI_CONSOLE_PRESS");
  // The consoles' timers run on the machine clock: it moves until both
  // hosts have ended, for at most a minute of machine time.
  auto ended = [&] {
    for (const Host& host : hosts)
      if (WaitForSingleObject(host.process.hProcess, 0) != WAIT_OBJECT_0) return false;
    return true;
  };
  for (int ms = 0; ms < 60'000 && !ended(); ++ms) {
    Run(1);
    std::this_thread::yield();
  }
  for (Host& host : hosts) {
    SCOPED_TRACE(host.press);
    ASSERT_EQ(WaitForSingleObject(host.process.hProcess, 0), WAIT_OBJECT_0) << "the host did not end";
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(host.process.hProcess, &code));
    EXPECT_EQ(code, host.answer);
    CloseHandle(host.process.hThread);
    CloseHandle(host.process.hProcess);
  }
}

TEST_F(ConsoleLaunch, WinExecStartsAProgramOfTheMachineFromAnAnsiCommandLine) {
  const std::string line = "\"C:\\Program Files (x86)\\ZARN\\Audio\\ZARN PCI Audio Console.exe\" 0 7 8";
  EXPECT_EQ(WinExec(line.c_str(), SW_SHOWNORMAL), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
  InstallConsole();
  Tell(u"Result", u"none");
  EXPECT_GT(WinExec(line.c_str(), SW_SHOWNORMAL), 31u);
  for (int i = 0; i < 10000 && Read(u"Words").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Read(u"Words"), u"0|7|8");
}

TEST_F(ConsoleLaunch, AMissingConsoleAQuitAndAConsoleThatEndsWithoutAnAnswerAllGiveFive) {
  // Nothing at the console's place.
  EXPECT_EQ(zarnasio::AsioDriver::LaunchConsole(fHost, nullptr), 5);
  InstallConsole();
  Tell(u"Result", u"none");
  EXPECT_EQ(zarnasio::AsioDriver::LaunchConsole(fHost, nullptr), 5);
  // The host's quit ends the wait and stays in its queue.
  Tell(u"Result", u"wait");
  Tell(u"ResultAfterWait", u"none");
  PostQuitMessage(3);
  EXPECT_EQ(zarnasio::AsioDriver::LaunchConsole(fHost, nullptr), 5);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  SetEvent(fGo);
  // A negative code counts as a failed launch.
  ResetEvent(fGo);
  Tell(u"Result", u"-2");
  EXPECT_EQ(zarnasio::AsioDriver::LaunchConsole(fHost, nullptr), 5);
}

TEST_F(ConsoleLaunch, ControlPanelShowsTheResultsTextsAndResumesTheClientAudio) {
  BootCard();
  InstallConsole();
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(fHost), ASIOTrue);
  int32_t frames = 0;
  driver->getBufferSize(nullptr, nullptr, &frames, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_TRUE(card->Streaming());
  struct Case {
    const char16_t* result;
    const char* text;
  };
  for (const Case& c : {Case{u"1", nullptr}, Case{u"4", nullptr}, Case{u"3", zarnasio::kConsoleNotFoundText},
                        Case{u"5", zarnasio::kConsoleFailedText}, Case{u"2", zarnasio::kConsoleFailedText},
                        Case{u"6", zarnasio::kConsoleFailedText}}) {
    platform::ui::testing::ScriptedMessageBoxes boxes;
    Tell(u"Result", c.result);
    EXPECT_EQ(driver->controlPanel(), ASE_OK);
    if (c.text) {
      ASSERT_EQ(boxes.Boxes().size(), 1u) << platform::text::Utf16ToUtf8(c.result);
      EXPECT_EQ(platform::text::Utf16ToUtf8(boxes.Boxes()[0].text), c.text);
      EXPECT_EQ(boxes.Boxes()[0].owner, fHost);
      EXPECT_EQ(boxes.Boxes()[0].style & (MB_ICONERROR | MB_TASKMODAL), static_cast<UINT>(MB_ICONERROR | MB_TASKMODAL));
    } else {
      EXPECT_TRUE(boxes.Boxes().empty());
    }
    // The client audio runs again, no reset asked.
    EXPECT_TRUE(card->Streaming());
  }
  EXPECT_EQ(Count(kAsioResetRequest), 0u);
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    TheHost().driver = nullptr;
  }
  ReleaseOnTheClock(driver);
}

TEST_F(ConsoleLaunch, ControlPanelReenteredFromTheLaunchersLoopReturnsAtOnce) {
  BootCard();
  InstallConsole();
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(fHost), ASIOTrue);
  gReentered = driver;
  gReenteredResult = 1;
  Tell(u"Result", u"wait");
  Tell(u"ResultAfterWait", u"1");
  ASSERT_TRUE(PostMessageW(fHost, kReenter, 0, 0));
  // The console answers only once the re-entered call is over.
  std::thread release = Release([&] {
    for (int i = 0; i < 10000 && gReenteredResult != ASE_OK; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  platform::ui::testing::ScriptedMessageBoxes boxes;
  EXPECT_EQ(driver->controlPanel(), ASE_OK);
  release.join();
  EXPECT_EQ(gReenteredResult, ASE_OK);
  EXPECT_TRUE(boxes.Boxes().empty());
  gReentered = nullptr;
  ReleaseOnTheClock(driver);
}

TEST_F(ConsoleLaunch, AnAcceptedConsoleKeepsTheOldSettingsUntilTheReleaseThenAppliesAndSavesTheNew) {
  BootCard();
  InstallConsole();
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(fHost), ASIOTrue);
  int32_t frames = 0;
  driver->getBufferSize(nullptr, nullptr, &frames, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
  StatusBlock s{};
  const uint32_t before = zarn::GetBufferSize(&s);
  const uint32_t after = before == 4 ? 8 : 4;
  // While the console runs, the user changes the buffer size in it.
  Tell(u"Result", u"wait");
  Tell(u"ResultAfterWait", u"0");
  std::thread release = Release([&] {
    StatusBlock change{};
    zarn::SetBufferSize(&change, after, 0);
    EXPECT_EQ(change.code, 0u) << change.text;
  });
  platform::ui::testing::ScriptedMessageBoxes boxes;
  EXPECT_EQ(driver->controlPanel(), ASE_OK);
  release.join();
  EXPECT_TRUE(boxes.Boxes().empty());
  // The host is asked to let the driver go; the card keeps what it had.
  EXPECT_EQ(Count(kAsioResetRequest), 1u);
  EXPECT_EQ(zarn::GetBufferSize(&s), before);
  EXPECT_TRUE(sl::SLDriver::GetCardObject()->Streaming());
  driver->disposeBuffers();
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    TheHost().driver = nullptr;
  }
  // Nothing saved yet; the release saves the new settings.
  platform::RegistryDeleteValue(Stored(), u"PersistentDataSize");
  ReleaseOnTheClock(driver);
  EXPECT_EQ(zarn::GetBufferSize(&s), after);
  ASSERT_EQ(s.code, 0u) << s.text;
  platform::RegistryValue saved;
  EXPECT_EQ(platform::RegistryQueryValue(Stored(), u"PersistentDataSize", &saved), ERROR_SUCCESS);
}

TEST_F(ConsoleLaunch, AnAcceptedConsoleWithNoOutputsAsksAgainAndCancelLeavesTheOldSettings) {
  BootCard();
  InstallConsole();
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(fHost), ASIOTrue);
  StatusBlock s{};
  const uint32_t outputs = zarn::GetEnabledOutputCount(&s);
  const uint32_t channels = zarn::GetOutputChannelCount(&s);
  // The user turns every output off in the console, then accepts.
  Tell(u"Result", u"wait");
  Tell(u"ResultAfterWait", u"0");
  // Retry starts the console again, which answers 1 then.
  std::thread release = Release([&] {
    StatusBlock change{};
    for (uint32_t c = 0; c < channels; ++c) zarn::SetOutputEnabled(&change, c, 0, 0);
    Tell(u"Result", u"1");
  });
  platform::ui::testing::ScriptedMessageBoxes boxes;
  boxes.Answer(IDRETRY);
  EXPECT_EQ(driver->controlPanel(), ASE_OK);
  release.join();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(platform::text::Utf16ToUtf8(boxes.Boxes()[0].text), zarnasio::kNoOutputsText);
  EXPECT_EQ(boxes.Boxes()[0].style & MB_RETRYCANCEL, static_cast<UINT>(MB_RETRYCANCEL));
  // The settings before are back: the outputs are enabled.
  EXPECT_EQ(zarn::GetEnabledOutputCount(&s), outputs);
  EXPECT_EQ(Count(kAsioResetRequest), 0u);
  platform::RegistryDeleteValue(Stored(), u"PersistentDataSize");
  ReleaseOnTheClock(driver);
  // Nothing was saved for the release.
  EXPECT_EQ(zarn::GetEnabledOutputCount(&s), outputs);
  platform::RegistryValue saved;
  EXPECT_NE(platform::RegistryQueryValue(Stored(), u"PersistentDataSize", &saved), ERROR_SUCCESS);
}

}  // namespace

namespace {

class ConsoleAtInit : public ConsoleLaunch {};

TEST_F(ConsoleAtInit, WithNoOutputsInitRunsTheConsoleAndKeepsWhatItEnabled) {
  BootCard();
  InstallConsole();
  StatusBlock s{};
  // The outputs the card had enabled, then none.
  const uint32_t enabled = zarn::GetEnabledOutputCount(&s);
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < enabled; ++i) ids.push_back(zarn::GetEnabledOutputAt(&s, i));
  const uint32_t channels = zarn::GetOutputChannelCount(&s);
  for (uint32_t c = 0; c < channels; ++c) zarn::SetOutputEnabled(&s, c, 0, 0);
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_EQ(zarn::GetEnabledOutputCount(&s), 0u);
  // The user enables the outputs again in the console and accepts.
  Tell(u"Result", u"wait");
  Tell(u"ResultAfterWait", u"0");
  std::thread release = Release([&] {
    StatusBlock change{};
    // An output is enabled with the value 0xFF.
    for (uint32_t id : ids) zarn::SetOutputEnabled(&change, id, 0xFF, 0);
    EXPECT_EQ(change.code, 0u) << change.text;
  });
  platform::ui::testing::ScriptedMessageBoxes boxes;
  IASIO* driver = NewDriver();
  EXPECT_EQ(driver->init(fHost), ASIOTrue);
  release.join();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(platform::text::Utf16ToUtf8(boxes.Boxes()[0].text), zarnasio::kNoOutputsText);
  EXPECT_EQ(boxes.Boxes()[0].owner, fHost);
  int32_t inputs = 0, outputs = 0;
  ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
  EXPECT_EQ(outputs, static_cast<int32_t>(enabled));
  ReleaseOnTheClock(driver);
  // Declined: init fails after the console, with the same text once.
  for (uint32_t c = 0; c < channels; ++c) zarn::SetOutputEnabled(&s, c, 0, 0);
  Tell(u"Result", u"1");
  platform::ui::testing::ScriptedMessageBoxes again;
  IASIO* refused = NewDriver();
  EXPECT_EQ(refused->init(fHost), ASIOFalse);
  EXPECT_EQ(again.Boxes().size(), 1u);
  ReleaseOnTheClock(refused);
}

}  // namespace
