#include "framework/items/ContainerItem.h"

#include "framework/items/DoubleItem.h"
#include "framework/items/SInt32Item.h"
#include "framework/items/UStringItem.h"

namespace Orvanta {

ContainerItem::ContainerItem(const UString& name) : Item(kContainerType, name) {}

ContainerItem::~ContainerItem() = default;

std::shared_ptr<ContainerItem> ContainerItem::Create(const UString& name) {
  return std::shared_ptr<ContainerItem>(new ContainerItem(name));
}

bool ContainerItem::IsDirty() const {
  if (GetDirtyFlag()) return true;
  for (const ItemPtr& child : fChildren)
    if (child->IsDirty()) return true;
  return false;
}

void ContainerItem::WriteValue(XMLWriter& writer) {
  for (const ItemPtr& child : fChildren)
    if (child) child->WriteElement(writer);
}

void ContainerItem::AddItem(const ItemPtr& child) {
  if (child.get() == this) throw -50;
  fIndex[child->GetName()] = fChildren.size();
  fChildren.push_back(child);
  SetDirty(true);
}

void ContainerItem::RemoveItem(const ItemPtr& child) {
  for (auto at = fChildren.begin(); at != fChildren.end(); ++at) {
    if (*at == child) {
      fChildren.erase(at);
      fIndex.clear();
      for (size_t position = 0; position < fChildren.size(); ++position)
        fIndex[fChildren[position]->GetName()] = position;
      return;
    }
  }
}

void ContainerItem::RenameItem(const ItemPtr& child, const UString& name) {
  for (const ItemPtr& item : fChildren) {
    if (item != child) continue;
    item->fName = name;
    SetDirty(true);
    fIndex.clear();
    for (size_t position = 0; position < fChildren.size(); ++position)
      fIndex[fChildren[position]->GetName()] = position;
    return;
  }
}

ItemPtr ContainerItem::GetItem(size_t position) const {
  return position < fChildren.size() ? fChildren[position] : ItemPtr();
}

ItemPtr ContainerItem::FindItem(OSType type, const UString& name) const {
  auto found = fIndex.find(name);
  if (found == fIndex.end() || found->second >= fChildren.size()) return ItemPtr();
  const ItemPtr& child = fChildren[found->second];
  if (child->GetType() != type || !(child->GetName() == name)) return ItemPtr();
  return child;
}

std::shared_ptr<SInt32Item> ContainerItem::FindSInt32(const UString& name) const {
  return ToSInt32Item(FindItem(kSInt32Type, name));
}

std::shared_ptr<DoubleItem> ContainerItem::FindDouble(const UString& name) const {
  return ToDoubleItem(FindItem(kDoubleType, name));
}

std::shared_ptr<UStringItem> ContainerItem::FindUString(const UString& name) const {
  return ToUStringItem(FindItem(kUStringType, name));
}

std::shared_ptr<ContainerItem> ContainerItem::FindContainer(const UString& name) const {
  return ToContainerItem(FindItem(kContainerType, name));
}

UString ContainerItem::GetUStringValue(const UString& name) const {
  std::shared_ptr<UStringItem> text = FindUString(name);
  return text ? text->GetString() : UString();
}

std::shared_ptr<SInt32Item> ContainerItem::AddSInt32(const UString& name, int32_t value) {
  std::shared_ptr<SInt32Item> item = SInt32Item::Create(name, value);
  AddItem(item);
  return item;
}

std::shared_ptr<DoubleItem> ContainerItem::AddDouble(const UString& name, double value) {
  std::shared_ptr<DoubleItem> item = DoubleItem::Create(name, value);
  AddItem(item);
  return item;
}

std::shared_ptr<UStringItem> ContainerItem::AddUString(const UString& name, const UString& value) {
  std::shared_ptr<UStringItem> item = UStringItem::Create(name, value);
  AddItem(item);
  return item;
}

std::shared_ptr<ContainerItem> ContainerItem::AddContainer(const UString& name) {
  std::shared_ptr<ContainerItem> item = Create(name);
  AddItem(item);
  return item;
}

ContainerItemPtr ToContainerItem(const ItemPtr& item) { return std::dynamic_pointer_cast<ContainerItem>(item); }

}  // namespace Orvanta
