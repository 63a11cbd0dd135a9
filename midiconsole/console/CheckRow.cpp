#include "midiconsole/console/CheckRow.h"

#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

void CheckRow::Setup(View& parent, MatrixChangedCallback* owner, const UString& title, const Point& origin, int mode) {
  fOwner = owner;
  fMode = mode;
  const float d = static_cast<float>(static_cast<int>(CaptionWidth(*this, title, 12) + 4));
  parent.AddSubView(*this, origin.x - d, origin.y);
  SetFrameSize(2 * d + 168, 12);
  fTitle.Setup(*this, title, 3, Rect{0, 0, d - 4, 12});
  float x = d;
  for (int i = 0; i < kBoxCount; ++i) {
    fBoxes[i].Setup(*this, Point{x, 1}, skin::kCheckOn, skin::kCheckOff, skin::kCheckOn, UString());
    fBoxes[i].SetOn(((fMask >> i) & 1) != 0);
    fBoxes[i].AddDependent(this);
    // Groups of four stand 2 pixels further apart.
    x += (i % 4 == 3) ? 12 : 10;
  }
  SetVisible(true);
  Invalidate();
}

void CheckRow::SetMask(uint16_t mask) {
  if (mask == fMask) return;
  fMask = mask;
  for (int i = 0; i < kBoxCount; ++i) fBoxes[i].SetOn(((mask >> i) & 1) != 0);
}

void CheckRow::Changed(uint16_t mask) {
  SetMask(mask);
  if (fOwner) fOwner->MatrixChanged(this);
}

void CheckRow::MessageReceived(const void* sender, uint32_t) {
  for (int i = 0; i < kBoxCount; ++i) {
    if (sender != static_cast<const View*>(&fBoxes[i])) continue;
    const uint16_t bit = static_cast<uint16_t>(1u << i);
    const bool on = fBoxes[i].IsOn();
    uint16_t mask;
    switch (fMode) {
      case kAllOrNone: mask = on ? 0 : 0xFFFF; break;
      case kExactlyOne: mask = bit; break;
      default: mask = on ? static_cast<uint16_t>(fMask & ~bit) : static_cast<uint16_t>(fMask | bit); break;
    }
    Changed(mask);
    return;
  }
}

void CheckRow::MouseDown(const Point&, int, bool doubleClick) {
  if (!doubleClick || !fOwner || fMode == kExactlyOne) return;
  Changed(fMask == 0xFFFF ? 0 : 0xFFFF);
}

}  // namespace Orvanta
