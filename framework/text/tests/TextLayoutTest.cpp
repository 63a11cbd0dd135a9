// The GDI+ text layout: the font map, font building and fallback, metrics,
// measuring and where the text is drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "framework/text/FontNames.h"
#include "framework/text/TextLayoutWin.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"

namespace Orvanta {
namespace {

// GDI+ running, a fresh machine root and, when asked for, a string table
// with the localised faces.
class TextLayoutTest : public ::testing::Test {
 protected:
  TextLayoutTest() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&fToken, &input, nullptr);
    ForgetFontNames();
    ForgetLocalizableStrings();
    ResourceAccess::Instance().Initialize(u"Audio\\Quorla FX");
    ResourceAccess::Instance().SetLanguage(LanguageCode());
    fResources = platform::HostPathUtf8(ResourceAccess::Instance().GetResourcesFolder().GetNarrowPath());
  }
  ~TextLayoutTest() override {
    ForgetFontNames();
    ForgetLocalizableStrings();
    Gdiplus::GdiplusShutdown(fToken);
  }
  void InstallFaces() {
    std::filesystem::create_directories(fResources + "/en.lproj");
    std::ofstream(fResources + "/en.lproj/LocalizableStrings.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource_list>\n<XSET name=\"Strings\">\n"
           "<TEXT name=\"Font1\">DejaVu Serif</TEXT>\n"
           "<TEXT name=\"Font2\">DejaVu Sans Mono</TEXT>\n"
           "<TEXT name=\"Font3\">DejaVu Sans Italic</TEXT>\n"
           "</XSET>\n</resource_list>";
    ResourceAccess::Instance().SetLanguage(LanguageCode("enUS"));
  }
  static UString GenericFamily() {
    GpFontFamily* family = nullptr;
    GdipGetGenericFontFamilySansSerif(&family);
    WCHAR name[32] = {0};
    GdipGetFamilyName(family, name, 0);
    GdipDeleteFontFamily(family);
    return UString(name);
  }

  platform::testing::ScopedMachineRoot fRoot;
  ULONG_PTR fToken = 0;
  std::string fResources;
};

TEST_F(TextLayoutTest, FontNumbersMapToFaces) {
  InstallFaces();
  struct Case {
    int number;
    const char16_t* face;
  };
  const Case cases[] = {
      {0, u"DejaVu Serif"},       {1, u"DejaVu Sans Mono"},
      {2, u"DejaVu Sans Italic"}, {3, u"Font4"},
      {4, u"Helvetica Neue Bold"}, {5, u"Helvetica Neue Condensed Bold"},
      {6, u"Helvetica Neue Bold Italic"}, {7, u"Helvetica Neue"},
      {9, u"DejaVu Sans Mono"},   {-1, u"DejaVu Sans Mono"},
  };
  for (const Case& c : cases) EXPECT_EQ(MapFontName(c.number).ToUTF8(), UString(c.face).ToUTF8()) << "font " << c.number;
}

TEST_F(TextLayoutTest, TheLocalisedFacesAreReadOnce) {
  EXPECT_EQ(MapFontName(0), UString()) << "no table: an empty face";
  InstallFaces();
  ForgetLocalizableStrings();
  EXPECT_EQ(MapFontName(0), UString()) << "kept for the life of the process";
  ForgetFontNames();
  EXPECT_EQ(MapFontName(0), UString(u"DejaVu Serif"));
}

TEST_F(TextLayoutTest, FontsAreBuiltFromTheFaceSizeAndName) {
  InstallFaces();
  TextLayoutWin layout;
  EXPECT_EQ(layout.GetFamilyName(), UString(u"DejaVu Serif")) << "font 0 at first";
  EXPECT_FLOAT_EQ(layout.GetFontEmSize(), 11) << "size 12 builds an 11-point font";
  layout.SetFont(1, 10);
  EXPECT_FLOAT_EQ(layout.GetFontEmSize(), 9) << "size 10 builds a 9-point font";
  EXPECT_EQ(layout.GetFamilyName(), UString(u"DejaVu Sans Mono"));
  int builds = layout.GetFontBuilds();
  layout.SetFont(1, 10);
  layout.SetFont(9, 10);
  EXPECT_EQ(layout.GetFontBuilds(), builds) << "the same face and size build nothing";
  layout.SetFontSize(10);
  EXPECT_EQ(layout.GetFontBuilds(), builds + 1) << "SetFontSize always rebuilds";
}

TEST_F(TextLayoutTest, ItalicComesFromTheNameAndMissingFacesFallBack) {
  TextLayoutWin layout;
  struct Case {
    int number;
    int style;
  };
  const Case cases[] = {{6, Gdiplus::FontStyleItalic}, {4, Gdiplus::FontStyleRegular},
                        {5, Gdiplus::FontStyleRegular}, {7, Gdiplus::FontStyleRegular}};
  UString generic = GenericFamily();
  for (const Case& c : cases) {
    layout.SetFont(c.number, 14);
    EXPECT_EQ(layout.GetFontStyle(), c.style) << "font " << c.number;
    // Neither the named face nor "Tahoma" is installed here: the generic
    // sans-serif family stands in.
    EXPECT_EQ(layout.GetFamilyName(), generic) << "font " << c.number;
  }
  std::printf("Missing faces fall back to \"%s\"\n", generic.ToUTF8().c_str());
  layout.SetFont(0, 14);
  EXPECT_EQ(layout.GetFamilyName(), generic) << "an empty face (no table) falls back too";
}

TEST_F(TextLayoutTest, MetricsAndMeasuring) {
  TextLayoutWin layout;
  layout.SetFont(7, 21);
  float line = layout.GetLineHeight();
  EXPECT_GT(layout.GetAscent(), layout.GetDescent());
  EXPECT_GT(layout.GetDescent(), 0);
  EXPECT_NEAR(layout.GetAscent() + layout.GetDescent(), line, 2.0f);
  EXPECT_NEAR(line, 20 * 1.16f, 3.0f) << "a point is a pixel";
  EXPECT_FLOAT_EQ(layout.MeasureHeight(), line) << "empty text";
  layout.SetText(UString(u"one two three four five six seven"));
  EXPECT_FLOAT_EQ(layout.MeasureHeight(), line) << "no wrapping";
  float wide = layout.MeasureWidth();
  layout.SetText(UString(u"one"));
  EXPECT_LT(layout.MeasureWidth() * 5, wide);
  layout.SetText(UString(u"one two three four five six seven"));
  layout.SetWraps(true);
  layout.SetWidth(80);
  EXPECT_GT(layout.MeasureHeight(), 2.5f * line) << "wrapped into several lines";
  EXPECT_EQ(layout.GetText(), UString(u"one two three four five six seven"));
}

class DrawTest : public TextLayoutTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(GdipCreateBitmapFromScan0(100, 40, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &fBitmap), Gdiplus::Ok);
    ASSERT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fBitmap), &fGraphics.handle), Gdiplus::Ok);
  }
  void TearDown() override {
    if (fGraphics.handle) GdipDeleteGraphics(fGraphics.handle);
    GdipDisposeImage(reinterpret_cast<GpImage*>(fBitmap));
  }
  int RedPixels() {
    GdipDeleteGraphics(fGraphics.handle);
    fGraphics.handle = nullptr;
    int red = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x) {
        Gdiplus::ARGB c = 0;
        GdipBitmapGetPixel(fBitmap, x, y, &c);
        if ((c >> 24) > 100 && ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60) ++red;
      }
    return red;
  }
  GpBitmap* fBitmap = nullptr;
  GdiPlusGraphics fGraphics;
};

