// The USB interface family's stream driver in a stream host of its own,
// attached to the machine this test serves: the driver's shared block, its
// event and its two words live in that program, and the service host
// reaches them there. The test moves the machine clock a millisecond at a
// time, as fast as the program's buffer switches arrive, and checks what
// the interface took from the program's outputs sample for sample.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "platform/wdm/MachineServer.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"

extern char** environ;

namespace {

// One byte of the program, waiting up to five real seconds; -1 at its end.
int ReadByte(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) <= 0) return -1;
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : -1;
}

TEST(AttachedStreamHost, AProgramOfItsOwnStreamsThroughTheMachinesServiceHost) {
  hardware::PennaplexServiceHostBench bench;
  ASSERT_TRUE(bench.Booted());
  const uint32_t slot = bench.Plug(50, 0x5050);
  auto unit = bench.Unit(slot);
  platform::Clock::SetManual(true);
  platform::wdm::MachineServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = ZARN_ATTACHED_STREAM_HOST_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);

  EXPECT_EQ(ReadByte(fds[0]), 'R') << "the program streams";
  std::vector<uint32_t> connections = bench.Host().ConnectionIds();
  ASSERT_FALSE(connections.empty());
  uint64_t switches = 0;
  bool ended = false;
  for (int ms = 0; ms < 2000 && !ended && switches < 100; ++ms) {
    platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
    const uint64_t due = bench.Host().Periods(connections.back());
    while (switches < due && !ended) {
      const int c = ReadByte(fds[0]);
      if (c == '.') ++switches;
      else ended = true;
    }
  }
  EXPECT_EQ(switches, 100u);
  std::string rest;
  for (int c; (c = ReadByte(fds[0])) >= 0;) rest.push_back(static_cast<char>(c));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  platform::Clock::SetManual(false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rest;
  EXPECT_NE(rest.find("periods 100 frames 192 released 0 ok"), std::string::npos) << rest;

  // Every period took the half the program filled the period before: the
  // sine from its first sample, on both outputs.
  const std::vector<int32_t> left = unit->Captured(0), right = unit->Captured(1);
  ASSERT_GE(left.size(), 99u * 192);
  EXPECT_EQ(left, right);
  const double amplitude = std::pow(10.0, -6.0206 / 20);
  for (size_t n = 0; n < 99u * 192; ++n)
    ASSERT_EQ(left[n], static_cast<int32_t>(std::lround(amplitude * 2147483647.0 *
                                                        std::sin(2 * M_PI * 1000 * static_cast<double>(n) / 48000))))
        << n;
  EXPECT_EQ(bench.Host().BufferRegistrations(), 0u) << "the program's release let go of its block";
  server.Stop();
  EXPECT_EQ(bench.Unload(), "") << "the program's pages and events were let go";
}

}  // namespace
