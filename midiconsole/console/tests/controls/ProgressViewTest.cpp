// The busy overlay: its layer, text and dot as drawn, and the dot's walk on
// the manual clock.
#include "midiconsole/console/ProgressView.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using controls_test::ControlsTest;
using controls_test::MeasuredLayout;

class ProgressViewTest : public ControlsTest {
 protected:
  void SetUp() override {
    OpenWindow(true, 400, 300);
    // Made after the measured layout is installed, so its text is recorded.
    fView = std::make_unique<Orvanta::ProgressView>();
    Page().AddSubView(*fView, 0, 0);
    fView->SetFrameSize(400, 300);
  }
  static void Advance(int64_t ms) {
    platform::Clock::AdvanceMs(ms);
    Pump();
  }
  platform::testing::ScopedManualClock fClock;
  std::unique_ptr<Orvanta::ProgressView> fView;
};

TEST_F(ProgressViewTest, TheDotStepsEveryHalfSecondThroughFivePlaces) {
  fView->Start(UString(u"Loading the setup"));
  EXPECT_TRUE(fView->IsShown());
  std::vector<uint32_t> steps;
  for (int i = 0; i < 7; ++i) {
    Advance(499);
    EXPECT_EQ(fView->GetStep(), static_cast<uint32_t>(i % 5)) << i;
    Advance(1);
    steps.push_back(fView->GetStep());
  }
  EXPECT_EQ(steps, (std::vector<uint32_t>{1, 2, 3, 4, 0, 1, 2}));
  const Orvanta::Point dot = fView->DotCentre();
  EXPECT_EQ(dot.x, 200 - 40 + 20 * 2);
  EXPECT_EQ(dot.y, 150 + 20);
}

TEST_F(ProgressViewTest, StartingAgainKeepsOneTimerAndTheDotWhereItWas) {
  fView->Start(UString(u"Saving"));
  Advance(500);
  EXPECT_EQ(fView->GetStep(), 1u);
  Advance(200);
  fView->Start(UString(u"Saving again"));
  Advance(499);
  EXPECT_EQ(fView->GetStep(), 1u);
  Advance(1);
  EXPECT_EQ(fView->GetStep(), 2u);
  Advance(500);
  EXPECT_EQ(fView->GetStep(), 3u);
  // Hidden and stopped by the owner, it stays still.
  fView->SetVisible(false);
  fView->Stop();
  Advance(2000);
  EXPECT_EQ(fView->GetStep(), 3u);
}

TEST_F(ProgressViewTest, TheTextIsWhiteAtSize18CentredInTheBounds) {
  fView->Start(UString(u"Resetting the interface"));
  MeasuredLayout::Log().clear();
  Pump();
  ASSERT_EQ(MeasuredLayout::Log().size(), 1u);
  const auto& drawn = MeasuredLayout::Log()[0];
  EXPECT_EQ(drawn.text, u"Resetting the interface");
  EXPECT_EQ(drawn.fontNumber, 3);
  EXPECT_EQ(drawn.fontSize, 18);
  EXPECT_EQ(drawn.alignment, 2);
  EXPECT_EQ(drawn.colour, (Orvanta::Color{1, 1, 1, 1}));
  EXPECT_EQ(drawn.rect, (Orvanta::Rect{0, 0, 400, 300}));
  // An empty text draws only the layer and the dot.
  fView->Start(UString());
  MeasuredLayout::Log().clear();
  Pump();
  EXPECT_TRUE(MeasuredLayout::Log().empty());
}

}  // namespace
