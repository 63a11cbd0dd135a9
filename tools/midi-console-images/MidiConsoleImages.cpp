// zarn-midi-console-images <folder>: draws every picture of the MIDI and
// sync console's skin (MidiConsoleImageTable.h) as a PNG into the folder,
// and the console's string table en.lproj/LocalizableStrings.xml. The build
// runs it; the files are then copied into a machine's Resources folder.
// Each control is drawn as a person expects it: raised aluminium buttons
// that sink when pressed, check boxes with a lit green lamp, a grooved
// slider with a metal knob, seven-segment counter digits, dark display
// fields with green text, and tabs over a brushed panel.
//
// Stretchable controls are drawn whole and cut into their left, middle and
// right pieces, so the pieces meet without a seam; a middle piece is the
// same in every column, so it tiles.
//
// Files are written to a temporary name and renamed, so an interrupted run
// never leaves a half-written picture behind.
#include <QtCore/QBuffer>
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
#include <string>

#include "tools/midi-console-images/MidiConsoleImageTable.h"
#include "tools/console-images/ResourceFiles.h"

namespace {

using midi_console_images::ImageEntry;
using midi_console_images::Kind;

// The display green of the console's readouts, lit and unlit.
const QColor kLit(33, 255, 33);
const QColor kUnlit(18, 40, 20);

// A small deterministic noise so panels look brushed but every run draws
// the same bytes.
unsigned Hash(unsigned x, unsigned y, unsigned seed) {
  unsigned h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

QImage NewImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// Brushed aluminium, darkening slightly towards the bottom; captions are
// black on it.
void Brushed(QImage& image, int seed, int top, int bottom) {
  const int w = image.width();
  const int h = image.height();
  for (int y = 0; y < h; ++y) {
    const int row = static_cast<int>(Hash(0, y, seed) % 5) - 2;
    const int base = top + (bottom - top) * y / std::max(1, h - 1);
    for (int x = 0; x < w; ++x) {
      const int grain = static_cast<int>(Hash(x / 3, y, seed) % 5) - 2;
      const int v = base + row + grain;
      image.setPixelColor(x, y, QColor(std::clamp(v - 4, 0, 255), std::clamp(v - 1, 0, 255), std::clamp(v + 3, 0, 255)));
    }
  }
}

// A dark recessed well with a light lower lip.
void Well(QPainter& p, QRectF r, double radius) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(6, 8, 8));
  g.setColorAt(1, QColor(26, 30, 30));
  p.setPen(QPen(QColor(0, 0, 0, 220), 1));
  p.setBrush(g);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.setPen(QPen(QColor(255, 255, 255, 90), 1));
  p.drawLine(QPointF(r.left() + radius, r.bottom() - 0.5), QPointF(r.right() - radius, r.bottom() - 0.5));
}

// The Routings page's well: dark, with a faint grid the route lines run on.
QImage RouteWell(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, e.width, e.height), 6);
  p.setPen(QPen(QColor(40, 60, 70), 1));
  for (int x = 120; x < e.width - 120; x += 16) p.drawLine(QPointF(x + 0.5, 6), QPointF(x + 0.5, e.height - 6));
  return image;
}

// The Video page's monitor: a dark bezel around a dim screen.
QImage Monitor(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bezel(0, 0, 0, e.height);
  bezel.setColorAt(0, QColor(70, 74, 78));
  bezel.setColorAt(1, QColor(34, 36, 38));
  p.setPen(QPen(QColor(10, 10, 10), 1));
  p.setBrush(bezel);
  p.drawRoundedRect(QRectF(0.5, 0.5, e.width - 1, e.height - 1), 10, 10);
  p.setBrush(QColor(12, 22, 30));
  p.drawRoundedRect(QRectF(12, 12, e.width - 24, e.height - 24), 6, 6);
  return image;
}

