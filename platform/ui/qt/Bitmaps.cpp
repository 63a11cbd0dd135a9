// Window device contexts outside painting, memory device contexts with the
// bitmaps selected into them, copies of pixels between them and pattern
// brushes made of a bitmap. A window's context reads and writes the pixels
// of its top-level window's surface, as the screen shows them.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/gdi.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/qt/GdiObjects.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/TextDeviceContext.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"

namespace platform::ui::qt {

namespace {

struct Bitmap {
  std::unique_ptr<QImage> image;
  HDC selectedInto = nullptr;
};

struct Context {
  HWND hwnd = nullptr;                  // a window's context; null for a memory one
  std::unique_ptr<QImage> defaultImage;  // a memory context's 1 x 1 bitmap
  HBITMAP selected = nullptr;           // the bitmap selected in its place
};

struct Tables {
  std::mutex lock;
  std::map<HGDIOBJ, Bitmap> bitmaps;
  std::map<HGDIOBJ, QImage> patterns;
  std::map<HDC, Context> contexts;
  uintptr_t next = 0x90010;
};

Tables& B() {
  static Tables* tables = new Tables;
  return *tables;
}

HGDIOBJ NextHandle() {
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(B().next);
  B().next += 4;
  return handle;
}

BOOL DeleteBitmapOrPattern(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(B().lock);
  if (B().patterns.erase(object)) return TRUE;
  auto it = B().bitmaps.find(object);
  if (it == B().bitmaps.end()) return FALSE;
  // A bitmap still selected into a context stays: the context draws on it.
  if (it->second.selectedInto) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  B().bitmaps.erase(it);
  return TRUE;
}

size_t CountObjects() {
  std::lock_guard<std::mutex> lock(B().lock);
  return B().bitmaps.size() + B().patterns.size() + B().contexts.size();
}

void Install() {
  platform::ui::SetGdiObjectDeleter(&DeleteBitmapOrPattern);
  platform::ui::SetGdiObjectCounter(&CountObjects);
}

// The window's client area in its own coordinates, cut by every ancestor's.
QRegion VisibleClient(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const QPoint origin = ClientOriginInTopLevel(hwnd);
  QRect visible(origin, QSize(client.right, client.bottom));
  HWND top = TopLevelOf(hwnd);
  for (HWND h = GetParent(hwnd); h && h != top; h = GetParent(h)) {
    RECT r{};
    GetClientRect(h, &r);
    visible &= QRect(ClientOriginInTopLevel(h), QSize(r.right, r.bottom));
  }
  if (top && top != hwnd) {
    RECT r{};
    GetClientRect(top, &r);
    visible &= QRect(QPoint(0, 0), QSize(r.right, r.bottom));
  }
  return QRegion(visible.translated(-origin));
}

// What is drawn through a window's context (not a paint) is the window's own.
void KeepDrawn(HDC hdc, const QRect& area) {
  bool window;
  {
    std::lock_guard<std::mutex> lock(B().lock);
    auto it = B().contexts.find(hdc);
    window = it != B().contexts.end() && it->second.hwnd;
  }
  if (window && IsWindow(hdc->hwnd)) KeepOwnPixels(hdc->hwnd, hdc, QRegion(area) & hdc->clip);
}

// The pixels a copy out of the context reads: a window's own where it keeps
// them, else its surface's.
QImage SourcePixels(HDC source, const QRect& area) {
  if (source->hwnd) {
    auto s = SurfaceTable::Instance().Find(source->hwnd);
    std::lock_guard<std::recursive_mutex> lock(SurfaceTable::Instance().Lock());
    if (s && !s->ownPixels.isNull()) return s->ownPixels.copy(area);
  }
  return source->surface->copy(area.translated(source->origin));
}

}  // namespace

void KeepOwnPixels(HWND hwnd, HDC hdc, const QRegion& region) {
  auto s = SurfaceTable::Instance().Find(hwnd);
  if (!s || !hdc || !hdc->surface) return;
  const bool parent = !SurfaceTable::Instance().ChildrenOf(hwnd).empty();
  RECT client{};
  GetClientRect(hwnd, &client);
  const QSize size(client.right, client.bottom);
  std::lock_guard<std::recursive_mutex> lock(SurfaceTable::Instance().Lock());
  if (!parent || size.isEmpty()) {
    s->ownPixels = QImage();
    return;
  }
  if (s->ownPixels.size() != size) {
    // First kept (or resized): the whole client as it shows now.
    s->ownPixels = hdc->surface->copy(QRect(hdc->origin, size));
    return;
  }
  QPainter p(&s->ownPixels);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setClipRegion(region);
  p.drawImage(-hdc->origin, *hdc->surface);
}

bool SelectBitmap(HDC hdc, HGDIOBJ object, HGDIOBJ* previous) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto context = B().contexts.find(hdc);
  // The context's own bitmap back in, as the program restores it before
  // it frees the one it selected.
  if (context != B().contexts.end() && !context->second.hwnd &&
      object == reinterpret_cast<HGDIOBJ>(context->second.defaultImage.get())) {
    Context& c = context->second;
    *previous = c.selected ? c.selected : object;
    if (c.selected) B().bitmaps[c.selected].selectedInto = nullptr;
    c.selected = nullptr;
    hdc->surface = c.defaultImage.get();
    return true;
  }
  auto bitmap = B().bitmaps.find(object);
  if (bitmap == B().bitmaps.end()) return false;
  // Only a memory context takes a bitmap, and a bitmap goes into one context.
  if (context == B().contexts.end() || context->second.hwnd ||
      (bitmap->second.selectedInto && bitmap->second.selectedInto != hdc)) {
    *previous = HGDI_ERROR;
    return true;
  }
  Context& c = context->second;
  HBITMAP old = c.selected;
  if (old && old != object) B().bitmaps[old].selectedInto = nullptr;
  c.selected = object;
  bitmap->second.selectedInto = hdc;
  hdc->surface = bitmap->second.image.get();
  // The default bitmap has no handle of its own; a stand-in answers for it.
  *previous = old ? old : reinterpret_cast<HGDIOBJ>(c.defaultImage.get());
  return true;
}

}  // namespace platform::ui::qt

