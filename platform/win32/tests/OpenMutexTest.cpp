// Opening a named mutex by its ANSI name: a program tells whether another
// one runs by whether the other's mutex exists, in this program or in
// another of the machine. The other program is this test program again,
// run with a probe filter.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"

namespace {

constexpr char kName[] = "com.zarn.probe.console";

// Holds the mutex in another process on this machine root until `release`
// is written to; answers the child, or -1.
pid_t HoldInOtherProcess(int* release) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string root = platform::MachineRoot();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[1]);
    dup2(fds[0], 0);
    setenv("ZARN_OPEN_MUTEX_PROBE_ROOT", root.c_str(), 1);
    execl("/proc/self/exe", "probe", "--gtest_also_run_disabled_tests", "--gtest_filter=OpenMutex.DISABLED_HolderProbe",
          static_cast<char*>(nullptr));
    _exit(100);
  }
  close(fds[0]);
  *release = fds[1];
  return child;
}

}  // namespace

// Holds the name until its standard input ends; run only by
// HoldInOtherProcess, in the process it starts. It tells it holds the
// name by a file beside the root.
TEST(OpenMutex, DISABLED_HolderProbe) {
  const char* root = std::getenv("ZARN_OPEN_MUTEX_PROBE_ROOT");
  ASSERT_NE(root, nullptr) << "run by the cross-process case only";
  platform::SetMachineRoot(root);
  HANDLE h = CreateMutexA(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  const std::string ready = std::string(root) + "/open-mutex-probe-ready";
  FILE* f = std::fopen(ready.c_str(), "w");
  if (f) std::fclose(f);
  char byte;
  while (read(0, &byte, 1) > 0) {
  }
  CloseHandle(h);
}

TEST(OpenMutex, AMissingNameFailsWithFileNotFoundAndAHeldOneOpens) {
  SetLastError(0);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kName), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE held = CreateMutexA(nullptr, FALSE, kName);
  ASSERT_NE(held, nullptr);
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, kName);
  ASSERT_NE(opened, nullptr);
  // Both are the one object: owned through one handle, it is taken for a
  // wait of another thread through the other.
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  DWORD other = 0;
  std::thread([&] { other = WaitForSingleObject(held, 0); }).join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(opened));
  CloseHandle(opened);
  CloseHandle(held);
  SetLastError(0);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kName), nullptr) << "gone with its last handle";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, nullptr), nullptr);
}

TEST(OpenMutex, ANameAnotherProgramHoldsOpensUntilThatProgramLetsItGo) {
  const std::string ready = platform::MachineRoot() + "/open-mutex-probe-ready";
  std::remove(ready.c_str());
  int release = -1;
  const pid_t child = HoldInOtherProcess(&release);
  ASSERT_GT(child, 0);
  // The probe starts in real time: a bounded wait for its mark.
  for (int i = 0; i < 10000 && access(ready.c_str(), F_OK) != 0; ++i) usleep(1000);
  ASSERT_EQ(access(ready.c_str(), F_OK), 0) << "the probe did not take the name";
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, kName);
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  if (opened) CloseHandle(opened);
  close(release);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  SetLastError(0);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kName), nullptr) << "the holder ended";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
