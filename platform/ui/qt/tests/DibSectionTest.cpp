// Raster pictures: DIB sections, bitmap resources, copies between memory
// contexts with the alpha byte's rules, the alpha blend of "msimg32.dll",
// and GDI text drawn at its top-left corner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/libloaderapi.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/icons.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/errors.h"
#include "platform/win32/muldiv.h"
#include "platform/win32/shell.h"

namespace {

// A 24-bit BMP file of w x h pixels (0xRRGGBB by row from the top), rows
// bottom-up unless topDown.
std::vector<BYTE> BmpFile(int w, int h, const std::vector<uint32_t>& rgb, bool topDown = false, int bits = 24) {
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
  put32(22, static_cast<uint32_t>(topDown ? -h : h));
  out[26] = 1;
  out[28] = static_cast<BYTE>(bits);
  for (int y = 0; y < h; ++y) {
    const int row = topDown ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgb[static_cast<size_t>(y) * w + x];
      BYTE* p = &out[54 + static_cast<size_t>(row) * stride + 3 * x];
      p[0] = static_cast<BYTE>(c);
      p[1] = static_cast<BYTE>(c >> 8);
      p[2] = static_cast<BYTE>(c >> 16);
    }
  }
  return out;
}

struct Dib {
  HBITMAP bitmap = nullptr;
  uint32_t* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  Dib(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 32, BI_RGB, static_cast<DWORD>(w * h * 4), 0, 0, 0, 0};
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Dib() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

struct Loaded {
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
  explicit Loaded(WORD id) : bitmap(LoadBitmapW(nullptr, MAKEINTRESOURCEW(id))), dc(CreateCompatibleDC(nullptr)) {
    old = SelectObject(dc, bitmap);
  }
  ~Loaded() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

class DibSectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::ui::EnsureQtWindowSystem(); }
};

TEST_F(DibSectionTest, SectionsAreZeroedAndDescribed) {
  Dib dib(5, 3);
  ASSERT_NE(dib.bitmap, nullptr);
  ASSERT_NE(dib.bits, nullptr);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(dib.bits[i], 0u);
  BITMAP description{};
  ASSERT_EQ(GetObjectW(dib.bitmap, sizeof description, &description), static_cast<int>(sizeof description));
  EXPECT_EQ(description.bmWidth, 5);
  EXPECT_EQ(description.bmHeight, 3);
  EXPECT_EQ(description.bmBitsPixel, 32);
  EXPECT_EQ(description.bmBits, dib.bits);

  // Only 32-bit BI_RGB sections with the 40-byte header.
  BITMAPINFO bad{};
  bad.bmiHeader = BITMAPINFOHEADER{40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  bad.bmiHeader.biBitCount = 32;
  bad.bmiHeader.biSize = 12;
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST_F(DibSectionTest, BitmapResourcesLoadBottomUpAndTopDownFiles) {
  const std::vector<uint32_t> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x000001};
  for (bool topDown : {false, true}) {
    const WORD id = topDown ? 30002 : 30001;
    const auto file = BmpFile(3, 2, pixels, topDown);
    ASSERT_TRUE(platform::ui::RegisterBitmapResource(id, file.data(), file.size()));
    Loaded loaded(id);
    ASSERT_NE(loaded.bitmap, nullptr);
    BITMAP description{};
    ASSERT_GT(GetObjectW(loaded.bitmap, sizeof description, &description), 0);
    EXPECT_EQ(description.bmWidth, 3);
    EXPECT_EQ(description.bmHeight, 2);
    EXPECT_EQ(description.bmBitsPixel, 24);
    // Copied into a section: the colour bytes, top row first, alpha 0 as
    // from any source without alpha of its own.
    Dib dib(3, 2);
    ASSERT_TRUE(BitBlt(dib.dc, 0, 0, 3, 2, loaded.dc, 0, 0, SRCCOPY));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dib.bits[i], pixels[static_cast<size_t>(i)]) << "pixel " << i;
  }
  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(30999)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // Files that are no 24-bit picture, or are cut short, are refused.
  auto eight = BmpFile(2, 2, {0, 0, 0, 0}, false, 8);
  EXPECT_FALSE(platform::ui::RegisterBitmapResource(30003, eight.data(), eight.size()));
  auto cut = BmpFile(4, 4, std::vector<uint32_t>(16, 0));
  EXPECT_FALSE(platform::ui::RegisterBitmapResource(30003, cut.data(), cut.size() - 1));
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(30003)), nullptr);
}

