#include "mixer/strips/MonoStereoButtons.h"

#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Rect;

MonoStereoButtons::MonoStereoButtons() : RadioButtonsController(GetUIImage(ui_image::kHalfButtons), 81, 20) {
  SetFrameSize(81, 20);
  AddButton(Button{Rect{0, 0, 40, 20}, Rect{0, 0, 40, 20}, Rect{0, 0, 40, 20}, Rect{40, 0, 40, 20},
                   Rect{120, 0, 40, 20}});
  AddButton(Button{Rect{41, 0, 40, 20}, Rect{41, 0, 40, 20}, Rect{0, 20, 40, 20}, Rect{40, 20, 40, 20},
                   Rect{120, 20, 40, 20}});
}

void MonoStereoButtons::PositionChanged(Value*, float position) {
  if (position == 1.0f && ButtonCount() > 1) fSelected = 1;
  else if (position == 0.0f && ButtonCount() > 0) fSelected = 0;
  Invalidate();
}

void MonoStereoButtons::Unbind() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
}
