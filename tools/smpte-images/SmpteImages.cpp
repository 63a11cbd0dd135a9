// zarn-smpte-images <folder>: draws every bitmap of the timecode console as
// a 24-bit bottom-up BMP file "<id>.bmp" into <folder>/bitmaps, and writes
// <folder>/SmpteBitmapData.cpp, which holds the same files' bytes as the
// program's bitmap resources. The build runs it; the console links the
// source. Sizes and sprite layouts are the ones the console's controls cut
// the pictures into: backgrounds, lamp and button sheets, digit colours and
// masks, the display glass and the level knob's strip of 32 frames.
//
// Files are written to a temporary name and renamed, so an interrupted run
// never leaves a half-written picture behind.
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bitmap-resources/BitmapResourceFiles.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise so the panel looks brushed but every run
// draws the same bytes.
unsigned Hash(unsigned x, unsigned y, unsigned seed) {
  unsigned h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

QImage Blank(int w, int h, QColor fill = QColor(0, 0, 0)) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

QFont Face(double pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(static_cast<int>(std::lround(pixels)));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Dark anodised aluminium, finely brushed, lighter at the top.
void Panel(QImage& image, unsigned seed) {
  const int w = image.width();
  const int h = image.height();
  for (int y = 0; y < h; ++y) {
    int row = static_cast<int>(Hash(0, y, seed) % 5) - 2;
    double shade = 1.0 - 0.22 * y / std::max(1, h - 1);
    for (int x = 0; x < w; ++x) {
      int grain = static_cast<int>(Hash(x / 4, y, seed) % 5) - 2;
      int base = static_cast<int>(62 * shade) + row + grain;
      image.setPixelColor(x, y, QColor(std::clamp(base - 2, 0, 255), std::clamp(base + 1, 0, 255),
                                       std::clamp(base + 6, 0, 255)));
    }
  }
}

void Bevel(QPainter& p, QRectF r, bool raised) {
  QColor light(150, 155, 165);
  QColor dark(12, 13, 16);
  p.setPen(QPen(raised ? light : dark, 1));
  p.drawLine(QPointF(r.left() + 0.5, r.top() + 0.5), QPointF(r.right() - 0.5, r.top() + 0.5));
  p.drawLine(QPointF(r.left() + 0.5, r.top() + 0.5), QPointF(r.left() + 0.5, r.bottom() - 0.5));
  p.setPen(QPen(raised ? dark : light, 1));
  p.drawLine(QPointF(r.left() + 0.5, r.bottom() - 0.5), QPointF(r.right() - 0.5, r.bottom() - 0.5));
  p.drawLine(QPointF(r.right() - 0.5, r.top() + 0.5), QPointF(r.right() - 0.5, r.bottom() - 0.5));
}

// An engraved caption: light text with a dark shadow below it.
void Caption(QPainter& p, QRectF r, const QString& text, int flags, double size = 10, bool bold = false,
             QColor colour = QColor(208, 212, 220)) {
  p.setFont(Face(size, bold));
  p.setPen(QColor(0, 0, 0, 200));
  p.drawText(r.translated(0, 1), flags, text);
  p.setPen(colour);
  p.drawText(r, flags, text);
}

// The console: reader on the left, generator on the right, the clock and
// frame rate row at the bottom. `legend` adds the level knob's scale.
QImage Background(bool legend) {
  QImage image = Blank(487, 268);
  Panel(image, 7);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  Bevel(p, QRectF(0, 0, 487, 268), true);
  // The two halves as recessed plates.
  const QRectF reader(5, 3, 233, 206);
  const QRectF generator(240, 3, 242, 206);
  for (QRectF r : {reader, generator}) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255, 14));
    g.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(r, g);
    Bevel(p, r, false);
  }
  Caption(p, QRectF(12, 4, 220, 15), QStringLiteral("SMPTE READER"), Qt::AlignLeft | Qt::AlignVCenter, 10, true,
          QColor(236, 186, 84));
  Caption(p, QRectF(247, 4, 228, 15), QStringLiteral("SMPTE GENERATOR"), Qt::AlignLeft | Qt::AlignVCenter, 10, true,
          QColor(236, 186, 84));
  // Shadows under where the displays sit.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 90));
  p.drawRoundedRect(QRectF(11, 22, 228, 50), 4, 4);
  p.drawRoundedRect(QRectF(245, 22, 228, 50), 4, 4);
  // Labels of the pop-up rows and buttons.
  const int right = Qt::AlignRight | Qt::AlignVCenter;
  Caption(p, QRectF(10, 116, 100, 14), QStringLiteral("Source"), right);
  Caption(p, QRectF(10, 140, 100, 14), QStringLiteral("Freewheel Address"), right);
  Caption(p, QRectF(10, 164, 100, 14), QStringLiteral("Freewheel Clock"), right);
  Caption(p, QRectF(100, 190, 104, 19), QStringLiteral("Stop Freewheel"), right);
  Caption(p, QRectF(250, 116, 93, 14), QStringLiteral("Destination"), right);
  Caption(p, QRectF(330, 150, 107, 19), QStringLiteral("Stripe"), right);
  Caption(p, QRectF(330, 170, 107, 19), QStringLiteral("Regenerate"), right);
  // The bottom row.
  QRectF bottom(5, 214, 477, 49);
  {
    QLinearGradient g(bottom.topLeft(), bottom.bottomLeft());
    g.setColorAt(0, QColor(0, 0, 0, 30));
    g.setColorAt(1, QColor(255, 255, 255, 10));
    p.fillRect(bottom, g);
    Bevel(p, bottom, false);
  }
  Caption(p, QRectF(12, 233, 71, 14), QStringLiteral("Clock / Address"), right, 9);
  Caption(p, QRectF(290, 233, 71, 14), QStringLiteral("Frame Rate"), right);
  Caption(p, QRectF(12, 216, 300, 14), QStringLiteral("CARD"), Qt::AlignLeft | Qt::AlignVCenter, 9, true,
          QColor(236, 186, 84));
  if (legend) {
    // The level knob at (260, 72), 28 x 28: a scale of ticks around it.
    const QPointF centre(274, 86);
    p.setPen(QPen(QColor(200, 204, 212), 1.2));
    for (int i = 0; i <= 10; ++i) {
      double a = (135 + i * 27) * kPi / 180;
      double r0 = i % 5 == 0 ? 16.5 : 17.5;
      p.drawLine(QPointF(centre.x() + std::cos(a) * r0, centre.y() + std::sin(a) * r0),
                 QPointF(centre.x() + std::cos(a) * 20.5, centre.y() + std::sin(a) * 20.5));
    }
    Caption(p, QRectF(298, 79, 60, 14), QStringLiteral("LEVEL"), Qt::AlignLeft | Qt::AlignVCenter, 9, true);
    Caption(p, QRectF(246, 103, 18, 10), QStringLiteral("min"), Qt::AlignLeft | Qt::AlignVCenter, 7);
    Caption(p, QRectF(284, 103, 18, 10), QStringLiteral("max"), Qt::AlignLeft | Qt::AlignVCenter, 7);
  }
  return image;
}

