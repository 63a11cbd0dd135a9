#include "consoles/smpte-console/BitmapCache.h"

namespace smpte_console {
namespace {
BitmapCache* gCache = nullptr;
}

BitmapCache* BitmapCache::Acquire() {
  if (!gCache) gCache = new BitmapCache;
  ++gCache->fUsers;
  return gCache;
}

void BitmapCache::Release() {
  if (!gCache) return;
  if (--gCache->fUsers > 0) return;
  delete gCache;
  gCache = nullptr;
}

BitmapCache* BitmapCache::Current() { return gCache; }

void BitmapCache::Add(WORD bitmapId, WORD maskId) { fBitmaps.push_back(std::make_unique<AlphaBitmap>(bitmapId, maskId)); }

AlphaBitmap* BitmapCache::Find(uint32_t key) const {
  for (const auto& bitmap : fBitmaps)
    if (bitmap->Key() == key) return bitmap.get();
  return nullptr;
}

}  // namespace smpte_console
