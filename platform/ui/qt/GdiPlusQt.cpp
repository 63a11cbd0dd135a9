// The GDI+ subset over QPainter. Coordinates follow GDI+: with the pixel
// offset mode "half" integer coordinates lie on pixel edges (as in Qt);
// otherwise they lie on pixel centres, so shapes are shifted by half a pixel
// before Qt draws them. Images are never shifted.
#include <QtCore/QFile>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImageReader>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/qt/GdiObjects.h"
#include "platform/ui/qt/TextDeviceContext.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/win32/files.h"

using namespace Gdiplus;

namespace platform::ui::qt {

QImage NewSurface(int width, int height) {
  QImage image(std::max(0, width), std::max(0, height), QImage::Format_ARGB32_Premultiplied);
  if (!image.isNull()) {
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(kDotsPerMeter72);
    image.setDotsPerMeterY(kDotsPerMeter72);
  }
  return image;
}

namespace {

thread_local RectF tLastString{0, 0, 0, 0};

bool Started() { return platform::ui::GdiplusActiveTokens() > 0; }

QColor ColorOf(ARGB argb) { return QColor::fromRgba(static_cast<QRgb>(argb)); }

QString ToQString(const WCHAR* text, INT length) {
  if (!text) return QString();
  if (length < 0) {
    length = 0;
    while (text[length]) ++length;
  }
  return QString::fromUtf16(text, length);
}

// A device offset of half a pixel for shapes when the pixel offset mode puts
// coordinates on pixel centres.
qreal ShapeOffset(const GpGraphics* g) {
  return (g->pixelOffset == PixelOffsetModeHalf || g->pixelOffset == PixelOffsetModeHighQuality) ? 0.0 : 0.5;
}

QTransform DeviceTransform(const GpGraphics* g, qreal offset) {
  return g->world * QTransform::fromTranslate(g->origin.x() + offset, g->origin.y() + offset);
}

// Brings the painter in line with the graphics' state for one call.
QPainter* Prepare(GpGraphics* g, bool shape) {
  QPainter* p = g->painter.get();
  p->setTransform(QTransform());
  bool anyClip = g->clipped || g->deviceClipped;
  if (anyClip) {
    QPainterPath clip;
    if (g->clipped) {
      clip = g->clip.translated(g->origin);
      if (g->deviceClipped) {
        QPainterPath device;
        device.addRegion(g->deviceClip.translated(g->origin));
        clip = clip.intersected(device);
      }
    } else {
      clip.addRegion(g->deviceClip.translated(g->origin));
    }
    p->setClipPath(clip);
  } else {
    p->setClipping(false);
  }
  p->setCompositionMode(g->compositing == CompositingModeSourceCopy ? QPainter::CompositionMode_Source
                                                                     : QPainter::CompositionMode_SourceOver);
  bool smooth = g->smoothing == SmoothingModeAntiAlias || g->smoothing == SmoothingModeHighQuality;
  p->setRenderHint(QPainter::Antialiasing, smooth);
  p->setRenderHint(QPainter::TextAntialiasing, g->textHint != TextRenderingHintSingleBitPerPixel &&
                                                   g->textHint != TextRenderingHintSingleBitPerPixelGridFit);
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  p->setOpacity(1.0);
  p->setTransform(DeviceTransform(g, shape ? ShapeOffset(g) : 0.0));
  return p;
}

QPainterPath WorldToDevice(const GpGraphics* g, const QPainterPath& path) {
  return DeviceTransform(g, ShapeOffset(g)).map(path).translated(-g->origin);
}

void Combine(GpGraphics* g, const QPainterPath& device, CombineMode mode) {
  QPainterPath everything;
  everything.addRect(-(1 << 22), -(1 << 22), 1 << 23, 1 << 23);
  const QPainterPath current = g->clipped ? g->clip : everything;
  switch (mode) {
    case CombineModeReplace: g->clip = device; break;
    case CombineModeIntersect: g->clip = current.intersected(device); break;
    case CombineModeUnion: g->clip = current.united(device); break;
    case CombineModeXor: g->clip = current.united(device).subtracted(current.intersected(device)); break;
    case CombineModeExclude: g->clip = current.subtracted(device); break;
    case CombineModeComplement: g->clip = device.subtracted(current); break;
  }
  g->clipped = true;
}

Qt::Alignment AlignmentOf(StringAlignment horizontal, StringAlignment vertical) {
  Qt::Alignment a;
  a |= horizontal == StringAlignmentCenter ? Qt::AlignHCenter
       : horizontal == StringAlignmentFar  ? Qt::AlignRight
                                           : Qt::AlignLeft;
  a |= vertical == StringAlignmentCenter ? Qt::AlignVCenter
       : vertical == StringAlignmentFar  ? Qt::AlignBottom
                                         : Qt::AlignTop;
  return a;
}

// The paint device fonts are measured on: 72 dpi, like every bitmap here.
QPaintDevice* MeasureDevice() {
  static QImage* device = new QImage(platform::ui::qt::NewSurface(1, 1));
  return device;
}

QString Trimmed(const QString& text, const QFont& font, const GpStringFormat* format, qreal width) {
  if (!format || (format->flags & StringFormatFlagsNoWrap) == 0) return text;
  QFontMetricsF metrics(font, MeasureDevice());
  switch (format->trimming) {
    case StringTrimmingEllipsisCharacter:
    case StringTrimmingEllipsisWord: return metrics.elidedText(text, Qt::ElideRight, width);
    case StringTrimmingEllipsisPath: return metrics.elidedText(text, Qt::ElideMiddle, width);
    default: return text;
  }
}

int TextFlags(const GpStringFormat* format) {
  int flags = format ? static_cast<int>(AlignmentOf(format->align, format->lineAlign))
                     : static_cast<int>(Qt::AlignLeft | Qt::AlignTop);
  if (!format || (format->flags & StringFormatFlagsNoWrap) == 0)
    flags |= Qt::TextWordWrap;
  else
    flags |= Qt::TextSingleLine;
  return flags;
}

}  // namespace

RectF LastStringRect() { return tLastString; }

}  // namespace platform::ui::qt