// The pop-up field: a dark well with a light rim, 200 x 12.
QImage PopupField() {
  QImage image = Blank(200, 12);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 12);
  g.setColorAt(0, QColor(18, 20, 26));
  g.setColorAt(1, QColor(40, 44, 54));
  p.fillRect(QRect(0, 0, 200, 12), g);
  p.setPen(QColor(8, 8, 10));
  p.drawLine(0, 0, 199, 0);
  p.drawLine(0, 0, 0, 11);
  p.setPen(QColor(110, 116, 128));
  p.drawLine(0, 11, 199, 11);
  return image;
}

// The pop-up's arrow end, 14 x 12: a raised cap with a down triangle.
QImage PopupArrow() {
  QImage image = Blank(14, 12);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 12);
  g.setColorAt(0, QColor(120, 126, 138));
  g.setColorAt(1, QColor(64, 68, 78));
  p.fillRect(QRect(0, 0, 14, 12), g);
  Bevel(p, QRectF(0, 0, 14, 12), true);
  QPainterPath tri;
  tri.moveTo(3.5, 4);
  tri.lineTo(10.5, 4);
  tri.lineTo(7, 8.5);
  tri.closeSubpath();
  p.fillPath(tri, QColor(240, 242, 246));
  return image;
}

void Led(QPainter& p, QPointF c, double r, QColor colour, bool lit) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 160));
  p.drawEllipse(c, r + 1.2, r + 1.2);
  if (lit) {
    QRadialGradient glow(c, r * 2.2);
    glow.setColorAt(0, QColor(colour.red(), colour.green(), colour.blue(), 120));
    glow.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
    p.setBrush(glow);
    p.drawEllipse(c, r * 2.2, r * 2.2);
  }
  QRadialGradient body(QPointF(c.x() - r * 0.35, c.y() - r * 0.35), r * 1.3);
  if (lit) {
    body.setColorAt(0, QColor(255, 255, 240));
    body.setColorAt(0.35, colour.lighter(115));
    body.setColorAt(1, colour.darker(150));
  } else {
    body.setColorAt(0, colour.darker(260));
    body.setColorAt(1, colour.darker(520));
  }
  p.setBrush(body);
  p.drawEllipse(c, r, r);
}

