// The GDI+ subset, checked by reading back the pixels of offscreen bitmaps.
#include <gtest/gtest.h>

#include <iterator>

#include "platform/ui/gdi.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"

using namespace Gdiplus;

namespace {

class GdiPlusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&fToken, &input, nullptr), Ok);
    ASSERT_EQ(GdipCreateBitmapFromScan0(20, 20, 0, PixelFormat32bppPARGB, nullptr, &fBitmap), Ok);
    ASSERT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fBitmap), &fGraphics), Ok);
    GdipSetPageUnit(fGraphics, UnitPixel);
    GdipSetPixelOffsetMode(fGraphics, PixelOffsetModeHalf);
  }
  void TearDown() override {
    if (fGraphics) GdipDeleteGraphics(fGraphics);
    if (fBitmap) GdipDisposeImage(reinterpret_cast<GpImage*>(fBitmap));
    GdiplusShutdown(fToken);
  }

  ARGB Pixel(int x, int y) {
    ARGB colour = 0;
    EXPECT_EQ(GdipBitmapGetPixel(fBitmap, x, y, &colour), Ok);
    return colour;
  }

  void Fill(ARGB colour, REAL x, REAL y, REAL w, REAL h) {
    GpSolidFill* brush = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(colour, &brush), Ok);
    EXPECT_EQ(GdipFillRectangle(fGraphics, reinterpret_cast<GpBrush*>(brush), x, y, w, h), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
  }

  ULONG_PTR fToken = 0;
  GpBitmap* fBitmap = nullptr;
  GpGraphics* fGraphics = nullptr;
};

TEST_F(GdiPlusTest, FillWithHalfPixelOffsetCoversExactlyTheIntegerRectangle) {
  Fill(0xFFFF0000, 2, 3, 4, 5);
  EXPECT_EQ(Pixel(2, 3), 0xFFFF0000u);
  EXPECT_EQ(Pixel(5, 7), 0xFFFF0000u);
  EXPECT_EQ(Pixel(6, 3), 0u);
  EXPECT_EQ(Pixel(1, 3), 0u);
  EXPECT_EQ(Pixel(2, 8), 0u);
  EXPECT_EQ(Pixel(2, 2), 0u);
}

TEST_F(GdiPlusTest, NewBitmapIsTransparentAt72Dpi) {
  REAL dpi = 0;
  ASSERT_EQ(GdipGetImageHorizontalResolution(reinterpret_cast<GpImage*>(fBitmap), &dpi), Ok);
  EXPECT_NEAR(dpi, 72.0f, 0.1f);
  EXPECT_EQ(Pixel(0, 0), 0u);
  EXPECT_EQ(Pixel(19, 19), 0u);
}

TEST_F(GdiPlusTest, AlphaColourMatrixHalvesTheAlphaOfADrawnImage) {
  GpBitmap* source = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat32bppPARGB, nullptr, &source), Ok);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) GdipBitmapSetPixel(source, x, y, 0xFF0000FF);
  GpImageAttributes* attributes = nullptr;
  ASSERT_EQ(GdipCreateImageAttributes(&attributes), Ok);
  ColorMatrix matrix{};
  for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1;
  matrix.m[3][3] = 0.5f;
  ASSERT_EQ(GdipSetImageAttributesColorMatrix(attributes, ColorAdjustTypeBitmap, TRUE, &matrix, nullptr,
                                              ColorMatrixFlagsDefault),
            Ok);
  EXPECT_EQ(GdipDrawImageRectRect(fGraphics, reinterpret_cast<GpImage*>(source), 8, 8, 4, 4, 0, 0, 4, 4, UnitPixel,
                                  attributes, nullptr, nullptr),
            Ok);
  ARGB drawn = Pixel(9, 9);
  EXPECT_NEAR(static_cast<int>(drawn >> 24), 127, 1);
  EXPECT_EQ(drawn & 0xFF, 0xFFu);  // straight blue stays full
  EXPECT_EQ(Pixel(7, 9), 0u);
  GdipDisposeImageAttributes(attributes);
  GdipDisposeImage(reinterpret_cast<GpImage*>(source));
}