using platform::ui::qt::Prepare;

// ---------------------------------------------------------------- images

Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                 GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  if (width <= 0 || height <= 0 || (format != PixelFormat32bppPARGB && format != PixelFormat32bppARGB))
    return InvalidParameter;
  auto result = std::make_unique<GpBitmap>();
  if (scan0 && format == PixelFormat32bppPARGB && stride >= width * 4 && stride % 4 == 0) {
    // Premultiplied pixels are used where they are, as GDI+ does: what the
    // caller writes into its buffer is what the next draw shows. The
    // buffer must outlive the bitmap.
    result->image = QImage(scan0, width, height, stride, QImage::Format_ARGB32_Premultiplied);
    if (result->image.isNull()) return OutOfMemory;
    *bitmap = result.release();
    return Ok;
  }
  result->image = platform::ui::qt::NewSurface(width, height);
  if (result->image.isNull()) return OutOfMemory;
  if (scan0) {
    for (int y = 0; y < height; ++y)
      std::memcpy(result->image.scanLine(y), scan0 + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
    if (format == PixelFormat32bppARGB)
      result->image = result->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  *bitmap = result.release();
  return Ok;
}

Status GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi) {
  if (!bitmap || xdpi <= 0 || ydpi <= 0) return InvalidParameter;
  bitmap->image.setDotsPerMeterX(static_cast<int>(std::lround(xdpi / 0.0254)));
  bitmap->image.setDotsPerMeterY(static_cast<int>(std::lround(ydpi / 0.0254)));
  return Ok;
}

Status GdipLoadImageFromFile(const WCHAR* filename, GpImage** image) {
  if (!image || !filename) return InvalidParameter;
  *image = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  // Windows paths (a drive letter or "\\?\") lie under the machine root.
  std::u16string name(filename);
  QString path = platform::ui::qt::ToQString(filename, -1);
  bool windowsPath = name.rfind(u"\\\\?\\", 0) == 0 ||
                     (name.size() >= 2 && name[1] == u':' && ((name[0] | 0x20) >= u'a' && (name[0] | 0x20) <= u'z'));
  if (windowsPath) {
    std::string host = platform::HostPath(name);
    if (host.empty()) return FileNotFound;
    path = QString::fromStdString(host);
  }
  if (!QFile::exists(path)) return FileNotFound;
  QImageReader reader(path);
  QImage loaded = reader.read();
  if (loaded.isNull()) return reader.error() == QImageReader::FileNotFoundError ? FileNotFound : UnknownImageFormat;
  auto result = std::make_unique<GpBitmap>();
  result->image = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  *image = result.release();
  return Ok;
}

