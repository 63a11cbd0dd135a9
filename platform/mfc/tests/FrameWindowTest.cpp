// Windows the class library makes for an object of the program: the class
// registered by its style, cursor, background and icon, the handlers of
// the object from WM_CREATE to the last message, and the arguments a
// program's application gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/ui/dbt.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/processes.h"

namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

class Frame : public CWnd {
 public:
  explicit Frame(int answer) : fAnswer(answer) {}
  ~Frame() override { Log().push_back("deleted"); }

 protected:
  int OnCreate(LPCREATESTRUCTW create) override {
    Log().push_back("create " + std::to_string(create->x == CW_USEDEFAULT));
    return fAnswer;
  }
  void OnDestroy() override { Log().push_back("destroy"); }
  BOOL OnDeviceChange(UINT event, DWORD_PTR data) override {
    Log().push_back("device " + std::to_string(event) + (data ? " with a record" : ""));
    return TRUE;
  }
  BOOL OnQueryEndSession() override {
    Log().push_back("end session");
    return TRUE;
  }
  void OnTimer(UINT_PTR id) override { Log().push_back("timer " + std::to_string(id)); }
  void PostNcDestroy() override {
    Log().push_back(m_hWnd ? "last message with a window" : "last message");
    delete this;
  }

 private:
  int fAnswer;
};

TEST(FrameWindowTest, TheObjectHearsItsWindowFromCreationToItsLastMessage) {
  Log().clear();
  LPCWSTR name = AfxRegisterWndClass(0);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name).rfind(u"Afx:", 0), 0u);
  EXPECT_EQ(AfxRegisterWndClass(0), name) << "the same four, the same class";
  EXPECT_NE(std::u16string(AfxRegisterWndClass(CS_NOCLOSE)), std::u16string(name));
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetClassInfoExW(nullptr, name, &info));
  EXPECT_EQ(info.hCursor, nullptr);
  EXPECT_EQ(info.hbrBackground, nullptr);
  EXPECT_EQ(info.hIcon, nullptr);

  auto* frame = new Frame(0);
  ASSERT_TRUE(frame->CreateEx(0, name, u"Hidden", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr));
  HWND hwnd = frame->GetSafeHwnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Hidden"), hwnd);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE);
  DEV_BROADCAST_HDR header{sizeof header, DBT_DEVTYP_DEVICEINTERFACE, 0};
  SendMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&header));
  SendMessageW(hwnd, WM_TIMER, 7, 0);
  DestroyWindow(hwnd);
  EXPECT_EQ(Log(), (std::vector<std::string>{"create 1", "end session", "device 32768 with a record", "timer 7",
                                             "destroy", "last message", "deleted"}));

  // OnCreate's -1 refuses the window; the object still hears its end.
  Log().clear();
  auto* refused = new Frame(-1);
  EXPECT_FALSE(refused->CreateEx(0, name, u"Refused", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr));
  EXPECT_EQ(FindWindowW(nullptr, u"Refused"), nullptr);
  EXPECT_EQ(Log().front(), "create 0");
  EXPECT_EQ(Log().back(), "deleted");
}

class ArgumentsApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    fSeen = m_lpCmdLine;
    return FALSE;
  }
  int ExitInstance() override { return 3; }
  std::u16string fSeen;
};

TEST(FrameWindowTest, AnApplicationGetsItsArgumentsWithoutTheProgramsName) {
  // The process's own command line: its program first.
  const std::u16string own = GetCommandLineW();
  EXPECT_NE(own.find(u"platform_mfc_tests"), std::u16string::npos);
  const struct {
    const char16_t* line;
    const char16_t* arguments;
  } cases[] = {
      {u"zarn-audio-console 49321 777", u"49321 777"},
      {u"\"C:\\Program Files\\ZARN\\console.exe\"  \"\" 7", u"\"\" 7"},
      {u"ZFWAKeys", u""},
  };
  for (const auto& c : cases) {
    platform::SetCommandLine(c.line);
    EXPECT_EQ(std::u16string(GetCommandLineW()), c.line);
    ArgumentsApp app;
    EXPECT_EQ(AfxWinMain(app), 3) << "ExitInstance's value after a FALSE InitInstance";
    EXPECT_EQ(app.fSeen, c.arguments);
  }
  platform::SetCommandLine(own);
}

}  // namespace