TEST_F(DibSectionTest, CopiesKeepASectionsAlphaAndMakeDeviceColourOpaque) {
  Dib a(2, 1);
  Dib b(2, 1);
  a.bits[0] = 0x80402010;
  a.bits[1] = 0x00FFFFFF;
  ASSERT_TRUE(BitBlt(b.dc, 0, 0, 2, 1, a.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(b.bits[0], 0x80402010u);
  EXPECT_EQ(b.bits[1], 0x00FFFFFFu);
  // Into a compatible bitmap and back: the colour stays, device colour has
  // no alpha.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP compatible = CreateCompatibleBitmap(memory, 2, 1);
  HGDIOBJ old = SelectObject(memory, compatible);
  ASSERT_TRUE(BitBlt(memory, 0, 0, 2, 1, a.dc, 0, 0, SRCCOPY));
  ASSERT_TRUE(BitBlt(b.dc, 0, 0, 2, 1, memory, 0, 0, SRCCOPY));
  EXPECT_EQ(b.bits[0], 0x00402010u);
  EXPECT_EQ(b.bits[1], 0x00FFFFFFu);
  SelectObject(memory, old);
  DeleteObject(compatible);
  DeleteDC(memory);
}

TEST_F(DibSectionTest, MemoryContextsClipToTheirBitmap) {
  // A 4 x 2 sheet of two 2 x 2 cells; a 2 x 2 target shows one cell when the
  // sheet is drawn at a negative offset.
  Dib sheet(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) sheet.bits[y * 4 + x] = x < 2 ? 0xFF0000FFu : 0xFFFF0000u;
  Dib cell(2, 2);
  ASSERT_TRUE(BitBlt(cell.dc, -2, 0, 4, 2, sheet.dc, 0, 0, SRCCOPY));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cell.bits[i], 0xFFFF0000u);
  // A source rectangle partly outside its bitmap copies only what is there.
  Dib target(3, 1);
  for (int i = 0; i < 3; ++i) target.bits[i] = 0x11111111u;
  ASSERT_TRUE(BitBlt(target.dc, 0, 0, 3, 1, sheet.dc, 2, 1, SRCCOPY));
  EXPECT_EQ(target.bits[0], 0xFFFF0000u);
  EXPECT_EQ(target.bits[1], 0xFFFF0000u);
  EXPECT_EQ(target.bits[2], 0x11111111u);
}

TEST_F(DibSectionTest, AlphaBlendIsPremultipliedSourceOver) {
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  struct Case {
    uint32_t source;
    uint32_t destination;
  } cases[] = {
      {0xFF102030u, 0x00C0C0C0u},  // opaque: the source
      {0x80404040u, 0x00FF8000u},  // half: src + dst x 127 / 255
      {0x00000000u, 0x00123456u},  // transparent: the destination
      {0x00808080u, 0x00A0A0A0u},  // no alpha at all: added, saturating
  };
  for (const Case& c : cases) {
    Dib src(1, 1);
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP compatible = CreateCompatibleBitmap(memory, 1, 1);
    HGDIOBJ old = SelectObject(memory, compatible);
    Dib background(1, 1);
    background.bits[0] = c.destination;
    BitBlt(memory, 0, 0, 1, 1, background.dc, 0, 0, SRCCOPY);
    src.bits[0] = c.source;
    ASSERT_TRUE(AlphaBlend(memory, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, blend));
    Dib out(1, 1);
    BitBlt(out.dc, 0, 0, 1, 1, memory, 0, 0, SRCCOPY);
    const int a = static_cast<int>(c.source >> 24);
    for (int shift = 0; shift <= 16; shift += 8) {
      const int s = static_cast<int>((c.source >> shift) & 0xFF);
      const int d = static_cast<int>((c.destination >> shift) & 0xFF);
      const int want = std::min(255, s + d * (255 - a) / 255);
      EXPECT_NEAR(static_cast<int>((out.bits[0] >> shift) & 0xFF), want, 1) << std::hex << c.source;
    }
    SelectObject(memory, old);
    DeleteObject(compatible);
    DeleteDC(memory);
  }
  Dib one(1, 1);
  Dib two(2, 2);
  SetLastError(0);
  EXPECT_FALSE(AlphaBlend(one.dc, 0, 0, 1, 1, two.dc, 0, 0, 2, 2, blend));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DibSectionTest, TheBlendComesFromTheSystemModule) {
  using Blend = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
  for (int round = 0; round < 2; ++round) {
    HMODULE module = LoadLibraryW(u"msimg32.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(reinterpret_cast<Blend>(GetProcAddress(module, "AlphaBlend")), &AlphaBlend);
    FreeLibrary(module);
    // One of the machine's own modules: a reset keeps it.
    platform::com::ResetSystemModules();
  }
}

TEST_F(DibSectionTest, TextStartsAtItsTopLeftCorner) {
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 96);
  EXPECT_EQ(MulDiv(70, 96, 720), 9);
  EXPECT_EQ(MulDiv(-70, 96, 720), -9);
  EXPECT_EQ(MulDiv(5, 1, 0), -1);
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 80, 30);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  HFONT font = CreateFontW(-MulDiv(70, 96, 720), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
  ASSERT_NE(font, nullptr);
  HGDIOBJ oldFont = SelectObject(memory, font);
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32W(memory, u"Clock", 5, &extent));
  EXPECT_GT(extent.cx, 10);
  EXPECT_GE(extent.cy, 9);
  EXPECT_LT(extent.cy, 16);
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, RGB(255, 255, 255));
  ASSERT_TRUE(TextOutW(memory, 20, 10, u"Clock", 5));
  Dib out(80, 30);
  BitBlt(out.dc, 0, 0, 80, 30, memory, 0, 0, SRCCOPY);
  int lit = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) {
      if ((out.bits[y * 80 + x] & 0xFF) < 128) continue;
      ++lit;
      EXPECT_GE(x, 20);
      EXPECT_LE(x, 20 + extent.cx + 1);
      EXPECT_GE(y, 10);
      EXPECT_LE(y, 10 + extent.cy);
    }
  EXPECT_GT(lit, 20);
  SelectObject(memory, oldFont);
  DeleteObject(font);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST_F(DibSectionTest, TheWindowsDirectory) {
  char16_t folder[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryW(folder, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(folder), u"C:\\Windows");
  EXPECT_EQ(GetWindowsDirectoryW(folder, 5), 11u);
}

}  // namespace