Status GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  delete image;
  return Ok;
}

Status GdipGetImageWidth(GpImage* image, UINT* width) {
  if (!image || !width) return InvalidParameter;
  *width = static_cast<UINT>(image->image.width());
  return Ok;
}

Status GdipGetImageHeight(GpImage* image, UINT* height) {
  if (!image || !height) return InvalidParameter;
  *height = static_cast<UINT>(image->image.height());
  return Ok;
}

Status GdipGetImageHorizontalResolution(GpImage* image, REAL* dpi) {
  if (!image || !dpi) return InvalidParameter;
  *dpi = static_cast<REAL>(image->image.dotsPerMeterX() * 0.0254);
  return Ok;
}

Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color) {
  if (!bitmap || !color || x < 0 || y < 0 || x >= bitmap->image.width() || y >= bitmap->image.height())
    return InvalidParameter;
  *color = static_cast<ARGB>(qUnpremultiply(bitmap->image.pixel(x, y)));
  return Ok;
}

Status GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color) {
  if (!bitmap || x < 0 || y < 0 || x >= bitmap->image.width() || y >= bitmap->image.height())
    return InvalidParameter;
  reinterpret_cast<QRgb*>(bitmap->image.scanLine(y))[x] = qPremultiply(static_cast<QRgb>(color));
  return Ok;
}

// -------------------------------------------------------------- graphics

namespace {

Status NewGraphics(QImage* target, GpGraphics** graphics) {
  auto g = std::make_unique<GpGraphics>();
  g->target = target;
  g->painter = std::make_unique<QPainter>();
  if (target->isNull() || !g->painter->begin(target)) return OutOfMemory;
  *graphics = g.release();
  return Ok;
}

}  // namespace

Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  if (!image || !graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  return NewGraphics(&image->image, graphics);
}

Status GdipCreateFromHDC(HDC hdc, GpGraphics** graphics) {
  if (!hdc || !graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  if (!hdc->surface) return OutOfMemory;
  Status status = NewGraphics(hdc->surface, graphics);
  if (status != Ok) return status;
  (*graphics)->origin = hdc->origin;
  (*graphics)->deviceClipped = true;
  (*graphics)->deviceClip = hdc->clip;
  return Ok;
}

Status GdipDeleteGraphics(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  graphics->painter->end();
  delete graphics;
  return Ok;
}

Status GdipSetPageUnit(GpGraphics* graphics, Unit unit) {
  if (!graphics || unit == UnitWorld) return InvalidParameter;
  graphics->pageUnit = unit;
  return Ok;
}

Status GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode) {
  if (!graphics) return InvalidParameter;
  graphics->compositing = mode;
  return Ok;
}

Status GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode) {
  if (!graphics || !mode) return InvalidParameter;
  *mode = graphics->compositing;
  return Ok;
}

Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
  if (!graphics || mode == SmoothingModeInvalid) return InvalidParameter;
  graphics->smoothing = mode;
  return Ok;
}

Status GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode) {
  if (!graphics || !mode) return InvalidParameter;
  *mode = graphics->smoothing;
  return Ok;
}

Status GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint) {
  if (!graphics) return InvalidParameter;
  graphics->textHint = hint;
  return Ok;
}

Status GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode mode) {
  if (!graphics || mode == PixelOffsetModeInvalid) return InvalidParameter;
  graphics->pixelOffset = mode;
  return Ok;
}

Status GdipSetRenderingOrigin(GpGraphics* graphics, INT, INT) {
  // Only hatch and dither patterns use the origin; solid fills do not.
  return graphics ? Ok : InvalidParameter;
}

Status GdipGraphicsClear(GpGraphics* graphics, ARGB color) {
  if (!graphics) return InvalidParameter;
  QPainter* p = Prepare(graphics, false);
  p->setCompositionMode(QPainter::CompositionMode_Source);
  p->setTransform(QTransform());
  p->fillRect(QRect(QPoint(0, 0), graphics->target->size()), platform::ui::qt::ColorOf(color));
  return Ok;
}

