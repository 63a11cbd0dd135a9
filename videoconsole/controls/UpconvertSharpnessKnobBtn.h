// The Convert page's up-conversion sharpness knob: the unit's sharpness
// 0 to 63 as the knob's 0 to 1, written when the knob turns and followed
// when the unit changes.
#pragma once

#include "videoconsole/controls/KnobView.h"
#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class UpconvertSharpnessKnobBtn : public KnobView, public ConsoleVideoConfigListener {
 public:
  static constexpr float kSharpnessSteps = 63;

  UpconvertSharpnessKnobBtn(View& parent, ConsoleVideoConfigPtr config);
  ~UpconvertSharpnessKnobBtn() override;

  void ValueChanged(float value) override;
  void ConfigChanged(ConsoleVideoConfig& config) override;

 private:
  ConsoleVideoConfigPtr fConfig;
};

}  // namespace Orvanta
