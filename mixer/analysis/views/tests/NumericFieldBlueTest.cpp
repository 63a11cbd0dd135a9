// The oscilloscope's blue ruler readout as drawn in a real window: text
// only, 2 px inside the edge its alignment names, in the readout colour
// scaled by the context's alpha.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/core/UString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/views/NumericFieldBlue.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"

namespace {

using controls_test::Blue;
using controls_test::Green;
using controls_test::Red;
using platform::ui::testing::WindowPixels;

class FixedText : public StringDisplay {
 public:
  explicit FixedText(const char16_t* text) : fText(text) {}
  UString Format(NumericField*, float) override { return fText; }
  UString fText;
};

// Draws the readout under a global alpha, as a fading parent would.
class FadedBlue : public NumericFieldBlue {
 public:
  explicit FadedBlue(float alpha) : fAlpha(alpha) {}
  void Draw(Orvanta::DrawingContext& context) override {
    const float saved = context.GetAlpha();
    context.SetAlpha(fAlpha);
    NumericFieldBlue::Draw(context);
    context.SetAlpha(saved);
  }
  float fAlpha;
};

// How far a pixel is from the bench's ground, summed over the channels.
int Distance(uint32_t a, uint32_t b) {
  return std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
}

struct Extent {
  int first = -1, last = -1, pixels = 0;
  long distance = 0;       // summed over the region
  uint32_t strongest = 0;  // the pixel farthest from the ground
};

// The columns of a region where a capture differs from the same window
// without the view (the window's own ground).
Extent TextColumns(const WindowPixels& shot, const WindowPixels& ground, int x, int y, int w, int h) {
  Extent e;
  int best = 0;
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) {
      const uint32_t p = shot.At(x + i, y + j);
      const int d = Distance(p, ground.At(x + i, y + j));
      e.distance += d;
      if (d <= 6) continue;
      if (e.first < 0) e.first = i;
      e.last = i;
      ++e.pixels;
      if (d > best) {
        best = d;
        e.strongest = p;
      }
    }
  return e;
}

class NumericFieldBlueTest : public controls_test::ControlsTest {};

TEST_F(NumericFieldBlueTest, DrawsOnlyItsTextInsideTheEdgeItsAlignmentNames) {
  struct Case {
    const char* name;
    const char16_t* text;  // null: no display rule
    int alignment;
    bool drawn;
  } cases[] = {
      {"no display rule", nullptr, 1, false},
      {"empty text", u"", 1, false},
      {"centred", u"-1000", 2, false},
      {"left", u"-1000", 1, true},
      {"right", u"1000", 3, true},
  };
  constexpr int kX = 40, kY = 30, kW = 75, kH = 13;
  for (const Case& c : cases) {
    ConsoleBench bench(-1, 160, 80, u"Blue readout");
    FixedText display(c.text ? c.text : u"");
    auto field = std::make_unique<NumericFieldBlue>();
    field->SetFrameSize(kW, kH);
    if (c.text) field->BorrowStringDisplay(&display);
    field->SetAlignment(c.alignment);
    NumericFieldBlue& placed = bench.Add(std::move(field), kX, kY);
    placed.SetVisible(false);
    bench.Show();
    const WindowPixels ground = bench.Capture(std::string("blue-ground-") + c.name);
    placed.SetVisible(true);
    const WindowPixels shot = bench.Capture(std::string("blue-") + c.name);
    ASSERT_GT(shot.Width(), 0);
    // No fill, frame or highlight: the rim of the bounds is the ground.
    for (int i = 0; i < kW; ++i) {
      EXPECT_LE(Distance(shot.At(kX + i, kY), ground.At(kX + i, kY)), 6) << c.name << " top " << i;
      EXPECT_LE(Distance(shot.At(kX + i, kY + kH - 1), ground.At(kX + i, kY + kH - 1)), 6)
          << c.name << " bottom " << i;
    }
    const Extent e = TextColumns(shot, ground, kX, kY, kW, kH);
    if (!c.drawn) {
      EXPECT_EQ(e.pixels, 0) << c.name;
      continue;
    }
    ASSERT_GT(e.pixels, 0) << c.name;
    if (c.alignment == 1) {
      // The first glyph starts at left + 2 (its side bearing may add one).
      EXPECT_GE(e.first, 2) << c.name;
      EXPECT_LE(e.first, 3) << c.name;
      EXPECT_LT(e.last, kW / 2) << c.name;
    } else {
      EXPECT_LE(e.last, kW - 3) << c.name;
      EXPECT_GE(e.last, kW - 4) << c.name;
      EXPECT_GT(e.first, kW / 2) << c.name;
    }
    // The text's core pixels are the readout colour (26, 60, 134).
    EXPECT_NEAR(Red(e.strongest), 26, 14) << c.name;
    EXPECT_NEAR(Green(e.strongest), 60, 14) << c.name;
    EXPECT_NEAR(Blue(e.strongest), 134, 14) << c.name;
  }
}

TEST_F(NumericFieldBlueTest, TheContextsAlphaScalesTheText) {
  ConsoleBench bench(-1, 200, 80, u"Blue readout alpha");
  FixedText display(u"88888");
  NumericFieldBlue* fields[2];
  const float alphas[] = {1.0f, 0.5f};
  for (int i = 0; i < 2; ++i) {
    auto field = std::make_unique<FadedBlue>(alphas[i]);
    field->SetFrameSize(75, 13);
    field->BorrowStringDisplay(&display);
    field->SetAlignment(1);
    fields[i] = &bench.Add(std::move(field), 10.0f + 90 * i, 30);
    fields[i]->SetVisible(false);
  }
  bench.Show();
  const WindowPixels ground = bench.Capture("blue-alpha-ground");
  for (NumericFieldBlue* f : fields) f->SetVisible(true);
  const WindowPixels shot = bench.Capture("blue-alpha");
  ASSERT_GT(shot.Width(), 0);
  // The same glyphs in both: the text's distance from the ground halves
  // (within rounding) under half the alpha.
  const long full = TextColumns(shot, ground, 10, 30, 75, 13).distance;
  const long half = TextColumns(shot, ground, 100, 30, 75, 13).distance;
  ASSERT_GT(full, 0);
  EXPECT_NEAR(static_cast<double>(half) / full, 0.5, 0.05);
  EXPECT_EQ(fields[1]->Text(), UString(u"88888"));
}

}  // namespace
