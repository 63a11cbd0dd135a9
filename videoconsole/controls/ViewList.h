// The owning list of child views that console panels, pages, groups and
// composite controls keep. Adding a view does not place it in the view
// tree: the owner creates the child with its parent view and then hands it
// to the list, which deletes it with the owner. An entry may be null.
#pragma once

#include <vector>

namespace Orvanta {

class View;

class ViewList {
 public:
  ViewList() = default;
  ViewList(const ViewList&) = delete;
  ViewList& operator=(const ViewList&) = delete;

  // Appends the view (also one already listed: it is then counted twice
  // and still deleted once) and answers its index.
  virtual int Add(View* view);
  virtual int Count() const;
  // Null for an index at or past the count.
  virtual View* Get(int index) const;
  // Deletes every view of the list once and empties the list.
  virtual void DeleteAll();
  virtual ~ViewList();

 private:
  std::vector<View*> fViews;
};

}  // namespace Orvanta
