// The module loader and in-process servers: class texts, registration in
// the machine's registry, loading, creating, unloading when the module
// allows it, and modules that are not installed.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/com/tests/TestCounter.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace {

constexpr char16_t kModulePath[] = u"C:\\Program Files\\ZARN\\Test\\CounterServer.dll";


class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The machine root lives as long as the program: start unregistered.
    platform::RegistryDeleteKey(u"HKEY_CLASSES_ROOT\\CLSID\\{5A4E0001-0C0E-4C0E-9A11-000000000001}", true);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    EXPECT_EQ(platform::com::LoadedServerCount(), 0);
  }
  static void Install() {
    ASSERT_TRUE(platform::com::InstallModule(ZARN_COM_TEST_SERVER, kModulePath));
    ASSERT_EQ(platform::com::RegisterInprocServer(kCounterClass, kModulePath), ERROR_SUCCESS);
  }
};

TEST(ClassTextTest, RoundTripsAndRefusesMalformedTexts) {
  WCHAR text[39];
  ASSERT_EQ(StringFromGUID2(kCounterClass, text, 39), 39);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"{5A4E0001-0C0E-4C0E-9A11-000000000001}");
  CLSID back{};
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_TRUE(back == kCounterClass);
  ASSERT_EQ(CLSIDFromString(reinterpret_cast<LPCOLESTR>(u"{5a4e0001-0c0e-4c0e-9a11-00000000000f}"), &back), S_OK);
  EXPECT_EQ(back.Data4[7], 0x0F);
  EXPECT_EQ(StringFromGUID2(kCounterClass, text, 38), 0);
  for (const char16_t* bad : {u"", u"5A4E0001-0C0E-4C0E-9A11-000000000001", u"{5A4E0001-0C0E-4C0E-9A11-00000000000G}",
                              u"{5A4E0001+0C0E-4C0E-9A11-000000000001}", u"{5A4E0001-0C0E-4C0E-9A11-0000000000011}"}) {
    SCOPED_TRACE(std::string(bad, bad + std::u16string(bad).size()));
    EXPECT_EQ(CLSIDFromString(reinterpret_cast<LPCOLESTR>(bad), &back), CO_E_CLASSSTRING);
  }
}

TEST_F(ComTest, CreatesARegisteredServerAndUnloadsItWhenItAllows) {
  Install();
  ICounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, kCounterClass,
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->Next(), 1);
  EXPECT_EQ(counter->Next(), 2);
  ICounter* second = nullptr;
  ASSERT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_ALL, kCounterClass, reinterpret_cast<void**>(&second)),
            S_OK);
  EXPECT_EQ(second->Next(), 1);
  EXPECT_EQ(platform::com::LoadedServerCount(), 1);
  // Objects still alive: the module stays.
  CoFreeUnusedLibraries();
  EXPECT_EQ(platform::com::LoadedServerCount(), 1);
  counter->Release();
  second->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(platform::com::LoadedServerCount(), 0);
  // Aggregation and unknown interfaces are refused by the server.
  IUnknown* object = nullptr;
  const IID unknownInterface = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, unknownInterface,
                             reinterpret_cast<void**>(&object)),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

// Hosts that look for classes of their own kind walk HKEY_CLASSES_ROOT
// "clsid" (any case) and read each class's text form back.
TEST_F(ComTest, RegisteredClassesAreListedUnderTheClassesRoot) {
  Install();
  HKEY classes = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"clsid", 0, KEY_READ, &classes), ERROR_SUCCESS);
  bool found = false;
  for (DWORD index = 0;; ++index) {
    WCHAR name[64];
    DWORD units = 64;
    const LSTATUS status = RegEnumKeyExW(classes, index, name, &units, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromString(name, &clsid)) && clsid == kCounterClass) found = true;
  }
  RegCloseKey(classes);
  EXPECT_TRUE(found);
}

TEST_F(ComTest, FailuresBeforeTheServerRuns) {
  void* object = reinterpret_cast<void*>(1);
  // Not registered.
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  // Registered, but the module is not installed.
  ASSERT_EQ(platform::com::RegisterInprocServer(kCounterClass, u"C:\\Nowhere\\Missing.dll"), ERROR_SUCCESS);
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
  // Only in-process servers exist here.
  Install();
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  // Without an apartment on this thread.
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
}

TEST_F(ComTest, LoaderFindsSystemModulesAndExportsAndUsesTheHostsPlatform) {
  EXPECT_EQ(LoadLibraryW(reinterpret_cast<LPCWSTR>(u"avrt.dll")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  ASSERT_TRUE(platform::com::InstallModule(ZARN_COM_TEST_SERVER, u"C:\\Windows\\System32\\counter.dll"));
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"COUNTER.DLL"));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), 127u);
  auto valueSize = reinterpret_cast<int (*)(const char16_t*)>(GetProcAddress(module, "TestServerHostValueSize"));
  ASSERT_NE(valueSize, nullptr);
  // The module reads the registry this program wrote: one machine, not a
  // copy of the platform inside the module.
  const char16_t* key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZarnComTest";
  platform::RegistryDeleteValue(key, u"");
  EXPECT_EQ(valueSize(key), -1);
  ASSERT_EQ(platform::RegistryCreateKey(key), ERROR_SUCCESS);
  auto data = platform::RegistryStringData(u"abc");
  ASSERT_EQ(platform::RegistrySetValue(key, u"", REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  EXPECT_EQ(valueSize(key), 8);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(ComTest, AModuleHearsItsProcessAttachOnItsFirstLoadAndItsDetachOnItsLastUnload) {
  ASSERT_TRUE(platform::com::InstallModule(ZARN_COM_TEST_SERVER, u"C:\\Windows\\System32\\counter.dll"));
  const char16_t* key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZarnComTest";
  auto calls = [&] {
    platform::RegistryValue value;
    if (platform::RegistryQueryValue(key, u"Entry", &value) != ERROR_SUCCESS) return std::u16string();
    return platform::RegistryDataToString(value.data);
  };
  // Earlier loads of the same module in this program left their calls.
  const std::u16string before = calls();
  HMODULE first = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"counter.dll"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(calls(), before + u"1");
  HMODULE second = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"counter.dll"));
  EXPECT_EQ(second, first);
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(calls(), before + u"1");
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(calls(), before + u"10");
}

}  // namespace
