// The monitors attached to the desktop: position and current mode size in
// screen pixels, the primary monitor first, the others in enumeration order.
#pragma once

#include <cstddef>
#include <deque>

#include "framework/ui/Geometry.h"

namespace Orvanta {

class ScreenList {
 public:
  ScreenList();
  ~ScreenList() = default;

  bool empty() const { return fScreens.empty(); }
  size_t size() const { return fScreens.size(); }
  const Rect& first() const { return fScreens.front(); }
  std::deque<Rect>::const_iterator begin() const { return fScreens.begin(); }
  std::deque<Rect>::const_iterator end() const { return fScreens.end(); }

 private:
  std::deque<Rect> fScreens;
};

}  // namespace Orvanta
