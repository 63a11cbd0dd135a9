// The client library in a program of its own, attached to the machine this
// test serves: its session (ClientBlock, ParamBlocks, event) lives in that
// program's memory, the driver reaches it there, its ring is mapped into
// that program and its events arrive through its own event.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <map>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/tests/ClientApiFixture.h"
#include "clientapi/tests/DriverRowRun.h"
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
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/wdm/pool.h"
#include "platform/win32/handles.h"

extern char** environ;

namespace {

using interface_testing::TestAudioUnit;

// Starts the attached client program with its output on a pipe (and, with
// `input`, its input on another, whose writing end lands there).
pid_t StartProgram(FILE** output, const char* scenario, const char* count = nullptr, FILE** input = nullptr) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  int inputFds[2] = {-1, -1};
  if (input && pipe(inputFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  if (input) {
    posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, inputFds[1]);
  }
  std::string program = ZARN_ATTACHED_CLIENT_PROGRAM;
  std::string argument = scenario ? scenario : "";
  std::string second = count ? count : "";
  char* argv[] = {program.data(), scenario ? argument.data() : nullptr, count ? second.data() : nullptr, nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  *output = fdopen(pipeFds[0], "r");
  if (input) {
    close(inputFds[0]);
    *input = fdopen(inputFds[1], "w");
  }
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

TEST_F(AttachedClientTest, ThirtyTwoAttachedProgramsEachKeepEveryEventInItsOrder) {
  constexpr int kPrograms = 32;
  constexpr uint32_t kEvents = 40;
  std::vector<pid_t> programs;
  std::vector<FILE*> outputs;
  char line[64] = {};
  for (int i = 0; i < kPrograms; ++i) {
    FILE* output = nullptr;
    const pid_t child = StartProgram(&output, "keep", std::to_string(kEvents).c_str());
    ASSERT_GT(child, 0);
    programs.push_back(child);
    outputs.push_back(output);
    // One at a time: the driver's targets come in the programs' order.
    ASSERT_NE(std::fgets(line, sizeof line, output), nullptr) << "program " << i << " did not register";
  }
  const std::vector<ClientTarget> targets = fInterfaceSwitch.Targets();
  ASSERT_EQ(targets.size(), static_cast<size_t>(kPrograms));
  ASSERT_EQ(fServer.Programs().size(), static_cast<size_t>(kPrograms));
  // Every program's events interleaved with all the others', as a tick's
  // notifications reach every console at once.
  for (uint32_t n = 1; n <= kEvents; ++n)
    for (int i = 0; i < kPrograms; ++i) ASSERT_TRUE(NotifySink::PostEvent(targets[i], n, 2 * n, 3 * n)) << i << " " << n;
  // Each exits 0 only with all its events, in their order.
  for (int i = 0; i < kPrograms; ++i) {
    EXPECT_EQ(Wait(programs[i]), 0) << "program " << i;
    std::fclose(outputs[i]);
    fServer.WaitUntilGone(programs[i]);
  }
  EXPECT_EQ(fInterfaceSwitch.DetachedSessions().size(), static_cast<size_t>(kPrograms));
  EXPECT_EQ(SessionDirectory::Count(), 0u);
}

// The interface driver's own operation switch, which can hold one
// program's call inside the driver as a slow operation would.
class HoldingSwitch : public SelectorSwitch {
 public:
  static constexpr uint32_t kHeldSelector = 29;  // GetSampleRate
  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override {
    if (selector != kHeldSelector || !fHolding.load()) return SelectorSwitch::CallMethod(session, selector, paramBlock);
    std::unique_lock<std::mutex> guard(fLock);
    fHeld = true;
    fChanged.notify_all();
    fChanged.wait(guard, [&] { return fReleased; });
    return 0;
  }
  void HoldFromNowOn() { fHolding.store(true); }
  void WaitUntilHeld() {
    std::unique_lock<std::mutex> guard(fLock);
    fChanged.wait(guard, [&] { return fHeld; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(fLock);
    fReleased = true;
    fChanged.notify_all();
  }

 private:
  std::atomic<bool> fHolding{false};
  std::mutex fLock;
  std::condition_variable fChanged;
  bool fHeld = false, fReleased = false;
};

// The interface driver's own operation switch and a test unit, served to
// a client program of another process: what the driver writes into the
// program's memory (texts, words, status codes) arrives there.
class AttachedDriverTest : public ::testing::Test {
 protected:
  virtual TestAudioUnit::Options UnitOptions() const { return {}; }
  void SetUp() override {
    TestAudioUnit::sNextOptions = UnitOptions();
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
    fSwitch.Release();
    fServer.Stop();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
  }

  // Each test boots on a root of its own, and the programs it starts attach
  // there: the driver saves preferences (wave flags, buffer sizes) in the
  // root, which a later run must not find.
  struct RootOfItsOwn {
    RootOfItsOwn() : fPrevious(std::getenv("ZARN_ROOT") ? std::getenv("ZARN_ROOT") : "") {
      setenv("ZARN_ROOT", fRoot.Path().c_str(), 1);
    }
    ~RootOfItsOwn() { setenv("ZARN_ROOT", fPrevious.c_str(), 1); }
    platform::testing::ScopedMachineRoot fRoot;
    std::string fPrevious;
  } fRoot;
  platform::testing::ScopedManualClock fClock;
  HoldingSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  platform::wdm::MachineServer fServer;
  char fModelToken = 0;
  // A second machine root for a test that boots the machine again.
  std::optional<platform::testing::ScopedMachineRoot> fFreshRoot;
};

TEST_F(AttachedDriverTest, TextsWordsAndStatusCodesReachTheProgramsOwnMemory) {
  FILE* output = nullptr;
  const pid_t child = StartProgram(&output, "operations");
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForProgram(child), 0);
  std::fclose(output);
  fServer.WaitUntilGone(child);
}

// The same rows as the test in one process runs, called by a program of its
// own: what the driver reads from and writes into that program's memory
// (texts, words, records, status codes) must answer as in one process, and
// what the unit saw is checked here between the calls. The shell's own
// operations follow; then the whole run is made again in this process on a
// fresh machine, and every answer, the caller's memory after each call
// included, must be the program's.
TEST_F(AttachedDriverTest, EveryOperationOfTheDriverAnswersAProgramOfItsOwnAsInOneProcess) {
  struct Call {
    size_t index;
    uint64_t device;
    driver_rows::Answer answer;
  };
  std::vector<Call> calls;
  size_t driverRows = 0, coreRows = 0, expectedCalls = 0;
  {
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    auto* unit = static_cast<TestAudioUnit*>(host->FindDevice(driver_rows::kDevice));
    ASSERT_NE(unit, nullptr);
    FILE* output = nullptr;
    FILE* input = nullptr;
    const pid_t child = StartProgram(&output, "driver-rows", nullptr, &input);
    ASSERT_GT(child, 0);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, output), nullptr) << "the program did not register";
    unsigned client = 0;
    ASSERT_EQ(std::sscanf(line, "registered %u", &client), 1) << line;
    EXPECT_EQ(client, DriverHoster::kFirstClientId);
    driver_rows::PrepareUnit(*unit);
    // The driver's side of the rows: their callers' parts run in the program.
    driver_rows::CallerMemory unused;
    const std::vector<driver_rows::Row> rows = driver_rows::DriverSideRows(unused, client, 0, *unit);
    driverRows = rows.size();
    coreRows = driver_rows::CoreRows(unused, client, 0).size();
    expectedCalls = coreRows;
    for (const driver_rows::Row& row : rows) expectedCalls += row.unknown == driver_rows::kNoDevice ? 1 : 2;
    bool lost = false;
    auto call = [&](size_t index, uint64_t device) {
      driver_rows::Answer answer;
      answer.checked = false;
      if (lost) return answer;
      std::fprintf(input, "%zu %llu\n", index, static_cast<unsigned long long>(device));
      std::fflush(input);
      char reply[256] = {};
      int checked = 0, used = 0;
      unsigned long long memory = 0;
      if (!std::fgets(reply, sizeof reply, output) ||
          std::sscanf(reply, "%u %u %d %llu %n", &answer.result, &answer.code, &checked, &memory, &used) < 4) {
        ADD_FAILURE() << "the program did not answer";
        lost = true;
        return answer;
      }
      answer.checked = checked != 0;
      answer.memory = memory;
      // The driver answered under its API mutex; taking it here orders what
      // the driver's thread wrote before this thread's checks of the unit
      // (the answer came back through the program, another process, which
      // the thread checker cannot follow).
      { ApiHold hold(host); }
      // The text comes in hex after an "x".
      const char* hex = reply + used;
      if (*hex == 'x') ++hex;
      for (unsigned byte = 0; std::sscanf(hex, "%2X", &byte) == 1 && hex[1]; hex += 2)
        answer.text.push_back(static_cast<char>(byte));
      calls.push_back({index, device, answer});
      return answer;
    };
    const std::vector<uint32_t> covered = driver_rows::RunDriverRows(rows, *unit, call);
    EXPECT_EQ(covered.size(), rows.size());
    for (size_t i = 0; i < coreRows; ++i) call(driverRows + i, driver_rows::kDevice);
    std::fclose(input);
    EXPECT_EQ(WaitForProgram(child), 0);
    std::fclose(output);
    fServer.WaitUntilGone(child);
  }
  ASSERT_EQ(calls.size(), expectedCalls) << "the run ended early";

  // The same calls in this process, on a machine as fresh as the
  // program's was (in a root of its own: the first run saved preferences).
  TearDown();
  fFreshRoot.emplace();
  SetUp();
  StatusBlock status{};
  auto* unit = static_cast<TestAudioUnit*>(DriverHoster::Instance(&status)->FindDevice(driver_rows::kDevice));
  ASSERT_NE(unit, nullptr);
  const uint64_t callback = clientapi::CallbackWord(static_cast<clientapi::EventCallback>(
      [](uint64_t, uint32_t, uint32_t, uint32_t) {}));
  const uint32_t client = zarnfw::RegisterClient(&status, 1, ClientTarget{callback, 0xC1, 0});
  ASSERT_EQ(client, DriverHoster::kFirstClientId);
  driver_rows::PrepareUnit(*unit);
  driver_rows::CallerMemory memory;
  std::vector<driver_rows::Row> rows = driver_rows::DriverSideRows(memory, client, callback, *unit);
  for (driver_rows::Row& row : driver_rows::CoreRows(memory, client, callback)) rows.push_back(std::move(row));
  for (const Call& c : calls) {
    const driver_rows::Row& row = rows[c.index];
    SCOPED_TRACE("selector " + std::to_string(row.selector) + " (row " + std::to_string(c.index) + ") on " +
                 (c.device == driver_rows::kDevice ? "the unit" : "an unknown device"));
    if (row.driverBefore) row.driverBefore(c.device);
    const driver_rows::Answer here = driver_rows::CallRow(row, memory, c.device);
    EXPECT_EQ(here.result, c.answer.result);
    EXPECT_EQ(here.code, c.answer.code);
    EXPECT_EQ(here.text, c.answer.text);
    EXPECT_EQ(here.checked, c.answer.checked);
    EXPECT_EQ(here.memory, c.answer.memory) << "the caller's memory differs after the call";
  }
  zarnfw::DestroyApiSession();
}

// One byte of a program's output, waiting up to 20 real seconds (a loaded
// machine); -1 at its end or when nothing came.
int ReadByte(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 20000) <= 0) return -1;
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : -1;
}

