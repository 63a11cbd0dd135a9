// Handles of modules already in the process, by file name or path: a
// module that is not loaded is never loaded for it, the count follows the
// flags, and a pinned module stays loaded.
#include <gtest/gtest.h>

#include "platform/com/libloaderapi.h"
#include "platform/win32/errors.h"

namespace {

constexpr char16_t kPath[] = u"C:\\Program Files\\ZARN\\Test\\HandleModule.drv";
// A pinned module stays for the life of the process: the pinning case has a
// module of its own, so the others find theirs unloaded in every run.
constexpr char16_t kPinnedPath[] = u"C:\\Program Files\\ZARN\\Test\\PinnedModule.drv";

LPCWSTR Wide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

bool Loaded(const char16_t* name = u"HANDLEMODULE.DRV") {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, Wide(name), &module);
}

TEST(ModuleHandle, OnlyModulesInTheProcessAreFoundAndNoneIsLoaded) {
  ASSERT_TRUE(platform::com::InstallModule(ZARN_COM_TEST_SERVER, kPath));
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExW(0, Wide(u"HandleModule.drv"), &module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(module, nullptr);
  EXPECT_FALSE(Loaded()) << "asking did not load it";

  HMODULE loaded = LoadLibraryW(Wide(kPath));
  ASSERT_NE(loaded, nullptr);
  HMODULE byName = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(0, Wide(u"handlemodule.DRV"), &byName));
  EXPECT_EQ(byName, loaded);
  HMODULE byPath = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 Wide(u"c:\\program files\\zarn\\test\\HANDLEMODULE.drv"), &byPath));
  EXPECT_EQ(byPath, loaded);
  EXPECT_FALSE(GetModuleHandleExW(0, Wide(u"C:\\Other\\HandleModule.drv"), &byPath)) << "another path";
  // Two loads counted: the library's and the handle's.
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_TRUE(Loaded());
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_FALSE(Loaded());
}

TEST(ModuleHandle, APinnedModuleOutlivesItsFreeLibrary) {
  ASSERT_TRUE(platform::com::InstallModule(ZARN_COM_TEST_SERVER, kPinnedPath));
  HMODULE loaded = LoadLibraryW(Wide(kPinnedPath));
  ASSERT_NE(loaded, nullptr);
  HMODULE pinned = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, Wide(u"PinnedModule.drv"), &pinned));
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_TRUE(Loaded(u"PINNEDMODULE.DRV"));
  EXPECT_NE(GetProcAddress(pinned, "DllGetClassObject"), nullptr);
}

}  // namespace
