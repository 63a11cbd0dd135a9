// The MIDI ports of a served machine are every attached program's: the
// test program boots a machine, serves it and plugs the devices' ports;
// the attached programs are runs of the small program beside it, which only
// uses the multimedia calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wdm/Machine.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

extern char** environ;

namespace {

using platform::winmm::VirtualPortPair;

pid_t Spawn(const std::vector<std::string>& arguments, int* output = nullptr) {
  std::vector<std::string> words = {ZARN_MIDI_MACHINE_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipes[2] = {-1, -1};
  if (output) {
    if (pipe(pipes) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
  }
  pid_t child = 0;
  const int failed = posix_spawn(&child, words[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(pipes[1]);
    *output = pipes[0];
  }
  return failed ? -1 : child;
}

int Wait(pid_t child) {
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program's whole output and its exit status.
std::string RunForOutput(const std::vector<std::string>& arguments, int* status) {
  int fd = -1;
  const pid_t child = Spawn(arguments, &fd);
  std::string text;
  char buffer[512];
  for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  if (fd >= 0) close(fd);
  *status = Wait(child);
  return text;
}

// A device's output as it arrived, message by message.
struct Device {
  explicit Device(const std::string& name) : ports(name) {
    ports.SetReceiver([this](const uint8_t* bytes, size_t length) {
      std::lock_guard<std::mutex> hold(lock);
      received.emplace_back(bytes, bytes + length);
    });
  }
  std::vector<std::vector<uint8_t>> Received() {
    std::lock_guard<std::mutex> hold(lock);
    return received;
  }
  VirtualPortPair ports;
  std::mutex lock;
  std::vector<std::vector<uint8_t>> received;
};

class MidiMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fMachine = std::make_unique<platform::wdm::Machine>();
    fServer = std::make_unique<platform::wdm::MachineServer>();
    std::string error;
    ASSERT_TRUE(fServer->Start(&error)) << error;
    fReady = CreateEventW(nullptr, TRUE, FALSE, u"zarn midi ready");
    ASSERT_NE(fReady, nullptr);
  }
  void TearDown() override {
    CloseHandle(fReady);
    fServer.reset();
    fMachine.reset();
  }
  // Until the attached program set the machine's event (or ended first).
  ::testing::AssertionResult WaitForReady(pid_t child) {
    for (int tries = 0; tries < 600; ++tries) {
      if (WaitForSingleObject(fReady, 100) == WAIT_OBJECT_0) {
        ResetEvent(fReady);
        return ::testing::AssertionSuccess();
      }
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) return ::testing::AssertionFailure() << "the program ended first";
    }
    return ::testing::AssertionFailure() << "the program never got ready";
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  std::unique_ptr<platform::wdm::MachineServer> fServer;
  HANDLE fReady = nullptr;
};

TEST_F(MidiMachineTest, EveryAttachedProgramListsTheMachinesPortsAheadOfItsOwn) {
  Device desk("Desk Unit");
  VirtualPortPair inOnly("Keys In", true, false);
  VirtualPortPair outOnly("Sound Module", false, true);
  int first = -1, second = -1, third = -1;
  const std::string a = RunForOutput({"list"}, &first);
  const std::string b = RunForOutput({"list"}, &second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(a, "in Desk Unit\nin Keys In\nout Desk Unit\nout Sound Module\n");
  EXPECT_EQ(b, a) << "two programs see one list";
  // A device a program plugs itself is its own, after the machine's.
  const std::string c = RunForOutput({"list", "--plug", "Own Pad"}, &third);
  EXPECT_EQ(third, 0);
  EXPECT_EQ(c, "in Desk Unit\nin Keys In\nin Own Pad\nout Desk Unit\nout Sound Module\nout Own Pad\n");
  // The machine's own list is unchanged by its programs.
  EXPECT_EQ(midiInGetNumDevs(), 2u);
  EXPECT_EQ(midiOutGetNumDevs(), 2u);
}

TEST_F(MidiMachineTest, WhatTheDeviceSendsReachesTheProgramThatOpenedItsInputAndItsWritesReachTheDevice) {
  Device desk("Desk Unit");
  Device other("Other Unit");
  const std::vector<std::vector<uint8_t>> sent = {
      {0x90, 0x3C, 0x7F},                                            // a note
      {0x90, 0x3E, 0x00},                                            // another, in running status
      {0xE0, 0x00, 0x40},                                            // a fader
      {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 0x41, 0x42, 0xF7},  // system-exclusive data
      {0xFE},                                                        // a real-time byte
      {0xB0, 0x10, 0x41},                                            // a knob around it
  };
  const pid_t child = Spawn({"echo", "Desk Unit", std::to_string(sent.size())});
  ASSERT_TRUE(WaitForReady(child));
  EXPECT_TRUE(desk.ports.InputOpen());
  EXPECT_TRUE(desk.ports.OutputOpen());
  EXPECT_FALSE(other.ports.InputOpen());
  // The program reads the device's bytes as it sent them: running status,
  // system-exclusive data into its buffers, a real-time byte inside a
  // message.
  other.ports.Send({0x90, 0x01, 0x02});
  desk.ports.Send({0x90, 0x3C, 0x7F, 0x3E, 0x00, 0xE0, 0x00, 0x40});
  desk.ports.Send(sent[3]);
  desk.ports.Send({0xB0, 0x10, 0xFE, 0x41});
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(desk.Received(), sent) << "the program wrote back each message it took, in order";
  EXPECT_TRUE(other.Received().empty());
  EXPECT_FALSE(desk.ports.InputOpen());
  EXPECT_FALSE(desk.ports.OutputOpen());
}

TEST_F(MidiMachineTest, AnInputHasOneReaderOnTheMachineAndAKilledProgramsPortsAreClosed) {
  Device desk("Desk Unit");
  const size_t handles = platform::OpenHandleCount();
  const pid_t holder = Spawn({"hold", "Desk Unit"});
  ASSERT_TRUE(WaitForReady(holder));
  EXPECT_TRUE(desk.ports.InputOpen());
  EXPECT_TRUE(desk.ports.OutputOpen());
  const std::string status = fServer->StatusText();
  EXPECT_NE(status.find("midi in Desk Unit 1 handle(s)"), std::string::npos) << status;
  EXPECT_NE(status.find("midi out Desk Unit 1 handle(s)"), std::string::npos) << status;
  // Another program finds the input taken.
  EXPECT_EQ(Wait(Spawn({"open-in", "Desk Unit"})), MMSYSERR_ALLOCATED);

  ASSERT_EQ(kill(holder, SIGKILL), 0);
  EXPECT_EQ(Wait(holder), -1);
  fServer->WaitUntilGone(holder);
  EXPECT_FALSE(desk.ports.InputOpen());
  EXPECT_FALSE(desk.ports.OutputOpen());
  EXPECT_EQ(platform::OpenHandleCount(), handles);
  // What the device sends meanwhile goes nowhere, and the next program
  // opens the input.
  desk.ports.Send({0x90, 0x3C, 0x7F});
  platform::winmm::WaitForDelivery();
  EXPECT_EQ(Wait(Spawn({"open-in", "Desk Unit"})), MMSYSERR_NOERROR);
  EXPECT_FALSE(desk.ports.InputOpen());
}

TEST_F(MidiMachineTest, APortUnpluggedOnTheMachineIsGoneForItsPrograms) {
  auto desk = std::make_unique<Device>("Desk Unit");
  int status = -1;
  EXPECT_EQ(RunForOutput({"list"}, &status), "in Desk Unit\nout Desk Unit\n");
  desk.reset();
  EXPECT_EQ(RunForOutput({"list"}, &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Wait(Spawn({"open-in", "Desk Unit"})), 10) << "not listed";
}

TEST_F(MidiMachineTest, AWriteToAPortUnpluggedWhileAProgramHoldsItFindsNoDriver) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"zarn midi go");
  ASSERT_NE(go, nullptr);
  auto desk = std::make_unique<Device>("Desk Unit");
  const pid_t child = Spawn({"write-later", "Desk Unit"});
  ASSERT_TRUE(WaitForReady(child));
  EXPECT_TRUE(desk->ports.OutputOpen());
  desk.reset();
  SetEvent(go);
  EXPECT_EQ(Wait(child), MMSYSERR_NODRIVER);
  CloseHandle(go);
}

}  // namespace
