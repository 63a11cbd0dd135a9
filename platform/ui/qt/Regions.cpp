// GDI regions: sets of pixels made of rectangles, as the update region and
// the painter's redrawn region use them.
#include <map>
#include <mutex>

#include "platform/ui/gdi.h"
#include "platform/ui/qt/GdiObjects.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/errors.h"

namespace platform::ui::qt {

namespace {

struct Regions {
  std::mutex lock;
  std::map<HRGN, std::unique_ptr<QRegion>> regions;
  uintptr_t next = 0x80010;
};

Regions& R() {
  static Regions* regions = new Regions;
  return *regions;
}

QRect FromRect(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return QRect();
  return QRect(left, top, right - left, bottom - top);
}

int Complexity(const QRegion& region) {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL DeleteRegion(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(R().lock);
  return R().regions.erase(object) ? TRUE : FALSE;
}

}  // namespace

QRegion* RegionOf(HRGN region) {
  std::lock_guard<std::mutex> lock(R().lock);
  auto it = R().regions.find(region);
  return it == R().regions.end() ? nullptr : it->second.get();
}

void InstallRegionDeleter() {
  platform::ui::SetGdiObjectDeleter(&DeleteRegion);
  platform::ui::SetGdiObjectCounter([]() -> size_t {
    std::lock_guard<std::mutex> lock(R().lock);
    return R().regions.size();
  });
}

}  // namespace platform::ui::qt

using platform::ui::qt::RegionOf;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  platform::ui::qt::InstallRegionDeleter();
  std::lock_guard<std::mutex> lock(platform::ui::qt::R().lock);
  HRGN handle = reinterpret_cast<HRGN>(platform::ui::qt::R().next);
  platform::ui::qt::R().next += 4;
  platform::ui::qt::R().regions[handle] =
      std::make_unique<QRegion>(platform::ui::qt::FromRect(left, top, right, bottom));
  return handle;
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  QRegion* r = RegionOf(region);
  if (!r) return FALSE;
  *r = QRegion(platform::ui::qt::FromRect(left, top, right, bottom));
  return TRUE;
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  QRegion* d = RegionOf(destination);
  QRegion* a = RegionOf(source1);
  QRegion* b = mode == RGN_COPY ? a : RegionOf(source2);
  if (!d || !a || !b) return RGN_ERROR;
  QRegion result;
  switch (mode) {
    case RGN_AND: result = *a & *b; break;
    case RGN_OR: result = *a | *b; break;
    case RGN_XOR: result = *a ^ *b; break;
    case RGN_DIFF: result = *a - *b; break;
    case RGN_COPY: result = *a; break;
    default: return RGN_ERROR;
  }
  *d = result;
  return platform::ui::qt::Complexity(result);
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  QRegion* r = RegionOf(region);
  if (!r || !rect) return FALSE;
  QRect area = platform::ui::qt::FromRect(std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                                          std::max(rect->left, rect->right), std::max(rect->top, rect->bottom));
  return !area.isEmpty() && r->intersects(area) ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
  QRegion* r = RegionOf(region);
  return r && r->contains(QPoint(x, y)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, LPRECT rect) {
  QRegion* r = RegionOf(region);
  if (!r || !rect) return RGN_ERROR;
  QRect b = r->boundingRect();
  *rect = r->isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return platform::ui::qt::Complexity(*r);
}
