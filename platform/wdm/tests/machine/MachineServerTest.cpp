// A machine served to programs of other processes: the test program boots a
// machine with the echo driver and serves it; the attached programs are runs
// of the machine test program, which only uses CreateFileW,
// DeviceIoControl and CloseHandle.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <dirent.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/wdm/Machine.h"
#include "platform/wdm/MachineServer.h"
#include "platform/wdm/tests/EchoDriver.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/errors.h"
#include "platform/win32/processes.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "platform/win32/machine_messages.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/registered_messages.h"

extern char** environ;

namespace {

using platform::wdm::Machine;
using platform::wdm::MachineServer;
namespace m = platform::machine;

pid_t Spawn(const std::vector<std::string>& arguments, const char* path = ZARN_MACHINE_TEST_PROGRAM) {
  std::vector<char*> argv;
  std::string program = path;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

// The exit status of a program, or -1 when it did not exit normally.
int Wait(pid_t child) {
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::vector<std::string>& arguments) { return Wait(Spawn(arguments)); }

// The program with windows.
pid_t SpawnWindowProgram(const std::vector<std::string>& arguments) {
  return Spawn(arguments, ZARN_MACHINE_WINDOW_PROGRAM);
}
int RunWindowProgram(const std::vector<std::string>& arguments) { return Wait(SpawnWindowProgram(arguments)); }

size_t PoolBytes() {
  size_t total = 0;
  for (const auto& usage : platform::wdm::Pool::Usage()) total += usage.bytes;
  return total;
}

class MachineServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    echo::Reset();
    fMachine = std::make_unique<Machine>();
    fMachine->RegisterDriver(u"ZarnEcho", echo::DriverEntry);
    ASSERT_EQ(fMachine->LoadDriver(u"ZarnEcho"), STATUS_SUCCESS);
    fServer = std::make_unique<MachineServer>();
    std::string error;
    ASSERT_TRUE(fServer->Start(&error)) << error;
  }
  void TearDown() override {
    fServer.reset();
    fMachine.reset();
  }

  static std::vector<std::string> Kinds(const std::vector<std::string>& log) {
    std::vector<std::string> kinds;
    for (const std::string& line : log) kinds.push_back(line.substr(0, line.find(' ')));
    return kinds;
  }

  std::unique_ptr<Machine> fMachine;
  std::unique_ptr<MachineServer> fServer;
};

TEST_F(MachineServerTest, TheSocketIsTheOwnersAloneAndOneMachineServesARoot) {
  struct stat st {};
  ASSERT_EQ(stat(m::SocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  MachineServer second;
  std::string error;
  EXPECT_FALSE(second.Start(&error));
  EXPECT_NE(error.find("already serves"), std::string::npos) << error;
  // The first still serves.
  EXPECT_EQ(RunProgram({"echo"}), 0);
}

TEST_F(MachineServerTest, AnotherProgramsRequestsReachTheDriverAsItsUserRequests) {
  const size_t handles = platform::OpenHandleCount();
  const pid_t child = Spawn({"echo"});
  ASSERT_EQ(Wait(child), 0);
  fServer->WaitUntilGone(child);
  const std::vector<std::string> log = echo::TakeLog();
  // Two opens, the requests, then each handle's cleanup and close.
  EXPECT_EQ(std::count(log.begin(), log.end(), log.front()), 1);
  const auto kinds = Kinds(log);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "CREATE"), 2);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "CLEANUP"), 2);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "CLOSE"), 2);
  EXPECT_EQ(kinds.back(), "CLOSE");
  EXPECT_TRUE(fServer->Programs().empty());
  EXPECT_EQ(platform::OpenHandleCount(), handles);
}

