// Modeless dialogs as child pages of another dialog, and check boxes: a
// page made from a WS_CHILD template lies in its host's client area,
// created as its template says (disabled, hidden), hears WM_SHOWWINDOW on
// each show and hide, and tells its own handlers of its controls; an
// automatic check box turns over on a real click, a plain one leaves its
// state to the program, a disabled one takes no click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtCore/Qt>

#include "platform/mfc/afxwin.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::ui::testing::WindowInput;

constexpr WORD kHost = 960, kPage = 961;
enum : int { kAuto = 1101, kPlain = 1102, kList = 1103 };

void RegisterTemplates() {
  platform::mfc::RegisterDialogTemplate(DialogTemplate{
      kHost, u"Host", DS_SETFONT | WS_POPUP | WS_CAPTION, 200, 150, u"MS Sans Serif", 8, {}});
  platform::mfc::RegisterDialogTemplate(DialogTemplate{
      kPage,
      u"",
      DS_SETFONT | WS_CHILD | WS_DISABLED,
      180,
      120,
      u"MS Sans Serif",
      8,
      {{kAuto, WC_BUTTONW, u"Automatic", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 100, 11},
       {kPlain, WC_BUTTONW, u"Plain", BS_CHECKBOX | BS_MULTILINE | WS_TABSTOP, 10, 30, 100, 11},
       {kList, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 50, 80, 60}}});
}

class Host : public CDialog {
 public:
  Host() : CDialog(kHost) {}
};

class Page : public CDialog {
 public:
  Page() : CDialog(kPage) {}
  std::vector<BOOL> fShows;
  std::vector<int> fClicks;
  int m_auto = BST_CHECKED;
  std::u16string m_list = u"Beta";

 protected:
  BOOL OnInitDialog() override {
    HWND list = GetDlgItem(kList);
    for (const char16_t* t : {u"Alpha", u"Beta"}) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Check(dx, kAuto, m_auto);
    DDX_CBString(dx, kList, m_list);
  }
  void OnShowWindow(BOOL show, UINT) override { fShows.push_back(show); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == kAuto || LOWORD(wParam) == kPlain)) {
      fClicks.push_back(LOWORD(wParam));
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
};

class ChildPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    RegisterTemplates();
  }
  // Clicks a control of the page through the host's window.
  void Click(WindowInput& input, HWND control) {
    POINT p{4, 4};
    ClientToScreen(control, &p);
    ScreenToClient(fHost.GetSafeHwnd(), &p);
    input.Click(p.x, p.y);
  }
  platform::testing::ScopedManualClock fClock;
  Host fHost;
};

TEST_F(ChildPageTest, APageLiesInItsHostCreatedAsItsTemplateSaysAndHearsEachShowAndHide) {
  ASSERT_TRUE(fHost.Create(kHost));
  fHost.ShowWindow(SW_SHOW);
  Page page;
  ASSERT_TRUE(page.Create(kPage, &fHost));
  HWND hwnd = page.GetSafeHwnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetParent(hwnd), fHost.GetSafeHwnd());
  EXPECT_FALSE(page.IsWindowVisible());
  EXPECT_FALSE(page.IsWindowEnabled()) << "created disabled";
  EXPECT_TRUE(page.fShows.empty());
  // Data exchange reached the controls at the start.
  EXPECT_EQ(page.IsDlgButtonChecked(kAuto), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(SendMessageW(page.GetDlgItem(kList), CB_GETCURSEL, 0, 0), 1);

  page.EnableWindow(TRUE);
  page.SetWindowPos(nullptr, 12, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  page.ShowWindow(SW_SHOW);
  page.ShowWindow(SW_HIDE);
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(page.fShows, (std::vector<BOOL>{TRUE, FALSE, TRUE}));
  EXPECT_TRUE(page.IsWindowVisible() && page.IsWindowEnabled());
  RECT r{};
  page.GetWindowRect(&r);
  fHost.ScreenToClient(&r);
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 270) << "180 dialog units of 6 / 4 pixels";

  ASSERT_TRUE(page.DestroyWindow());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(page.Create(4321, &fHost)) << "no such template";
}

