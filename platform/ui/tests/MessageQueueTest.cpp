// The per-thread message queue: order, filters, quit, posting and sending
// across threads, key translation and timers on the machine clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/win32/threads.h"

namespace {

// Empties the calling thread's queue, so each test starts clean.
void Drain() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

std::vector<MSG> gReceived;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER || message == WM_USER + 1 || message == WM_CHAR) {
    gReceived.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    return static_cast<LRESULT>(wParam) * 2;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Drain();
    gReceived.clear();
    platform::ui::ResetKeyboardState();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"QueueTestWindow";
    RegisterClassExW(&wc);  // may already exist from an earlier test
    fWindow = CreateWindowExW(0, u"QueueTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(fWindow, nullptr);
  }
  void TearDown() override {
    DestroyWindow(fWindow);
    Drain();
    platform::ui::ResetKeyboardState();
  }
  HWND fWindow = nullptr;
};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderThenQuit) {
  PostQuitMessage(7);
  ASSERT_TRUE(PostMessageW(fWindow, WM_USER, 1, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 2, 0));
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.hwnd, fWindow);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 2u);
  // The quit request comes after what was posted, and only once.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, FiltersAndNoRemove) {
  PostMessageW(fWindow, WM_USER, 1, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 2, 0);
  MSG msg;
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  ASSERT_TRUE(PeekMessageW(&msg, threadOnly, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessageW(&msg, threadOnly, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, fWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
}

TEST_F(MessageQueueTest, BadArgumentsAreErrors) {
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
  // A thread without a queue cannot take thread messages.
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageQueueTest, DispatchCallsTheWindowProcedureOrTheTimerProcedure) {
  PostMessageW(fWindow, WM_USER, 21, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageW(&msg), 42);
  ASSERT_EQ(gReceived.size(), 1u);

  static int calls = 0;
  static UINT_PTR seenId = 99;
  calls = 0;
  TIMERPROC proc = [](HWND, UINT, UINT_PTR id, DWORD) {
    ++calls;
    seenId = id;
  };
  PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 0, reinterpret_cast<LPARAM>(proc));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenId, 0u);
}

TEST_F(MessageQueueTest, SendToOwnWindowRunsAtOnce) {
  EXPECT_EQ(SendMessageW(fWindow, WM_USER, 5, 0), 10);
  ASSERT_EQ(gReceived.size(), 1u);
  EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x1234), WM_USER, 5, 0), 0);
}

TEST_F(MessageQueueTest, SendAcrossThreadsIsAnsweredByTheOwnerWhileItFetches) {
  // The window belongs to this thread; a worker sends to it and blocks until
  // this thread fetches.
  std::atomic<LRESULT> answer{-1};
  std::thread worker([&] { answer = SendMessageW(fWindow, WM_USER, 8, 0); });
  while (gReceived.empty()) {
    MSG msg;
    // The fetch delivers the sent message; nothing is returned for it.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(answer.load(), 16);
}

TEST_F(MessageQueueTest, APostFromAnotherThreadWakesAWaitingFetch) {
  platform::testing::ScopedManualClock clock;
  std::atomic<DWORD> workerId{0};
  std::atomic<UINT> got{0};
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the worker's queue exists from here
    workerId = GetCurrentThreadId();
    SetEvent(ready);
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) got = msg.message;
  });
  WaitForSingleObject(ready, INFINITE);
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  ASSERT_TRUE(PostThreadMessageW(workerId, WM_USER + 3, 0, 0));
  worker.join();
  EXPECT_EQ(got.load(), static_cast<UINT>(WM_USER + 3));
  CloseHandle(ready);
}