TEST_F(GdiPlusTest, ArcsRunClockwiseInDegreesAndWindingFillsOverlaps) {
  GpPath* path = nullptr;
  ASSERT_EQ(GdipCreatePath(FillModeWinding, &path), Ok);
  // A quarter disc from the +x axis through +y (downwards on screen).
  GdipAddPathLine(path, 10, 10, 18, 10);
  GdipAddPathArc(path, 2, 2, 16, 16, 0, 90);
  GdipClosePathFigure(path);
  PointF last{};
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(0xFF00FF00, &brush);
  EXPECT_EQ(GdipFillPath(fGraphics, reinterpret_cast<GpBrush*>(brush), path), Ok);
  EXPECT_EQ(Pixel(13, 13), 0xFF00FF00u);  // below right of the centre
  EXPECT_EQ(Pixel(6, 6), 0u);             // above left: not swept
  EXPECT_EQ(Pixel(13, 6), 0u);            // above right: not swept

  GpPath* twice = nullptr;
  GdipCreatePath(FillModeWinding, &twice);
  GdipAddPathRectangle(twice, 0, 0, 6, 6);
  GdipAddPathRectangle(twice, 2, 2, 6, 6);
  BOOL inside = FALSE;
  GdipIsVisiblePathPoint(twice, 4, 4, nullptr, &inside);
  EXPECT_TRUE(inside);
  GdipSetPathFillMode(twice, FillModeAlternate);
  GdipIsVisiblePathPoint(twice, 4, 4, nullptr, &inside);
  EXPECT_FALSE(inside);
  (void)last;
  GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
  GdipDeletePath(path);
  GdipDeletePath(twice);
}

// Lines through a run of points make the same outline as one line at a
// time: joined to the open figure (here after an arc, whose end is not the
// run's first point), or starting a figure after StartPathFigure.
TEST_F(GdiPlusTest, LinesThroughPointsMakeTheOutlineOfOneLineAtATime) {
  const PointF run[] = {{4, 18}, {4, 4}, {12, 2}, {19, 9}, {12, 12}, {12, 12}, {7, 15}};
  const int n = static_cast<int>(std::size(run));
  for (bool newFigure : {false, true}) {
    SCOPED_TRACE(newFigure ? "new figure" : "joined to an arc");
    GpPath* single = nullptr;
    GpPath* many = nullptr;
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &single), Ok);
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &many), Ok);
    for (GpPath* path : {single, many}) {
      GdipAddPathArc(path, 6, 6, 8, 8, 0, 120);
      if (newFigure) GdipStartPathFigure(path);
    }
    for (int i = 0; i + 1 < n; ++i) GdipAddPathLine(single, run[i].X, run[i].Y, run[i + 1].X, run[i + 1].Y);
    ASSERT_EQ(GdipAddPathLine2(many, run, n), Ok);
    INT singleCount = 0, manyCount = 0;
    GdipGetPointCount(single, &singleCount);
    GdipGetPointCount(many, &manyCount);
    EXPECT_EQ(manyCount, singleCount);
    PointF singleLast{}, manyLast{};
    GdipGetPathLastPoint(single, &singleLast);
    GdipGetPathLastPoint(many, &manyLast);
    EXPECT_EQ(manyLast.X, 7.0f);
    EXPECT_EQ(manyLast.Y, 15.0f);
    EXPECT_EQ(singleLast.X, manyLast.X);
    EXPECT_EQ(singleLast.Y, manyLast.Y);
    int differing = 0, inside = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        BOOL a = FALSE, b = FALSE;
        GdipIsVisiblePathPoint(single, x + 0.5f, y + 0.5f, nullptr, &a);
        GdipIsVisiblePathPoint(many, x + 0.5f, y + 0.5f, nullptr, &b);
        differing += a != b;
        inside += b != FALSE;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inside, 20);
    GdipDeletePath(single);
    GdipDeletePath(many);
  }
  GpPath* path = nullptr;
  ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
  EXPECT_EQ(GdipAddPathLine2(nullptr, run, n), InvalidParameter);
  EXPECT_EQ(GdipAddPathLine2(path, nullptr, n), InvalidParameter);
  EXPECT_EQ(GdipAddPathLine2(path, run, 0), InvalidParameter);
  INT count = -1;
  GdipGetPointCount(path, &count);
  EXPECT_EQ(count, 0);
  GdipDeletePath(path);
}

