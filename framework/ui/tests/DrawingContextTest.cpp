// The drawing context and paths, checked on the pixels of offscreen bitmaps.
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/tests/UiTestSupport.h"

namespace Orvanta {
namespace {

using testing::RecordingLayout;
using testing::TestBitmap;

class DrawingContextTest : public testing::UiTest {
 protected:
  RecordingLayout& Layout() { return *static_cast<RecordingLayout*>(fContext->GetTextLayout()); }
  void SetUp() override {
    UiTest::SetUp();
    fContext = std::make_unique<DrawingContext>();
  }
  void TearDown() override {
    fContext.reset();
    UiTest::TearDown();
  }
  std::unique_ptr<DrawingContext> fContext;
};

TEST_F(DrawingContextTest, DrawingOutsideDrawIsRefusedWithTheGenericError) {
  ::testing::internal::CaptureStdout();
  try {
    fContext->FillRect(Rect{0, 0, 1, 1}, Color{1, 0, 0, 1});
    ADD_FAILURE() << "no throw";
  } catch (int error) {
    EXPECT_EQ(error, -50);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Attempt to draw outside of Draw event\n");
  Path path;
  EXPECT_THROW(fContext->FillPath(path, Color{}), int);
  EXPECT_THROW(fContext->SaveState(), int);
  EXPECT_THROW(fContext->ClipToRect(Rect{}), int);
  // The text operations are not guarded: they just draw nothing.
  EXPECT_NO_THROW(fContext->DrawText(UString(u"x"), 1, Rect{0, 0, 0, 10}));
  EXPECT_NO_THROW(fContext->DrawText(UString(u"x"), 1, Rect{0, 0, 10, 10}));
  EXPECT_TRUE(Layout().fDrawnAt.empty());
  EXPECT_NO_THROW(fContext->SetAlpha(0.3f));
}

TEST_F(DrawingContextTest, ColourConversionTruncatesAndClampsEachChannel) {
  struct Case {
    Color colour;
    float alpha;
    uint32_t argb;
  } cases[] = {
      {{1, 0, 0, 1}, 0.5f, 0x7FFF0000},   // alpha 0.5 gives 127
      {{1, 1, 1, 1}, 1.0f, 0xFFFFFFFF},   // exactly 1.0 gives 255
      {{1.5f, 0, 0, 1}, 1.0f, 0xFFFF0000}, // above 1 holds at 255 instead of wrapping to 126
      {{-0.5f, 0.5f, 0.25f, 2}, 1.0f, 0xFF007F3F},
      {{0, 0, 0, 1}, 0.0f, 0x00000000},
  };
  for (const Case& c : cases) {
    fContext->SetAlpha(c.alpha);
    EXPECT_EQ(fContext->ConvertColor(c.colour), c.argb) << c.colour.r << " " << c.alpha;
  }
}

TEST_F(DrawingContextTest, FillsReachThePixelsWithAlphaAndNormalisedRectangles) {
  TestBitmap bitmap(30, 30);
  fContext->SetTarget(&bitmap.Graphics(), 1.0f);
  fContext->SetAlpha(0.5f);
  fContext->FillRect(Rect{2, 2, 4, 4}, Color{1, 0, 0, 1});
  EXPECT_EQ(bitmap.Pixel(3, 3) >> 24, 127u);
  EXPECT_EQ(bitmap.Pixel(3, 3) & 0x00FFFFFF, 0x00FF0000u);
  fContext->SetAlpha(1.0f);
  // A negative width fills the mirrored rectangle.
  fContext->FillRect(Rect{20, 10, -5, 3}, Color{0, 0, 1, 1});
  EXPECT_EQ(bitmap.Pixel(15, 10), 0xFF0000FFu);
  EXPECT_EQ(bitmap.Pixel(19, 12), 0xFF0000FFu);
  EXPECT_EQ(bitmap.Pixel(20, 10), 0u);
  EXPECT_EQ(bitmap.Pixel(14, 10), 0u);
  EXPECT_EQ(bitmap.Graphics().status, Gdiplus::Ok);
}

TEST_F(DrawingContextTest, SaveStackRestoresClipAndAlphaAndToleratesAnEmptyPop) {
  TestBitmap bitmap(20, 20);
  fContext->SetTarget(&bitmap.Graphics(), 1.0f);
  EXPECT_NO_THROW(fContext->RestoreState());  // nothing saved: nothing popped
  fContext->SetFont(2, 12, Color{0, 1, 0, 1});
  {
    DrawingContext::WithSavedState saved(*fContext);
    fContext->SetAlpha(0.5f);
    fContext->ClipToRect(Rect{0, 0, 5, 5});
    fContext->FillRect(Rect{0, 0, 20, 20}, Color{1, 0, 0, 1});
  }
  EXPECT_EQ(fContext->GetAlpha(), 1.0f);
  EXPECT_EQ(Layout().fColour, (Color{0, 1, 0, 1}));  // the stored colour, without an alpha factor
  EXPECT_EQ(bitmap.Pixel(4, 4) >> 24, 127u);
  EXPECT_EQ(bitmap.Pixel(6, 6), 0u);
  fContext->FillRect(Rect{0, 0, 20, 20}, Color{0, 0, 1, 1});  // the clip is gone
  EXPECT_EQ(bitmap.Pixel(15, 15), 0xFF0000FFu);
}

TEST_F(DrawingContextTest, LayoutColourFollowsFontAndAlphaRules) {
  RecordingLayout& layout = Layout();
  EXPECT_EQ(layout.fFontNumber, 0);
  EXPECT_EQ(layout.fFontSize, 10);
  EXPECT_FALSE(layout.fWraps);
  fContext->SetAlpha(0.5f);
  fContext->SetFont(3, 14, Color{1, 0, 0, 1});
  EXPECT_EQ(layout.fColour, (Color{1, 0, 0, 0.5f}));
  int sets = layout.fColourSets;
  fContext->SetAlpha(0.5f);  // unchanged: not even the layout colour is touched
  EXPECT_EQ(layout.fColourSets, sets);
  fContext->SetAlpha(0.25f);
  EXPECT_EQ(layout.fColour, (Color{1, 0, 0, 1}));

  TestBitmap bitmap(10, 10);
  fContext->SetTarget(&bitmap.Graphics(), 1.0f);
  fContext->DrawText(UString(u"Gain"), 2, Rect{1, 2, 30, 10});
  ASSERT_EQ(layout.fDrawnAt.size(), 1u);
  EXPECT_EQ(layout.fAlignment, 2);
  EXPECT_EQ(layout.fText, UString(u"Gain"));

  // Another layout drawn at alpha below 1 gets the alpha for the one draw.
  RecordingLayout other;
  other.SetColor(Color{0, 0, 1, 1});
  fContext->SetAlpha(0.5f);
  fContext->DrawTextLayout(&other, Point{1, 1});
  EXPECT_EQ(other.fDrawnAt.size(), 1u);
  EXPECT_EQ(other.fColour, (Color{0, 0, 1, 1}));
  EXPECT_EQ(other.fColourSets, 3);
}

TEST_F(DrawingContextTest, InvertedContextTurnsYUpwardsFromTheOrigin) {
  TestBitmap bitmap(20, 20);
  fContext->SetTarget(&bitmap.Graphics(), 1.0f);
  {
    DrawingContext::WithInvertedContext inverted(*fContext, 0, 10);
    fContext->FillRect(Rect{0, 0, 2, 2}, Color{1, 1, 0, 1});
  }
  EXPECT_EQ(bitmap.Pixel(0, 8), 0xFFFFFF00u);
  EXPECT_EQ(bitmap.Pixel(1, 9), 0xFFFFFF00u);
  EXPECT_EQ(bitmap.Pixel(0, 10), 0u);
  EXPECT_EQ(bitmap.Pixel(0, 1), 0u);
  fContext->FillRect(Rect{0, 0, 1, 1}, Color{1, 1, 1, 1});  // restored: y down again
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(DrawingContextTest, ArcsSweepFromStartToEndAndPathsFillAndClip) {
  Path path;
  Point centre{10, 10};
  path.MoveTo(centre);
  path.LineTo(Point{18, 10});
  path.ArcTo(centre, 8, 0, static_cast<float>(M_PI / 2));
  EXPECT_NEAR(path.GetCurrentPoint().x, 10.0f, 1e-4);
  EXPECT_NEAR(path.GetCurrentPoint().y, 18.0f, 1e-4);
  path.LineTo(centre);
  EXPECT_EQ(path.GetStatus(), Gdiplus::Ok);

  TestBitmap bitmap(20, 20);
  fContext->SetTarget(&bitmap.Graphics(), 1.0f);
  fContext->FillPath(path, Color{0, 1, 0, 1});
  EXPECT_EQ(bitmap.Pixel(13, 13), 0xFF00FF00u);  // the quarter below right of the centre
  EXPECT_EQ(bitmap.Pixel(6, 13), 0u);
  EXPECT_EQ(bitmap.Pixel(13, 6), 0u);

  fContext->SaveState();
  fContext->ClipToPath(path);
  fContext->FillRect(Rect{0, 0, 20, 20}, Color{1, 0, 0, 1});
  fContext->RestoreState();
  EXPECT_EQ(bitmap.Pixel(13, 13), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(2, 2), 0u);

  Path copy(path);
  EXPECT_EQ(copy.GetCurrentPoint(), (Point{0, 0}));
  Path assigned;
  assigned.MoveTo(Point{3, 4});
  assigned = path;
  EXPECT_EQ(assigned.GetCurrentPoint(), (Point{3, 4}));
  assigned = assigned;
  EXPECT_NE(assigned.GetHandle(), nullptr);
  INT points = 0;
  GdipGetPointCount(copy.GetHandle(), &points);
  EXPECT_GT(points, 3);
}

}  // namespace
}  // namespace Orvanta
