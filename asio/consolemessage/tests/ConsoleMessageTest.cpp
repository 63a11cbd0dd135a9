// Console messages between programs of one machine: the test serves the
// machine, the consoles' places under the program files hold a stand-in
// that records how it was started, and the receiving end (the console's
// mailslot and its running-mutex) is the case's own, in this program: the
// cases need a console that starts and never listens, and the exact lines
// the sender starts with, which the real consoles do not give. The real
// consoles, started from their installed places by the real callers, are
// the callers' test's (tools/package/tests/check-callers.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "platform/wdm/MachineServer.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/unicode.h"

using platform::Clock;

namespace {

constexpr char16_t kKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\ConsoleMessageStandIn";

std::u16string SlotPath(const char* id) {
  std::u16string path = InterAppMsgApi::kMailslotPrefix;
  for (const char* p = id; *p; ++p) path.push_back(static_cast<char16_t>(*p));
  return path;
}

// A console's receiving end, as the console makes it.
struct Receiver {
  explicit Receiver(const char* id, bool running = true) {
    slot = CreateMailslotW(SlotPath(id).c_str(), 8, 0, nullptr);
    if (running) mutex = CreateMutexA(nullptr, FALSE, id);
  }
  ~Receiver() {
    if (mutex) CloseHandle(mutex);
    if (slot != INVALID_HANDLE_VALUE) CloseHandle(slot);
  }
  // Every waiting message, each as its bytes.
  std::vector<std::vector<uint8_t>> Messages() const {
    std::vector<std::vector<uint8_t>> out;
    DWORD next = 0, count = 0;
    while (GetMailslotInfo(slot, nullptr, &next, &count, nullptr) && next != MAILSLOT_NO_MESSAGE) {
      std::vector<uint8_t> bytes(next);
      DWORD read = 0;
      if (!ReadFile(slot, bytes.data(), next, &read, nullptr)) break;
      bytes.resize(read);
      out.push_back(bytes);
    }
    return out;
  }
  HANDLE slot = INVALID_HANDLE_VALUE;
  HANDLE mutex = nullptr;
};

class ConsoleMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    fServer = std::make_unique<platform::wdm::MachineServer>();
    std::string error;
    ASSERT_TRUE(fServer->Start(&error)) << error;
    Install(u"\\ZARN\\Video\\ZARN Video.exe");
    Install(u"\\ZARN\\Audio\\ZARN Audio Console.exe");
  }
  void TearDown() override {
    if (Clock::IsManual()) Clock::SetManual(false);
    platform::RegistryDeleteValue(kKey, u"Launches");
    for (const auto& program : fServer->Programs()) fServer->WaitUntilGone(program.process);
    fServer.reset();
  }
  static void Install(const std::u16string& place) {
    WCHAR folder[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder), S_OK);
    const std::string host = platform::HostPath(std::u16string(folder) + place);
    // Once per program: a stand-in of an earlier case may still be ending.
    if (std::filesystem::exists(host)) return;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(ZARN_CONSOLE_MESSAGE_STANDIN, host);
  }
  // The stand-ins' launch lines so far.
  static std::vector<std::string> Launches() {
    platform::RegistryValue value;
    std::vector<std::string> lines;
    if (platform::RegistryQueryValue(kKey, u"Launches", &value) != ERROR_SUCCESS) return lines;
    const std::string text = platform::text::Utf16ToUtf8(platform::RegistryDataToString(value.data));
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
    return lines;
  }
  // Waits (in real time, bounded) until `count` launches are recorded and
  // no started program is left, then answers the launches.
  std::vector<std::string> LaunchesOnceSettled(size_t count) {
    for (int i = 0; i < 10000 && Launches().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const auto& program : fServer->Programs()) fServer->WaitUntilGone(program.process);
    return Launches();
  }
  // Runs a send on a thread of its own while this thread moves the manual
  // clock from one wait of the sender's to the next; answers how far the
  // clock moved until the send returned.
  static int64_t SendOnTheClock(uint32_t kind, uint32_t type, int32_t value, uint32_t flags,
                                const std::function<void(int64_t)>& at = {}) {
    const int before = Clock::BlockedThreads();
    std::atomic<bool> done{false};
    const platform::Ticks start = Clock::Now();
    std::thread sender([&] {
      InterAppMsgApi::SendConsoleMessage(kind, type, value, flags);
      done = true;
    });
    while (!done) {
      if (!Clock::WaitForBlockedThreads(before + 1, 50)) continue;
      if (done) break;
      const platform::Ticks due = Clock::NextDeadline();
      if (due == platform::kNever) continue;
      Clock::Advance(due - Clock::Now());
      if (at) at((Clock::Now() - start) / platform::kTicksPerMillisecond);
    }
    sender.join();
    return (Clock::Now() - start) / platform::kTicksPerMillisecond;
  }
  // A send that must not wait: it returns in real time with the manual
  // clock standing still.
  static bool ReturnsAtOnce(uint32_t kind, uint32_t type, int32_t value, uint32_t flags) {
    std::atomic<bool> done{false};
    std::thread sender([&] {
      InterAppMsgApi::SendConsoleMessage(kind, type, value, flags);
      done = true;
    });
    for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool returned = done;
    // A sender caught in the launch wait is let go before the case fails.
    while (!done) Clock::AdvanceMs(10);
    sender.join();
    return returned;
  }

  std::unique_ptr<platform::wdm::MachineServer> fServer;
};

