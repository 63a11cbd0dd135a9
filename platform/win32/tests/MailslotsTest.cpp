// Mailslots of a program's own machine: names, whole messages in order,
// the largest message, the ends' rights, the read time-out on the machine
// clock, and a mailslot's end with its last handle.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/registered_messages.h"
#include "platform/win32/testing/TestSupport.h"

using platform::Clock;

namespace {

constexpr char16_t kPath[] = u"\\\\.\\mailslot\\ZARN\\com.zarn.firewire.video.configapp";

HANDLE OpenWriter(const char16_t* path = kPath) {
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Write(HANDLE writer, const std::string& message) {
  DWORD written = 0;
  return WriteFile(writer, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
         written == message.size();
}

TEST(Mailslots, NamesAreOnePerMailslotCaseInsensitiveAndOnlyMailslotPaths) {
  struct Case {
    const char16_t* path;
    DWORD error;
  } refused[] = {
      {u"\\\\.\\pipe\\ZARN\\x", ERROR_INVALID_NAME},
      {u"\\\\.\\mailslot\\", ERROR_INVALID_NAME},
      {u"C:\\mailslot\\x", ERROR_INVALID_NAME},
      {nullptr, ERROR_INVALID_NAME},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(CreateMailslotW(c.path, 8, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(OpenWriter(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE slot = CreateMailslotW(kPath, 8, 0, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateMailslotW(u"\\\\.\\MailSlot\\zarn\\COM.ZARN.FIREWIRE.VIDEO.CONFIGAPP", 8, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE writer = OpenWriter(u"\\\\.\\MAILSLOT\\Zarn\\com.zarn.firewire.video.CONFIGAPP");
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(writer, "12345678"));
  DWORD count = 0;
  EXPECT_TRUE(GetMailslotInfo(slot, nullptr, nullptr, &count, nullptr));
  EXPECT_EQ(count, 1u);
  CloseHandle(writer);
  CloseHandle(slot);
}

TEST(Mailslots, EachWriteIsOneWholeMessageReadInOrder) {
  HANDLE slot = CreateMailslotW(kPath, 8, 0, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  HANDLE first = OpenWriter(), second = OpenWriter();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(first, std::string("\x03\0\0\0\x11\0\0\0", 8)));
  EXPECT_TRUE(Write(second, "abc"));
  EXPECT_TRUE(Write(first, ""));
  // Over the mailslot's largest message: refused, nothing queued.
  EXPECT_FALSE(Write(second, "123456789"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DWORD maxSize = 0, next = 0, count = 0, timeout = 1;
  ASSERT_TRUE(GetMailslotInfo(slot, &maxSize, &next, &count, &timeout));
  EXPECT_EQ(maxSize, 8u);
  EXPECT_EQ(next, 8u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(timeout, 0u);
  char buffer[16];
  DWORD read = 0;
  // A buffer too small for the next message leaves it waiting.
  EXPECT_FALSE(ReadFile(slot, buffer, 7, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  const std::string expected[] = {std::string("\x03\0\0\0\x11\0\0\0", 8), "abc", ""};
  for (const std::string& message : expected) {
    ASSERT_TRUE(ReadFile(slot, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), message);
  }
  ASSERT_TRUE(GetMailslotInfo(slot, nullptr, &next, &count, nullptr));
  EXPECT_EQ(next, MAILSLOT_NO_MESSAGE);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(ReadFile(slot, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
  // Each end does only its own work.
  EXPECT_FALSE(ReadFile(first, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(Write(slot, "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(GetMailslotInfo(first, nullptr, &next, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(slot);
}

TEST(Mailslots, AReadWaitsTheTimeOutOnTheMachineClockOrUntilAMessageComes) {
  platform::testing::ScopedManualClock manual;
  HANDLE slot = CreateMailslotW(kPath, 0, 250, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  HANDLE writer = OpenWriter();
  std::atomic<int> result{-1};
  std::atomic<DWORD> error{0};
  std::string got;
  auto read = [&] {
    char buffer[64];
    DWORD bytes = 0;
    result = ReadFile(slot, buffer, sizeof buffer, &bytes, nullptr) ? 1 : 0;
    error = GetLastError();
    got.assign(buffer, result == 1 ? bytes : 0);
  };
  std::thread timedOut(read);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  Clock::AdvanceMs(249);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  EXPECT_EQ(result, -1);
  Clock::AdvanceMs(1);
  timedOut.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SEM_TIMEOUT));
  // With no limit it waits for the message, however long.
  ASSERT_TRUE(SetMailslotInfo(slot, MAILSLOT_WAIT_FOREVER));
  result = -1;
  std::thread waiting(read);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  Clock::AdvanceMs(100'000);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  EXPECT_TRUE(Write(writer, "a longer message than eight bytes"));
  waiting.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(got, "a longer message than eight bytes");
  CloseHandle(writer);
  CloseHandle(slot);
}

TEST(Mailslots, AMailslotEndsWithItsLastHandleAndItsNameIsFreeAgain) {
  HANDLE slot = CreateMailslotW(kPath, 8, 0, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  HANDLE writer = OpenWriter();
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(slot));
  // The writer hears it: its message is not taken as delivered.
  EXPECT_FALSE(Write(writer, "late"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenWriter(), INVALID_HANDLE_VALUE);
  HANDLE again = CreateMailslotW(kPath, 8, 0, nullptr);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  // The old writer belongs to the old mailslot.
  EXPECT_FALSE(Write(writer, "late"));
  CloseHandle(writer);
  CloseHandle(again);
}

TEST(RegisteredMessages, OneNumberPerNameWhateverItsCaseInTheRegisteredRange) {
  const UINT first = platform::RegisteredMessageNumber(u"Zarn_RunDialogBoxApp_Message_v1");
  const UINT second = platform::RegisteredMessageNumber(u"Zarn_RunQuorlaFXFromPXASIO");
  EXPECT_GE(first, 0xC000u);
  EXPECT_LE(second, 0xFFFFu);
  EXPECT_NE(first, second);
  EXPECT_EQ(platform::RegisteredMessageNumber(u"ZARN_RUNDIALOGBOXAPP_MESSAGE_V1"), first);
  EXPECT_EQ(platform::RegisteredMessageNumber(u"zarn_runquorlafxfrompxasio"), second);
  EXPECT_EQ(platform::RegisteredMessageNumber(u""), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
