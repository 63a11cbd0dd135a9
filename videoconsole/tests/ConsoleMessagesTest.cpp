// The console mailslot between programs: the record, the listener's poll,
// the sender, the launcher and the named objects they rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/app/TimeBase.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "videoconsole/messages/ConsoleMessage.h"
#include "videoconsole/messages/MsgBroadcaster.h"
#include "videoconsole/messages/MsgListener.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

using Message = std::pair<uint32_t, int32_t>;

class Recorder : public InterAppMsgApi::ZARNConsoleMsgListener {
 public:
  void MessageReceived(uint32_t type, int32_t value) override {
    fGot.push_back({type, value});
    fAt.push_back(platform::Clock::Now());
  }
  std::vector<Message> fGot;
  std::vector<platform::Ticks> fAt;
};

bool WriteRaw(const std::vector<uint8_t>& bytes) {
  const std::u16string path = InterAppMsgApi::MailslotPathOf(InterAppMsgApi::kVideoConsoleName);
  HANDLE slot = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (slot == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(slot, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(slot);
  return ok && written == bytes.size();
}

class ConsoleMessagesTest : public ConsoleTest {};

TEST_F(ConsoleMessagesTest, TheRecordIsEightLittleEndianBytes) {
  uint8_t bytes[8];
  EncodeConsoleMessage(ConsoleMessage{3, -2}, bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  const ConsoleMessage back = DecodeConsoleMessage(bytes);
  EXPECT_EQ(back.type, 3u);
  EXPECT_EQ(back.value, -2);
  EXPECT_EQ(InterAppMsgApi::MailslotPathOf(InterAppMsgApi::kVideoConsoleName),
            u"\\\\.\\mailslot\\ZARN\\com.zarn.firewire.video.configapp");
  const std::string longName(400, 'x');
  EXPECT_EQ(InterAppMsgApi::MailslotPathOf(longName.c_str()).size(), 255u) << "at most 256 units with the end";
}

TEST_F(ConsoleMessagesTest, TwoMessagesBetweenPollsAreHandledAQuarterSecondApartInOrder) {
  Recorder console;
  InterAppMsgApi::MsgBroadcaster sender(InterAppMsgApi::kVideoConsoleName);
  Run(100);
  EXPECT_TRUE(sender.Send(3, 0x12));
  EXPECT_TRUE(sender.Send(2, 1));
  DWORD next = 0, count = 0, size = 0;
  ASSERT_TRUE(GetMailslotInfo(console.GetImpl().GetMailslot(), &size, &next, &count, nullptr));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(next, 8u);
  EXPECT_EQ(count, 2u);
  Run(1000);
  ASSERT_EQ(console.fGot, (std::vector<Message>{{3, 0x12}, {2, 1}}));
  EXPECT_EQ(console.fAt[1] - console.fAt[0], platform::kTicksPerSecond / 4);
  ASSERT_TRUE(GetMailslotInfo(console.GetImpl().GetMailslot(), nullptr, &next, nullptr, nullptr));
  EXPECT_EQ(next, MAILSLOT_NO_MESSAGE);
}

TEST_F(ConsoleMessagesTest, AShortRecordIsDroppedAndALongOneRefused) {
  Recorder console;
  EXPECT_TRUE(WriteRaw({3, 0, 0, 0}));
  EXPECT_FALSE(WriteRaw({3, 0, 0, 0, 5, 0, 0, 0, 9})) << "the slot takes records of 8 bytes at most";
  EXPECT_TRUE(WriteRaw({3, 0, 0, 0, 5, 0, 0, 0}));
  Run(1000);
  EXPECT_EQ(console.fGot, (std::vector<Message>{{3, 5}}));
}

TEST_F(ConsoleMessagesTest, SendingToAConsoleThatDoesNotListenLosesTheMessage) {
  InterAppMsgApi::MsgBroadcaster sender(InterAppMsgApi::kVideoConsoleName);
  EXPECT_FALSE(sender.Send(3, 1));
  {
    Recorder first;
    // A second console of the same user gets no mailslot and hears nothing.
    Recorder second;
    EXPECT_EQ(second.GetImpl().GetMailslot(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(sender.Send(3, 1));
    Run(300);
    EXPECT_EQ(first.fGot.size(), 1u);
    EXPECT_TRUE(second.fGot.empty());
  }
  EXPECT_FALSE(sender.Send(3, 1)) << "the slot went with its listener";
}

TEST_F(ConsoleMessagesTest, OnlyThisMachinesMailslotPathsReachTheConsole) {
  Recorder console;
  // The remote forms of a mailslot path name no slot of this machine.
  for (const char16_t* path : {u"\\\\*\\mailslot\\ZARN\\com.zarn.firewire.video.configapp",
                               u"\\\\otherhost\\mailslot\\ZARN\\com.zarn.firewire.video.configapp"}) {
    HANDLE slot = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    EXPECT_EQ(slot, INVALID_HANDLE_VALUE);
    if (slot != INVALID_HANDLE_VALUE) CloseHandle(slot);
  }
  Run(300);
  EXPECT_TRUE(console.fGot.empty());
}

TEST_F(ConsoleMessagesTest, TheListenerHoldsTheRunningMutexOfTheConsoleName) {
  SetLastError(0);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"com.zarn.firewire.audio.configapp"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "no audio console runs";
  Recorder console;
  HANDLE open = OpenMutexW(SYNCHRONIZE, FALSE, u"com.zarn.firewire.video.configapp");
  ASSERT_NE(open, nullptr);
  CloseHandle(open);
  HANDLE again = CreateMutexA(nullptr, FALSE, InterAppMsgApi::kVideoConsoleName);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
}

TEST_F(ConsoleMessagesTest, TheLauncherBuildsTheConsolesCommandLines) {
  WCHAR x86[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, x86), S_OK);
  EXPECT_EQ(InterAppMsgApi::LaunchCommandLine(1, 0x12),
            u"\"" + std::u16string(x86) + u"\\ZARN\\Video\\ZARN Video.exe\" 18");
  EXPECT_EQ(InterAppMsgApi::LaunchCommandLine(0, 5),
            u"\"" + std::u16string(x86) + u"\\ZARN\\Audio\\ZARN Audio Console.exe\"");
}

// On the manual clock: the launcher waits on its own thread while the test
// moves the clock in steps.
platform::Ticks LaunchTakes(int kind) {
  std::atomic<bool> done{false};
  const platform::Ticks start = platform::Clock::Now();
  std::thread launcher([&] {
    InterAppMsgApi::LaunchConsole(kind, 3);
    done = true;
  });
  while (!done) {
    platform::Clock::WaitForBlockedThreads(1, 200);
    if (!done) platform::Clock::AdvanceMs(10);
  }
  launcher.join();
  return platform::Clock::Now() - start;
}

TEST_F(ConsoleMessagesTest, LaunchingAConsoleThatNeverStartsGivesUpAfterHalfASecond) {
  // The audio console is not installed on the test's machine.
  const platform::Ticks waited = LaunchTakes(0);
  EXPECT_GE(waited, platform::kTicksPerSecond / 2);
  EXPECT_LE(waited, platform::kTicksPerSecond / 2 + 3 * 10 * platform::kTicksPerMillisecond);
}

TEST_F(ConsoleMessagesTest, LaunchingARunningConsoleReturnsAtOnce) {
  Recorder console;
  EXPECT_EQ(LaunchTakes(1), 0);
}

}  // namespace
}  // namespace videoconsole_test
