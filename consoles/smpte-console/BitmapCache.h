// The process's registered bitmaps, in registration order, shared by every
// control: made by the first user and destroyed with the last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "consoles/smpte-console/AlphaBitmap.h"

namespace smpte_console {

class BitmapCache {
 public:
  // Creates the cache on first use and adds a user.
  static BitmapCache* Acquire();
  // Removes a user; the last one destroys every bitmap and the cache.
  static void Release();
  // The cache while it has users, else null.
  static BitmapCache* Current();

  // Appends a new bitmap, also when the same pair is already registered.
  void Add(WORD bitmapId, WORD maskId);
  // The first bitmap of the key in registration order; null when none.
  AlphaBitmap* Find(uint32_t key) const;
  size_t Count() const { return fBitmaps.size(); }
  AlphaBitmap* At(size_t index) const { return fBitmaps[index].get(); }

 private:
  BitmapCache() = default;
  std::vector<std::unique_ptr<AlphaBitmap>> fBitmaps;
  int fUsers = 0;
};

}  // namespace smpte_console
