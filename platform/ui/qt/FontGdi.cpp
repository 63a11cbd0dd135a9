// GDI fonts and device-context text state over Qt fonts. Every surface of
// this layer is 72 dpi, so a font's pixel height and its point size agree.
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus_text.h"
#include "platform/ui/qt/GdiObjects.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/TextDeviceContext.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"

namespace platform::ui::qt {

namespace {

struct DcEntry {
  DcTextState text;
  GpGraphics* graphics = nullptr;  // the graphics the context was taken from
};

struct TextTables {
  std::mutex lock;
  std::map<HGDIOBJ, QFont> fonts;
  std::map<HDC, DcEntry> contexts;
  uintptr_t nextFont = 0x60010;
};

TextTables& T() {
  static TextTables* tables = new TextTables;
  return *tables;
}

constexpr qreal kDefaultFontSize = 12;

BOOL DeleteFontObject(HGDIOBJ object) {
  // The stock font stays; deleting it succeeds and does nothing.
  if (object == kStockFont) return TRUE;
  std::lock_guard<std::mutex> lock(T().lock);
  if (!T().fonts.erase(object)) return FALSE;
  // A context that still has the font selected falls back to its default.
  for (auto& [hdc, entry] : T().contexts)
    if (entry.text.font == object) entry.text.font = kStockFont;
  return TRUE;
}

QFont DefaultFont() {
  QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  font.setPointSizeF(kDefaultFontSize);
  return font;
}

QString FaceOf(const LOGFONTW& description) {
  int n = 0;
  while (n < LF_FACESIZE && description.lfFaceName[n]) ++n;
  return QString::fromUtf16(description.lfFaceName, n);
}

qreal DpiOf(const GpGraphics* graphics) {
  if (!graphics || !graphics->target || graphics->target->dotsPerMeterX() <= 0) return 72.0;
  return graphics->target->dotsPerMeterX() * 0.0254;
}

}  // namespace

QPaintDevice* TextMeasureDevice() {
  static QImage* device = new QImage(NewSurface(1, 1));
  return device;
}

QColor ColorOfRef(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

bool TextStateOf(HDC hdc, DcTextState& state) {
  if (!hdc) return false;
  std::lock_guard<std::mutex> lock(T().lock);
  state = T().contexts[hdc].text;
  return true;
}

QFont FontOf(HFONT font) {
  {
    std::lock_guard<std::mutex> lock(T().lock);
    auto it = T().fonts.find(font);
    if (it != T().fonts.end()) return it->second;
  }
  return DefaultFont();
}

DcPainter::DcPainter(HDC hdc) {
  if (!hdc || !hdc->surface) return;
  GpGraphics* graphics = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().lock);
    auto it = T().contexts.find(hdc);
    if (it != T().contexts.end()) graphics = it->second.graphics;
  }
  if (graphics && graphics->painter && graphics->painter->isActive()) {
    fPainter = graphics->painter.get();
    fPainter->save();
    fSaved = true;
  } else {
    fOwn = std::make_unique<QPainter>();
    if (!fOwn->begin(hdc->surface)) return;
    fPainter = fOwn.get();
  }
  fPainter->setTransform(QTransform::fromTranslate(hdc->origin.x(), hdc->origin.y()));
  fPainter->setOpacity(1.0);
  fPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  fPainter->setRenderHint(QPainter::TextAntialiasing, true);
  bool clipped = graphics ? graphics->deviceClipped : !hdc->clip.isEmpty();
  if (clipped)
    fPainter->setClipRegion(graphics ? graphics->deviceClip : hdc->clip);
  else
    fPainter->setClipping(false);
}

DcPainter::~DcPainter() {
  if (fSaved) fPainter->restore();
  if (fOwn && fOwn->isActive()) fOwn->end();
}

}  // namespace platform::ui::qt

using platform::ui::qt::T;

