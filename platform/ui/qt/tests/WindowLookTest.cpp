// The window checks: a window's texts are recorded from every drawing path
// (GDI+ strings, GDI text, script strings) with the box and clip they
// met, and the checks find a bare string key, a caption wider or taller
// than its box, and controls that overlap where neither holds the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/drawn_texts.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowLook.h"
#include "platform/ui/usp10.h"
#include "platform/ui/window.h"

namespace {

using platform::ui::DrawnControl;
using platform::ui::DrawnRect;
using platform::ui::DrawnText;
using platform::ui::testing::WindowLook;

// What the test window paints, set by each case.
struct Caption {
  std::u16string text;
  Gdiplus::RectF box;
  enum class Path { kGdiPlus, kTextOut, kScript } path = Path::kGdiPlus;
};
std::vector<Caption> gCaptions;

void DrawGdiPlus(HDC dc, const Caption& c) {
  GpGraphics* g = nullptr;
  if (GdipCreateFromHDC(dc, &g) != Gdiplus::Ok) return;
  GpFontFamily* family = nullptr;
  GdipCreateFontFamilyFromName(reinterpret_cast<const WCHAR*>(u"DejaVu Sans"), nullptr, &family);
  GpFont* font = nullptr;
  GdipCreateFont(family, 12, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel, &font);
  GpStringFormat* format = nullptr;
  GdipCreateStringFormat(Gdiplus::StringFormatFlagsNoWrap, 0, &format);
  GdipSetStringFormatAlign(format, Gdiplus::StringAlignmentCenter);
  GdipSetStringFormatLineAlign(format, Gdiplus::StringAlignmentCenter);
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(0xFF000000, &brush);
  GdipDrawString(g, reinterpret_cast<const WCHAR*>(c.text.c_str()), static_cast<INT>(c.text.size()), font, &c.box,
                 format, reinterpret_cast<GpBrush*>(brush));
  GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
  GdipDeleteStringFormat(format);
  GdipDeleteFont(font);
  GdipDeleteFontFamily(family);
  GdipDeleteGraphics(g);
}

LRESULT CALLBACK CaptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    for (const Caption& c : gCaptions) {
      const int x = static_cast<int>(c.box.X), y = static_cast<int>(c.box.Y);
      if (c.path == Caption::Path::kGdiPlus) {
        DrawGdiPlus(dc, c);
      } else if (c.path == Caption::Path::kTextOut) {
        TextOutW(dc, x, y, reinterpret_cast<LPCWSTR>(c.text.c_str()), static_cast<int>(c.text.size()));
      } else {
        SCRIPT_STRING_ANALYSIS analysis = nullptr;
        if (ScriptStringAnalyse(dc, c.text.c_str(), static_cast<int>(c.text.size()),
                                static_cast<int>(c.text.size()) * 2, -1, SSA_GLYPHS, 0, nullptr, nullptr, nullptr,
                                nullptr, nullptr, &analysis) == S_OK) {
          ScriptStringOut(analysis, x, y, 0, nullptr, 0, 0, FALSE);
          ScriptStringFree(&analysis);
        }
      }
    }
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A toolkit of the test's own that draws no window per control: it lists
// two views for the window it owns.
HWND gToolkitWindow = nullptr;
std::vector<DrawnControl> gToolkitViews;
int gToolkitRedraws = 0;
void ListTestViews(HWND hwnd, std::vector<DrawnControl>& controls) {
  if (hwnd == gToolkitWindow) controls.insert(controls.end(), gToolkitViews.begin(), gToolkitViews.end());
}
void RedrawTestViews(HWND hwnd) {
  if (hwnd == gToolkitWindow) ++gToolkitRedraws;
}

class WindowLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CaptionProc;
    wc.lpszClassName = u"ZarnWindowLookTest";
    RegisterClassExW(&wc);
    // The standard controls' classes, as the dialog layer registers them.
    wc.lpfnWndProc = &DefWindowProcW;
    for (const char16_t* name : {u"Button", u"Static"}) {
      wc.lpszClassName = name;
      RegisterClassExW(&wc);
    }
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&fToken, &input, nullptr);
    gCaptions.clear();
    fWindow = CreateWindowExW(0, u"ZarnWindowLookTest", u"Look", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(fWindow, nullptr);
    ShowWindow(fWindow, SW_SHOW);
  }
  void TearDown() override {
    gToolkitWindow = nullptr;
    gToolkitViews.clear();
    if (fWindow) DestroyWindow(fWindow);
    Gdiplus::GdiplusShutdown(fToken);
  }
  HWND Child(const char16_t* cls, DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND child = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent ? parent : fWindow,
                                 nullptr, nullptr, nullptr);
    EXPECT_NE(child, nullptr);
    return child;
  }
  static size_t Count(const WindowLook& look, const std::string& start) {
    size_t n = 0;
    for (const std::string& f : look.Faults()) n += f.rfind(start, 0) == 0;
    return n;
  }

  ULONG_PTR fToken = 0;
  HWND fWindow = nullptr;
};

