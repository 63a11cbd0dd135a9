// The FireWire console's live preview on the booted machine: it runs while
// shown, stops when hidden, and gives way to playback-only mode.
#include <gtest/gtest.h>

#include <memory>

#include <stdexcept>

#include "videoconsole/preview/PreviewView.h"
#include "videoconsole/tests/MachineConsoleFixture.h"

namespace videoconsole_test {
namespace {

class PreviewViewTest : public MachineConsoleTest {
 protected:
  ~PreviewViewTest() override { fPreview.reset(); }
  // The unit's console window, with a preview on its panel.
  Orvanta::PreviewView& Open() {
    Start(3);
    Orvanta::ConsoleWindow& window = fApp->GetServiceWindow(1);
    auto* panel = dynamic_cast<Orvanta::View*>(window.GetPanel());
    if (!panel) throw std::runtime_error("no panel");
    fPreview = std::make_unique<Orvanta::PreviewView>(VideoConfigPtr(window.GetPanel()->GetVideoConfig()->GetLibraryConfig()));
    panel->AddSubView(*fPreview, 20, 20);
    fPreview->SetFrameSize(220, 124);
    return *fPreview;
  }
  // Steps of 1 ms until the condition holds; the milliseconds it took (-1
  // when it did not within the limit).
  template <typename F>
  int MsUntil(F condition, int limit = 1000) {
    for (int ms = 0; ms <= limit; ++ms) {
      if (condition()) return ms;
      Settle();
      Step(1);
    }
    return -1;
  }
  std::unique_ptr<Orvanta::PreviewView> fPreview;
};

TEST_F(PreviewViewTest, ItRunsWhileShownAndGivesWayToPlaybackOnlyMode) {
  SetUpUnit();
  Node().SetRegister(48, 0x80000000);
  Node().SetRegister(792, 0x2);
  Orvanta::PreviewView& preview = Open();
  EXPECT_FALSE(preview.IsPreviewRunning()) << "not shown yet";
  EXPECT_EQ(Narrow(preview.GetMessage()), "Inactive");
  preview.SetVisible(true);
  EXPECT_TRUE(preview.IsPreviewRunning());
  const int ms = MsUntil([&] { return Narrow(preview.GetMessage()) == "Unavailable in playback only mode"; });
  EXPECT_GE(ms, 31) << "at the first tick";
  EXPECT_LE(ms, 33);
  EXPECT_FALSE(preview.IsCapturing());
  Run(500);
  EXPECT_EQ(Narrow(preview.GetMessage()), "Unavailable in playback only mode") << "it gives up until restarted";
  preview.SetVisible(false);
  EXPECT_FALSE(preview.IsPreviewRunning()) << "leaving the page stops it";
  EXPECT_EQ(Narrow(preview.GetMessage()), "Inactive");
  preview.SetVisible(true);
  EXPECT_TRUE(preview.IsPreviewRunning()) << "coming back starts a new one";
}

}  // namespace
}  // namespace videoconsole_test
