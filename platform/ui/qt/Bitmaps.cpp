// Window device contexts outside painting, memory device contexts with the
// bitmaps selected into them, copies of pixels between them and pattern
// brushes made of a bitmap. A window's context reads and writes the pixels
// of its top-level window's surface, as the screen shows them.
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/libloaderapi.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/gdi_raster.h"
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
  // A DIB section's own pixels; the image lies over them. Declared first so
  // the image goes before the memory it uses.
  std::unique_ptr<uint32_t[]> bits;
  std::unique_ptr<QImage> image;
  HDC selectedInto = nullptr;
  bool dib = false;     // its alpha byte is the program's, kept as written
  WORD bitsPixel = 32;  // as GetObjectW describes it
};

struct Context {
  HWND hwnd = nullptr;                  // a window's context; null for a memory one
  std::unique_ptr<QImage> defaultImage;  // a memory context's 1 x 1 bitmap
  HBITMAP selected = nullptr;           // the bitmap selected in its place
  HPEN pen = nullptr;                   // null: the black pen it starts with
  QPoint position;                      // of MoveToEx and LineTo
  int stretchMode = BLACKONWHITE;
  QPoint brushOrigin;
};

struct Pen {
  QColor color;
  HDC selectedInto = nullptr;
};

struct Tables {
  std::mutex lock;
  std::map<HGDIOBJ, Bitmap> bitmaps;
  std::map<HGDIOBJ, QImage> patterns;
  std::map<HDC, Context> contexts;
  std::map<HGDIOBJ, Pen> pens;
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
  if (auto pen = B().pens.find(object); pen != B().pens.end()) {
    // A pen still selected stays: the context draws with it.
    if (pen->second.selectedInto) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    B().pens.erase(pen);
    return TRUE;
  }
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
  return B().bitmaps.size() + B().patterns.size() + B().contexts.size() + B().pens.size();
}

int DescribeBitmap(HGDIOBJ object, int size, LPVOID buffer) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto it = B().bitmaps.find(object);
  if (it == B().bitmaps.end()) return 0;
  if (!buffer) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const Bitmap& b = it->second;
  BITMAP description{};
  description.bmWidth = b.image->width();
  description.bmHeight = b.image->height();
  description.bmWidthBytes = ((b.image->width() * b.bitsPixel + 15) / 16) * 2;
  description.bmPlanes = 1;
  description.bmBitsPixel = b.bitsPixel;
  description.bmBits = b.dib ? b.bits.get() : nullptr;
  std::memcpy(buffer, &description, sizeof description);
  return sizeof description;
}

void Install() {
  platform::ui::SetGdiObjectDeleter(&DeleteBitmapOrPattern);
  platform::ui::SetGdiObjectCounter(&CountObjects);
  platform::ui::SetGdiObjectDescriber(&DescribeBitmap);
}

// A memory context and the bitmap selected into it (null for its own 1 x 1
// one, or for a context that is no memory context).
bool MemoryContext(HDC hdc, const Bitmap** bitmap) {
  auto it = B().contexts.find(hdc);
  if (it == B().contexts.end() || it->second.hwnd) return false;
  *bitmap = nullptr;
  if (it->second.selected) {
    auto b = B().bitmaps.find(it->second.selected);
    if (b != B().bitmaps.end()) *bitmap = &b->second;
  }
  return true;
}

std::atomic<size_t> gWindowBlits{0};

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

// The stand-in handle a context's first (black) pen answers by.
HGDIOBJ DefaultPen() {
  static const int stand = 0;
  return reinterpret_cast<HGDIOBJ>(const_cast<int*>(&stand));
}

bool SelectPen(HDC hdc, HGDIOBJ object, HGDIOBJ* previous) {
  std::lock_guard<std::mutex> lock(B().lock);
  const bool isDefault = object == DefaultPen();
  auto pen = B().pens.find(object);
  if (!isDefault && pen == B().pens.end()) return false;
  auto context = B().contexts.find(hdc);
  if (context == B().contexts.end() || (!isDefault && pen->second.selectedInto && pen->second.selectedInto != hdc)) {
    *previous = HGDI_ERROR;
    return true;
  }
  Context& c = context->second;
  HPEN old = c.pen;
  if (old && old != object) B().pens[old].selectedInto = nullptr;
  c.pen = isDefault ? nullptr : object;
  if (!isDefault) pen->second.selectedInto = hdc;
  *previous = old ? old : DefaultPen();
  return true;
}

