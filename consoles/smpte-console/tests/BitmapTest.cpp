// Bitmaps of the cache: masks giving per-pixel alpha, the registration
// order and lookup, keys that are not there, and a digit blended over the
// display glass as the window shows it.
#include <gtest/gtest.h>

#include <vector>

#include "consoles/smpte-console/AlphaBitmap.h"
#include "consoles/smpte-console/DrawingError.h"
#include "consoles/smpte-console/MainDeviceWindow.h"
#include "consoles/smpte-console/SmpteDisplay.h"
#include "consoles/smpte-console/WinGraphicContext.h"
#include "consoles/smpte-console/tests/ToolkitTestSupport.h"
#include "platform/ui/testing/WindowPixels.h"

namespace smpte_console {
namespace {

using testing::ConsoleBitmaps;
using testing::Picture;
using testing::ReadPicture;

// A 24-bit BMP file of 0xRRGGBB pixels, top row first.
std::vector<BYTE> BmpFile(int w, int h, const std::vector<uint32_t>& rgb) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<BYTE> out(54 + static_cast<size_t>(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  out[26] = 1;
  out[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgb[static_cast<size_t>(y) * w + x];
      BYTE* p = &out[54 + static_cast<size_t>(h - 1 - y) * stride + 3 * x];
      p[0] = static_cast<BYTE>(c);
      p[1] = static_cast<BYTE>(c >> 8);
      p[2] = static_cast<BYTE>(c >> 16);
    }
  return out;
}

void Register(WORD id, int w, int h, const std::vector<uint32_t>& rgb) {
  const auto file = BmpFile(w, h, rgb);
  ASSERT_TRUE(platform::ui::RegisterBitmapResource(id, file.data(), file.size()));
}

// A memory context over a compatible bitmap, read back through a section.
class Canvas {
 public:
  Canvas(int w, int h) : fW(w), fH(h), fDC(CreateCompatibleDC(nullptr)) {
    fBitmap = CreateCompatibleBitmap(fDC, w, h);
    fOld = SelectObject(fDC, fBitmap);
  }
  ~Canvas() {
    SelectObject(fDC, fOld);
    DeleteObject(fBitmap);
    DeleteDC(fDC);
  }
  HDC DC() const { return fDC; }
  std::vector<uint32_t> Pixels() const {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, fW, fH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    BitBlt(dc, 0, 0, fW, fH, fDC, 0, 0, SRCCOPY);
    const auto* p = static_cast<const uint32_t*>(bits);
    std::vector<uint32_t> out(p, p + static_cast<size_t>(fW) * fH);
    for (auto& v : out) v &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    return out;
  }

 private:
  int fW, fH;
  HDC fDC;
  HBITMAP fBitmap;
  HGDIOBJ fOld;
};

class BitmapTest : public ::testing::Test {
 protected:
  ConsoleBitmaps bitmaps;
};

TEST_F(BitmapTest, AMaskGivesAlphaFromItsRedByteAndPremultipliesTheColour) {
  Register(31001, 2, 2, {0xFF8040, 0x204060, 0xFFFFFF, 0x80FF00});
  // Green and blue of the mask differ from red: only red counts.
  Register(31002, 2, 2, {0x00FFFF, 0x80FF00, 0xFF0000, 0x40FFFF});
  AlphaBitmap bitmap(31001, 31002);
  EXPECT_EQ(bitmap.Key(), (31002u << 16) | 31001u);
  Canvas canvas(1, 1);
  bitmap.Load(canvas.DC());
  ASSERT_NE(bitmap.Pixels(), nullptr);
  const uint32_t colours[] = {0xFF8040, 0x204060, 0xFFFFFF, 0x80FF00};
  const uint32_t alphas[] = {0x00, 0x80, 0xFF, 0x40};
  for (int i = 0; i < 4; ++i) {
    const uint32_t a = alphas[i];
    uint32_t want = a << 24;
    for (int shift = 0; shift <= 16; shift += 8) want |= (((colours[i] >> shift) & 0xFF) * a / 255) << shift;
    EXPECT_EQ(bitmap.Pixels()[i], want) << "pixel " << i;
  }
}

TEST_F(BitmapTest, AMaskOfAnotherSizeLeavesThePictureWithoutAlpha) {
  Register(31003, 2, 1, {0x112233, 0x445566});
  Register(31004, 3, 1, {0xFF0000, 0xFF0000, 0xFF0000});
  AlphaBitmap bitmap(31003, 31004);
  Canvas canvas(1, 1);
  bitmap.Load(canvas.DC());
  EXPECT_EQ(bitmap.Pixels()[0], 0x00112233u);
  EXPECT_EQ(bitmap.Pixels()[1], 0x00445566u);
}

TEST_F(BitmapTest, AMissingResourceIsADrawingFailure) {
  AlphaBitmap bitmap(31999, 0);
  Canvas canvas(1, 1);
  EXPECT_THROW(bitmap.Load(canvas.DC()), DrawingError);
}

TEST_F(BitmapTest, TheSameBitmapTwiceKeepsBothAndFindGivesTheFirst) {
  BitmapCache& cache = bitmaps.Cache();
  const size_t before = cache.Count();
  // The console's own registration: 20 digits, two separators, eight plain.
  EXPECT_EQ(before, 30u);
  EXPECT_EQ(cache.At(0)->Key(), (10049u << 16) | 10046u);
  EXPECT_EQ(cache.At(29)->Key(), 10061u);
  cache.Add(10045, 0);
  ASSERT_EQ(cache.Count(), before + 1);
  AlphaBitmap* first = cache.Find(10045);
  EXPECT_EQ(first->Key(), 10045u);
  EXPECT_NE(first, cache.At(before));
  EXPECT_EQ(first, cache.At(27));
  EXPECT_EQ(cache.Find(12345), nullptr);
}

TEST_F(BitmapTest, AKeyNotInTheCacheDrawsNothing) {
  Canvas canvas(30, 20);
  RECT all{0, 0, 30, 20};
  HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
  FillRect(canvas.DC(), &all, brush);
  DeleteObject(brush);
  const auto before = canvas.Pixels();
  {
    WinGraphicContext context(canvas.DC());
    context.DrawBitmap(0x7777);
    context.DrawBitmap((10049u << 16) | 10040u, MakePoint(2, 2));  // a pair never registered
  }
  EXPECT_EQ(canvas.Pixels(), before);
  {
    WinGraphicContext context(canvas.DC());
    context.DrawBitmap(10045, MakePoint(0, 0));
  }
  EXPECT_NE(canvas.Pixels(), before);
}

TEST_F(BitmapTest, ADigitOverTheGlassIsTheSourcePlusTheGlassTimesItsRemainder) {
  MainDeviceWindow window(u"Digits", 228, 50);
  SmpteDisplay display(nullptr);
  display.SetLocation(MakePoint(0, 0));
  display.SetTime(8 * 3600 * 25 + 7, 2500);  // 08:00:00:07
  window.SetRoot(&display);
  window.Show();
  const auto shot = platform::ui::testing::WindowPixels::Capture(window.GetWindow(), "smpte-digits");
  ASSERT_EQ(shot.Width(), 228);
  const Picture glass = ReadPicture(10048);
  const Picture colour = ReadPicture(10046);
  const Picture eight = ReadPicture(10049 + 8);
  const Picture seven = ReadPicture(10049 + 7);
  ASSERT_EQ(glass.width, 228);
  ASSERT_EQ(eight.width, 19);
  int lit = 0;
  // The hours' units digit 8 at (36, 16) and the frames' 7 at (185, 16).
  for (auto [x0, mask] : {std::pair{36, &eight}, std::pair{185, &seven}})
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 19; ++x) {
        const uint32_t got = shot.At(x0 + x, 16 + y);
        const uint32_t m = mask->At(x, y);
        if (((m >> 16) & 0xFF) == 255) ++lit;
        for (int shift = 0; shift <= 16; shift += 8) {
          const int want = testing::Composed(colour.At(x, y), m, glass.At(x0 + x, 16 + y), shift);
          ASSERT_NEAR(static_cast<int>((got >> shift) & 0xFF), want, 1) << x0 + x << "," << 16 + y;
        }
      }
  EXPECT_GT(lit, 60);
  window.SetRoot(nullptr);
}

}  // namespace
}  // namespace smpte_console
