// Dialogs of the class library on the window system: a dialog resource laid
// out in dialog units, run modally and driven by real window input through
// the modal hook: the drop-down list with its item data and its list, the
// number edit, the dialog keys, data exchange with its range check and
// standard messages, the dialog's timer on the manual clock and its icons.
#include <gtest/gtest.h>

#include <QtCore/Qt>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::ui::testing::WindowInput;

constexpr WORD kTestDialog = 900;
enum : int { kNumber = 1001, kChoice = 1002, kFree = 1003 };

void RegisterTestDialog() {
  platform::mfc::RegisterDialogTemplate(DialogTemplate{
      kTestDialog,
      u"Test dialog",
      DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
      200,
      100,
      u"MS Sans Serif",
      8,
      {{kNumber, WC_EDITW, u"", ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 10, 40, 14},
       {kChoice, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 30, 80, 60},
       {kFree, WC_EDITW, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 10, 40, 14},
       {0, WC_STATICW, u"A label", SS_LEFT, 100, 30, 60, 8},
       {IDOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 80, 50, 14},
       {IDCANCEL, WC_BUTTONW, u"Cancel", WS_TABSTOP, 145, 80, 50, 14}}});
}

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTestDialog) {}
  UINT m_value = 5;
  CComboBox m_choice;
  std::vector<int> fSelections;
  int fChanges = 0;
  int fTimers = 0;
  HICON fDragIcon = nullptr;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kChoice, m_choice);
    DDX_Text(dx, kNumber, m_value);
    DDV_MinMaxUInt(dx, m_value, 0, 999);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    const struct {
      const char16_t* text;
      DWORD_PTR data;
    } items[] = {{u"Alpha", 16}, {u"Beta", 20}, {u"Gamma", 32}};
    for (const auto& item : items) m_choice.SetItemData(m_choice.AddString(item.text), item.data);
    m_choice.SetCurSel(0);
    SetTimer(1, 5000);
    fChanges = 0;
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kChoice && HIWORD(wParam) == CBN_SELCHANGE) {
      fSelections.push_back(m_choice.GetCurSel());
      return TRUE;
    }
    if (LOWORD(wParam) == kNumber && HIWORD(wParam) == EN_CHANGE) {
      ++fChanges;
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
  void OnTimer(UINT_PTR) override { ++fTimers; }
  HICON OnQueryDragIcon() override { return fDragIcon; }
};

std::u16string TextOf(HWND hwnd) {
  char16_t buffer[256] = {};
  GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(buffer), 256);
  return buffer;
}

// A control's top-left corner in its dialog's client coordinates.
POINT Origin(HWND dialog, HWND control) {
  POINT p{0, 0};
  ClientToScreen(control, &p);
  ScreenToClient(dialog, &p);
  return p;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    RegisterTestDialog();
  }
  void TearDown() override {
    platform::mfc::SetModalDialogHook(nullptr);
    platform::ui::SetPopupMenuHandler(nullptr);
  }
  // Runs the dialog with `script` given the shown dialog and real input on it.
  INT_PTR Run(TestDialog& dialog, std::function<void(HWND, WindowInput&)> script) {
    platform::mfc::SetModalDialogHook([&](HWND hwnd, WORD id) {
      EXPECT_EQ(id, kTestDialog);
      WindowInput input(hwnd);
      WindowInput::Pump();
      script(hwnd, input);
    });
    return dialog.DoModal();
  }
  void Click(HWND dialog, WindowInput& input, int id) {
    HWND control = GetDlgItem(dialog, id);
    ASSERT_NE(control, nullptr) << id;
    const POINT p = Origin(dialog, control);
    input.Click(p.x + 4, p.y + 4);
  }
  static void Type(WindowInput& input, const char16_t* text) {
    for (const char16_t* c = text; *c; ++c) {
      const char16_t one[2] = {*c, 0};
      int key = Qt::Key_Space;
      if (*c >= u'0' && *c <= u'9') key = Qt::Key_0 + (*c - u'0');
      else if (*c >= u'a' && *c <= u'z') key = Qt::Key_A + (*c - u'a');
      // The window system makes a punctuation key's character itself.
      else if (*c == u'.') key = Qt::Key_Period;
      input.Key(key, *c == u'.' ? nullptr : one);
    }
  }

  platform::testing::ScopedManualClock fClock;
};