std::string ReadLine(int fd) {
  std::string line;
  for (int c; (c = ReadByte(fd)) >= 0 && c != '\n';) line.push_back(static_cast<char>(c));
  return line;
}

// The same driver with the unit streaming: it ends a buffer period on the
// machine clock every buffer of 48 kHz frames.
class AttachedStreamTest : public AttachedDriverTest {
 protected:
  static constexpr uint32_t kRate = 48000;
  TestAudioUnit::Options UnitOptions() const override {
    TestAudioUnit::Options options;
    options.periodRate = kRate;
    options.logPeriodCalls = false;
    return options;
  }
  DriverHoster& Host() {
    StatusBlock status{};
    return *DriverHoster::Instance(&status);
  }
  // The unit connected once the host has settled its arrival.
  bool Connected() {
    platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TestAudioUnit::Live().empty() || !TestAudioUnit::Live()[0]->IsConnected()) {
      if (std::chrono::steady_clock::now() > until) return false;
      platform::wdm::SettleKernel();
      std::this_thread::yield();
    }
    return true;
  }
  // The periods the unit has ended by now on the machine clock, counted
  // from its start: period n ends at the tick floor(n buffers), so the
  // last one ended is the largest n with n buffers below elapsed + 1 ticks.
  uint64_t PeriodsPassed() const {
    const auto elapsed = static_cast<uint64_t>(platform::Clock::Now() - fStart);
    return ((elapsed + 1) * kRate - 1) / (fFrames * platform::kTicksPerSecond);
  }
  // Moves the clock a millisecond at a time until `periods` have passed;
  // after each step it takes the streaming program's switches for the
  // periods passed by then, one '.' each, before it moves on. False when a
  // switch did not come (or something else did).
  bool StreamUntil(uint64_t periods) {
    while (fSwitches < periods) {
      platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
      for (const uint64_t due = PeriodsPassed(); fSwitches < due; ++fSwitches)
        if (ReadByte(fStreamer) != '.') return false;
    }
    return true;
  }

  platform::Ticks fStart = 0;
  uint64_t fFrames = 0;
  int fStreamer = -1;
  uint64_t fSwitches = 0;
};

