// The console's shell on the real driver: the command line, the answer to a
// launcher, the single instance, the main dialog's tabs and its 250 ms tick
// on the manual clock, OK and the way out.
#include <QtCore/Qt>

#include <atomic>
#include <chrono>
#include <thread>

#include "clientapi/fw/AudioDriverClient.h"
#include "clientapi/fw/DriverMessages.h"
#include "consoles/audio-console/CommandLineArgs.h"
#include "consoles/audio-console/Czfwacnsl.h"
#include "consoles/audio-console/CzfwacnslDlg.h"
#include "consoles/audio-console/tests/PageOnDriver.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowLook.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace audioconsole_testing {
namespace {

using audioconsole::CzfwacnslDlg;
using audioconsole::GeneralPage;
using audioconsole::GetCommandLineArg;
using platform::ui::testing::WindowInput;

struct ArgumentCase {
  const char16_t* line;
  std::vector<std::u16string> arguments;
};

TEST(CommandLineArgs, SplitsAtSpacesAndQuotes) {
  const std::vector<ArgumentCase> cases = {
      {u"12 34", {u"12", u"34"}},
      {u"\"12\" \"34\"", {u"12", u"34"}},
      {u"\"\" 7", {u"", u"7"}},
      {u"a\"b", {u"a\"b"}},
      {u"\"ab\"c", {u"ab", u"c"}},
      {u"  1   \"x y\"  ", {u"1", u"x y"}},
      {u"", {}},
      {u"\"open", {u"open"}},
      {u"a\tb", {u"a\tb"}},
  };
  for (const ArgumentCase& c : cases) {
    const int count = GetCommandLineArg(c.line, 0, nullptr, 0);
    ASSERT_EQ(count, static_cast<int>(c.arguments.size())) << std::string(c.line, c.line + 0);
    for (int i = 0; i < count; ++i) {
      WCHAR buffer[32] = {u'x'};
      EXPECT_EQ(GetCommandLineArg(c.line, i, buffer, 32), i + 1) << "scanned up to the wanted one";
      EXPECT_EQ(std::u16string(buffer), c.arguments[static_cast<size_t>(i)]);
    }
    WCHAR past[8] = {u'x'};
    EXPECT_EQ(GetCommandLineArg(c.line, count, past, 8), count);
    EXPECT_EQ(past[0], 0) << "no such argument";
  }
  // A short buffer takes capacity - 1 characters.
  WCHAR shortBuffer[4];
  GetCommandLineArg(u"abcdefg", 0, shortBuffer, 4);
  EXPECT_EQ(std::u16string(shortBuffer), u"abc");
  // Numbers: an empty quoted message number is 0; 25 digits are read from
  // their first 19 characters.
  EXPECT_EQ(audioconsole::CommandLineNumber(u"\"\" 7", 0), 0);
  EXPECT_EQ(audioconsole::CommandLineNumber(u"\"\" 7", 1), 7);
  EXPECT_EQ(audioconsole::CommandLineNumber(u"0000000000000049321777777 5", 0), 49321);
  EXPECT_EQ(audioconsole::CommandLineNumber(u"-12abc", 0), -12);
  EXPECT_EQ(audioconsole::CommandLineNumber(u"x", 0), 0);
  EXPECT_EQ(audioconsole::CommandLineNumber(u"1", 1), 0) << "missing";
}

// Lets the rebuild's 1000 ms wait pass on the manual clock: a wait of the
// machine exactly that far away that stays so for 20 ms of real time (a
// driver's own wait of that length ends by itself long before).
class RebuildWaker {
 public:
  RebuildWaker() : fThread([this] { Run(); }) {}
  ~RebuildWaker() {
    fStop = true;
    fThread.join();
  }
  // Called (on the waker's thread) while the rebuild waits.
  std::function<void()> fDuringWait;

