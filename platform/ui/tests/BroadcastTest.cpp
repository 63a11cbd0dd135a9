// Registered messages and HWND_BROADCAST in a program on its own: the
// broadcast goes to every top-level window of the program's threads, never
// to a child or a message-only window.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

namespace {

std::mutex gLock;
std::map<HWND, int> gGot;
UINT gWatched = 0;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == gWatched && wParam == 7 && lParam == 4242) {
    std::lock_guard<std::mutex> guard(gLock);
    ++gGot[hwnd];
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND Make(HWND parent, DWORD style) {
  return CreateWindowExW(0, u"ZarnBroadcastTest", u"", style, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
}

void Drain() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(Broadcast, RegisteredMessagesHaveOneNumberPerNameInTheirRange) {
  const UINT number = RegisterWindowMessageW(u"Zarn_RunDialogBoxApp_Message_v1");
  EXPECT_GE(number, 0xC000u);
  EXPECT_LE(number, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageA("zarn_rundialogboxapp_message_v1"), number);
  EXPECT_NE(RegisterWindowMessageW(u"Zarn_RunQuorlaFXFromPXASIO"), number);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Broadcast, ReachesEveryTopLevelWindowOfEveryThreadOnceAndNoOtherWindow) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = CountingProc;
  windowClass.lpszClassName = u"ZarnBroadcastTest";
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  {
    std::lock_guard<std::mutex> guard(gLock);
    gGot.clear();
  }
  gWatched = RegisterWindowMessageW(u"Zarn_Test_Broadcast");
  HWND first = Make(nullptr, WS_OVERLAPPEDWINDOW);
  HWND popup = Make(nullptr, WS_POPUP);
  HWND child = Make(first, WS_CHILD);
  HWND messageOnly = Make(HWND_MESSAGE, 0);
  ASSERT_TRUE(first && popup && child && messageOnly);
  // A window of another thread, whose loop runs until told to stop.
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND other = nullptr;
  DWORD otherThread = 0;
  std::thread thread([&] {
    other = Make(nullptr, WS_OVERLAPPEDWINDOW);
    otherThread = GetCurrentThreadId();
    SetEvent(made);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(other);
  });
  ASSERT_EQ(WaitForSingleObject(made, 10'000), WAIT_OBJECT_0);
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, gWatched, 7, 4242));
  Drain();
  // The quit comes after the broadcast in the other thread's queue.
  PostThreadMessageW(otherThread, WM_QUIT, 0, 0);
  thread.join();
  std::lock_guard<std::mutex> guard(gLock);
  EXPECT_EQ(gGot, (std::map<HWND, int>{{first, 1}, {popup, 1}, {other, 1}}));
  DestroyWindow(first);
  DestroyWindow(popup);
  DestroyWindow(messageOnly);
  CloseHandle(made);
  EXPECT_TRUE(UnregisterClassW(u"ZarnBroadcastTest", nullptr));
}

}  // namespace
