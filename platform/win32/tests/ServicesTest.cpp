// The service control manager: enumeration by type and state with the
// buffer-growth protocol, access rights and handles, and the installed
// zero-configuration service whose state follows its source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/services.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class Services : public ::testing::Test {
 protected:
  Services() { platform::ResetServiceTable(); }
  ~Services() override { platform::ResetServiceTable(); }
};

struct Listed {
  std::u16string name;
  std::u16string display;
  DWORD state;
};

// Enumerates as callers do: ask with an empty buffer, grow it when told.
std::vector<Listed> EnumerateAll(SC_HANDLE manager, DWORD type, DWORD state) {
  std::vector<BYTE> buffer;
  DWORD needed = 0, returned = 0, resume = 0;
  std::vector<Listed> out;
  for (int round = 0; round < 8; ++round) {
    auto* records = buffer.empty() ? nullptr : reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data());
    const BOOL ok = EnumServicesStatusW(manager, type, state, records, DWORD(buffer.size()), &needed, &returned,
                                        &resume);
    for (DWORD i = 0; i < returned; ++i)
      out.push_back({records[i].lpServiceName, records[i].lpDisplayName, records[i].ServiceStatus.dwCurrentState});
    if (ok) return out;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    buffer.assign(needed, 0);
  }
  ADD_FAILURE() << "enumeration never ended";
  return out;
}

TEST_F(Services, TheInstalledZeroConfServiceFollowsItsSourceAndCanBePinnedOrRemoved) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  ASSERT_NE(manager, nullptr);
  DWORD state = SERVICE_RUNNING;
  platform::InstallService(platform::kZeroConfServiceName, u"ZARN ZeroConf Service", SERVICE_WIN32_OWN_PROCESS,
                           [&] { return state; });
  auto listed = EnumerateAll(manager, SERVICE_WIN32, SERVICE_STATE_ALL);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, u"ZARN_ZeroConf Service");
  EXPECT_EQ(listed[0].state, DWORD(SERVICE_RUNNING));
  state = SERVICE_STOPPED;  // asked anew each time
  EXPECT_EQ(EnumerateAll(manager, SERVICE_WIN32, SERVICE_STATE_ALL).at(0).state, DWORD(SERVICE_STOPPED));
  EXPECT_TRUE(EnumerateAll(manager, SERVICE_WIN32, SERVICE_ACTIVE).empty());
  EXPECT_EQ(EnumerateAll(manager, SERVICE_WIN32, SERVICE_INACTIVE).size(), 1u);

  ASSERT_TRUE(platform::PinServiceState(u"zarn_zeroconf service", SERVICE_PAUSED));
  EXPECT_EQ(EnumerateAll(manager, SERVICE_WIN32, SERVICE_STATE_ALL).at(0).state, DWORD(SERVICE_PAUSED));
  ASSERT_TRUE(platform::PinServiceState(platform::kZeroConfServiceName, 0));
  EXPECT_EQ(EnumerateAll(manager, SERVICE_WIN32, SERVICE_STATE_ALL).at(0).state, DWORD(SERVICE_STOPPED));

  ASSERT_TRUE(platform::RemoveService(platform::kZeroConfServiceName));
  EXPECT_FALSE(platform::RemoveService(platform::kZeroConfServiceName));
  EXPECT_FALSE(platform::PinServiceState(platform::kZeroConfServiceName, SERVICE_RUNNING));
  EXPECT_TRUE(EnumerateAll(manager, SERVICE_WIN32, SERVICE_STATE_ALL).empty());
  platform::ResetServiceTable();
  EXPECT_EQ(EnumerateAll(manager, SERVICE_WIN32, SERVICE_STATE_ALL).at(0).name, u"ZARN_ZeroConf Service");
  EXPECT_TRUE(CloseServiceHandle(manager));
}