namespace {

// Draws on a context's pixels: a memory context's bitmap as it is, a
// window's client area through its clip, kept as the window's own.
template <typename F>
bool DrawOn(HDC hdc, const QRect& area, F draw) {
  if (!hdc || !hdc->surface) return false;
  bool memory = false, known = false;
  {
    std::lock_guard<std::mutex> lock(B().lock);
    known = B().contexts.count(hdc) != 0;
    const Bitmap* bitmap = nullptr;
    memory = MemoryContext(hdc, &bitmap);
  }
  if (!known) return false;
  if (memory) {
    QPainter painter(hdc->surface);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    draw(painter);
    return true;
  }
  {
    DcPainter painter(hdc);
    if (!painter.Get()) return false;
    painter.Get()->setCompositionMode(QPainter::CompositionMode_Source);
    draw(*painter.Get());
  }
  KeepDrawn(hdc, area);
  if (hdc->hwnd && IsWindow(hdc->hwnd)) SurfaceChanged(TopLevelOf(hdc->hwnd));
  return true;
}

// A 32-bit BI_RGB DIB as an opaque picture, top row first; `lines` rows
// from scan line `startScan` are in `bits`, the others black. Null for any
// other DIB.
QImage DibPicture(const void* bits, const BITMAPINFO* info, UINT startScan, UINT lines) {
  if (!bits || !info || info->bmiHeader.biSize < 40 || info->bmiHeader.biBitCount != 32 ||
      info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biPlanes != 1)
    return {};
  const LONG width = info->bmiHeader.biWidth;
  const LONG height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return {};
  const bool bottomUp = info->bmiHeader.biHeight > 0;
  QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  picture.fill(Qt::black);
  const auto* rows = static_cast<const uint32_t*>(bits);
  for (UINT r = 0; r < lines; ++r) {
    const int64_t scan = static_cast<int64_t>(startScan) + r;
    if (scan >= height) break;
    const int y = static_cast<int>(bottomUp ? height - 1 - scan : scan);
    auto* out = reinterpret_cast<uint32_t*>(picture.scanLine(y));
    const uint32_t* in = rows + static_cast<size_t>(r) * static_cast<size_t>(width);
    for (LONG x = 0; x < width; ++x) out[x] = 0xFF000000u | (in[x] & 0x00FFFFFFu);
  }
  return picture;
}

// A DIB's source rectangle in the picture's top-down rows.
QRect DibRect(const BITMAPINFO* info, int x, int y, int width, int height) {
  const LONG h = info->bmiHeader.biHeight;
  return h > 0 ? QRect(x, static_cast<int>(h) - y - height, width, height) : QRect(x, y, width, height);
}

// The pixels of a line from a to b without b itself (Bresenham).
template <typename F>
void LinePixels(QPoint a, QPoint b, F plot) {
  int x = a.x(), y = a.y();
  const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
  const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
  int error = dx + dy;
  while (x != b.x() || y != b.y()) {
    plot(x, y);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

// The colour of a context's pen; false for an unknown context.
bool PenColor(HDC hdc, QColor* color) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto context = B().contexts.find(hdc);
  if (context == B().contexts.end()) return false;
  *color = Qt::black;
  if (context->second.pen) *color = B().pens[context->second.pen].color;
  return true;
}

bool DrawLines(HDC hdc, const std::vector<QPoint>& points) {
  QColor color;
  if (points.size() < 2) return true;
  if (!PenColor(hdc, &color)) return false;
  QRect area;
  for (const QPoint& p : points) area |= QRect(p, QSize(1, 1));
  return DrawOn(hdc, area, [&](QPainter& painter) {
    for (size_t n = 1; n < points.size(); ++n)
      LinePixels(points[n - 1], points[n], [&](int x, int y) { painter.fillRect(QRect(x, y, 1, 1), color); });
  });
}

}  // namespace

}  // namespace platform::ui::qt

using platform::ui::qt::B;

int SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  std::lock_guard<std::mutex> lock(B().lock);
  auto context = B().contexts.find(hdc);
  if (context == B().contexts.end()) return 0;
  const int previous = context->second.stretchMode;
  context->second.stretchMode = mode;
  return previous;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto context = B().contexts.find(hdc);
  if (context == B().contexts.end()) return FALSE;
  if (previous) *previous = POINT{context->second.brushOrigin.x(), context->second.brushOrigin.y()};
  context->second.brushOrigin = QPoint(x, y);
  return TRUE;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (rop != SRCCOPY || usage != DIB_RGB_COLORS || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 ||
      srcHeight <= 0 || destWidth > 16384 || destHeight > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LONG height = info ? (info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight) : 0;
  const QImage picture = platform::ui::qt::DibPicture(bits, info, 0, static_cast<UINT>(height));
  if (picture.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int mode = BLACKONWHITE;
  {
    std::lock_guard<std::mutex> lock(B().lock);
    auto context = B().contexts.find(hdc);
    if (context != B().contexts.end()) mode = context->second.stretchMode;
  }
  const QImage part = picture.copy(platform::ui::qt::DibRect(info, xSrc, ySrc, srcWidth, srcHeight));
  const QImage scaled = part.scaled(destWidth, destHeight, Qt::IgnoreAspectRatio,
                                    mode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation);
  const QRect area(xDest, yDest, destWidth, destHeight);
  if (!platform::ui::qt::DrawOn(hdc, area, [&](QPainter& painter) { painter.drawImage(area.topLeft(), scaled); }))
    return 0;
  return srcHeight;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (usage != DIB_RGB_COLORS || width == 0 || height == 0 || width > 16384 || height > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const QImage picture = platform::ui::qt::DibPicture(bits, info, startScan, lines);
  if (picture.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const QImage part =
      picture.copy(platform::ui::qt::DibRect(info, xSrc, ySrc, static_cast<int>(width), static_cast<int>(height)));
  const QRect area(QPoint(xDest, yDest), part.size());
  if (!platform::ui::qt::DrawOn(hdc, area, [&](QPainter& painter) { painter.drawImage(area.topLeft(), part); }))
    return 0;
  return static_cast<int>(lines);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen || pen->lopnStyle != PS_SOLID || pen->lopnWidth.x > 1 || pen->lopnWidth.x < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  platform::ui::qt::Install();
  std::lock_guard<std::mutex> lock(B().lock);
  HGDIOBJ handle = platform::ui::qt::NextHandle();
  const COLORREF c = pen->lopnColor;
  B().pens[handle].color = QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                  static_cast<int>((c >> 16) & 0xFF));
  return handle;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto context = B().contexts.find(hdc);
  if (context == B().contexts.end()) return FALSE;
  if (previous) *previous = POINT{context->second.position.x(), context->second.position.y()};
  context->second.position = QPoint(x, y);
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  QPoint from;
  {
    std::lock_guard<std::mutex> lock(B().lock);
    auto context = B().contexts.find(hdc);
    if (context == B().contexts.end()) return FALSE;
    from = context->second.position;
    context->second.position = QPoint(x, y);
  }
  return platform::ui::qt::DrawLines(hdc, {from, QPoint(x, y)}) ? TRUE : FALSE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<QPoint> line;
  for (int n = 0; n < count; ++n) line.emplace_back(points[n].x, points[n].y);
  return platform::ui::qt::DrawLines(hdc, line) ? TRUE : FALSE;
}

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
    if (it->second.pen) B().pens[it->second.pen].selectedInto = nullptr;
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
    if (it->second.pen) B().pens[it->second.pen].selectedInto = nullptr;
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
  QRect from(QPoint(sourceX, sourceY), QSize(width, height));
  bool sourceDib = false;
  bool memoryTarget = false;
  bool targetDib = false;
  {
    std::lock_guard<std::mutex> lock(B().lock);
    const platform::ui::qt::Bitmap* bitmap = nullptr;
    if (platform::ui::qt::MemoryContext(source, &bitmap)) {
      sourceDib = bitmap && bitmap->dib;
      // Only the pixels the source bitmap has are copied.
      from &= source->surface->rect();
    }
    memoryTarget = platform::ui::qt::MemoryContext(destination, &bitmap);
    targetDib = memoryTarget && bitmap && bitmap->dib;
  }
  if (from.isEmpty()) return TRUE;
  const QPoint to(x + from.x() - sourceX, y + from.y() - sourceY);
  // Taken first: the two contexts may share one surface.
  QImage pixels = platform::ui::qt::SourcePixels(source, from);
  if (pixels.format() != QImage::Format_ARGB32_Premultiplied)
    pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Device colour is opaque; a DIB section keeps the alpha byte a DIB source
  // gives it and gets 0 from any other source.
  for (int j = 0; j < pixels.height(); ++j) {
    auto* row = reinterpret_cast<uint32_t*>(pixels.scanLine(j));
    for (int i = 0; i < pixels.width(); ++i) {
      uint32_t rgb = row[i] & 0x00FFFFFFu;
      uint32_t alpha = targetDib ? (sourceDib ? row[i] & 0xFF000000u : 0u) : 0xFF000000u;
      row[i] = rgb | alpha;
    }
  }
  if (memoryTarget) {
    // The bytes as they are, clipped to the bitmap.
    QImage& target = *destination->surface;
    const QRect area = QRect(to, pixels.size()) & target.rect();
    for (int j = area.top(); j <= area.bottom(); ++j) {
      auto* out = reinterpret_cast<uint32_t*>(target.scanLine(j));
      const auto* in = reinterpret_cast<const uint32_t*>(pixels.constScanLine(j - to.y()));
      std::memcpy(out + area.left(), in + (area.left() - to.x()), sizeof(uint32_t) * area.width());
    }
    return TRUE;
  }
  {
    platform::ui::qt::DcPainter painter(destination);
    if (!painter.Get()) return FALSE;
    painter.Get()->setCompositionMode(QPainter::CompositionMode_Source);
    painter.Get()->drawImage(to, pixels);
  }
  platform::ui::qt::KeepDrawn(destination, QRect(to, pixels.size()));
  if (destination->hwnd && IsWindow(destination->hwnd)) {
    ++platform::ui::qt::gWindowBlits;
    platform::ui::qt::SurfaceChanged(platform::ui::qt::TopLevelOf(destination->hwnd));
  }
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

namespace platform::ui::qt {
namespace {

// The program's bitmap resources: the pictures of their BMP files, decoded
// once at registration.
struct Resources {
  std::mutex lock;
  std::map<WORD, QImage> pictures;
};

Resources& R() {
  static Resources* resources = new Resources;
  return *resources;
}

uint32_t Little32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A 24-bit BI_RGB BMP file's picture; a null image for anything else.
QImage DecodeBmp(const BYTE* file, size_t size) {
  if (!file || size < 54 || file[0] != 'B' || file[1] != 'M') return QImage();
  const uint32_t offBits = Little32(file + 10);
  const BYTE* header = file + 14;
  const uint32_t headerSize = Little32(header);
  const int32_t width = static_cast<int32_t>(Little32(header + 4));
  const int32_t height = static_cast<int32_t>(Little32(header + 8));
  const unsigned planes = header[12] | header[13] << 8;
  const unsigned bitCount = header[14] | header[15] << 8;
  const uint32_t compression = Little32(header + 16);
  if (headerSize < 40 || planes != 1 || bitCount != 24 || compression != BI_RGB) return QImage();
  if (width <= 0 || width > 16384 || height == 0 || height > 16384 || height < -16384) return QImage();
  const int rows = height < 0 ? -height : height;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  if (offBits < 14 + headerSize || offBits > size || size - offBits < stride * rows) return QImage();
  QImage picture = NewSurface(width, rows);
  if (picture.isNull()) return picture;
  for (int r = 0; r < rows; ++r) {
    // Bottom-up unless the height is negative.
    const int y = height > 0 ? rows - 1 - r : r;
    const BYTE* in = file + offBits + stride * r;
    auto* out = reinterpret_cast<uint32_t*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x)
      out[x] = 0xFF000000u | static_cast<uint32_t>(in[3 * x + 2]) << 16 | static_cast<uint32_t>(in[3 * x + 1]) << 8 |
               in[3 * x];
  }
  return picture;
}

HGDIOBJ AddBitmap(Bitmap bitmap) {
  std::lock_guard<std::mutex> lock(B().lock);
  HGDIOBJ handle = NextHandle();
  B().bitmaps[handle] = std::move(bitmap);
  return handle;
}

BYTE Saturate(uint32_t value) { return static_cast<BYTE>(value > 255 ? 255 : value); }

// (x * m + 127) / 255: a component scaled by m / 255, rounded.
uint32_t Scale(uint32_t x, uint32_t m) { return (x * m + 127) / 255; }

// "msimg32.dll" is one of the machine's own modules: its blend lives here.
[[maybe_unused]] const bool kBlendModule = [] {
  platform::com::AddBuiltInSystemModule(u"msimg32.dll", {{"AlphaBlend", reinterpret_cast<FARPROC>(&AlphaBlend)}});
  return true;
}();

}  // namespace
}  // namespace platform::ui::qt

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const LONG rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biWidth <= 0 || h.biWidth > 16384 || rows == 0 || rows > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  platform::ui::qt::Install();
  platform::ui::qt::Bitmap bitmap;
  const size_t count = static_cast<size_t>(h.biWidth) * rows;
  bitmap.bits.reset(new (std::nothrow) uint32_t[count]());
  if (!bitmap.bits) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap.image = std::make_unique<QImage>(reinterpret_cast<uchar*>(bitmap.bits.get()), h.biWidth, rows,
                                          static_cast<qsizetype>(h.biWidth) * 4, QImage::Format_ARGB32_Premultiplied);
  bitmap.image->setDotsPerMeterX(platform::ui::qt::kDotsPerMeter72);
  bitmap.image->setDotsPerMeterY(platform::ui::qt::kDotsPerMeter72);
  bitmap.dib = true;
  bitmap.bitsPixel = 32;
  void* pixels = bitmap.bits.get();
  HGDIOBJ handle = platform::ui::qt::AddBitmap(std::move(bitmap));
  if (bits) *bits = pixels;
  return handle;
}

HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  QImage picture;
  {
    std::lock_guard<std::mutex> lock(platform::ui::qt::R().lock);
    auto it = platform::ui::qt::R().pictures.find(id);
    if (it == platform::ui::qt::R().pictures.end()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    picture = it->second.copy();
  }
  platform::ui::qt::Install();
  platform::ui::qt::Bitmap bitmap;
  bitmap.image = std::make_unique<QImage>(std::move(picture));
  bitmap.bitsPixel = 24;
  return platform::ui::qt::AddBitmap(std::move(bitmap));
}

BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
  if (!destination || !source || width < 0 || height < 0 || width != sourceWidth || height != sourceHeight ||
      blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(platform::ui::qt::B().lock);
  const platform::ui::qt::Bitmap* from = nullptr;
  const platform::ui::qt::Bitmap* to = nullptr;
  if (!platform::ui::qt::MemoryContext(source, &from) || !platform::ui::qt::MemoryContext(destination, &to) ||
      !source->surface || !destination->surface) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool sourceDib = from && from->dib;
  const bool targetDib = to && to->dib;
  const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  const uint32_t constant = blend.SourceConstantAlpha;
  const QImage& in = *source->surface;
  QImage& out = *destination->surface;
  for (int j = 0; j < height; ++j) {
    const int sy = sourceY + j;
    const int dy = y + j;
    if (sy < 0 || sy >= in.height() || dy < 0 || dy >= out.height()) continue;
    const auto* src = reinterpret_cast<const uint32_t*>(in.constScanLine(sy));
    auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(dy));
    for (int i = 0; i < width; ++i) {
      const int sx = sourceX + i;
      const int dx = x + i;
      if (sx < 0 || sx >= in.width() || dx < 0 || dx >= out.width()) continue;
      const uint32_t s = src[sx];
      const uint32_t d = dst[dx];
      // A source without alpha of its own is opaque device colour.
      const uint32_t sa = sourceDib ? s >> 24 : 255;
      const uint32_t da = targetDib ? d >> 24 : 255;
      uint32_t result = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF;
        const uint32_t dc = (d >> shift) & 0xFF;
        uint32_t v;
        if (perPixel) {
          const uint32_t a = platform::ui::qt::Scale(sa, constant);
          v = platform::ui::qt::Scale(sc, constant) + platform::ui::qt::Scale(dc, 255 - a);
        } else {
          v = platform::ui::qt::Scale(sc, constant) + platform::ui::qt::Scale(dc, 255 - constant);
        }
        result |= static_cast<uint32_t>(platform::ui::qt::Saturate(v)) << shift;
      }
      const uint32_t a = perPixel ? platform::ui::qt::Scale(sa, constant) : constant;
      const uint32_t alpha = targetDib ? platform::ui::qt::Saturate(a + platform::ui::qt::Scale(da, 255 - a)) : 255;
      dst[dx] = result | alpha << 24;
    }
  }
  return TRUE;
}

namespace platform::ui {

bool RegisterBitmapResource(WORD id, const BYTE* file, size_t size) {
  QImage picture = platform::ui::qt::DecodeBmp(file, size);
  if (picture.isNull()) return false;
  std::lock_guard<std::mutex> lock(platform::ui::qt::R().lock);
  platform::ui::qt::R().pictures[id] = std::move(picture);
  return true;
}

size_t WindowBlitCount() { return platform::ui::qt::gWindowBlits.load(); }

}  // namespace platform::ui
