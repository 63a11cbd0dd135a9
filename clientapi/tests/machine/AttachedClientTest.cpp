// The client library in a program of its own, attached to the machine this
// test serves: its session (ClientBlock, ParamBlocks, event) lives in that
// program's memory, the driver reaches it there, its ring is mapped into
// that program and its events arrive through its own event.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <map>
#include <string>

#include "clientapi/tests/ClientApiFixture.h"
#include "clientapi/tests/OperationRows.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/shell/SessionDirectory.h"
#include "drivers/interface/shell/SessionTable.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/MachineServer.h"
#include "platform/wdm/pool.h"
#include "platform/win32/handles.h"

extern char** environ;

namespace {

using interface_testing::TestAudioUnit;

// Starts the attached client program with its output on a pipe.
pid_t StartProgram(FILE** output, const char* scenario, const char* count = nullptr) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string program = ZARN_ATTACHED_CLIENT_PROGRAM;
  std::string argument = scenario ? scenario : "";
  std::string second = count ? count : "";
  char* argv[] = {program.data(), scenario ? argument.data() : nullptr, count ? second.data() : nullptr, nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  *output = fdopen(pipeFds[0], "r");
  return child;
}

int WaitForProgram(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AttachedClientTest : public ClientApiFixture {
 protected:
  void SetUp() override {
    ClientApiFixture::SetUp();
    std::string error;
    ASSERT_TRUE(fServer.Start(&error)) << error;
  }
  void TearDown() override {
    fServer.Stop();
    ClientApiFixture::TearDown();
  }

  static pid_t Start(FILE** output, const char* scenario = nullptr) { return StartProgram(output, scenario); }
  static int Wait(pid_t child) { return WaitForProgram(child); }

  platform::wdm::MachineServer fServer;
};

TEST_F(AttachedClientTest, ASessionOfAnotherProcessRegistersReceivesItsEventsAndDetaches) {
  fInterfaceSwitch.SetResult(48000);
  FILE* output = nullptr;
  const pid_t child = Start(&output);
  ASSERT_GT(child, 0);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, output), nullptr) << "the program did not register";
  EXPECT_EQ(std::string(line).rfind("registered ", 0), 0u) << line;
  // The registration was a request of the program's process.
  ASSERT_EQ(fInterfaceSwitch.Targets().size(), 1u);
  const ClientTarget target = fInterfaceSwitch.Targets()[0];
  const auto programs = fServer.Programs();
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].process, child);
  EXPECT_TRUE(NotifySink::PostEvent(target, 32, 7, 9));
  EXPECT_TRUE(NotifySink::PostEvent(target, 4, 1, 2));
  EXPECT_TRUE(NotifySink::PostEvent(target, 5, 6, 7));
  EXPECT_EQ(Wait(child), 0);
  std::fclose(output);
  fServer.WaitUntilGone(child);
  // It detached: the session went with its detach.
  EXPECT_EQ(fInterfaceSwitch.DetachedSessions().size(), 1u);
}

TEST_F(AttachedClientTest, EveryOperationOfBothDriversReadsAndAnswersAsInOneProcess) {
  using namespace operation_rows;
  std::map<uint32_t, DriverSideRead> interfaceReads, cardReads;
  auto recorder = [](const std::vector<OperationRow>* rows, std::map<uint32_t, DriverSideRead>* reads) {
    return [rows, reads](ApiSession&, uint32_t selector, ParamBlockReader& reader) -> uint32_t {
      for (const OperationRow& row : *rows)
        if (row.opcode == selector) return ReadAsDriver(row, reader, selector, &(*reads)[selector]);
      return 0;
    };
  };
  fInterfaceSwitch.SetHandler(recorder(&InterfaceRows(), &interfaceReads));
  fCardSwitch.SetHandler(recorder(&CardRows(), &cardReads));
  FILE* output = nullptr;
  const pid_t child = Start(&output, "rows");
  ASSERT_GT(child, 0);
  EXPECT_EQ(Wait(child), 0);
  std::fclose(output);
  fServer.WaitUntilGone(child);
  fInterfaceSwitch.SetHandler(nullptr);
  fCardSwitch.SetHandler(nullptr);
  struct Driver {
    const char* name;
    const std::vector<OperationRow>& rows;
    std::map<uint32_t, DriverSideRead>& reads;
  } drivers[] = {{"interface", InterfaceRows(), interfaceReads}, {"card", CardRows(), cardReads}};
  for (const Driver& driver : drivers) {
    EXPECT_EQ(driver.reads.size(), driver.rows.size()) << driver.name;
    for (const OperationRow& row : driver.rows) {
      SCOPED_TRACE(std::string(driver.name) + " " + row.name + " (" + std::to_string(row.opcode) + ")");
      auto found = driver.reads.find(row.opcode);
      ASSERT_NE(found, driver.reads.end());
      const DriverSideRead& read = found->second;
      EXPECT_EQ(read.endOffset, row.size);
      const std::vector<uint64_t> values = ValuesFor(row);
      std::vector<uint64_t> got;
      for (const ReadField& field : read.fields) got.insert(got.end(), field.values.begin(), field.values.end());
      EXPECT_EQ(got, values);
    }
  }
}

size_t PoolBytes() {
  size_t total = 0;
  for (const auto& usage : platform::wdm::Pool::Usage()) total += usage.bytes;
  return total;
}

// Registers a client in a new program and answers the program with its
// output, once it said so.
pid_t StartRegistered(const char* scenario, FILE** output) {
  const pid_t child = StartProgram(output, scenario);
  char line[64] = {};
  if (child <= 0 || !std::fgets(line, sizeof line, *output)) return -1;
  return child;
}

