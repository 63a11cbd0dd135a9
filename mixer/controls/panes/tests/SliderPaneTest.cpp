// The slider with the tuner's set-up (400..480 Hz, large step 0.1, an
// invisible thumb on a thermometer bar), and the icon sets it draws from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/LinearControlScale.h"
#include "mixer/controls/panes/IconPanes.h"
#include "mixer/controls/panes/SliderPane.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/pages/UIImageNames.h"

namespace {

constexpr int kRefPitchMeter = 139;

class Client : public SliderPane::Client {
 public:
  void SliderChanged(SliderPane*, float value) override { fValues.push_back(value); }
  std::vector<float> fValues;
};

std::unique_ptr<SliderPane> TunerSlider(std::shared_ptr<CGIconSet> icons) {
  auto* scale = new LinearControlScale(400.0, 480.0);
  auto pane = std::make_unique<SliderPane>(new InvisibleSliderThumb, new ThermometerTrack(1, 0, 5, 0, 0, 0, true, icons),
                                           scale);
  pane->fLargeStep = 0.1;
  pane->fSmallStep = 0.01;
  pane->fDefault = 440.0;
  pane->fTrackClicks = true;
  pane->SetSliderSize(Orvanta::Rect{0, 0, 200, 20});
  pane->SetFrameSize(200, 20);
  pane->SetValue(440.0, 0);
  return pane;
}

TEST(SliderPaneTest, WithoutAScaleItMapsZeroToOne) {
  SliderPane pane(new InvisibleSliderThumb, new ThermometerTrack(1, 0, 5, 0, 0, 0, true, nullptr), nullptr);
  EXPECT_EQ(pane.GetValue(), 0.0);
  EXPECT_EQ(pane.Scale().GetMax(), 1.0);
  // The large step is 0 until set: positions are taken as they are.
  pane.fTrackClicks = true;
  pane.SetSliderSize(Orvanta::Rect{0, 0, 100, 10});
  pane.MouseDown(Orvanta::Point{25, 3}, 0, false);
  pane.MouseUp(0);
  EXPECT_DOUBLE_EQ(pane.GetValue(), 0.25);
}

TEST(SliderPaneTest, ClicksDragsAndDoubleClicksOnTheTunerBar) {
  auto pane = TunerSlider(nullptr);
  Client client;
  pane->fClient = &client;
  // Clicks off the bar (beyond its ends) leave the value alone.
  struct Case {
    float x;
    double value;
    bool told;
  } clicks[] = {{100, 440.0, true}, {0, 400.0, true},    {-30, 400.0, false}, {200, 480.0, true},
                {260, 480.0, false}, {50.9f, 420.0, true}, {25, 410.0, true}};
  for (const Case& c : clicks) {
    client.fValues.clear();
    pane->MouseDown(Orvanta::Point{c.x, 10}, 0, false);
    pane->MouseUp(0);
    EXPECT_NEAR(pane->GetValue(), c.value, 1e-9) << c.x;
    ASSERT_EQ(client.fValues.size(), c.told ? 1u : 0u) << c.x;
    if (c.told) {
      EXPECT_NEAR(client.fValues[0], c.value, 1e-4) << c.x;
    }
  }
  // Dragging follows the pointer until the release, clamped at the ends.
  client.fValues.clear();
  pane->MouseDown(Orvanta::Point{100, 10}, 0, false);
  EXPECT_TRUE(SliderPane::IsDragging());
  pane->MouseDragged(Orvanta::Point{150, 10}, 0);
  EXPECT_NEAR(pane->GetValue(), 460.0, 1e-9);
  pane->MouseDragged(Orvanta::Point{900, 10}, 0);
  EXPECT_NEAR(pane->GetValue(), 480.0, 1e-9);
  pane->MouseUp(0);
  EXPECT_FALSE(SliderPane::IsDragging());
  pane->MouseDragged(Orvanta::Point{100, 10}, 0);
  EXPECT_NEAR(pane->GetValue(), 480.0, 1e-9);
  EXPECT_EQ(client.fValues.size(), 3u);

  // A double click returns to the default and tells the client even when
  // the value is there already.
  pane->MouseDown(Orvanta::Point{20, 10}, 0, true);
  EXPECT_EQ(pane->GetValue(), 440.0);
  client.fValues.clear();
  pane->MouseDown(Orvanta::Point{20, 10}, 0, true);
  ASSERT_EQ(client.fValues.size(), 1u);
  EXPECT_EQ(client.fValues[0], 440.0f);
  EXPECT_FALSE(SliderPane::IsDragging());
  // Without reset a double click is a click.
  pane->fDoubleClickReset = false;
  pane->MouseDown(Orvanta::Point{20, 10}, 0, true);
  EXPECT_NEAR(pane->GetValue(), 408.0, 1e-9);
  // Outside the travel rectangle nothing happens.
  pane->MouseDown(Orvanta::Point{100, 40}, 0, false);
  EXPECT_NEAR(pane->GetValue(), 408.0, 1e-9);
  // A disabled slider takes no clicks.
  pane->SetEnabled(false);
  pane->MouseDown(Orvanta::Point{100, 10}, 0, false);
  EXPECT_NEAR(pane->GetValue(), 408.0, 1e-9);
  pane->MouseUp(0);
}

TEST(SliderPaneTest, SetValueAndNudge) {
  auto pane = TunerSlider(nullptr);
  const int before = pane->fInvalidations;
  pane->SetValue(440.0, 0);
  EXPECT_EQ(pane->fInvalidations, before);
  pane->SetValue(440.0, 1);
  EXPECT_EQ(pane->fInvalidations, before + 1);
  pane->SetValue(1000.0, 0);
  EXPECT_EQ(pane->GetValue(), 480.0);

  pane->SetValue(440.0, 0);
  EXPECT_TRUE(pane->Nudge(0, 1, false, 0));
  EXPECT_NEAR(pane->GetValue(), 440.01, 1e-9);
  EXPECT_TRUE(pane->Nudge(0, -5, true, 0));
  EXPECT_NEAR(pane->GetValue(), 439.9, 1e-9);
  pane->SetValue(479.95, 0);
  pane->Nudge(0, 1, true, 0);
  EXPECT_EQ(pane->GetValue(), 480.0);
  pane->Nudge(0, 1, true, 0);
  EXPECT_EQ(pane->GetValue(), 480.0);
  pane->SetValue(400.0, 0);
  pane->Nudge(0, -1, false, 0);
  EXPECT_EQ(pane->GetValue(), 400.0);
  pane->SetEnabled(false);
  EXPECT_FALSE(pane->Nudge(0, 1, true, 0));
  EXPECT_EQ(pane->GetValue(), 400.0);
}

TEST(SliderPaneTest, TrackGeometryAndFillClip) {
  ThermometerTrack horizontal(1, 0, 5, 2, 3, 4, false, nullptr);
  horizontal.SetRect(Orvanta::Rect{0, 0, 100, 20});
  EXPECT_EQ(horizontal.fBar.x, 3);
  EXPECT_EQ(horizontal.fBar.y, 2);
  EXPECT_EQ(horizontal.fBar.width, 93);
  EXPECT_EQ(horizontal.fBar.height, 5);
  EXPECT_EQ(horizontal.GetTravelRect().x, 3);
  EXPECT_EQ(horizontal.GetTravelRect().width, 93);
  horizontal.SetPosition(0.25);
  EXPECT_FLOAT_EQ(horizontal.fFillClip.width, 93 * 0.25f);
  EXPECT_FLOAT_EQ(horizontal.fBackgroundClip.x, 3 + 93 * 0.25f);

  // A vertical slider counts from the bottom.
  SliderPane pane(new InvisibleSliderThumb, new ThermometerTrack(1, 0, 5, 0, 0, 0, true, nullptr),
                  new LinearControlScale(0.0, 100.0));
  pane.fTrackClicks = true;
  pane.fLargeStep = 1.0;
  pane.SetSliderSize(Orvanta::Rect{0, 0, 10, 100});
  EXPECT_FALSE(pane.fHorizontal);
  pane.MouseDown(Orvanta::Point{5, 75}, 0, false);
  pane.MouseUp(0);
  EXPECT_EQ(pane.GetValue(), 25.0);
}

class IconPanesTest : public ::testing::Test {
 protected:
  void SetUp() override { fBench = std::make_unique<ConsoleBench>(-1, 300, 80); }
  std::unique_ptr<ConsoleBench> fBench;
};

TEST_F(IconPanesTest, RegistryGrid) {
  Orvanta::PngImage* meter = GetUIImage(kRefPitchMeter);
  ASSERT_NE(meter, nullptr);
  ASSERT_GT(meter->GetWidth(), 0);
  IconSet::AddGrid(9001, meter, 8, 9);
  auto set = IconSet::Find(9001);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->fRows, 2);
  EXPECT_FLOAT_EQ(set->fCellWidth, meter->GetWidth() / 8);
  EXPECT_FLOAT_EQ(set->fCellHeight, meter->GetHeight() / 2);
  // A second registration keeps the first set.
  IconSet::AddGrid(9001, meter, 1, 2);
  EXPECT_EQ(IconSet::Find(9001), set);
  EXPECT_EQ(IconSet::Find(9001)->fColumns, 8);
  IconSet::Add(9002, meter);
  EXPECT_EQ(IconSet::Find(9002)->fCount, 1);
  EXPECT_EQ(IconSet::Find(9003), nullptr);
  // No columns: one column, no division by zero.
  IconSet::AddGrid(9004, meter, 0, 2);
  EXPECT_EQ(IconSet::Find(9004)->fColumns, 1);

