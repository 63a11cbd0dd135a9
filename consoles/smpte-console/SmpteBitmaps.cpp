#include "consoles/smpte-console/SmpteBitmaps.h"

#include "consoles/smpte-console/BitmapCache.h"
#include "consoles/smpte-console/SmpteBitmapData.h"
#include "platform/ui/gdi_bitmaps.h"

namespace smpte_console {

bool RegisterSmpteBitmapResources() {
  static const bool registered = [] {
    bool all = true;
    for (const BitmapFile& file : BitmapFiles())
      all = platform::ui::RegisterBitmapResource(static_cast<WORD>(file.id), file.bytes, file.size) && all;
    return all;
  }();
  return registered;
}

void RegisterConsoleBitmaps(BitmapCache& cache) {
  for (WORD colour : {WORD{10046}, WORD{10047}})
    for (WORD mask = 10049; mask <= 10058; ++mask) cache.Add(colour, mask);
  cache.Add(10062, 10059);
  cache.Add(10102, 10101);
  for (WORD id : {10039, 10040, 10042, 10043, 10044, 10045, 10048, 10061}) cache.Add(id, 0);
}

}  // namespace smpte_console