TEST_F(DialogTest, TheResourceIsLaidOutInDialogUnitsOfItsFont) {
  TestDialog dialog;
  const INT_PTR result = Run(dialog, [&](HWND hwnd, WindowInput&) {
    EXPECT_EQ(TextOf(hwnd), u"Test dialog");
    RECT client{};
    GetClientRect(hwnd, &client);
    // 6 x 13 pixel base units: 4 horizontal and 8 vertical units each.
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 162);
    HWND number = GetDlgItem(hwnd, kNumber);
    const POINT at = Origin(hwnd, number);
    EXPECT_EQ(at.x, 15);
    EXPECT_EQ(at.y, 16);
    GetClientRect(number, &client);
    EXPECT_EQ(client.right, 60);
    EXPECT_EQ(client.bottom, 23) << "its corners are mapped: 16 to 39";
    // The drop-down list is one field high, whatever its list's height.
    GetClientRect(GetDlgItem(hwnd, kChoice), &client);
    EXPECT_EQ(client.bottom, 21);
    EXPECT_EQ(dialog.m_choice.m_hWnd, GetDlgItem(hwnd, kChoice));
    EXPECT_EQ(TextOf(number), u"5") << "the member reached the edit at the start";
    EXPECT_EQ(GetFocus(), number) << "the first tab stop has the focus";
    RECT unit{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(hwnd, &unit));
    EXPECT_EQ(unit.left, 6);
    EXPECT_EQ(unit.top, 13);
    EXPECT_EQ(unit.right, 12);
    EXPECT_EQ(unit.bottom, 26);
  });
  EXPECT_EQ(result, IDCANCEL) << "a dialog the script left open is cancelled";
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_EQ(CDialog(4321).DoModal(), -1) << "no such dialog resource";
}

TEST_F(DialogTest, TheDropDownListKeepsItemDataAndOpensItsItemsAsAList) {
  TestDialog dialog;
  std::vector<std::u16string> listed;
  Run(dialog, [&](HWND hwnd, WindowInput& input) {
    CComboBox& choice = dialog.m_choice;
    EXPECT_EQ(choice.GetCount(), 3);
    EXPECT_EQ(choice.GetItemData(1), 20u);
    EXPECT_EQ(choice.GetItemData(2), 32u);
    EXPECT_EQ(choice.GetLBText(2), u"Gamma");
    EXPECT_EQ(static_cast<int>(choice.GetItemData(3)), CB_ERR);
    EXPECT_EQ(choice.SetCurSel(7), CB_ERR);
    EXPECT_EQ(choice.GetCurSel(), CB_ERR) << "an index past the end clears the selection";
    choice.SetCurSel(0);
    EXPECT_TRUE(dialog.fSelections.empty()) << "a program's choice is no user's";

    // A click opens the items as a list; the chosen one is selected and told.
    platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT flags, int, int, HWND) -> UINT {
      EXPECT_TRUE(flags & TPM_RETURNCMD);
      listed.clear();
      UINT beta = 0;
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char16_t text[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), reinterpret_cast<LPWSTR>(text), 64, MF_BYPOSITION);
        listed.push_back(text);
        if (std::u16string(text) == u"Beta") beta = GetMenuItemID(menu, i);
      }
      return beta;
    });
    Click(hwnd, input, kChoice);
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"Alpha", u"Beta", u"Gamma"}));
    EXPECT_EQ(dialog.fSelections, std::vector<int>{1});
    EXPECT_EQ(choice.GetCurSel(), 1);
    // A list dismissed changes nothing.
    platform::ui::SetPopupMenuHandler([](HMENU, UINT, int, int, HWND) -> UINT { return 0; });
    Click(hwnd, input, kChoice);
    EXPECT_EQ(dialog.fSelections, std::vector<int>{1});
    // The arrow keys step through the items.
    input.Key(Qt::Key_Down);
    EXPECT_EQ(choice.GetCurSel(), 2);
    input.Key(Qt::Key_Down);
    EXPECT_EQ(choice.GetCurSel(), 2) << "no item past the last";
    EXPECT_EQ(dialog.fSelections, (std::vector<int>{1, 2}));
    choice.ResetContent();
    EXPECT_EQ(choice.GetCount(), 0);
    EXPECT_EQ(choice.GetCurSel(), CB_ERR);
    Click(hwnd, input, IDOK);
  });
}