TEST_F(DrawTest, DrawInRectWidensToWholePixels) {
  TextLayoutWin layout;
  layout.SetText(UString(u"Gain"));
  layout.DrawInRect(fGraphics, Rect{10.6f, 5.2f, 20.1f, 12.0f});
  Gdiplus::RectF drawn = platform::ui::qt::LastStringRect();
  EXPECT_FLOAT_EQ(drawn.X, 10);
  EXPECT_FLOAT_EQ(drawn.Y, 5);
  EXPECT_FLOAT_EQ(drawn.Width, 21);
  EXPECT_FLOAT_EQ(drawn.Height, 12);
  EXPECT_EQ(fGraphics.status, Gdiplus::Ok);
}

TEST_F(DrawTest, NothingIsDrawnForEmptyTextOrRectangles) {
  TextLayoutWin layout;
  layout.SetText(UString(u"Gain"));
  layout.DrawInRect(fGraphics, Rect{1, 2, 30, 12});
  layout.DrawInRect(fGraphics, Rect{50, 2, 0, 12});
  layout.DrawInRect(fGraphics, Rect{50, 2, -10, 12});
  layout.SetText(UString());
  layout.DrawInRect(fGraphics, Rect{50, 2, 30, 12});
  layout.DrawAt(fGraphics, Point{50, 2});
  GdiPlusGraphics none;
  layout.SetText(UString(u"Gain"));
  layout.DrawInRect(none, Rect{50, 2, 30, 12});
  EXPECT_FLOAT_EQ(platform::ui::qt::LastStringRect().X, 1) << "only the first call drew";
}

TEST_F(DrawTest, DrawAtUsesTheColourAndTheLayoutWidth) {
  TextLayoutWin layout;
  layout.SetFont(7, 20);
  layout.SetColor(Color{1, 0, 0, 1});
  layout.SetText(UString(u"Mix"));
  layout.DrawAt(fGraphics, Point{4, 3});
  Gdiplus::RectF drawn = platform::ui::qt::LastStringRect();
  EXPECT_FLOAT_EQ(drawn.X, 4);
  EXPECT_FLOAT_EQ(drawn.Width, 10000) << "no wrapping: the whole measuring width";
  layout.SetWraps(true);
  layout.SetWidth(60);
  layout.DrawAt(fGraphics, Point{4, 3});
  EXPECT_FLOAT_EQ(platform::ui::qt::LastStringRect().Width, 60);
  EXPECT_GT(RedPixels(), 30) << "drawn in the layout's colour";
  EXPECT_EQ(layout.GetColor(), (Color{1, 0, 0, 1}));
}

}  // namespace
}  // namespace Orvanta

namespace Orvanta {
namespace {

TEST_F(TextLayoutTest, InstalledLayoutsAreWhatViewsCreate) {
  InstallTextLayouts();
  std::unique_ptr<TextLayout> layout(TextLayout::Create());
  ASSERT_NE(layout, nullptr);
  EXPECT_NE(dynamic_cast<TextLayoutWin*>(layout.get()), nullptr);
  SetTextLayoutFactory(nullptr);
  EXPECT_EQ(TextLayout::Create(), nullptr);
}

}  // namespace
}  // namespace Orvanta