TEST_F(AttachedClientTest, AProgramKilledInAHeldCallIsDetachedAndItsRingAndPoolGoBack) {
  std::mutex lock;
  std::condition_variable changed;
  bool held = false, release = false;
  fInterfaceSwitch.SetHandler([&](ApiSession&, uint32_t selector, ParamBlockReader& reader) -> uint32_t {
    if (selector == 6) {
      reader.Status();
      return 0x8000;
    }
    std::unique_lock<std::mutex> guard(lock);
    held = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
    return 0;
  });
  const size_t pool = PoolBytes();
  const size_t handles = platform::OpenHandleCount();
  FILE* output = nullptr;
  const pid_t child = StartRegistered("hold", &output);
  ASSERT_GT(child, 0);
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return held; });
  }
  EXPECT_EQ(SessionDirectory::Count(), 1u);
  EXPECT_GT(PoolBytes(), pool) << "the session and its ring are the driver's";
  kill(child, SIGKILL);
  EXPECT_EQ(Wait(child), -1);
  std::fclose(output);
  // The session's detach waits for the call inside it, as a close waits
  // for the requests still in the driver: the call ends, then the machine
  // closes what the program held.
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
    changed.notify_all();
  }
  fServer.WaitUntilGone(child);
  fServer.Stop();
  fInterfaceSwitch.SetHandler(nullptr);
  EXPECT_EQ(fInterfaceSwitch.DetachedSessions().size(), 1u);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
  EXPECT_EQ(SessionTable::Count(), 0u);
  EXPECT_EQ(PoolBytes(), pool);
  EXPECT_EQ(platform::OpenHandleCount(), handles);
}

TEST_F(AttachedClientTest, AHundredProgramsKilledWithTheirSessionsLeakNoPoolAndNoHandle) {
  const size_t pool = PoolBytes();
  const size_t handles = platform::OpenHandleCount();
  for (int cycle = 0; cycle < 100; ++cycle) {
    FILE* output = nullptr;
    const pid_t child = StartProgram(&output, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, output), nullptr) << "cycle " << cycle;
    kill(child, SIGKILL);
    Wait(child);
    std::fclose(output);
    fServer.WaitUntilGone(child);
  }
  EXPECT_EQ(fInterfaceSwitch.DetachedSessions().size(), 100u);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
  EXPECT_EQ(PoolBytes(), pool);
  EXPECT_EQ(platform::OpenHandleCount(), handles);
}

TEST_F(AttachedClientTest, AnotherProgramKeepsEveryEventWhileAProgramWithSessionRingAndHeldCallIsKilled) {
  std::mutex lock;
  std::condition_variable changed;
  bool held = false, release = false;
  FILE* keeperOutput = nullptr;
  const pid_t keeper = StartProgram(&keeperOutput, "keep", "40");
  char line[64] = {};
  ASSERT_GT(keeper, 0);
  ASSERT_NE(std::fgets(line, sizeof line, keeperOutput), nullptr) << "the keeping program did not register";
  ASSERT_EQ(fInterfaceSwitch.Targets().size(), 1u);
  const ClientTarget kept = fInterfaceSwitch.Targets()[0];
  // From now on the driver's side holds the next program's call.
  fInterfaceSwitch.SetHandler([&](ApiSession&, uint32_t selector, ParamBlockReader& reader) -> uint32_t {
    if (selector == 6) {
      reader.Status();
      return 0x8000;
    }
    std::unique_lock<std::mutex> guard(lock);
    held = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
    return 0;
  });
  uint32_t next = 1;
  auto post = [&](int count) {
    for (int i = 0; i < count; ++i, ++next) ASSERT_TRUE(NotifySink::PostEvent(kept, next, 2 * next, 3 * next)) << next;
  };
  post(10);
  // A second program with its session, ring and a call inside the driver.
  FILE* heldOutput = nullptr;
  const pid_t holder = StartRegistered("hold", &heldOutput);
  ASSERT_GT(holder, 0);
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return held; });
  }
  post(10);
  kill(holder, SIGKILL);
  EXPECT_EQ(Wait(holder), -1);
  std::fclose(heldOutput);
  post(10);
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
    changed.notify_all();
  }
  fServer.WaitUntilGone(holder);
  // The killed program is detached; the other one is not.
  EXPECT_EQ(fInterfaceSwitch.DetachedSessions().size(), 1u);
  EXPECT_EQ(SessionDirectory::Count(), 1u);
  post(10);
  // It exits 0 only with all 40 events, in their order.
  EXPECT_EQ(Wait(keeper), 0);
  std::fclose(keeperOutput);
  fServer.WaitUntilGone(keeper);
  fInterfaceSwitch.SetHandler(nullptr);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
}

// The interface driver's own operation switch and a test unit, served to
// a client program of another process: what the driver writes into the
// program's memory (texts, words, status codes) arrives there.
class AttachedDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    ASSERT_NE(host, nullptr);
    host->AddDevice(reinterpret_cast<Driver*>(&fModelToken), 0x10, 12);
    ASSERT_NE(host->FindDevice(0x110), nullptr);
    std::string error;
    ASSERT_TRUE(fServer.Start(&error)) << error;
  }
  void TearDown() override {
    fServer.Stop();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }

  platform::testing::ScopedManualClock fClock;
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  platform::wdm::MachineServer fServer;
  char fModelToken = 0;
};

TEST_F(AttachedDriverTest, TextsWordsAndStatusCodesReachTheProgramsOwnMemory) {
  FILE* output = nullptr;
  const pid_t child = StartProgram(&output, "operations");
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForProgram(child), 0);
  std::fclose(output);
  fServer.WaitUntilGone(child);
}

}  // namespace