// A route end's icon, a small lit emblem on a dark badge: a five-pin
// socket, a screen, the ADAT lightpipe, a clock, a tape, a pedal.
QImage RouteIcon(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(10, 12, 12), 1));
  p.setBrush(QColor(52, 58, 60));
  p.drawRoundedRect(QRectF(0.5, 0.5, e.width - 1, e.height - 1), 3, 3);
  p.setPen(QPen(kLit, 1.5));
  p.setBrush(Qt::NoBrush);
  const QPointF c(e.width / 2.0, e.height / 2.0);
  switch (e.a) {
    case 0:
      p.drawEllipse(c, 6, 6);
      for (int k = 0; k < 5; ++k) {
        const double angle = 3.14159265 * (1.0 + 0.25 * k);
        p.drawPoint(QPointF(c.x() + 3.5 * std::cos(angle), c.y() + 3.5 * std::sin(angle) + 1));
      }
      break;
    case 1:
      p.drawRect(QRectF(4, 3, 12, 9));
      p.drawLine(QPointF(7, 15), QPointF(13, 15));
      break;
    case 2:
      p.drawRect(QRectF(4, 6, 12, 6));
      p.drawLine(QPointF(10, 2), QPointF(10, 6));
      break;
    case 3:
      p.drawEllipse(c, 6, 6);
      p.drawLine(c, QPointF(c.x(), c.y() - 4));
      p.drawLine(c, QPointF(c.x() + 3, c.y()));
      break;
    case 4:
      p.drawEllipse(QPointF(6, 8), 3, 3);
      p.drawEllipse(QPointF(14, 8), 3, 3);
      p.drawLine(QPointF(6, 13), QPointF(14, 13));
      break;
    default:
      p.drawLine(QPointF(4, 14), QPointF(16, 14));
      p.drawLine(QPointF(5, 13), QPointF(14, 5));
      break;
  }
  return image;
}

QImage Piece(const QImage& whole, int left, int middle, int part) {
  const int right = whole.width() - left - middle;
  switch (part) {
    case 0: return whole.copy(0, 0, left, whole.height());
    case 1: return whole.copy(left, 0, middle, whole.height());
    default: return whole.copy(left + middle, 0, right, whole.height());
  }
}

QImage Button(const ImageEntry& e) {
  // Left cap 5, middle 8, right cap 5: the corners lie inside the caps.
  QImage whole = NewImage(18, e.height);
  QPainter p(&whole);
  p.setRenderHint(QPainter::Antialiasing);
  const bool pressed = e.b != 0;
  const QRectF face(0.5, 0.5, 17, e.height - 2);
  // The shadow under the button (none when it is pressed into the panel).
  if (!pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(face.translated(0, 1), 4, 4);
  }
  QLinearGradient g(0, 0, 0, e.height);
  if (pressed) {
    g.setColorAt(0, QColor(128, 132, 138));
    g.setColorAt(1, QColor(170, 174, 180));
  } else {
    g.setColorAt(0, QColor(238, 240, 243));
    g.setColorAt(0.5, QColor(208, 211, 216));
    g.setColorAt(1, QColor(176, 180, 186));
  }
  p.setBrush(g);
  p.setPen(QPen(QColor(60, 62, 66), 1));
  p.drawRoundedRect(pressed ? face.translated(0, 1) : face, 4, 4);
  p.setPen(QPen(pressed ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 200), 1));
  const double lip = pressed ? 2.5 : 1.5;
  p.drawLine(QPointF(4, lip), QPointF(14, lip));
  p.end();
  return Piece(whole, 5, 8, e.a);
}

QImage Check(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A 9 x 9 box; the tenth column and row keep neighbours apart.
  const QRectF box(0.5, 0.5, 8, 8);
  p.setPen(QPen(QColor(40, 42, 46), 1));
  QLinearGradient g(0, 0, 0, 9);
  g.setColorAt(0, QColor(12, 14, 14));
  g.setColorAt(1, QColor(40, 44, 44));
  p.setBrush(g);
  p.drawRoundedRect(box, 1.5, 1.5);
  if (e.a) {
    QRadialGradient lamp(QPointF(4.5, 4.5), 4);
    lamp.setColorAt(0, QColor(200, 255, 200));
    lamp.setColorAt(0.45, kLit);
    lamp.setColorAt(1, QColor(10, 150, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(lamp);
    p.drawRoundedRect(QRectF(2, 2, 5, 5), 1, 1);
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(kUnlit);
    p.drawRoundedRect(QRectF(2, 2, 5, 5), 1, 1);
  }
  return image;
}

QImage SliderWell(const ImageEntry& e) {
  QImage whole = NewImage(15, e.height);
  QPainter p(&whole);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, 15, e.height), 2.5);
  p.end();
  return Piece(whole, 5, 5, e.a);
}

