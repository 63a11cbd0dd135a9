// A program that attaches to the machine its test program serves and talks
// to the echo driver there, as any program of the package talks to a
// driver: CreateFileW, DeviceIoControl, CloseHandle, nothing else. The
// scenario is the first argument; the exit status says what went wrong
// (0: everything as expected).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wdm/tests/EchoDriver.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/sync.h"

namespace {

HANDLE Open() {
  return CreateFileW(u"\\\\.\\ZarnEcho", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

int Fail(int code, const char* what) {
  std::fprintf(stderr, "machine test program: %s (last error %u)\n", what, static_cast<unsigned>(GetLastError()));
  return code;
}

// Requests of every buffer method, on two handles.
int Echo() {
  HANDLE device = Open();
  if (device == INVALID_HANDLE_VALUE) return Fail(10, "no machine answered the open");
  HANDLE second = Open();
  if (second == INVALID_HANDLE_VALUE) return Fail(11, "the second open failed");
  // Raw pointers into this program's stack, reached by the driver through
  // the kernel's copies in this process.
  char in[] = "across processes";
  char out[32] = {};
  DWORD bytes = 0;
  if (!DeviceIoControl(device, echo::kIoctlNeitherCopy, in, sizeof in, out, sizeof out, &bytes, nullptr) ||
      bytes != sizeof in || std::strcmp(out, in) != 0)
    return Fail(12, "the copy through raw pointers");
  char text[] = "abcdef";
  if (!DeviceIoControl(device, echo::kIoctlBufferedReverse, text, 6, text, 6, &bytes, nullptr) || bytes != 6 ||
      std::memcmp(text, "fedcba", 6) != 0)
    return Fail(13, "the buffered reverse");
  echo::Who a{}, b{};
  if (!DeviceIoControl(device, echo::kIoctlWhoAsks, nullptr, 0, &a, sizeof a, &bytes, nullptr) ||
      !DeviceIoControl(second, echo::kIoctlWhoAsks, nullptr, 0, &b, sizeof b, &bytes, nullptr))
    return Fail(14, "who asks");
  if (a.requestorMode != UserMode || a.previousMode != UserMode || a.fileObject == b.fileObject)
    return Fail(15, "the requests are not user requests of their own file objects");
  char direct[8] = {};
  if (!DeviceIoControl(device, echo::kIoctlOutDirect, nullptr, 0, direct, sizeof direct, &bytes, nullptr) ||
      bytes != 6 || std::memcmp(direct, "direct", 6) != 0)
    return Fail(16, "the direct output");
  // A too-small output answers the driver's own status.
  if (DeviceIoControl(device, echo::kIoctlWhoAsks, nullptr, 0, out, 4, &bytes, nullptr) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return Fail(17, "a short buffer's status");
  if (!CloseHandle(second) || !CloseHandle(device)) return Fail(18, "the closes");
  return 0;
}

// Addresses that are not this program's: `foreign` is mapped in the
// machine but not here, `kernel` is the machine's pool. Neither may reach
// the machine's memory; both fault in this program's request.
int Faults(uintptr_t foreign, uintptr_t kernel) {
  HANDLE device = Open();
  if (device == INVALID_HANDLE_VALUE) return Fail(10, "no machine answered the open");
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (msync(reinterpret_cast<void*>(foreign), page, MS_ASYNC) == 0) return Fail(20, "the machine's page is mapped here too");
  char mine[16] = "mine";
  DWORD bytes = 0;
  struct Case {
    void* in;
    void* out;
  } cases[] = {{mine, reinterpret_cast<void*>(foreign)},
               {reinterpret_cast<void*>(foreign), mine},
               {reinterpret_cast<void*>(kernel), mine},
               {mine, reinterpret_cast<void*>(kernel)}};
  for (const Case& c : cases) {
    if (DeviceIoControl(device, echo::kIoctlNeitherCopy, c.in, 16, c.out, 16, &bytes, nullptr))
      return Fail(21, "a request on an address not of this program succeeded");
    if (GetLastError() != ERROR_NOACCESS) return Fail(22, "the fault is not an access violation");
  }
  // A page of this program that goes away before the request.
  void* gone = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(gone, page);
  if (DeviceIoControl(device, echo::kIoctlNeitherCopy, mine, 16, gone, 16, &bytes, nullptr) ||
      GetLastError() != ERROR_NOACCESS)
    return Fail(23, "an unmapped page of this program");
  // The program's own bad buffer of a buffered request never leaves it.
  if (DeviceIoControl(device, echo::kIoctlBufferedReverse, gone, 8, mine, 8, &bytes, nullptr) ||
      GetLastError() != ERROR_NOACCESS)
    return Fail(26, "a bad buffered input");
  // A read-only page probes for reading, not for writing.
  void* readOnly = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (DeviceIoControl(device, echo::kIoctlNeitherCopy, mine, 16, readOnly, 16, &bytes, nullptr) ||
      GetLastError() != ERROR_NOACCESS)
    return Fail(24, "a read-only page written");
  if (!DeviceIoControl(device, echo::kIoctlNeitherCopy, readOnly, 16, mine, 16, &bytes, nullptr) || bytes != 16)
    return Fail(25, "a read-only page read");
  CloseHandle(device);
  return 0;
}

// A page of this program at an address that, in the machine, is kernel
// memory: to the driver it is this program's page like any other.
int OwnPageWhereTheMachineHasItsKernel(uintptr_t address) {
  HANDLE device = Open();
  if (device == INVALID_HANDLE_VALUE) return Fail(10, "no machine answered the open");
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* mine = static_cast<char*>(mmap(reinterpret_cast<void*>(address), page, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0));
  if (mine != reinterpret_cast<char*>(address)) return Fail(60, "the page could not be mapped there");
  std::strcpy(mine, "in the arena");
  char out[16] = {};
  DWORD bytes = 0;
  if (!DeviceIoControl(device, echo::kIoctlNeitherCopy, mine, 13, out, sizeof out, &bytes, nullptr) || bytes != 13 ||
      std::strcmp(out, "in the arena") != 0)
    return Fail(61, "a copy from the page");
  char text[] = "written back";
  if (!DeviceIoControl(device, echo::kIoctlNeitherCopy, text, sizeof text, mine + 100, 16, &bytes, nullptr) ||
      std::strcmp(mine + 100, "written back") != 0)
    return Fail(62, "a copy to the page");
  CloseHandle(device);
  return 0;
}

// A request the driver holds; answers what its end was.
int Hold() {
  HANDLE device = Open();
  if (device == INVALID_HANDLE_VALUE) return Fail(10, "no machine answered the open");
  char out[4];
  DWORD bytes = 0;
  if (DeviceIoControl(device, echo::kIoctlPendUntilReleased, nullptr, 0, out, sizeof out, &bytes, nullptr))
    return Fail(30, "the held request succeeded");
  if (GetLastError() != ERROR_DEVICE_NOT_CONNECTED) return Fail(31, "the held request failed otherwise");
  // The machine is gone for every later request too, at once.
  if (DeviceIoControl(device, echo::kIoctlWhoAsks, nullptr, 0, out, sizeof out, &bytes, nullptr) ||
      GetLastError() != ERROR_DEVICE_NOT_CONNECTED)
    return Fail(32, "a request after the machine went");
  if (Open() != INVALID_HANDLE_VALUE || GetLastError() != ERROR_DEVICE_NOT_CONNECTED)
    return Fail(33, "an open after the machine went");
  std::puts("the machine stopped");
  return 0;
}

// Handles left open at the end: the machine closes them.
int LeaveOpen() {
  if (Open() == INVALID_HANDLE_VALUE || Open() == INVALID_HANDLE_VALUE) return Fail(10, "no machine answered the open");
  return 0;
}

}  // namespace

// Sleeps five seconds of the machine's clock: on a manual clock exactly the
// time the test advances it by, whatever real time passes.
int SleepOnTheMachinesClock() {
  HANDLE device = Open();
  if (device == INVALID_HANDLE_VALUE) return Fail(10, "no machine answered the open");
  const ULONGLONG before = GetTickCount64();
  Sleep(5000);
  const ULONGLONG slept = GetTickCount64() - before;
  CloseHandle(device);
  if (slept != 5000) {
    std::fprintf(stderr, "machine test program: slept %llu ms\n", static_cast<unsigned long long>(slept));
    return 40;
  }
  return 0;
}

// Named events the test program (the machine) made: this program sets its
// "ready" event, waits for "go", then waits for it three seconds of the
// machine's clock in vain.
int NamedEvents() {
  HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn test go");
  if (!go) return Fail(60, "the machine's event is not found by name");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"zarn test ready");
  if (!ready || GetLastError() != ERROR_ALREADY_EXISTS) return Fail(61, "a create of the machine's event made another");
  if (OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn test none") || GetLastError() != ERROR_FILE_NOT_FOUND)
    return Fail(62, "an event no one made was opened");
  if (!SetEvent(ready)) return Fail(63, "set");
  if (WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0) return Fail(64, "the wait for go");
  // Auto-reset: the wait took the signal.
  if (WaitForSingleObject(go, 0) != WAIT_TIMEOUT) return Fail(65, "go stayed set");
  const ULONGLONG before = GetTickCount64();
  if (WaitForSingleObject(go, 3000) != WAIT_TIMEOUT) return Fail(66, "the timed wait");
  if (GetTickCount64() - before != 3000) return Fail(67, "the timed wait did not last 3000 ms of the machine");
  CloseHandle(ready);
  CloseHandle(go);
  return 0;
}

// Waits in the machine for an event no one sets, until the machine stops.
int WaitForAnEventNoOneSets() {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, u"zarn test never");
  if (!never) return Fail(70, "the machine's event was not made");
  if (WaitForSingleObject(never, INFINITE) != WAIT_FAILED || GetLastError() != ERROR_DEVICE_NOT_CONNECTED)
    return Fail(71, "the wait did not fail with the machine");
  return 0;
}

// Opens the device, waits in the machine until the test's event says go,
// then makes every request of Echo: a program that lives beside others.
int EchoAfterGo(const char* eventName) {
  HANDLE device = Open();
  if (device == INVALID_HANDLE_VALUE) return Fail(75, "no machine answered the open");
  std::u16string name;
  for (const char* c = eventName; *c; ++c) name += static_cast<char16_t>(*c);
  HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
  if (!go || WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0) return Fail(76, "the wait for go");
  CloseHandle(go);
  const int echoed = Echo();
  CloseHandle(device);
  return echoed;
}

// Gives the driver `count` events of its own one after another, as a
// program opens and closes sessions, each set by the driver and waited for
// here; then waits until the test's event says go.
int ChurnEvents(int count, const char* goName) {
  HANDLE device = Open();
  if (device == INVALID_HANDLE_VALUE) return Fail(100, "no machine answered the open");
  std::vector<HANDLE> events;
  for (int i = 0; i < count; ++i) {
    // Each stays open: a new handle value for every round.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event) return Fail(101, "the event");
    events.push_back(event);
    const ULONG64 value = reinterpret_cast<ULONG64>(event);
    DWORD bytes = 0;
    if (!DeviceIoControl(device, echo::kIoctlSetUserEvent, const_cast<ULONG64*>(&value), sizeof value, nullptr, 0,
                         &bytes, nullptr))
      return Fail(102, "the driver did not take the event");
    if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) return Fail(103, "the driver's set did not come");
  }
  std::u16string name;
  for (const char* c = goName; *c; ++c) name += static_cast<char16_t>(*c);
  HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
  if (!go || WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0) return Fail(104, "the wait for go");
  for (HANDLE event : events) CloseHandle(event);
  CloseHandle(go);
  CloseHandle(device);
  return 0;
}

constexpr char16_t kSlot[] = u"\\\\.\\mailslot\\ZARN\\com.zarn.test";

// Makes the mailslot, says so, waits for "go", then reads what the other
// programs wrote: the messages in their order, one whole message a read,
// then a read that waits the slot's time-out of the machine's clock.
int ReadMailslot() {
  HANDLE slot = CreateMailslotW(kSlot, 8, 0, nullptr);
  if (slot == INVALID_HANDLE_VALUE) return Fail(80, "the mailslot was not made");
  if (CreateMailslotW(u"\\\\.\\MAILSLOT\\zarn\\COM.ZARN.TEST", 8, 0, nullptr) != INVALID_HANDLE_VALUE ||
      GetLastError() != ERROR_ALREADY_EXISTS)
    return Fail(81, "a second mailslot of the name");
  DWORD next = 0, count = 0, maxSize = 0, timeout = 1;
  if (!GetMailslotInfo(slot, &maxSize, &next, &count, &timeout) || maxSize != 8 || next != MAILSLOT_NO_MESSAGE ||
      count != 0 || timeout != 0)
    return Fail(82, "the empty mailslot's information");
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn test slot ready");
  HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn test slot go");
  if (!ready || !go || !SetEvent(ready) || WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0)
    return Fail(83, "the events");
  if (!GetMailslotInfo(slot, nullptr, &next, &count, nullptr) || next != 8 || count != 3)
    return Fail(84, "the information with three messages");
  char buffer[16] = {};
  DWORD read = 0;
  if (ReadFile(slot, buffer, 4, &read, nullptr) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return Fail(85, "a short buffer took the message");
  const char* expected[] = {"written1", "written2", "machine!"};
  for (const char* text : expected) {
    if (!ReadFile(slot, buffer, sizeof buffer, &read, nullptr) || read != 8 || std::memcmp(buffer, text, 8) != 0)
      return Fail(86, "a message out of order or changed");
  }
  if (ReadFile(slot, buffer, sizeof buffer, &read, nullptr) || GetLastError() != ERROR_SEM_TIMEOUT)
    return Fail(87, "a read of the empty mailslot");
  if (!SetMailslotInfo(slot, 1500) || !GetMailslotInfo(slot, nullptr, nullptr, nullptr, &timeout) || timeout != 1500)
    return Fail(88, "the time-out");
  const ULONGLONG before = GetTickCount64();
  if (ReadFile(slot, buffer, sizeof buffer, &read, nullptr) || GetLastError() != ERROR_SEM_TIMEOUT)
    return Fail(89, "the waiting read");
  if (GetTickCount64() - before != 1500) return Fail(90, "the read did not wait 1500 ms of the machine");
  CloseHandle(slot);
  return 0;
}

// Writes two messages to the other program's mailslot.
int WriteMailslot() {
  HANDLE none = CreateFileW(u"\\\\.\\mailslot\\ZARN\\nobody", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (none != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return Fail(91, "a mailslot no one made");
  HANDLE slot = CreateFileW(kSlot, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (slot == INVALID_HANDLE_VALUE) return Fail(92, "the other program's mailslot was not found");
  DWORD written = 0;
  if (!WriteFile(slot, "written1", 8, &written, nullptr) || written != 8) return Fail(93, "the first write");
  if (WriteFile(slot, "too long!", 9, &written, nullptr) || GetLastError() != ERROR_INVALID_PARAMETER)
    return Fail(94, "a message over the mailslot's largest");
  if (!WriteFile(slot, "written2", 8, &written, nullptr) || written != 8) return Fail(95, "the second write");
  char buffer[8];
  DWORD read = 0;
  if (ReadFile(slot, buffer, sizeof buffer, &read, nullptr) || GetLastError() != ERROR_ACCESS_DENIED)
    return Fail(96, "a writer read");
  DWORD next = 0;
  if (GetMailslotInfo(slot, nullptr, &next, nullptr, nullptr) || GetLastError() != ERROR_INVALID_HANDLE)
    return Fail(97, "a writer's handle answered the mailslot's information");
  CloseHandle(slot);
  return 0;
}

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "echo") return Echo();
  if (scenario == "faults" && argc == 4)
    return Faults(std::strtoull(argv[2], nullptr, 16), std::strtoull(argv[3], nullptr, 16));
  if (scenario == "hold") return Hold();
  if (scenario == "arena" && argc == 3) return OwnPageWhereTheMachineHasItsKernel(std::strtoull(argv[2], nullptr, 16));
  if (scenario == "leave-open") return LeaveOpen();
  if (scenario == "sleep") return SleepOnTheMachinesClock();
  if (scenario == "events") return NamedEvents();
  if (scenario == "event-wait") return WaitForAnEventNoOneSets();
  if (scenario == "echo-after" && argc == 3) return EchoAfterGo(argv[2]);
  if (scenario == "event-churn" && argc == 4) return ChurnEvents(std::atoi(argv[2]), argv[3]);
  if (scenario == "mailslot-read") return ReadMailslot();
  if (scenario == "mailslot-write") return WriteMailslot();
  if (scenario == "exit" && argc == 3) return std::atoi(argv[2]);
  // The words a parent's command line gave, as it quoted them.
  if (scenario == "words")
    return argc == 4 && std::strcmp(argv[2], "two words") == 0 && std::strcmp(argv[3], "say \"hi\"") == 0 ? 0 : 50;
  std::fprintf(stderr, "usage: machine-test-program echo|faults <address> <address>|hold|leave-open\n");
  return 2;
}
