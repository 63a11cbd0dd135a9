#include "mixer/console/EQBandRadioButtons.h"

#include "mixer/pages/UIImageNames.h"

using Orvanta::Rect;

namespace {
constexpr int kEQBandButtonsImage = 46;
// The picture row of each entry.
constexpr float kRows[EQBandRadioButtons::kEntries] = {14, 42, 56, 28, 0, 70, 84};
}  // namespace

EQBandRadioButtons::EQBandRadioButtons() : RadioButtons(GetUIImage(kEQBandButtonsImage), 16, 98) {
  SetFrameSize(16, 98);
  for (int i = 0; i < kEntries; ++i) {
    const Rect button{0, 14.0f * i, 16, 14};
    const float row = kRows[i];
    AddButton(Button{button, button, Rect{0, row, 16, 14}, Rect{48, row, 16, 14}, Rect{32, row, 16, 14}});
  }
}
