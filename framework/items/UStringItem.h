// The 'TEXT' kind: one text, written as the element's content.
#pragma once

#include "framework/items/Item.h"

namespace Orvanta {

class UStringItem : public Item {
 public:
  static std::shared_ptr<UStringItem> Create(const UString& name, const UString& text);
  void WriteValue(XMLWriter& writer) override;

  UString GetString() const { return fText; }
  // Stores a different text and marks the item dirty; an equal text changes
  // nothing.
  void SetString(const UString& text);

 private:
  UStringItem(const UString& name, const UString& text);
  UString fText;
};

std::shared_ptr<UStringItem> ToUStringItem(const ItemPtr& item);

}  // namespace Orvanta
