#include "videoconsole/controls/PopupWindowFader.h"

#include <algorithm>

namespace Orvanta::PCIConsole {

namespace {
constexpr float kEpsilon = 1e-4f;
}  // namespace

PopupWindowFader::PopupWindowFader(View* owner, bool visible)
    : fState(visible ? kFadingIn : kHidden), fAlpha(visible ? 1.0f : 0.0f), fOwner(owner) {
  SetOpacity(fAlpha);
  SetVisible(visible);
}

PopupWindowFader::~PopupWindowFader() { Stop(); }

void PopupWindowFader::FadeIn() {
  if (!fOwner) return;
  SetVisible(true);
  fState = kFadingIn;
  // The alpha stays: a panel half faded out comes back from where it is.
  SetInterval(kTickSeconds);
  Start();
}

void PopupWindowFader::FadeOut() {
  fState = kFadingOut;
  SetInterval(kTickSeconds);
  Start();
}

void PopupWindowFader::TimerFired() {
  switch (fState) {
    case kHidden:
    case kShown:
      Stop();
      return;
    case kFadingIn:
      fAlpha += 1.0f / 3;
      // Steps summed in floats miss the ends by a rounding error.
      if (fAlpha >= 1 - kEpsilon) {
        fState = kShown;
        Stop();
      }
      break;
    case kFadingOut:
      fAlpha -= 1.0f / 15;
      if (fAlpha <= kEpsilon) {
        SetVisible(false);
        fState = kHidden;
        Stop();
      }
      break;
    default:
      return;
  }
  fAlpha = std::clamp(fAlpha, 0.0f, 1.0f);
  if (fAlpha != GetOpacity()) SetOpacity(fAlpha);
  Invalidate();
}

}  // namespace Orvanta::PCIConsole