// Four 54 x 17 lamps with their names, lit row on top.
QImage Lamps() {
  QImage image = Blank(216, 34);
  Panel(image, 3);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const char* names[] = {"Tach", "Clock", "Address", "Freewheel"};
  const QColor colours[] = {QColor(90, 240, 100), QColor(90, 240, 100), QColor(90, 240, 100), QColor(255, 176, 40)};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 4; ++column) {
      const double x = column * 54;
      const double y = row * 17;
      Led(p, QPointF(x + 6.5, y + 8.5), 3.6, colours[column], row == 0);
      Caption(p, QRectF(x + 12, y, 42, 17), QString::fromLatin1(names[column]), Qt::AlignLeft | Qt::AlignVCenter,
              column == 3 ? 7.2 : 9.5, false, row == 0 ? QColor(236, 238, 242) : QColor(150, 154, 162));
    }
  return image;
}

// Button cells of 24 x 19: left column off, right on; top normal, bottom
// pressed. A square cap with a lamp strip.
QImage Buttons() {
  QImage image = Blank(48, 38);
  Panel(image, 5);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      const bool on = column == 1;
      const bool pressed = row == 1;
      const QRectF cell(column * 24, row * 19, 24, 19);
      const QRectF cap = cell.adjusted(2, pressed ? 2.5 : 1.5, -2, pressed ? -0.5 : -1.5);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 150));
      p.drawRoundedRect(cap.translated(0, pressed ? 0.5 : 1.5), 3, 3);
      QLinearGradient g(cap.topLeft(), cap.bottomLeft());
      g.setColorAt(0, pressed ? QColor(120, 124, 134) : QColor(176, 180, 190));
      g.setColorAt(1, pressed ? QColor(70, 74, 82) : QColor(96, 100, 110));
      p.setBrush(g);
      p.setPen(QPen(QColor(20, 20, 24), 1));
      p.drawRoundedRect(cap, 3, 3);
      // The lamp strip across the cap.
      QRectF strip(cap.left() + 4, cap.center().y() - 2, cap.width() - 8, 4);
      if (on) {
        QRadialGradient glow(strip.center(), 9);
        glow.setColorAt(0, QColor(255, 70, 50, 140));
        glow.setColorAt(1, QColor(255, 70, 50, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(strip.center(), 9, 6);
      }
      QLinearGradient s(strip.topLeft(), strip.bottomLeft());
      s.setColorAt(0, on ? QColor(255, 190, 170) : QColor(70, 24, 22));
      s.setColorAt(1, on ? QColor(230, 40, 30) : QColor(40, 12, 12));
      p.setBrush(s);
      p.setPen(QPen(QColor(20, 8, 8), 0.8));
      p.drawRoundedRect(strip, 1.5, 1.5);
    }
  return image;
}

// The colour of the digits: a warm amber (or cyan for the selected field)
// brighter in the middle of each segment row.
QImage DigitColour(int w, QColor top, QColor middle, QColor bottom) {
  QImage image = Blank(w, 18);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 18);
  g.setColorAt(0, top);
  g.setColorAt(0.5, middle);
  g.setColorAt(1, bottom);
  p.fillRect(QRect(0, 0, w, 18), g);
  return image;
}

// The segments of a seven-segment digit in a 19 x 18 cell, slightly
// slanted: a top, b top right, c bottom right, d bottom, e bottom left,
// f top left, g middle.
QPainterPath Segment(char which) {
  const double slant = 0.12;
  const double t = 3.1;  // thickness
  const double left = 3.5, right = 15.5, top = 1.5, mid = 9, bottom = 16.5;
  auto at = [&](double x, double y) { return QPointF(x + (mid - y) * slant, y); };
  QPainterPath path;
  auto horizontal = [&](double y) {
    path.moveTo(at(left + 1.2, y));
    path.lineTo(at(left + 1.2 + t / 2, y - t / 2));
    path.lineTo(at(right - 1.2 - t / 2, y - t / 2));
    path.lineTo(at(right - 1.2, y));
    path.lineTo(at(right - 1.2 - t / 2, y + t / 2));
    path.lineTo(at(left + 1.2 + t / 2, y + t / 2));
    path.closeSubpath();
  };
  auto vertical = [&](double x, double y0, double y1) {
    path.moveTo(at(x, y0 + 1.2));
    path.lineTo(at(x + t / 2, y0 + 1.2 + t / 2));
    path.lineTo(at(x + t / 2, y1 - 1.2 - t / 2));
    path.lineTo(at(x, y1 - 1.2));
    path.lineTo(at(x - t / 2, y1 - 1.2 - t / 2));
    path.lineTo(at(x - t / 2, y0 + 1.2 + t / 2));
    path.closeSubpath();
  };
  switch (which) {
    case 'a': horizontal(top + t / 2); break;
    case 'g': horizontal(mid); break;
    case 'd': horizontal(bottom - t / 2); break;
    case 'b': vertical(right - t / 2, top, mid); break;
    case 'c': vertical(right - t / 2, mid, bottom); break;
    case 'e': vertical(left + t / 2, mid, bottom); break;
    case 'f': vertical(left + t / 2, top, mid); break;
    default: break;
  }
  return path;
}

