// Every page of every effects-mixer and USB model in a real window: each of
// the page's shown controls draws at its place (its pixels differ from the
// page ground drawn with the controls hidden), and the controls the layout
// fixes stand at their positions on the screenshot.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/ui/SubView.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/channel/ChannelPageUI.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"
#include "mixer/pages/eq/EQPageUI.h"
#include "mixer/pages/meters/MeterPageUI.h"
#include "mixer/pages/reverb/ReverbPageUI.h"

namespace {

using platform::ui::testing::WindowPixels;

constexpr int kModels[] = {12, 13, 14, 15, 16, 17, 18, 22, 23};

class PagesOnEveryModelTest : public controls_test::ControlsTest {
 protected:
  // Hides or shows every child of the page (not the page itself).
  static void ShowChildren(Orvanta::View& page, bool shown) {
    for (Orvanta::SubView* child : page.GetNode().GetChildren()) child->GetOwner()->SetVisible(shown);
  }
  static long Differing(const WindowPixels& a, const WindowPixels& b, const Orvanta::Rect& r) {
    long n = 0;
    for (int y = int(r.y); y < int(r.y + r.height); ++y)
      for (int x = int(r.x); x < int(r.x + r.width); ++x)
        if (a.At(x, y) != b.At(x, y)) ++n;
    return n;
  }
  // The page's shown children draw where they stand; the given positions
  // (page coordinates) each hold a drawn child.
  void CheckPage(ConsoleBench& bench, Orvanta::View& page, const std::string& name,
                 const std::vector<Orvanta::Point>& fixed) {
    std::vector<Orvanta::View*> shown;
    for (Orvanta::SubView* child : page.GetNode().GetChildren())
      if (child->IsVisible()) shown.push_back(child->GetOwner());
    ASSERT_FALSE(shown.empty()) << name;
    bench.Pump();
    const WindowPixels full = bench.Capture(name);
    for (Orvanta::View* v : shown) v->SetVisible(false);
    bench.Pump();
    const WindowPixels ground = bench.Capture(name + "-ground");
    for (Orvanta::View* v : shown) v->SetVisible(true);
    const Orvanta::Point origin = bench.Origin(page);
    int drawn = 0;
    for (Orvanta::View* v : shown) {
      const Orvanta::Rect f = v->GetFrame();
      const Orvanta::Rect at{origin.x + f.x, origin.y + f.y, f.width, f.height};
      if (Differing(full, ground, at) > 0) ++drawn;
      else ADD_FAILURE() << name << ": nothing drawn at (" << f.x << ", " << f.y << ")";
    }
    EXPECT_EQ(drawn, int(shown.size())) << name;
    for (const Orvanta::Point& p : fixed) {
      bool found = false;
      for (Orvanta::View* v : shown) {
        const Orvanta::Rect f = v->GetFrame();
        if (f.x == p.x && f.y == p.y) {
          found = true;
          const Orvanta::Rect at{origin.x + f.x, origin.y + f.y, f.width, f.height};
          EXPECT_GT(Differing(full, ground, at), long(f.width * f.height / 8)) << name << " at " << p.x << ", " << p.y;
        }
      }
      EXPECT_TRUE(found) << name << ": no control at (" << p.x << ", " << p.y << ")";
    }
  }
};

TEST_F(PagesOnEveryModelTest, ChannelPages) {
  for (int type : kModels) {
    ConsoleBench bench(type, 290, 490, u"Channel page");
    ChannelPageUI page(&bench.GetDevice(), &bench.Content());
    page.SetFrameOrigin(Orvanta::Point{0, 0});
    page.SetChannel(0);
    bench.Show();
    const float dy = page.Layout() <= 3 ? 63 : 0;
    std::vector<Orvanta::Point> fixed = {{71, 26 + dy}, {130, 26 + dy}, {71, 56 + dy}, {200, 21 + dy}};
    if (page.Pad()) fixed.push_back({15, 26});
    if (page.Limit()) fixed.push_back({15, 109 + (page.Layout() <= 1 ? 63.0f : 0.0f)});
    CheckPage(bench, page, "channel-" + std::to_string(type), fixed);
  }
}

TEST_F(PagesOnEveryModelTest, DynamicsPages) {
  for (int type : kModels) {
    ConsoleBench bench(type, 290, 490, u"Dynamics page");
    DynamicsPageUI page(&bench.GetDevice(), &bench.Content());
    page.SetFrameOrigin(Orvanta::Point{0, 0});
    page.SetChannel(0, false);
    bench.Show();
    // The Plenn16 model offers no compressor or leveler (it supports only
    // the output panel), so its dynamics page holds no controls.
    if (!page.HasCompressor()) {
      EXPECT_EQ(type, 22);
      EXPECT_FALSE(page.HasLeveler());
      continue;
    }
    std::vector<Orvanta::Point> fixed = {{218, 2}, {20, 32}, {80, 32}, {140, 32}, {200, 32}, {20, 97}};
    if (page.IsCompact()) fixed.push_back({80, 97});
    else fixed.insert(fixed.end(), {{149, 95}, {193, 95}, {20, 193}, {63, 193}, {140, 195}, {200, 195}});
    CheckPage(bench, page, "dynamics-" + std::to_string(type), fixed);
  }
}

TEST_F(PagesOnEveryModelTest, EQPages) {
  for (int type : kModels) {
    ConsoleBench bench(type, 290, 490, u"EQ page");
    EQPageUI page(&bench.GetDevice(), &bench.Content(), nullptr, nullptr);
    page.SetFrameOrigin(Orvanta::Point{0, 0});
    page.SetStrip(0, false);
    bench.Show();
    CheckPage(bench, page, "eq-" + std::to_string(type),
              {{0, 0}, {123, 0}, {0, 112}, {123, 112}, {0, 224}, {123, 224}});
    // Inside a section: the knobs and the right on/off button.
    CheckPage(bench, page.Section(2), "eq-section-" + std::to_string(type), {{31, 9}, {31, 63}, {78, 37}, {100, 0}});
  }
}

TEST_F(PagesOnEveryModelTest, MeterPages) {
  for (int type : kModels) {
    ConsoleBench bench(type, 290, 490, u"Meter page");
    auto page = MeterPageUI::Create(type, &bench.GetDevice(), &bench.Content());
    page->SetFrameOrigin(Orvanta::Point{0, 0});
    page->Bind(0, false);
    bench.Show();
    std::vector<Orvanta::Point> fixed = {{209, 34}};
    fixed.push_back({page->InputMeter(0)->GetFrame().x, 22});
    fixed.push_back({page->BusMeter(0)->GetFrame().x, 134});
    fixed.push_back({page->OutputMeter(0)->GetFrame().x, 247});
    CheckPage(bench, *page, "meters-" + std::to_string(type), fixed);
  }
}

TEST_F(PagesOnEveryModelTest, ReverbPages) {
  for (int type : {12, 13, 14, 15, 16, 18}) {
    ConsoleBench bench(type, 290, 490, u"Reverb page");
    ReverbPageUI page(&bench.GetDevice(), &bench.Content());
    page.SetFrameOrigin(Orvanta::Point{0, 0});
    page.BindValues();
    bench.Show();
    CheckPage(bench, page, "reverb-" + std::to_string(type),
              {{218, 2}, {20, 32}, {80, 32}, {140, 32}, {200, 32}, {20, 129}, {85, 133}, {200, 130}, {12, 220},
               {39, 220}, {65, 220}, {113, 220}, {139, 220}, {200, 216}, {17, 297}, {101, 297}});
  }
}

}  // namespace
