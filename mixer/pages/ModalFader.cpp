#include "mixer/pages/ModalFader.h"

#include "framework/ui/DrawingContext.h"

ModalFader::ModalFader(Orvanta::View* target, float alpha) : fTarget(target), fAlpha(alpha) {}

void ModalFader::Show() {
  if (!fTarget) return;
  if (fState == 1) RemoveFromSuperView();
  fTarget->AddSubView(*this, 0, 0);
  SetFrameSize(fTarget->GetFrameSize());
  SetVisible(true);
  fState = 1;
  Invalidate();
}

void ModalFader::Hide() {
  if (fState == 1) RemoveFromSuperView();
  fState = 0;
  if (fTarget) fTarget->Invalidate();
  Invalidate();
}

void ModalFader::Draw(Orvanta::DrawingContext& context) {
  if (fState != 1) return;
  context.FillRect(GetBounds(), Orvanta::Color{0, 0, 0, fAlpha});
}
