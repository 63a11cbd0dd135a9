// The console's fixed-box captions fit their boxes: each localised text,
// measured with the framework's text layout in the console's caption face
// (font 1) at the size the control draws it, is no wider than the box the
// control gives it, so nothing is cut at the box's edge.
#include <memory>
#include <string>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/TextLayout.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"

namespace {

class CaptionFitTest : public controls_test::ControlsTest {};

TEST_F(CaptionFitTest, EveryFixedBoxCaptionFitsItsBox) {
  struct Caption {
    const char* where;
    const char* key;
    float width;
    int size;
  } captions[] = {
      {"pan view balance radio", "BALANCE", 20, 9},
      {"pan view width radio", "WIDTH", 30, 9},
      {"pan view title", "PAN", 36, 11},
      {"pan view title", "BALANCE", 36, 11},
      {"pan view title", "WIDTH", 36, 11},
      {"mix master", "REVERB", 33, 10},
      {"mix master", "SEND", 23, 10},
      {"mix master", "RTN", 17, 10},
      {"mix master", "MUTE", 21, 8},
      {"mix strip", "SOLO", 21, 8},
      {"mix strip", "MUTE", 21, 8},
      {"input strip", "MONO", 40, 10},
      {"input strip", "STEREO", 40, 10},
      {"input strip", "PHASE", 29, 10},
      {"input strip", "PHASEL", 14, 10},
      {"input strip", "PHASER", 14, 10},
      {"strip text button", "FOCUS", 72, 10},
      {"strip text button", "MONITOR", 72, 10},
      {"solo light", "SOLO", 30, 11},
      {"legacy solo light", "SOLO", 38.5f, 11},
      {"DSP monitor", "DSP", 26, 11},
      {"talkback panel", "MONITOR", 40, 10},
      {"talkback panel", "LEVEL", 40, 10},
      {"dynamics page", "THRESHOLD", 52, 10},
      {"dynamics page", "RATIO", 28, 10},
      {"dynamics page", "ATTACK", 36, 10},
      {"dynamics page", "RELEASE", 40, 10},
      {"dynamics page", "TRIM", 52, 10},
      {"dynamics page", "KNEE", 28, 10},
      {"dynamics page", "MODE", 28, 10},
      {"dynamics page leveler", "GAIN", 56, 10},
      {"dynamics page leveler", "REDUCTION", 56, 10},
      {"EQ section", "GAIN", 22, 9},
  };
  std::unique_ptr<Orvanta::TextLayout> layout(Orvanta::TextLayout::Create());
  ASSERT_TRUE(layout);
  for (const Caption& c : captions) {
    const UString text = Orvanta::GetLocalizedString(c.key);
    ASSERT_FALSE(text.empty()) << c.key;
    layout->SetFont(1, c.size);
    layout->SetText(text);
    EXPECT_LE(layout->MeasureWidth(), c.width)
        << c.where << ": \"" << text.ToUTF8() << "\" (" << c.key << ") at size " << c.size;
  }
}

}  // namespace