TEST_F(WindowLookTest, EveryTextPathIsRecordedWithItsBoxAndClip) {
  gCaptions = {{u"Boxed", {10, 10, 80, 20}, Caption::Path::kGdiPlus},
               {u"Point", {10, 40, 0, 0}, Caption::Path::kTextOut},
               {u"Edit", {10, 70, 0, 0}, Caption::Path::kScript}};
  WindowLook look = WindowLook::Look(fWindow, "window-look-paths");
  EXPECT_TRUE(look.Faults().empty()) << look.Report();
  ASSERT_GE(look.Texts().size(), 3u);
  const DrawnText& boxed = look.Texts()[0];
  EXPECT_EQ(boxed.text, u"Boxed");
  EXPECT_STREQ(boxed.path, "GdipDrawString");
  EXPECT_TRUE(boxed.boxBounded);
  EXPECT_FLOAT_EQ(boxed.box.left, 10);
  EXPECT_FLOAT_EQ(boxed.box.right, 90);
  EXPECT_EQ(boxed.pixelSize, 12);
  // Centred in its box, narrower than it, its glyphs inside its height.
  EXPECT_GT(boxed.laidOut.left, 10);
  EXPECT_LT(boxed.laidOut.right, 90);
  EXPECT_GT(boxed.laidOut.top, 10);
  EXPECT_LT(boxed.laidOut.bottom, 30);
  EXPECT_STREQ(look.Texts()[1].path, "TextOutW");
  EXPECT_EQ(look.Texts()[1].window, fWindow);
  EXPECT_FALSE(look.Texts()[1].boxBounded);
  EXPECT_FLOAT_EQ(look.Texts()[1].laidOut.left, 10);
  EXPECT_STREQ(look.Texts()[2].path, "ScriptStringOut");
  EXPECT_TRUE(look.Drew(u"Edit"));
  EXPECT_FALSE(look.Drew(u"Edi"));
}

TEST_F(WindowLookTest, ACaptionPastItsBoxOrTheWindowEdgeIsFound) {
  struct Case {
    Caption caption;
    const char* fault;  // the start of the one fault expected, or null
  } cases[] = {
      {{u"Reset", {10, 10, 60, 20}}, nullptr},
      {{u"Reset", {10, 10, 24, 20}}, "too wide"},  // drawn as "Rese"
      {{u"Reset", {10, 10, 60, 6}}, "too tall"},
      {{u"A long output name", {150, 40, 0, 0}, Caption::Path::kTextOut}, "too wide"},  // past the window's edge
      {{u"Short", {150, 40, 0, 0}, Caption::Path::kTextOut}, nullptr},
      {{u"Typed far too long", {170, 70, 0, 0}, Caption::Path::kScript}, "too wide"},
  };
  for (const Case& c : cases) {
    gCaptions = {c.caption};
    WindowLook look = WindowLook::Look(fWindow, "window-look-fit");
    if (!c.fault) {
      EXPECT_TRUE(look.Faults().empty()) << look.Report();
    } else {
      EXPECT_EQ(look.Faults().size(), 1u) << look.Report();
      EXPECT_EQ(Count(look, c.fault), 1u) << look.Report();
    }
  }
}

