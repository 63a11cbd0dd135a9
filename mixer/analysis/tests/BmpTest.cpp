// The pixel bitmap and colour maps, with drawing checked on the pixels of
// an offscreen target.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "mixer/analysis/Bmp.h"
#include "mixer/analysis/ColorMap.h"

namespace analysis {
namespace {

class BmpTest : public Orvanta::testing::UiTest {};

std::vector<uint8_t> PixelAt(const Bmp& b, int x, int y) {
  const uint8_t* p = b.Pixels() + (x + y * b.Width()) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(BmpTest, FillAndSetPixelFollowTheByteOrderAndAlphaRule) {
  Bmp b(5, 3, 0);
  ASSERT_NE(b.Pixels(), nullptr);
  b.Fill(Orvanta::Color{1.0f, 0.5f, 0.0f, 1.0f});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(PixelAt(b, x, y), (std::vector<uint8_t>{0, 127, 255, 255}));
  b.Fill(Orvanta::Color{0.2f, 0.4f, 0.6f, 0.5f});
  EXPECT_EQ(PixelAt(b, 4, 2), (std::vector<uint8_t>{153, 102, 51, 127}));
  b.SetPixel(1, 1, 10, 20, 30, 127);  // equal alpha: kept
  EXPECT_EQ(PixelAt(b, 1, 1), (std::vector<uint8_t>{153, 102, 51, 127}));
  b.SetPixel(1, 1, 10, 20, 30, 128);
  EXPECT_EQ(PixelAt(b, 1, 1), (std::vector<uint8_t>{30, 20, 10, 128}));
  b.SetPixel(1, 1, 99, 99, 99, 40);  // less opaque: kept
  EXPECT_EQ(PixelAt(b, 1, 1), (std::vector<uint8_t>{30, 20, 10, 128}));
  b.SetPixel(5, 0, 1, 1, 1, 255);  // outside: ignored
  b.SetPixel(0, 3, 1, 1, 1, 255);
  EXPECT_EQ(PixelAt(b, 4, 0), (std::vector<uint8_t>{153, 102, 51, 127}));

  Bmp empty(0, 10, 0);
  EXPECT_EQ(empty.Pixels(), nullptr);
  EXPECT_EQ(empty.Bitmap(), nullptr);
  empty.Fill(Orvanta::Color{1, 1, 1, 1});
  empty.SetPixel(0, 0, 1, 1, 1, 255);
}

TEST_F(BmpTest, DrawReadsBackTheSamePixelsAndRecordsTheAlpha) {
  Bmp b(4, 4, 0);
  b.Fill(Orvanta::Color{0, 0, 1, 1});
  // The plots write the buffer directly: red at the origin, green at (3, 3).
  const uint8_t red[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255};
  std::memcpy(b.Pixels(), red, 4);
  std::memcpy(b.Pixels() + (3 + 3 * 4) * 4, green, 4);
  Orvanta::testing::TestBitmap target(8, 8);
  Orvanta::DrawingContext context;
  context.SetTarget(&target.Graphics(), 1.0f);
  b.Draw(context, Orvanta::Rect{0, 0, 4, 4}, Orvanta::Rect{2, 2, 4, 4});
  EXPECT_EQ(target.Pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(target.Pixel(3, 2), 0xFF0000FFu);
  EXPECT_EQ(target.Pixel(5, 5), 0xFF00FF00u);
  EXPECT_EQ(target.Pixel(1, 1), 0u) << "outside the destination";
  EXPECT_EQ(target.Graphics().status, Gdiplus::Ok);
  // At half the context's alpha the bitmap is drawn half transparent.
  Orvanta::testing::TestBitmap faded(4, 4);
  context.SetTarget(&faded.Graphics(), 0.5f);
  b.Draw(context, Orvanta::Rect{0, 0, 4, 4}, Orvanta::Rect{0, 0, 4, 4});
  const uint32_t pixel = faded.Pixel(1, 1);
  EXPECT_NEAR(static_cast<int>(pixel >> 24), 127, 2);
  EXPECT_EQ(pixel & 0xFF, 0xFFu);
  context.SetTarget(nullptr, 1.0f);
}

TEST(ColorMapTest, JetRampsInFloatAndByteForms) {
  JetColorMap4 jet4;
  uint8_t r, g, b, a;
  jet4.ColorAtBytes(0.5f, r, g, b, a);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{0, 255, 255, 255}));
  jet4.ColorAtBytes(0.125f, r, g, b, a);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{0, 0, 127, 255}));
  jet4.ColorAtBytes(0.9f, r, g, b, a);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{255, 102, 0, 255}));
  const Orvanta::Color c4 = jet4.ColorAt(0.625f);
  EXPECT_FLOAT_EQ(c4.r, 0.5f);
  EXPECT_FLOAT_EQ(c4.g, 1.0f);
  EXPECT_FLOAT_EQ(c4.b, 0.5f);

  JetColorMap5 jet5;
  jet5.ColorAtBytes(0.1f, r, g, b, a);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{0, 0, 127, 127}));
  const Orvanta::Color c5 = jet5.ColorAt(0.1f);
  EXPECT_NEAR(c5.b, 0.5f, 1e-6f);
  EXPECT_NEAR(c5.a, 0.5f, 1e-6f);
  // The three forms agree along the whole ramp.
  for (float v = 0.0f; v < 1.0f; v += 0.01f) {
    for (const ColorMap* map : {static_cast<const ColorMap*>(&jet4), static_cast<const ColorMap*>(&jet5)}) {
      float fr, fg, fb, fa;
      map->ColorAtFloats(v, fr, fg, fb, fa);
      const Orvanta::Color c = map->ColorAt(v);
      map->ColorAtBytes(v, r, g, b, a);
      EXPECT_NEAR(fr, c.r, 1e-5f) << v;
      EXPECT_NEAR(fg, c.g, 1e-5f) << v;
      EXPECT_NEAR(fb, c.b, 1e-5f) << v;
      EXPECT_NEAR(fa, c.a, 1e-5f) << v;
      EXPECT_NEAR(r, c.r * 255, 1.01) << v;
      EXPECT_NEAR(g, c.g * 255, 1.01) << v;
      EXPECT_NEAR(b, c.b * 255, 1.01) << v;
      EXPECT_NEAR(a, c.a * 255, 1.01) << v;
    }
  }
  SimpleColorMap white(1, 1, 1);
  white.ColorAtBytes(0.5f, r, g, b, a);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{255, 255, 255, 127}));
  EXPECT_EQ(white.ColorAt(0.25f).a, 0.25f);
}

}  // namespace
}  // namespace analysis