  IconPane pane(set, 3);
  pane.SetIcon(set, 3);  // unchanged: nothing to do
  EXPECT_EQ(pane.fIndex, 3);
  pane.SetIcon(set, 8);
  EXPECT_EQ(pane.fIndex, 8);
}

// A disabled slider draws its fill at half opacity.
TEST_F(IconPanesTest, DisabledSliderFillAtHalfOpacity) {
  IconSet::AddGrid(6, GetUIImage(kRefPitchMeter), 1, 2);
  auto icons = IconSet::Find(6);
  ASSERT_NE(icons, nullptr);
  auto& enabled = fBench->Add(TunerSlider(icons), 10, 10);
  auto& disabled = fBench->Add(TunerSlider(icons), 10, 45);
  disabled.SetEnabled(false);
  fBench->Show();
  auto shot = fBench->Capture("slider-disabled");
  ASSERT_GT(shot.Width(), 0);
  // Inside the fill (left half), on the bar's rows.
  const Orvanta::Point a = fBench->Origin(enabled), b = fBench->Origin(disabled);
  int brighter = 0, compared = 0;
  for (int x = 10; x < 90; x += 7)
    for (int y = 0; y < 5; ++y) {
      const uint32_t on = shot.At(static_cast<int>(a.x) + x, static_cast<int>(a.y) + y);
      const uint32_t off = shot.At(static_cast<int>(b.x) + x, static_cast<int>(b.y) + y);
      auto lum = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
      ++compared;
      if (lum(on) != lum(off)) ++brighter;
    }
  EXPECT_GT(brighter, compared / 2);
}

