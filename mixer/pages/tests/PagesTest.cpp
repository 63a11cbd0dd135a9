// The pages' shared pieces: the UI image-name table and its cached images,
// the rounded outlines, the menu-field background, the modal fader, and the
// one table of the model calls the pages make, pinned for every model.
#include <filesystem>

#include <QtGui/QImage>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/pages/ModalFader.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"
#include "platform/ui/qt/gdiplus_flat.h"

namespace {

using Orvanta::Point;
using Orvanta::Rect;

class PagesTest : public controls_test::ControlsTest {};

TEST_F(PagesTest, ImageNamesAndTheCache) {
  EXPECT_STREQ(GetUIImageName(0), "BackgroundChannel");
  EXPECT_STREQ(GetUIImageName(86), "ZarnStrip");
  EXPECT_STREQ(GetUIImageName(140), "TunerSharpFlat");
  EXPECT_STREQ(GetUIImageName(99), "") << "reserved";
  EXPECT_STREQ(GetUIImageName(141), "") << "outside the table: the reserved empty name";
  Orvanta::PngImage* knob = GetUIImage(64);
  EXPECT_EQ(GetUIImage(64), knob);
  EXPECT_EQ(knob->GetWidth(), 208);
}

int PointCount(const Orvanta::Path& path) {
  INT count = 0;
  GdipGetPointCount(path.GetHandle(), &count);
  return count;
}

TEST_F(PagesTest, RoundedRectPathDrawsUpToTheCornerArc) {
  const Rect rect{10, 10, 100, 50};  // right edge 110.5 after the half-pixel move
  const float r = 6;
  EXPECT_GT(PointCount(*RoundedRectPath(rect, r, Rect{20, 5, 84.5f, 10})), 0) << "gap right + r == right";
  EXPECT_EQ(PointCount(*RoundedRectPath(rect, r, Rect{20, 5, 85.5f, 10})), 0) << "one pixel further";
  EXPECT_EQ(PointCount(*RoundedRectPath(rect, r, Rect{16, 5, 20, 10})), 0) << "into the left corner";
  // Negative sizes give the normalised outline.
  auto a = RoundedRectPathCorners(Rect{110, 60, -100, -50}, r);
  auto b = RoundedRectPathCorners(rect, r);
  ASSERT_EQ(PointCount(*a), PointCount(*b));
  Gdiplus::PointF lastA{}, lastB{};
  GdipGetPathLastPoint(a->GetHandle(), &lastA);
  GdipGetPathLastPoint(b->GetHandle(), &lastB);
  EXPECT_FLOAT_EQ(lastA.X, lastB.X);
  EXPECT_FLOAT_EQ(lastA.Y, lastB.Y);
  // Back at (left + r, top) after the top-left corner.
  EXPECT_NEAR(lastB.X, 16.5f, 1e-3);
  EXPECT_NEAR(lastB.Y, 10.5f, 1e-3);
  EXPECT_EQ(UnionRect(Rect{10, 10, -5, 5}, Rect{20, 0, 5, 5}), (Rect{5, 0, 20, 15}));
}

// A menu-field picture whose red channel tells the column it came from.
const char kProbe[] = "MenuProbe";

class MenuField : public Orvanta::View {
 public:
  void Draw(Orvanta::DrawingContext& context) override {
    DrawMenuBackground(context, *this, *Orvanta::PngImage::Get(kProbe));
  }
};

TEST_F(PagesTest, MenuBackgroundCapsAndMiddleSlices) {
  QImage probe(82, 21, QImage::Format_ARGB32);
  for (int x = 0; x < 82; ++x)
    for (int y = 0; y < 21; ++y) probe.setPixelColor(x, y, QColor(x * 3, 0, 255));
  ASSERT_TRUE(probe.save(QString::fromStdString(console_resources::InstalledFolder() + "/MenuProbe.png")));
  ConsoleBench bench(-1, 140, 90, u"Menu fields");
  const int widths[] = {20, 80, 120};
  for (int i = 0; i < 3; ++i) {
    MenuField& field = bench.Add(std::make_unique<MenuField>(), 5, 5 + 28.0f * i);
    field.SetFrameSize(static_cast<float>(widths[i]), 21);
  }
  bench.Show();
  auto shot = bench.Capture("menu-fields");
  for (int i = 0; i < 3; ++i) {
    const int w = widths[i];
    for (int x = 0; x < w; ++x) {
      int column;
      if (x >= w - 15) column = x - (w - 82);        // the right cap: the last 15 columns
      else if (x < 5) column = x;                     // the left cap
      else column = 5 + (x - 5) % 60;                 // the repeated middle
      SCOPED_TRACE(testing::Message() << "width " << w << " x " << x);
      EXPECT_EQ(controls_test::Red(shot.At(5 + x, 15 + 28 * i)), column * 3);
    }
  }
}

class Target : public Orvanta::View {
 public:
  void Draw(Orvanta::DrawingContext& context) override {
    context.FillRect(GetBounds(), Orvanta::Color{1, 1, 1, 1});
  }
};

TEST_F(PagesTest, ModalFaderDimsItsTargetAndSwallowsClicks) {
  ConsoleBench bench(-1, 200, 120, u"Modal fader");
  Target& target = bench.Add(std::make_unique<Target>(), 10, 10);
  target.SetFrameSize(100, 60);
  HalfButtonLeft button;
  target.AddSubView(button, 10, 10);
  button.SetVisible(true);
  ModalFader none(nullptr);
  none.Show();
  EXPECT_EQ(none.fState, 0);
  ModalFader fader(&target);
  bench.Show();
  fader.Show();
  auto shot = bench.Capture("modal-shown");
  EXPECT_NEAR(controls_test::Red(shot.At(80, 50)), 255 * 0.3, 2) << "black at 0.7 over white";
  EXPECT_EQ(controls_test::Red(shot.At(150, 50)), controls_test::Red(bench.Capture("again").At(150, 50)));
  bench.Input().Click(30, 30);
  EXPECT_EQ(button.GetState(), 0) << "the click went to the fader";
  fader.Hide();
  shot = bench.Capture("modal-hidden");
  EXPECT_EQ(controls_test::Red(shot.At(80, 50)), 255);
  fader.Hide();
  EXPECT_EQ(fader.fState, 0);
  bench.Input().Click(30, 30);
  EXPECT_EQ(button.GetState(), 1);
  target.SetFrameSize(150, 80);
  fader.Show();
  shot = bench.Capture("modal-resized");
  EXPECT_NEAR(controls_test::Red(shot.At(150, 85)), 255 * 0.3, 2) << "the size is taken at every Show";
  fader.Hide();
  button.RemoveFromSuperView();
}

// Every model's answers to the pages' feature questions (0..16), through
// the seam. DevicePlenn16 keeps the model's answer: feature 7 only.
TEST_F(PagesTest, FeatureAnswersOfEveryModel) {
  struct Row {
    int type;
    std::vector<int> features;
  };
  const std::vector<int> fx = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<int> legacy = {8, 16};
  const Row rows[] = {
      {12, fx}, {13, fx}, {14, fx}, {15, fx}, {16, fx}, {18, fx}, {20, fx}, {24, fx},
      {22, {7}},
      {2, legacy}, {3, legacy}, {4, legacy}, {7, legacy}, {8, legacy},
      {6, {5, 8, 9}}, {21, {5, 8, 9}}, {9, {5, 8}}, {10, {8, 9, 16}}, {11, {8, 9, 16}},
      {19, {5, 13, 14, 15, 16}},
      {17, {0, 1, 2, 5, 7, 10, 11, 12}}, {23, {0, 1, 2, 5, 10, 11, 12}},
  };
  for (const Row& row : rows) {
    std::unique_ptr<Device> device = CreateBenchDevice(row.type);
    ASSERT_NE(device, nullptr) << row.type;
    for (int n = 0; n <= 16; ++n) {
      bool expected = std::find(row.features.begin(), row.features.end(), n) != row.features.end();
      EXPECT_EQ(page_model::HasFeature(*device, n), expected) << "type " << row.type << " feature " << n;
      EXPECT_EQ(page_model::IsFeatureAvailable(*device, n), expected);
    }
  }
}

}  // namespace