std::vector<uint8_t> Bytes(uint32_t type, int32_t value) {
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), &type, 4);
  std::memcpy(bytes.data() + 4, &value, 4);
  return bytes;
}

TEST(ConsoleMessageRecords, TheCommandLinesAndTheMailslotPath) {
  WCHAR folder[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder), S_OK);
  const std::u16string programs(folder);
  EXPECT_EQ(InterAppMsgApi::LaunchCommandLine(1, 2), u"\"" + programs + u"\\ZARN\\Video\\ZARN Video.exe\" 2");
  EXPECT_EQ(InterAppMsgApi::LaunchCommandLine(0, 7), u"\"" + programs + u"\\ZARN\\Audio\\ZARN Audio Console.exe\"");
  const InterAppMsgApi::MsgBroadcaster video(InterAppMsgApi::kVideoConsoleID);
  EXPECT_EQ(video.MailslotPath(), u"\\\\.\\mailslot\\ZARN\\com.zarn.firewire.video.configapp");
  EXPECT_FALSE(video.Send(3, 1)) << "no console listens";
}

// The page the video console starts with follows the message: the show
// mask of a ShowConsole message, 1 for the notices, 0 otherwise; the
// message reaches the running console's mailslot as its 8 bytes.
TEST_F(ConsoleMessages, TheVideoConsoleStartsOnTheMessagesPageAndReadsItsEightBytes) {
  Receiver console(InterAppMsgApi::kVideoConsoleID);
  ASSERT_NE(console.slot, INVALID_HANDLE_VALUE);
  const struct {
    uint32_t type;
    int32_t value;
    const char* launched;
  } cases[] = {{3, 66, "ZARN Video.exe|2"}, {2, 1, "ZARN Video.exe|1"}, {1, 5, "ZARN Video.exe|1"},
               {7, 0x35, "ZARN Video.exe|0"}};
  size_t launches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launched);
    InterAppMsgApi::SendConsoleMessage(1, c.type, c.value, 0);
    EXPECT_EQ(console.Messages(), std::vector<std::vector<uint8_t>>{Bytes(c.type, c.value)});
    const auto lines = LaunchesOnceSettled(++launches);
    ASSERT_EQ(lines.size(), launches);
    EXPECT_EQ(lines.back(), c.launched);
  }
  // Exactly {3, 66}, little-endian.
  InterAppMsgApi::SendConsoleMessage(1, 3, 66, InterAppMsgApi::kDoNotLaunch);
  EXPECT_EQ(console.Messages(), (std::vector<std::vector<uint8_t>>{{3, 0, 0, 0, 66, 0, 0, 0}}));
}