using platform::ui::qt::B;

HDC GetDC(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  platform::ui::qt::Install();
  auto top = platform::ui::qt::SurfaceTable::Instance().Get(platform::ui::qt::TopLevelOf(hwnd));
  auto dc = new HDC__;
  dc->hwnd = hwnd;
  if (top && !top->image.isNull()) {
    dc->surface = &top->image;
    dc->origin = platform::ui::qt::ClientOriginInTopLevel(hwnd);
    dc->clip = platform::ui::qt::VisibleClient(hwnd);
  }
  std::lock_guard<std::mutex> lock(B().lock);
  B().contexts[dc].hwnd = hwnd;
  return dc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  {
    std::lock_guard<std::mutex> lock(B().lock);
    auto it = B().contexts.find(hdc);
    if (it == B().contexts.end() || !it->second.hwnd || it->second.hwnd != hwnd) return 0;
    B().contexts.erase(it);
  }
  delete hdc;
  if (IsWindow(hwnd)) platform::ui::qt::SurfaceChanged(platform::ui::qt::TopLevelOf(hwnd));
  return 1;
}

HDC CreateCompatibleDC(HDC) {
  platform::ui::qt::Install();
  auto dc = new HDC__;
  auto image = std::make_unique<QImage>(platform::ui::qt::NewSurface(1, 1));
  image->fill(Qt::black);
  dc->surface = image.get();
  std::lock_guard<std::mutex> lock(B().lock);
  B().contexts[dc].defaultImage = std::move(image);
  return dc;
}

BOOL DeleteDC(HDC hdc) {
  {
    std::lock_guard<std::mutex> lock(B().lock);
    auto it = B().contexts.find(hdc);
    if (it == B().contexts.end() || it->second.hwnd) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The bitmap outlives its context and may be freed from now on.
    if (it->second.selected) B().bitmaps[it->second.selected].selectedInto = nullptr;
    B().contexts.erase(it);
  }
  delete hdc;
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  platform::ui::qt::Install();
  auto image = std::make_unique<QImage>(platform::ui::qt::NewSurface(width, height));
  if (image->isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  image->fill(Qt::black);
  std::lock_guard<std::mutex> lock(B().lock);
  HGDIOBJ handle = platform::ui::qt::NextHandle();
  B().bitmaps[handle].image = std::move(image);
  return handle;
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
  if (!destination || !source || rop != SRCCOPY || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!destination->surface || !source->surface) return FALSE;
  if (width == 0 || height == 0) return TRUE;
  // Taken first: the two contexts may share one surface.
  const QImage pixels = platform::ui::qt::SourcePixels(source, QRect(QPoint(sourceX, sourceY), QSize(width, height)));
  {
    platform::ui::qt::DcPainter painter(destination);
    if (!painter.Get()) return FALSE;
    painter.Get()->setCompositionMode(QPainter::CompositionMode_Source);
    painter.Get()->drawImage(QPoint(x, y), pixels);
  }
  platform::ui::qt::KeepDrawn(destination, QRect(QPoint(x, y), QSize(width, height)));
  if (destination->hwnd && IsWindow(destination->hwnd))
    platform::ui::qt::SurfaceChanged(platform::ui::qt::TopLevelOf(destination->hwnd));
  return TRUE;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto it = B().bitmaps.find(bitmap);
  if (it == B().bitmaps.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ handle = platform::ui::qt::NextHandle();
  B().patterns[handle] = it->second.image->copy();
  return handle;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!hdc || !rect || !brush) return 0;
  QImage pattern;
  QColor colour;
  {
    std::lock_guard<std::mutex> lock(B().lock);
    auto it = B().patterns.find(brush);
    if (it != B().patterns.end()) pattern = it->second;
  }
  if (pattern.isNull()) {
    LOGBRUSH solid{};
    if (GetObjectW(brush, sizeof solid, &solid) != sizeof solid) return 0;
    colour = platform::ui::qt::ColorOfRef(solid.lbColor);
  }
  const QRect area(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
  if (area.isEmpty()) return 1;
  {
    platform::ui::qt::DcPainter painter(hdc);
    QPainter* p = painter.Get();
    if (!p) return 0;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    if (pattern.isNull()) {
      p->fillRect(area, colour);
    } else {
      // The pattern is laid from the context's origin, so a brush made of
      // the pixels behind a window paints them back in place.
      p->save();
      p->setClipRect(area, Qt::IntersectClip);
      const int w = pattern.width(), h = pattern.height();
      auto floorTo = [](int v, int step) { return (v >= 0 ? v / step : (v - step + 1) / step) * step; };
      for (int ty = floorTo(area.top(), h); ty <= area.bottom(); ty += h)
        for (int tx = floorTo(area.left(), w); tx <= area.right(); tx += w) p->drawImage(QPoint(tx, ty), pattern);
      p->restore();
    }
  }
  platform::ui::qt::KeepDrawn(hdc, area);
  return 1;
}