const char* const kDigitSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                                        "acdfg",  "acdefg", "abc", "abcdefg", "abcdfg"};

// A digit's mask: white segments on black.
QImage DigitMask(int digit) {
  QImage image = Blank(19, 18);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (const char* s = kDigitSegments[digit]; *s; ++s) p.fillPath(Segment(*s), Qt::white);
  return image;
}

QImage SeparatorMask(bool semicolon) {
  QImage image = Blank(8, 18);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(4.4, 5.5), 1.7, 1.7);
  if (semicolon) {
    // Dot with a tail: drawn 2 pixels lower by the display, so it reads as
    // the drop-frame sign.
    p.drawEllipse(QPointF(3.9, 11.5), 1.7, 1.7);
    QPainterPath tail;
    tail.moveTo(5.4, 11.8);
    tail.quadTo(5.2, 14.6, 2.2, 15.8);
    tail.lineTo(2.0, 15.0);
    tail.quadTo(3.6, 14.0, 3.4, 12.6);
    tail.closeSubpath();
    p.drawPath(tail);
  } else {
    p.drawEllipse(QPointF(3.9, 12.5), 1.7, 1.7);
  }
  return image;
}

// The display's glass, 228 x 50: a dark well, unlit segment ghosts at the
// eight digit places and the field names above them.
QImage DisplayGlass() {
  QImage image = Blank(228, 50);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The surrounding panel shows in the corners.
  image.fill(QColor(52, 55, 62));
  QLinearGradient frame(0, 0, 0, 50);
  frame.setColorAt(0, QColor(96, 100, 110));
  frame.setColorAt(1, QColor(30, 32, 38));
  p.setPen(Qt::NoPen);
  p.setBrush(frame);
  p.drawRoundedRect(QRectF(0, 0, 228, 50), 4, 4);
  QLinearGradient glass(0, 3, 0, 47);
  glass.setColorAt(0, QColor(8, 10, 8));
  glass.setColorAt(1, QColor(22, 18, 12));
  p.setBrush(glass);
  p.drawRoundedRect(QRectF(3, 3, 222, 44), 3, 3);
  const int lefts[] = {16, 64, 112, 165};
  const char* names[] = {"HRS", "MIN", "SEC", "FRM"};
  for (int f = 0; f < 4; ++f) {
    for (int d = 0; d < 2; ++d) {
      p.save();
      p.translate(lefts[f] + 20 * d, 16);
      for (char s : std::string("abcdefg")) p.fillPath(Segment(s), QColor(40, 30, 16));
      p.restore();
    }
    p.setFont(Face(7));
    p.setPen(QColor(140, 118, 80));
    p.drawText(QRectF(lefts[f], 5, 40, 10), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromLatin1(names[f]));
  }
  // Glare across the top half of the glass.
  QLinearGradient glare(0, 3, 0, 26);
  glare.setColorAt(0, QColor(255, 255, 255, 30));
  glare.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(glare);
  p.drawRoundedRect(QRectF(4, 4, 220, 20), 3, 3);
  return image;
}