TEST_F(ChildPageTest, CheckBoxesTurnOverOnRealClicksAsTheirStyleSays) {
  ASSERT_TRUE(fHost.Create(kHost));
  fHost.ShowWindow(SW_SHOW);
  Page page;
  ASSERT_TRUE(page.Create(kPage, &fHost));
  page.EnableWindow(TRUE);
  page.ShowWindow(SW_SHOW);
  WindowInput input(fHost.GetSafeHwnd());
  WindowInput::Pump();
  HWND automatic = page.GetDlgItem(kAuto), plain = page.GetDlgItem(kPlain);

  Click(input, automatic);
  EXPECT_EQ(page.IsDlgButtonChecked(kAuto), static_cast<UINT>(BST_UNCHECKED)) << "turned over before the handler";
  Click(input, plain);
  EXPECT_EQ(page.IsDlgButtonChecked(kPlain), static_cast<UINT>(BST_UNCHECKED)) << "left to the program";
  EXPECT_EQ(page.fClicks, (std::vector<int>{kAuto, kPlain}));
  page.CheckDlgButton(kPlain, BST_CHECKED);
  EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_CHECKED);

  // Members from the controls.
  SendMessageW(page.GetDlgItem(kList), CB_SETCURSEL, 0, 0);
  ASSERT_TRUE(page.UpdateData(TRUE));
  EXPECT_EQ(page.m_auto, BST_UNCHECKED);
  EXPECT_EQ(page.m_list, u"Alpha");
  page.m_list = u"Gamma";
  page.UpdateData(FALSE);
  EXPECT_EQ(SendMessageW(page.GetDlgItem(kList), CB_GETCURSEL, 0, 0), CB_ERR) << "no entry has that text";

  // A disabled box takes no click.
  EnableWindow(automatic, FALSE);
  EXPECT_FALSE(IsWindowEnabled(automatic));
  Click(input, automatic);
  EXPECT_EQ(page.IsDlgButtonChecked(kAuto), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(page.fClicks.size(), 2u);
}

// Key messages carry the PC scan code and extended flag of the key, which
// name it; the dialog's program sees them before its controls do.
TEST_F(ChildPageTest, KeyMessagesCarryTheScanCodeThatNamesTheKeyAndReachTheFilterFirst) {
  struct Named {
    LONG lParam;
    const char16_t* name;
  } names[] = {{0x3F0001, u"F5"},          {0x1D0001, u"Ctrl"},  {0x1C0001, u"Enter"},
               {0x4C0001, u"Num 5"},       {0x11D0001, u"Right Ctrl"}, {0x14B0001, u"Left"},
               {0x4B0001, u"Num 4"},       {0x10001, u"Esc"},   {0x7F0001, u""}, {0x1, u""}};
  for (const Named& n : names) {
    WCHAR buffer[32] = {u'x'};
    const int length = GetKeyNameTextW(n.lParam, buffer, 32);
    EXPECT_EQ(std::u16string(buffer), n.name) << std::hex << n.lParam;
    EXPECT_EQ(length, static_cast<int>(std::u16string(n.name).size()));
  }
  WCHAR small[3] = {};
  EXPECT_EQ(GetKeyNameTextW(0x11D0001, small, 3), 2) << "cut to the buffer";
  EXPECT_EQ(MapVirtualKeyW(VK_F5, MAPVK_VK_TO_VSC), 0x3Fu);
  EXPECT_EQ(MapVirtualKeyW(VK_RIGHT, MAPVK_VK_TO_VSC_EX), 0xE04Du);

  ASSERT_TRUE(fHost.Create(kHost));
  fHost.ShowWindow(SW_SHOW);
  Page page;
  ASSERT_TRUE(page.Create(kPage, &fHost));
  page.EnableWindow(TRUE);
  page.ShowWindow(SW_SHOW);
  std::vector<MSG> seen;
  platform::mfc::SetPreTranslateFilter(page.GetSafeHwnd(), [&](MSG* msg) {
    seen.push_back(*msg);
    return msg->wParam == VK_F5;  // F5 is the program's alone
  });
  SetFocus(page.GetDlgItem(kAuto));
  WindowInput input(fHost.GetSafeHwnd());
  input.Key(Qt::Key_F5);
  input.Key(Qt::Key_Right);
  ASSERT_EQ(seen.size(), 4u) << "both keys down and up";
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(seen[0].hwnd, page.GetDlgItem(kAuto));
  EXPECT_EQ((seen[0].lParam >> 16) & 0x1FF, 0x3F);
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ((seen[2].lParam >> 16) & 0x1FF, 0x14D) << "Right is an extended key";
  // Space clicks the focused box; the filter sees the key first.
  input.Key(Qt::Key_Space, u" ");
  EXPECT_EQ(page.IsDlgButtonChecked(kAuto), static_cast<UINT>(BST_UNCHECKED));
}

