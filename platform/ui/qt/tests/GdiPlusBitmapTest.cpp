// The GDI+ bitmap over the caller's pixels and Graphics::DrawImage: a
// pixel written into the buffer after the bitmap was made is what the next
// draw shows, a failing draw leaves its status without throwing, and the
// recording keeps each call's rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ui/qt/gdiplus_classes.h"

using namespace Gdiplus;

namespace {

class GdiPlusBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStartupInput input;
    ASSERT_EQ(GdiplusStartup(&fToken, &input, nullptr), Ok);
    ASSERT_EQ(GdipCreateBitmapFromScan0(8, 8, 0, PixelFormat32bppPARGB, nullptr, &fTarget), Ok);
    ASSERT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fTarget), &fGraphics), Ok);
  }
  void TearDown() override {
    GdipDeleteGraphics(fGraphics);
    GdipDisposeImage(reinterpret_cast<GpImage*>(fTarget));
    GdiplusShutdown(fToken);
  }
  ARGB Pixel(int x, int y) {
    ARGB colour = 0;
    EXPECT_EQ(GdipBitmapGetPixel(fTarget, x, y, &colour), Ok);
    return colour;
  }
  ULONG_PTR fToken = 0;
  GpBitmap* fTarget = nullptr;
  GpGraphics* fGraphics = nullptr;
};

TEST_F(GdiPlusBitmapTest, DrawsWhatTheBufferHoldsNow) {
  std::vector<uint8_t> pixels(4 * 4 * 4, 0);
  Bitmap bitmap(4, 4, 16, PixelFormat32bppPARGB, pixels.data());
  ASSERT_EQ(bitmap.GetLastStatus(), Ok);
  EXPECT_EQ(bitmap.GetWidth(), 4u);
  // Written after construction: blue, green, red, alpha.
  const uint8_t red[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255};
  std::memcpy(pixels.data() + 4 * (1 * 4 + 2), red, 4);
  std::memcpy(pixels.data() + 4 * (3 * 4 + 0), green, 4);
  Graphics graphics(fGraphics);
  EXPECT_EQ(graphics.DrawImage(&bitmap, Rect{0, 0, 4, 4}, 0, 0, 4, 4, UnitPixel), Ok);
  EXPECT_EQ(Pixel(2, 1), 0xFFFF0000u);
  EXPECT_EQ(Pixel(0, 3), 0xFF00FF00u);
  // A second write shows in the next draw, now at twice the size.
  for (int i = 0; i < 16; ++i) std::memcpy(pixels.data() + 4 * i, green, 4);
  EXPECT_EQ(graphics.DrawImage(&bitmap, Rect{0, 0, 8, 8}, 0, 0, 4, 4, UnitPixel), Ok);
  EXPECT_EQ(Pixel(4, 2), 0xFF00FF00u);
  EXPECT_EQ(Pixel(7, 7), 0xFF00FF00u);
  EXPECT_EQ(graphics.GetLastStatus(), Ok);
}

TEST_F(GdiPlusBitmapTest, FailingDrawLeavesItsStatusAndIsRecorded) {
  std::vector<uint8_t> pixels(16 * 4, 0);
  Bitmap bitmap(4, 4, 16, PixelFormat32bppPARGB, pixels.data());
  Graphics graphics(fGraphics);
  platform::ui::StartRecordingDrawImage();
  EXPECT_EQ(graphics.DrawImage(&bitmap, Rect{1, 2, 3, 4}, 0, 1, 2, 3, UnitPixel), Ok);
  EXPECT_EQ(graphics.DrawImage(&bitmap, Rect{0, 0, 4, 4}, 0, 0, 4, 4, UnitInch), InvalidParameter);
  EXPECT_EQ(graphics.DrawImage(nullptr, Rect{0, 0, 4, 4}, 0, 0, 4, 4, UnitPixel), InvalidParameter);
  const auto calls = platform::ui::StopRecordingDrawImage();
  EXPECT_EQ(graphics.GetLastStatus(), InvalidParameter);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].destination.X, 1);
  EXPECT_EQ(calls[0].destination.Height, 4);
  EXPECT_EQ(calls[0].source.Y, 1);
  EXPECT_EQ(calls[0].source.Width, 2);
  EXPECT_EQ(calls[0].source.Height, 3);
  EXPECT_EQ(calls[1].status, InvalidParameter);
  // Not recording: nothing kept.
  graphics.DrawImage(&bitmap, Rect{0, 0, 4, 4}, 0, 0, 4, 4, UnitPixel);
  platform::ui::StartRecordingDrawImage();
  EXPECT_TRUE(platform::ui::StopRecordingDrawImage().empty());
}

TEST_F(GdiPlusBitmapTest, StraightAlphaAndMissingPixelsStillCopy) {
  // Non-premultiplied pixels are converted into a bitmap of its own.
  std::vector<uint8_t> pixels(16 * 4, 0);
  const uint8_t half[4] = {0, 0, 255, 128};
  std::memcpy(pixels.data(), half, 4);
  Bitmap bitmap(4, 4, 16, PixelFormat32bppARGB, pixels.data());
  ASSERT_EQ(bitmap.GetLastStatus(), Ok);
  pixels[0] = 255;  // not seen: the bitmap holds its copy
  ARGB colour = 0;
  ASSERT_EQ(GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(bitmap.Native()), 0, 0, &colour), Ok);
  EXPECT_EQ(colour >> 24, 128u);
  EXPECT_EQ(colour & 0xFF, 0u);
  Bitmap bad(0, 4, 16, PixelFormat32bppPARGB, pixels.data());
  EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
}

}  // namespace
