#include "videoconsole/controls/MultiView.h"

namespace Orvanta {

MultiView::MultiView(View& parent, const Rect& frame) {
  const float x = frame.width < 0 ? frame.x + frame.width : frame.x;
  const float y = frame.height < 0 ? frame.y + frame.height : frame.y;
  parent.AddSubView(*this, x, y);
  SetFrameSize(frame.width, frame.height);
  SetVisible(true);
}

// The pages go before the view itself: each leaves the tree while its
// parent still stands.
MultiView::~MultiView() { DeleteAll(); }

int MultiView::Add(View* page) {
  if (page) {
    AddSubView(*page, 0, 0);
    const Size size = GetFrameSize();
    page->SetFrameSize(size.width, size.height);
  }
  return ViewList::Add(page);
}

void MultiView::ShowOnly(int index) {
  for (int i = 0; i < Count(); ++i)
    if (View* page = Get(i)) page->SetVisible(i == index);
}

}  // namespace Orvanta
