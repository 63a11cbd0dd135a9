// A pop-up menu field whose items stand for values of type T: the page adds
// items with their values, selects the item of a value and reads the value
// of the selected item when the field announces a choice. Values compare
// with T's own equality (pointers by identity).
#pragma once

#include <vector>

#include "framework/core/UString.h"
#include "midiconsole/console/ComboMenuView.h"

namespace Orvanta {

template <class T>
class ComboMenu : public ComboMenuView {
 public:
  // The item's menu data is its 0-based position.
  void AddItem(const UString& text, const T& value) {
    const ULONG_PTR position = fValues.size();
    fValues.push_back(value);
    try {
      AppendItem(text, position);
    } catch (...) {
      fValues.pop_back();
      throw;
    }
  }

  // Checks the 1-based item, makes it the selected one and redraws;
  // answers the index.
  virtual int SelectItem(int index) {
    SetCheckedItem(index);
    fSelected = index;
    Invalidate();
    return index;
  }

  // Selects the first item carrying the value and answers its index (an
  // item already selected is not drawn again); a value no item carries
  // changes nothing and answers the item count (0 for an empty menu).
  int SelectValue(const T& value) {
    for (size_t i = 0; i < fValues.size(); ++i) {
      if (!(fValues[i] == value)) continue;
      const int index = static_cast<int>(i) + 1;
      if (index == fSelected) return index;
      return SelectItem(index);
    }
    return static_cast<int>(fValues.size());
  }

  // The value of the selected item; T() while none is selected.
  T GetSelectedValue() const {
    if (fSelected < 1 || static_cast<size_t>(fSelected) > fValues.size()) return T();
    return fValues[static_cast<size_t>(fSelected) - 1];
  }

  // Empties the menu and the values together.
  void RemoveAllItems() {
    DynamicMenu::RemoveAllItems();
    fValues.clear();
    fSelected = 0;
  }

  const std::vector<T>& GetValues() const { return fValues; }

 private:
  std::vector<T> fValues;
};

}  // namespace Orvanta