QImage SliderKnob(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 80));
  p.drawRoundedRect(QRectF(1, 1.5, e.width - 1.5, e.height - 1.5), 2, 2);
  QLinearGradient g(0, 0, e.width, 0);
  g.setColorAt(0, QColor(245, 246, 248));
  g.setColorAt(0.5, QColor(200, 203, 208));
  g.setColorAt(1, QColor(150, 154, 160));
  p.setBrush(g);
  p.setPen(QPen(QColor(50, 52, 56), 1));
  p.drawRoundedRect(QRectF(0.5, 0.5, e.width - 2, e.height - 2), 2, 2);
  // The grip line at the knob's centre.
  p.setPen(QPen(QColor(30, 30, 34), 1.4));
  p.drawLine(QPointF(4.5, 3), QPointF(4.5, e.height - 4));
  return image;
}

QImage Digit(const ImageEntry& e) {
  // Segments a (top) to g (middle), as bits 0..6.
  static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  QImage image = NewImage(e.width, e.height);
  image.fill(QColor(8, 12, 9));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double l = 3.5, r = 12.5, t = 3, m = 12, b = 21, s = 2.8;
  auto horizontal = [&](double y) {
    QPainterPath path;
    path.moveTo(l + 1, y);
    path.lineTo(l + 1 + s / 2, y - s / 2);
    path.lineTo(r - 1 - s / 2, y - s / 2);
    path.lineTo(r - 1, y);
    path.lineTo(r - 1 - s / 2, y + s / 2);
    path.lineTo(l + 1 + s / 2, y + s / 2);
    path.closeSubpath();
    return path;
  };
  auto vertical = [&](double x, double y0, double y1) {
    QPainterPath path;
    path.moveTo(x, y0 + 1);
    path.lineTo(x + s / 2, y0 + 1 + s / 2);
    path.lineTo(x + s / 2, y1 - 1 - s / 2);
    path.lineTo(x, y1 - 1);
    path.lineTo(x - s / 2, y1 - 1 - s / 2);
    path.lineTo(x - s / 2, y0 + 1 + s / 2);
    path.closeSubpath();
    return path;
  };
  const QPainterPath segments[7] = {horizontal(t),       vertical(r, t, m), vertical(r, m, b), horizontal(b),
                                    vertical(l, m, b),   vertical(l, t, m), horizontal(m)};
  for (int i = 0; i < 7; ++i) {
    const bool on = (kSegments[e.a] >> i) & 1;
    p.fillPath(segments[i], on ? kLit : kUnlit);
  }
  return image;
}

QImage Lamp(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(e.width / 2.0, e.height / 2.0);
  p.setPen(QPen(QColor(30, 32, 34), 1));
  p.setBrush(QColor(70, 72, 76));
  p.drawEllipse(c, 5.5, 5.5);
  QRadialGradient g(c - QPointF(1.2, 1.2), 4.5);
  if (e.a) {
    g.setColorAt(0, QColor(220, 255, 220));
    g.setColorAt(0.4, kLit);
    g.setColorAt(1, QColor(8, 140, 16));
  } else {
    g.setColorAt(0, QColor(70, 100, 72));
    g.setColorAt(1, QColor(16, 40, 18));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, 4.2, 4.2);
  return image;
}

QImage MenuField(const ImageEntry& e) {
  // Left 19, middle 8, right 19 with the arrow button.
  QImage whole = NewImage(46, e.height);
  QPainter p(&whole);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, 46, e.height), 3);
  // The arrow button at the right end.
  p.setPen(QPen(QColor(70, 76, 74), 1));
  p.drawLine(QPointF(31.5, 3), QPointF(31.5, e.height - 4));
  QPainterPath arrow;
  arrow.moveTo(35, 7.5);
  arrow.lineTo(42, 7.5);
  arrow.lineTo(38.5, 12);
  arrow.closeSubpath();
  p.fillPath(arrow, kLit);
  p.end();
  return Piece(whole, 19, 8, e.a);
}

QImage TabWindow(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  Brushed(image, 7, 150, 128);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The outer bevel and the recess the pages sit in at (5, 40).
  p.setPen(QColor(220, 222, 226));
  p.drawLine(0, 0, e.width - 1, 0);
  p.drawLine(0, 0, 0, e.height - 1);
  p.setPen(QColor(70, 72, 76));
  p.drawLine(0, e.height - 1, e.width - 1, e.height - 1);
  p.drawLine(e.width - 1, 0, e.width - 1, e.height - 1);
  p.setPen(QColor(60, 62, 66));
  p.drawLine(4, 39, 4 + 468, 39);
  p.drawLine(4, 39, 4, 39 + 310);
  p.setPen(QColor(225, 227, 231));
  p.drawLine(4, 39 + 310, 4 + 468, 39 + 310);
  p.drawLine(4 + 468, 39, 4 + 468, 39 + 310);
  p.fillRect(5, 40, 467, 309, QColor(172, 175, 180));
  return image;
}