TEST_F(ConsoleMessages, ANoticeWithTheLaunchDisabledIsSentAndStartsNothing) {
  Receiver console(InterAppMsgApi::kVideoConsoleID);
  InterAppMsgApi::SendConsoleMessage(1, 2, 0, InterAppMsgApi::kDoNotLaunch);
  EXPECT_EQ(console.Messages(), std::vector<std::vector<uint8_t>>{Bytes(2, 0)});
  // A start after it is the only one there was.
  InterAppMsgApi::SendConsoleMessage(1, 3, 0x22, 0);
  EXPECT_EQ(LaunchesOnceSettled(1), std::vector<std::string>{"ZARN Video.exe|2"});
}

// A kind of no console is refused before the launch: nothing starts, the
// call does not wait, and neither console hears anything.
TEST_F(ConsoleMessages, AnUnknownKindSendsNothingStartsNothingAndDoesNotWait) {
  Receiver video(InterAppMsgApi::kVideoConsoleID, false);
  Receiver audio(InterAppMsgApi::kAudioConsoleID, false);
  Clock::SetManual(true);
  for (uint32_t kind : {2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(ReturnsAtOnce(kind, 3, 2, 0));
    EXPECT_TRUE(ReturnsAtOnce(kind, 3, 2, InterAppMsgApi::kDoNotLaunch));
  }
  EXPECT_TRUE(video.Messages().empty());
  EXPECT_TRUE(audio.Messages().empty());
  Clock::SetManual(false);
  InterAppMsgApi::SendConsoleMessage(1, 3, 0x42, InterAppMsgApi::kDoNotLaunch);
  InterAppMsgApi::SendConsoleMessage(1, 3, 0x41, 0);
  EXPECT_EQ(LaunchesOnceSettled(1), std::vector<std::string>{"ZARN Video.exe|1"});
}

// The audio console makes no mutex: its start waits the full half second
// of wall-clock time, and with no mailslot the message is dropped.
TEST_F(ConsoleMessages, TheAudioConsoleIsWaitedForHalfASecondAndItsMessageDropped) {
  Clock::SetManual(true);
  const int64_t waited = SendOnTheClock(0, 3, 4, 0);
  EXPECT_GE(waited, 500);
  EXPECT_LT(waited, 520);
  Clock::SetManual(false);
  EXPECT_EQ(LaunchesOnceSettled(1), std::vector<std::string>{"ZARN Audio Console.exe"});
}

// A console that comes up during the wait ends it at the next look, and
// hears the message.
TEST_F(ConsoleMessages, AVideoConsoleThatComesUpDuringTheWaitEndsItAndHearsTheMessage) {
  Clock::SetManual(true);
  std::unique_ptr<Receiver> console;
  const int64_t waited = SendOnTheClock(1, 3, 0x12, 0, [&](int64_t ms) {
    if (ms >= 200 && !console) console = std::make_unique<Receiver>(InterAppMsgApi::kVideoConsoleID);
  });
  ASSERT_TRUE(console);
  EXPECT_GE(waited, 200);
  EXPECT_LT(waited, 230);
  EXPECT_EQ(console->Messages(), std::vector<std::vector<uint8_t>>{Bytes(3, 0x12)});
  Clock::SetManual(false);
  LaunchesOnceSettled(1);
}

TEST_F(ConsoleMessages, WithNoConsoleAndTheLaunchDisabledTheCallReturnsAtOnce) {
  Clock::SetManual(true);
  const platform::Ticks before = Clock::Now();
  EXPECT_TRUE(ReturnsAtOnce(1, 3, 2, InterAppMsgApi::kDoNotLaunch));
  EXPECT_TRUE(ReturnsAtOnce(0, 2, 0, InterAppMsgApi::kDoNotLaunch));
  EXPECT_EQ(Clock::Now(), before);
  Clock::SetManual(false);
  EXPECT_TRUE(LaunchesOnceSettled(0).empty());
}

}  // namespace
