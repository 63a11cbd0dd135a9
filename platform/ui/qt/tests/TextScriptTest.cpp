// The script layer's string calls and GDI fonts on a GDI+ bitmap's device
// context: caret edges, hit testing, drawing with a selection, clipping.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus_text.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/usp10.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 30;

// A white bitmap with a device context on it and a 14-pixel font selected.
class ScriptStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&fToken, &input, nullptr), Gdiplus::Ok);
    ASSERT_EQ(GdipCreateBitmapFromScan0(kWidth, kHeight, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &fBitmap),
              Gdiplus::Ok);
    ASSERT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fBitmap), &fGraphics), Gdiplus::Ok);
    GdipGraphicsClear(fGraphics, 0xFFFFFFFF);
    ASSERT_EQ(GdipGetDC(fGraphics, &fDC), Gdiplus::Ok);
    LOGFONTW description{};
    description.lfHeight = -14;
    description.lfWeight = FW_NORMAL;
    std::u16string face = u"DejaVu Sans";
    face.copy(description.lfFaceName, face.size());
    fFont = CreateFontIndirectW(&description);
    ASSERT_NE(fFont, nullptr);
    fOldFont = SelectObject(fDC, fFont);
    ASSERT_NE(fOldFont, HGDI_ERROR);
    SetTextColor(fDC, RGB(0, 0, 0));
    SetBkColor(fDC, RGB(255, 255, 255));
  }
  void TearDown() override {
    if (fAnalysis) ScriptStringFree(&fAnalysis);
    if (fDC) {
      SelectObject(fDC, fOldFont);
      GdipReleaseDC(fGraphics, fDC);
    }
    if (fFont) DeleteObject(fFont);
    if (fGraphics) GdipDeleteGraphics(fGraphics);
    if (fBitmap) GdipDisposeImage(reinterpret_cast<GpImage*>(fBitmap));
    Gdiplus::GdiplusShutdown(fToken);
  }

  HRESULT Analyse(const std::u16string& text) {
    if (fAnalysis) ScriptStringFree(&fAnalysis);
    int length = static_cast<int>(text.size());
    return ScriptStringAnalyse(fDC, text.c_str(), length, length * 3 / 2 + 1, -1, SSA_GLYPHS | SSA_BREAK, 10000,
                               nullptr, nullptr, nullptr, nullptr, nullptr, &fAnalysis);
  }
  int X(int cp, BOOL trailing) {
    int x = -1;
    EXPECT_EQ(ScriptStringCPtoX(fAnalysis, cp, trailing, &x), S_OK);
    return x;
  }
  // The pixel as non-premultiplied ARGB, after the context was given back.
  Gdiplus::ARGB Pixel(int x, int y) {
    Gdiplus::ARGB color = 0;
    GdipBitmapGetPixel(fBitmap, x, y, &color);
    return color;
  }
  bool IsDark(int x, int y) {
    Gdiplus::ARGB c = Pixel(x, y);
    return ((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128;
  }
  // Blue-dominated: the selection highlight.
  bool IsHighlight(int x, int y) {
    Gdiplus::ARGB c = Pixel(x, y);
    return (c & 0xFF) > 150 && ((c >> 16) & 0xFF) < 100;
  }
  // Gives the context back and ends drawing, so the pixels can be read.
  void ReleaseContext() {
    SelectObject(fDC, fOldFont);
    GdipReleaseDC(fGraphics, fDC);
    fDC = nullptr;
    GdipDeleteGraphics(fGraphics);
    fGraphics = nullptr;
  }

  ULONG_PTR fToken = 0;
  GpBitmap* fBitmap = nullptr;
  GpGraphics* fGraphics = nullptr;
  HDC fDC = nullptr;
  HFONT fFont = nullptr;
  HGDIOBJ fOldFont = nullptr;
  SCRIPT_STRING_ANALYSIS fAnalysis = nullptr;
};

TEST_F(ScriptStringTest, CaretEdgesRiseAndMeetTheTextExtent) {
  std::u16string text = u"Mixer 1 iii WWW";
  ASSERT_EQ(Analyse(text), S_OK);
  EXPECT_EQ(X(0, FALSE), 0);
  for (int cp = 0; cp < static_cast<int>(text.size()); ++cp) {
    EXPECT_GT(X(cp, TRUE), X(cp, FALSE)) << "character " << cp << " has a width";
    if (cp + 1 < static_cast<int>(text.size())) {
      EXPECT_EQ(X(cp, TRUE), X(cp + 1, FALSE));
    }
  }
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32W(fDC, text.c_str(), static_cast<int>(text.size()), &extent));
  EXPECT_NEAR(X(static_cast<int>(text.size()) - 1, TRUE), extent.cx, 1);
  EXPECT_NEAR(ScriptString_pSize(fAnalysis)->cx, extent.cx, 1);
  EXPECT_GT(X(12, TRUE) - X(12, FALSE), X(8, TRUE) - X(8, FALSE)) << "W is wider than i";
}