QImage Tab(const ImageEntry& e) {
  // One tab drawn 20 wide: caps of 8 either side of a 4-wide middle.
  const bool selected = e.b != 0;
  const int part = e.a;
  const bool leftSeparator = part == 3;
  const bool rightSeparator = part == 4;
  QImage whole = NewImage(20, e.height);
  QPainter p(&whole);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, e.height);
  if (selected) {
    g.setColorAt(0, QColor(246, 247, 249));
    g.setColorAt(1, QColor(206, 209, 214));
  } else {
    g.setColorAt(0, QColor(176, 179, 184));
    g.setColorAt(1, QColor(138, 141, 146));
  }
  // A tab between two others meets them square; an end tab is rounded.
  const double radius = 5;
  QPainterPath outline;
  const double top = selected ? 0.5 : 2.5;
  const double bottom = e.height;
  const bool roundLeft = !leftSeparator;
  const bool roundRight = !rightSeparator;
  outline.moveTo(0.5, bottom);
  if (roundLeft) {
    outline.lineTo(0.5, top + radius);
    outline.quadTo(0.5, top, 0.5 + radius, top);
  } else {
    outline.lineTo(0.5, top);
  }
  if (roundRight) {
    outline.lineTo(19.5 - radius, top);
    outline.quadTo(19.5, top, 19.5, top + radius);
  } else {
    outline.lineTo(19.5, top);
  }
  outline.lineTo(19.5, bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(outline);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(62, 64, 68), 1));
  p.drawPath(outline);
  // The lit lip along the top.
  p.setPen(QPen(QColor(255, 255, 255, selected ? 220 : 110), 1));
  p.drawLine(QPointF(radius, top + 1), QPointF(20 - radius, top + 1));
  // A separator groove where two tabs meet.
  if (leftSeparator) {
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.drawLine(QPointF(1.5, top + 2), QPointF(1.5, bottom - 2));
  }
  if (rightSeparator) {
    p.setPen(QPen(QColor(40, 42, 46, 200), 1));
    p.drawLine(QPointF(18.5, top + 2), QPointF(18.5, bottom - 2));
  }
  p.end();
  const int piece = part == 3 ? 0 : part == 4 ? 2 : part;
  return Piece(whole, 8, 4, piece);
}

QImage TextWell(const ImageEntry& e) {
  QImage whole = NewImage(20, e.height);
  QPainter p(&whole);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, 20, e.height), 4);
  p.end();
  return Piece(whole, 6, 8, e.a);
}

QImage Panel(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  Brushed(image, 11, 180, 170);
  return image;
}

// The message list's well: dark, with a thin rule under the heading line
// where the byte counts stand.
QImage MessageWell(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, e.width, e.height), 5);
  p.setPen(QPen(kUnlit.lighter(160), 1));
  p.drawLine(QPointF(6, 19.5), QPointF(e.width - 6, 19.5));
  return image;
}

// A pedal in profile: its plate tilted up (released) or pressed flat.
QImage PedalIcon(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kLit);
  p.drawRect(QRectF(0, e.height - 2, e.width, 2));
  if (e.a) {
    QPolygonF plate;
    plate << QPointF(1, e.height - 2) << QPointF(e.width, 0) << QPointF(e.width, 2) << QPointF(3, e.height - 2);
    p.drawPolygon(plate);
  } else {
    p.drawRect(QRectF(1, e.height - 5, e.width - 1, 2));
  }
  return image;
}

// The transport area's panel: brushed metal with a dark display bay behind
// the counter and the locate keys; the short panel of the models without
// MMC has no bay for the record keys.
QImage TransportPanel(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  Brushed(image, e.a ? 17 : 13, 186, 168);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(248, 10, 222, 60), 4);
  if (!e.a) Well(p, QRectF(4, 12, 232, 50), 5);
  else Well(p, QRectF(11, 12, 98, 50), 5);
  p.setPen(QPen(QColor(255, 255, 255, 120), 1));
  p.drawLine(QPointF(4, 84.5), QPointF(e.width - 4, 84.5));
  return image;
}

