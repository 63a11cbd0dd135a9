// The system's own modules: "UxTheme.dll" is there without a file and says
// the visual styles are on; a test takes a module away, gives it other
// exports or takes one export away, and the machine's own table comes back.
#include <gtest/gtest.h>

#include "platform/com/libloaderapi.h"
#include "platform/win32/errors.h"

namespace {

using IsAppThemedFunction = BOOL (*)();

BOOL NotThemed() { return FALSE; }

class SystemModulesTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::com::ResetSystemModules(); }
  // What IsAppThemed of the module loaded by the name answers: -1 without
  // the module, -2 without the function, with the error the loader set.
  static int AskThemed(const char16_t* name, DWORD* error) {
    SetLastError(0);
    HMODULE module = LoadLibraryW(name);
    *error = GetLastError();
    if (!module) return -1;
    auto function = reinterpret_cast<IsAppThemedFunction>(GetProcAddress(module, "IsAppThemed"));
    *error = GetLastError();
    const int answer = function ? function() : -2;
    EXPECT_TRUE(FreeLibrary(module));
    return answer;
  }
};

TEST_F(SystemModulesTest, TheThemeModuleIsThereByAnyCaseOfItsNameOrItsSystemPath) {
  DWORD error = 0;
  for (const char16_t* name : {u"UxTheme.dll", u"uxtheme.DLL", u"C:\\Windows\\System32\\UXTHEME.dll"}) {
    SCOPED_TRACE(std::u16string(name).size());
    EXPECT_EQ(AskThemed(name, &error), TRUE);
  }
  // Somewhere else it is an ordinary module file, not installed.
  EXPECT_EQ(AskThemed(u"C:\\Program Files\\ZARN\\UxTheme.dll", &error), -1);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(SystemModulesTest, ATestChangesTheTableAndTheResetBringsTheMachinesModulesBack) {
  DWORD error = 0;
  platform::com::SetSystemModule(u"UxTheme.dll", {{"IsAppThemed", reinterpret_cast<FARPROC>(&NotThemed)}});
  EXPECT_EQ(AskThemed(u"UxTheme.dll", &error), FALSE);

  platform::com::SetSystemModule(u"UxTheme.dll", {});
  EXPECT_EQ(AskThemed(u"UxTheme.dll", &error), -2);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  platform::com::RemoveSystemModule(u"uxtheme.dll");
  EXPECT_EQ(AskThemed(u"UxTheme.dll", &error), -1);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  platform::com::ResetSystemModules();
  EXPECT_EQ(AskThemed(u"UxTheme.dll", &error), TRUE);
}

TEST_F(SystemModulesTest, AHandleOfAModuleTakenAwayStaysSafeAndCountsItsLoads) {
  HMODULE module = LoadLibraryW(u"UxTheme.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(LoadLibraryW(u"UxTheme.dll"), module) << "one module, loaded twice";
  platform::com::RemoveSystemModule(u"UxTheme.dll");
  EXPECT_NE(GetProcAddress(module, "IsAppThemed"), nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "DrawThemeBackground"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(module)) << "freed more often than loaded";
}

}  // namespace

namespace {

using IsWow64ProcessFunction = BOOL (*)(HANDLE, BOOL*);

BOOL Wow64(HANDLE, BOOL* wow64) {
  *wow64 = TRUE;
  return TRUE;
}

// The system's kernel32 is in every process without a load, with or
// without the ".dll"; it answers that a process runs natively unless a
// test gives it another answer.
TEST_F(SystemModulesTest, Kernel32IsAlwaysThereAndSaysTheProcessIsNative) {
  HMODULE kernel = GetModuleHandleW(u"kernel32");
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"KERNEL32.DLL"), kernel);
  auto query = reinterpret_cast<IsWow64ProcessFunction>(GetProcAddress(kernel, "IsWow64Process"));
  ASSERT_NE(query, nullptr);
  BOOL wow64 = TRUE;
  EXPECT_TRUE(query(nullptr, &wow64));
  EXPECT_FALSE(wow64);
  platform::com::SetSystemModule(u"kernel32.dll", {{"IsWow64Process", reinterpret_cast<FARPROC>(&Wow64)}});
  query = reinterpret_cast<IsWow64ProcessFunction>(GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process"));
  ASSERT_NE(query, nullptr);
  EXPECT_TRUE(query(nullptr, &wow64));
  EXPECT_TRUE(wow64);
  platform::com::SetSystemModule(u"kernel32.dll", {});
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // A module that is not loaded has no handle.
  EXPECT_EQ(GetModuleHandleW(u"uxtheme"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