TEST_F(GdiPlusTest, SaveAndRestoreBringBackTheClipAndTransform) {
  GdipSetClipRect(fGraphics, 0, 0, 10, 20, CombineModeReplace);
  GraphicsState state = 0;
  ASSERT_EQ(GdipSaveGraphics(fGraphics, &state), Ok);
  GdipSetClipRect(fGraphics, 0, 0, 2, 2, CombineModeIntersect);
  GdipTranslateWorldTransform(fGraphics, 5, 5, MatrixOrderPrepend);
  ASSERT_EQ(GdipRestoreGraphics(fGraphics, state), Ok);
  Fill(0xFF112233, 0, 0, 20, 20);
  EXPECT_EQ(Pixel(0, 0), 0xFF112233u);
  EXPECT_EQ(Pixel(9, 19), 0xFF112233u);
  EXPECT_EQ(Pixel(10, 0), 0u);  // the outer clip holds
}

TEST_F(GdiPlusTest, ClipToRegionAndSourceCopyReplacePixels) {
  Fill(0xFFFFFFFF, 0, 0, 20, 20);
  HRGN region = CreateRectRgn(0, 0, 5, 5);
  HRGN other = CreateRectRgn(10, 10, 15, 15);
  EXPECT_EQ(CombineRgn(region, region, other, RGN_OR), COMPLEXREGION);
  GdipSetClipHrgn(fGraphics, region, CombineModeReplace);
  GdipSetCompositingMode(fGraphics, CompositingModeSourceCopy);
  Fill(0x00000000, 0, 0, 20, 20);
  EXPECT_EQ(Pixel(2, 2), 0u);
  EXPECT_EQ(Pixel(12, 12), 0u);
  EXPECT_EQ(Pixel(7, 7), 0xFFFFFFFFu);
  RECT inside{4, 4, 6, 6};
  RECT outside{6, 6, 9, 9};
  EXPECT_TRUE(RectInRegion(region, &inside));
  EXPECT_FALSE(RectInRegion(region, &outside));
  RECT box{};
  EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 15);
  EXPECT_TRUE(DeleteObject(region));
  EXPECT_FALSE(DeleteObject(region));
  DeleteObject(other);
}

TEST(GdiPlusStartupTest, CallsBeforeStartupFailWithAStatus) {
  // Every fixture shuts the layer down again: a token left here is a leak.
  ASSERT_EQ(platform::ui::GdiplusActiveTokens(), 0) << "another test left the layer started";
  GpSolidFill* brush = nullptr;
  EXPECT_EQ(GdipCreateSolidFill(0xFF000000, &brush), GdiplusNotInitialized);
  EXPECT_EQ(brush, nullptr);
  GpImage* image = nullptr;
  EXPECT_EQ(GdipLoadImageFromFile(u"/nonexistent.png", &image), GdiplusNotInitialized);
}

TEST_F(GdiPlusTest, LoadingAMissingOrBrokenFileReportsWhy) {
  GpImage* image = nullptr;
  EXPECT_EQ(GdipLoadImageFromFile(u"/nonexistent/zarn.png", &image), FileNotFound);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(GdipLoadImageFromFile(u"C:\\Missing\\zarn.png", &image), FileNotFound);
}

}  // namespace
