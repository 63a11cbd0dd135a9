// The script layer's string calls over QTextLayout: one line, laid out in
// the font selected into the device context, with Qt's cursor positions as
// the caret edges of the characters.
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/ui/qt/GdiObjects.h"
#include "platform/ui/qt/TextDeviceContext.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/usp10.h"

struct ScriptStringAnalysisData {
  HDC hdc = nullptr;
  QString text;
  platform::ui::qt::DcTextState state;
  std::unique_ptr<QTextLayout> layout;
  SIZE size{0, 0};
};

namespace {

// The selection colours of the system's standard scheme.
const QColor kHighlight(0, 120, 215);
const QColor kHighlightText(255, 255, 255);

int EdgeX(const ScriptStringAnalysisData* a, int cp) {
  if (!a->layout || a->layout->lineCount() == 0) return 0;
  return static_cast<int>(std::lround(a->layout->lineAt(0).cursorToX(cp)));
}

}  // namespace

HRESULT ScriptStringAnalyse(HDC hdc, const void* string, int length, int glyphs, int, DWORD flags,
                            int requiredWidth, SCRIPT_CONTROL*, SCRIPT_STATE*, const int*, SCRIPT_TABDEF*,
                            const BYTE*, SCRIPT_STRING_ANALYSIS* analysis) {
  if (!analysis) return E_INVALIDARG;
  *analysis = nullptr;
  if (!hdc || !string || length <= 0) return E_INVALIDARG;
  if (glyphs < length) return E_OUTOFMEMORY;
  if (!platform::ui::qt::EnsureGuiApplication()) return E_FAIL;
  auto a = std::make_unique<ScriptStringAnalysisData>();
  a->hdc = hdc;
  platform::ui::qt::TextStateOf(hdc, a->state);
  a->text = QString::fromUtf16(static_cast<const char16_t*>(string), length);
  QFont font = platform::ui::qt::FontOf(a->state.font);
  auto layOut = [&](const QString& text) {
    a->layout = std::make_unique<QTextLayout>(text, font, platform::ui::qt::TextMeasureDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    a->layout->setTextOption(option);
    a->layout->beginLayout();
    QTextLine line = a->layout->createLine();
    if (line.isValid()) line.setLineWidth(1e7);
    a->layout->endLayout();
  };
  layOut(a->text);
  if ((flags & SSA_CLIP) && requiredWidth > 0) {
    int fits = 0;
    while (fits < length && EdgeX(a.get(), fits + 1) <= requiredWidth) ++fits;
    if (fits < length) {
      a->text.truncate(fits);
      layOut(a->text);
    }
  }
  QFontMetricsF metrics(font, platform::ui::qt::TextMeasureDevice());
  a->size.cx = EdgeX(a.get(), static_cast<int>(a->text.size()));
  a->size.cy = static_cast<LONG>(std::lround(metrics.height()));
  *analysis = a.release();
  return S_OK;
}

HRESULT ScriptStringFree(SCRIPT_STRING_ANALYSIS* analysis) {
  if (!analysis || !*analysis) return E_INVALIDARG;
  delete *analysis;
  *analysis = nullptr;
  return S_OK;
}

HRESULT ScriptStringCPtoX(SCRIPT_STRING_ANALYSIS analysis, int cp, BOOL trailing, int* x) {
  if (!analysis || !x) return E_INVALIDARG;
  int length = static_cast<int>(analysis->text.size());
  if (cp < 0 || cp >= std::max(length, 1)) return E_INVALIDARG;
  *x = EdgeX(analysis, trailing ? cp + 1 : cp);
  return S_OK;
}

HRESULT ScriptStringXtoCP(SCRIPT_STRING_ANALYSIS analysis, int x, int* cp, int* trailing) {
  if (!analysis || !cp || !trailing) return E_INVALIDARG;
  int length = static_cast<int>(analysis->text.size());
  if (x < EdgeX(analysis, 0)) {
    *cp = -1;
    *trailing = 1;
    return S_OK;
  }
  for (int i = 0; i < length; ++i) {
    int left = EdgeX(analysis, i);
    int right = EdgeX(analysis, i + 1);
    if (x < right) {
      *cp = i;
      // The trailing half starts at the character's middle.
      *trailing = 2 * (x - left) >= (right - left) ? 1 : 0;
      return S_OK;
    }
  }
  *cp = length;
  *trailing = 0;
  return S_OK;
}

HRESULT ScriptStringOut(SCRIPT_STRING_ANALYSIS analysis, int x, int y, UINT options, const RECT* clip, int minSel,
                        int maxSel, BOOL disabled) {
  if (!analysis || !analysis->layout) return E_INVALIDARG;
  platform::ui::qt::DcPainter scope(analysis->hdc);
  QPainter* p = scope.Get();
  if (!p) return E_FAIL;
  if (clip && (options & (ETO_CLIPPED | ETO_OPAQUE))) {
    QRect rect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1));
    if (options & ETO_OPAQUE) p->fillRect(rect, platform::ui::qt::ColorOfRef(analysis->state.bkColor));
    if (options & ETO_CLIPPED) p->setClipRect(rect, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  }
  if (analysis->state.bkMode == OPAQUE)
    p->fillRect(QRect(x, y, analysis->size.cx, analysis->size.cy),
                platform::ui::qt::ColorOfRef(analysis->state.bkColor));
  QList<QTextLayout::FormatRange> selections;
  int length = static_cast<int>(analysis->text.size());
  int start = std::clamp(minSel, 0, length);
  int end = std::clamp(maxSel, 0, length);
  if (!disabled && start < end) {
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = end - start;
    range.format.setBackground(kHighlight);
    range.format.setForeground(kHighlightText);
    selections.append(range);
  }
  platform::ui::qt::RecordText(p, analysis->text, platform::ui::qt::FontOf(analysis->state.font), QRectF(x, y, 0, 0),
                               false, 0, analysis->hdc ? analysis->hdc->hwnd : nullptr, "ScriptStringOut");
  p->setPen(platform::ui::qt::ColorOfRef(analysis->state.textColor));
  analysis->layout->draw(p, QPointF(x, y), selections);
  return S_OK;
}

const SIZE* ScriptString_pSize(SCRIPT_STRING_ANALYSIS analysis) { return analysis ? &analysis->size : nullptr; }