Status GdipSaveGraphics(GpGraphics* graphics, GraphicsState* state) {
  if (!graphics || !state) return InvalidParameter;
  GpGraphics::Saved saved{graphics->nextState++,  graphics->world,      graphics->clipped,  graphics->clip,
                          graphics->compositing, graphics->smoothing, graphics->pixelOffset, graphics->textHint};
  graphics->saved.push_back(saved);
  *state = saved.id;
  return Ok;
}

Status GdipRestoreGraphics(GpGraphics* graphics, GraphicsState state) {
  if (!graphics) return InvalidParameter;
  auto it = std::find_if(graphics->saved.begin(), graphics->saved.end(),
                         [state](const GpGraphics::Saved& s) { return s.id == state; });
  // An unknown state changes nothing, as on the original.
  if (it == graphics->saved.end()) return Ok;
  graphics->world = it->world;
  graphics->clipped = it->clipped;
  graphics->clip = it->clip;
  graphics->compositing = it->compositing;
  graphics->smoothing = it->smoothing;
  graphics->pixelOffset = it->pixelOffset;
  graphics->textHint = it->textHint;
  graphics->saved.erase(it, graphics->saved.end());
  return Ok;
}

Status GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, MatrixOrder order) {
  if (!graphics) return InvalidParameter;
  QTransform t = QTransform::fromTranslate(dx, dy);
  graphics->world = order == MatrixOrderPrepend ? t * graphics->world : graphics->world * t;
  return Ok;
}

Status GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, MatrixOrder order) {
  if (!graphics) return InvalidParameter;
  QTransform t = QTransform::fromScale(sx, sy);
  graphics->world = order == MatrixOrderPrepend ? t * graphics->world : graphics->world * t;
  return Ok;
}

// Degrees, positive turning +x towards +y (clockwise on a y-down surface).
Status GdipRotateWorldTransform(GpGraphics* graphics, REAL angle, MatrixOrder order) {
  if (!graphics) return InvalidParameter;
  QTransform t;
  t.rotate(angle);
  graphics->world = order == MatrixOrderPrepend ? t * graphics->world : graphics->world * t;
  return Ok;
}

Status GdipResetWorldTransform(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  graphics->world = QTransform();
  return Ok;
}

Status GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, CombineMode mode) {
  if (!graphics) return InvalidParameter;
  QPainterPath path;
  path.addRect(QRectF(x, y, width, height).normalized());
  platform::ui::qt::Combine(graphics, platform::ui::qt::WorldToDevice(graphics, path), mode);
  return Ok;
}

Status GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode) {
  if (!graphics || !path) return InvalidParameter;
  QPainterPath filled = path->path;
  filled.setFillRule(path->mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  platform::ui::qt::Combine(graphics, platform::ui::qt::WorldToDevice(graphics, filled), mode);
  return Ok;
}

Status GdipSetClipHrgn(GpGraphics* graphics, HRGN region, CombineMode mode) {
  if (!graphics) return InvalidParameter;
  QRegion* r = platform::ui::qt::RegionOf(region);
  if (!r) return InvalidParameter;
  QPainterPath path;
  path.addRegion(*r);
  platform::ui::qt::Combine(graphics, path, mode);
  return Ok;
}

Status GdipResetClip(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  graphics->clipped = false;
  graphics->clip = QPainterPath();
  return Ok;
}

Status GdipGetClipBounds(GpGraphics* graphics, RectF* rect) {
  if (!graphics || !rect) return InvalidParameter;
  QRectF device = graphics->clipped ? graphics->clip.boundingRect() : QRectF(-(1 << 22), -(1 << 22), 1 << 23, 1 << 23);
  QTransform toWorld = platform::ui::qt::DeviceTransform(graphics, platform::ui::qt::ShapeOffset(graphics)).inverted();
  QRectF world = toWorld.mapRect(device.translated(graphics->origin));
  *rect = RectF{static_cast<REAL>(world.x()), static_cast<REAL>(world.y()), static_cast<REAL>(world.width()),
                static_cast<REAL>(world.height())};
  return Ok;
}

// --------------------------------------------------------- brushes, pens

Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  if (!brush) return InvalidParameter;
  *brush = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  *brush = new GpSolidFill;
  (*brush)->color = color;
  return Ok;
}

