// A small console-like window with a few views: a page, a row of knobs
// (filled arcs), a fader with its cap, and a half-transparent overlay. Its
// screenshot, written through ZARN_SCREENSHOT as a program's would be, shows
// them; the test reads the PNG's pixels back.
#include <QtGui/QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace Orvanta {
namespace {

class Page : public View {
 public:
  void Draw(DrawingContext& c) override {
    c.FillRect(GetBounds(), Color{0.2f, 0.2f, 0.25f, 1});
    c.FrameRect(Rect{0.5f, 0.5f, GetBounds().width - 1, GetBounds().height - 1}, Color{0.6f, 0.6f, 0.6f, 1}, 1);
  }
};

class Knob : public View {
 public:
  explicit Knob(float value) : fValue(value) {}
  void Draw(DrawingContext& c) override {
    Rect b = GetBounds();
    Point centre{b.width / 2, b.height / 2};
    float r = b.width / 2 - 2;
    Path ring;
    ring.MoveTo(Point{centre.x + r, centre.y});
    ring.ArcTo(centre, r, 0, static_cast<float>(2 * M_PI));
    c.FillPath(ring, Color{0.1f, 0.1f, 0.1f, 1});
    // The value as a wedge from the top, clockwise.
    float start = static_cast<float>(-M_PI / 2);
    Path wedge;
    wedge.MoveTo(centre);
    wedge.LineTo(Point{centre.x, centre.y - r});
    wedge.ArcTo(centre, r, start, start + fValue * static_cast<float>(2 * M_PI));
    wedge.LineTo(centre);
    c.FillPath(wedge, Color{1, 0.6f, 0, 1});
  }
  float fValue;
};

class Fader : public View {
 public:
  void Draw(DrawingContext& c) override {
    Rect b = GetBounds();
    c.FillRect(Rect{b.width / 2 - 2, 4, 4, b.height - 8}, Color{0, 0, 0, 1});
    c.FillRect(Rect{2, b.height * 0.3f, b.width - 4, 12}, Color{0.9f, 0.9f, 0.9f, 1});
  }
};

class Overlay : public View {
 public:
  void Draw(DrawingContext& c) override { c.FillRect(GetBounds(), Color{0, 0.4f, 1, 1}); }
};

class Client : public Window::WindowEventClient {
 public:
  void CloseRequested(Window*) override {}
};

TEST(ScreenshotTest, AWindowWithViewsShowsThemInItsScreenshot) {
  platform::ui::EnsureQtWindowSystem();
  UsesGdiPlus gdiPlus;
  std::string folder = platform::testing::MakeTempFolder("screenshots");
  const char* requested = std::getenv("ZARN_SCREENSHOT");
  std::string target = requested && *requested ? std::string(requested) : folder;
  setenv("ZARN_SCREENSHOT", target.c_str(), 1);

  Client client;
  Window window(&client, UString(u"Views demo"), 240, 120, 0, nullptr);
  Page page;
  Knob low(0.25f), high(0.75f);
  Fader fader;
  Overlay overlay;
  View& root = window.GetRootView();
  root.AddSubView(page, 0, 0);
  page.SetFrameSize(240, 120);
  page.SetVisible(true);
  int x = 10;
  for (Knob* knob : {&low, &high}) {
    page.AddSubView(*knob, static_cast<float>(x), 10);
    knob->SetFrameSize(40, 40);
    knob->SetVisible(true);
    x += 50;
  }
  page.AddSubView(fader, 120, 10);
  fader.SetFrameSize(24, 100);
  fader.SetVisible(true);
  page.AddSubView(overlay, 160, 60);
  overlay.SetFrameSize(60, 40);
  overlay.SetOpacity(0.5f);
  overlay.SetVisible(true);
  window.Show();

  // The window is written when the UI thread goes idle, as in a program.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  platform::ui::WritePendingScreenshots();
  std::string file = std::filesystem::is_directory(target) ? target + "/Views_demo.png" : target;
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  QImage shot(QString::fromStdString(file));
  ASSERT_EQ(shot.width(), 240);
  ASSERT_EQ(shot.height(), 140);  // 20 pixels of menu bar above the content
  auto at = [&](int px, int py) { return QColor(shot.pixel(px, py + 20)); };
  EXPECT_EQ(at(5, 100), QColor(51, 51, 63));        // the page
  EXPECT_EQ(at(30, 20), QColor(255, 153, 0));       // the low knob's wedge: top right quarter
  EXPECT_EQ(at(20, 40), QColor(25, 25, 25));        // ... not its bottom left
  EXPECT_EQ(at(70, 40), QColor(255, 153, 0));       // the high knob's covers bottom left too
  EXPECT_EQ(at(130, 60), QColor(0, 0, 0));          // the fader's track
  EXPECT_EQ(at(124, 45), QColor(229, 229, 229));    // its cap
  QColor mixed = at(200, 90);                        // blue at half over the page
  EXPECT_NEAR(mixed.blue(), (255 + 63) / 2, 2);
  EXPECT_NEAR(mixed.red(), 51 / 2, 2);
  setenv("ZARN_SCREENSHOT", "", 1);
  if (requested) setenv("ZARN_SCREENSHOT", requested, 1);
  overlay.RemoveFromSuperView();
  fader.RemoveFromSuperView();
  high.RemoveFromSuperView();
  low.RemoveFromSuperView();
  page.RemoveFromSuperView();
}

}  // namespace
}  // namespace Orvanta
