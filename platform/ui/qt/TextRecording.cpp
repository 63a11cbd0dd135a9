// Where drawn texts land, for the drawn-text record: every text path of the
// layer reports through here with its painter set up as it draws.
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "platform/ui/drawn_texts.h"
#include "platform/ui/qt/TextDeviceContext.h"

namespace platform::ui::qt {

namespace {

DrawnRect ToDrawn(const QRectF& r) {
  return DrawnRect{static_cast<float>(r.left()), static_cast<float>(r.top()), static_cast<float>(r.right()),
                   static_cast<float>(r.bottom())};
}

}  // namespace

void RecordText(QPainter* p, const QString& text, const QFont& font, const QRectF& box, bool boxBounded, int flags,
                HWND window, const char* path) {
  if (!platform::ui::IsRecordingTexts() || !p || !p->device() || text.trimmed().isEmpty()) return;
  const QFont measured(font, TextMeasureDevice());
  QFontMetricsF metrics(measured, TextMeasureDevice());
  QRectF laid = boxBounded ? metrics.boundingRect(box, flags, text)
                           : QRectF(box.topLeft(), QSizeF(metrics.horizontalAdvance(text), metrics.height()));
  // One line is as high as its glyphs reach: the room a face keeps above
  // its capitals and below its baseline shows nothing when cut.
  if (!text.contains(QLatin1Char('\n')) && laid.height() < metrics.lineSpacing() * 1.5) {
    const QRectF ink = metrics.tightBoundingRect(text);
    const qreal baseline = laid.top() + metrics.ascent();
    laid.setTop(baseline + ink.top());
    laid.setBottom(baseline + ink.bottom());
  }
  const QTransform t = p->transform();
  const QRectF surface(0, 0, p->device()->width(), p->device()->height());
  const QRectF clip = p->hasClipping() ? t.mapRect(p->clipBoundingRect()) : surface;
  const QRectF boxOnSurface = boxBounded ? t.mapRect(box) : surface;
  DrawnText record;
  record.text = text.toStdU16String();
  record.face = font.family().toStdU16String();
  record.pixelSize = static_cast<float>(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF());
  record.bold = font.bold();
  record.surface = p->device();
  record.surfaceWidth = p->device()->width();
  record.surfaceHeight = p->device()->height();
  record.window = window;
  record.box = ToDrawn(boxOnSurface);
  record.clip = ToDrawn(clip.intersected(surface));
  record.visible = ToDrawn(clip.intersected(surface).intersected(boxOnSurface));
  record.laidOut = ToDrawn(t.mapRect(laid));
  record.boxBounded = boxBounded;
  record.path = path;
  platform::ui::RecordDrawnText(std::move(record));
}

}  // namespace platform::ui::qt
