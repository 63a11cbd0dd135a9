// The busy overlay of a device window: a dark translucent layer over the
// whole client area with one line of white text and a small dot that walks
// through five places, one step every half second, while the console
// loads, saves or resets. The owner places it over the window, hides it
// and stops its timer when the work is done.
#pragma once

#include <cstdint>

#include "framework/app/Timer.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"

namespace Orvanta {

class ProgressView : public View, public Timer {
 public:
  static constexpr double kStepSeconds = 0.5;
  static constexpr uint32_t kSteps = 5;

  // Shows the text and (re)starts the repeating step timer; the dot goes
  // on from where it stopped.
  void Start(const UString& text);
  // One step of the dot, then a redraw.
  void Step();
  uint32_t GetStep() const { return fStep; }
  const UString& GetText() const { return fText; }
  // The centre of the dot in the bounds.
  Point DotCentre();

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  void TimerFired() override;

 private:
  UString fText;
  uint32_t fStep = 0;
};

}  // namespace Orvanta
