// Shared pieces of the view, window and drawing tests: GDI+ started for the
// test, the window system attached, pixels read back from bitmaps, and a
// recording text layout.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/TextLayout.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"

namespace Orvanta::testing {

// A bitmap with a graphics configured as view back buffers are.
class TestBitmap {
 public:
  TestBitmap(int width, int height) {
    GdipCreateBitmapFromScan0(width, height, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &fBitmap);
    GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fBitmap), &fGraphics.handle);
    GdipSetPageUnit(fGraphics.handle, Gdiplus::UnitPixel);
    GdipSetSmoothingMode(fGraphics.handle, Gdiplus::SmoothingModeAntiAlias);
    GdipSetPixelOffsetMode(fGraphics.handle, Gdiplus::PixelOffsetModeHalf);
  }
  ~TestBitmap() {
    if (fGraphics.handle) GdipDeleteGraphics(fGraphics.handle);
    if (fBitmap) GdipDisposeImage(reinterpret_cast<GpImage*>(fBitmap));
  }
  TestBitmap(const TestBitmap&) = delete;
  TestBitmap& operator=(const TestBitmap&) = delete;

  GdiPlusGraphics& Graphics() { return fGraphics; }
  uint32_t Pixel(int x, int y) const { return PixelOf(fBitmap, x, y); }

  static uint32_t PixelOf(GpBitmap* bitmap, int x, int y) {
    ARGB colour = 0;
    EXPECT_EQ(GdipBitmapGetPixel(bitmap, x, y, &colour), Gdiplus::Ok) << x << "," << y;
    return colour;
  }

 private:
  GpBitmap* fBitmap = nullptr;
  GdiPlusGraphics fGraphics;
};

// A text layout that records what the drawing context asks of it.
class RecordingLayout : public TextLayout {
 public:
  static std::vector<RecordingLayout*>& All() {
    static std::vector<RecordingLayout*> all;
    return all;
  }
  static TextLayout* Make() {
    auto* layout = new RecordingLayout;
    All().push_back(layout);
    return layout;
  }
  ~RecordingLayout() override { std::erase(All(), this); }

  void SetText(const UString& text) override { fText = text; }
  UString GetText() override { return fText; }
  void SetFont(int number, int size) override {
    fFontNumber = number;
    fFontSize = size;
  }
  void SetColor(const Color& colour) override {
    fColour = colour;
    ++fColourSets;
  }
  void SetWidth(float) override {}
  void SetTruncation(int) override {}
  void SetAlignment(int mode) override { fAlignment = mode; }
  void SetWraps(bool wraps) override { fWraps = wraps; }
  float GetAscent() override { return 8; }
  float GetDescent() override { return 2; }
  float MeasureWidth() override { return 6.0f * static_cast<float>(fText.size()); }
  float MeasureHeight() override { return 10; }
  float GetLineHeight() override { return 10; }
  Color GetColor() override { return fColour; }
  void DrawAt(GdiPlusGraphics&, const Point& at) override { fDrawnAt.push_back(Rect{at.x, at.y, 0, 0}); }
  void DrawInRect(GdiPlusGraphics&, const Rect& rect) override { fDrawnAt.push_back(rect); }

  UString fText;
  int fFontNumber = -1;
  int fFontSize = -1;
  Color fColour;
  int fColourSets = 0;
  int fAlignment = 0;
  bool fWraps = true;
  std::vector<Rect> fDrawnAt;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    SetTextLayoutFactory(&RecordingLayout::Make);
  }
  void TearDown() override {
    SetTextLayoutFactory(nullptr);
    platform::ui::SetMonitorsForTesting(nullptr, 0);
  }
  // Delivers what is queued (paints included).
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  UsesGdiPlus fGdiPlus;
};

}  // namespace Orvanta::testing
