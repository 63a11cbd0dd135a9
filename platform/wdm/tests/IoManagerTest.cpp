// The I/O manager seen from a program: CreateFileW/DeviceIoControl/
// CloseHandle on "\\.\Name" become IRPs to the echo driver, with a file
// object per handle, RequestorMode UserMode and probes that fault on bad
// addresses; and the machine's load/unload checks.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "BugCheckRecorder.h"
#include "EchoDriver.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/registry.h"

namespace {

using platform::wdm::Machine;
using platform::wdm::Pool;
using platform::wdm::UnloadReport;

class IoManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    echo::Reset();
    fMachine = std::make_unique<Machine>();
    fMachine->RegisterDriver(u"ZarnEcho", echo::DriverEntry);
    ASSERT_EQ(fMachine->LoadDriver(u"ZarnEcho"), STATUS_SUCCESS);
  }
  void TearDown() override { fMachine.reset(); }

  static HANDLE Open(const char16_t* name = u"\\\\.\\ZarnEcho") {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  std::unique_ptr<Machine> fMachine;
};

std::u16string Text(PCUNICODE_STRING s) { return std::u16string(s->Buffer, s->Length / sizeof(WCHAR)); }

std::string FileTag(const std::string& what, const echo::Who& who) {
  return what + " " + std::to_string(who.fileObject);
}

TEST_F(IoManagerTest, EachHandleHasItsOwnFileObjectAndUserRequestorMode) {
  HANDLE first = Open();
  HANDLE second = Open(u"\\\\.\\zarnECHO");  // names are case-insensitive
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  echo::Who a{}, b{};
  DWORD bytes = 0;
  ASSERT_TRUE(DeviceIoControl(first, echo::kIoctlWhoAsks, nullptr, 0, &a, sizeof a, &bytes, nullptr));
  EXPECT_EQ(bytes, sizeof a);
  ASSERT_TRUE(DeviceIoControl(second, echo::kIoctlWhoAsks, nullptr, 0, &b, sizeof b, &bytes, nullptr));
  EXPECT_EQ(a.requestorMode, static_cast<ULONG64>(UserMode));
  EXPECT_EQ(a.previousMode, static_cast<ULONG64>(UserMode));
  EXPECT_NE(a.fileObject, 0u);
  EXPECT_NE(a.fileObject, b.fileObject);
  // File objects are kernel objects: a program cannot read them.
  EXPECT_TRUE(Pool::IsKernelAddress(reinterpret_cast<void*>(a.fileObject)));
  CloseHandle(first);
  CloseHandle(second);
  std::vector<std::string> expected = {FileTag("CREATE", a), FileTag("CREATE", b), FileTag("IOCTL", a),
                                       FileTag("IOCTL", b),  FileTag("CLEANUP", a), FileTag("CLOSE", a),
                                       FileTag("CLEANUP", b), FileTag("CLOSE", b)};
  EXPECT_EQ(echo::TakeLog(), expected);
}

TEST_F(IoManagerTest, DuplicatedHandleSharesTheFileObjectUntilTheLastClose) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  echo::Who who{};
  DWORD bytes;
  ASSERT_TRUE(DeviceIoControl(copy, echo::kIoctlWhoAsks, nullptr, 0, &who, sizeof who, &bytes, nullptr));
  CloseHandle(h);
  echo::TakeLog();
  EXPECT_TRUE(echo::TakeLog().empty());
  CloseHandle(copy);
  std::vector<std::string> expected = {FileTag("CLEANUP", who), FileTag("CLOSE", who)};
  EXPECT_EQ(echo::TakeLog(), expected);
}

TEST_F(IoManagerTest, CloseWhileARequestIsInFlightWaitsForItBeforeTheFileCloses) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  BOOL result = FALSE;
  std::thread caller([&] {
    DWORD bytes = 0;
    result = DeviceIoControl(h, echo::kIoctlPendUntilReleased, nullptr, 0, nullptr, 0, &bytes, nullptr);
  });
  KeWaitForSingleObject(&echo::S().heldEvent, Executive, KernelMode, FALSE, nullptr);
  CloseHandle(h);
  std::vector<std::string> log = echo::TakeLog();
  ASSERT_EQ(log.size(), 3u);  // CREATE, IOCTL, CLEANUP: no CLOSE while the request is out
  EXPECT_EQ(log[2].rfind("CLEANUP", 0), 0u);
  echo::CompleteHeld();
  caller.join();
  EXPECT_TRUE(result);
  log = echo::TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("CLOSE", 0), 0u);
}

