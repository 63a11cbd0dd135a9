// GDI+ strings on a bitmap: alignment, line alignment, wrapping, trimming
// and clipping to the layout rectangle, read back from the pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/qt/gdiplus_flat.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 80;

struct Ink {
  int left = kWidth, right = -1, top = kHeight, bottom = -1, count = 0;
};

class StringDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&fToken, &input, nullptr), Gdiplus::Ok);
    ASSERT_EQ(GdipCreateBitmapFromScan0(kWidth, kHeight, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &fBitmap),
              Gdiplus::Ok);
    ASSERT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fBitmap), &fGraphics), Gdiplus::Ok);
    GdipSetPageUnit(fGraphics, Gdiplus::UnitPixel);
    GdipSetPixelOffsetMode(fGraphics, Gdiplus::PixelOffsetModeHalf);
    GpFontFamily* family = nullptr;
    ASSERT_EQ(GdipGetGenericFontFamilySansSerif(&family), Gdiplus::Ok);
    ASSERT_EQ(GdipCreateFont(family, 12, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint, &fFont), Gdiplus::Ok);
    GdipDeleteFontFamily(family);
    ASSERT_EQ(GdipCreateSolidFill(0xFF000000, &fBrush), Gdiplus::Ok);
    ASSERT_EQ(GdipCreateStringFormat(0, 0, &fFormat), Gdiplus::Ok);
  }
  void TearDown() override {
    GdipDeleteStringFormat(fFormat);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(fBrush));
    GdipDeleteFont(fFont);
    if (fGraphics) GdipDeleteGraphics(fGraphics);
    GdipDisposeImage(reinterpret_cast<GpImage*>(fBitmap));
    Gdiplus::GdiplusShutdown(fToken);
  }
  void Draw(const std::u16string& text, Gdiplus::RectF rect) {
    ASSERT_EQ(GdipDrawString(fGraphics, text.c_str(), -1, fFont, &rect, fFormat, reinterpret_cast<GpBrush*>(fBrush)),
              Gdiplus::Ok);
  }
  Ink InkOf() {
    GdipDeleteGraphics(fGraphics);
    fGraphics = nullptr;
    Ink ink;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        Gdiplus::ARGB c = 0;
        GdipBitmapGetPixel(fBitmap, x, y, &c);
        if ((c >> 24) < 96) continue;
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    return ink;
  }

  ULONG_PTR fToken = 0;
  GpBitmap* fBitmap = nullptr;
  GpGraphics* fGraphics = nullptr;
  GpFont* fFont = nullptr;
  GpSolidFill* fBrush = nullptr;
  GpStringFormat* fFormat = nullptr;
};

TEST_F(StringDrawTest, NearAlignmentStartsAtTheLeftTop) {
  Draw(u"Gain", Gdiplus::RectF{20, 10, 120, 60});
  Ink ink = InkOf();
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.left, 24);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.top, 16);
}

TEST_F(StringDrawTest, FarAndCentredAlignment) {
  GdipSetStringFormatAlign(fFormat, Gdiplus::StringAlignmentFar);
  GdipSetStringFormatLineAlign(fFormat, Gdiplus::StringAlignmentCenter);
  Draw(u"Gain", Gdiplus::RectF{20, 10, 120, 60});
  Ink ink = InkOf();
  EXPECT_LE(ink.right, 140);
  EXPECT_GE(ink.right, 134) << "right-aligned";
  int middle = (ink.top + ink.bottom) / 2;
  EXPECT_NEAR(middle, 40, 4) << "centred vertically";
}

TEST_F(StringDrawTest, NoWrapKeepsOneLineAndTheRectangleClips) {
  std::u16string text = u"one two three four five six seven eight";
  GdipSetStringFormatFlags(fFormat, Gdiplus::StringFormatFlagsNoWrap);
  Draw(text, Gdiplus::RectF{10, 10, 60, 60});
  Ink ink = InkOf();
  EXPECT_LT(ink.bottom - ink.top, 18) << "a single line";
  EXPECT_LE(ink.right, 70) << "nothing beyond the layout rectangle";
}

TEST_F(StringDrawTest, WrappingBreaksIntoLines) {
  Draw(u"one two three four five six", Gdiplus::RectF{10, 5, 60, 70});
  Ink ink = InkOf();
  EXPECT_GT(ink.bottom - ink.top, 30) << "several lines";
  EXPECT_LE(ink.right, 70);
}

TEST_F(StringDrawTest, EllipsisTrimmingEndsInsideTheRectangle) {
  GdipSetStringFormatFlags(fFormat, Gdiplus::StringFormatFlagsNoWrap);
  GdipSetStringFormatTrimming(fFormat, Gdiplus::StringTrimmingEllipsisCharacter);
  Draw(u"Channel name that is far too long", Gdiplus::RectF{10, 10, 70, 20});
  Ink ink = InkOf();
  EXPECT_LE(ink.right, 80);
  EXPECT_GT(ink.right, 60) << "the text is cut, not dropped";
}

TEST_F(StringDrawTest, MeasuringFollowsTheFormat) {
  std::u16string text = u"one two three four five six";
  Gdiplus::RectF layout{0, 0, 60, 1000}, box{0, 0, 0, 0};
  ASSERT_EQ(GdipMeasureString(fGraphics, text.c_str(), -1, fFont, &layout, fFormat, &box, nullptr, nullptr),
            Gdiplus::Ok);
  float wrapped = box.Height;
  GdipSetStringFormatFlags(fFormat, Gdiplus::StringFormatFlagsNoWrap);
  ASSERT_EQ(GdipMeasureString(fGraphics, text.c_str(), -1, fFont, &layout, fFormat, &box, nullptr, nullptr),
            Gdiplus::Ok);
  EXPECT_GT(wrapped, 2.5f * box.Height);
  EXPECT_GT(box.Width, 100) << "one line as wide as the text";
}

}  // namespace