TEST_F(ScriptStringTest, HitTestingFindsTheCharacterAndItsHalf) {
  std::u16string text = u"WiW";
  ASSERT_EQ(Analyse(text), S_OK);
  int cp = 0, trailing = 0;
  for (int i = 0; i < 3; ++i) {
    int left = X(i, FALSE), right = X(i, TRUE);
    ASSERT_EQ(ScriptStringXtoCP(fAnalysis, left, &cp, &trailing), S_OK);
    EXPECT_EQ(cp, i);
    EXPECT_EQ(trailing, 0);
    ASSERT_EQ(ScriptStringXtoCP(fAnalysis, right - 1, &cp, &trailing), S_OK);
    EXPECT_EQ(cp, i);
    EXPECT_EQ(trailing, 1);
  }
  ASSERT_EQ(ScriptStringXtoCP(fAnalysis, -5, &cp, &trailing), S_OK);
  EXPECT_EQ(cp + trailing, 0) << "left of the text";
  EXPECT_EQ(cp, -1);
  ASSERT_EQ(ScriptStringXtoCP(fAnalysis, X(2, TRUE) + 20, &cp, &trailing), S_OK);
  EXPECT_EQ(cp, 3) << "right of the text";
  EXPECT_EQ(trailing, 0);
}

TEST_F(ScriptStringTest, RefusesWhatItCannotLayOut) {
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  const char16_t text[] = u"abc";
  EXPECT_EQ(ScriptStringAnalyse(fDC, text, 0, 4, -1, SSA_GLYPHS, 10000, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &analysis),
            E_INVALIDARG);
  EXPECT_EQ(ScriptStringAnalyse(nullptr, text, 3, 5, -1, SSA_GLYPHS, 10000, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &analysis),
            E_INVALIDARG);
  EXPECT_EQ(ScriptStringAnalyse(fDC, text, 3, 2, -1, SSA_GLYPHS, 10000, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &analysis),
            E_OUTOFMEMORY);
  EXPECT_EQ(analysis, nullptr);
  ASSERT_EQ(Analyse(u"abc"), S_OK);
  int x = 0;
  EXPECT_EQ(ScriptStringCPtoX(fAnalysis, 3, FALSE, &x), E_INVALIDARG) << "past the last character";
  EXPECT_EQ(ScriptStringCPtoX(fAnalysis, -1, FALSE, &x), E_INVALIDARG);
}

TEST_F(ScriptStringTest, ClipCutsTheStringAtTheRequiredWidth) {
  std::u16string text = u"WWWWWWWWWW";
  ASSERT_EQ(Analyse(text), S_OK);
  int oneW = X(0, TRUE);
  ScriptStringFree(&fAnalysis);
  ASSERT_EQ(ScriptStringAnalyse(fDC, text.c_str(), 10, 16, -1, SSA_GLYPHS | SSA_CLIP, oneW * 3 + 1, nullptr,
                                nullptr, nullptr, nullptr, nullptr, &fAnalysis),
            S_OK);
  EXPECT_EQ(ScriptString_pSize(fAnalysis)->cx, X(2, TRUE));
  int x = 0;
  EXPECT_EQ(ScriptStringCPtoX(fAnalysis, 3, FALSE, &x), E_INVALIDARG) << "only three characters fit";
}

