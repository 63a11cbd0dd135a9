// The system version check and the shell's start of machine programs.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/mfc/shellapi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/messages.h"
#include "platform/win32/threads.h"

namespace {

bool AtLeast(DWORD major) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = major;
  return VerifyVersionInfoW(&info, VER_MAJORVERSION, VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL));
}

TEST(SystemTest, VersionFollowsTheMachineSetting) {
  EXPECT_TRUE(AtLeast(6));
  platform::mfc::SetSystemVersion(5, 1);
  EXPECT_FALSE(AtLeast(6));
  EXPECT_TRUE(AtLeast(5));
  platform::mfc::SetSystemVersion(6, 0);
  EXPECT_TRUE(AtLeast(6));
  EXPECT_FALSE(AtLeast(7));
  platform::mfc::SetSystemVersion(10, 0);
}

TEST(SystemTest, ShellStartsRegisteredProgramsByPathOnly) {
  std::promise<platform::mfc::ShellStart> started;
  platform::mfc::RegisterProgram(u"C:\\Tools\\Config.exe",
                                 [&](const platform::mfc::ShellStart& s) { started.set_value(s); });
  auto w = [](const char16_t* s) { return reinterpret_cast<LPCWSTR>(s); };
  // Unknown verbs and programs of that name elsewhere do not start.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ShellExecuteW(nullptr, w(u"print"), w(u"C:\\Tools\\Config.exe"), nullptr,
                                                      nullptr, SW_SHOW)),
            static_cast<uintptr_t>(SE_ERR_NOASSOC));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ShellExecuteW(nullptr, w(u"open"), w(u"Config.exe"), nullptr, w(u"C:\\Other"),
                                                      SW_SHOW)),
            static_cast<uintptr_t>(SE_ERR_FNF));
  // A relative name in the right folder does; case does not matter.
  EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecuteW(nullptr, w(u"open"), w(u"config.EXE"), nullptr, w(u"C:\\tools"),
                                                      SW_SHOW)),
            32u);
  auto future = started.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get().directory, u"C:\\tools");
  platform::mfc::ForgetPrograms();
}

// A dialog program registered by the user-interface thread runs there,
// from its loop, whichever thread starts it.
TEST(SystemTest, AProgramOfTheRegisteringThreadRunsFromItsLoop) {
  auto w = [](const char16_t* s) { return reinterpret_cast<LPCWSTR>(s); };
  std::vector<DWORD> ranOn;
  std::u16string directory;
  platform::mfc::RegisterProgram(
      u"C:\\Tools\\Dialog.exe",
      [&](const platform::mfc::ShellStart& s) {
        ranOn.push_back(GetCurrentThreadId());
        directory = s.directory;
      },
      platform::mfc::ProgramThread::kRegisteringThread);
  uintptr_t answer = 0;
  std::thread([&] {
    answer = reinterpret_cast<uintptr_t>(
        ShellExecuteW(nullptr, w(u"open"), w(u"Dialog.exe"), nullptr, w(u"C:\\Tools"), SW_SHOW));
  }).join();
  EXPECT_GT(answer, 32u);
  EXPECT_TRUE(ranOn.empty()) << "not before the loop turns";
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(ranOn, std::vector<DWORD>{GetCurrentThreadId()});
  EXPECT_EQ(directory, u"C:\\Tools");
  // Started from the thread itself it waits for the loop too.
  ShellExecuteW(nullptr, w(u"open"), w(u"C:\\Tools\\Dialog.exe"), nullptr, nullptr, SW_SHOW);
  EXPECT_EQ(ranOn.size(), 1u);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(ranOn.size(), 2u);
  platform::mfc::ForgetPrograms();
}

}  // namespace
