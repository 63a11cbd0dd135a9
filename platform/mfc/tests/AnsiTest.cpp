// The narrow entry points of ANSI programs: controls made and filled with
// narrow text, the file dialogs with a narrow filter and default extension,
// string tables, class copies and points mapped between windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/ansi.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

constexpr WORD kNarrow = 971;
constexpr int kPanel = 3;

class AnsiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    platform::mfc::RegisterDialogTemplate(DialogTemplate{
        kNarrow,
        u"Narrow",
        DS_SETFONT | WS_POPUP | WS_CAPTION,
        300,
        200,
        u"Helv",
        9,
        {{kPanel, WC_STATICW, u"", SS_ETCHEDFRAME, 10, 40, 280, 120}}});
    ASSERT_TRUE(fDialog.Create(kNarrow));
    fDialog.ShowWindow(SW_SHOW);
  }
  HWND Dialog() { return fDialog.GetSafeHwnd(); }
  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  CDialog fDialog{kNarrow};
};

TEST_F(AnsiTest, ControlsTakeAndGiveNarrowText) {
  // "Caf\xe9" is the ANSI (Western) spelling of a word with an accent.
  HWND label = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_RIGHT, 10, 10, 120, 16, Dialog(),
                               reinterpret_cast<HMENU>(101), nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(GetDlgCtrlID(label), 101);
  ASSERT_TRUE(SetWindowTextA(label, "Caf\xe9 1-2"));
  char16_t wide[32] = {};
  GetWindowTextW(label, wide, 32);
  EXPECT_EQ(std::u16string(wide), u"Caf\u00e9 1-2");
  char narrow[32] = {};
  EXPECT_EQ(GetWindowTextA(label, narrow, sizeof narrow), 8);
  EXPECT_STREQ(narrow, "Caf\xe9 1-2");
  char cut[4] = {};
  EXPECT_EQ(GetWindowTextA(label, cut, sizeof cut), 3) << "cut to the buffer and terminated";
  EXPECT_STREQ(cut, "Caf");
  EXPECT_EQ(GetClassNameA(label, narrow, sizeof narrow), 6);
  EXPECT_STREQ(narrow, "Static");

  HWND combo = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, "ComboBox", "",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 10, 40, 150, 30000, Dialog(),
                               reinterpret_cast<HMENU>(102), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("PCI-KQR: Internal")), 0);
  EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Trosk: Caf\xe9")), 1);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 1, 0), 11);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(narrow)), 11);
  EXPECT_STREQ(narrow, "Trosk: Caf\xe9");
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(narrow)), CB_ERR);
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "no selection";
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(AnsiTest, PointsMapBetweenAPanelAndItsDialog) {
  HWND panel = GetDlgItem(Dialog(), kPanel);
  ASSERT_NE(panel, nullptr);
  RECT inPanel{0, 0, 0, 0};
  GetWindowRect(panel, &inPanel);
  POINT corners[2] = {{5, 7}, {25, 17}};
  MapWindowPoints(panel, Dialog(), corners, 2);
  POINT panelOrigin{0, 0};
  ClientToScreen(panel, &panelOrigin);
  ScreenToClient(Dialog(), &panelOrigin);
  EXPECT_EQ(corners[0].x, panelOrigin.x + 5);
  EXPECT_EQ(corners[0].y, panelOrigin.y + 7);
  EXPECT_EQ(corners[1].x, panelOrigin.x + 25);
  // From the screen (a null window) into the panel and back.
  POINT p{inPanel.left + 3, inPanel.top + 4};
  MapWindowPoints(nullptr, panel, &p, 1);
  MapWindowPoints(panel, nullptr, &p, 1);
  EXPECT_EQ(p.x, inPanel.left + 3);
  EXPECT_EQ(p.y, inPanel.top + 4);
  EXPECT_EQ(MapWindowPoints(reinterpret_cast<HWND>(0x5), Dialog(), &p, 1), 0);
}

