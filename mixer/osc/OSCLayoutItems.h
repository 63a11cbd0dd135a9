// Attribute tests on the items of a layout description.
#pragma once

#include "framework/core/UString.h"
#include "framework/items/Item.h"

// True when the item's attribute exists and equals `value` exactly.
inline bool ItemAttributeEquals(const Orvanta::Item& item, const char* attribute, const char* value) {
  UString text;
  return item.GetAttribute(UString(attribute, UString::kASCII), text) && text == UString(value, UString::kASCII);
}
inline bool ItemTypeIs(const Orvanta::Item& item, const char* value) {
  return ItemAttributeEquals(item, "type", value);
}
// The attribute's value; false when the attribute is absent.
inline bool ItemAttribute(const Orvanta::Item& item, const char* attribute, UString& value) {
  return item.GetAttribute(UString(attribute, UString::kASCII), value);
}