TEST_F(ScriptStringTest, DrawsTextAndHighlightsOnlyTheSelection) {
  std::u16string text = u"HHHH HHHH";
  ASSERT_EQ(Analyse(text), S_OK);
  int selStart = X(5, FALSE), selEnd = X(8, TRUE);
  int firstEnd = X(3, TRUE);
  RECT clip{0, 0, kWidth, kHeight};
  ASSERT_EQ(ScriptStringOut(fAnalysis, 0, 0, ETO_CLIPPED, &clip, 5, 9, FALSE), S_OK);
  ScriptStringFree(&fAnalysis);
  ReleaseContext();
  int dark = 0, highlightInside = 0, highlightOutside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (x < firstEnd && IsDark(x, y)) ++dark;
      if (IsHighlight(x, y)) {
        // Edges fall on fractional pixels: one pixel of slack at each end.
        if (x >= selStart && x < selEnd) ++highlightInside;
        if (x < selStart - 1 || x > selEnd) ++highlightOutside;
      }
    }
  EXPECT_GT(dark, 20) << "the first word is drawn in the text colour";
  EXPECT_GT(highlightInside, 50) << "the selected word lies on the highlight";
  EXPECT_EQ(highlightOutside, 0);
}

TEST_F(ScriptStringTest, DisabledSelectionAndClipRectangle) {
  std::u16string text = u"HHHHHHHHHH";
  ASSERT_EQ(Analyse(text), S_OK);
  int half = X(4, TRUE);
  RECT clip{0, 0, half, kHeight};
  ASSERT_EQ(ScriptStringOut(fAnalysis, 0, 0, ETO_CLIPPED, &clip, 0, 10, TRUE), S_OK);
  ScriptStringFree(&fAnalysis);
  ReleaseContext();
  int darkInside = 0, outside = 0, highlight = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (IsHighlight(x, y)) ++highlight;
      if (Pixel(x, y) != 0xFFFFFFFF) {
        (x < half ? darkInside : outside)++;
      }
    }
  EXPECT_GT(darkInside, 20);
  EXPECT_EQ(outside, 0) << "nothing is drawn right of the clip";
  EXPECT_EQ(highlight, 0) << "a disabled selection is not highlighted";
}

TEST_F(ScriptStringTest, LargerFontsMeasureWider) {
  SIZE small{}, large{};
  ASSERT_TRUE(GetTextExtentPoint32W(fDC, u"Channel", 7, &small));
  LOGFONTW description{};
  description.lfHeight = -28;
  HFONT big = CreateFontIndirectW(&description);
  HGDIOBJ previous = SelectObject(fDC, big);
  EXPECT_EQ(previous, fFont);
  ASSERT_TRUE(GetTextExtentPoint32W(fDC, u"Channel", 7, &large));
  SelectObject(fDC, previous);
  EXPECT_TRUE(DeleteObject(big));
  EXPECT_NEAR(static_cast<double>(large.cx) / small.cx, 2.0, 0.2);
  EXPECT_GT(large.cy, small.cy);
}

TEST_F(ScriptStringTest, FontsAndRegionsAreDeletedThroughOneCall) {
  HRGN region = CreateRectRgn(0, 0, 10, 10);
  LOGFONTW description{};
  description.lfHeight = -10;
  HFONT font = CreateFontIndirectW(&description);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_FALSE(DeleteObject(font)) << "a deleted font is gone";
  EXPECT_TRUE(DeleteObject(region));
  EXPECT_EQ(SelectObject(fDC, font), HGDI_ERROR);
}

TEST_F(ScriptStringTest, LogFontOfAGdiPlusFontAt72Dpi) {
  GpFontFamily* family = nullptr;
  ASSERT_EQ(GdipGetGenericFontFamilySansSerif(&family), Gdiplus::Ok);
  GpFont* font = nullptr;
  ASSERT_EQ(GdipCreateFont(family, 9, Gdiplus::FontStyleItalic, Gdiplus::UnitPoint, &font), Gdiplus::Ok);
  LOGFONTW description{};
  ASSERT_EQ(GdipGetLogFontW(font, fGraphics, &description), Gdiplus::Ok);
  EXPECT_EQ(description.lfHeight, -9) << "a point is a pixel at 72 dpi";
  EXPECT_EQ(description.lfItalic, 1);
  EXPECT_EQ(description.lfWeight, FW_NORMAL);
  WCHAR name[32] = {0};
  GdipGetFamilyName(family, name, 0);
  EXPECT_EQ(std::u16string(description.lfFaceName), std::u16string(name));
  EXPECT_EQ(GdipGetLogFontW(font, nullptr, &description), Gdiplus::InvalidParameter);
  GdipDeleteFont(font);
  GdipDeleteFontFamily(family);
}

}  // namespace
