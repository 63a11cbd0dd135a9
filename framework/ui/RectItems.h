// Rectangles and points stored as items: a rectangle is a container named
// by its key with the doubles "kTop", "kLeft", "kWidth" and "kHeight"; a
// point a container with the integers "kX" and "kY".
#pragma once

#include <memory>

#include "framework/ui/Geometry.h"

class UString;

namespace Orvanta {

class ContainerItem;

// Adds a new child container of the key (a later one of the same key hides
// the earlier at look-up); a negative width or height stores the left or
// top edge as x + width or y + height.
void SetRectItem(const std::shared_ptr<ContainerItem>& container, const UString& key, const Rect& rect);
// Throws the integer -50 when the container has no child of the key; a
// missing value reads as 0.
Rect GetRectItem(const std::shared_ptr<ContainerItem>& container, const UString& key);
// The coordinates truncated towards zero.
void SetPointItem(const std::shared_ptr<ContainerItem>& container, const UString& key, const Point& point);
Point GetPointItem(const std::shared_ptr<ContainerItem>& container, const UString& key);

}  // namespace Orvanta