// One icon of a grid drawn into a rectangle twice its cell: the icon at
// double size, and nothing of its neighbour to the right; an index outside
// the set draws nothing.
class DoubleIcon : public Orvanta::View {
 public:
  DoubleIcon(std::shared_ptr<CGIconSet> set, int32_t index) : fSet(std::move(set)), fIndex(index) {}
  bool SupportsFeature(int feature) override { return feature == Orvanta::kFeatureNewBuffer; }
  void Draw(Orvanta::DrawingContext& context) override {
    fSet->Draw(context, fIndex, Orvanta::Rect{0, 0, 2 * fSet->fCellWidth, 2 * fSet->fCellHeight});
  }
  std::shared_ptr<CGIconSet> fSet;
  int32_t fIndex;
};

TEST_F(IconPanesTest, AnIconDrawnAtDoubleSizeShowsOnlyItsCell) {
  std::vector<uint32_t> film;
  int fw = 0, fh = 0;
  ASSERT_TRUE(controls_test::LoadPicture("EQBandButtons", &film, &fw, &fh));
  Orvanta::PngImage* image = Orvanta::PngImageWin::Get("EQBandButtons");
  ASSERT_NE(image, nullptr);
  // Four columns of 16 x 14 states, seven rows: icon 9 is row 2, column 1.
  auto set = std::make_shared<CGIconSet>(image, 4, 28);
  ASSERT_EQ(set->fRows, 7);
  const int cw = static_cast<int>(set->fCellWidth), ch = static_cast<int>(set->fCellHeight);
  ASSERT_EQ(cw, 16);
  ASSERT_EQ(ch, 14);
  auto& view = fBench->Add(std::make_unique<DoubleIcon>(set, 9), 10, 10);
  view.SetFrameSize(static_cast<float>(4 * cw), static_cast<float>(2 * ch));
  fBench->Show();
  auto shot = fBench->Capture("icon-double");
  view.fIndex = 28;  // outside the set: nothing
  view.Invalidate();
  fBench->Show();
  auto bare = fBench->Capture("icon-none");
  ASSERT_GT(shot.Width(), 0);
  const int ox = static_cast<int>(fBench->Origin(view).x), oy = static_cast<int>(fBench->Origin(view).y);
  // Inside: the 2 x 2 blocks are closest to the cells of icon 9, not to
  // those of its neighbours in the grid.
  auto distance = [&](int icon) {
    const int fx = (icon % 4) * cw, fy = (icon / 4) * ch;
    long sum = 0;
    for (int j = 0; j < ch; ++j)
      for (int i = 0; i < cw; ++i) {
        const uint32_t want = film[static_cast<size_t>(fy + j) * fw + fx + i];
        for (int c = 0; c <= 16; c += 8) {
          int block = 0;
          for (int d = 0; d < 4; ++d) block += (shot.At(ox + 2 * i + d % 2, oy + 2 * j + d / 2) >> c) & 0xFF;
          const int alpha = static_cast<int>(want >> 24);
          const int back = (bare.At(ox + 2 * i, oy + 2 * j) >> c) & 0xFF;
          const int expected = (static_cast<int>((want >> c) & 0xFF) * alpha + back * (255 - alpha)) / 255;
          sum += std::abs(block / 4 - expected);
        }
      }
    return sum;
  };
  const long own = distance(9);
  for (int other : {8, 10, 5, 13}) EXPECT_LT(own, distance(other)) << other;
  EXPECT_LT(own, 3L * cw * ch * 30) << "within 30 per channel on average";
  // Beside it, where the neighbouring icon would spill over, and below
  // nothing changes; inside it does.
  int spilled = 0, inside = 0;
  for (int j = 0; j < 2 * ch; ++j)
    for (int i = 0; i < 4 * cw; ++i) {
      const bool same = shot.At(ox + i, oy + j) == bare.At(ox + i, oy + j);
      if (i >= 2 * cw + 1) spilled += !same;
      else if (i < 2 * cw) inside += !same;
    }
  EXPECT_EQ(spilled, 0);
  EXPECT_GT(inside, cw * ch);
}

TEST(PathCornerTest, RoundsAxisAlignedCornersOnly) {
  Orvanta::Path path;
  path.MoveTo(Orvanta::Point{0, 10});
  RoundPathCorner(path, 0, 0, 10, 0, 3);  // up, then right
  EXPECT_NEAR(path.GetCurrentPoint().x, 3, 1e-4);
  EXPECT_NEAR(path.GetCurrentPoint().y, 0, 1e-4);
  Orvanta::Path diagonal;
  diagonal.MoveTo(Orvanta::Point{0, 10});
  RoundPathCorner(diagonal, 0, 0, 10, 10, 3);
  EXPECT_EQ(diagonal.GetCurrentPoint().x, 0);
  EXPECT_EQ(diagonal.GetCurrentPoint().y, 10);
  EXPECT_FALSE(IsToggleSelectModifier(0x100 | 0x200));
  EXPECT_TRUE(IsToggleSelectModifier(0x100));
}

}  // namespace