TEST_F(DialogTest, ANumberEditTakesDigitsOnlyAndTheDialogKeysMoveAndClose) {
  TestDialog dialog;
  const INT_PTR result = Run(dialog, [&](HWND hwnd, WindowInput& input) {
    HWND number = GetDlgItem(hwnd, kNumber);
    HWND free = GetDlgItem(hwnd, kFree);
    ASSERT_EQ(GetFocus(), number);
    // The focus selected the text: the first digit replaces it.
    Type(input, u"4a2. x");
    EXPECT_EQ(TextOf(number), u"42");
    EXPECT_EQ(dialog.fChanges, 2) << "one change per accepted character";
    input.Key(Qt::Key_Backspace);
    EXPECT_EQ(TextOf(number), u"4");
    // Tab and Shift+Tab walk the tab stops in the resource's order.
    input.Key(Qt::Key_Tab, u"\t");
    EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, kChoice));
    input.Key(Qt::Key_Tab, u"\t");
    EXPECT_EQ(GetFocus(), free);
    Type(input, u"a b.");
    EXPECT_EQ(TextOf(free), u"a b.") << "a plain edit takes any character";
    input.Key(Qt::Key_Tab, u"\t", platform::ui::testing::kShift);
    EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, kChoice));
    // Return is the default button: OK reads the edit into the member.
    input.Key(Qt::Key_Return, u"\r");
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_value, 4u);

  TestDialog again;
  const INT_PTR escaped = Run(again, [&](HWND hwnd, WindowInput& input) {
    SetDlgItemTextW(hwnd, kNumber, u"77");
    input.Key(Qt::Key_Escape);
  });
  EXPECT_EQ(escaped, IDCANCEL);
  EXPECT_EQ(again.m_value, 5u) << "Cancel reads nothing";
}

TEST_F(DialogTest, DataExchangeRefusesWhatIsNoIntegerFrom0To999WithTheStandardMessages) {
  platform::ui::testing::ScriptedMessageBoxes boxes;
  TestDialog dialog;
  const struct Case {
    const char16_t* text;
    bool accepted;
    UINT value;  // the member afterwards
    const char16_t* message;
  } cases[] = {
      {u"42", true, 42, nullptr},
      // The number is taken before its range is checked, as the class
      // library does; text that is no number leaves the member.
      {u"1000", false, 1000, u"Please enter an integer between 0 and 999."},
      {u"", false, 1000, u"Please enter an integer."},
      {u"12x", false, 1000, u"Please enter an integer."},
      {u"999", true, 999, nullptr},
      {u" 007 ", true, 7, nullptr},
      {u"0", true, 0, nullptr},
  };
  Run(dialog, [&](HWND hwnd, WindowInput& input) {
    HWND number = GetDlgItem(hwnd, kNumber);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
      SetFocus(GetDlgItem(hwnd, kFree));
      const size_t before = boxes.Boxes().size();
      SetDlgItemTextW(hwnd, kNumber, c.text);
      EXPECT_EQ(dialog.UpdateData(TRUE), c.accepted ? TRUE : FALSE);
      EXPECT_EQ(dialog.m_value, c.value);
      if (c.message) {
        ASSERT_EQ(boxes.Boxes().size(), before + 1);
        EXPECT_EQ(boxes.Boxes().back().text, c.message);
        EXPECT_EQ(GetFocus(), number) << "the refused edit takes the focus again";
      } else {
        EXPECT_EQ(boxes.Boxes().size(), before);
      }
    }
    // OK with a refused value keeps the dialog open.
    SetDlgItemTextW(hwnd, kNumber, u"5000");
    Click(hwnd, input, IDOK);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    SetDlgItemTextW(hwnd, kNumber, u"12");
    Click(hwnd, input, IDOK);
  });
  EXPECT_EQ(dialog.m_value, 12u);
}