TEST_F(MachineServerTest, AnAddressThatIsNotTheCallersFaultsInItsRequestAndNeverTouchesTheMachine) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* mine = static_cast<unsigned char*>(
      mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mine, MAP_FAILED);
  std::memset(mine, 0x5A, page);
  void* pool = ExAllocatePoolWithTag(NonPagedPool, 64, ZarnPoolTag("Tst "));
  std::memset(pool, 0x3C, 64);
  char foreign[32], kernel[32];
  std::snprintf(foreign, sizeof foreign, "%lx", reinterpret_cast<unsigned long>(mine));
  std::snprintf(kernel, sizeof kernel, "%lx", reinterpret_cast<unsigned long>(pool));
  EXPECT_EQ(RunProgram({"faults", foreign, kernel}), 0);
  for (size_t i = 0; i < page; ++i) ASSERT_EQ(mine[i], 0x5A) << "the machine's page was written at " << i;
  for (size_t i = 0; i < 64; ++i) ASSERT_EQ(static_cast<unsigned char*>(pool)[i], 0x3C);
  ExFreePoolWithTag(pool, ZarnPoolTag("Tst "));
  munmap(mine, page);
}

TEST_F(MachineServerTest, AProgramsPageWhereTheMachineHasKernelMemoryIsTheProgramsOwn) {
  // A whole-page pool block: its address is page-aligned.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* pool = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPool, page, ZarnPoolTag("Tst ")));
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(pool) % page, 0u);
  std::memset(pool, 0x3C, page);
  char address[32];
  std::snprintf(address, sizeof address, "%lx", reinterpret_cast<unsigned long>(pool));
  EXPECT_EQ(RunProgram({"arena", address}), 0);
  for (size_t i = 0; i < page; ++i) ASSERT_EQ(pool[i], 0x3C) << "the machine's pool was written at " << i;
  ExFreePoolWithTag(pool, ZarnPoolTag("Tst "));
}

TEST_F(MachineServerTest, AKilledProgramsHandlesAreClosedAndItsHeldRequestEndsInTheDriver) {
  const size_t handles = platform::OpenHandleCount();
  const pid_t child = Spawn({"hold"});
  ASSERT_GT(child, 0);
  KeWaitForSingleObject(&echo::S().heldEvent, Executive, KernelMode, FALSE, nullptr);
  const auto programs = fServer->Programs();
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].process, child);
  EXPECT_EQ(programs[0].devices, std::vector<std::string>{"ZarnEcho 1"});
  EXPECT_NE(fServer->StatusText().find("\\\\.\\ZarnEcho 1 handle(s)"), std::string::npos) << fServer->StatusText();
  kill(child, SIGKILL);
  EXPECT_EQ(Wait(child), -1);
  fServer->WaitUntilGone(child);
  // The cleanup came; the close waits for the request the driver holds.
  auto kinds = Kinds(echo::TakeLog());
  EXPECT_EQ(kinds, (std::vector<std::string>{"CREATE", "IOCTL", "CLEANUP"}));
  echo::CompleteHeld();
  // Once the server let go of every connection, the close came too.
  fServer->Stop();
  EXPECT_EQ(Kinds(echo::TakeLog()), std::vector<std::string>{"CLOSE"});
  EXPECT_EQ(platform::OpenHandleCount(), handles);
}

TEST_F(MachineServerTest, AHundredProgramsEndedWithOpenHandlesLeakNothing) {
  const size_t handles = platform::OpenHandleCount();
  const size_t pool = PoolBytes();
  for (int cycle = 0; cycle < 100; ++cycle) {
    const pid_t child = Spawn({"leave-open"});
    ASSERT_EQ(Wait(child), 0) << "cycle " << cycle;
    fServer->WaitUntilGone(child);
  }
  const auto kinds = Kinds(echo::TakeLog());
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "CREATE"), 200);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "CLOSE"), 200);
  EXPECT_EQ(platform::OpenHandleCount(), handles);
  EXPECT_EQ(PoolBytes(), pool);
}

TEST_F(MachineServerTest, AMachineStoppedUnderAWaitingProgramFailsItsRequestWithDeviceNotConnected) {
  const pid_t child = Spawn({"hold"});
  ASSERT_GT(child, 0);
  KeWaitForSingleObject(&echo::S().heldEvent, Executive, KernelMode, FALSE, nullptr);
  std::thread stopper([&] { fServer->Stop(); });
  // The program hears it while the driver still holds its request.
  EXPECT_EQ(Wait(child), 0);
  echo::CompleteHeld();
  stopper.join();
  struct stat st {};
  EXPECT_NE(stat(m::SocketPath().c_str(), &st), 0) << "the socket is gone with the machine";
}

