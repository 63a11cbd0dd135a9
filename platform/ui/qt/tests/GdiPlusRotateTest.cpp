// Rotation of the world transform: degrees, both matrix orders, and kept
// through save and restore like the translation and scale.
#include <gtest/gtest.h>

#include "platform/ui/gdi.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"

using namespace Gdiplus;

namespace {

class GdiPlusRotateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&fToken, &input, nullptr), Ok);
    ASSERT_EQ(GdipCreateBitmapFromScan0(40, 40, 0, PixelFormat32bppPARGB, nullptr, &fBitmap), Ok);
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
  // A bar from (0, -1) to (10, 1) in world space: along +x before turning.
  void Bar(ARGB colour) {
    GpSolidFill* brush = nullptr;
    ASSERT_EQ(GdipCreateSolidFill(colour, &brush), Ok);
    EXPECT_EQ(GdipFillRectangle(fGraphics, reinterpret_cast<GpBrush*>(brush), 0, -1, 10, 2), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
  }

  ULONG_PTR fToken = 0;
  GpBitmap* fBitmap = nullptr;
  GpGraphics* fGraphics = nullptr;
};

TEST_F(GdiPlusRotateTest, PrependTurnsAboutTheTranslatedOrigin) {
  GdipTranslateWorldTransform(fGraphics, 20, 20, MatrixOrderPrepend);
  ASSERT_EQ(GdipRotateWorldTransform(fGraphics, 90, MatrixOrderPrepend), Ok);
  Bar(0xFF00FF00);
  // +x turned by 90 degrees points down the surface from (20, 20).
  EXPECT_EQ(Pixel(20, 27), 0xFF00FF00u);
  EXPECT_EQ(Pixel(27, 20), 0u);
  EXPECT_EQ(Pixel(20, 13), 0u);
}

TEST_F(GdiPlusRotateTest, AppendTurnsAboutTheSurfaceOrigin) {
  GdipTranslateWorldTransform(fGraphics, 20, 0, MatrixOrderPrepend);
  // Appended: the translated bar turns about (0, 0), (20..30, 0) -> (0, 20..30).
  ASSERT_EQ(GdipRotateWorldTransform(fGraphics, 90, MatrixOrderAppend), Ok);
  Bar(0xFFFF0000);
  EXPECT_EQ(Pixel(0, 25), 0xFFFF0000u);
  EXPECT_EQ(Pixel(25, 0), 0u);
}

TEST_F(GdiPlusRotateTest, RestoreUndoesTheTurnAndANullGraphicsIsRefused) {
  EXPECT_EQ(GdipRotateWorldTransform(nullptr, 10, MatrixOrderPrepend), InvalidParameter);
  GdipTranslateWorldTransform(fGraphics, 20, 20, MatrixOrderPrepend);
  GraphicsState state = 0;
  ASSERT_EQ(GdipSaveGraphics(fGraphics, &state), Ok);
  GdipRotateWorldTransform(fGraphics, 180, MatrixOrderPrepend);
  ASSERT_EQ(GdipRestoreGraphics(fGraphics, state), Ok);
  Bar(0xFF0000FF);
  EXPECT_EQ(Pixel(27, 20), 0xFF0000FFu);
  EXPECT_EQ(Pixel(13, 20), 0u);
}

}  // namespace