TEST_F(AnsiTest, FileDialogsTakeANarrowFilterAndAddTheDefaultExtension) {
  platform::ui::testing::ScriptedFileDialogs dialogs;
  const char filter[] = "Strandlok Configuration Files (*.KQR)\0*.KQR\0All Files (*.*)\0*.*\0";
  char file[260] = "";
  OPENFILENAMEA record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = Dialog();
  record.lpstrFilter = filter;
  record.nFilterIndex = 1;
  record.lpstrFile = file;
  record.nMaxFile = sizeof file;
  record.lpstrTitle = "Save Configuration As";
  record.lpstrDefExt = "KQR";
  record.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  dialogs.Choose(u"C:\\Settings\\studio");
  ASSERT_TRUE(GetSaveFileNameA(&record));
  EXPECT_STREQ(file, "C:\\Settings\\studio.KQR");
  EXPECT_EQ(record.nFileOffset, 12u);
  EXPECT_EQ(record.nFileExtension, 19u);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  const platform::ui::FileDialogRequest& asked = dialogs.Requests()[0];
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.title, u"Save Configuration As");
  ASSERT_EQ(asked.filters.size(), 2u);
  EXPECT_EQ(asked.filters[0].first, u"Strandlok Configuration Files (*.KQR)");
  EXPECT_EQ(asked.filters[0].second, u"*.KQR");
  EXPECT_EQ(asked.filters[1].second, u"*.*");
  EXPECT_EQ(asked.flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY));

  // A name with its own extension keeps it; a cancel answers FALSE.
  dialogs.Choose(u"C:\\Settings\\old.cfg");
  record.lpstrTitle = "Load Configuration";
  ASSERT_TRUE(GetOpenFileNameA(&record));
  EXPECT_STREQ(file, "C:\\Settings\\old.cfg");
  dialogs.Cancel();
  EXPECT_FALSE(GetOpenFileNameA(&record));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // A buffer too small for the path fails with the size it needs.
  char small[8] = "";
  record.lpstrFile = small;
  record.nMaxFile = sizeof small;
  dialogs.Choose(u"C:\\Settings\\studio.KQR");
  EXPECT_FALSE(GetOpenFileNameA(&record));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  uint16_t need = 0;
  std::memcpy(&need, small, sizeof need);
  EXPECT_EQ(need, 23u);
  record.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameA(&record));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(AnsiTest, StringTablesAndClassCopies) {
  platform::mfc::RegisterString(2016, u"Save Configuration As");
  platform::mfc::RegisterString(2017, u"Caf\u00e9");
  char text[256] = {};
  EXPECT_EQ(LoadStringA(nullptr, 2016, text, sizeof text), 21);
  EXPECT_STREQ(text, "Save Configuration As");
  EXPECT_EQ(LoadStringA(nullptr, 2017, text, sizeof text), 4);
  EXPECT_STREQ(text, "Caf\xe9");
  EXPECT_EQ(LoadStringA(nullptr, 2016, text, 5), 4);
  EXPECT_STREQ(text, "Save");
  EXPECT_EQ(LoadStringA(nullptr, 9999, text, sizeof text), 0);
  char16_t wide[8] = {};
  EXPECT_EQ(LoadStringW(nullptr, 2017, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide), u"Caf\u00e9");

  // A program's own class, copied from a registered one under a new name.
  WNDCLASSEXA base{};
  base.cbSize = sizeof base;
  ASSERT_TRUE(GetClassInfoExA(nullptr, "Static", &base));
  EXPECT_NE(base.lpfnWndProc, nullptr);
  WNDCLASSEXA copy = base;
  copy.lpszClassName = "ZARN_WKQSCnsl_DialogClass";
  ASSERT_NE(RegisterClassExA(&copy), 0);
  WNDCLASSEXA found{};
  found.cbSize = sizeof found;
  ASSERT_TRUE(GetClassInfoExA(nullptr, "ZARN_WKQSCnsl_DialogClass", &found));
  EXPECT_EQ(found.lpfnWndProc, base.lpfnWndProc);
  HWND made = CreateWindowExA(0, "ZARN_WKQSCnsl_DialogClass", "x", WS_CHILD, 0, 0, 10, 10, Dialog(), nullptr, nullptr,
                              nullptr);
  ASSERT_NE(made, nullptr);
  char name[64] = {};
  GetClassNameA(made, name, sizeof name);
  EXPECT_STREQ(name, "ZARN_WKQSCnsl_DialogClass");
  DestroyWindow(made);
  copy.cbSize = 3;
  EXPECT_EQ(RegisterClassExA(&copy), 0);
  EXPECT_TRUE(UnregisterClassW(u"ZARN_WKQSCnsl_DialogClass", nullptr));
}

}  // namespace