TEST_F(Services, ASmallBufferGetsTheRecordsThatFitAndTheBytesTheRestNeed) {
  platform::RemoveService(platform::kZeroConfServiceName);
  for (const char16_t* name : {u"Alpha", u"Beta Service", u"Gamma"})
    platform::InstallService(name, name, SERVICE_WIN32_SHARE_PROCESS, [] { return DWORD(SERVICE_RUNNING); });
  platform::InstallService(u"kdriver", u"A driver", SERVICE_KERNEL_DRIVER, [] { return DWORD(SERVICE_RUNNING); });
  SC_HANDLE manager = OpenSCManagerW(u"", SERVICES_ACTIVE_DATABASEW, SC_MANAGER_ENUMERATE_SERVICE);
  ASSERT_NE(manager, nullptr);

  DWORD needed = 0, returned = 7, resume = 0;
  EXPECT_FALSE(EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned, &resume));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
  EXPECT_EQ(returned, 0u);
  const DWORD whole = needed;
  EXPECT_EQ(whole, 3 * sizeof(ENUM_SERVICE_STATUSW) + 2 * (6 + 13 + 6) * sizeof(WCHAR));

  // Room for one record: it comes back whole, the resume handle goes on.
  std::vector<BYTE> buffer(sizeof(ENUM_SERVICE_STATUSW) + 2 * 6 * sizeof(WCHAR));
  auto* records = reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data());
  EXPECT_FALSE(EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, records, DWORD(buffer.size()), &needed,
                                   &returned, &resume));
  ASSERT_EQ(returned, 1u);
  EXPECT_EQ(std::u16string(records[0].lpServiceName), u"Alpha");
  EXPECT_EQ(records[0].ServiceStatus.dwServiceType, DWORD(SERVICE_WIN32_SHARE_PROCESS));
  EXPECT_EQ(resume, 1u);
  EXPECT_EQ(needed, whole - buffer.size());
  std::vector<BYTE> rest(needed);
  records = reinterpret_cast<LPENUM_SERVICE_STATUSW>(rest.data());
  EXPECT_TRUE(EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, records, DWORD(rest.size()), &needed,
                                  &returned, &resume));
  ASSERT_EQ(returned, 2u);
  EXPECT_EQ(std::u16string(records[0].lpServiceName), u"Beta Service");
  EXPECT_EQ(std::u16string(records[1].lpDisplayName), u"Gamma");
  // The texts lie inside the caller's buffer.
  EXPECT_GE(reinterpret_cast<BYTE*>(records[1].lpDisplayName), rest.data());
  EXPECT_LT(reinterpret_cast<BYTE*>(records[1].lpDisplayName), rest.data() + rest.size());
  EXPECT_EQ(resume, 0u);

  EXPECT_EQ(EnumerateAll(manager, SERVICE_DRIVER, SERVICE_STATE_ALL).at(0).name, u"kdriver");
  EXPECT_TRUE(CloseServiceHandle(manager));
}

TEST_F(Services, RightsHandlesAndNamesAreChecked) {
  DWORD needed = 0, returned = 0;
  SC_HANDLE connectOnly = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(connectOnly, nullptr);
  EXPECT_FALSE(
      EnumServicesStatusW(connectOnly, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseServiceHandle(connectOnly));
  EXPECT_FALSE(CloseServiceHandle(connectOnly));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(
      EnumServicesStatusW(connectOnly, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  EXPECT_EQ(OpenSCManagerW(u"\\\\otherhost", nullptr, SC_MANAGER_ENUMERATE_SERVICE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  EXPECT_EQ(OpenSCManagerW(nullptr, u"ServicesFailed", SC_MANAGER_ENUMERATE_SERVICE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DATABASE_DOES_NOT_EXIST));

  SC_HANDLE manager = OpenSCManagerW(u"\\\\localhost", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  EXPECT_FALSE(EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, nullptr, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseServiceHandle(manager));
}

// The installation also leaves the daemon's port in a new machine's
// registry; a value removed later stays removed after a restart. A machine
// made with ZARN_NO_ZEROCONF=1 (the tests' own, outside the private daemon)
// is installed without it.
TEST(ZeroConfInstallation, ANewMachineHoldsTheDaemonPortOnceUnlessMadeWithoutTheDaemon) {
  constexpr const char16_t* kKey = u"HKLM\\SOFTWARE\\ZARN\\ZARN_ZeroConf";
  const char* before = std::getenv("ZARN_NO_ZEROCONF");
  const std::string saved = before ? before : "";
  for (const char* setting : {static_cast<const char*>(nullptr), "0", "1"}) {
    SCOPED_TRACE(setting ? setting : "unset");
    if (setting)
      setenv("ZARN_NO_ZEROCONF", setting, 1);
    else
      unsetenv("ZARN_NO_ZEROCONF");
    platform::testing::ScopedMachineRoot root;
    platform::RegistryValue value;
    if (setting && std::string(setting) == "1") {
      EXPECT_EQ(platform::RegistryQueryValue(kKey, u"Port", &value), ERROR_FILE_NOT_FOUND);
      continue;
    }
    ASSERT_EQ(platform::RegistryQueryValue(kKey, u"Port", &value), ERROR_SUCCESS);
    EXPECT_EQ(value.type, DWORD(REG_DWORD));
    ASSERT_EQ(value.data.size(), 4u);
    EXPECT_NE(value.data[0] | value.data[1], 0);
    ASSERT_EQ(platform::RegistryDeleteValue(kKey, u"Port"), ERROR_SUCCESS);
    platform::ReloadRegistry();
    EXPECT_EQ(platform::RegistryQueryValue(kKey, u"Port", &value), ERROR_FILE_NOT_FOUND);
  }
  if (before)
    setenv("ZARN_NO_ZEROCONF", saved.c_str(), 1);
  else
    unsetenv("ZARN_NO_ZEROCONF");
}

}  // namespace
