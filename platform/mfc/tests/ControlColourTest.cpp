// Control colouring and memory device contexts: before it paints, a static
// text or check box asks its dialog with WM_CTLCOLORSTATIC, a push button
// with WM_CTLCOLORBTN and the dialog itself with WM_CTLCOLORDLG; a brush
// answered paints the background, none leaves the face. Pixels copied out
// of a window's device context into a bitmap make a pattern brush that
// paints them back; the GDI object count shows what is not freed.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::ui::testing::WindowPixels;

constexpr WORD kColoured = 970;
enum : int { kCheck = 1301, kLabel = 1302, kButton = 1303 };
constexpr uint32_t kFacePixel = 0xFFF0F0F0;

void RegisterTemplate() {
  platform::mfc::RegisterDialogTemplate(DialogTemplate{
      kColoured,
      u"Colours",
      DS_SETFONT | WS_POPUP | WS_CAPTION,
      200,
      120,
      u"MS Sans Serif",
      8,
      {{kCheck, WC_BUTTONW, u"Box", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 150, 12},
       {kLabel, WC_STATICW, u"Label", SS_LEFT, 10, 30, 150, 10},
       {kButton, WC_BUTTONW, u"Push", BS_PUSHBUTTON | WS_TABSTOP, 10, 50, 50, 14}}});
}

class Coloured : public CDialog {
 public:
  Coloured() : CDialog(kColoured) {}
  ~Coloured() override { DeleteObject(fGreen); }
  // (kind, control id) of every question, the dialog's own with id 0.
  std::set<std::pair<UINT, int>> fAsked;
  bool fAnswer = false;
  HBRUSH fGreen = CreateSolidBrush(RGB(0, 160, 0));

 protected:
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind) override {
    EXPECT_NE(dc, nullptr);
    fAsked.insert({kind, control == m_hWnd ? 0 : ::GetDlgCtrlID(control)});
    return fAnswer && kind == CTLCOLOR_STATIC ? fGreen : nullptr;
  }
};

class ControlColourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    RegisterTemplate();
    ASSERT_TRUE(fDialog.Create(kColoured));
    fDialog.ShowWindow(SW_SHOW);
  }
  // The right end of a control, beyond its text, in the dialog's client.
  POINT BackgroundOf(int id) {
    RECT r{};
    ::GetWindowRect(fDialog.GetDlgItem(id), &r);
    POINT p{r.right - 3, (r.top + r.bottom) / 2};
    ::ScreenToClient(fDialog.GetSafeHwnd(), &p);
    return p;
  }
  platform::testing::ScopedManualClock fClock;
  Coloured fDialog;
};

TEST_F(ControlColourTest, ControlsAskTheirDialogAndPaintOnTheBrushItHandsOut) {
  WindowPixels plain = WindowPixels::Capture(fDialog.GetSafeHwnd(), "colours-default");
  ASSERT_GT(plain.Width(), 0);
  EXPECT_TRUE(fDialog.fAsked.count({CTLCOLOR_STATIC, kCheck})) << "a check box asks as a static text";
  EXPECT_TRUE(fDialog.fAsked.count({CTLCOLOR_STATIC, kLabel}));
  EXPECT_TRUE(fDialog.fAsked.count({CTLCOLOR_BTN, kButton}));
  EXPECT_TRUE(fDialog.fAsked.count({CTLCOLOR_DLG, 0}));
  for (int id : {kCheck, kLabel}) {
    const POINT p = BackgroundOf(id);
    EXPECT_EQ(plain.At(p.x, p.y), kFacePixel) << id;
  }

  fDialog.fAnswer = true;
  InvalidateRect(fDialog.GetSafeHwnd(), nullptr, TRUE);
  WindowPixels green = WindowPixels::Capture(fDialog.GetSafeHwnd(), "colours-answered");
  for (int id : {kCheck, kLabel}) {
    const POINT p = BackgroundOf(id);
    EXPECT_EQ(green.At(p.x, p.y), 0xFF00A000u) << id;
  }
  // The dialog's own face stays where no control lies.
  EXPECT_EQ(green.At(green.Width() - 4, green.Height() - 4), kFacePixel);
}