Status GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color) {
  if (!brush || !color) return InvalidParameter;
  *color = brush->color;
  return Ok;
}

Status GdipDeleteBrush(GpBrush* brush) {
  if (!brush) return InvalidParameter;
  delete brush;
  return Ok;
}

Status GdipCreatePen1(ARGB color, REAL width, Unit unit, GpPen** pen) {
  if (!pen) return InvalidParameter;
  *pen = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  *pen = new GpPen{color, width, unit};
  return Ok;
}

Status GdipGetPenColor(GpPen* pen, ARGB* color) {
  if (!pen || !color) return InvalidParameter;
  *color = pen->color;
  return Ok;
}

Status GdipGetPenWidth(GpPen* pen, REAL* width) {
  if (!pen || !width) return InvalidParameter;
  *width = pen->width;
  return Ok;
}

Status GdipDeletePen(GpPen* pen) {
  if (!pen) return InvalidParameter;
  delete pen;
  return Ok;
}

// -------------------------------------------------------- fill and draw

namespace {

QPen QtPen(const GpPen* pen) {
  QPen q(platform::ui::qt::ColorOf(pen->color));
  q.setWidthF(std::max<REAL>(pen->width, 0));
  q.setCapStyle(Qt::FlatCap);
  q.setJoinStyle(Qt::MiterJoin);
  return q;
}

QPainterPath Filled(const GpPath* path) {
  QPainterPath p = path->path;
  p.setFillRule(path->mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  return p;
}

}  // namespace

Status GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  if (!graphics || !brush || width < 0 || height < 0) return InvalidParameter;
  QPainter* p = Prepare(graphics, true);
  p->fillRect(QRectF(x, y, width, height), platform::ui::qt::ColorOf(brush->color));
  return Ok;
}

Status GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
  if (!graphics || !pen || width < 0 || height < 0) return InvalidParameter;
  QPainter* p = Prepare(graphics, true);
  p->setPen(QtPen(pen));
  p->setBrush(Qt::NoBrush);
  p->drawRect(QRectF(x, y, width, height));
  return Ok;
}

Status GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
  if (!graphics || !brush || !path) return InvalidParameter;
  QPainter* p = Prepare(graphics, true);
  p->fillPath(Filled(path), platform::ui::qt::ColorOf(brush->color));
  return Ok;
}

Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
  if (!graphics || !pen || !path) return InvalidParameter;
  QPainter* p = Prepare(graphics, true);
  p->strokePath(path->path, QtPen(pen));
  return Ok;
}

Status GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height) {
  if (!image) return InvalidParameter;
  return GdipDrawImageRectRect(graphics, image, x, y, width, height, 0, 0, static_cast<REAL>(image->image.width()),
                               static_cast<REAL>(image->image.height()), UnitPixel, nullptr, nullptr, nullptr);
}

Status GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dstx, REAL dsty, REAL dstwidth,
                             REAL dstheight, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit,
                             const GpImageAttributes* attributes, void*, void*) {
  if (!graphics || !image || srcUnit != UnitPixel) return InvalidParameter;
  if (image->image.isNull()) return InvalidParameter;
  QPainter* p = Prepare(graphics, false);
  QRectF target(dstx, dsty, dstwidth, dstheight);
  QRectF source(srcx, srcy, srcwidth, srcheight);
  if (!attributes || !attributes->hasMatrix) {
    p->drawImage(target, image->image, source);
    return Ok;
  }
  const ColorMatrix& m = attributes->matrix;
  bool alphaOnly = true;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (!(r == 3 && c == 3) && m.m[r][c] != (r == c ? 1.0f : 0.0f)) alphaOnly = false;
  if (alphaOnly) {
    // Scaling alpha alone scales every premultiplied channel alike.
    p->setOpacity(std::clamp<qreal>(m.m[3][3], 0.0, 1.0));
    p->drawImage(target, image->image, source);
    p->setOpacity(1.0);
    return Ok;
  }
  // A general matrix: apply it to the straight colours, row vector times matrix.
  QImage straight = image->image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < straight.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(straight.scanLine(y));
    for (int x = 0; x < straight.width(); ++x) {
      float in[5] = {qRed(line[x]) / 255.0f, qGreen(line[x]) / 255.0f, qBlue(line[x]) / 255.0f,
                     qAlpha(line[x]) / 255.0f, 1.0f};
      int out[4];
      for (int c = 0; c < 4; ++c) {
        float v = 0;
        for (int r = 0; r < 5; ++r) v += in[r] * m.m[r][c];
        out[c] = static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
      }
      line[x] = qRgba(out[0], out[1], out[2], out[3]);
    }
  }
  p->drawImage(target, straight, source);
  return Ok;
}

