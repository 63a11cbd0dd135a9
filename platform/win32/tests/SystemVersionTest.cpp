// The system's version as the machine's profile gives it, the system
// folder, and the wide forms of the file-version queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/win32/version.h"

namespace {

class SystemVersionTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetSystemVersion({}); }
  platform::testing::ScopedMachineRoot fRoot;
};

TEST_F(SystemVersionTest, TheProfileGivesBothRecordsAndOtherSizesAreRefused) {
  const struct {
    platform::SystemVersion version;
    const char16_t* servicePack;
  } cases[] = {{{6, 1, 7601, 1, 0}, u"Service Pack 1"}, {{6, 1, 7600, 0, 0}, u""}, {{6, 0, 6002, 2, 0}, u"Service Pack 2"},
               {{6, 2, 9200, 0, 0}, u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.build);
    platform::SetSystemVersion(c.version);
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, c.version.major);
    EXPECT_EQ(ex.dwMinorVersion, c.version.minor);
    EXPECT_EQ(ex.dwBuildNumber, c.version.build);
    EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(ex.wServicePackMajor, c.version.servicePackMajor);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ex.szCSDVersion)), c.servicePack);
    OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(GetVersionExW(&plain));
    EXPECT_EQ(plain.dwMinorVersion, c.version.minor);
  }
  OSVERSIONINFOEXW wrong{};
  wrong.dwOSVersionInfoSize = 100;
  EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&wrong)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  platform::SetSystemVersion({});
  OSVERSIONINFOEXW now{};
  now.dwOSVersionInfoSize = sizeof now;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&now)));
  EXPECT_EQ(now.dwMajorVersion, 10u) << "Windows 10 unless a test says otherwise";
}

TEST_F(SystemVersionTest, TheSystemFolderIsSystem32UnderWindows) {
  WCHAR folder[260] = {};
  const UINT n = GetSystemDirectoryW(folder, 260);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(folder), n), u"C:\\Windows\\System32");
  EXPECT_EQ(GetSystemDirectoryW(folder, 5), n + 1) << "too small: the units needed";
}

TEST_F(SystemVersionTest, WidePathsReadTheSameVersionRecord) {
  const std::u16string file = u"C:\\Windows\\System32\\drivers\\1394ohci.sys";
  const std::string host = platform::HostPath(file);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host) << "driver";
  std::ofstream(host + ".version") << "FileVersion=6.1.7600.16385\nFileDescription=host controller\n";
  DWORD handle = 7;
  const LPCWSTR path = reinterpret_cast<LPCWSTR>(file.c_str());
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, handle, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), reinterpret_cast<LPCWSTR>(u"\\"), reinterpret_cast<LPVOID*>(&fixed), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00060001u);
  EXPECT_EQ(fixed->dwFileVersionLS, (7600u << 16) | 16385u);
  EXPECT_EQ(GetFileVersionInfoSizeW(reinterpret_cast<LPCWSTR>(u"C:\\Windows\\System32\\drivers\\none.sys"), &handle), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, &handle), 0u);
}

}  // namespace
