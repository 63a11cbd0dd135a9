#include "mixer/osc/ui/OSCButtons.h"

#include "framework/ui/PngImage.h"

namespace {
constexpr float kCell = 21;
Orvanta::PngImage* Strip() { return Orvanta::PngImageCache::Instance().GetImage("OSCButtons"); }
}  // namespace

ButtonImageRects OSCButtonRects(float off, float on) {
  ButtonImageRects rects;
  const Orvanta::Rect origin{0, 0, kCell, kCell};
  rects.r[0] = rects.r[1] = rects.r[8] = rects.r[9] = origin;
  rects.r[2] = {0, off, kCell, kCell};
  rects.r[3] = {0, on, kCell, kCell};
  rects.r[4] = {kCell, off, kCell, kCell};
  rects.r[5] = {kCell, on, kCell, kCell};
  rects.r[6] = {0, off, kCell, kCell};
  rects.r[7] = {0, on, kCell, kCell};
  return rects;
}

OSCPlusButton::OSCPlusButton() : GeneralButtonController(Strip(), kCell, kCell, OSCButtonRects(0, 0)) {
  fMomentary = 1;
}

OSCMinusButton::OSCMinusButton() : GeneralButtonController(Strip(), kCell, kCell, OSCButtonRects(21, 21)) {
  fMomentary = 1;
}

OSCSyncButton::OSCSyncButton() : GeneralButtonController(Strip(), kCell, kCell, OSCButtonRects(42, 42)) {
  fMomentary = 1;
}

OSCLinkButton::OSCLinkButton() : GeneralButtonController(Strip(), kCell, kCell, OSCButtonRects(63, 84)) {
  fMomentary = 0;
  fClickTurnsOff = 1;
}
