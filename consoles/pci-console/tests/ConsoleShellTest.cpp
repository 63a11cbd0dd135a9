// The console as a program: the launch arguments, the answer a launcher
// hears, the single-instance rule of a console started by hand, a start
// that fails, the error boxes and the centring of a stand-alone window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/common/ParamBlockWriter.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/ConsoleShell.h"
#include "consoles/pci-console/tests/ConsoleCardFixture.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"

using namespace pci_console;

namespace {

struct Box {
  std::u16string text, caption;
  UINT type;
  HWND owner;
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Boxes are answered at once and kept for the case to read.
class BoxRecorder {
 public:
  BoxRecorder() {
    platform::ui::SetMessageBoxHandler([this](HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
      boxes.push_back({text, caption, type, owner});
      return IDOK;
    });
  }
  ~BoxRecorder() { platform::ui::SetMessageBoxHandler(nullptr); }
  std::vector<Box> boxes;
};

// A top-level window of another program's kind: it hears the broadcast a
// console posts when it ends.
struct Launcher {
  struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  static std::vector<Heard>& Log() {
    static std::vector<Heard> log;
    return log;
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= 0xC000) Log().push_back({message, wParam, lParam});
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  Launcher() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = u"ShellTestLauncher";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    window = CreateWindowExW(0, u"ShellTestLauncher", u"Launcher", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    Log().clear();
  }
  ~Launcher() { DestroyWindow(window); }
  std::vector<Heard> Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return Log();
  }
  HWND window = nullptr;
};

std::string WindowText(HWND hwnd) {
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

}  // namespace

TEST(LaunchArguments, AreReadAsTheLauncherWritesThem) {
  platform::ui::EnsureQtWindowSystem();
  HWND window = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(window));
  const struct {
    std::string line;
    UINT message;
    DWORD launcher;
    HWND owner;
    std::string title;
  } cases[] = {
      {"", 0, 0, nullptr, ""},
      {"49231", 49231, 0, nullptr, ""},
      {"49231 4321 " + handle + " \"Card One Setup\"", 49231, 4321, window, "Card One Setup"},
      // Quotes group and are removed wherever they stand.
      {"49231 \"43\"21 " + handle + " Card\" One\"", 49231, 4321, window, "Card One"},
      // Runs of spaces separate once; an empty quoted word still counts.
      {"7   8 \"\" Title", 7, 8, nullptr, "Title"},
      // A number is read from its first 19 characters, as strtoll reads.
      {"12abc 0000000000000000000042", 12, 0, nullptr, ""},
      // A handle that names no window is none.
      {"1 2 987654321 T", 1, 2, nullptr, "T"},
      {"1 2 " + handle + " " + std::string(150, 'x'), 1, 2, window, std::string(99, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const LaunchArguments a = ParseLaunchArguments(c.line.c_str());
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(a.launcher, c.launcher);
    EXPECT_EQ(a.owner, c.owner);
    EXPECT_EQ(a.title, c.title);
  }
  EXPECT_EQ(ParseLaunchArguments(nullptr).message, 0u);
  DestroyWindow(window);
}

TEST(ErrorBoxes, SayWhatWentWrongInTheProgramsWords) {
  platform::ui::EnsureQtWindowSystem();
  RegisterConsoleResources();
  BoxRecorder recorder;
  zarn::ZARN_Exception noCards{};
  std::strcpy(noCards.text, "at bring-up");
  noCards.code = 4;
  ShowDriverErrorBox(noCards);
  zarn::ZARN_Exception unknown{};
  std::strcpy(unknown.text, "odd");
  unknown.code = 77;
  ShowDriverErrorBox(unknown);
  // A record whose text fills all 80 bytes without an ending zero.
  zarn::ZARN_Exception full{};
  std::memset(full.text, 'k', sizeof full.text);
  full.code = 31;
  ShowDriverErrorBox(full);
  ShowConsoleErrorBox(2);
  ShowConsoleErrorBox(0);
  ShowConsoleErrorBox(4);
  ShowConsoleErrorBox(-1);
  ShowUnknownErrorBox();
  const std::vector<std::string> expected = {
      "An error has occurred in the Strandlok driver: No Strandlok cards were found (4 at bring-up)",
      "An error has occurred in the Strandlok driver: unknown error (77 odd)",
      "An error has occurred in the Strandlok driver: Unable to set the frame rate because it is being controlled "
      "by another application (31 " +
          std::string(80, 'k') + ")",
      "An error has occured in the Strandlok Console: The Strandlok card is currently in use. Quit other "
      "applications and try again.",
      "An error has occured in the Strandlok Console: 0",
      "An unusual error has occurred in the Strandlok driver: 4",
      "An unusual error has occurred in the Strandlok driver: -1",
      "An unknown error has occurred in the Strandlok driver.",
  };
  ASSERT_EQ(recorder.boxes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Narrow(recorder.boxes[i].text), expected[i]);
    EXPECT_EQ(Narrow(recorder.boxes[i].caption), "Error");
    EXPECT_EQ(recorder.boxes[i].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    // No console runs: the boxes have no owner.
    EXPECT_EQ(recorder.boxes[i].owner, nullptr);
  }
}

TEST(CenterWindowOn, CentresOnTheOtherWindowAndKeepsToTheDesktop) {
  platform::ui::EnsureQtWindowSystem();
  const RECT desktop{0, 0, 1280, 800};
  platform::ui::SetMonitorsForTesting(&desktop, 1);
  auto make = [](int x, int y, int w, int h, DWORD style = WS_POPUP, HWND parent = nullptr) {
    return CreateWindowExW(0, u"Static", u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  };
  const struct {
    RECT other;  // empty: no other window
    int width, height;
    int left, top;
  } cases[] = {
      {{}, 400, 300, 440, 250},
      {{100, 100, 301, 301}, 100, 50, 150, 175},
      // Near the top left corner the window meets the desktop's edges.
      {{0, 0, 100, 100}, 400, 300, 0, 0},
      {{1200, 700, 1280, 800}, 400, 300, 880, 500},
      // Larger than the desktop: the right and bottom edges win.
      {{}, 1500, 900, -220, -100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    HWND other = c.other.right ? make(c.other.left, c.other.top, c.other.right - c.other.left,
                                      c.other.bottom - c.other.top)
                               : nullptr;
    HWND window = make(5, 5, c.width, c.height);
    CenterWindowOn(window, other);
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right - r.left, c.width);
    DestroyWindow(window);
    if (other) DestroyWindow(other);
  }
  // A child is placed in its parent's coordinates.
  HWND parent = make(200, 100, 600, 400);
  HWND child = make(0, 0, 100, 100, WS_CHILD | WS_VISIBLE, parent);
  CenterWindowOn(child, parent);
  RECT r{};
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 450);
  EXPECT_EQ(r.top, 250);
  DestroyWindow(parent);
  platform::ui::SetMonitorsForTesting(nullptr, 0);
}

// The console on the booted card, run as its launchers run it.
class ConsoleShell : public ConsoleCardFixture {
 protected:
  void TearDown() override {
    platform::mfc::SetModalDialogHook(nullptr);
    ConsoleCardFixture::TearDown();
  }
  // Runs the program's dialog with `script` given the shown dialog.
  INT_PTR Launch(const std::string& line, const std::function<void(HWND)>& script) {
    platform::mfc::SetModalDialogHook([&](HWND dialog, WORD id) {
      if (id != kMainDialog) return;
      shown = true;
      caption = WindowText(dialog);
      char name[64] = {};
      GetClassNameA(dialog, name, sizeof name);
      windowClass = name;
      Idle(dialog);
      script(dialog);
    });
    WinMainCallback callback;
    return RunDialogBoxApp(nullptr, line.c_str(), SW_SHOW, callback);
  }
  static void Idle(HWND) {
    MSG msg;
    for (int i = 0; i < 20 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  static void Press(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
  bool shown = false;
  std::string caption, windowClass;
};

TEST_F(ConsoleShell, ALauncherHearsOkAndCancelWithItsProcessIdAndNoStandAloneMutexIsMade) {
  BootWith({{0, Model::kPyrrin}});
  Launcher launcher;
  const UINT message = RegisterWindowMessageW(u"ShellTestConsoleDone");
  const std::string owner = std::to_string(reinterpret_cast<uintptr_t>(launcher.window));
  const std::string line = std::to_string(message) + " 4321 " + owner;
  EXPECT_EQ(Launch(line + " \"Card Setup\"", [](HWND dialog) { Press(dialog, IDOK); }), kClosedWithOk);
  EXPECT_EQ(caption, "Card Setup");
  EXPECT_EQ(windowClass, kDialogClassName);
  EXPECT_EQ(Launch(line, [](HWND dialog) { Press(dialog, IDCANCEL); }), kClosedWithCancel);
  // An empty title keeps the template's caption.
  EXPECT_EQ(caption, "ZARN PCI Audio Console");
  const auto heard = launcher.Drain();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].message, message);
  EXPECT_EQ(heard[0].wParam, 0u);
  EXPECT_EQ(heard[0].lParam, 4321);
  EXPECT_EQ(heard[1].wParam, 1u);
  EXPECT_EQ(heard[1].lParam, 4321);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"ZARN_WKQSCnsl_RunningAsStandAlone"), nullptr);
}

TEST_F(ConsoleShell, AConsoleStartedByHandTwiceBringsTheFirstForward) {
  BootWith({{0, Model::kPyrrin}});
  // The owner argument names no window: the console runs as if started by
  // hand, and holds the stand-alone mutex for the rest of the process.
  INT_PTR second = -100;
  HWND first = nullptr;
  const INT_PTR result = Launch("0 0 987654321", [&](HWND dialog) {
    first = dialog;
    HWND elsewhere = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr);
    SetForegroundWindow(elsewhere);
    WinMainCallback again;
    second = again.Run(nullptr, SW_SHOW, nullptr, nullptr);
    EXPECT_EQ(GetForegroundWindow(), dialog);
    DestroyWindow(elsewhere);
    Press(dialog, IDCANCEL);
  });
  EXPECT_EQ(result, kClosedWithCancel);
  EXPECT_EQ(second, kOtherConsoleBroughtForward);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(OpenMutexW(SYNCHRONIZE, FALSE, u"ZARN_WKQSCnsl_RunningAsStandAlone"), nullptr);
}

