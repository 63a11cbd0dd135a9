#include "midiconsole/console/SMPTEView.h"

#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

namespace {
struct FieldPlace {
  float x;
  uint8_t maximum;
};
constexpr FieldPlace kPlaces[4] = {{1, 23}, {51, 59}, {103, 59}, {156, 29}};

void Show(BigNum& field, uint8_t value) {
  if (field.GetValue() != value) field.SetValue(value);
}
}  // namespace

void SMPTEView::Setup(View& parent, float x, float y) {
  parent.AddSubView(*this, x, y);
  SetFrameSize(SkinWidth(skin::kCounterNonDrop), SkinHeight(skin::kCounterNonDrop));
  for (int i = 0; i < 4; ++i) fFields[i]->Setup(*this, Point{kPlaces[i].x, 0}, kPlaces[i].maximum, this);
  SetVisible(true);
  Invalidate();
}

void SMPTEView::SetTime(SYNCCOUNT time) {
  Show(fHours, time.hours & 0x1F);
  Show(fMinutes, time.minutes & 0x3F);
  Show(fSeconds, time.seconds & 0x3F);
  Show(fFrames, time.frames & 0x1F);
}

SYNCCOUNT SMPTEView::GetTime() const {
  SYNCCOUNT time;
  time.frames = fFrames.GetValue() & 0x1F;
  time.seconds = fSeconds.GetValue() & 0x3F;
  time.minutes = fMinutes.GetValue() & 0x3F;
  time.hours = fHours.GetValue() & 0x1F;
  return time;
}

void SMPTEView::Draw(DrawingContext& context) {
  DrawSkin(context, fDropFrame ? skin::kCounterDrop : skin::kCounterNonDrop, Point{0, 0});
}

void SMPTEView::MoveFocus(BigNum* counter, bool forward) {
  for (int i = 0; i < 4; ++i) {
    if (fFields[i] != counter) continue;
    BigNum* next = fFields[(i + (forward ? 1 : 3)) % 4];
    counter->SetFocus(false);
    next->SetFocus(true);
    return;
  }
}

void SMPTEView::ValueChanged() { Send(this, 0); }

}  // namespace Orvanta
