// How dialog controls appear: an access-key "&" is not drawn, a drop-down
// list made with its open list's height is one field high, and a child that
// is hidden or destroyed leaves no pixels behind, even when it had a paint
// on its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/mfc/ansi.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::ui::testing::WindowPixels;

constexpr WORD kDrawn = 971;
enum : int { kLabel = 1401, kPlain = 1402, kCombo = 1403, kCheck = 1404, kDoubled = 1405 };

INT_PTR CALLBACK NoProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class ControlDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    platform::mfc::RegisterDialogTemplate(DialogTemplate{
        kDrawn,
        u"Drawn",
        DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE,
        200,
        120,
        u"MS Sans Serif",
        8,
        {{kLabel, WC_STATICW, u"&Rate", SS_LEFT, 10, 10, 60, 10},
         {kPlain, WC_STATICW, u"Rate", SS_LEFT, 10, 24, 60, 10},
         {kDoubled, WC_STATICW, u"R&&D", SS_LEFT | SS_NOPREFIX, 10, 38, 60, 10},
         {kCheck, WC_BUTTONW, u"&Mono", BS_AUTOCHECKBOX, 100, 10, 60, 12}}});
    fDialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDrawn), nullptr, &NoProcedure, 0);
    ASSERT_NE(fDialog, nullptr);
  }
  void TearDown() override { DestroyWindow(fDialog); }
  RECT OnDialog(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(fDialog, &a);
    ScreenToClient(fDialog, &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  static int Dark(const WindowPixels& shot, const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = shot.At(x, y);
        n += ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
      }
    return n;
  }
  // The dark pixels of a control's rectangle, row by row, shifted to its
  // corner: two labels draw the same text when these are equal.
  static std::string Ink(const WindowPixels& shot, const RECT& r) {
    std::string ink;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = shot.At(x, y);
        ink += ((p >> 16) & 0xFF) < 100 ? '#' : '.';
      }
    return ink;
  }
  platform::testing::ScopedManualClock fClock;
  HWND fDialog = nullptr;
};

TEST_F(ControlDrawingTest, AnAccessKeyMarkIsNotDrawnUnlessTheStaticSaysNoPrefix) {
  const WindowPixels shot = WindowPixels::Capture(fDialog, "access-keys");
  ASSERT_GT(shot.Width(), 0);
  const RECT marked = OnDialog(GetDlgItem(fDialog, kLabel)), plain = OnDialog(GetDlgItem(fDialog, kPlain));
  EXPECT_GT(Dark(shot, plain), 10);
  EXPECT_EQ(Ink(shot, marked), Ink(shot, plain)) << "\"&Rate\" reads \"Rate\"";
  // "R&&D" under SS_NOPREFIX shows both marks: wider ink than "R&D" would.
  EXPECT_GT(Dark(shot, OnDialog(GetDlgItem(fDialog, kDoubled))), Dark(shot, plain));
  // The check box's text too: no mark drawn before the "M".
  char text[16] = {};
  GetWindowTextA(GetDlgItem(fDialog, kCheck), text, sizeof text);
  EXPECT_STREQ(text, "&Mono") << "the text itself keeps its mark";
}

TEST_F(ControlDrawingTest, ADropDownListMadeWithItsListsHeightIsOneFieldHigh) {
  HWND combo = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 60, 120, 30000,
                               fDialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCombo)), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  RECT field{0, 0, 0, 13};
  MapDialogRect(fDialog, &field);
  const RECT r = OnDialog(combo);
  EXPECT_EQ(r.bottom - r.top, field.bottom);
  EXPECT_EQ(r.right - r.left, 120);
  // The controls below it still take clicks and paint.
  HWND below = CreateWindowExW(0, WC_STATICW, u"Below", WS_CHILD | WS_VISIBLE, 10, 100, 80, 16, fDialog, nullptr,
                               nullptr, nullptr);
  const WindowPixels shot = WindowPixels::Capture(fDialog, "short-combo");
  EXPECT_GT(Dark(shot, OnDialog(below)), 5);
}

TEST_F(ControlDrawingTest, HiddenAndDestroyedChildrenLeaveNothingBehind) {
  HWND check = GetDlgItem(fDialog, kCheck);
  HWND label = GetDlgItem(fDialog, kLabel);
  const RECT checkRect = OnDialog(check), labelRect = OnDialog(label);
  const WindowPixels before = WindowPixels::Capture(fDialog, "children-before");
  ASSERT_GT(Dark(before, checkRect), 5);
  ASSERT_GT(Dark(before, labelRect), 5);
  // A change of state posts a paint; hiding the box before it is done
  // leaves the paint nothing to draw.
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  ShowWindow(check, SW_HIDE);
  SendMessageW(check, BM_SETCHECK, BST_UNCHECKED, 0);
  DestroyWindow(label);
  const WindowPixels after = WindowPixels::Capture(fDialog, "children-after");
  EXPECT_EQ(Dark(after, checkRect), 0);
  EXPECT_EQ(Dark(after, labelRect), 0);
  // Shown again, it draws itself.
  ShowWindow(check, SW_SHOW);
  EXPECT_GT(Dark(WindowPixels::Capture(fDialog, "children-shown"), checkRect), 5);
}

