// The console's fixed-box captions fit the boxes their controls give them:
// the controls are built and drawn on the bench, and every text they draw
// is measured against the box and clip it was drawn into (the window
// layer's drawn-text record), so a box is never copied here by hand. The
// pan view's lit mode dot is a picture that ends before its caption.
#include <memory>
#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/SoloLight.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/pages/UIImageNames.h"
#include "platform/ui/testing/WindowLook.h"

namespace {

using controls_test::RecordingValue;
using platform::ui::testing::WindowLook;

class CaptionFitTest : public controls_test::ControlsTest {};

TEST_F(CaptionFitTest, EveryCaptionFitsTheBoxItsControlDrawsItIn) {
  ConsoleBench bench(-1, 420, 200, u"Captions");
  RecordingValue pan(0x02000008, 0.5f), mode(0x02000007, 0.0f), enable(0x0200000C, 1.0f);
  struct {
    float x;
    unsigned modeWord;
  } pans[] = {{10, PanView::kModeBalance}, {100, PanView::kModeWidth}, {190, PanView::kModePan}};
  for (const auto& p : pans) {
    auto& view = bench.Add(std::make_unique<PanView>(), p.x, 10);
    view.SetValues(&pan, &mode, &enable);
    view.ValueChanged(&pan, 0.5f, p.modeWord);
  }
  const char* buttonKeys[] = {"FOCUS", "MONITOR"};
  for (int i = 0; i < 2; ++i) {
    auto& button = bench.Add(std::make_unique<TextButtonController>(2), 10 + 90.0f * i, 80);
    button.SetText(Orvanta::GetLocalizedString(buttonKeys[i]));
  }
  bench.Add(std::make_unique<SoloLightFX>(), 200, 80);
  bench.Add(std::make_unique<SoloLightLegacy>(), 260, 80);
  bench.Show();

  WindowLook look = WindowLook::Look(bench.GetNativeWindow(), "caption-fit");
  EXPECT_TRUE(look.Faults().empty()) << look.Report();
  // Each caption was drawn (so the check above saw it), as its table says.
  for (const char* key : {"BALANCE", "WIDTH", "PAN", "FOCUS", "MONITOR", "SOLO"}) {
    const UString text = Orvanta::GetLocalizedString(key);
    ASSERT_FALSE(text.IsEmpty()) << key;
    EXPECT_TRUE(look.Drew(text.Units())) << key << " as \"" << text.ToUTF8() << "\"";
  }
}

TEST_F(CaptionFitTest, ThePanViewsModeDotEndsBeforeItsCaption) {
  // The dot is drawn at (7, 46) and (43, 46) of the 82 x 55 view, left of
  // the captions at x 16 and 51: one lit dot, no wider than the gap.
  Orvanta::PngImage* dot = GetUIImage(ui_image::kRadioDot);
  ASSERT_NE(dot, nullptr);
  EXPECT_LE(7 + dot->GetWidth(), 16);
  EXPECT_LE(43 + dot->GetWidth(), 51);
  EXPECT_LE(46 + dot->GetHeight(), 55);
}

}  // namespace