// A transport key: a rounded aluminium cap with its symbol; a lit key's
// symbol glows green (red for record).
QImage TransportKey(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const bool down = e.b == 1, lit = e.b == 2;
  const QRectF face(1.5, 1.5, e.width - 3, e.height - 3);
  QLinearGradient g(0, 0, 0, e.height);
  g.setColorAt(0, down ? QColor(120, 124, 130) : QColor(236, 238, 242));
  g.setColorAt(1, down ? QColor(166, 170, 176) : QColor(168, 172, 178));
  p.setPen(QPen(QColor(50, 52, 56), 1));
  p.setBrush(g);
  p.drawRoundedRect(face, 6, 6);
  const QColor ink = lit ? (e.a == 4 ? QColor(255, 40, 30) : kLit) : (e.a == 4 ? QColor(150, 20, 16) : QColor(30, 32, 36));
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  const double c = e.width / 2.0;
  QPainterPath path;
  switch (e.a) {
    case 0:  // rewind: two left triangles
      path.moveTo(c - 10, c);
      path.lineTo(c, c - 7);
      path.lineTo(c, c + 7);
      path.closeSubpath();
      path.moveTo(c, c);
      path.lineTo(c + 10, c - 7);
      path.lineTo(c + 10, c + 7);
      path.closeSubpath();
      p.drawPath(path);
      break;
    case 1:
      p.drawRect(QRectF(c - 7, c - 7, 14, 14));
      break;
    case 2:
      path.moveTo(c - 6, c - 9);
      path.lineTo(c + 9, c);
      path.lineTo(c - 6, c + 9);
      path.closeSubpath();
      p.drawPath(path);
      break;
    case 3:
      p.drawRect(QRectF(c - 7, c - 8, 5, 16));
      p.drawRect(QRectF(c + 2, c - 8, 5, 16));
      break;
    default:
      p.drawEllipse(QPointF(c, c), 8, 8);
      break;
  }
  return image;
}

// The counter's dark ground with the separators between its four fields;
// drop-frame time code marks the frames with a semicolon and a small "DF".
QImage CounterGround(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  image.fill(QColor(8, 12, 9));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kLit);
  for (double x : {42.0, 94.0}) {
    p.drawEllipse(QPointF(x, 8), 1.8, 1.8);
    p.drawEllipse(QPointF(x, 16), 1.8, 1.8);
  }
  p.drawEllipse(QPointF(147, 8), 1.8, 1.8);
  if (e.a) {
    QPainterPath comma;
    comma.moveTo(146, 15);
    comma.lineTo(149, 15);
    comma.lineTo(146, 21);
    comma.closeSubpath();
    p.drawPath(comma);
  } else {
    p.drawEllipse(QPointF(147, 16), 1.8, 1.8);
  }
  return image;
}

QImage LocateKey(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, e.height);
  g.setColorAt(0, e.a ? QColor(120, 124, 130) : QColor(90, 94, 100));
  g.setColorAt(1, e.a ? QColor(70, 72, 76) : QColor(40, 42, 46));
  p.setPen(QPen(QColor(10, 10, 12), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, e.width - 1, e.height - 1), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(e.a ? kLit : kUnlit);
  p.drawRoundedRect(QRectF(6, 5, e.width - 12, 4), 1.5, 1.5);
  return image;
}

// The lamps left of the sync-source and record-mode menus.
QImage ModeLamp(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, e.width, e.height), 4);
  const QColor ink = e.b ? (e.a ? QColor(255, 40, 30) : kLit) : (e.a ? QColor(90, 20, 16) : kUnlit);
  const QPointF c(e.width / 2.0, e.height / 2.0);
  if (e.a == 0) {
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 6.5, 6.5);
    p.drawLine(c, c + QPointF(0, -4.5));
    p.drawLine(c, c + QPointF(3.5, 0));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(c, 5.5, 5.5);
  }
  return image;
}

QImage MmcStrip(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  Brushed(image, 23, 176, 160);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(296, 52, 178, 24), 4);
  p.setPen(QPen(QColor(0, 0, 0, 120), 1));
  p.drawLine(QPointF(0, e.height - 0.5), QPointF(e.width, e.height - 0.5));
  p.setPen(QPen(QColor(255, 255, 255, 140), 1));
  p.drawLine(QPointF(0, 0.5), QPointF(e.width, 0.5));
  return image;
}