// A program that lays out its own rows makes them after the dialog is on
// screen: each draws itself without anything else being invalidated.
TEST_F(ControlDrawingTest, AChildMadeAfterTheDialogIsShownDrawsItself) {
  ASSERT_GT(Dark(WindowPixels::Capture(fDialog, "late-before"), OnDialog(GetDlgItem(fDialog, kLabel))), 5);
  HWND late = CreateWindowExW(0, WC_STATICW, u"Bank A:", WS_CHILD | WS_VISIBLE | SS_LEFT, 20, 90, 80, 16, fDialog,
                              reinterpret_cast<HMENU>(1406), nullptr, nullptr);
  ASSERT_NE(late, nullptr);
  SendMessageW(late, WM_SETFONT, SendMessageW(fDialog, WM_GETFONT, 0, 0), TRUE);
  HWND shownLater = CreateWindowExW(0, WC_BUTTONW, u"Enable", WS_CHILD | BS_AUTOCHECKBOX, 120, 90, 80, 16, fDialog,
                                    reinterpret_cast<HMENU>(1407), nullptr, nullptr);
  ShowWindow(shownLater, SW_SHOW);
  const WindowPixels shot = WindowPixels::Capture(fDialog, "late-after");
  EXPECT_GT(Dark(shot, OnDialog(late)), 5);
  EXPECT_GT(Dark(shot, OnDialog(shownLater)), 5);
  // A frame laid over them and drawn anew leaves them in sight, and so
  // does a repaint of the whole dialog.
  HWND frame = CreateWindowExW(0, WC_STATICW, u"", WS_CHILD | WS_VISIBLE | SS_ETCHEDFRAME, 10, 80, 250, 40, fDialog,
                               nullptr, nullptr, nullptr);
  const WindowPixels framed = WindowPixels::Capture(fDialog, "late-framed");
  EXPECT_GT(Dark(framed, OnDialog(late)), 5);
  MoveWindow(frame, 8, 78, 254, 44, TRUE);
  InvalidateRect(fDialog, nullptr, TRUE);
  const WindowPixels again = WindowPixels::Capture(fDialog, "late-again");
  EXPECT_GT(Dark(again, OnDialog(late)), 5);
  EXPECT_GT(Dark(again, OnDialog(shownLater)), 5);
}

// A bitmap static shows the picture its text names ("#<id>"), a name with
// no picture shows nothing.
TEST_F(ControlDrawingTest, ABitmapStaticShowsItsResource) {
  // A 4 x 3 picture, 24-bit bottom-up: red with a blue bottom row.
  std::vector<BYTE> file(54 + 3 * 12, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 4);
  put32(22, 3);
  file[26] = 1;
  file[28] = 24;
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 4; ++x) {
      BYTE* p = &file[54 + row * 12 + x * 3];
      p[0] = row == 0 ? 255 : 0;
      p[2] = row == 0 ? 0 : 255;
    }
  ASSERT_TRUE(platform::ui::RegisterBitmapResource(977, file.data(), file.size()));
  HWND shown = CreateWindowExW(0, WC_STATICW, u"#977", WS_CHILD | WS_VISIBLE | SS_BITMAP, 150, 60, 10, 10, fDialog,
                               nullptr, nullptr, nullptr);
  HWND missing = CreateWindowExW(0, WC_STATICW, u"#978", WS_CHILD | WS_VISIBLE | SS_BITMAP, 170, 60, 10, 10,
                                 fDialog, nullptr, nullptr, nullptr);
  const WindowPixels shot = WindowPixels::Capture(fDialog, "bitmap-static");
  const RECT r = OnDialog(shown);
  EXPECT_EQ(shot.At(r.left, r.top) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shot.At(r.left + 3, r.top + 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shot.At(r.left + 2, r.top + 2) & 0xFFFFFF, 0x0000FFu);
  // Outside the picture the dialog's face.
  EXPECT_EQ(shot.At(r.left + 6, r.top + 6) & 0xFFFFFF, 0xF0F0F0u);
  const RECT m = OnDialog(missing);
  EXPECT_EQ(shot.At(m.left + 1, m.top + 1) & 0xFFFFFF, 0xF0F0F0u);
}

// Automatic radio buttons: a click checks one and clears the rest of its
// group (from a WS_GROUP control to the next); CheckRadioButton does the
// same over a range of ids.
TEST_F(ControlDrawingTest, RadioButtonsKeepOneCheckedPerGroup) {
  auto radio = [&](int id, int y, bool group) {
    return CreateWindowExW(0, WC_BUTTONW, u"Level",
                           WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (group ? WS_GROUP : 0), 10, y, 80, 14, fDialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  radio(2001, 60, true);
  radio(2002, 76, false);
  radio(2003, 92, true);
  radio(2004, 108, false);
  CheckRadioButton(fDialog, 2001, 2002, 2001);
  CheckRadioButton(fDialog, 2003, 2004, 2004);
  EXPECT_EQ(IsDlgButtonChecked(fDialog, 2001), static_cast<UINT>(BST_CHECKED));
  SendMessageW(GetDlgItem(fDialog, 2002), BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(fDialog, 2001), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(fDialog, 2002), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(fDialog, 2004), static_cast<UINT>(BST_CHECKED)) << "the other group keeps its choice";
  // A second click on the checked one leaves it checked.
  SendMessageW(GetDlgItem(fDialog, 2002), BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(fDialog, 2002), static_cast<UINT>(BST_CHECKED));
  // The checked one has a dot in its circle, the other none.
  const WindowPixels shot = WindowPixels::Capture(fDialog, "radios");
  auto dot = [&](int id) {
    const RECT r = OnDialog(GetDlgItem(fDialog, id));
    const int size = std::min<int>(13, r.bottom - r.top), top = (r.top + r.bottom - size) / 2;
    return Dark(shot, RECT{r.left + 5, top + 5, r.left + size - 5, top + size - 5});
  };
  EXPECT_GT(dot(2002), 0);
  EXPECT_EQ(dot(2001), 0);
}

}  // namespace
