// The dimmer laid over the console contents while a modal popup is open: a
// plain view that, once shown, covers its target and paints translucent
// black. Being the last child of the target and taking mouse presses
// (the view's default features 0 and 4) it swallows every click aimed at
// the dimmed contents. UI thread only.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"

class ModalFader : public Orvanta::View {
 public:
  // The target is not owned; alpha is the black fill's opacity (owners pass 0.7).
  explicit ModalFader(Orvanta::View* target, float alpha = 0.7f);

  // Without a target nothing happens. Else the fader becomes a child of the
  // target at (0, 0) with the target's frame size (taken anew every time),
  // visible, and redraws.
  void Show();
  // Leaves the view tree and invalidates the target; a hidden fader stays
  // hidden and only redraws.
  void Hide();
  bool IsFaded() const { return fState == 1; }

  void Draw(Orvanta::DrawingContext& context) override;

  int32_t fState = 0;  // 0 hidden, 1 shown
  Orvanta::View* fTarget;
  float fAlpha;
};
