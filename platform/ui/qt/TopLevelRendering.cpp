// How a top-level window looks on the screen: the menu bar (its titles in
// one or more lines of 20 pixels) above the client area's surface; and the
// screenshots made of it.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace platform::ui::qt {

namespace {

constexpr int kMenuLine = 20;
constexpr int kMenuMargin = 6;
constexpr int kTitlePadding = 12;

// The system's menu face is narrower than the plain sans face: the
// condensed cut of it keeps a program's titles on one line where the
// program's window was laid out for one (a two-strip console of 442
// pixels with seven menus).
QFont MenuFont() {
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  font.setPixelSize(12);
  return font;
}

struct Title {
  QString text;
  QRect rect;  // in the window's outer coordinates
};

// The menu bar's titles laid out for the outer width.
std::vector<Title> LayOutTitles(HWND hwnd, int outerWidth, int* lines) {
  std::vector<Title> titles;
  *lines = 0;
  HMENU menu = GetMenu(hwnd);
  if (!menu || (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) return titles;
  *lines = 1;
  if (!EnsureGuiApplication()) return titles;
  QFontMetricsF metrics(MenuFont());
  int x = kMenuMargin;
  int line = 0;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char16_t buffer[256];
    int n = GetMenuStringW(menu, static_cast<UINT>(i), buffer, 256, MF_BYPOSITION);
    QString text = QString::fromUtf16(buffer, std::max(0, n)).remove(QLatin1Char('&'));
    int width = static_cast<int>(metrics.horizontalAdvance(text)) + kTitlePadding;
    if (x > kMenuMargin && x + width > outerWidth) {
      ++line;
      x = kMenuMargin;
    }
    titles.push_back(Title{text, QRect(x, line * kMenuLine, width, kMenuLine)});
    x += width;
  }
  *lines = line + 1;
  return titles;
}

QColor MenuBarColour(HWND hwnd) {
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_BACKGROUND;
  LOGBRUSH brush{};
  if (GetMenuInfo(GetMenu(hwnd), &info) && info.hbrBack && GetObjectW(info.hbrBack, sizeof brush, &brush))
    return QColor(GetRValue(brush.lbColor), GetGValue(brush.lbColor), GetBValue(brush.lbColor));
  return QColor(0xF0, 0xF0, 0xF0);
}

struct Pending {
  std::mutex lock;
  std::set<HWND> changed;
};

Pending& P() {
  static Pending* pending = new Pending;
  return *pending;
}

bool WritePng(const QImage& image, const QString& path) {
  // Written beside the target and renamed, so a reader never sees half a
  // file and a failed write keeps the old one.
  QString temporary = path + QStringLiteral(".tmp");
  if (!image.save(temporary, "PNG")) {
    QFile::remove(temporary);
    return false;
  }
  if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(temporary);
    return false;
  }
  return true;
}

// The file a window's screenshot goes to: ZARN_SCREENSHOT itself when it
// names a ".png" file, else a file in that folder named after the window.
QString ScreenshotPath(HWND hwnd) {
  const char* target = std::getenv("ZARN_SCREENSHOT");
  if (!target || !*target) return QString();
  QString path = QString::fromLocal8Bit(target);
  if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) return path;
  QDir().mkpath(path);
  char16_t title[128];
  int n = GetWindowTextW(hwnd, title, 128);
  QString name;
  for (int i = 0; i < n; ++i) {
    QChar c(title[i]);
    name += c.isLetterOrNumber() ? c : QLatin1Char('_');
  }
  if (name.isEmpty()) name = QStringLiteral("window-%1").arg(reinterpret_cast<quintptr>(hwnd), 0, 16);
  return QDir(path).filePath(name + QStringLiteral(".png"));
}

}  // namespace

int MenuTitleAt(HWND hwnd, int outerWidth, QPoint point, QRect* titleRect) {
  int lines = 0;
  auto titles = LayOutTitles(hwnd, outerWidth, &lines);
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i].rect.contains(point)) {
      if (titleRect) *titleRect = titles[i].rect;
      return static_cast<int>(i);
    }
  }
  return -1;
}

int MenuBarHeight(HWND hwnd, int outerWidth) {
  int lines = 0;
  LayOutTitles(hwnd, outerWidth, &lines);
  return lines * kMenuLine;
}

QImage RenderTopLevel(HWND hwnd) {
  auto s = SurfaceTable::Instance().Get(hwnd);
  if (!s || s->child) return QImage();
  std::lock_guard<std::recursive_mutex> lock(SurfaceTable::Instance().Lock());
  int width = s->rect.right - s->rect.left;
  int height = s->rect.bottom - s->rect.top;
  if (width <= 0 || height <= 0) return QImage();
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(0xAB, 0xAB, 0xAB));
  QPainter p(&out);
  int lines = 0;
  auto titles = LayOutTitles(hwnd, width, &lines);
  int bar = lines * kMenuLine;
  if (bar > 0) {
    p.fillRect(QRect(0, 0, width, bar), MenuBarColour(hwnd));
    p.setFont(MenuFont());
    p.setPen(Qt::black);
    for (const Title& t : titles) p.drawText(t.rect, Qt::AlignCenter, t.text);
  }
  if (!s->image.isNull()) {
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, bar, s->image);
  }
  return out;
}

void NoteChangedForScreenshot(HWND topLevel) {
  const char* target = std::getenv("ZARN_SCREENSHOT");
  if (!target || !*target) return;
  std::lock_guard<std::mutex> lock(P().lock);
  P().changed.insert(topLevel);
}

void WritePendingScreenshots() {
  std::set<HWND> changed;
  {
    std::lock_guard<std::mutex> lock(P().lock);
    changed.swap(P().changed);
  }
  for (HWND hwnd : changed)
    if (IsWindow(hwnd) && IsWindowVisible(hwnd)) SaveScreenshotIfRequested(hwnd);
}

}  // namespace platform::ui::qt

bool platform::ui::SaveWindowScreenshot(HWND hwnd, const char* pngPath) {
  if (!pngPath || !IsWindow(hwnd)) return false;
  QImage image = platform::ui::qt::RenderTopLevel(platform::ui::qt::TopLevelOf(hwnd));
  if (image.isNull()) return false;
  return platform::ui::qt::WritePng(image, QString::fromLocal8Bit(pngPath));
}

bool platform::ui::SaveScreenshotIfRequested(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  HWND top = platform::ui::qt::TopLevelOf(hwnd);
  QString path = platform::ui::qt::ScreenshotPath(top);
  if (path.isEmpty()) return false;
  return SaveWindowScreenshot(top, QFile::encodeName(path).constData());
}

void platform::ui::WritePendingScreenshots() { platform::ui::qt::WritePendingScreenshots(); }
