// The text state of device contexts (selected font, colours, background
// mode) and the GDI fonts behind HFONT handles. Internal to platform/ui/qt.
#pragma once

#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <memory>

#include "platform/ui/gdi_text.h"

struct GpGraphics;

namespace platform::ui::qt {

// The font every context starts with; it cannot be deleted.
inline const HFONT kStockFont = reinterpret_cast<HFONT>(static_cast<uintptr_t>(0x60000));

struct DcTextState {
  HFONT font = kStockFont;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
};

// A copy of the context's text state; false for a null context.
bool TextStateOf(HDC hdc, DcTextState& state);
// The QFont of a font handle; the stock font for the stock handle, null or
// an unknown handle.
QFont FontOf(HFONT font);
// The 72-dpi device every text is measured on (a point is a pixel).
QPaintDevice* TextMeasureDevice();
QColor ColorOfRef(COLORREF color);

// Tells the drawn-text record, when one is kept, where a text goes: through
// the painter's transform and clip as they stand now, in the box the caller
// gave it (logical coordinates; unbounded: the text starts at the box's
// top left and only the clip and surface hold it), laid out with the Qt
// text flags.
void RecordText(QPainter* p, const QString& text, const QFont& font, const QRectF& box, bool boxBounded, int flags,
                HWND window, const char* path);

// A painter on the context's pixels, placed at its origin and clipped to its
// own clip, for the scope's lifetime. A context taken from a graphics draws
// through that graphics' painter and leaves its state as it found it.
class DcPainter {
 public:
  explicit DcPainter(HDC hdc);
  ~DcPainter();
  DcPainter(const DcPainter&) = delete;
  DcPainter& operator=(const DcPainter&) = delete;
  QPainter* Get() const { return fPainter; }

 private:
  QPainter* fPainter = nullptr;
  std::unique_ptr<QPainter> fOwn;
  bool fSaved = false;
};

}  // namespace platform::ui::qt
