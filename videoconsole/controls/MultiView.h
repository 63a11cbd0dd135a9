// The page container of the console's tab views: full-size pages, one of
// them shown at a time.
#pragma once

#include "framework/ui/Geometry.h"
#include "framework/ui/View.h"
#include "videoconsole/controls/ViewList.h"

namespace Orvanta {

class MultiView : public View, public ViewList {
 public:
  // Placed at the rectangle's top-left corner whatever the signs of its
  // width and height, sized to them and shown.
  MultiView(View& parent, const Rect& frame);
  ~MultiView() override;

  // Makes the page a child at (0, 0) of the MultiView's size, then lists it.
  int Add(View* page) override;
  // Shows the page of the index and hides the others; an index past the
  // last page hides them all.
  void ShowOnly(int index);
};

}  // namespace Orvanta
