// The pages' backgrounds under the visual styles: with the theme module
// saying the application is themed, the General page's stereo-pairs box
// paints the page's own pixels behind it; a theme module that says no, is
// missing or lacks its function leaves the face. Refreshing and repainting
// both pages a hundred times leaves the process's GDI object count level.
#include "consoles/audio-console/GeneralPage.h"
#include "consoles/audio-console/ThemedBackground.h"
#include "consoles/audio-console/tests/PageOnDriver.h"
#include "platform/com/libloaderapi.h"
#include "platform/ui/gdi.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"

namespace audioconsole_testing {
namespace {

using audioconsole::GeneralPage;
using platform::ui::testing::WindowInput;
using platform::ui::testing::WindowPixels;

constexpr uint32_t kFace = 0xFFF0F0F0;
constexpr uint32_t kRed = 0xFFC80000, kBlue = 0xFF0000C8;

BOOL Themed() { return TRUE; }
BOOL NotThemed() { return FALSE; }

class ThemedBackgroundTest : public PageOnDriver {
 protected:
  void TearDown() override {
    fPage.reset();
    platform::com::ResetSystemModules();
    audioconsole::ForgetAppThemed();
    PageOnDriver::TearDown();
  }
  void MakeGeneralPage() {
    MakePage();
    fPage = std::make_unique<GeneralPage>(fHost.get(), nullptr, &fToken, fHost.get());
    ASSERT_TRUE(fPage->Create(GeneralPage::kTemplate, fHost.get()));
    fPage->ShowWindow(SW_SHOW);
    fPage->active = true;
  }
  // A control's rectangle in the host's client, where the capture reads it.
  RECT InHostClient(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(fHost->GetSafeHwnd(), &a);
    ScreenToClient(fHost->GetSafeHwnd(), &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  // The stripe the page has at a column of the host's client: three pixels
  // red, three blue, counted from the page's left edge.
  int PageLeft() { return InHostClient(fPage->GetSafeHwnd()).left; }
  uint32_t StripeAt(int hostX) { return ((hostX - PageLeft()) / 3) % 2 ? kBlue : kRed; }
  // Draws the stripes on the page itself over the box's rectangle.
  void StripePageBehind(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(fPage->GetSafeHwnd(), &a);
    ScreenToClient(fPage->GetSafeHwnd(), &b);
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 200));
    HDC dc = GetDC(fPage->GetSafeHwnd());
    ASSERT_NE(dc, nullptr);
    for (int x = a.x; x < b.x; ++x) {
      const RECT column{x, a.y, x + 1, b.y};
      FillRect(dc, &column, (x / 3) % 2 ? blue : red);
    }
    ReleaseDC(fPage->GetSafeHwnd(), dc);
    DeleteObject(red);
    DeleteObject(blue);
  }
  std::unique_ptr<GeneralPage> fPage;
};

TEST_F(ThemedBackgroundTest, TheStereoPairsBoxPaintsThePagesOwnPixelsOnlyWhenTheApplicationIsThemed) {
  ASSERT_NE(AddUnit(12), nullptr);
  MakeGeneralPage();
  struct Case {
    const char* name;
    bool module;
    FARPROC isAppThemed;
    bool themed;
  };
  const Case cases[] = {
      {"themed", true, reinterpret_cast<FARPROC>(&Themed), true},
      {"not-themed", true, reinterpret_cast<FARPROC>(&NotThemed), false},
      {"no-function", true, nullptr, false},
      {"no-module", false, nullptr, false},
  };
  HWND box = fPage->GetDlgItem(GeneralPage::kStereoPairs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.module) {
      platform::com::RemoveSystemModule(u"UxTheme.dll");
    } else if (c.isAppThemed) {
      platform::com::SetSystemModule(u"UxTheme.dll", {{"IsAppThemed", c.isAppThemed}});
    } else {
      platform::com::SetSystemModule(u"UxTheme.dll", {});
    }
    audioconsole::ForgetAppThemed();
    // The page fresh, then the stripes on it and the box painted over them.
    InvalidateRect(fPage->GetSafeHwnd(), nullptr, TRUE);
    WindowInput::Pump();
    StripePageBehind(box);
    InvalidateRect(box, nullptr, TRUE);
    const WindowPixels shot = WindowPixels::Capture(fHost->GetSafeHwnd(), std::string("general-page-") + c.name);
    ASSERT_GT(shot.Width(), 0);
    const RECT r = InHostClient(box);
    // The box's right end lies beyond its text, its top row above box and text.
    int matching = 0, checked = 0;
    for (int x = r.right - 24; x < r.right; ++x, ++checked) {
      const uint32_t wanted = c.themed ? StripeAt(x) : kFace;
      matching += shot.At(x, (r.top + r.bottom) / 2) == wanted && shot.At(x, r.top) == wanted;
    }
    for (int x = r.left + 20; x < r.left + 60; ++x, ++checked)
      matching += shot.At(x, r.top) == (c.themed ? StripeAt(x) : kFace);
    EXPECT_EQ(matching, checked);
    // The box and its text are still drawn on top.
    EXPECT_EQ(shot.At(r.left + 1, (r.top + r.bottom) / 2), 0xFFFFFFFFu) << "the box's white field";
  }
}

TEST_F(ThemedBackgroundTest, AHundredRefreshesOfBothPagesLeaveTheGdiObjectCountLevel) {
  ASSERT_TRUE(audioconsole::IsAppThemedCached()) << "the machine's theme module says the styles are on";
  ASSERT_NE(AddUnit(12), nullptr);
  SetRate(48000);
  const size_t withoutPages = platform::ui::LiveGdiObjectCount();
  MakeGeneralPage();
  ShowPage();
  WindowInput::Pump();
  const size_t level = platform::ui::LiveGdiObjectCount();
  EXPECT_EQ(level, withoutPages + 2) << "each page holds the one brush it handed out last";
  for (int i = 0; i < 100; ++i) {
    fPage->Refresh();
    fTab->Refresh();
    // Every control of both pages paints again, each asking for a brush.
    InvalidateRect(fPage->GetSafeHwnd(), nullptr, TRUE);
    InvalidateRect(fTab->GetSafeHwnd(), nullptr, TRUE);
    WindowInput::Pump();
  }
  EXPECT_EQ(platform::ui::LiveGdiObjectCount(), level);
  fPage.reset();
  fTab.reset();
  EXPECT_EQ(platform::ui::LiveGdiObjectCount(), withoutPages) << "the pages free their brushes";
}

}  // namespace
}  // namespace audioconsole_testing
