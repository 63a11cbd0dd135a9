// A panel that fades in and out over its owner: in within three ticks of a
// thirtieth of a second, out within fifteen. A fade turns back from the
// alpha it has reached. (The mixer's popup windows have a fader of the same
// name; this one is the video console's.)
#pragma once

#include "framework/app/Timer.h"
#include "framework/ui/View.h"

namespace Orvanta::PCIConsole {

class PopupWindowFader : public Timer, public View {
 public:
  enum State { kHidden = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3 };
  static constexpr double kTickSeconds = 1.0 / 30;

  // Without an owner the panel never fades in.
  PopupWindowFader(View* owner, bool visible);
  ~PopupWindowFader() override;

  void FadeIn();
  void FadeOut();
  int GetFadeState() const { return fState; }
  float GetAlpha() const { return fAlpha; }

  // One step of the fade.
  void TimerFired() override;

 private:
  int fState;
  float fAlpha;
  View* fOwner;
};

}  // namespace Orvanta::PCIConsole
