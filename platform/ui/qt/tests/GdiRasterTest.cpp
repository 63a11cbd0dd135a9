// DIBs stretched and copied onto device contexts, and lines of solid pens:
// onto a DIB section in a memory context (its pixels read back as written)
// and onto a shown window (read back from its screenshot).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/gdi_raster.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu,
                   kBlack = 0xFF000000u;

// A DIB section of w x h selected into a memory context.
struct Target {
  HBITMAP bitmap = nullptr;
  uint32_t* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  int width;
  Target(int w, int h) : width(w) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 32, BI_RGB, static_cast<DWORD>(w * h * 4), 0, 0, 0, 0};
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Target() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // Opaque colour at a point, rows from the top.
  uint32_t At(int x, int y) const { return bits[y * width + x] | 0xFF000000u; }
};

// A w x h 32-bit DIB, bottom-up (positive height): `rows` top row first,
// each one colour.
struct Picture {
  BITMAPINFO info{};
  std::vector<uint32_t> pixels;
  Picture(int w, const std::vector<uint32_t>& rows) {
    const int h = static_cast<int>(rows.size());
    info.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    for (int memoryRow = 0; memoryRow < h; ++memoryRow)
      for (int x = 0; x < w; ++x) pixels.push_back(rows[h - 1 - memoryRow] & 0x00FFFFFFu);
  }
};

}  // namespace

TEST(GdiRasterTest, ABottomUpDibIsStretchedFromItsLowerLeftCorner) {
  Target target(8, 4);
  const Picture picture(4, {kBlue, kGreen, kRed});  // red at the bottom
  EXPECT_EQ(SetStretchBltMode(target.dc, COLORONCOLOR), BLACKONWHITE);
  // The whole picture onto the whole target: 3 rows into 4.
  EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 8, 4, 0, 0, 4, 3, picture.pixels.data(), &picture.info, DIB_RGB_COLORS,
                          SRCCOPY),
            3);
  EXPECT_EQ(target.At(0, 0), kBlue);
  EXPECT_EQ(target.At(7, 3), kRed);
  // Source row 0 is the bottom one.
  EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 8, 4, 0, 0, 4, 1, picture.pixels.data(), &picture.info, DIB_RGB_COLORS,
                          SRCCOPY),
            1);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(target.At(3, y), kRed) << y;
  EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 8, 4, 0, 2, 4, 1, picture.pixels.data(), &picture.info, DIB_RGB_COLORS,
                          SRCCOPY),
            1);
  EXPECT_EQ(target.At(3, 2), kBlue) << "row 2 from the bottom is the top";
  EXPECT_EQ(SetStretchBltMode(target.dc, HALFTONE), COLORONCOLOR);
  // What the picture cannot be: another depth, another operation.
  BITMAPINFO other = picture.info;
  other.bmiHeader.biBitCount = 24;
  EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 8, 4, 0, 0, 4, 3, picture.pixels.data(), &other, DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 8, 4, 0, 0, 4, 3, picture.pixels.data(), &picture.info, DIB_RGB_COLORS,
                          0x00EE0086),
            0);
  POINT origin{5, 5};
  EXPECT_TRUE(SetBrushOrgEx(target.dc, 0, 0, &origin));
  EXPECT_EQ(origin.x, 0);
}

TEST(GdiRasterTest, ADibIsCopiedUnscaledAtItsPlace) {
  Target target(6, 6);
  const Picture picture(2, {kGreen, kRed});
  EXPECT_EQ(SetDIBitsToDevice(target.dc, 3, 1, 2, 2, 0, 0, 0, 2, picture.pixels.data(), &picture.info, DIB_RGB_COLORS),
            2);
  EXPECT_EQ(target.At(3, 1), kGreen);
  EXPECT_EQ(target.At(4, 2), kRed);
  EXPECT_NE(target.At(2, 1), kGreen) << "nothing beside it";
  EXPECT_NE(target.At(5, 2), kRed);
}

TEST(GdiRasterTest, LinesOfAPenLeaveTheirLastPointOut) {
  Target target(10, 10);
  const LOGPEN white{PS_SOLID, {1, 0}, RGB(255, 255, 255)};
  HPEN pen = CreatePenIndirect(&white);
  ASSERT_NE(pen, nullptr);
  const LOGPEN dashed{1, {1, 0}, 0};
  EXPECT_EQ(CreatePenIndirect(&dashed), nullptr);
  HGDIOBJ first = SelectObject(target.dc, pen);
  ASSERT_NE(first, HGDI_ERROR);
  const POINT outline[5] = {{1, 1}, {8, 1}, {8, 8}, {1, 8}, {1, 1}};
  EXPECT_TRUE(Polyline(target.dc, outline, 5));
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(target.At(i, 1), kWhite) << i;
    EXPECT_EQ(target.At(8, i), kWhite) << i;
    EXPECT_EQ(target.At(1, i), kWhite) << i;
  }
  EXPECT_EQ(target.At(4, 4), kBlack) << "the inside stays";
  EXPECT_TRUE(MoveToEx(target.dc, 3, 3, nullptr));
  EXPECT_TRUE(LineTo(target.dc, 6, 3));
  EXPECT_EQ(target.At(5, 3), kWhite);
  EXPECT_EQ(target.At(6, 3), kBlack) << "the end point is not drawn";
  POINT at{};
  EXPECT_TRUE(MoveToEx(target.dc, 0, 0, &at));
  EXPECT_EQ(at.x, 6);
  EXPECT_FALSE(DeleteObject(pen)) << "still selected";
  EXPECT_EQ(SelectObject(target.dc, first), pen);
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiRasterTest, AStretchedDibShowsInAWindow) {
  platform::ui::EnsureQtWindowSystem();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  windowClass.lpszClassName = u"ZarnRasterWindow";
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, u"ZarnRasterWindow", u"Raster", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 240,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT client{};
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  const Picture picture(2, {kBlue, kRed});
  SetStretchBltMode(dc, HALFTONE);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, 2, 2, picture.pixels.data(), &picture.info,
                          DIB_RGB_COLORS, SRCCOPY),
            2);
  ReleaseDC(window, dc);
  const auto shown = platform::ui::testing::WindowPixels::Capture(window, "raster");
  ASSERT_GT(shown.Width(), 0);
  EXPECT_EQ(shown.At(client.right / 2, 10) | 0xFF000000u, kBlue);
  EXPECT_EQ(shown.At(client.right / 2, client.bottom - 10) | 0xFF000000u, kRed);
  DestroyWindow(window);
}