TEST_F(ControlColourTest, PixelsCopiedOutOfAWindowMakeAPatternThatPaintsThemBackAndEveryObjectIsFreed) {
  WindowPixels::Capture(fDialog.GetSafeHwnd(), "colours-before");
  const size_t before = platform::ui::LiveGdiObjectCount();
  HWND hwnd = fDialog.GetSafeHwnd();
  HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
  HDC window = GetDC(hwnd);
  ASSERT_NE(window, nullptr);
  // Two pixels of red, two of blue, at the bottom of the dialog.
  const RECT left{100, 150, 102, 152}, right{102, 150, 104, 152};
  EXPECT_TRUE(FillRect(window, &left, red));
  EXPECT_TRUE(FillRect(window, &right, blue));

  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, 4, 2);
  ASSERT_NE(memory, nullptr);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(SelectObject(window, bitmap), HGDI_ERROR) << "a window's context takes no bitmap";
  HGDIOBJ original = SelectObject(memory, bitmap);
  ASSERT_NE(original, HGDI_ERROR);
  EXPECT_TRUE(BitBlt(memory, 0, 0, 4, 2, window, 100, 150, SRCCOPY));
  EXPECT_FALSE(BitBlt(memory, 0, 0, 4, 2, window, 100, 150, 0x00EE0086u)) << "SRCCOPY only";
  HBRUSH pattern = CreatePatternBrush(bitmap);
  ASSERT_NE(pattern, nullptr);
  EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
  EXPECT_EQ(SelectObject(memory, original), bitmap);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteObject(bitmap)) << "the pattern keeps its own copy";

  // Laid from the context's origin: the tiles start at x 0, 4, 8 ...
  const RECT strip{20, 160, 32, 162};
  EXPECT_TRUE(FillRect(window, &strip, pattern));
  EXPECT_EQ(ReleaseDC(hwnd, window), 1);
  WindowPixels shot = WindowPixels::Capture(hwnd, "colours-pattern");
  for (int x = 20; x < 32; ++x) {
    SCOPED_TRACE(x);
    const uint32_t expected = x % 4 < 2 ? 0xFFC80000u : 0xFF0000C8u;
    EXPECT_EQ(shot.At(x, 160), expected);
    EXPECT_EQ(shot.At(x, 161), expected);
  }
  EXPECT_EQ(shot.At(32, 160), kFacePixel) << "nothing beyond the rectangle";

  EXPECT_EQ(platform::ui::LiveGdiObjectCount(), before + 3) << "the two solid brushes and the pattern";
  for (HBRUSH b : {red, blue, pattern}) EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(platform::ui::LiveGdiObjectCount(), before);
}

// A copy out of a dialog reads the dialog's own pixels: its check box's
// box and text, drawn over them, are not in it.
TEST_F(ControlColourTest, ACopyOutOfAWindowReadsItsOwnPixelsNotItsControls) {
  HWND hwnd = fDialog.GetSafeHwnd();
  WindowPixels before = WindowPixels::Capture(hwnd, "colours-own-before");
  RECT r{};
  ::GetWindowRect(fDialog.GetDlgItem(kCheck), &r);
  POINT at{r.left, r.top};
  ::ScreenToClient(hwnd, &at);
  const int w = r.right - r.left, h = r.bottom - r.top;
  int dark = 0;
  for (int y = at.y; y < at.y + h; ++y)
    for (int x = at.x; x < at.x + w; ++x) dark += (before.At(x, y) & 0xFF) < 0x80;
  ASSERT_GT(dark, 20) << "the box and its text show on the screen";

  HDC window = GetDC(hwnd);
  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateCompatibleBitmap(window, w, h);
  HGDIOBJ original = SelectObject(memory, bitmap);
  ASSERT_TRUE(BitBlt(memory, 0, 0, w, h, window, at.x, at.y, SRCCOPY));
  HBRUSH copy = CreatePatternBrush(bitmap);
  SelectObject(memory, original);
  DeleteDC(memory);
  DeleteObject(bitmap);
  // Painted back in a free part of the dialog, aligned to the pattern.
  const RECT free{0, 2 * h * 4, w, 2 * h * 4 + h};
  FillRect(window, &free, copy);
  ReleaseDC(hwnd, window);
  DeleteObject(copy);
  WindowPixels after = WindowPixels::Capture(hwnd, "colours-own-after");
  int face = 0;
  for (int y = free.top; y < free.bottom; ++y)
    for (int x = free.left; x < free.right; ++x) face += after.At(x, y) == kFacePixel;
  EXPECT_EQ(face, w * h);
}

}  // namespace