// ------------------------------------------------------------------ paths

Status GdipCreatePath(FillMode mode, GpPath** path) {
  if (!path) return InvalidParameter;
  *path = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  *path = new GpPath;
  (*path)->mode = mode;
  return Ok;
}

Status GdipClonePath(GpPath* path, GpPath** clone) {
  if (!path || !clone) return InvalidParameter;
  *clone = new GpPath(*path);
  return Ok;
}

Status GdipDeletePath(GpPath* path) {
  if (!path) return InvalidParameter;
  delete path;
  return Ok;
}

Status GdipGetPathFillMode(GpPath* path, FillMode* mode) {
  if (!path || !mode) return InvalidParameter;
  *mode = path->mode;
  return Ok;
}

Status GdipSetPathFillMode(GpPath* path, FillMode mode) {
  if (!path) return InvalidParameter;
  path->mode = mode;
  return Ok;
}

Status GdipStartPathFigure(GpPath* path) {
  if (!path) return InvalidParameter;
  path->newFigure = true;
  return Ok;
}

Status GdipClosePathFigure(GpPath* path) {
  if (!path) return InvalidParameter;
  if (!path->path.isEmpty()) path->path.closeSubpath();
  path->newFigure = true;
  return Ok;
}

namespace {

// Starts the segment at the point: a new figure moves there, an open figure
// is joined to it by a line.
void Begin(GpPath* path, QPointF start) {
  if (path->newFigure || path->path.elementCount() == 0)
    path->path.moveTo(start);
  else if (path->path.currentPosition() != start)
    path->path.lineTo(start);
  path->newFigure = false;
}

}  // namespace

Status GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2) {
  if (!path) return InvalidParameter;
  Begin(path, QPointF(x1, y1));
  path->path.lineTo(x2, y2);
  return Ok;
}

Status GdipAddPathLine2(GpPath* path, const PointF* points, INT count) {
  if (!path || !points || count < 1) return InvalidParameter;
  Begin(path, QPointF(points[0].X, points[0].Y));
  path->path.reserve(path->path.elementCount() + count);
  for (INT i = 1; i < count; ++i) path->path.lineTo(points[i].X, points[i].Y);
  return Ok;
}

Status GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle) {
  if (!path || width <= 0 || height <= 0) return InvalidParameter;
  const double kRadians = M_PI / 180.0;
  QPointF centre(x + width / 2.0, y + height / 2.0);
  QPointF start(centre.x() + width / 2.0 * std::cos(startAngle * kRadians),
                centre.y() + height / 2.0 * std::sin(startAngle * kRadians));
  Begin(path, start);
  // Qt counts angles counter-clockwise on screen, the opposite way.
  path->path.arcTo(QRectF(x, y, width, height), -startAngle, -sweepAngle);
  return Ok;
}

Status GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height) {
  if (!path) return InvalidParameter;
  path->path.addRect(QRectF(x, y, width, height));
  path->newFigure = true;
  return Ok;
}

Status GdipGetPointCount(GpPath* path, INT* count) {
  if (!path || !count) return InvalidParameter;
  *count = path->path.elementCount();
  return Ok;
}

Status GdipGetPathLastPoint(GpPath* path, PointF* point) {
  if (!path || !point) return InvalidParameter;
  if (path->path.elementCount() == 0) return GenericError;
  QPointF p = path->path.currentPosition();
  *point = PointF{static_cast<REAL>(p.x()), static_cast<REAL>(p.y())};
  return Ok;
}

Status GdipGetPathWorldBounds(GpPath* path, RectF* bounds, const void*, const GpPen*) {
  if (!path || !bounds) return InvalidParameter;
  QRectF r = path->path.boundingRect();
  *bounds = RectF{static_cast<REAL>(r.x()), static_cast<REAL>(r.y()), static_cast<REAL>(r.width()),
                  static_cast<REAL>(r.height())};
  return Ok;
}

