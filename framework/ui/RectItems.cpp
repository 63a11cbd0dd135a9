#include "framework/ui/RectItems.h"

#include "framework/app/FrameworkError.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/SInt32Item.h"

namespace Orvanta {

namespace {

std::shared_ptr<ContainerItem> FindOrThrow(const std::shared_ptr<ContainerItem>& container, const UString& key) {
  std::shared_ptr<ContainerItem> found = container ? container->FindContainer(key) : nullptr;
  if (!found) throw kFrameworkError;
  return found;
}

float DoubleOf(const ContainerItem& item, const char16_t* name) {
  std::shared_ptr<DoubleItem> value = item.FindDouble(UString(name));
  return value ? static_cast<float>(value->GetValue()) : 0.0f;
}

float SIntOf(const ContainerItem& item, const char16_t* name) {
  std::shared_ptr<SInt32Item> value = item.FindSInt32(UString(name));
  return value ? static_cast<float>(value->GetValue()) : 0.0f;
}

}  // namespace

void SetRectItem(const std::shared_ptr<ContainerItem>& container, const UString& key, const Rect& rect) {
  if (!container) throw kFrameworkError;
  std::shared_ptr<ContainerItem> item = container->AddContainer(key);
  item->AddDouble(UString(u"kTop"), rect.height < 0 ? rect.y + rect.height : rect.y);
  item->AddDouble(UString(u"kLeft"), rect.width < 0 ? rect.x + rect.width : rect.x);
  item->AddDouble(UString(u"kWidth"), rect.width);
  item->AddDouble(UString(u"kHeight"), rect.height);
}

Rect GetRectItem(const std::shared_ptr<ContainerItem>& container, const UString& key) {
  std::shared_ptr<ContainerItem> item = FindOrThrow(container, key);
  return Rect{DoubleOf(*item, u"kLeft"), DoubleOf(*item, u"kTop"), DoubleOf(*item, u"kWidth"),
              DoubleOf(*item, u"kHeight")};
}

void SetPointItem(const std::shared_ptr<ContainerItem>& container, const UString& key, const Point& point) {
  if (!container) throw kFrameworkError;
  std::shared_ptr<ContainerItem> item = container->AddContainer(key);
  item->AddSInt32(UString(u"kX"), static_cast<int32_t>(point.x));
  item->AddSInt32(UString(u"kY"), static_cast<int32_t>(point.y));
}

Point GetPointItem(const std::shared_ptr<ContainerItem>& container, const UString& key) {
  std::shared_ptr<ContainerItem> item = FindOrThrow(container, key);
  return Point{SIntOf(*item, u"kX"), SIntOf(*item, u"kY")};
}

}  // namespace Orvanta