TEST_F(ConsoleShell, AStartThatFailsShowsItsBoxAndEndsWithFour) {
  // No card on the machine: the sign-in fails.
  BoxRecorder recorder;
  Launcher launcher;
  const std::string line = "99 77 " + std::to_string(reinterpret_cast<uintptr_t>(launcher.window));
  platform::mfc::SetModalDialogHook([&](HWND, WORD) { shown = true; });
  WinMainCallback callback;
  EXPECT_EQ(RunDialogBoxApp(nullptr, line.c_str(), SW_SHOW, callback), kStartFailed);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(Narrow(recorder.boxes[0].text).rfind("An error has occurred in the Strandlok driver: ", 0), 0u)
      << Narrow(recorder.boxes[0].text);
  EXPECT_EQ(Narrow(recorder.boxes[0].caption), "Error");
  EXPECT_NE(recorder.boxes[0].owner, nullptr);
  // The dialog ended before it was shown.
  EXPECT_FALSE(shown);
}

TEST_F(ConsoleShell, TheProgramStoresItsPathAndAnswersZero) {
  BootWith({{0, Model::kPyrrin}});
  platform::mfc::SetModalDialogHook([](HWND dialog, WORD) { Press(dialog, IDCANCEL); });
  char line[] = "";
  EXPECT_EQ(ConsoleWinMain(nullptr, nullptr, line, SW_SHOW), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConsolePathKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  char path[300] = {};
  DWORD size = sizeof path, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  char self[300] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  EXPECT_STREQ(path, self);
}

// What the user sees: the rows the console lays out after the dialog is on
// screen are drawn, over the panel's frame.
TEST_F(ConsoleShell, TheRowsTheConsoleMakesAreOnScreen) {
  BootWith({{0, Model::kPyrrin}});
  Launcher launcher;
  const std::string line = "0 0 " + std::to_string(reinterpret_cast<uintptr_t>(launcher.window));
  int linkInk = -1, rowInk = -1;
  Launch(line, [&](HWND dialog) {
    Idle(dialog);
    const platform::ui::testing::WindowPixels shot = platform::ui::testing::WindowPixels::Capture(dialog, "console");
    auto ink = [&](HWND control) {
      RECT r{};
      GetWindowRect(control, &r);
      POINT a{r.left, r.top}, b{r.right, r.bottom};
      ScreenToClient(dialog, &a);
      ScreenToClient(dialog, &b);
      int n = 0;
      for (int y = a.y; y < b.y; ++y)
        for (int x = a.x; x < b.x; ++x) n += (shot.At(x, y) & 0xFF) < 100;
      return n;
    };
    linkInk = ink(GetDlgItem(dialog, kLinkLabel));
    HWND row = nullptr;
    for (int id = 101; id < 200 && !row; ++id) {
      HWND c = GetDlgItem(dialog, id);
      if (c && WindowText(c) == "Bank A:") row = c;
    }
    if (row) rowInk = ink(row);
    Press(dialog, IDCANCEL);
  });
  EXPECT_GT(linkInk, 10);
  EXPECT_GT(rowInk, 10);
}

// OK whose commit fails: the box says why, the card keeps the settings the
// dialog made, and the launcher still hears OK.
TEST_F(ConsoleShell, AFailingCommitOnOkShowsItsBoxAndTheLauncherStillHearsOk) {
  BootWith({{0, Model::kPyrrin}});
  BoxRecorder recorder;
  Launcher launcher;
  const UINT message = RegisterWindowMessageW(u"ShellTestConsoleDone");
  const std::string line =
      std::to_string(message) + " 55 " + std::to_string(reinterpret_cast<uintptr_t>(launcher.window));
  // The driver cannot store its preferences.
  constexpr uint32_t kSaveDriverPrefs = 18;
  zarn::Dispatcher().SetCallAnswerer([](uint32_t opcode, void* block, uint32_t, uint32_t*) {
    if (opcode != kSaveDriverPrefs) return false;
    StatusBlock* status = clientapi::StatusOfBlock(block);
    status->code = 22;
    std::strcpy(status->text, "..\\SLdrvr 385");
    return true;
  });
  const INT_PTR result = Launch(line, [&](HWND dialog) {
    // The console's first timer tick reads what its own sign-in changed;
    // then 48000 in "S&ample Rate:", and OK.
    Pause(600);
    HWND rates = GetDlgItem(dialog, kRateCombo);
    const int n = IndexOf(ComboTexts(dialog, kRateCombo), "48000");
    ASSERT_GT(n, 0);
    SendMessageA(rates, CB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kRateCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(rates));
    StatusBlock s{};
    EXPECT_EQ(zarn::GetSampleRate(&s), 48000u);
    EXPECT_TRUE(recorder.boxes.empty());
    Press(dialog, IDOK);
  });
  zarn::Dispatcher().SetCallAnswerer(nullptr);
  EXPECT_EQ(result, kClosedWithOk);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  const std::string text = Narrow(recorder.boxes[0].text);
  EXPECT_EQ(text.rfind("An error has occurred in the Strandlok driver: ", 0), 0u) << text;
  EXPECT_NE(text.find("(22 ..\\SLdrvr 385)"), std::string::npos) << text;
  EXPECT_EQ(Narrow(recorder.boxes[0].caption), "Error");
  StatusBlock s{};
  EXPECT_EQ(zarn::GetSampleRate(&s), 48000u) << "the settings stay as the dialog left them";
  const auto heard = launcher.Drain();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].message, message);
  EXPECT_EQ(heard[0].wParam, 0u);
  EXPECT_EQ(heard[0].lParam, 55);
}
