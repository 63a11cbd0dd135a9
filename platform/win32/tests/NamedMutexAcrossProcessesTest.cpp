// Named mutexes are machine-wide: a second program on the same machine root
// sees a name the first holds, and gets it once the first lets it go. The
// second program is this test program again, run with a probe filter.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"

namespace {

constexpr char16_t kName[] = u"Local\\ZARNProbeRunOnce";

// Runs the probe in another process on this machine root; answers what the
// probe's CreateMutexW reported (1 already exists, 0 new, -1 broken).
int ProbeInOtherProcess() {
  const std::string root = platform::MachineRoot();
  const pid_t child = fork();
  if (child == 0) {
    setenv("ZARN_MUTEX_PROBE_ROOT", root.c_str(), 1);
    execl("/proc/self/exe", "probe", "--gtest_filter=NamedMutexAcrossProcesses.Probe", static_cast<char*>(nullptr));
    _exit(100);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  switch (WEXITSTATUS(status)) {
    case 0: return 0;    // the probe passed: the name was free
    case 1: return 1;    // the probe failed: the name was taken
    default: return -1;
  }
}

}  // namespace

// Passes when the name is free in its process's machine. It exists only in
// the program ProbeInOtherProcess starts (registered there, before the
// tests run), so no ordinary run lists it or skips it.
namespace {

class NamedMutexProbe : public testing::Test {
 public:
  void TestBody() override {
    platform::SetMachineRoot(std::getenv("ZARN_MUTEX_PROBE_ROOT"));
    HANDLE h = CreateMutexW(nullptr, FALSE, kName);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  }
};

[[maybe_unused]] const bool kProbeRegistered = [] {
  if (!std::getenv("ZARN_MUTEX_PROBE_ROOT")) return false;
  testing::RegisterTest("NamedMutexAcrossProcesses", "Probe", nullptr, nullptr, __FILE__, __LINE__,
                        []() -> testing::Test* { return new NamedMutexProbe; });
  return true;
}();

}  // namespace

TEST(NamedMutexAcrossProcesses, AnotherProgramSeesTheNameWhileItIsHeld) {
  ASSERT_EQ(ProbeInOtherProcess(), 0) << "the name is free before anyone holds it";
  HANDLE held = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ProbeInOtherProcess(), 1);
  // Within the process the name opens the same object, as before.
  HANDLE again = CreateMutexW(nullptr, FALSE, kName);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
  EXPECT_EQ(ProbeInOtherProcess(), 1) << "one handle still holds it";
  CloseHandle(held);
  EXPECT_EQ(ProbeInOtherProcess(), 0) << "the last handle let it go";
}
