#include "mixer/osc/OSCToggleButtonPreprocessingWidget.h"

#include "mixer/osc/OSCWidgetSupport.h"

namespace OSC {

void ToggleButtonPreprocessingWidget::Configure(const UString& buttonURL, const UString& outputURL,
                                                const UString& indicatorURL) {
  fButtonURL = buttonURL;
  fOutputURL = outputURL;
  fIndicatorURL = indicatorURL;
}

bool ToggleButtonPreprocessingWidget::Preprocess(const OSCQueuedMessage& in, OSCQueuedMessage& out) {
  if (in.address != fButtonURL || in.value != 1.0f) return false;
  out = in;
  fState = !fState;
  out.address = fOutputURL;
  out.value = fState ? 1.0f : 0.0f;
  SendFloat(fDevice, fIndicatorURL, out.value);
  return true;
}

}  // namespace OSC