TEST_F(MachineServerTest, AnAttachedProgramSleepsOnTheMachinesManualClock) {
  using platform::Clock;
  Clock::SetManual(true);
  const int machineOwn = Clock::BlockedThreads();
  const pid_t child = Spawn({"sleep"});
  ASSERT_GT(child, 0);
  // The program's sleeping thread counts as one of the machine's.
  ASSERT_TRUE(Clock::WaitForBlockedThreads(machineOwn + 1));
  Clock::AdvanceMs(4999);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(machineOwn + 1));
  Clock::AdvanceMs(1);
  // It exits 0 only when it slept exactly the 5000 ms the clock moved.
  EXPECT_EQ(Wait(child), 0);
  fServer->WaitUntilGone(child);
  EXPECT_EQ(Clock::BlockedThreads(), machineOwn);
  Clock::SetManual(false);
}

// CreateProcessW of the machine test program with these words after its name.
PROCESS_INFORMATION Start(const std::u16string& words) {
  std::u16string line = u"\"" + platform::text::Utf8ToUtf16(ZARN_MACHINE_TEST_PROGRAM) + u"\" " + words;
  PROCESS_INFORMATION information{};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information));
  return information;
}

DWORD ExitCodeAfterEnd(const PROCESS_INFORMATION& information) {
  EXPECT_EQ(WaitForSingleObject(information.hProcess, 10'000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &code));
  CloseHandle(information.hThread);
  CloseHandle(information.hProcess);
  return code;
}

TEST_F(MachineServerTest, AProgramStartedByAnotherEndsWithItsExitCodeOnItsProcessHandle) {
  struct Case {
    std::u16string words;
    DWORD code;
  };
  const Case cases[] = {
      {u"exit 0", 0}, {u"exit 7", 7}, {u"exit 255", 255}, {u"words \"two words\" \"say \"\"hi\"\"\"", 0},
      // It attaches to this machine: its requests reach the echo driver.
      {u"echo", 0},
  };
  for (const Case& c : cases) {
    const PROCESS_INFORMATION information = Start(c.words);
    EXPECT_NE(information.dwProcessId, 0u);
    EXPECT_EQ(GetProcessId(information.hProcess), information.dwProcessId);
    EXPECT_EQ(ExitCodeAfterEnd(information), c.code) << std::string(c.words.begin(), c.words.end());
  }
  EXPECT_EQ(Kinds(echo::TakeLog()).back(), "CLOSE");
}

TEST_F(MachineServerTest, ATerminatedProgramEndsWithTheGivenCodeAndItsHandlesAreClosedInTheMachine) {
  const PROCESS_INFORMATION information = Start(u"hold");
  // Held in the driver: still active, a wait on it times out.
  KeWaitForSingleObject(&echo::S().heldEvent, Executive, KernelMode, FALSE, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(information.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(information.hProcess, 42));
  ASSERT_EQ(WaitForSingleObject(information.hProcess, 10'000), WAIT_OBJECT_0);
  EXPECT_FALSE(TerminateProcess(information.hProcess, 1));
  fServer->WaitUntilGone(static_cast<pid_t>(information.dwProcessId));
  EXPECT_EQ(Kinds(echo::TakeLog()), (std::vector<std::string>{"CREATE", "IOCTL", "CLEANUP"}));
  echo::CompleteHeld();
  EXPECT_EQ(ExitCodeAfterEnd(information), 42u);
}

TEST_F(MachineServerTest, AProgramThatIsNoFileIsNotStarted) {
  std::u16string line = u"/no/such/program --flag";
  PROCESS_INFORMATION information{};
  STARTUPINFOW startup{};
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(MachineServerTest, NamedEventsAreTheMachinesForEveryProgram) {
  using platform::Clock;
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, u"zarn test go");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"zarn test ready");
  ASSERT_TRUE(go && ready);
  Clock::SetManual(true);
  const int machineOwn = Clock::BlockedThreads();
  const pid_t child = Spawn({"events"});
  ASSERT_GT(child, 0);
  // It set this machine's event and waits for the other one.
  ASSERT_TRUE(Clock::WaitForBlockedThreads(machineOwn + 1));
  EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0);
  const std::string status = fServer->StatusText();
  EXPECT_NE(status.find("event zarn test go 1 handle(s)"), std::string::npos) << status;
  ASSERT_TRUE(SetEvent(go));
  // Its timed wait runs on this machine's clock.
  ASSERT_TRUE(Clock::WaitForBlockedThreads(machineOwn + 1));
  Clock::AdvanceMs(2999);
  Clock::AdvanceMs(1);
  // It exits 0 only when that wait lasted exactly the 3000 ms the clock moved.
  EXPECT_EQ(Wait(child), 0);
  fServer->WaitUntilGone(child);
  Clock::SetManual(false);
  // The program took the signal of the auto-reset event.
  EXPECT_EQ(WaitForSingleObject(go, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(go);
  CloseHandle(ready);
}

TEST_F(MachineServerTest, AWaitInTheMachineEndsWhenItsProgramIsKilledOrTheMachineStops) {
  using platform::Clock;
  const int machineOwn = Clock::BlockedThreads();
  // Killed: the machine's thread that waited for it waits no more.
  const pid_t killed = Spawn({"event-wait"});
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(machineOwn + 1));
  kill(killed, SIGKILL);
  EXPECT_EQ(Wait(killed), -1);
  fServer->WaitUntilGone(killed);
  EXPECT_EQ(Clock::BlockedThreads(), machineOwn);
  // The machine stops: the program's wait fails with the machine.
  const pid_t waiting = Spawn({"event-wait"});
  ASSERT_GT(waiting, 0);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(machineOwn + 1));
  fServer->Stop();
  EXPECT_EQ(Wait(waiting), 0);
  EXPECT_EQ(Clock::BlockedThreads(), machineOwn);
}

TEST_F(MachineServerTest, APeerOfAnotherUserIsRefused) {
  fServer->SetAllowedUser(geteuid() + 1);
  EXPECT_EQ(RunProgram({"echo"}), 10);
  EXPECT_TRUE(echo::TakeLog().empty());
  EXPECT_GE(fServer->RefusedConnections(), 1);
}

int ConnectRaw() {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = m::SocketPath();
  std::memcpy(address.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the machine closed the connection (it answers nothing more).
bool ClosedByTheMachine(int fd) {
  char byte;
  return recv(fd, &byte, 1, 0) == 0;
}

TEST_F(MachineServerTest, AMalformedOrTruncatedMessageClosesThatConnectionAndNothingElse) {
  std::string control = m::Encode(m::Control{4, 0x222003, 1, 2, 3, 4, {}});
  struct Case {
    const char* what;
    std::string bytes;
    bool attachFirst;
  } cases[] = {
      {"no attach first", m::Encode(m::Status{}), false},
      {"an unknown kind", std::string("\x63\0\0\0\0\0\0\0", 8), true},
      {"an oversized tail", std::string("\x07\0\0\0\x10\0\0\0", 8), true},
      {"half a request", control.substr(0, 20), true},
      {"a reply kind as a request", m::Encode(m::OpenReply{0, 4, {}}), true},
      {"an attach of another version", m::Encode(m::Attach{99, 2, {}}), false},
  };
  const int refusedBefore = fServer->RefusedConnections();
  for (const Case& c : cases) {
    const int fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    if (c.attachFirst) {
      ASSERT_TRUE(m::Send(fd, m::Attach{m::kProtocolVersion, 2, {}}));
      m::Message reply;
      ASSERT_EQ(m::Receive(fd, &reply), m::ReceiveResult::kMessage) << c.what;
    }
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    shutdown(fd, SHUT_WR);
    EXPECT_TRUE(ClosedByTheMachine(fd)) << c.what;
    close(fd);
  }
  EXPECT_GE(fServer->RefusedConnections(), refusedBefore + 4);
  // The machine serves on: a program attaches and works.
  const pid_t child = Spawn({"echo"});
  EXPECT_EQ(Wait(child), 0);
  // The report below counts programs the machine has let go: the child,
  // and the connections above that attached as this process.
  fServer->WaitUntilGone(child);
  fServer->WaitUntilGone(getpid());
  // A question from a program that does not attach is answered.
  const int fd = ConnectRaw();
  ASSERT_TRUE(m::Send(fd, m::Attach{m::kProtocolVersion, 2, {}}));
  m::Message reply;
  ASSERT_EQ(m::Receive(fd, &reply), m::ReceiveResult::kMessage);
  ASSERT_TRUE(m::Send(fd, m::Status{}));
  ASSERT_EQ(m::Receive(fd, &reply), m::ReceiveResult::kMessage);
  ASSERT_EQ(m::KindOf(reply), m::Kind::kStatusReply);
  EXPECT_EQ(std::get<m::StatusReply>(reply).tail.rfind("programs 0\n", 0), 0u);
  close(fd);
}

// The machine's own words on a program's life (a clock move) come only
// after the answer to its attach: a program attaching while the clock runs
// reads its answer first, every time.
TEST_F(MachineServerTest, AProgramAttachingWhileTheClockMovesReadsItsAnswerFirst) {
  using platform::Clock;
  Clock::SetManual(true);
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done) Clock::AdvanceMs(1);
  });
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const int fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(m::Send(fd, m::Attach{m::kProtocolVersion, 0, "attacher"}));
    m::Message reply;
    int clock = -1;
    ASSERT_EQ(m::Receive(fd, &reply, &clock), m::ReceiveResult::kMessage);
    EXPECT_EQ(m::KindOf(reply), m::Kind::kAttachReply);
    if (clock >= 0) close(clock);
    close(fd);
    fServer->WaitUntilGone(getpid());
    if (HasFailure()) break;
  }
  done = true;
  mover.join();
  Clock::SetManual(false);
}

constexpr char16_t kSlot[] = u"\\\\.\\mailslot\\ZARN\\com.zarn.test";

TEST_F(MachineServerTest, AMailslotMadeInOneProgramTakesTheMessagesOfOthersInTheirOrder) {
  using platform::Clock;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"zarn test slot ready");
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"zarn test slot go");
  ASSERT_TRUE(ready && go);
  Clock::SetManual(true);
  const int machineOwn = Clock::BlockedThreads();
  const pid_t reader = Spawn({"mailslot-read"});
  ASSERT_GT(reader, 0);
  // It made its mailslot and waits for "go".
  ASSERT_TRUE(Clock::WaitForBlockedThreads(machineOwn + 1));
  ASSERT_EQ(WaitForSingleObject(ready, 0), WAIT_OBJECT_0);
  const std::string status = fServer->StatusText();
  EXPECT_NE(status.find("mailslot \\\\.\\mailslot\\ZARN\\com.zarn.test 1 handle(s)"), std::string::npos) << status;
  // Another program writes two messages, then the machine's own writer one.
  EXPECT_EQ(RunProgram({"mailslot-write"}), 0);
  HANDLE slot = CreateFileW(kSlot, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(slot, "machine!", 8, &written, nullptr));
  EXPECT_TRUE(CloseHandle(slot));
  const platform::Ticks deadline = platform::DeadlineAfterMs(1500);
  ASSERT_TRUE(SetEvent(go));
  // Its last read waits the slot's time-out in the machine, on its clock.
  for (int tries = 0; Clock::NextDeadline() != deadline; ++tries) {
    ASSERT_LT(tries, 10'000'000) << "the read did not wait";
    std::this_thread::yield();
  }
  Clock::AdvanceMs(1499);
  ASSERT_EQ(Clock::NextDeadline(), deadline);
  Clock::AdvanceMs(1);
  // It exits 0 only when every read answered as a mailslot answers.
  EXPECT_EQ(Wait(reader), 0);
  fServer->WaitUntilGone(reader);
  Clock::SetManual(false);
  // The mailslot went with its program.
  EXPECT_EQ(CreateFileW(kSlot, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  CloseHandle(ready);
  CloseHandle(go);
}

TEST_F(MachineServerTest, ARegisteredMessageHasOneNumberOnTheWholeMachine) {
  const UINT dialog = platform::RegisteredMessageNumber(u"Zarn_RunDialogBoxApp_Message_v1");
  ASSERT_GE(dialog, 0xC000u);
  // The program names another message first, then the machine's (in
  // another case): it gets the machine's number.
  EXPECT_EQ(RunWindowProgram({"register", "Zarn_RunQuorlaFXFromPXASIO", "zarn_rundialogboxapp_message_v1",
                              std::to_string(dialog)}),
            0);
  // What the program registered is the machine's, for the machine and for
  // the next program.
  const UINT mixer = platform::RegisteredMessageNumber(u"ZARN_RUNQUORLAFXFROMPXASIO");
  EXPECT_NE(mixer, dialog);
  EXPECT_EQ(RunWindowProgram({"register", "Zarn_Test_Third", "Zarn_RunQuorlaFXFromPXASIO", std::to_string(mixer)}), 0);
}

TEST_F(MachineServerTest, ABroadcastReachesTheTopLevelWindowsOfEveryAttachedProgram) {
  HANDLE ready[2] = {CreateEventW(nullptr, TRUE, FALSE, u"zarn test receiver 0"),
                     CreateEventW(nullptr, TRUE, FALSE, u"zarn test receiver 1")};
  pid_t receivers[2];
  for (int i = 0; i < 2; ++i) {
    receivers[i] = SpawnWindowProgram({"receive", "Zarn_Test_Broadcast", "zarn test receiver " + std::to_string(i), "7", "4242"});
    ASSERT_GT(receivers[i], 0);
  }
  for (HANDLE event : ready) ASSERT_EQ(WaitForSingleObject(event, 10'000), WAIT_OBJECT_0);
  // A third program, with no window of its own, broadcasts.
  EXPECT_EQ(RunWindowProgram({"broadcast", "Zarn_Test_Broadcast", "7", "4242"}), 0);
  // Each exits 0 only when both its top-level windows got it once, and its
  // child and message-only windows did not.
  for (pid_t receiver : receivers) EXPECT_EQ(Wait(receiver), 0);
  for (HANDLE event : ready) CloseHandle(event);
}

TEST_F(MachineServerTest, FindWindowFindsAnotherProgramsTopLevelWindowByItsTitleAndClassAndItComesForward) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"zarn test holder");
  const pid_t holder = SpawnWindowProgram({"hold", "ZARN Audio Console", "zarn test holder"});
  ASSERT_GT(holder, 0);
  ASSERT_EQ(WaitForSingleObject(ready, 10'000), WAIT_OBJECT_0);
  // The finder brings the window it found forward and closes it; the
  // holder then ends with 0.
  EXPECT_EQ(RunWindowProgram({"find", "ZARN Audio Console"}), 0);
  EXPECT_EQ(Wait(holder), 0);
  CloseHandle(ready);
}

TEST_F(MachineServerTest, AProgramStartedWithAWindowOfAnotherSendsToItAndBroadcastsItsResult) {
  // The launcher starts the console with its window, message number and
  // id; the console asks the window (which asks the console's window back
  // meanwhile), then broadcasts the answer, which the launcher waits for.
  EXPECT_EQ(RunWindowProgram({"launch"}), 0);
  // Both programs have ended; the machine lets each go as it reads its
  // connection's end.
  for (const auto& program : fServer->Programs()) fServer->WaitUntilGone(program.process);
  EXPECT_EQ(fServer->StatusText().rfind("programs 0\n", 0), 0u) << fServer->StatusText();
}

}  // namespace

namespace {

// A program that hands the machine memory files and cuts them, or cuts the
// ones the machine hands it (turn pages, the clock page, a driver's rings
// both ways), while another program waits beside it: the machine refuses
// every file it could lose pages of, and both it and the other program go
// on.
TEST_F(MachineServerTest, AProgramThatCutsItsSharedMemoryFilesLosesOnlyItsOwnRequests) {
  using platform::Clock;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"zarn test cut go");
  ASSERT_TRUE(go);
  const pid_t beside = Spawn({"echo-after", "zarn test cut go"});
  ASSERT_GT(beside, 0);
  const int refused = fServer->RefusedConnections();
  EXPECT_EQ(Wait(Spawn({"turns"}, ZARN_MACHINE_HOSTILE_PROGRAM)), 0);
  EXPECT_GE(fServer->RefusedConnections(), refused + 3) << "an unsealed, a short and a pipe's page";
  EXPECT_EQ(Wait(Spawn({"rings"}, ZARN_MACHINE_HOSTILE_PROGRAM)), 0);
  // The clock page is written at each move of the clock, until the program
  // heard one.
  Clock::SetManual(true);
  const pid_t clock = Spawn({"clock"}, ZARN_MACHINE_HOSTILE_PROGRAM);
  ASSERT_GT(clock, 0);
  int status = 0;
  pid_t ended = 0;
  for (long moves = 0; (ended = waitpid(clock, &status, WNOHANG)) == 0; ++moves) {
    ASSERT_LT(moves, 50'000'000) << "the clock program never heard the clock move";
    Clock::AdvanceMs(1);
    std::this_thread::yield();
  }
  Clock::SetManual(false);
  ASSERT_EQ(ended, clock);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The rings stay the driver's until it lets them go.
  echo::ReleaseRings();
  EXPECT_EQ(platform::wdm::LockedUserPages(), 0u);
  // The program that waited beside them goes on, and a new one is served.
  ASSERT_TRUE(SetEvent(go));
  EXPECT_EQ(Wait(beside), 0);
  EXPECT_EQ(RunProgram({"echo"}), 0);
  CloseHandle(go);
}

}  // namespace

namespace {

// The threads of this process (the machine's, the test's).
size_t ThreadCount() {
  size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// Stops a program with SIGSTOP and waits until the system says it stopped.
bool StopProgram(pid_t child) {
  int status = 0;
  return kill(child, SIGSTOP) == 0 && waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
}

// A program stopped by a signal (as a debugger holds one) is asked nothing
// it must answer before others go on: broadcasts beyond what its socket
// holds and another program's FindWindow pass it by.
TEST_F(MachineServerTest, AStoppedProgramHoldsUpNoOtherProgramsBroadcastsOrFindWindow) {
  HANDLE stoppedReady = CreateEventW(nullptr, TRUE, FALSE, u"zarn test stopped ready");
  HANDLE holderReady = CreateEventW(nullptr, TRUE, FALSE, u"zarn test holder");
  ASSERT_TRUE(stoppedReady && holderReady);
  // The stopped one attached first: the machine would ask it first.
  const pid_t stopped = SpawnWindowProgram({"hold", "zarn stopped window", "zarn test stopped ready"});
  ASSERT_GT(stopped, 0);
  ASSERT_EQ(WaitForSingleObject(stoppedReady, 10'000), WAIT_OBJECT_0);
  ASSERT_TRUE(StopProgram(stopped));
  const pid_t holder = SpawnWindowProgram({"hold", "ZARN Audio Console", "zarn test holder"});
  ASSERT_GT(holder, 0);
  ASSERT_EQ(WaitForSingleObject(holderReady, 10'000), WAIT_OBJECT_0);
  // Far more than a socket's buffer of broadcasts for the stopped program.
  EXPECT_EQ(RunWindowProgram({"broadcast", "Zarn_Test_Many", "1", "2", "3000"}), 0);
  // The machine's clock moves meanwhile: its word to the stopped program
  // waits with the rest.
  platform::Clock::SetManual(true);
  for (int i = 0; i < 100; ++i) platform::Clock::AdvanceMs(1);
  platform::Clock::SetManual(false);
  // The finder finds the holder's window past the stopped program.
  EXPECT_EQ(RunWindowProgram({"find", "ZARN Audio Console"}), 0);
  EXPECT_EQ(Wait(holder), 0);
  kill(stopped, SIGKILL);
  EXPECT_EQ(Wait(stopped), -1);
  fServer->WaitUntilGone(stopped);
  CloseHandle(stoppedReady);
  CloseHandle(holderReady);
}

// Each event a program gives a driver has a machine thread while the
// driver holds it; one the driver let go of leaves none behind.
TEST_F(MachineServerTest, TheMachinesThreadsFollowTheEventsItsDriversHold) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"zarn test churn go");
  ASSERT_TRUE(go);
  const size_t before = ThreadCount();
  const pid_t churner = Spawn({"event-churn", "300", "zarn test churn go"});
  ASSERT_GT(churner, 0);
  // It has given all its events once the machine lists its wait for go.
  for (long tries = 0; fServer->StatusText().find("event zarn test churn go") == std::string::npos; ++tries) {
    ASSERT_LT(tries, 100'000'000) << "the program did not get to its wait";
    std::this_thread::yield();
  }
  // Its connections' threads and its writer; none for the 300 events.
  EXPECT_LE(ThreadCount(), before + 6);
  ASSERT_TRUE(SetEvent(go));
  EXPECT_EQ(Wait(churner), 0);
  fServer->WaitUntilGone(churner);
  CloseHandle(go);
}

}  // namespace
