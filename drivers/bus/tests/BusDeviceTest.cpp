// The bus device: one per machine, its interface and the client that is
// told of it at once, the one device-control request a kernel client sends
// and what everything else (and a program) gets.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/bus/BusDriver.h"
#include "drivers/bus/include/ChildBus.h"
#include "drivers/bus/testing/BusTestMachine.h"
#include "drivers/bus/testing/TestBusClient.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"

namespace {

using bustest::BusTestMachine;

int DevicesOf(PDRIVER_OBJECT driver) {
  int n = 0;
  for (PDEVICE_OBJECT d = driver->DeviceObject; d; d = d->NextDevice) ++n;
  return n;
}

// 0xABCD from kernel mode into a buffer of the given size; answers the
// status and the information, with the buffer's bytes.
NTSTATUS AskForBus(ULONG code, void* out, ULONG outLength, ULONG_PTR* information) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kChildBusDeviceName);
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device);
  if (!NT_SUCCESS(status)) return status;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  PIRP irp = IoBuildDeviceIoControlRequest(code, device, nullptr, 0, out, outLength, FALSE, &done, &iosb);
  if (!irp) {
    ObDereferenceObject(file);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (IoCallDriver(device, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(file);
  *information = iosb.Information;
  return iosb.Status;
}

TEST(BusDevice, BootsOneBusDeviceWithItsInterfaceAndASecondAddDeviceIsRefused) {
  BusTestMachine test;
  ASSERT_EQ(test.BootStatus(), STATUS_SUCCESS);
  PDRIVER_OBJECT driver = test.Machine().Driver(kChildBusServiceName);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(DevicesOf(driver), 1);
  PDEVICE_OBJECT bus = platform::wdm::LookupDevice(kChildBusDeviceName);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->DriverObject, driver);
  EXPECT_EQ(bus->DeviceType, static_cast<DEVICE_TYPE>(FILE_DEVICE_SOUND));
  EXPECT_EQ(*static_cast<ULONG*>(bus->DeviceExtension) & kChildFlagChildDevice, 0u);

  // A second bus device is refused and leaves nothing behind.
  PDEVICE_OBJECT second = nullptr;
  EXPECT_EQ(test.Machine().AddRootDevice(kChildBusServiceName, {u"ROOT\\ZarnBus"}, &second), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(DevicesOf(driver), 1);
  EXPECT_EQ(test.Machine().Devices().size(), 1u);

  // A client registering for the interface with existing ones included is
  // told at once, inside its registration.
  ASSERT_EQ(test.Machine().LoadDriver(bustest::kTestClientService), STATUS_SUCCESS);
  EXPECT_EQ(bustest::ClientState().connects, 1);
  ASSERT_NE(bustest::ClientState().bus, nullptr);
  EXPECT_EQ(bustest::ClientState().bus->GetInterfaceVersion(), 1u);
  EXPECT_EQ(bustest::ClientState().lastInformation, 8u);
}

TEST(BusDevice, KernelRequestGetsTheBusPointerAndBadRequestsWriteNothing) {
  BusTestMachine test;
  ASSERT_EQ(test.LoadClient(), STATUS_SUCCESS);
  ChildBus* expected = bustest::ClientState().bus;
  ASSERT_NE(expected, nullptr);

  unsigned char out[16];
  std::memset(out, 0xA5, sizeof(out));
  ULONG_PTR information = 99;
  EXPECT_EQ(AskForBus(IOCTL_CHILDBUS_GET_OBJECT, out, 8, &information), STATUS_SUCCESS);
  EXPECT_EQ(information, 8u);
  ChildBus* got = nullptr;
  std::memcpy(&got, out, sizeof(got));
  EXPECT_EQ(got, expected);

  struct Case {
    const char* what;
    ULONG code;
    ULONG length;
    NTSTATUS status;
  } cases[] = {
      {"output of 4 bytes", IOCTL_CHILDBUS_GET_OBJECT, 4, STATUS_BUFFER_TOO_SMALL},
      {"no output, so no MDL", IOCTL_CHILDBUS_GET_OBJECT, 0, STATUS_BUFFER_TOO_SMALL},
      {"unknown code", 0x222004, 8, STATUS_INVALID_DEVICE_REQUEST},
  };
  for (const Case& c : cases) {
    std::memset(out, 0xA5, sizeof(out));
    information = 99;
    EXPECT_EQ(AskForBus(c.code, out, c.length, &information), c.status) << c.what;
    EXPECT_EQ(information, 0u) << c.what;
    for (unsigned char b : out) ASSERT_EQ(b, 0xA5) << c.what;
  }
}

TEST(BusDevice, ProgramOpensTheBusButItsRequestsAreRefusedAndWriteNothing) {
  BusTestMachine test;
  ASSERT_EQ(test.LoadClient(), STATUS_SUCCESS);
  HANDLE device = CreateFileW(kChildBusUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  for (DWORD code : {static_cast<DWORD>(IOCTL_CHILDBUS_GET_OBJECT), static_cast<DWORD>(0x222004)}) {
    unsigned char out[8];
    std::memset(out, 0xA5, sizeof(out));
    DWORD bytes = 77;
    EXPECT_FALSE(DeviceIoControl(device, code, nullptr, 0, out, sizeof(out), &bytes, nullptr)) << code;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION)) << code;
    for (unsigned char b : out) ASSERT_EQ(b, 0xA5) << code;
  }
  EXPECT_TRUE(CloseHandle(device));
}

}  // namespace
