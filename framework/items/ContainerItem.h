// The 'XSET' kind: an ordered list of child items with a lookup by name in
// which the last child of a name wins and the kind must match.
#pragma once

#include <map>

#include "framework/items/Item.h"

namespace Orvanta {

class SInt32Item;
class DoubleItem;
class UStringItem;

class ContainerItem : public Item {
 public:
  // A new, empty container.
  static std::shared_ptr<ContainerItem> Create(const UString& name);
  ~ContainerItem() override;

  bool IsDirty() const override;
  void WriteValue(XMLWriter& writer) override;

  // Appends a child and marks the container dirty; throws the integer -50
  // when the child is the container itself.
  void AddItem(const ItemPtr& child);
  // Removes the first child that is that very object and rebuilds the index.
  void RemoveItem(const ItemPtr& child);
  // Gives a child (that very object) a new name in place, keeping its
  // position; the index follows. Nothing when it is not a child.
  void RenameItem(const ItemPtr& child, const UString& name);
  // The child at a position, empty when out of range.
  ItemPtr GetItem(size_t position) const;
  size_t GetItemCount() const { return fChildren.size(); }

  // The last child of that name when it is of that kind, else empty.
  ItemPtr FindItem(OSType type, const UString& name) const;
  std::shared_ptr<SInt32Item> FindSInt32(const UString& name) const;
  std::shared_ptr<DoubleItem> FindDouble(const UString& name) const;
  std::shared_ptr<UStringItem> FindUString(const UString& name) const;
  std::shared_ptr<ContainerItem> FindContainer(const UString& name) const;
  // The text of the 'TEXT' child of that name, or an empty text.
  UString GetUStringValue(const UString& name) const;

  std::shared_ptr<SInt32Item> AddSInt32(const UString& name, int32_t value);
  std::shared_ptr<DoubleItem> AddDouble(const UString& name, double value);
  std::shared_ptr<UStringItem> AddUString(const UString& name, const UString& value);
  std::shared_ptr<ContainerItem> AddContainer(const UString& name);

 private:
  explicit ContainerItem(const UString& name);

  std::map<UString, size_t> fIndex;
  std::vector<ItemPtr> fChildren;
};

using ContainerItemPtr = std::shared_ptr<ContainerItem>;

// The item as a container, empty when it is of another kind.
ContainerItemPtr ToContainerItem(const ItemPtr& item);

}  // namespace Orvanta
