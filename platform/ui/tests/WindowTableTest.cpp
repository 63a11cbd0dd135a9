// Window classes, creation and destruction messages, window data and the
// default procedure.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

namespace {

std::vector<std::pair<HWND, UINT>> gLog;
LRESULT gCreateAnswer = 0;

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE || message == WM_CREATE || message == WM_DESTROY || message == WM_NCDESTROY)
    gLog.emplace_back(hwnd, message);
  if (message == WM_CREATE) return gCreateAnswer;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = LoggingProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = u"ZARNTestLogWindow";
    WNDCLASSEXW existing{};
    if (!GetClassInfoExW(nullptr, wc.lpszClassName, &existing)) {
      ASSERT_NE(RegisterClassExW(&wc), 0);
    }
  }
  void SetUp() override {
    gLog.clear();
    gCreateAnswer = 0;
  }
  static HWND Create(HWND parent, DWORD style = 0) {
    return CreateWindowExW(0, u"zarntestlogwindow", u"Title", style, 0, 0, 10, 10, parent, nullptr, nullptr,
                           nullptr);
  }
};

TEST_F(WindowTableTest, ClassesAreFoundByNameWithoutCase) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = u"ZARNTESTLOGWINDOW";
  EXPECT_EQ(RegisterClassExW(&wc), 0);  // already there
  WNDCLASSEXW info{};
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"ZarnTestLogWindow", &info));
  EXPECT_EQ(info.lpfnWndProc, &LoggingProc);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTableTest, CreationAndDestructionMessagesInOrder) {
  HWND parent = Create(nullptr);
  ASSERT_NE(parent, nullptr);
  HWND child = Create(parent, WS_CHILD);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  gLog.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> expected = {
      {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(gLog, expected);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(WindowTableTest, ARefusedCreateAnswersNull) {
  gCreateAnswer = -1;
  EXPECT_EQ(Create(HWND_MESSAGE), nullptr);
  ASSERT_GE(gLog.size(), 3u);
  EXPECT_EQ(gLog[0].second, static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(gLog[1].second, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(gLog.back().second, static_cast<UINT>(WM_NCDESTROY));
}

TEST_F(WindowTableTest, WindowDataAndText) {
  HWND hwnd = Create(HWND_MESSAGE);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, 0, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 0), 77);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 8), 0);  // past the window's extra bytes
  char16_t text[16];
  EXPECT_EQ(GetWindowTextW(hwnd, text, 16), 5);
  EXPECT_EQ(std::u16string(text), u"Title");
  ASSERT_TRUE(SetWindowTextW(hwnd, u"A longer title"));
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 14);
  EXPECT_EQ(GetWindowTextW(hwnd, text, 5), 4);  // cut to the buffer, terminated
  EXPECT_EQ(std::u16string(text), u"A lo");
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  DestroyWindow(hwnd);
}

TEST_F(WindowTableTest, TopWindowIsTheNewestTopLevelWindow) {
  HWND first = Create(nullptr);
  HWND second = Create(nullptr);
  HWND hidden = Create(HWND_MESSAGE);
  EXPECT_EQ(GetTopWindow(nullptr), second);
  DestroyWindow(second);
  EXPECT_EQ(GetTopWindow(nullptr), first);
  DestroyWindow(first);
  DestroyWindow(hidden);
}

TEST_F(WindowTableTest, MessagesPostedToADestroyedWindowAreDropped) {
  HWND hwnd = Create(HWND_MESSAGE);
  PostMessageW(hwnd, WM_USER, 0, 0);
  DestroyWindow(hwnd);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTableTest, CloseDestroysByDefault) {
  HWND hwnd = Create(HWND_MESSAGE);
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace

// A modal window of a plug-in disables its host's window, which another
// thread made, and enables it again at its close.
TEST_F(WindowTableTest, AWindowOfAnotherThreadIsDisabledAndEnabledAgain) {
  std::promise<HWND> made;
  std::promise<void> done;
  std::thread owner([&] {
    HWND hwnd = Create(nullptr, WS_OVERLAPPED);
    made.set_value(hwnd);
    done.get_future().wait();
    DestroyWindow(hwnd);
  });
  HWND foreign = made.get_future().get();
  ASSERT_NE(foreign, nullptr);
  EXPECT_TRUE(IsWindowEnabled(foreign));
  EXPECT_FALSE(EnableWindow(foreign, FALSE)) << "it was enabled before";
  EXPECT_FALSE(IsWindowEnabled(foreign));
  EXPECT_NE(GetWindowLongPtrW(foreign, GWL_STYLE) & WS_DISABLED, 0);
  EXPECT_TRUE(EnableWindow(foreign, FALSE)) << "already disabled";
  EXPECT_TRUE(EnableWindow(foreign, TRUE));
  EXPECT_TRUE(IsWindowEnabled(foreign));
  done.set_value();
  owner.join();
  SetLastError(0);
  EXPECT_FALSE(EnableWindow(foreign, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(IsWindowEnabled(foreign));
}