// The level knob's strip: 8 columns x 4 rows of 28 x 28 frames; frame f
// (2..30 in use) turns the pointer from the scale's minimum to its maximum.
QImage KnobStrip(const QImage& console) {
  QImage image = Blank(224, 112);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Every frame carries the console's own panel around the knob at
  // (260, 72), so the knob sits on it seamlessly.
  const QImage under = console.copy(260, 72, 28, 28);
  for (int frame = 0; frame < 32; ++frame) p.drawImage((frame % 8) * 28, (frame / 8) * 28, under);
  for (int frame = 0; frame < 32; ++frame) {
    const QPointF c((frame % 8) * 28 + 14, (frame / 8) * 28 + 14);
    const double position = std::clamp((frame - 2) / 28.0, 0.0, 1.0);
    const double angle = (135 + position * 270) * kPi / 180;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 130));
    p.drawEllipse(c + QPointF(0.6, 1.4), 12.2, 12.2);
    QRadialGradient skirt(c, 12.5);
    skirt.setColorAt(0, QColor(70, 72, 80));
    skirt.setColorAt(0.85, QColor(34, 35, 40));
    skirt.setColorAt(1, QColor(12, 12, 14));
    p.setBrush(skirt);
    p.drawEllipse(c, 12.2, 12.2);
    p.setPen(QPen(QColor(90, 92, 100, 170), 0.7));
    for (int i = 0; i < 20; ++i) {
      double a = angle + i * 2 * kPi / 20;
      p.drawLine(c + QPointF(std::cos(a) * 9.8, std::sin(a) * 9.8), c + QPointF(std::cos(a) * 11.8, std::sin(a) * 11.8));
    }
    QRadialGradient cap(c + QPointF(-3, -3.5), 11);
    cap.setColorAt(0, QColor(210, 214, 222));
    cap.setColorAt(0.6, QColor(128, 132, 142));
    cap.setColorAt(1, QColor(72, 75, 84));
    p.setPen(QPen(QColor(20, 20, 24), 0.8));
    p.setBrush(cap);
    p.drawEllipse(c, 9, 9);
    p.setPen(QPen(QColor(255, 150, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(std::cos(angle) * 2.5, std::sin(angle) * 2.5),
               c + QPointF(std::cos(angle) * 8.2, std::sin(angle) * 8.2));
  }
  return image;
}

}  // namespace

using bitmap_resources::BmpBytes;
using bitmap_resources::WriteFile;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-smpte-images <folder>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder / "bitmaps");
  std::vector<std::pair<int, QImage>> pictures;
  pictures.push_back({10039, PopupArrow()});
  pictures.push_back({10040, PopupField()});
  const QImage console = Background(true);
  pictures.push_back({10042, console});
  pictures.push_back({10043, Background(false)});
  pictures.push_back({10044, Lamps()});
  pictures.push_back({10045, Buttons()});
  pictures.push_back({10046, DigitColour(19, QColor(255, 196, 90), QColor(255, 150, 30), QColor(230, 96, 20))});
  pictures.push_back({10047, DigitColour(19, QColor(190, 255, 255), QColor(60, 230, 255), QColor(20, 160, 220))});
  pictures.push_back({10048, DisplayGlass()});
  for (int d = 0; d < 10; ++d) pictures.push_back({10049 + d, DigitMask(d)});
  pictures.push_back({10059, SeparatorMask(false)});
  pictures.push_back({10061, KnobStrip(console)});
  pictures.push_back({10062, DigitColour(8, QColor(255, 196, 90), QColor(255, 150, 30), QColor(230, 96, 20))});
  pictures.push_back({10101, SeparatorMask(true)});
  pictures.push_back({10102, DigitColour(8, QColor(255, 220, 120), QColor(255, 170, 50), QColor(235, 110, 25))});

  std::ostringstream source;
  source << "// Drawn by zarn-smpte-images at build time: the timecode console's bitmap\n"
            "// resources as the bytes of their BMP files.\n"
            "#include \"consoles/smpte-console/SmpteBitmapData.h\"\n\nnamespace smpte_console {\nnamespace {\n";
  for (const auto& [id, picture] : pictures) {
    const std::string bytes = BmpBytes(picture);
    if (!WriteFile(folder / "bitmaps" / (std::to_string(id) + ".bmp"), bytes)) {
      std::fprintf(stderr, "zarn-smpte-images: cannot write bitmap %d\n", id);
      return 1;
    }
    source << "const unsigned char kBitmap" << id << "[" << bytes.size() << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i % 24 == 0) source << "\n";
      source << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
    }
    source << "\n};\n";
  }
  source << "const BitmapFile kFiles[] = {\n";
  for (const auto& [id, picture] : pictures) source << "    {" << id << ", kBitmap" << id << ", sizeof kBitmap" << id << "},\n";
  source << "};\n}  // namespace\n\nstd::span<const BitmapFile> BitmapFiles() { return kFiles; }\n\n}  // namespace smpte_console\n";
  if (!WriteFile(folder / "SmpteBitmapData.cpp", source.str())) {
    std::fprintf(stderr, "zarn-smpte-images: cannot write the resource source\n");
    return 1;
  }
  return 0;
}