constexpr WORD kTabHost = 962;

class TabHost : public CDialog {
 public:
  TabHost() : CDialog(kTabHost) {}
  std::vector<std::pair<UINT_PTR, UINT>> fNotes;
  std::vector<int> fSelectionSeen;
  CTabCtrl m_tabs;

 protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1035, m_tabs); }
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    fNotes.emplace_back(header->idFrom, header->code);
    fSelectionSeen.push_back(m_tabs.GetCurSel());
    return TRUE;
  }
};

// A click on a drawn tab selects it and tells the dialog, which reads the
// tab's value; the program's own selection tells nobody.
TEST_F(ChildPageTest, AClickOnATabSelectsItAndNotifiesTheDialog) {
  platform::mfc::RegisterDialogTemplate(DialogTemplate{
      kTabHost, u"Tabs", DS_SETFONT | WS_POPUP | WS_CAPTION, 200, 150, u"MS Sans Serif", 8,
      {{1035, WC_TABCONTROLW, u"", WS_TABSTOP, 4, 4, 190, 140}}});
  TabHost host;
  ASSERT_TRUE(host.Create(kTabHost));
  host.ShowWindow(SW_SHOW);
  EXPECT_EQ(host.m_tabs.GetCurSel(), -1);
  EXPECT_EQ(host.m_tabs.InsertItem(0, u"General", 0), 0);
  EXPECT_EQ(host.m_tabs.InsertItem(1, u"Unit", 0x1334), 1);
  EXPECT_EQ(host.m_tabs.InsertItem(2, u"Unit #2", 0x177), 2);
  EXPECT_EQ(host.m_tabs.GetItemCount(), 3);
  EXPECT_EQ(host.m_tabs.GetCurSel(), 0) << "the first tab is selected";
  WindowInput input(host.GetSafeHwnd());
  WindowInput::Pump();
  RECT tab{};
  ASSERT_TRUE(host.m_tabs.GetItemRect(2, &tab));
  POINT p{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
  ClientToScreen(host.m_tabs.m_hWnd, &p);
  ScreenToClient(host.GetSafeHwnd(), &p);
  input.Click(p.x, p.y);
  ASSERT_EQ(host.fNotes.size(), 2u);
  EXPECT_EQ(host.fNotes[0], std::make_pair(UINT_PTR{1035}, static_cast<UINT>(TCN_SELCHANGING)));
  EXPECT_EQ(host.fNotes[1], std::make_pair(UINT_PTR{1035}, static_cast<UINT>(TCN_SELCHANGE)));
  EXPECT_EQ(host.fSelectionSeen, (std::vector<int>{0, 2}));
  EXPECT_EQ(host.m_tabs.GetItemData(host.m_tabs.GetCurSel()), 0x177);
  input.Click(p.x, p.y);
  EXPECT_EQ(host.fNotes.size(), 2u) << "the selected tab again: no change";
  EXPECT_EQ(host.m_tabs.SetCurSel(1), 2);
  EXPECT_EQ(host.fNotes.size(), 2u);
  EXPECT_EQ(host.m_tabs.SetCurSel(7), -1);
  EXPECT_TRUE(host.m_tabs.DeleteAllItems());
  EXPECT_EQ(host.m_tabs.GetItemCount(), 0);
  EXPECT_EQ(host.m_tabs.GetCurSel(), -1);
}

}  // namespace
