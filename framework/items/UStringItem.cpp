#include "framework/items/UStringItem.h"

#include "framework/items/XMLWriter.h"

namespace Orvanta {

UStringItem::UStringItem(const UString& name, const UString& text) : Item(kUStringType, name), fText(text) {}

std::shared_ptr<UStringItem> UStringItem::Create(const UString& name, const UString& text) {
  return std::shared_ptr<UStringItem>(new UStringItem(name, text));
}

void UStringItem::SetString(const UString& text) {
  if (text == fText) return;
  fText = text;
  SetDirty(true);
}

void UStringItem::WriteValue(XMLWriter& writer) { writer.WriteText(fText); }

std::shared_ptr<UStringItem> ToUStringItem(const ItemPtr& item) { return std::dynamic_pointer_cast<UStringItem>(item); }

}  // namespace Orvanta
