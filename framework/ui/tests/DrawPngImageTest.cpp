// The public picture drawing at an opacity of its own.
#include <QtGui/QImage>
#include <filesystem>

#include "framework/items/ResourceAccess.h"
#include "framework/ui/DrawPngImage.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "platform/win32/files.h"

namespace Orvanta {
namespace {

const char kSwatch[] = "swatch";

class DrawPngImageTest : public testing::UiTest {
 protected:
  static void SetUpTestSuite() {
    ResourceAccess::Instance().Initialize(UString(u"DrawPngImageTest"));
    ResourceAccess::Instance().SetLanguage(LanguageCode("enUS"));
    std::string folder = platform::HostPath(ResourceAccess::Instance().GetResourcesFolder().GetPath().CStr());
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/swatch.png"), "PNG"));
  }
};

TEST_F(DrawPngImageTest, ScaledIntoTheRectangleAtItsOwnAlpha) {
  testing::TestBitmap bitmap(20, 20);
  DrawingContext context;
  context.SetTarget(&bitmap.Graphics(), 1.0f);
  PngImageWin* swatch = PngImage::Get(kSwatch);
  ASSERT_EQ(swatch->GetWidth(), 4);
  DrawPngImage(context, *swatch, 2, 2, 8, 4, 1.0f);  // twice the size
  EXPECT_EQ(bitmap.Pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(9, 5), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(10, 2), 0u);
  EXPECT_EQ(bitmap.Pixel(2, 6), 0u);
  DrawPngImage(context, *swatch, 0, 10, 4, 2, 0.5f);
  EXPECT_NEAR(static_cast<int>(bitmap.Pixel(1, 10) >> 24), 127, 1);
  EXPECT_EQ(context.GetAlpha(), 1.0f);  // the context's alpha is kept
  DrawPngImage(context, *swatch, 0, 14, 4, 2, 0.0f);
  EXPECT_EQ(bitmap.Pixel(1, 14), 0u);
  DrawPngImage(context, *swatch, 10, 14, 4, 2, NAN);  // refused
  EXPECT_EQ(bitmap.Pixel(11, 14), 0u);
}

// A 30-wide tile in a 100-wide rectangle: tiles at 0, 30, 60 and 90 (the
// last cut by the clip) cover x 0 to 99 of the first row of tiles only.
TEST_F(DrawPngImageTest, TiledImageIsOneClippedRowAlongTheTopEdge) {
  {
    std::string folder = platform::HostPath(ResourceAccess::Instance().GetResourcesFolder().GetPath().CStr());
    QImage tile(30, 2, QImage::Format_ARGB32);
    tile.fill(QColor(0, 0, 255));
    ASSERT_TRUE(tile.save(QString::fromStdString(folder + "/tile30.png"), "PNG"));
  }
  testing::TestBitmap bitmap(120, 12);
  DrawingContext context;
  context.SetTarget(&bitmap.Graphics(), 1.0f);
  PngImageWin* tile = PngImage::Get("tile30");
  ASSERT_EQ(tile->GetWidth(), 30);
  context.DrawTiledImage(*tile, Rect{0, 0, 100, 10});
  for (int x = 0; x < 100; ++x) {
    EXPECT_EQ(bitmap.Pixel(x, 0), 0xFF0000FFu) << x;
    EXPECT_EQ(bitmap.Pixel(x, 1), 0xFF0000FFu) << x;
    EXPECT_EQ(bitmap.Pixel(x, 2), 0u) << x;  // one row only, nothing below it
  }
  EXPECT_EQ(bitmap.Pixel(100, 0), 0u);  // the clip holds the last tile
  EXPECT_EQ(bitmap.Pixel(110, 0), 0u);
  // The state is restored: the clip is gone afterwards.
  context.FillRect(Rect{110, 5, 5, 5}, Color{1, 0, 0, 1});
  EXPECT_EQ(bitmap.Pixel(112, 7), 0xFFFF0000u);
  // At half alpha the tiles are half covered.
  context.SetAlpha(0.5f);
  context.DrawTiledImage(*tile, Rect{0, 6, 20, 4});
  EXPECT_NEAR(static_cast<int>(bitmap.Pixel(5, 6) >> 24), 127, 1);
  EXPECT_EQ(bitmap.Pixel(20, 6), 0u);
  context.SetAlpha(1.0f);
  // A rectangle without positive size draws nothing.
  context.DrawTiledImage(*tile, Rect{0, 10, 0, 2});
  context.DrawTiledImage(*tile, Rect{0, 10, 50, -2});
  EXPECT_EQ(bitmap.Pixel(0, 10), 0u);
}

// An image that failed to load has no width: tiling it must end at once.
TEST_F(DrawPngImageTest, TiledImageWithoutWidthDrawsNothing) {
  testing::TestBitmap bitmap(20, 20);
  DrawingContext context;
  context.SetTarget(&bitmap.Graphics(), 1.0f);
  PngImageWin* missing = PngImage::Get("no-such-image");
  ASSERT_EQ(missing->GetWidth(), 0);
  context.DrawTiledImage(*missing, Rect{0, 0, 20, 20});
  EXPECT_EQ(bitmap.Pixel(0, 0), 0u);
}

}  // namespace
}  // namespace Orvanta
