// PNG images from the resources and the process-wide cache, which knows a
// name by its address.
#include <QtGui/QImage>
#include <filesystem>

#include "framework/core/FileSpecification.h"
#include "framework/items/ResourceAccess.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "platform/win32/files.h"

namespace Orvanta {
namespace {

const char kKnob[] = "knob";
const char kMissing[] = "no such image";

class PngImageTest : public testing::UiTest {
 protected:
  static void SetUpTestSuite() {
    ResourceAccess::Instance().Initialize(UString(u"ImageTest"));
    ResourceAccess::Instance().SetLanguage(LanguageCode("enUS"));
    std::string folder = platform::HostPath(ResourceAccess::Instance().GetResourcesFolder().GetPath().CStr());
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(QColor(0, 128, 255));
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/knob.png"), "PNG"));
    std::FILE* broken = std::fopen((folder + "/broken.png").c_str(), "w");
    std::fputs("not a png", broken);
    std::fclose(broken);
  }
};

TEST_F(PngImageTest, TheSameNameConstantGivesTheSameImageAndEqualTextsDoNot) {
  PngImageWin* first = PngImage::Get(kKnob);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PngImage::Get(kKnob), first);
  EXPECT_EQ(first->GetBounds(), (Rect{0, 0, 5, 3}));
  EXPECT_EQ(first->GetStatus(), Gdiplus::Ok);
  char copy[] = "knob";
  PngImageWin* second = PngImage::Get(copy);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetWidth(), 5);
  EXPECT_EQ(second->GetHeight(), 3);
}

TEST_F(PngImageTest, MissingAndBrokenFilesGiveEmptyImagesThatAreNotRetried) {
  PngImageWin* missing = PngImage::Get(kMissing);
  EXPECT_EQ(missing->GetBounds(), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(missing->GetHandle(), nullptr);
  EXPECT_NE(missing->GetStatus(), Gdiplus::Ok);
  size_t count = PngImageCache::Instance().Count();
  EXPECT_EQ(PngImage::Get(kMissing), missing);
  EXPECT_EQ(PngImageCache::Instance().Count(), count);
  static const char kBroken[] = "broken";
  PngImageWin* broken = PngImage::Get(kBroken);
  EXPECT_EQ(broken->GetWidth(), 0);
  EXPECT_EQ(broken->GetStatus(), Gdiplus::UnknownImageFormat);
}

TEST_F(PngImageTest, ImagesDrawAtNaturalSizeScaledAndWithTheContextAlpha) {
  testing::TestBitmap bitmap(20, 20);
  DrawingContext context;
  context.SetTarget(&bitmap.Graphics(), 1.0f);
  PngImageWin* knob = PngImage::Get(kKnob);
  context.DrawImage(*knob, Point{2, 2});
  EXPECT_EQ(bitmap.Pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(6, 4), 0xFF0080FFu);
  EXPECT_EQ(bitmap.Pixel(7, 2), 0u);
  EXPECT_EQ(bitmap.Pixel(2, 5), 0u);
  context.DrawImageInRect(*knob, Rect{20, 10, -10, 6});  // normalised to (10, 10, 10, 6)
  EXPECT_EQ(bitmap.Pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(19, 15), 0xFF0080FFu);
  context.SetAlpha(0.5f);
  context.DrawImage(*knob, Point{0, 15});
  EXPECT_NEAR(static_cast<int>(bitmap.Pixel(3, 16) >> 24), 127, 1);
  EXPECT_EQ(bitmap.Graphics().status, Gdiplus::Ok);
  context.DrawImage(*PngImage::Get(kMissing), Point{0, 0});  // draws nothing, records the failure
  EXPECT_NE(bitmap.Graphics().status, Gdiplus::Ok);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0u);
}

}  // namespace
}  // namespace Orvanta
