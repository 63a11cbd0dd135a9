// The three classes as a client of the video library's module reaches them:
// this program links the module (and exports the platform layer to it, as
// every video client does), compresses a picture, decompresses the frame
// and renders it onto a GDI+ bitmap, all through the module's code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/Geometry.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "video/codec/Compressor.h"
#include "video/codec/Decompressor.h"
#include "video/codec/Renderer.h"
#include "video/lib/FireWireVideoFormat.h"

namespace {

constexpr int kWidth = 720, kLines = 480;

uint8_t Level(int x) { return static_cast<uint8_t>(x < kWidth / 2 ? 200 : 40); }

TEST(ModuleClasses, ACompressedPictureComesBackThroughDecompressorAndRenderer) {
  const VideoFormat dv(std::make_unique<FireWireVideoFormat>(FourCC("dvc "), 0x024));
  ASSERT_EQ(dv.BytesPerFrame(), 120000u);
  // Left half light grey, right half dark grey, as 32-bit pixels.
  std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kLines * 4);
  for (int y = 0; y < kLines; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &picture[(static_cast<size_t>(y) * kWidth + x) * 4];
      p[0] = p[1] = p[2] = Level(x);
      p[3] = 255;
    }
  std::vector<uint8_t> frame(dv.BytesPerFrame(), 0);
  Orvanta::Compressor compressor;
  compressor.SetFormat(dv, 0);
  compressor.CompressFrame(frame.data(), picture.data(), kWidth * 4);
  ASSERT_NE(frame, std::vector<uint8_t>(frame.size(), 0));

  std::vector<uint8_t> decoded(picture.size(), 0);
  Orvanta::Decompressor decompressor;
  decompressor.SetFormat(dv, 0);
  decompressor.DecompressFrame(decoded.data(), kWidth * 4, frame.data());
  for (int y : {0, 200, 479})
    for (int x : {10, 300, 420, 710}) {
      const uint8_t* p = &decoded[(static_cast<size_t>(y) * kWidth + x) * 4];
      EXPECT_NEAR(p[1], Level(x), 3) << x << "," << y;
      EXPECT_EQ(p[3], 255);
    }

  Orvanta::UsesGdiPlus gdiPlus;
  GpBitmap* target = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(kWidth, kLines, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &target),
            Gdiplus::Ok);
  Orvanta::GdiPlusGraphics graphics;
  ASSERT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(target), &graphics.handle), Gdiplus::Ok);
  Orvanta::DrawingContext context;
  context.SetTarget(&graphics, 1.0f);
  Orvanta::Renderer renderer;
  renderer.SetCompressionFormat(dv);
  renderer.Draw(context, Orvanta::Rect{0, 0, kWidth, kLines}, Orvanta::Rect{0, 0, kWidth, kLines}, frame.data());
  EXPECT_EQ(graphics.status, Gdiplus::Ok);
  for (int x : {10, 710}) {
    ARGB colour = 0;
    ASSERT_EQ(GdipBitmapGetPixel(target, x, 100, &colour), Gdiplus::Ok);
    EXPECT_EQ(colour >> 24, 255u);
    EXPECT_NEAR(static_cast<int>(colour & 0xFF), decoded[(100 * kWidth + x) * 4], 1) << x;
  }
  context.SetTarget(nullptr, 1.0f);
  GdipDeleteGraphics(graphics.handle);
  GdipDisposeImage(reinterpret_cast<GpImage*>(target));
}

}  // namespace