TEST_F(AttachedStreamTest, AnotherProgramStreamsOnWithoutALostSwitchWhileAProgramWithSessionBuffersAndAHeldCallIsKilled) {
  ASSERT_TRUE(Connected());
  constexpr uint64_t kPeriods = 120;
  FILE* streamerOutput = nullptr;
  const pid_t streamer = StartProgram(&streamerOutput, "stream", std::to_string(kPeriods).c_str());
  ASSERT_GT(streamer, 0);
  fStreamer = fileno(streamerOutput);
  ASSERT_EQ(ReadLine(fStreamer), "streaming");
  // The clock stood still since the unit started on the program's start.
  fStart = platform::Clock::Now();
  StatusBlock status{};
  fFrames = 16ull * Host().GetBufferSize(&status);
  ASSERT_GT(fFrames, 0u);
  ASSERT_TRUE(Host().AudioRunning());
  ASSERT_TRUE(StreamUntil(20)) << "after " << fSwitches << " switches";

  // A second program with its session, ring, its audio started, the
  // buffers mapped into it and a call inside the driver.
  fSwitch.HoldFromNowOn();
  FILE* holderOutput = nullptr;
  const pid_t holder = StartProgram(&holderOutput, "stream-hold");
  ASSERT_GT(holder, 0);
  const int holderFd = fileno(holderOutput);
  ASSERT_EQ(ReadLine(holderFd), "streaming");
  fSwitch.WaitUntilHeld();
  EXPECT_EQ(Host().RunningClients(), 2);
  EXPECT_EQ(Host().MappedClients(), 2);
  ASSERT_TRUE(StreamUntil(40)) << "after " << fSwitches << " switches";

  kill(holder, SIGKILL);
  EXPECT_EQ(WaitForProgram(holder), -1);
  std::fclose(holderOutput);
  // Its handles wait for the call still inside the driver; the stream runs
  // on meanwhile.
  ASSERT_TRUE(StreamUntil(60)) << "after " << fSwitches << " switches";
  fSwitch.Release();
  fServer.WaitUntilGone(holder);
  EXPECT_EQ(SessionDirectory::Count(), 1u) << "the killed program's session went, the streaming one stayed";
  EXPECT_EQ(Host().RunningClients(), 1);
  EXPECT_EQ(Host().MappedClients(), 1);
  EXPECT_TRUE(Host().AudioRunning());
  ASSERT_TRUE(StreamUntil(kPeriods)) << "after " << fSwitches << " switches";

  // The program stopped after its last switch: nothing more came, and it
  // counted as many as the clock ended periods.
  std::string rest;
  for (int c; (c = ReadByte(fStreamer)) >= 0;) rest.push_back(static_cast<char>(c));
  EXPECT_EQ(rest, "\nswitches " + std::to_string(kPeriods) + "\n");
  EXPECT_EQ(WaitForProgram(streamer), 0) << "every switch named the other half";
  std::fclose(streamerOutput);
  fServer.WaitUntilGone(streamer);
  EXPECT_EQ(fSwitches, PeriodsPassed());
  EXPECT_EQ(TestAudioUnit::Live()[0]->PeriodsEnded(), kPeriods) << "the unit's own count";
  EXPECT_FALSE(Host().AudioRunning());
  EXPECT_EQ(SessionDirectory::Count(), 0u);
}

}  // namespace