Status GdipIsVisiblePathPoint(GpPath* path, REAL x, REAL y, GpGraphics*, BOOL* result) {
  if (!path || !result) return InvalidParameter;
  *result = Filled(path).contains(QPointF(x, y)) ? TRUE : FALSE;
  return Ok;
}

// ------------------------------------------------------- image attributes

Status GdipCreateImageAttributes(GpImageAttributes** attributes) {
  if (!attributes) return InvalidParameter;
  *attributes = new GpImageAttributes;
  return Ok;
}

Status GdipDisposeImageAttributes(GpImageAttributes* attributes) {
  if (!attributes) return InvalidParameter;
  delete attributes;
  return Ok;
}

Status GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType, BOOL enable,
                                         const ColorMatrix* colorMatrix, const ColorMatrix*, ColorMatrixFlags) {
  if (!attributes || (enable && !colorMatrix)) return InvalidParameter;
  attributes->hasMatrix = enable != FALSE;
  if (enable) attributes->matrix = *colorMatrix;
  return Ok;
}

// ------------------------------------------------------------ fonts, text

Status GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection*, GpFontFamily** family) {
  if (!name || !family) return InvalidParameter;
  *family = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  if (!platform::ui::qt::EnsureGuiApplication()) return GenericError;
  QString wanted = platform::ui::qt::ToQString(name, -1);
  if (wanted.isEmpty()) return FontFamilyNotFound;
  for (const QString& known : QFontDatabase::families()) {
    if (known.compare(wanted, Qt::CaseInsensitive) == 0) {
      *family = new GpFontFamily{known};
      return Ok;
    }
  }
  return FontFamilyNotFound;
}

Status GdipGetGenericFontFamilySansSerif(GpFontFamily** family) {
  if (!family) return InvalidParameter;
  if (!platform::ui::qt::EnsureGuiApplication()) return GenericError;
  *family = new GpFontFamily{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
  return Ok;
}

Status GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone) {
  if (!family || !clone) return InvalidParameter;
  *clone = new GpFontFamily(*family);
  return Ok;
}

Status GdipDeleteFontFamily(GpFontFamily* family) {
  if (!family) return InvalidParameter;
  delete family;
  return Ok;
}

Status GdipGetFamilyName(const GpFontFamily* family, WCHAR name[32], LANGID) {
  if (!family || !name) return InvalidParameter;
  int n = std::min<int>(family->name.size(), 31);
  for (int i = 0; i < n; ++i) name[i] = family->name.at(i).unicode();
  name[n] = 0;
  return Ok;
}

namespace {

constexpr UINT16 kEmHeight = 2048;

QFont FamilyFont(const GpFontFamily* family, INT style, qreal pointSize) {
  QFont font(family->name);
  font.setPointSizeF(pointSize);
  font.setItalic((style & FontStyleItalic) != 0);
  font.setBold((style & FontStyleBold) != 0);
  return font;
}

}  // namespace

Status GdipGetEmHeight(const GpFontFamily* family, INT, UINT16* emHeight) {
  if (!family || !emHeight) return InvalidParameter;
  *emHeight = kEmHeight;
  return Ok;
}

Status GdipGetCellAscent(const GpFontFamily* family, INT style, UINT16* ascent) {
  if (!family || !ascent) return InvalidParameter;
  QFontMetricsF metrics(FamilyFont(family, style, 100), platform::ui::qt::MeasureDevice());
  *ascent = static_cast<UINT16>(std::lround(metrics.ascent() * kEmHeight / 100.0));
  return Ok;
}

Status GdipGetCellDescent(const GpFontFamily* family, INT style, UINT16* descent) {
  if (!family || !descent) return InvalidParameter;
  QFontMetricsF metrics(FamilyFont(family, style, 100), platform::ui::qt::MeasureDevice());
  *descent = static_cast<UINT16>(std::lround(metrics.descent() * kEmHeight / 100.0));
  return Ok;
}