TEST_F(MessageQueueTest, TranslateMessagePostsTheCharacterNext) {
  struct Case {
    int vk;
    bool shift, ctrl;
    char16_t expected;
  };
  const Case cases[] = {
      {'A', false, false, u'a'}, {'A', true, false, u'A'}, {'A', false, true, char16_t(1)},
      {'1', true, false, u'!'}, {VK_OEM_2, false, false, u'/'}, {VK_RETURN, false, false, u'\r'},
  };
  for (const Case& c : cases) {
    platform::ui::ResetKeyboardState();
    if (c.shift) platform::ui::SetKeyDown(VK_SHIFT, true);
    if (c.ctrl) platform::ui::SetKeyDown(VK_CONTROL, true);
    PostMessageW(fWindow, WM_KEYDOWN, static_cast<WPARAM>(c.vk), 0x1E0001);
    PostMessageW(fWindow, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(TranslateMessage(&msg));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR)) << c.vk;
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(c.expected)) << c.vk;
    EXPECT_EQ(msg.lParam, 0x1E0001);
    Drain();
  }
  // A key without a character gives none.
  PostMessageW(fWindow, WM_KEYDOWN, VK_F5, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  TranslateMessage(&msg);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, FetchedKeyMessagesSetTheKeyState) {
  PostMessageW(fWindow, WM_KEYDOWN, VK_CONTROL, 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);  // not yet fetched
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  PostMessageW(fWindow, WM_KEYUP, VK_CONTROL, 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(MessageQueueTest, MsgWaitReturnsForInputOrTimeout) {
  platform::testing::ScopedManualClock clock;
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  PostMessageW(fWindow, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  Drain();
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  CloseHandle(event);
}

// A window system that turns one event into an input message per wait, or,
// with none left, lets the clock run to the wait's deadline.
class ScriptedWindowSystem : public platform::ui::WindowSystem {
 public:
  void WaitForWork(platform::DispatcherObject*, platform::Ticks deadline) override {
    ++fWaits;
    fLastDeadline = deadline;
    if (fEvents > 0) {
      --fEvents;
      platform::ui::PostInputMessage(MSG{fWindow, WM_LBUTTONDOWN, 0, 0, 0, {0, 0}});
      return;
    }
    platform::Ticks now = platform::Clock::Now();
    if (deadline != platform::kNever && deadline > now) platform::Clock::Advance(deadline - now);
  }
  void Wake(DWORD) override {}
  HWND fWindow = nullptr;
  int fEvents = 0;
  int fWaits = 0;
  platform::Ticks fLastDeadline = 0;
};

TEST_F(MessageQueueTest, MsgWaitOnTheQueueAloneLetsTheWindowSystemWait) {
  platform::testing::ScopedManualClock clock;
  ScriptedWindowSystem system;
  system.fWindow = fWindow;
  system.fEvents = 1;
  platform::ui::SetWindowSystem(&system);
  struct Detach {
    ~Detach() { platform::ui::SetWindowSystem(nullptr); }
  } detach;
  // Its event arrives as input while the thread waits.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(system.fWaits, 1);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
  // Without events the wait ends at its time-out, and no earlier than a
  // due timer when timers count.
  platform::Ticks start = platform::Clock::Now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_KEY), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(platform::Clock::Now() - start, 50 * platform::kTicksPerMillisecond);
  UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
  start = platform::Clock::Now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(system.fLastDeadline - start, 20 * platform::kTicksPerMillisecond);
  KillTimer(nullptr, timer);
}

class QueueTimerTest : public MessageQueueTest {
 protected:
  platform::testing::ScopedManualClock fClock;
};

int CountTimerMessages(UINT_PTR id) {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
    if (msg.wParam == id) ++count;
  return count;
}

TEST_F(QueueTimerTest, OneMessagePerExpiryOnTheManualClock) {
  UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
  ASSERT_NE(id, 0u);
  platform::Clock::AdvanceMs(99);
  EXPECT_EQ(CountTimerMessages(id), 0);
  platform::Clock::AdvanceMs(1);
  EXPECT_EQ(CountTimerMessages(id), 1);
  // Missed periods do not pile up: one message, and the next period starts
  // when it is taken.
  platform::Clock::AdvanceMs(350);
  EXPECT_EQ(CountTimerMessages(id), 1);
  platform::Clock::AdvanceMs(99);
  EXPECT_EQ(CountTimerMessages(id), 0);
  platform::Clock::AdvanceMs(1);
  EXPECT_EQ(CountTimerMessages(id), 1);
  EXPECT_TRUE(KillTimer(nullptr, id));
  platform::Clock::AdvanceMs(500);
  EXPECT_EQ(CountTimerMessages(id), 0);
  EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST_F(QueueTimerTest, ShortElapsesBecomeTenMilliseconds) {
  UINT_PTR id = SetTimer(nullptr, 0, 0, nullptr);
  platform::Clock::AdvanceMs(9);
  EXPECT_EQ(CountTimerMessages(id), 0);
  platform::Clock::AdvanceMs(1);
  EXPECT_EQ(CountTimerMessages(id), 1);
  KillTimer(nullptr, id);
}

TEST_F(QueueTimerTest, PostedMessagesComeBeforeDueTimers) {
  UINT_PTR id = SetTimer(nullptr, 0, 10, nullptr);
  platform::Clock::AdvanceMs(10);
  PostMessageW(fWindow, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  KillTimer(nullptr, id);
}

TEST_F(QueueTimerTest, AWaitingFetchWakesWhenItsTimerIsDue) {
  std::atomic<UINT_PTR> id{0};
  std::atomic<UINT_PTR> fired{0};
  std::atomic<DWORD> firedAt{0};
  std::thread worker([&] {
    id = SetTimer(nullptr, 0, 250, nullptr);
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message == WM_TIMER) {
      fired = msg.wParam;
      firedAt = GetTickCount();
    }
    KillTimer(nullptr, id);
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  DWORD start = GetTickCount();
  platform::Clock::AdvanceMs(249);
  EXPECT_EQ(fired.load(), 0u);
  platform::Clock::AdvanceMs(1);
  worker.join();
  EXPECT_EQ(fired.load(), id.load());
  EXPECT_EQ(firedAt.load() - start, 250u);
}

TEST_F(QueueTimerTest, WindowTimersGoWithTheirWindow) {
  EXPECT_EQ(SetTimer(fWindow, 5, 20, nullptr), 5u);
  platform::Clock::AdvanceMs(20);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, fWindow);
  EXPECT_EQ(msg.wParam, 5u);
  DestroyWindow(fWindow);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  fWindow = nullptr;
}

}  // namespace
