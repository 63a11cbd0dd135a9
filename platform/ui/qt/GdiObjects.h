// The objects behind the GDI+ and GDI handles of the Qt backend. Internal to
// platform/ui/qt.
#pragma once

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QTransform>
#include <memory>
#include <vector>

#include "platform/ui/qt/gdiplus_flat.h"

struct GpImage {
  virtual ~GpImage() = default;
  QImage image;  // always Format_ARGB32_Premultiplied
};

struct GpBitmap : GpImage {};

struct GpBrush {
  virtual ~GpBrush() = default;
  ARGB color = 0;
};

struct GpSolidFill : GpBrush {};

struct GpPen {
  ARGB color = 0;
  Gdiplus::REAL width = 1;
  Gdiplus::Unit unit = Gdiplus::UnitWorld;
};

struct GpPath {
  QPainterPath path;
  Gdiplus::FillMode mode = Gdiplus::FillModeAlternate;
  bool newFigure = true;  // the next segment starts a figure of its own
};

struct GpImageAttributes {
  bool hasMatrix = false;
  Gdiplus::ColorMatrix matrix{};
};

struct GpFontFamily {
  QString name;
};

struct GpFont {
  QFont font;
  QString family;
  Gdiplus::REAL emSize = 0;
  INT style = 0;
  Gdiplus::Unit unit = Gdiplus::UnitPoint;
};

struct GpStringFormat {
  INT flags = 0;
  Gdiplus::StringAlignment align = Gdiplus::StringAlignmentNear;
  Gdiplus::StringAlignment lineAlign = Gdiplus::StringAlignmentNear;
  Gdiplus::StringTrimming trimming = Gdiplus::StringTrimmingCharacter;
};

// A device context: a window's part of its top-level window's surface.
struct HDC__ {
  HWND hwnd = nullptr;
  QImage* surface = nullptr;
  QPoint origin;       // the window's client origin in the surface
  QRegion clip;        // in the window's client coordinates
};

struct GpGraphics {
  struct Saved {
    Gdiplus::GraphicsState id;
    QTransform world;
    bool clipped;
    QPainterPath clip;
    Gdiplus::CompositingMode compositing;
    Gdiplus::SmoothingMode smoothing;
    Gdiplus::PixelOffsetMode pixelOffset;
    Gdiplus::TextRenderingHint textHint;
  };

  QImage* target = nullptr;
  QPoint origin;               // device offset inside the target
  bool deviceClipped = false;  // a device context's own clip
  QRegion deviceClip;          // in device coordinates (before the origin)
  std::unique_ptr<QPainter> painter;

  QTransform world;
  bool clipped = false;
  QPainterPath clip;  // device coordinates
  Gdiplus::CompositingMode compositing = Gdiplus::CompositingModeSourceOver;
  Gdiplus::SmoothingMode smoothing = Gdiplus::SmoothingModeNone;
  Gdiplus::PixelOffsetMode pixelOffset = Gdiplus::PixelOffsetModeNone;
  Gdiplus::TextRenderingHint textHint = Gdiplus::TextRenderingHintSystemDefault;
  Gdiplus::Unit pageUnit = Gdiplus::UnitDisplay;
  std::vector<Saved> saved;
  Gdiplus::GraphicsState nextState = 1;
};

namespace platform::ui::qt {

// The region of a GDI region handle; null for anything else.
QRegion* RegionOf(HRGN region);
// 72 dpi in Qt's dots per metre.
constexpr int kDotsPerMeter72 = 2835;
// A blank premultiplied image of the size at 72 dpi.
QImage NewSurface(int width, int height);
// SelectObject of a bitmap into a memory device context: true when the
// object is a bitmap, with the bitmap it replaces (or HGDI_ERROR) in
// *previous; false leaves the object to the other kinds.
bool SelectBitmap(HDC hdc, HGDIOBJ object, HGDIOBJ* previous);
// The same for a pen of CreatePenIndirect (or the stand-in of a context's
// first pen, which SelectObject answered).
bool SelectPen(HDC hdc, HGDIOBJ object, HGDIOBJ* previous);

}  // namespace platform::ui::qt