 private:
  void Run() {
    platform::Ticks seen = platform::kNever;
    auto since = std::chrono::steady_clock::now();
    while (!fStop) {
      const platform::Ticks next = platform::Clock::NextDeadline();
      const platform::Ticks now = platform::Clock::Now();
      const bool rebuildWait =
          next != platform::kNever && next - now == CzfwacnslDlg::kRebuildWaitMs * platform::kTicksPerMillisecond;
      if (!rebuildWait || next != seen) {
        seen = rebuildWait ? next : platform::kNever;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(20)) {
        if (fDuringWait) {
          fDuringWait();
          fDuringWait = nullptr;
        }
        platform::Clock::Advance(next - now);
        seen = platform::kNever;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

class ConsoleShellTest : public PageOnDriver {
 protected:
  void SetUp() override {
    PageOnDriver::SetUp();
    RegisterReceiver();
  }
  void TearDown() override {
    platform::mfc::SetModalDialogHook(nullptr);
    if (fReceiver) DestroyWindow(fReceiver);
    fReceiver = nullptr;
    PageOnDriver::TearDown();
  }

  // A launcher's top-level window, recording the answers it receives.
  static std::vector<std::tuple<UINT, WPARAM, LPARAM>>& Answers() {
    static std::vector<std::tuple<UINT, WPARAM, LPARAM>> answers;
    return answers;
  }
  void RegisterReceiver() {
    Answers().clear();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpszClassName = u"ConsoleLauncher";
    windowClass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == 49321) Answers().emplace_back(message, wParam, lParam);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    RegisterClassExW(&windowClass);
    fReceiver = CreateWindowExW(0, u"ConsoleLauncher", u"Launcher", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(fReceiver, nullptr);
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // One tick of the dialog's timer.
  static void Tick() {
    Pump();
    platform::Clock::AdvanceMs(CzfwacnslDlg::kTickMs);
    Pump();
  }
  // The console's whole run with this command line; the hook acts inside
  // the dialog's modal loop.
  int32_t RunConsole(const std::u16string& line, std::function<void(HWND)> script, bool* dialogShown = nullptr) {
    bool shown = false;
    platform::mfc::SetModalDialogHook([&](HWND dialog, WORD id) {
      if (id != CzfwacnslDlg::kTemplate) return;
      shown = true;
      if (script) script(dialog);
    });
    audioconsole::Czfwacnsl app;
    app.m_lpCmdLine = line;
    EXPECT_FALSE(app.InitInstance());
    platform::mfc::SetModalDialogHook(nullptr);
    Pump();
    if (dialogShown) *dialogShown = shown;
    return app.Answer();
  }
  static CzfwacnslDlg* Dialog(HWND hwnd) {
    return dynamic_cast<CzfwacnslDlg*>(reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
  }
  static std::vector<std::u16string> TabNames(CzfwacnslDlg& dialog) {
    std::vector<std::u16string> names;
    for (int i = 0; i < dialog.Tabs().GetItemCount(); ++i) {
      WCHAR text[64] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      SendMessageW(dialog.Tabs().m_hWnd, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      names.push_back(text);
    }
    return names;
  }
  void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }
  static std::u16string Text(HWND hwnd) {
    WCHAR buffer[256] = {};
    GetWindowTextW(hwnd, buffer, 256);
    return buffer;
  }

  RebuildWaker fWaker;
  HWND fReceiver = nullptr;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
};

TEST_F(ConsoleShellTest, OKAnswersTheLauncherWithItsMessageAndProcessId) {
  ASSERT_NE(AddUnit(12), nullptr);
  bool shown = false;
  EXPECT_EQ(RunConsole(u"49321 777", [&](HWND dialog) { Click(GetDlgItem(dialog, IDOK)); }, &shown), 0);
  EXPECT_TRUE(shown);
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0], std::make_tuple(UINT{49321}, WPARAM{0}, LPARAM{777}));

  // The same numbers quoted: the same answer.
  Answers().clear();
  EXPECT_EQ(RunConsole(u"\"49321\" \"777\"", [&](HWND dialog) { Click(GetDlgItem(dialog, IDOK)); }), 0);
  EXPECT_EQ(Answers().size(), 1u);

  // No arguments, or an empty quoted message number: no answer.
  Answers().clear();
  RunConsole(u"", [&](HWND dialog) { Click(GetDlgItem(dialog, IDOK)); });
  RunConsole(u"\"\" 777", [&](HWND dialog) { Click(GetDlgItem(dialog, IDOK)); });
  EXPECT_TRUE(Answers().empty());
  EXPECT_TRUE(fBoxes.Boxes().empty());
}

TEST_F(ConsoleShellTest, ARunningConsoleIsBroughtForwardAndTheAnswerIsMinusOne) {
  ASSERT_NE(AddUnit(12), nullptr);
  WNDCLASSEXW standIn{};
  standIn.cbSize = sizeof standIn;
  standIn.lpszClassName = u"RunningConsole";
  standIn.lpfnWndProc = &DefWindowProcW;
  RegisterClassExW(&standIn);
  HWND running = CreateWindowExW(0, u"RunningConsole", audioconsole::Czfwacnsl::kRunningTitle, WS_OVERLAPPEDWINDOW, 0,
                                 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  struct Closer {
    HWND hwnd;
    ~Closer() { DestroyWindow(hwnd); }
  } closer{running};
  ShowWindow(running, SW_SHOW);
  SetForegroundWindow(fReceiver);
  bool shown = true;
  EXPECT_EQ(RunConsole(u"49321 777", nullptr, &shown), -1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(GetForegroundWindow(), running);
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(static_cast<intptr_t>(std::get<1>(Answers()[0])), -1);
  EXPECT_EQ(std::get<2>(Answers()[0]), 777);
}

// A second start while the console runs (its mutex held, its dialog
// "ZARN Audio" open): the running console comes forward, the second shows
// nothing and answers nothing.
TEST_F(ConsoleShellTest, ASecondStartBringsTheRunningConsoleForward) {
  ASSERT_NE(AddUnit(12), nullptr);
  bool secondShown = false;
  HWND forward = nullptr, first = nullptr;
  size_t answersBySecond = 0;
  const int32_t answer = RunConsole(u"49321 777", [&](HWND dialog) {
    first = dialog;
    EXPECT_EQ(Text(dialog), u"ZARN Audio");
    SetForegroundWindow(fReceiver);
    ASSERT_EQ(GetForegroundWindow(), fReceiver);
    platform::mfc::SetModalDialogHook([&](HWND, WORD) { secondShown = true; });
    audioconsole::Czfwacnsl second;
    second.m_lpCmdLine = u"49321 778";
    EXPECT_FALSE(second.InitInstance());
    Pump();
    answersBySecond = Answers().size();
    forward = GetForegroundWindow();
    Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(secondShown);
  EXPECT_EQ(answersBySecond, 0u) << "the second start answers nothing";
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(forward, first) << "the running console came forward";
}

TEST_F(ConsoleShellTest, ASecondStartEndsSilentlyAndAMissingTemplateAnswersFive) {
  ASSERT_NE(AddUnit(12), nullptr);
  HANDLE held = CreateMutexW(nullptr, FALSE, audioconsole::Czfwacnsl::kMutexName);
  bool shown = true;
  EXPECT_EQ(RunConsole(u"49321 777", nullptr, &shown), 0);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(Answers().empty()) << "no answer from a second start";
  CloseHandle(held);

  // Template 102 made of a window class that does not exist: the dialog
  // cannot be created.
  CzfwacnslDlg::RegisterTemplate();
  const DialogTemplate saved = *platform::mfc::FindDialogTemplate(CzfwacnslDlg::kTemplate);
  DialogTemplate broken = saved;
  broken.windowClass = u"NoSuchDialogClass";
  platform::mfc::RegisterDialogTemplate(broken);
  EXPECT_EQ(RunConsole(u"49321 777", nullptr), 5);
  platform::mfc::RegisterDialogTemplate(saved);
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(std::get<1>(Answers()[0]), WPARAM{5});
}

TEST_F(ConsoleShellTest, AnErrorWhileSettingUpShowsItsTextAndAnswersMinusOne) {
  ASSERT_NE(AddUnit(12), nullptr);
  fSwitch.fFailSelector = 15;  // GetDeviceIdAtIndex
  fSwitch.fFailCode = 4;
  EXPECT_EQ(RunConsole(u"49321 777", nullptr), -1);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].text, zarnfw::DriverErrorString(4));
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"ZARN Audio");
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(static_cast<intptr_t>(std::get<1>(Answers()[0])), -1);
}

TEST_F(ConsoleShellTest, TabsAreGeneralAndTheReadyInterfacesAndTheTickFollowsArrivalsAndRemovals) {
  TestAudioUnit* first = AddUnit(12, 0x40);
  TestAudioUnit* second = AddUnit(12, 0x41);
  TestAudioUnit* third = AddUnit(12, 0x42);
  ASSERT_TRUE(first && second && third);
  first->name = u"Unit A";
  third->name = u"Unit C";
  // The second interface is listed but not ready.
  StatusBlock s{};
  DriverHoster::Instance(&s)->RemoveDevice(second);
  RunConsole(u"", [&](HWND hwnd) {
    CzfwacnslDlg& dialog = *Dialog(hwnd);
    EXPECT_EQ(TabNames(dialog), (std::vector<std::u16string>{u"General", u"Unit A", u"Unit C"}));
    EXPECT_EQ(dialog.TabDevices(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(dialog.CurrentTab(), 0);
    EXPECT_TRUE(dialog.General().IsWindowVisible());
    EXPECT_EQ(dialog.VersionText().rfind(u"Driver: ", 0), 0u);
    EXPECT_GT(dialog.VersionText().size(), 8u);
    EXPECT_EQ(dialog.Result(), 4) << "until OK";
    EXPECT_NE(dialog.Timer(), 0u);

    // The rebuild waits 1000 ms on the machine clock.
    const platform::Ticks before = platform::Clock::Now();
    dialog.RebuildTabs(0);
    EXPECT_EQ(platform::Clock::Now() - before, 1000 * platform::kTicksPerMillisecond);

    // Tab 2 selected; the first interface goes: the next tick rebuilds and
    // keeps position 2, which no longer exists: the General page.
    dialog.Tabs().SetCurSel(2);
    dialog.OnSelChangeTab();
    ASSERT_EQ(dialog.CurrentTab(), 2);
    EXPECT_EQ(dialog.Device().Device(), uint64_t{0x142});
    EXPECT_TRUE(dialog.Device().IsWindowVisible());
    DriverHoster::Instance(&s)->RemoveDevice(first);
    EXPECT_EQ(TabNames(dialog).size(), 3u) << "nothing before the tick";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TabNames(dialog).size() == 3 && std::chrono::steady_clock::now() < end) Tick();
    EXPECT_EQ(TabNames(dialog), (std::vector<std::u16string>{u"General", u"Unit C"}));
    EXPECT_EQ(dialog.CurrentTab(), 0);
    EXPECT_TRUE(dialog.General().IsWindowVisible());

    // An arrival with tab 1 selected keeps tab 1.
    dialog.Tabs().SetCurSel(1);
    dialog.OnSelChangeTab();
    ASSERT_NE(AddUnit(12, 0x43), nullptr);
    const auto end2 = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TabNames(dialog).size() == 2 && std::chrono::steady_clock::now() < end2) Tick();
    EXPECT_EQ(TabNames(dialog).size(), 3u);
    EXPECT_EQ(dialog.CurrentTab(), 1);
    EXPECT_EQ(dialog.Device().Device(), uint64_t{0x142});
    Click(GetDlgItem(hwnd, IDOK));
  });
}

TEST_F(ConsoleShellTest, SettingsChangedRefreshesOnlyTheShownPageAndBitsOfARunningTickWaitForTheNext) {
  ASSERT_NE(AddUnit(12), nullptr);
  RunConsole(u"", [&](HWND hwnd) {
    CzfwacnslDlg& dialog = *Dialog(hwnd);
    Tick();
    Tick();
    StatusBlock s{};
    // General shown: a settings change reads the General page's lists.
    size_t from = fSwitch.fSelectors.size();
    zarnfw::SetPedalEnabled(&s, 1);  // event 32 to every client
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fSwitch.Saw(25, from) && std::chrono::steady_clock::now() < end) Tick();
    EXPECT_TRUE(fSwitch.Saw(25, from)) << "GetSampleRateAtIndex of the General page";
    EXPECT_FALSE(fSwitch.Saw(4, from)) << "no GetDeviceModel of the device page";

    // The device page shown: the same event refreshes the device page only.
    dialog.Tabs().SetCurSel(1);
    dialog.OnSelChangeTab();
    Tick();
    from = fSwitch.fSelectors.size();
    zarnfw::SetPedalEnabled(&s, 0);
    const auto end2 = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fSwitch.Saw(4, from) && std::chrono::steady_clock::now() < end2) Tick();
    EXPECT_TRUE(fSwitch.Saw(4, from));
    EXPECT_FALSE(fSwitch.Saw(25, from));

    // An event while a tick runs (during its rebuild's wait) is seen by the
    // next tick.
    dialog.Tabs().SetCurSel(0);
    dialog.OnSelChangeTab();
    std::atomic<bool> posted{false};
    std::atomic<size_t> fromWait{0};
    fWaker.fDuringWait = [&] {
      // A second listener of the process hears each event after the
      // dialog's: once it has this one, the dialog's listener has it too.
      zarnfw::DriverListener probe(3);
      StatusBlock other{};
      zarnfw::SetPedalEnabled(&other, 1);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!probe.TakeEventFlag() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      fromWait = fSwitch.fSelectors.size();
      posted = true;
    };
    // The dialog has the arrival's event before the clock moves: ticks taken
    // while it is still on its way would bring the driver's settle timer
    // (and its settings event) into the count below on a loaded machine.
    zarnfw::DriverListener arrival(3);
    ASSERT_NE(AddUnit(12, 0x99), nullptr);  // event 16: the next tick rebuilds
    const auto heard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!arrival.TakeEventFlag() && std::chrono::steady_clock::now() < heard) std::this_thread::yield();
    const auto end3 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!posted && std::chrono::steady_clock::now() < end3) Tick();
    ASSERT_TRUE(posted);
    Tick();
    Tick();
    // The General page is refreshed (AnyDeviceHasPedal) once as the rebuild
    // shows it, and once more by the tick after, for the event that came
    // during the rebuild.
    size_t refreshes = 0;
    for (size_t i = fromWait; i < fSwitch.fSelectors.size(); ++i) refreshes += fSwitch.fSelectors[i] == 166;
    EXPECT_EQ(refreshes, 2u);
    Click(GetDlgItem(hwnd, IDOK));
  });
}

TEST_F(ConsoleShellTest, EscapeNeverClosesAndEnterOnEitherPageClosesLikeOK) {
  ASSERT_NE(AddUnit(12), nullptr);
  for (int page : {0, 1}) {
    Answers().clear();
    bool stillOpenAfterEscape = false;
    EXPECT_EQ(RunConsole(u"49321 1",
                         [&](HWND hwnd) {
                           CzfwacnslDlg& dialog = *Dialog(hwnd);
                           if (page) {
                             dialog.Tabs().SetCurSel(1);
                             dialog.OnSelChangeTab();
                           }
                           WindowInput input(hwnd);
                           WindowInput::Pump();
                           input.Key(Qt::Key_Escape);
                           WindowInput::Pump();
                           stillOpenAfterEscape = IsWindow(hwnd) && dialog.Result() == 4;
                           HWND shownPage = page ? dialog.Device().GetSafeHwnd() : dialog.General().GetSafeHwnd();
                           // Enter reaches the shown page, which passes its OK on.
                           SendMessageW(shownPage, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                         }),
              0)
        << page;
    EXPECT_TRUE(stillOpenAfterEscape) << page;
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_EQ(std::get<1>(Answers()[0]), WPARAM{0});
  }
}

TEST_F(ConsoleShellTest, OKSavesThePreferencesAndAFailedSaveStillClosesWithZero) {
  ASSERT_NE(AddUnit(12), nullptr);
  size_t from = 0;
  RunConsole(u"49321 5", [&](HWND hwnd) {
    CzfwacnslDlg& dialog = *Dialog(hwnd);
    from = fSwitch.fSelectors.size();
    Click(GetDlgItem(hwnd, IDOK));
    EXPECT_EQ(dialog.Timer(), 0u) << "the timer stopped";
    EXPECT_EQ(dialog.Result(), 0);
  });
  EXPECT_TRUE(fSwitch.Saw(24, from)) << "SaveDriverPrefs";
  EXPECT_TRUE(fBoxes.Boxes().empty());

  Answers().clear();
  EXPECT_EQ(RunConsole(u"49321 5",
                       [&](HWND hwnd) {
                         fSwitch.fFailSelector = 24;
                         fSwitch.fFailCode = 18;
                         Click(GetDlgItem(hwnd, IDOK));
                         fSwitch.fFailCode = 0;
                       }),
            0);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].text, zarnfw::DriverErrorString(18));
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(std::get<1>(Answers()[0]), WPARAM{0});
}

// Every tab of the console, the General page and each interface's page,
// read as a person reads them (pictures left under ZARN_SCREENSHOT as
// "audio-console-look-tab-*").
TEST_F(ConsoleShellTest, EveryTabReadsAsItShould) {
  TestAudioUnit* first = AddUnit(12, 0x40);
  TestAudioUnit* second = AddUnit(12, 0x41);
  ASSERT_TRUE(first && second);
  first->name = u"Tavrikmk3";
  second->name = u"Unit B";
  SetRate(48000);
  RunConsole(u"", [&](HWND hwnd) {
    CzfwacnslDlg& dialog = *Dialog(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    ASSERT_EQ(TabNames(dialog).size(), 3u);
    for (int tab = 0; tab < 3; ++tab) {
      SCOPED_TRACE(tab);
      dialog.Tabs().SetCurSel(tab);
      dialog.OnSelChangeTab();
      ASSERT_EQ(dialog.CurrentTab(), tab);
      WindowInput::Pump();
      const auto look =
          platform::ui::testing::WindowLook::Look(hwnd, "audio-console-look-tab-" + std::to_string(tab));
      EXPECT_FALSE(look.Texts().empty());
      EXPECT_TRUE(look.Faults().empty()) << look.Report();
    }
    Click(GetDlgItem(hwnd, IDOK));
  });
}

// A picture of the console (left in ZARN_SCREENSHOT as "audio-console"):
// the tab labels, the General page's chosen entries and the footer carry
// text.
TEST_F(ConsoleShellTest, AScreenshotShowsTheTabLabelsTheGeneralPagesCombosAndTheFooter) {
  TestAudioUnit* unit = AddUnit(12);
  ASSERT_NE(unit, nullptr);
  unit->name = u"Tavrikmk3";
  SetRate(48000);
  RunConsole(u"", [&](HWND hwnd) {
    CzfwacnslDlg& dialog = *Dialog(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    WindowInput::Pump();
    const auto shot = platform::ui::testing::WindowPixels::Capture(hwnd, "audio-console");
    ASSERT_GT(shot.Width(), 0);
    // As a person reads it: no bare key, no cut caption, no control over another.
    const auto look = platform::ui::testing::WindowLook::Look(hwnd, "audio-console-look");
    EXPECT_FALSE(look.Texts().empty());
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
    auto dark = [&](RECT r, HWND from, int inset) {
      POINT a{r.left, r.top}, b{r.right, r.bottom};
      ClientToScreen(from, &a);
      ClientToScreen(from, &b);
      ScreenToClient(hwnd, &a);
      ScreenToClient(hwnd, &b);
      int n = 0;
      for (int y = a.y + 2; y < b.y - 2; ++y)
        for (int x = a.x + 2; x < b.x - inset; ++x) {
          const uint32_t p = shot.At(x, y);
          if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++n;
        }
      return n;
    };
    auto rectOf = [](HWND control) {
      RECT r{};
      GetClientRect(control, &r);
      return r;
    };
    for (int tab = 0; tab < 2; ++tab) {
      RECT r{};
      ASSERT_TRUE(dialog.Tabs().GetItemRect(tab, &r));
      EXPECT_GT(dark(r, dialog.Tabs().m_hWnd, 0), 10) << "the label of tab " << tab;
    }
    HWND general = dialog.General().GetSafeHwnd();
    for (int id : {GeneralPage::kSampleRate, GeneralPage::kBufferSize, GeneralPage::kMasterClock})
      EXPECT_GT(dark(rectOf(GetDlgItem(general, id)), GetDlgItem(general, id), 24), 10) << "the entry of " << id;
    RECT below = rectOf(general);
    below.top = below.bottom - 50;
    EXPECT_EQ(dark(below, general, 0), 0) << "the page below its last row is empty";
    HWND footer = GetDlgItem(hwnd, CzfwacnslDlg::kVersion);
    EXPECT_EQ(Text(footer).rfind(u"Driver: ", 0), 0u);
    EXPECT_GT(dark(rectOf(footer), footer, 0), 20) << "the footer's text";
    Click(GetDlgItem(hwnd, IDOK));
  });
}

TEST_F(ConsoleShellTest, AfterTheRunTheDriverListsNoClientAndNoOpenConfigurationChange) {
  ASSERT_NE(AddUnit(12), nullptr);
  StatusBlock s{};
  DriverHoster* host = DriverHoster::Instance(&s);
  const uint32_t clients = host->ClientCount();
  RunConsole(u"", [&](HWND hwnd) {
    EXPECT_EQ(host->ClientCount(), clients + 1) << "a client of kind 3 while it runs";
    EXPECT_EQ(host->ConfigChangeDepth(), 1);
    Click(GetDlgItem(hwnd, IDOK));
  });
  EXPECT_EQ(host->ClientCount(), clients);
  EXPECT_EQ(host->ConfigChangeDepth(), 0);
  EXPECT_EQ(zarnfw::AudioDriverClient::Instance().ListenerCount(), 0u);
}

}  // namespace
}  // namespace audioconsole_testing
