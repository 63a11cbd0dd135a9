// Devices created with a security descriptor: a program's open asks only
// for what the DACL allows its trustees, a kernel open is not checked, and
// a descriptor the machine cannot read creates no device.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EchoDriver.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdmsec.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"

namespace {

using platform::wdm::Machine;

class DeviceSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    echo::Reset();
    fMachine = std::make_unique<Machine>();
    fMachine->RegisterDriver(u"ZarnEcho", echo::DriverEntry);
    ASSERT_EQ(fMachine->LoadDriver(u"ZarnEcho"), STATUS_SUCCESS);
  }
  void TearDown() override {
    Remove();
    fMachine.reset();
  }

  // "\Device\Guarded" of the echo driver with the descriptor (or none),
  // reachable as "\\.\Guarded".
  NTSTATUS Create(const char16_t* sddl) {
    Remove();
    platform::wdm::DriverScope scope(fMachine->Driver(u"ZarnEcho"));
    UNICODE_STRING name = RTL_CONSTANT_STRING(u"\\Device\\Guarded");
    UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\Guarded");
    NTSTATUS status;
    if (sddl) {
      UNICODE_STRING text;
      RtlInitUnicodeString(&text, reinterpret_cast<PCWSTR>(sddl));
      status = IoCreateDeviceSecure(fMachine->Driver(u"ZarnEcho"), 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &text,
                                    nullptr, &fDevice);
    } else {
      status = IoCreateDevice(fMachine->Driver(u"ZarnEcho"), 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &fDevice);
    }
    if (!NT_SUCCESS(status)) {
      fDevice = nullptr;
      return status;
    }
    fDevice->Flags &= ~DO_DEVICE_INITIALIZING;
    return IoCreateSymbolicLink(&link, &name);
  }
  void Remove() {
    if (!fDevice) return;
    platform::wdm::DriverScope scope(fMachine->Driver(u"ZarnEcho"));
    UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\Guarded");
    IoDeleteSymbolicLink(&link);
    IoDeleteDevice(fDevice);
    fDevice = nullptr;
  }
  // Whether a program's open asking for `access` succeeds.
  static bool Opens(DWORD access) {
    HANDLE h = CreateFileW(u"\\\\.\\Guarded", access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
      return false;
    }
    CloseHandle(h);
    return true;
  }

  std::unique_ptr<Machine> fMachine;
  PDEVICE_OBJECT fDevice = nullptr;
};

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

TEST_F(DeviceSecurityTest, AProgramGetsOnlyWhatTheDaclAllowsItsTrustees) {
  struct Case {
    const char16_t* sddl;
    DWORD access;
    bool opens;
  };
  const char16_t* kWorldReadWrite = u"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;WD)";
  const char16_t* kAdminsOnly = u"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
  const char16_t* kWriteDenied = u"D:P(A;;GA;;;WD)(D;;GW;;;BU)";
  const char16_t* kAuthenticatedRead = u"D:(A;;FR;;;AU)";
  for (const Case& c : {Case{kWorldReadWrite, kReadWrite, true}, Case{kWorldReadWrite, GENERIC_READ, true},
                        Case{kWorldReadWrite, GENERIC_ALL, false}, Case{kWorldReadWrite, GENERIC_EXECUTE, false},
                        Case{kAdminsOnly, GENERIC_READ, false}, Case{kAdminsOnly, kReadWrite, false},
                        Case{kWriteDenied, GENERIC_READ, true}, Case{kWriteDenied, FILE_WRITE_DATA, false},
                        Case{kAuthenticatedRead, FILE_READ_DATA, true}, Case{kAuthenticatedRead, kReadWrite, false}}) {
    SCOPED_TRACE(std::string(c.sddl, c.sddl + std::char_traits<char16_t>::length(c.sddl)) + " access " +
                 std::to_string(c.access));
    ASSERT_EQ(Create(c.sddl), STATUS_SUCCESS);
    EXPECT_EQ(platform::wdm::DeviceSddl(fDevice), c.sddl);
    EXPECT_EQ(Opens(c.access), c.opens);
  }
}

TEST_F(DeviceSecurityTest, WithoutADescriptorEveryOpenSucceeds) {
  ASSERT_EQ(Create(nullptr), STATUS_SUCCESS);
  EXPECT_EQ(platform::wdm::DeviceSddl(fDevice), u"");
  EXPECT_TRUE(Opens(GENERIC_ALL));
  EXPECT_TRUE(Opens(kReadWrite));
}

TEST_F(DeviceSecurityTest, KernelOpensAreNotChecked) {
  ASSERT_EQ(Create(u"D:P(A;;GA;;;SY)"), STATUS_SUCCESS);
  EXPECT_FALSE(Opens(GENERIC_READ));
  UNICODE_STRING name = RTL_CONSTANT_STRING(u"\\Device\\Guarded");
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT device = nullptr;
  ASSERT_EQ(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device), STATUS_SUCCESS);
  EXPECT_EQ(device, fDevice);
  ObDereferenceObject(file);
}

TEST_F(DeviceSecurityTest, AnUnreadableDescriptorCreatesNoDevice) {
  for (const char16_t* bad : {u"", u"O:BA", u"D:P", u"D:P(A;;GZ;;;WD)", u"D:P(X;;GA;;;WD)", u"D:P(A;;GA;;;WD",
                              u"D:P(A;;GA;;WD)", u"D:P(A;;GA;;;WORLD)"}) {
    EXPECT_EQ(Create(bad), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(fDevice, nullptr);
  }
  // The name stayed free.
  EXPECT_EQ(Create(nullptr), STATUS_SUCCESS);
}

}  // namespace