HFONT CreateFontIndirectW(const LOGFONTW* description) {
  if (!description) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!platform::ui::qt::EnsureGuiApplication()) return nullptr;
  platform::ui::SetGdiObjectDeleter(&platform::ui::qt::DeleteFontObject);
  platform::ui::SetGdiObjectCounter([]() -> size_t {
    std::lock_guard<std::mutex> lock(T().lock);
    return T().fonts.size();
  });
  QFont font(platform::ui::qt::FaceOf(*description));
  LONG height = description->lfHeight;
  if (height < 0) {
    font.setPointSizeF(-height);
  } else if (height > 0) {
    // A positive height is the cell height (ascent plus descent).
    QFont reference(font);
    reference.setPointSizeF(100);
    QFontMetricsF metrics(reference, platform::ui::qt::TextMeasureDevice());
    qreal cell = metrics.ascent() + metrics.descent();
    font.setPointSizeF(cell > 0 ? height * 100.0 / cell : height);
  } else {
    font.setPointSizeF(platform::ui::qt::kDefaultFontSize);
  }
  font.setBold(description->lfWeight >= 600);
  font.setItalic(description->lfItalic != 0);
  font.setUnderline(description->lfUnderline != 0);
  font.setStrikeOut(description->lfStrikeOut != 0);
  std::lock_guard<std::mutex> lock(T().lock);
  HFONT handle = reinterpret_cast<HFONT>(T().nextFont);
  T().nextFont += 4;
  T().fonts[handle] = font;
  return handle;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  if (!hdc || !object) return HGDI_ERROR;
  HGDIOBJ replaced = nullptr;
  if (platform::ui::qt::SelectBitmap(hdc, object, &replaced)) return replaced;
  if (platform::ui::qt::SelectPen(hdc, object, &replaced)) return replaced;
  std::lock_guard<std::mutex> lock(T().lock);
  if (object != platform::ui::qt::kStockFont && !T().fonts.count(object)) return HGDI_ERROR;
  auto& entry = T().contexts[hdc];
  HGDIOBJ previous = entry.text.font;
  entry.text.font = object;
  return previous;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  if (!hdc) return CLR_INVALID;
  std::lock_guard<std::mutex> lock(T().lock);
  auto& entry = T().contexts[hdc];
  COLORREF previous = entry.text.textColor;
  entry.text.textColor = color & 0x00FFFFFFu;
  return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  if (!hdc) return CLR_INVALID;
  std::lock_guard<std::mutex> lock(T().lock);
  auto& entry = T().contexts[hdc];
  COLORREF previous = entry.text.bkColor;
  entry.text.bkColor = color & 0x00FFFFFFu;
  return previous;
}