TEST_F(IoManagerTest, RequestsFromManyThreadsLeaveNoRequestOrFileBehind) {
  size_t irpsBefore = Pool::Allocations(ZARN_POOL_TAG("Irp "));
  size_t filesBefore = Pool::Allocations(ZARN_POOL_TAG("File"));
  HANDLE shared = Open();
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      HANDLE own = Open();
      for (int i = 0; i < 300; ++i) {
        uint32_t in = static_cast<uint32_t>(t * 1000 + i), out = 0;
        DWORD bytes = 0;
        HANDLE h = i % 2 ? own : shared;
        if (!DeviceIoControl(h, echo::kIoctlNeitherCopy, &in, 4, &out, 4, &bytes, nullptr) || out != in)
          ++failures;
      }
      CloseHandle(own);
    });
  for (auto& t : threads) t.join();
  CloseHandle(shared);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Pool::Allocations(ZARN_POOL_TAG("Irp ")), irpsBefore);
  EXPECT_EQ(Pool::Allocations(ZARN_POOL_TAG("File")), filesBefore);
  EXPECT_EQ(platform::wdm::OpenFileObjects(echo::S().device), 0u);
  echo::TakeLog();
}

TEST_F(IoManagerTest, NeitherMethodPassesRawPointersThatTheDriverProbes) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char in[] = "raw pointers";
  char out[32] = {};
  DWORD bytes = 0;
  ASSERT_TRUE(DeviceIoControl(h, echo::kIoctlNeitherCopy, in, sizeof in, out, sizeof out, &bytes, nullptr));
  EXPECT_EQ(bytes, sizeof in);
  EXPECT_STREQ(out, in);

  // A bad input or output address: the driver's probe faults, its handler
  // ends the request with the fault's status; nothing is written.
  char* hole = static_cast<char*>(mmap(nullptr, PAGE_SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  std::memset(out, 0, sizeof out);
  EXPECT_FALSE(DeviceIoControl(h, echo::kIoctlNeitherCopy, hole, 8, out, sizeof out, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  EXPECT_EQ(out[0], 0);
  EXPECT_FALSE(DeviceIoControl(h, echo::kIoctlNeitherCopy, in, sizeof in, hole, 8, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  // A kernel address handed in by a program is refused the same way.
  void* pool = ExAllocatePoolWithTag(NonPagedPool, 32, ZARN_POOL_TAG("TstK"));
  std::memset(pool, 0x11, 32);
  EXPECT_FALSE(DeviceIoControl(h, echo::kIoctlNeitherCopy, in, sizeof in, pool, 32, &bytes, nullptr));
  EXPECT_EQ(static_cast<unsigned char*>(pool)[0], 0x11);
  ExFreePool(pool);

  // A fault the driver does not catch ends the request, not the machine.
  EXPECT_FALSE(DeviceIoControl(h, echo::kIoctlNeitherUnguarded, hole, 8, nullptr, 0, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  EXPECT_TRUE(DeviceIoControl(h, echo::kIoctlNeitherUnguarded, in, sizeof in, nullptr, 0, &bytes, nullptr));
  munmap(hole, PAGE_SIZE);
  CloseHandle(h);
}

TEST_F(IoManagerTest, BufferedPendingAndDirectRequests) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char text[] = {'a', 'b', 'c', 'd', 'e'};
  char reversed[5] = {};
  DWORD bytes = 0;
  ASSERT_TRUE(DeviceIoControl(h, echo::kIoctlBufferedReverse, text, 5, reversed, 5, &bytes, nullptr));
  EXPECT_EQ(bytes, 5u);
  EXPECT_EQ(std::string(reversed, 5), "edcba");
  EXPECT_EQ(std::string(text, 5), "abcde");  // the system buffer is a copy

  unsigned char pended[4] = {};
  ASSERT_TRUE(DeviceIoControl(h, echo::kIoctlPendThenComplete, nullptr, 0, pended, 4, &bytes, nullptr));
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(pended[3], 0xA5);

  char direct[8] = {};
  ASSERT_TRUE(DeviceIoControl(h, echo::kIoctlOutDirect, nullptr, 0, direct, sizeof direct, &bytes, nullptr));
  EXPECT_EQ(std::string(direct, 6), "direct");
  EXPECT_EQ(platform::wdm::LockedUserPages(), 0u);

  // The I/O manager checks buffered buffers itself before any IRP exists.
  echo::TakeLog();
  EXPECT_FALSE(DeviceIoControl(h, echo::kIoctlBufferedReverse, reinterpret_cast<void*>(16), 5, reversed, 5, &bytes,
                               nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  EXPECT_TRUE(echo::TakeLog().empty());
  // An unknown code is the driver's answer.
  EXPECT_FALSE(DeviceIoControl(h, CTL_CODE(FILE_DEVICE_UNKNOWN, 0x900, METHOD_BUFFERED, 0), nullptr, 0, nullptr, 0,
                               &bytes, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  CloseHandle(h);
}

TEST_F(IoManagerTest, ReadAndWriteGoThroughTheSystemBuffer) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const char text[] = "buffered";
  DWORD moved = 0;
  ASSERT_TRUE(WriteFile(h, text, 8, &moved, nullptr));
  EXPECT_EQ(moved, 8u);
  char back[16] = {};
  ASSERT_TRUE(ReadFile(h, back, sizeof back, &moved, nullptr));
  EXPECT_EQ(moved, 8u);
  EXPECT_EQ(std::string(back, 8), "buffered");
  // A bad buffer is refused before any request exists.
  EXPECT_FALSE(ReadFile(h, reinterpret_cast<void*>(8), 4, &moved, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  CloseHandle(h);
}

TEST_F(IoManagerTest, NamesThatLeadNowhereFailToOpen) {
  EXPECT_EQ(Open(u"\\\\.\\NoSuchDevice"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The device's own name is not in the DOS devices directory.
  EXPECT_EQ(Open(u"\\\\.\\Device\\ZarnEcho"), INVALID_HANDLE_VALUE);
  UnloadReport report;
  ASSERT_EQ(fMachine->UnloadDriver(u"ZarnEcho", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
}

TEST_F(IoManagerTest, AHandleHeldAcrossUnloadNoLongerReachesTheDriver) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  UnloadReport report;
  ASSERT_EQ(fMachine->UnloadDriver(u"ZarnEcho", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  echo::TakeLog();
  echo::Who who{};
  DWORD bytes = 0;
  EXPECT_FALSE(DeviceIoControl(h, echo::kIoctlWhoAsks, nullptr, 0, &who, sizeof who, &bytes, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(h));
  // Neither the request nor the cleanup and close ran driver code.
  EXPECT_TRUE(echo::TakeLog().empty());
}

TEST_F(IoManagerTest, LoadGivesTheServiceKeyAndUnloadReportsLeftovers) {
  EXPECT_EQ(fMachine->LoadDriver(u"zarnecho"), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(fMachine->LoadDriver(u"Unregistered"), STATUS_OBJECT_NAME_NOT_FOUND);
  PDRIVER_OBJECT driver = fMachine->Driver(u"ZarnEcho");
  ASSERT_TRUE(driver);
  EXPECT_EQ(Text(&driver->DriverName), u"\\Driver\\ZarnEcho");
  EXPECT_EQ(platform::RegistryOpenKey(u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ZarnEcho"),
            ERROR_SUCCESS);
  size_t leaksBefore = Pool::Allocations(echo::kLeakTag);
  echo::S().leakOnUnload = true;
  UnloadReport report;
  ASSERT_EQ(fMachine->UnloadDriver(u"ZarnEcho", &report), STATUS_SUCCESS);
  ASSERT_EQ(report.pool.size(), 1u);
  EXPECT_EQ(report.pool[0].tag, echo::kLeakTag);
  EXPECT_EQ(report.pool[0].allocations, 1u);
  EXPECT_EQ(report.pool[0].bytes, 24u);
  EXPECT_TRUE(report.devices.empty());
  EXPECT_NE(report.Describe().find("Leak"), std::string::npos);
  // The leak stays counted under its tag but is not held against the next
  // driver object, even one at the same address.
  EXPECT_EQ(Pool::Allocations(echo::kLeakTag), leaksBefore);
  echo::S().leakOnUnload = false;
  ASSERT_EQ(fMachine->LoadDriver(u"ZarnEcho"), STATUS_SUCCESS);
  ASSERT_EQ(fMachine->UnloadDriver(u"ZarnEcho", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

// A driver that forgets its device and its link at unload.
NTSTATUS SloppyEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  // The registry path names the service key.
  if (Text(registryPath) !=
      u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Sloppy")
    return STATUS_UNSUCCESSFUL;
  UNICODE_STRING name = RTL_CONSTANT_STRING(u"\\Device\\Sloppy");
  UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\Sloppy");
  PDEVICE_OBJECT device;
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (NT_SUCCESS(status)) status = IoCreateSymbolicLink(&link, &name);
  driver->DriverUnload = [](PDRIVER_OBJECT) {};
  return status;
}

TEST_F(IoManagerTest, UnloadFindsDevicesAndLinksLeftBehind) {
  fMachine->RegisterDriver(u"Sloppy", SloppyEntry);
  ASSERT_EQ(fMachine->LoadDriver(u"Sloppy"), STATUS_SUCCESS);
  UnloadReport report;
  ASSERT_EQ(fMachine->UnloadDriver(u"Sloppy", &report), STATUS_SUCCESS);
  EXPECT_FALSE(report.Clean());
  EXPECT_EQ(report.devices, std::vector<std::u16string>{u"\\Device\\Sloppy"});
  EXPECT_EQ(report.symbolicLinks, std::vector<std::u16string>{u"\\DosDevices\\Sloppy"});
  // Clear up what it left, so the names are free again.
  UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\Sloppy");
  EXPECT_EQ(IoDeleteSymbolicLink(&link), STATUS_SUCCESS);
  IoDeleteDevice(platform::wdm::LookupDevice(u"\\Device\\Sloppy"));
  EXPECT_EQ(platform::wdm::LookupDevice(u"\\Device\\Sloppy"), nullptr);
}

TEST_F(IoManagerTest, DeviceNamesCollideAndAutoNamesAreUnique) {
  PDRIVER_OBJECT driver = fMachine->Driver(u"ZarnEcho");
  platform::wdm::DriverScope scope(driver);
  UNICODE_STRING taken = RTL_CONSTANT_STRING(u"\\device\\zarnecho");
  PDEVICE_OBJECT device = reinterpret_cast<PDEVICE_OBJECT>(1);
  EXPECT_EQ(IoCreateDevice(driver, 0, &taken, FILE_DEVICE_UNKNOWN, 0, FALSE, &device), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(device, nullptr);
  UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\ZARNECHO");
  UNICODE_STRING target = RTL_CONSTANT_STRING(u"\\Device\\ZarnEcho");
  EXPECT_EQ(IoCreateSymbolicLink(&link, &target), STATUS_OBJECT_NAME_COLLISION);

  PDEVICE_OBJECT a = nullptr, b = nullptr;
  ASSERT_EQ(IoCreateDevice(driver, 40, nullptr, FILE_DEVICE_SOUND, FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &a),
            STATUS_SUCCESS);
  ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_SOUND, FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &b),
            STATUS_SUCCESS);
  std::u16string nameA = platform::wdm::DeviceName(a);
  EXPECT_EQ(nameA.rfind(u"\\Device\\", 0), 0u);
  EXPECT_NE(nameA, platform::wdm::DeviceName(b));
  EXPECT_TRUE(a->Flags & DO_DEVICE_HAS_NAME);
  EXPECT_TRUE(a->Flags & DO_DEVICE_INITIALIZING);
  EXPECT_EQ(a->DeviceType, FILE_DEVICE_SOUND);
  ASSERT_NE(a->DeviceExtension, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(static_cast<unsigned char*>(a->DeviceExtension)[i], 0);
  EXPECT_EQ(b->DeviceExtension, nullptr);
  // The driver's device list is newest first.
  EXPECT_EQ(driver->DeviceObject, b);
  EXPECT_EQ(b->NextDevice, a);
  EXPECT_EQ(platform::wdm::LookupDevice(nameA), a);
  IoDeleteDevice(b);
  IoDeleteDevice(a);
  EXPECT_EQ(platform::wdm::LookupDevice(nameA), nullptr);
  EXPECT_EQ(driver->DeviceObject, echo::S().device);
}

TEST_F(IoManagerTest, AnUpperCaseDosLinkOpensFromUserModeInAnyCase) {
  platform::wdm::DriverScope scope(fMachine->Driver(u"ZarnEcho"));
  UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\ZARNFWA");
  UNICODE_STRING target = RTL_CONSTANT_STRING(u"\\Device\\ZarnEcho");
  ASSERT_EQ(IoCreateSymbolicLink(&link, &target), STATUS_SUCCESS);
  EXPECT_EQ(platform::wdm::SymbolicLinkTarget(u"\\??\\zarnfwa"), u"\\Device\\ZarnEcho");
  for (const char16_t* name : {u"\\\\.\\ZarnFWA", u"\\\\.\\zarnfwa", u"\\\\.\\ZARNFWA"}) {
    HANDLE h = Open(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  EXPECT_EQ(IoDeleteSymbolicLink(&link), STATUS_SUCCESS);
  EXPECT_EQ(Open(u"\\\\.\\ZarnFWA"), INVALID_HANDLE_VALUE);
}

TEST_F(IoManagerTest, TheLinkMayBeDeletedWhileAHandleIsOpen) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\ZarnEcho");
  {
    platform::wdm::DriverScope scope(fMachine->Driver(u"ZarnEcho"));
    ASSERT_EQ(IoDeleteSymbolicLink(&link), STATUS_SUCCESS);
    EXPECT_EQ(IoDeleteSymbolicLink(&link), STATUS_OBJECT_NAME_NOT_FOUND);
  }
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
  echo::Who who{};
  DWORD bytes;
  EXPECT_TRUE(DeviceIoControl(h, echo::kIoctlWhoAsks, nullptr, 0, &who, sizeof who, &bytes, nullptr));
  CloseHandle(h);
}


// A device attached above the one a handle was opened on, detached and
// deleted while a request of the handle is inside it (an adapter removed
// under open handles): its object stays until the request is done, then
// goes.
namespace upper {
struct State {
  PDEVICE_OBJECT device = nullptr;
  PDEVICE_OBJECT lower = nullptr;
  KEVENT entered, go;
  bool aliveAfterDelete = false;
};
State& S() {
  static State state;
  return state;
}
NTSTATUS DispatchControl(PDEVICE_OBJECT device, PIRP irp) {
  KeSetEvent(&S().entered, IO_NO_INCREMENT, FALSE);
  KeWaitForSingleObject(&S().go, Executive, KernelMode, FALSE, nullptr);
  S().aliveAfterDelete = Pool::IsAllocation(device);
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(S().lower, irp);
}
NTSTATUS Pass(PDEVICE_OBJECT, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(S().lower, irp);
}
NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE}) driver->MajorFunction[major] = Pass;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
  NTSTATUS status = IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &S().device);
  if (!NT_SUCCESS(status)) return status;
  S().lower = IoAttachDeviceToDeviceStack(S().device, echo::S().device);
  return S().lower ? STATUS_SUCCESS : STATUS_NO_SUCH_DEVICE;
}
}  // namespace upper

TEST_F(IoManagerTest, ADeviceDeletedUnderARequestOutlivesTheRequest) {
  KeInitializeEvent(&upper::S().entered, NotificationEvent, FALSE);
  KeInitializeEvent(&upper::S().go, NotificationEvent, FALSE);
  fMachine->RegisterDriver(u"ZarnUpper", upper::DriverEntry);
  ASSERT_EQ(fMachine->LoadDriver(u"ZarnUpper"), STATUS_SUCCESS);
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  BOOL result = FALSE;
  echo::Who who{};
  std::thread caller([&] {
    DWORD bytes = 0;
    result = DeviceIoControl(h, echo::kIoctlWhoAsks, nullptr, 0, &who, sizeof who, &bytes, nullptr);
  });
  KeWaitForSingleObject(&upper::S().entered, Executive, KernelMode, FALSE, nullptr);
  {
    platform::wdm::DriverScope scope(fMachine->Driver(u"ZarnUpper"));
    IoDetachDevice(upper::S().lower);
    IoDeleteDevice(upper::S().device);
  }
  KeSetEvent(&upper::S().go, IO_NO_INCREMENT, FALSE);
  caller.join();
  EXPECT_TRUE(upper::S().aliveAfterDelete);
  EXPECT_TRUE(result);  // passed on to the device below
  EXPECT_FALSE(Pool::IsAllocation(upper::S().device));  // gone with the request
  // Later requests reach the device the handle was opened on.
  DWORD bytes = 0;
  EXPECT_TRUE(DeviceIoControl(h, echo::kIoctlWhoAsks, nullptr, 0, &who, sizeof who, &bytes, nullptr));
  CloseHandle(h);
  UnloadReport report;
  ASSERT_EQ(fMachine->UnloadDriver(u"ZarnUpper", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

}  // namespace