Status GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font) {
  if (!family || !font || emSize <= 0) return InvalidParameter;
  *font = nullptr;
  if (!platform::ui::qt::Started()) return GdiplusNotInitialized;
  auto f = std::make_unique<GpFont>();
  // Every surface is 72 dpi, so a point is a pixel.
  f->font = FamilyFont(family, style, emSize);
  f->family = family->name;
  f->emSize = emSize;
  f->style = style;
  f->unit = unit;
  *font = f.release();
  return Ok;
}

Status GdipDeleteFont(GpFont* font) {
  if (!font) return InvalidParameter;
  delete font;
  return Ok;
}

Status GdipGetFontSize(GpFont* font, REAL* size) {
  if (!font || !size) return InvalidParameter;
  *size = font->emSize;
  return Ok;
}

Status GdipGetFontStyle(GpFont* font, INT* style) {
  if (!font || !style) return InvalidParameter;
  *style = font->style;
  return Ok;
}

Status GdipGetFontHeightGivenDPI(const GpFont* font, REAL dpi, REAL* height) {
  if (!font || !height) return InvalidParameter;
  QFontMetricsF metrics(font->font, platform::ui::qt::MeasureDevice());
  *height = static_cast<REAL>(metrics.lineSpacing() * dpi / 72.0);
  return Ok;
}

Status GdipCreateStringFormat(INT flags, LANGID, GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = new GpStringFormat;
  (*format)->flags = flags;
  return Ok;
}

Status GdipDeleteStringFormat(GpStringFormat* format) {
  if (!format) return InvalidParameter;
  delete format;
  return Ok;
}

Status GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align) {
  if (!format) return InvalidParameter;
  format->align = align;
  return Ok;
}

Status GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align) {
  if (!format) return InvalidParameter;
  format->lineAlign = align;
  return Ok;
}

Status GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming) {
  if (!format) return InvalidParameter;
  format->trimming = trimming;
  return Ok;
}

Status GdipSetStringFormatFlags(GpStringFormat* format, INT flags) {
  if (!format) return InvalidParameter;
  format->flags = flags;
  return Ok;
}

Status GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                      const RectF* layoutRect, const GpStringFormat* format, const GpBrush* brush) {
  if (!graphics || !text || !font || !layoutRect || !brush) return InvalidParameter;
  QString string = platform::ui::qt::ToQString(text, length);
  QRectF rect(layoutRect->X, layoutRect->Y, layoutRect->Width, layoutRect->Height);
  QPainter* p = Prepare(graphics, false);
  if (!format || (format->flags & StringFormatFlagsNoClip) == 0) {
    // Text is clipped to its layout rectangle.
    p->setClipRect(rect, Qt::IntersectClip);
  }
  platform::ui::qt::RecordText(p, string, font->font, rect, true, platform::ui::qt::TextFlags(format), nullptr,
                               "GdipDrawString");
  QRectF device = p->transform().mapRect(rect);
  platform::ui::qt::tLastString = RectF{static_cast<REAL>(device.x()), static_cast<REAL>(device.y()),
                                        static_cast<REAL>(device.width()), static_cast<REAL>(device.height())};
  p->setFont(font->font);
  p->setPen(platform::ui::qt::ColorOf(brush->color));
  p->drawText(rect, platform::ui::qt::TextFlags(format),
              platform::ui::qt::Trimmed(string, font->font, format, rect.width()));
  return Ok;
}

Status GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                         const RectF* layoutRect, const GpStringFormat* format, RectF* boundingBox,
                         INT* codepointsFitted, INT* linesFilled) {
  if (!graphics || !text || !font || !layoutRect || !boundingBox) return InvalidParameter;
  QString string = platform::ui::qt::ToQString(text, length);
  QFontMetricsF metrics(font->font, platform::ui::qt::MeasureDevice());
  QRectF rect(layoutRect->X, layoutRect->Y, layoutRect->Width, layoutRect->Height);
  QRectF bounds = metrics.boundingRect(rect, platform::ui::qt::TextFlags(format), string);
  *boundingBox = RectF{static_cast<REAL>(bounds.x()), static_cast<REAL>(bounds.y()),
                       static_cast<REAL>(bounds.width()), static_cast<REAL>(bounds.height())};
  if (codepointsFitted) *codepointsFitted = string.size();
  if (linesFilled) *linesFilled = metrics.lineSpacing() > 0 ? static_cast<INT>(std::lround(bounds.height() / metrics.lineSpacing())) : 0;
  return Ok;
}
