// The service host's client in a program of its own, attached to the
// machine this test serves: its records, ring and event live in that
// program's memory, and the simulated host reaches them there.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "platform/wdm/MachineServer.h"

extern char** environ;

namespace {

TEST(AttachedServiceClient, AProgramOfItsOwnFindsCallsAndHearsTheInterface) {
  hardware::PennaplexServiceHostBench bench;
  ASSERT_TRUE(bench.Booted());
  const uint32_t slot = bench.Plug(50, 0xABCD, 0x150003);
  platform::wdm::MachineServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string program = ZARN_ATTACHED_SERVICE_CLIENT_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  FILE* output = fdopen(pipeFds[0], "r");
  char line[128] = {};
  const bool said = std::fgets(line, sizeof line, output) != nullptr;
  std::fclose(output);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(said);
  EXPECT_EQ(std::string(line), "serial 0000ABCD\n");

  auto unit = bench.Unit(slot);
  EXPECT_EQ(unit->Property(6), 48000u);
  EXPECT_EQ(unit->Quadlet(0x30000008), 0x33u);
  EXPECT_EQ(bench.Host().Requests(1), 1u) << "the program's port registered";
  server.Stop();
  EXPECT_EQ(bench.Unload(), "") << "the program's pages and event were let go";
}

}  // namespace