TEST_F(DialogTest, TheDialogsTimerRunsOnTheMachineClockAndItsIconsAreKept) {
  TestDialog dialog;
  dialog.fDragIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(128));
  Run(dialog, [&](HWND hwnd, WindowInput& input) {
    platform::Clock::AdvanceMs(4990);
    WindowInput::Pump();
    EXPECT_EQ(dialog.fTimers, 0);
    platform::Clock::AdvanceMs(20);
    WindowInput::Pump();
    EXPECT_EQ(dialog.fTimers, 1);
    platform::Clock::AdvanceMs(5000);
    WindowInput::Pump();
    EXPECT_EQ(dialog.fTimers, 2);

    HICON big = LoadIconW(nullptr, MAKEINTRESOURCEW(128));
    HICON small = LoadIconW(nullptr, MAKEINTRESOURCEW(129));
    EXPECT_EQ(dialog.SetIcon(big, TRUE), nullptr);
    dialog.SetIcon(small, FALSE);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0)), big);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0)), small);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0)), dialog.fDragIcon);
    Click(hwnd, input, IDCANCEL);
  });
  // The timer ended with the dialog.
  platform::Clock::AdvanceMs(6000);
  WindowInput::Pump();
  EXPECT_EQ(dialog.fTimers, 2);
}

}  // namespace

namespace {

// A dialog without controls that draws and handles its client area itself,
// of a class of its own that takes double clicks.
constexpr WORD kDrawnDialog = 901;

class DrawnDialog : public CDialog {
 public:
  DrawnDialog() : CDialog(kDrawnDialog) {}
  struct Event {
    UINT message;
    UINT keys;
    POINT point;
  };
  std::vector<Event> events;
  bool keepOpen = true;
  int closes = 0;

 protected:
  void OnLButtonDown(UINT keys, POINT p) override { Record(WM_LBUTTONDOWN, keys, p); }
  void OnLButtonUp(UINT keys, POINT p) override { Record(WM_LBUTTONUP, keys, p); }
  void OnLButtonDblClk(UINT keys, POINT p) override { Record(WM_LBUTTONDBLCLK, keys, p); }
  void OnMouseMove(UINT keys, POINT p) override { Record(WM_MOUSEMOVE, keys, p); }
  void OnClose() override {
    ++closes;
    if (!keepOpen) Default();
  }

 private:
  void Record(UINT message, UINT keys, POINT p) {
    events.push_back({message, keys, p});
    Default();
  }
};

TEST_F(DialogTest, AControllessDialogSeesTheMouseAndDecidesWhetherCloseEndsIt) {
  WNDCLASSEXW own{};
  own.cbSize = sizeof own;
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"#32770", &own));
  own.cbSize = sizeof own;
  own.style |= CS_DBLCLKS;
  own.lpszClassName = u"DrawnDialogClass";
  RegisterClassExW(&own);
  DialogTemplate drawn{kDrawnDialog, u"Drawn", 0x90CA00C0, 320, 200, u"MS Sans Serif", 8, {}};
  drawn.windowClass = u"DrawnDialogClass";
  platform::mfc::RegisterDialogTemplate(drawn);
  DrawnDialog dialog;
  platform::mfc::SetModalDialogHook([&](HWND hwnd, WORD id) {
    ASSERT_EQ(id, kDrawnDialog);
    WindowInput input(hwnd);
    WindowInput::Pump();
    input.Click(30, 40, platform::ui::testing::kShift);
    input.DoubleClick(50, 60);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    WindowInput::Pump();
    EXPECT_TRUE(IsWindow(hwnd));  // the dialog kept itself open
    dialog.keepOpen = false;
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    WindowInput::Pump();
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.closes, 2);
  std::vector<UINT> presses;
  for (const auto& e : dialog.events)
    if (e.message != WM_MOUSEMOVE) presses.push_back(e.message);
  EXPECT_EQ(presses, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                        WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  ASSERT_FALSE(dialog.events.empty());
  const auto first = std::find_if(dialog.events.begin(), dialog.events.end(),
                                  [](const auto& e) { return e.message == WM_LBUTTONDOWN; });
  ASSERT_NE(first, dialog.events.end());
  EXPECT_EQ(first->point.x, 30);
  EXPECT_EQ(first->point.y, 40);
  EXPECT_EQ(first->keys & (MK_LBUTTON | MK_SHIFT), static_cast<UINT>(MK_LBUTTON | MK_SHIFT));
}

}  // namespace
