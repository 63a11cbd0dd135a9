// Test support of the toolkit: a window-less host that records what a tree
// asks of it, a control that records what reaches it, a graphic context
// that records what is drawn, and the console's drawn bitmap files read
// back independently of the toolkit.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "consoles/smpte-console/BitmapCache.h"
#include "consoles/smpte-console/Control.h"
#include "consoles/smpte-console/GraphicContext.h"
#include "consoles/smpte-console/MainDevice.h"
#include "consoles/smpte-console/SmpteBitmaps.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/qt/surfaces.h"

namespace smpte_console::testing {

// Ports are real memory contexts, so controls draw as in a window.
class RecordingDevice : public MainDevice {
 public:
  RecordingDevice() : fDC(CreateCompatibleDC(nullptr)) {
    fBitmap = CreateCompatibleBitmap(fDC, 600, 400);
    fOld = SelectObject(fDC, fBitmap);
  }
  ~RecordingDevice() override {
    SelectObject(fDC, fOld);
    DeleteObject(fBitmap);
    DeleteDC(fDC);
  }
  HWND GetWindow() override { return nullptr; }
  Point GetScreenOrigin() override { return MakePoint(1000, 500); }
  void SetCursorPosition(Point client) override { cursor.push_back(client); }
  void ReleaseMouse() override { ++releases; }
  void BeginDrawing(Point origin, Size size) override {
    ++begins;
    if (depth++ == 0) passes.push_back({origin, size});
  }
  void EndDrawing() override { --depth; }
  HDC GetDrawingPort(Point origin, Size size) override {
    ports.push_back({origin, size});
    return depth > 0 ? fDC : nullptr;
  }
  void StartTimer(UINT_PTR id, UINT ms) override { started.push_back({id, ms}); }
  void StopTimer(UINT_PTR id) override { stopped.push_back(id); }
  void SetKeyFocus(Control* control) override { focus = control; }

  struct Area {
    Point origin;
    Size size;
  };
  std::vector<Point> cursor;
  int releases = 0;
  int begins = 0;
  int depth = 0;
  std::vector<Area> passes;
  std::vector<Area> ports;
  std::vector<std::pair<UINT_PTR, UINT>> started;
  std::vector<UINT_PTR> stopped;
  Control* focus = nullptr;

 private:
  HDC fDC;
  HBITMAP fBitmap;
  HGDIOBJ fOld;
};

class RecordingControl : public Control {
 public:
  using Control::Control;
  void MouseEntered() override { ++entered; }
  void MouseDown(Point local) override { downs.push_back(local); }
  void MouseUp() override { ++ups; }
  void MouseDrag(Point local, bool fromTimer) override { (fromTimer ? timerDrags : drags).push_back(local); }
  void Draw(GraphicContext&) override { ++draws; }
  int entered = 0;
  int ups = 0;
  int draws = 0;
  std::vector<Point> downs;
  std::vector<Point> drags;
  std::vector<Point> timerDrags;
};

struct DrawCall {
  enum Kind { kText, kBitmap, kPart } kind;
  uint32_t key = 0;
  Point point = 0;
  std::u16string text;
};

class RecordingContext : public GraphicContext {
 public:
  void SetFont() override { ++fonts; }
  void MeasureText(LPCWSTR text, Size* size) override {
    *size = MakeSize(textWidth, textHeight);
    measured.push_back(text);
  }
  void ShrinkFont() override { ++shrinks; }
  void DrawText(LPCWSTR text, Point point, RGBColor colour) override {
    calls.push_back({DrawCall::kText, 0, point, text});
    lastColour = colour;
  }
  void DrawBitmap(uint32_t key) override { DrawBitmap(key, 0); }
  void DrawBitmap(uint32_t key, Point point) override { calls.push_back({DrawCall::kBitmap, key, point, {}}); }
  void DrawBitmapPart(uint32_t key, Point origin, Point, Point) override {
    calls.push_back({DrawCall::kPart, key, origin, {}});
  }
  int textWidth = 30;
  int textHeight = 9;
  int fonts = 0;
  int shrinks = 0;
  std::vector<std::u16string> measured;
  std::vector<DrawCall> calls;
  RGBColor lastColour;
};

// The cache with every console bitmap, for the scope of a test.
class ConsoleBitmaps {
 public:
  ConsoleBitmaps() {
    platform::ui::EnsureQtWindowSystem();
    EXPECT_TRUE(RegisterSmpteBitmapResources());
    fCache = BitmapCache::Acquire();
    if (fCache->Count() == 0) RegisterConsoleBitmaps(*fCache);
  }
  ~ConsoleBitmaps() { BitmapCache::Release(); }
  BitmapCache& Cache() { return *fCache; }

 private:
  BitmapCache* fCache;
};

// A drawn bitmap file read with a reader of the test's own: 0xRRGGBB
// pixels, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

inline std::string BitmapFilePath(int id) { return std::string(ZARN_SMPTE_BITMAPS) + "/" + std::to_string(id) + ".bmp"; }

inline Picture ReadPicture(int id) {
  Picture picture;
  std::ifstream in(BitmapFilePath(id), std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 54) return picture;
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
  };
  picture.width = static_cast<int>(u32(18));
  picture.height = static_cast<int>(u32(22));
  const size_t offset = u32(10);
  const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~size_t{3};
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* p = &bytes[offset + (picture.height - 1 - y) * stride + 3 * x];
      picture.rgb[static_cast<size_t>(y) * picture.width + x] =
          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  return picture;
}

// One component of a masked colour drawn over a background pixel, as the
// alpha blend composes them: premultiplied colour + background x (255 - a) / 255.
inline int Composed(uint32_t colour, uint32_t mask, uint32_t background, int shift) {
  const int a = static_cast<int>((mask >> 16) & 0xFF);
  const int c = static_cast<int>((colour >> shift) & 0xFF) * a / 255;
  const int b = static_cast<int>((background >> shift) & 0xFF);
  return c + b * (255 - a) / 255;
}

}  // namespace smpte_console::testing
