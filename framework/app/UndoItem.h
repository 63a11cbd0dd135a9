// One recorded state of one undoable object.
#pragma once

#include "framework/core/UString.h"

namespace Orvanta {

class UndoItem {
 public:
  virtual ~UndoItem() = default;
};

template <class T>
class SimpleUndoItem : public UndoItem {
 public:
  explicit SimpleUndoItem(const T& value) : fValue(value) {}
  const T& GetValue() const { return fValue; }

 private:
  T fValue;
};

using NumberUndoItem = SimpleUndoItem<float>;
using TextUndoItem = SimpleUndoItem<UString>;

// The text of a text item; an empty text for any other item.
UString GetUndoItemText(const UndoItem* item);

}  // namespace Orvanta
