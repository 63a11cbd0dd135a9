// A GDI+ bitmap target of a given size for the Renderer to draw into, with
// its pixels read back.
#pragma once

#include <gtest/gtest.h>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "platform/ui/qt/gdiplus_classes.h"

namespace classtest {

constexpr ARGB kBlue = 0xFF0000FF;

class RendererTargetTest : public ::testing::Test {
 protected:
  void MakeTarget(int width, int height) {
    DropTarget();
    ASSERT_EQ(GdipCreateBitmapFromScan0(width, height, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &fTarget),
              Gdiplus::Ok);
    ASSERT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fTarget), &fGraphics.handle), Gdiplus::Ok);
    Clear();
    fContext.SetTarget(&fGraphics, 1.0f);
  }
  void Clear() { GdipGraphicsClear(fGraphics.handle, kBlue); }
  void DropTarget() {
    fContext.SetTarget(nullptr, 1.0f);
    if (fGraphics.handle) GdipDeleteGraphics(fGraphics.handle);
    if (fTarget) GdipDisposeImage(reinterpret_cast<GpImage*>(fTarget));
    fGraphics.handle = nullptr;
    fTarget = nullptr;
  }
  void TearDown() override { DropTarget(); }
  ARGB Pixel(int x, int y) {
    ARGB colour = 0;
    EXPECT_EQ(GdipBitmapGetPixel(fTarget, x, y, &colour), Gdiplus::Ok);
    return colour;
  }

  Orvanta::UsesGdiPlus fGdiPlus;
  GpBitmap* fTarget = nullptr;
  Orvanta::GdiPlusGraphics fGraphics;
  Orvanta::DrawingContext fContext;
};

}  // namespace classtest