// A machine's badge: a dark plate with the kind's initials in display green.
QImage MachineIcon(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, e.width, e.height), 4);
  p.setPen(QPen(kLit, 2));
  p.setBrush(Qt::NoBrush);
  // A tape: two reels and the tape between them; the 9-pin deck has a
  // cassette window instead.
  if (e.a == 2) {
    p.drawRoundedRect(QRectF(12, 6, 46, 14), 2, 2);
    p.drawLine(QPointF(26, 13), QPointF(44, 13));
  } else {
    p.drawEllipse(QPointF(22, 13), 7, 7);
    p.drawEllipse(QPointF(48, 13), 7, 7);
    p.drawLine(QPointF(22, 20), QPointF(48, 20));
    if (e.a == 1) p.drawLine(QPointF(35, 4), QPointF(35, 22));
  }
  return image;
}

QImage TrackKey(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 20, 22), 1));
  p.setBrush(QColor(60, 62, 66));
  p.drawRoundedRect(QRectF(0.5, 0.5, e.width - 1, e.height - 1), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(e.a ? QColor(255, 40, 30) : QColor(80, 22, 18));
  p.drawEllipse(QPointF(e.width / 2.0, e.height / 2.0), 3.5, 3.5);
  return image;
}

QImage SignKey(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  image.fill(QColor(8, 12, 9));
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(kLit);
  p.drawRect(QRectF(1, 9, 8, 2));
  if (e.a) p.drawRect(QRectF(4, 6, 2, 8));
  return image;
}

QImage OffsetWell(const ImageEntry& e) {
  QImage image = NewImage(e.width, e.height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, e.width, e.height), 5);
  return image;
}

QImage Draw(const ImageEntry& e) {
  switch (e.kind) {
    case Kind::kButton: return Button(e);
    case Kind::kCheck: return Check(e);
    case Kind::kSliderWell: return SliderWell(e);
    case Kind::kSliderKnob: return SliderKnob(e);
    case Kind::kDigit: return Digit(e);
    case Kind::kLamp: return Lamp(e);
    case Kind::kMenuField: return MenuField(e);
    case Kind::kTabWindow: return TabWindow(e);
    case Kind::kTab: return Tab(e);
    case Kind::kTextWell: return TextWell(e);
    case Kind::kPanel: return Panel(e);
    case Kind::kMessageWell: return MessageWell(e);
    case Kind::kPedalIcon: return PedalIcon(e);
    case Kind::kRouteWell: return RouteWell(e);
    case Kind::kRouteIcon: return RouteIcon(e);
    case Kind::kStatusWell: return OffsetWell(e);
    case Kind::kMonitor: return Monitor(e);
    case Kind::kTransportPanel: return TransportPanel(e);
    case Kind::kTransportKey: return TransportKey(e);
    case Kind::kCounterGround: return CounterGround(e);
    case Kind::kLocateKey: return LocateKey(e);
    case Kind::kModeLamp: return ModeLamp(e);
    case Kind::kMmcStrip: return MmcStrip(e);
    case Kind::kMachineIcon: return MachineIcon(e);
    case Kind::kTrackKey: return TrackKey(e);
    case Kind::kSignKey: return SignKey(e);
    case Kind::kOffsetWell: return OffsetWell(e);
  }
  return NewImage(e.width, e.height);
}

using console_images::WriteFileAtomically;


std::string StringTable() {
  return console_images::StringTableXml(
      midi_console_images::kStrings, [](const auto& e) { return e.key; }, [](const auto& e) { return e.text; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-midi-console-images <folder>\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder + "/en.lproj", error);
  if (error) {
    std::fprintf(stderr, "zarn-midi-console-images: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  for (const ImageEntry& entry : midi_console_images::kImages) {
    QImage image = Draw(entry);
    if (image.width() != entry.width || image.height() != entry.height) {
      std::fprintf(stderr, "zarn-midi-console-images: %s drawn %dx%d, not %dx%d\n", entry.name, image.width(),
                   image.height(), entry.width, entry.height);
      return 1;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
      std::fprintf(stderr, "zarn-midi-console-images: cannot encode %s\n", entry.name);
      return 1;
    }
    if (!WriteFileAtomically(folder + "/" + entry.name + ".png", bytes)) {
      std::fprintf(stderr, "zarn-midi-console-images: cannot write %s/%s.png\n", folder.c_str(), entry.name);
      return 1;
    }
  }
  if (!WriteFileAtomically(folder + "/en.lproj/LocalizableStrings.xml", QByteArray::fromStdString(StringTable()))) {
    std::fprintf(stderr, "zarn-midi-console-images: cannot write the string table\n");
    return 1;
  }
  return 0;
}