int SetBkMode(HDC hdc, int mode) {
  if (!hdc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  std::lock_guard<std::mutex> lock(T().lock);
  auto& entry = T().contexts[hdc];
  int previous = entry.text.bkMode;
  entry.text.bkMode = mode;
  return previous;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  if (!hdc || !size || count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!platform::ui::qt::EnsureGuiApplication()) return FALSE;
  platform::ui::qt::DcTextState state;
  platform::ui::qt::TextStateOf(hdc, state);
  QFontMetricsF metrics(platform::ui::qt::FontOf(state.font), platform::ui::qt::TextMeasureDevice());
  QString string = QString::fromUtf16(text, count);
  size->cx = static_cast<LONG>(std::lround(metrics.horizontalAdvance(string)));
  size->cy = static_cast<LONG>(std::lround(metrics.height()));
  return TRUE;
}

Gdiplus::Status GdipGetLogFontW(GpFont* font, GpGraphics* graphics, LOGFONTW* description) {
  using namespace Gdiplus;
  if (!font || !graphics || !description) return InvalidParameter;
  qreal dpi = platform::ui::qt::DpiOf(graphics);
  qreal pixels = font->emSize;
  switch (font->unit) {
    case UnitPoint: pixels = font->emSize * dpi / 72.0; break;
    case UnitInch: pixels = font->emSize * dpi; break;
    case UnitDocument: pixels = font->emSize * dpi / 300.0; break;
    case UnitMillimeter: pixels = font->emSize * dpi / 25.4; break;
    default: break;
  }
  *description = LOGFONTW{};
  description->lfHeight = -static_cast<LONG>(std::lround(pixels));
  description->lfWeight = (font->style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
  description->lfItalic = (font->style & FontStyleItalic) ? 1 : 0;
  description->lfCharSet = DEFAULT_CHARSET;
  description->lfQuality = DEFAULT_QUALITY;
  int n = std::min<int>(font->family.size(), LF_FACESIZE - 1);
  for (int i = 0; i < n; ++i) description->lfFaceName[i] = font->family.at(i).unicode();
  description->lfFaceName[n] = 0;
  return Ok;
}

Gdiplus::Status GdipGetDC(GpGraphics* graphics, HDC* hdc) {
  using namespace Gdiplus;
  if (!graphics || !hdc) return InvalidParameter;
  *hdc = nullptr;
  if (!graphics->target) return WrongState;
  auto dc = new HDC__;
  dc->surface = graphics->target;
  dc->origin = graphics->origin;
  if (graphics->deviceClipped) dc->clip = graphics->deviceClip;
  std::lock_guard<std::mutex> lock(T().lock);
  T().contexts[dc].graphics = graphics;
  *hdc = dc;
  return Ok;
}

Gdiplus::Status GdipReleaseDC(GpGraphics* graphics, HDC hdc) {
  using namespace Gdiplus;
  if (!graphics || !hdc) return InvalidParameter;
  {
    std::lock_guard<std::mutex> lock(T().lock);
    auto it = T().contexts.find(hdc);
    if (it == T().contexts.end() || it->second.graphics != graphics) return InvalidParameter;
    T().contexts.erase(it);
  }
  delete hdc;
  return Ok;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW description{};
  description.lfHeight = height;
  description.lfWidth = width;
  description.lfEscapement = escapement;
  description.lfOrientation = orientation;
  description.lfWeight = weight;
  description.lfItalic = static_cast<BYTE>(italic);
  description.lfUnderline = static_cast<BYTE>(underline);
  description.lfStrikeOut = static_cast<BYTE>(strikeOut);
  description.lfCharSet = static_cast<BYTE>(charSet);
  description.lfOutPrecision = static_cast<BYTE>(outPrecision);
  description.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  description.lfQuality = static_cast<BYTE>(quality);
  description.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) description.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&description);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  if (!hdc || count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (count == 0) return TRUE;
  if (!platform::ui::qt::EnsureGuiApplication()) return FALSE;
  platform::ui::qt::DcTextState state;
  platform::ui::qt::TextStateOf(hdc, state);
  const QFont font = platform::ui::qt::FontOf(state.font);
  QFontMetricsF metrics(font, platform::ui::qt::TextMeasureDevice());
  const QString string = QString::fromUtf16(text, count);
  {
    platform::ui::qt::DcPainter painter(hdc);
    QPainter* p = painter.Get();
    if (!p) return FALSE;
    if (state.bkMode == OPAQUE)
      p->fillRect(QRectF(x, y, metrics.horizontalAdvance(string), metrics.height()),
                  platform::ui::qt::ColorOfRef(state.bkColor));
    p->setFont(QFont(font, platform::ui::qt::TextMeasureDevice()));
    p->setPen(platform::ui::qt::ColorOfRef(state.textColor));
    platform::ui::qt::RecordText(p, string, font, QRectF(x, y, 0, 0), false, 0, hdc->hwnd, "TextOutW");
    p->drawText(QPointF(x, y + metrics.ascent()), string);
  }
  if (hdc->hwnd && IsWindow(hdc->hwnd)) platform::ui::qt::SurfaceChanged(platform::ui::qt::TopLevelOf(hdc->hwnd));
  return TRUE;
}

int GetDeviceCaps(HDC, int index) {
  if (index == LOGPIXELSX || index == LOGPIXELSY) return 96;
  return 0;
}
