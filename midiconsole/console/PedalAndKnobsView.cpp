#include "midiconsole/console/PedalAndKnobsView.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"

namespace Orvanta {

void PedalAndKnobsView::SetInterface(MidiInterfaceProvider* interface) {
  AddSubView(fKnobs, kHalfWidth, 0);
  fKnobs.SetFrameSize(kHalfWidth, kHeight);
  fKnobs.SetInterface(interface);
  fKnobs.SetVisible(true);
  AddSubView(fPedals, 0, 0);
  fPedals.SetFrameSize(kHalfWidth, kHeight);
  fPedals.SetInterface(interface);
  fPedals.SetVisible(true);
}

bool PedalAndKnobsView::SupportsFeature(int feature) { return feature == kFeatureNewBuffer; }

void PedalAndKnobsView::Draw(DrawingContext& context) {
  const Rect bounds = GetBounds();
  Path line;
  line.MoveTo(Point{bounds.width / 2, 8});
  line.LineTo(Point{bounds.width / 2, bounds.height - 8});
  context.StrokePath(line, Color{0.45f, 0.45f, 0.45f, 1}, 1.5f);
}

}  // namespace Orvanta