TEST_F(WindowLookTest, AKeyItsTableHadNoTextForIsFoundWhereverDrawn) {
  platform::ui::NoteUnresolvedStringKey(u"WindowLook-Setup-Page");
  gCaptions = {{u"WindowLook-Setup-Page", {10, 10, 180, 20}},
               {u"Setup", {10, 40, 80, 20}},
               {u"WindowLook-Setup-Page", {10, 70, 0, 0}, Caption::Path::kTextOut}};
  WindowLook look = WindowLook::Look(fWindow, "window-look-keys");
  EXPECT_EQ(Count(look, "raw string key"), 2u) << look.Report();
  EXPECT_EQ(look.Faults().size(), 2u) << look.Report();
  EXPECT_TRUE(platform::ui::IsUnresolvedStringKey(u"WindowLook-Setup-Page"));
  EXPECT_FALSE(platform::ui::IsUnresolvedStringKey(u"Setup"));
}

TEST_F(WindowLookTest, OverlappingControlsAreFoundUnlessOneHoldsTheOther) {
  HWND group = Child(u"Button", 0x7, 10, 10, 100, 60);  // a group box
  HWND inGroup = Child(u"Button", 0, 20, 30, 40, 20);
  HWND beside = Child(u"Button", 0, 120, 10, 40, 20);
  HWND panel = Child(u"Static", 0, 120, 40, 70, 50);
  Child(u"Button", 0, 5, 5, 20, 20, panel);  // inside its parent
  WindowLook look = WindowLook::Look(fWindow, "window-look-controls");
  EXPECT_TRUE(look.Faults().empty()) << look.Report();
  EXPECT_EQ(look.Controls().size(), 5u);

  // A button moved half over the group's frame, one half out of it.
  MoveWindow(beside, 100, 20, 40, 20, TRUE);
  look = WindowLook::Look(fWindow, "window-look-controls");
  EXPECT_EQ(Count(look, "overlap"), 1u) << look.Report();
  MoveWindow(beside, 120, 10, 40, 20, TRUE);
  MoveWindow(inGroup, 20, 60, 40, 20, TRUE);
  look = WindowLook::Look(fWindow, "window-look-controls");
  EXPECT_EQ(Count(look, "overlap"), 1u) << look.Report();
  (void)group;
}

TEST_F(WindowLookTest, AToolkitsViewsAreControlsOfTheirWindow) {
  HWND content = Child(u"Static", 0, 0, 20, 200, 80);
  gToolkitWindow = content;
  DrawnControl strip;
  strip.id = &strip;
  strip.box = DrawnRect{0, 0, 80, 60};
  strip.container = true;
  strip.name = "Strip";
  DrawnControl knob;
  knob.id = &knob;
  knob.parent = &strip;
  knob.box = DrawnRect{10, 10, 40, 40};
  knob.name = "Knob";
  DrawnControl dot;
  dot.id = &dot;
  dot.parent = &strip;
  dot.box = DrawnRect{30, 30, 50, 50};
  dot.name = "Dot";
  gToolkitViews = {strip, knob};
  platform::ui::AddControlLister(&ListTestViews, &RedrawTestViews);
  const int redraws = gToolkitRedraws;
  WindowLook look = WindowLook::Look(fWindow, "window-look-views");
  EXPECT_GT(gToolkitRedraws, redraws) << "the toolkit is asked to draw its views anew";
  EXPECT_TRUE(look.Faults().empty()) << look.Report();
  ASSERT_EQ(look.Controls().size(), 3u);
  // Moved into the top-level window's client coordinates.
  EXPECT_FLOAT_EQ(look.Controls()[1].box.top, 20);
  EXPECT_FLOAT_EQ(look.Controls()[2].box.top, 30);

  gToolkitViews = {strip, knob, dot};
  look = WindowLook::Look(fWindow, "window-look-views");
  ASSERT_EQ(look.Faults().size(), 1u) << look.Report();
  EXPECT_NE(look.Faults()[0].find("Knob"), std::string::npos);
  EXPECT_NE(look.Faults()[0].find("Dot"), std::string::npos);
}

}  // namespace
