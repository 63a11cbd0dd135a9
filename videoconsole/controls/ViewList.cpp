#include "videoconsole/controls/ViewList.h"

#include <unordered_set>

#include "framework/ui/View.h"

namespace Orvanta {

int ViewList::Add(View* view) {
  fViews.push_back(view);
  return static_cast<int>(fViews.size()) - 1;
}

int ViewList::Count() const { return static_cast<int>(fViews.size()); }

View* ViewList::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return fViews[static_cast<size_t>(index)];
}

void ViewList::DeleteAll() {
  // Taken out first: a view's destructor that reaches the list again finds
  // it already empty.
  std::vector<View*> views;
  views.swap(fViews);
  // A view added twice is listed twice but deleted once.
  std::unordered_set<View*> deleted;
  for (View* view : views)
    if (view && deleted.insert(view).second) delete view;
}

ViewList::~ViewList() { ViewList::DeleteAll(); }

}  // namespace Orvanta
