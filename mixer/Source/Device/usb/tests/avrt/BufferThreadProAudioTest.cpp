// The connection's buffer thread joins the multimedia class "Pro Audio" at
// high priority through the multimedia scheduler's module, loaded once per
// process; a function the module lacks is skipped. A program of its own:
// the module's exports are this program's, set before the first thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"
#include "platform/com/libloaderapi.h"
#include "platform/win32/threads.h"

namespace {

std::atomic<int> gJoins{0};
std::atomic<int> gPriorities{0};
std::atomic<int> gPriority{-1};
std::atomic<DWORD> gJoinThread{0};
std::u16string gTask;
const HANDLE kTask = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7A5C));

HANDLE JoinTask(LPCWSTR task, LPDWORD index) {
  gTask = reinterpret_cast<const char16_t*>(task);
  if (index) *index = 1;
  gJoinThread = GetCurrentThreadId();
  ++gJoins;
  return kTask;
}

BOOL SetTaskPriority(HANDLE task, int priority) {
  gPriority = task == kTask ? priority : -2;
  ++gPriorities;
  return TRUE;
}

platform::com::ModuleExports Exports(bool join, bool priority) {
  platform::com::ModuleExports exports;
  if (join) exports["AvSetMmThreadCharacteristicsW"] = reinterpret_cast<FARPROC>(&JoinTask);
  if (priority) exports["AvSetMmThreadPriority"] = reinterpret_cast<FARPROC>(&SetTaskPriority);
  return exports;
}

class BufferThreadProAudio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::com::SetSystemModule(u"avrt.dll", Exports(true, true)); }
  static void TearDownTestSuite() { platform::com::ResetSystemModules(); }
  // A connection that never opened: the thread starts, joins and ends when
  // the registration it was made for fails.
  static void StartAndEndABufferThread() {
    PennaplexAudioUserClient connection(PennaplexService(), nullptr, nullptr);
    EXPECT_FALSE(connection.RegisterBuffers(4, 2, 96 * 8));
    EXPECT_EQ(connection.BufferThread(), nullptr) << "the thread ended";
    EXPECT_EQ(connection.BufferBlock(), nullptr);
  }
};

TEST_F(BufferThreadProAudio, EachBufferThreadJoinsProAudioAtHighPriority) {
  const int joins = gJoins.load(), priorities = gPriorities.load();
  StartAndEndABufferThread();
  EXPECT_EQ(gJoins.load(), joins + 1);
  EXPECT_EQ(gTask, u"Pro Audio");
  EXPECT_NE(gJoinThread.load(), GetCurrentThreadId()) << "the buffer thread joins, not its maker";
  EXPECT_EQ(gPriorities.load(), priorities + 1);
  EXPECT_EQ(gPriority.load(), 2) << "high priority, on the task the join answered";
  StartAndEndABufferThread();
  EXPECT_EQ(gJoins.load(), joins + 2) << "the module loaded once serves the next thread";
  EXPECT_EQ(gPriorities.load(), priorities + 2);
}

TEST_F(BufferThreadProAudio, AFunctionTheModuleLacksIsSkipped) {
  const int joins = gJoins.load(), priorities = gPriorities.load();
  platform::com::SetSystemModule(u"avrt.dll", Exports(true, false));
  StartAndEndABufferThread();
  EXPECT_EQ(gJoins.load(), joins + 1);
  EXPECT_EQ(gPriorities.load(), priorities) << "no priority function, no call";
  platform::com::SetSystemModule(u"avrt.dll", Exports(false, true));
  StartAndEndABufferThread();
  EXPECT_EQ(gJoins.load(), joins + 1);
  EXPECT_EQ(gPriorities.load(), priorities) << "without the join there is no task to raise";
  platform::com::SetSystemModule(u"avrt.dll", Exports(true, true));
}

}  // namespace
