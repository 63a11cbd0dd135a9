// The public picture drawing at an opacity of its own.
#include <QtGui/QImage>
#include <filesystem>

#include "framework/items/ResourceAccess.h"
#include "framework/ui/DrawPngImage.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "platform/win32/files.h"

namespace Orvanta {
namespace {

const char kSwatch[] = "swatch";

class DrawPngImageTest : public testing::UiTest {
 protected:
  static void SetUpTestSuite() {
    ResourceAccess::Instance().Initialize(UString(u"DrawPngImageTest"));
    ResourceAccess::Instance().SetLanguage(LanguageCode("enUS"));
    std::string folder = platform::HostPath(ResourceAccess::Instance().GetResourcesFolder().GetPath().CStr());
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/swatch.png"), "PNG"));
  }
};

TEST_F(DrawPngImageTest, ScaledIntoTheRectangleAtItsOwnAlpha) {
  testing::TestBitmap bitmap(20, 20);
  DrawingContext context;
  context.SetTarget(&bitmap.Graphics(), 1.0f);
  PngImageWin* swatch = PngImage::Get(kSwatch);
  ASSERT_EQ(swatch->GetWidth(), 4);
  DrawPngImage(context, *swatch, 2, 2, 8, 4, 1.0f);  // twice the size
  EXPECT_EQ(bitmap.Pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(9, 5), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(10, 2), 0u);
  EXPECT_EQ(bitmap.Pixel(2, 6), 0u);
  DrawPngImage(context, *swatch, 0, 10, 4, 2, 0.5f);
  EXPECT_NEAR(static_cast<int>(bitmap.Pixel(1, 10) >> 24), 127, 1);
  EXPECT_EQ(context.GetAlpha(), 1.0f);  // the context's alpha is kept
  DrawPngImage(context, *swatch, 0, 14, 4, 2, 0.0f);
  EXPECT_EQ(bitmap.Pixel(1, 14), 0u);
  DrawPngImage(context, *swatch, 10, 14, 4, 2, NAN);  // refused
  EXPECT_EQ(bitmap.Pixel(11, 14), 0u);
}

}  // namespace
}  // namespace Orvanta
