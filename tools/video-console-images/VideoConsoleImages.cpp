// zarn-video-console-images <folder>: draws every picture of the video
// console's skin as a PNG into the folder, and the console's string table
// en.lproj/LocalizableStrings.xml. The build runs it; the files are then
// copied into a machine's Resources folder.
//
// The FireWire console is a light brushed-aluminium front with engraved
// groups; the PCI console a dark anthracite one with orange readouts.
// Knobs are machined metal with a blue lit ring, the PCI knob a sprite
// sheet of 64 positions of a dark knob with an orange pointer (36-pixel
// cells, eight to a row), menus are grey or blue pills with a pull-down
// arrow, buttons raised keys that light blue when on.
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "tools/console-images/ResourceFiles.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const QColor kBlue(32, 132, 222);
const QColor kOrange(255, 166, 0);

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

// Brushed metal of a base grey: rows of slightly varying brightness.
void Brushed(QImage& image, QRect area, int base, unsigned seed) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const int row = static_cast<int>(Hash(0, static_cast<unsigned>(y), seed) % 7) - 3;
    for (int x = area.left(); x <= area.right(); ++x) {
      const int grain = static_cast<int>(Hash(static_cast<unsigned>(x / 3), static_cast<unsigned>(y), seed) % 5) - 2;
      const int shade = std::clamp(base + row + grain - (y - area.top()) * 12 / std::max(1, area.height()), 0, 255);
      image.setPixel(x, y, qRgb(shade, shade, std::min(255, shade + 3)));
    }
  }
}

void RoundedGroup(QPainter& p, QRectF r, QColor fill, QColor line, double radius = 7) {
  p.setPen(QPen(line, 1));
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
}

// The FireWire console's front: engraved groups for the signal path, the
// status and the pages, a dark display strip on top.
QImage FireWireGround(int w, int h) {
  QImage image = NewImage(w, h);
  Brushed(image, QRect(0, 0, w, h), 206, 7);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient strip(0, 0, 0, 64);
  strip.setColorAt(0, QColor(40, 44, 50));
  strip.setColorAt(1, QColor(22, 24, 28));
  p.setPen(QPen(QColor(120, 124, 130), 1));
  p.setBrush(strip);
  p.drawRoundedRect(QRectF(10.5, 8.5, w - 21, 58), 6, 6);
  RoundedGroup(p, QRectF(10.5, 76.5, 220, h - 88), QColor(0, 0, 0, 18), QColor(255, 255, 255, 150));
  RoundedGroup(p, QRectF(240.5, 76.5, w - 251, h - 88), QColor(0, 0, 0, 18), QColor(255, 255, 255, 150));
  p.setPen(QPen(QColor(0, 0, 0, 60), 1));
  p.drawLine(QPointF(240.5, 106.5), QPointF(w - 11.5, 106.5));
  // Screws in the corners.
  for (QPointF c : {QPointF(5, 5), QPointF(w - 5, 5), QPointF(5, h - 5), QPointF(w - 5, h - 5)}) {
    QRadialGradient g(c, 3);
    g.setColorAt(0, QColor(240, 240, 240));
    g.setColorAt(1, QColor(120, 120, 124));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, 3, 3);
  }
  return image;
}

// The audio-setup panel's front: a title strip, an engraved group for the
// input and output banks with a rule between them, and one for the phones
// and the driver's options.
QImage AudioSetupGround(int w, int h) {
  QImage image = NewImage(w, h);
  Brushed(image, QRect(0, 0, w, h), 206, 13);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient strip(0, 0, 0, 36);
  strip.setColorAt(0, QColor(40, 44, 50));
  strip.setColorAt(1, QColor(22, 24, 28));
  p.setPen(QPen(QColor(120, 124, 130), 1));
  p.setBrush(strip);
  p.drawRoundedRect(QRectF(10.5, 8.5, w - 21, 30), 5, 5);
  p.setPen(QPen(QColor(32, 132, 222, 180), 2));
  p.drawLine(QPointF(22, 24), QPointF(w - 22, 24));
  RoundedGroup(p, QRectF(10.5, 46.5, w - 21, 108), QColor(0, 0, 0, 18), QColor(255, 255, 255, 150));
  p.setPen(QPen(QColor(0, 0, 0, 60), 1));
  p.drawLine(QPointF(20.5, 100.5), QPointF(w - 20.5, 100.5));
  RoundedGroup(p, QRectF(10.5, 164.5, w - 21, h - 176), QColor(0, 0, 0, 18), QColor(255, 255, 255, 150));
  for (QPointF c : {QPointF(5, 5), QPointF(w - 5, 5), QPointF(5, h - 5), QPointF(w - 5, h - 5)}) {
    QRadialGradient g(c, 3);
    g.setColorAt(0, QColor(240, 240, 240));
    g.setColorAt(1, QColor(120, 120, 124));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, 3, 3);
  }
  return image;
}

// The PCI console's front: anthracite with a status panel and the tab area.
QImage PCIGround(int w, int h) {
  QImage image = NewImage(w, h);
  Brushed(image, QRect(0, 0, w, h), 44, 11);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  RoundedGroup(p, QRectF(8.5, 8.5, w - 17, 92), QColor(20, 22, 25), QColor(105, 107, 109));
  RoundedGroup(p, QRectF(8.5, 132.5, w - 17, h - 141), QColor(33, 36, 39), QColor(105, 107, 109));
  QLinearGradient glow(0, 8, 0, 100);
  glow.setColorAt(0, QColor(255, 255, 255, 24));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawRoundedRect(QRectF(9, 9, w - 18, 40), 7, 7);
  return image;
}

// A raised key, lit blue when on.
QImage Key(int w, int h, bool on, int radius = 4) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, on ? QColor(214, 232, 250) : QColor(250, 250, 250));
  g.setColorAt(1, on ? QColor(150, 190, 230) : QColor(196, 198, 202));
  p.setPen(QPen(QColor(90, 94, 100), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 255, 200));
    p.drawRoundedRect(QRectF(4, h - 5, w - 8, 2), 1, 1);
  }
  // Only the frame and the light are opaque: the label shows through.
  QImage out = NewImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      QColor c = image.pixelColor(x, y);
      const bool inner = x > 3 && x < w - 4 && y > 3 && y < h - 6;
      if (inner) c.setAlpha(c.alpha() * 35 / 100);
      out.setPixelColor(x, y, c);
    }
  return out;
}

// A popup field: left cap, centre and right cap cut from one drawing.
QImage Pill(int w, int h, bool blue, bool arrow) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, h);
  if (blue) {
    g.setColorAt(0, QColor(200, 226, 252));
    g.setColorAt(1, QColor(110, 168, 228));
  } else {
    g.setColorAt(0, QColor(82, 86, 92));
    g.setColorAt(1, QColor(38, 40, 44));
  }
  p.setPen(QPen(blue ? QColor(50, 100, 160) : QColor(20, 20, 22), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), h / 2.0 - 1, h / 2.0 - 1);
  if (arrow) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 204, 210));
    const double cx = w - 12, cy = h / 2.0;
    QPainterPath tri;
    tri.moveTo(cx - 4, cy - 2);
    tri.lineTo(cx + 4, cy - 2);
    tri.lineTo(cx, cy + 3);
    tri.closeSubpath();
    p.drawPath(tri);
  }
  return image;
}

QImage Cut(const QImage& whole, int x, int w) { return whole.copy(x, 0, w, whole.height()); }

// A machined knob of diameter d centred at (cx, cy) with its pointer at the
// angle (radians, y downwards).
void MetalKnob(QPainter& p, double cx, double cy, double d, double angle, bool dark) {
  QRadialGradient shadow(QPointF(cx, cy + 2), d / 2 + 3);
  shadow.setColorAt(0.8, QColor(0, 0, 0, 90));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(QPointF(cx, cy + 2), d / 2 + 3, d / 2 + 3);
  QRadialGradient g(QPointF(cx - d / 5, cy - d / 5), d * 0.7);
  g.setColorAt(0, dark ? QColor(110, 112, 118) : QColor(252, 252, 252));
  g.setColorAt(1, dark ? QColor(28, 29, 32) : QColor(150, 152, 158));
  p.setBrush(g);
  p.setPen(QPen(dark ? QColor(10, 10, 12) : QColor(90, 92, 98), 1));
  p.drawEllipse(QPointF(cx, cy), d / 2, d / 2);
  p.setPen(QPen(dark ? kOrange : QColor(40, 44, 50), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(cx + std::cos(angle) * d * 0.12, cy + std::sin(angle) * d * 0.12),
             QPointF(cx + std::cos(angle) * d * 0.42, cy + std::sin(angle) * d * 0.42));
}

// The FireWire knob's body: the knob in a 54-pixel well, the value window
// to its right.
QImage KnobBody() {
  QImage image = NewImage(94, 52);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0, 70), 1));
  p.setBrush(QColor(0, 0, 0, 30));
  p.drawEllipse(QRectF(1, 0, 52, 52));
  // Scale ticks around the sweep.
  p.setPen(QPen(QColor(60, 64, 70), 1));
  for (int i = 0; i <= 10; ++i) {
    const double a = (-225 + 27 * i) * kPi / 180;
    p.drawLine(QPointF(27 + std::cos(a) * 22, 26 + std::sin(a) * 22), QPointF(27 + std::cos(a) * 25.5, 26 + std::sin(a) * 25.5));
  }
  MetalKnob(p, 27, 26, 34, -90 * kPi / 180, false);
  p.setPen(QPen(QColor(70, 74, 80), 1));
  p.setBrush(QColor(18, 20, 24));
  p.drawRoundedRect(QRectF(47.5, 32.5, 45, 15), 3, 3);
  return image;
}

QImage KnobLit() {
  QImage image = NewImage(48, 48);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(24, 24), 24);
  g.setColorAt(0.70, QColor(40, 150, 255, 0));
  g.setColorAt(0.80, QColor(60, 170, 255, 255));
  g.setColorAt(0.92, QColor(20, 110, 230, 220));
  g.setColorAt(1.0, QColor(20, 110, 230, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QRectF(0, 0, 48, 48));
  return image;
}

QImage Glare(int w, int h) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(255, 255, 255, 70));
  g.setColorAt(0.5, QColor(255, 255, 255, 10));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRect(2, 1, w - 4, h / 2), g);
  return image;
}

// 64 positions of the PCI knob: frame k points at -225 + 270 (k - 4) / 57
// degrees, so frames 4 and 61 are the ends of the sweep.
QImage KnobSheet(bool trim) {
  QImage image = NewImage(288, 288);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int k = 0; k < 64; ++k) {
    const double cx = (k % 8) * 36 + 18, cy = (k / 8) * 36 + 17;
    const double t = std::clamp((k - 4) / 57.0, 0.0, 1.0);
    const double a = (-225 + 270 * t) * kPi / 180;
    // The lit scale up to the pointer.
    p.setPen(QPen(QColor(60, 60, 64), 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(cx - 15, cy - 15, 30, 30), 225 * 16, -270 * 16);
    p.setPen(QPen(trim ? QColor(80, 200, 255) : kOrange, 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(cx - 15, cy - 15, 30, 30), 225 * 16, static_cast<int>(-270 * t * 16));
    MetalKnob(p, cx, cy, 22, a, true);
  }
  return image;
}

QImage Check(bool on) {
  QImage image = NewImage(20, 20);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 20);
  g.setColorAt(0, QColor(255, 255, 255));
  g.setColorAt(1, QColor(206, 208, 212));
  p.setPen(QPen(QColor(90, 94, 100), 1.2));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 3, 3);
  if (on) {
    p.setPen(QPen(kBlue, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(5, 10);
    tick.lineTo(8.5, 14);
    tick.lineTo(15, 5.5);
    p.drawPath(tick);
  }
  return image;
}

QImage Lamp(int d, QColor colour, bool on) {
  QImage image = NewImage(d, d);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(d * 0.4, d * 0.35), d * 0.6);
  g.setColorAt(0, on ? colour.lighter(160) : QColor(90, 90, 92));
  g.setColorAt(1, on ? colour.darker(130) : QColor(30, 30, 32));
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.setBrush(g);
  p.drawEllipse(QRectF(0.5, 0.5, d - 1, d - 1));
  return image;
}

QImage Arrow(int w, int h, QColor colour) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  QPainterPath tri;
  tri.moveTo(0, 0);
  tri.lineTo(w, 0);
  tri.lineTo(w / 2.0, h);
  tri.closeSubpath();
  p.drawPath(tri);
  return image;
}

// A picture of a screen with an aspect figure in it (up and down conversion).
QImage AspectIcon(int w, int h, double inner, bool pillar) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(70, 74, 80), 1));
  p.setBrush(QColor(16, 18, 22));
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 150, 230));
  if (pillar) {
    const double iw = (h - 6) * inner;
    p.drawRect(QRectF((w - iw) / 2, 3, iw, h - 6));
  } else {
    const double ih = (w - 6) / inner;
    p.drawRect(QRectF(3, (h - ih) / 2, w - 6, ih));
  }
  return image;
}

QImage Well(int w, int h, QColor fill, QColor line) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(line, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
  return image;
}

QImage Screen(int w, int h) {
  QImage image = Well(w, h, QColor(8, 8, 10), QColor(90, 92, 96));
  QPainter p(&image);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(255, 255, 255, 30));
  g.setColorAt(0.4, QColor(255, 255, 255, 0));
  p.fillRect(QRect(2, 2, w - 4, h - 4), g);
  return image;
}

QImage Lines(int w, int h, int count) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  p.setPen(QPen(QColor(0, 0, 0, 110), 1));
  for (int i = 0; i < count; ++i) {
    const int y = (i + 1) * h / (count + 1);
    p.drawLine(0, y, w, y);
  }
  return image;
}

QImage Tab(int w, int h, bool lit, bool down) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, lit ? QColor(236, 244, 252) : QColor(200, 202, 206));
  g.setColorAt(1, lit ? (down ? QColor(150, 190, 230) : QColor(196, 214, 236)) : QColor(160, 162, 166));
  p.setPen(QPen(QColor(90, 94, 100), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h + 4), 5, 5);
  return image;
}

// The page dial: a round metal face of six sectors with a groove between
// them, drawn at (2, 0) in the 185-pixel dial view (centre 92.5, 91.5 of
// the view). The lit face is blue; the pressed one a darker blue.
QImage Dial(bool lit, bool down) {
  QImage image = NewImage(181, 185);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(90.5, 91.5);
  QRadialGradient face(centre, 90);
  if (lit) {
    face.setColorAt(0, down ? QColor(90, 140, 200) : QColor(150, 196, 244));
    face.setColorAt(1, down ? QColor(40, 90, 160) : QColor(70, 140, 220));
  } else {
    face.setColorAt(0, QColor(222, 224, 228));
    face.setColorAt(1, QColor(150, 152, 158));
  }
  p.setPen(QPen(QColor(80, 84, 90), 1.5));
  p.setBrush(face);
  p.drawEllipse(centre, 89, 89);
  p.setPen(QPen(QColor(60, 64, 70, 150), 2));
  for (int k = 0; k < 6; ++k) {
    const double a = (k * 60.0 - 60.0) * kPi / 180.0;
    p.drawLine(centre + QPointF(34 * std::cos(a), 34 * std::sin(a)), centre + QPointF(88 * std::cos(a), 88 * std::sin(a)));
  }
  return image;
}

// The arrow knob's sprite sheet: 72 cells of 63 pixels, eight to a row,
// cell n pointing n x 5 degrees clockwise from 12 o'clock.
QImage ArrowSheet() {
  constexpr int kCell = 63;
  QImage image = NewImage(8 * kCell, 9 * kCell);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int n = 0; n < 72; ++n) {
    const QPointF centre((n % 8) * kCell + 31.5, (n / 8) * kCell + 31.5);
    QRadialGradient body(centre - QPointF(6, 6), 34);
    body.setColorAt(0, QColor(236, 238, 242));
    body.setColorAt(1, QColor(128, 132, 138));
    p.setPen(QPen(QColor(70, 74, 80), 1));
    p.setBrush(body);
    p.drawEllipse(centre, 29, 29);
    const double a = (n * 5.0 - 90.0) * kPi / 180.0;
    const QPointF tip = centre + QPointF(25 * std::cos(a), 25 * std::sin(a));
    const QPointF left = centre + QPointF(9 * std::cos(a - kPi / 2), 9 * std::sin(a - kPi / 2));
    const QPointF right = centre + QPointF(9 * std::cos(a + kPi / 2), 9 * std::sin(a + kPi / 2));
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(left);
    arrow.lineTo(right);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPath(arrow);
  }
  return image;
}

QImage PciTab(int w, int h, bool up) {
  QImage image = NewImage(w, h);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, up ? QColor(78, 82, 88) : QColor(40, 42, 46));
  g.setColorAt(1, up ? QColor(52, 55, 60) : QColor(28, 30, 33));
  p.fillRect(QRect(0, 0, w, h), g);
  p.setPen(QColor(105, 107, 109));
  p.drawLine(0, 0, w, 0);
  return image;
}

QImage FWIcon() {
  QImage image = NewImage(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 44, 50), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16, 28), QPointF(16, 10));
  p.drawLine(QPointF(16, 16), QPointF(7, 7));
  p.drawLine(QPointF(16, 16), QPointF(25, 7));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 44, 50));
  for (QPointF c : {QPointF(16, 6), QPointF(5, 5), QPointF(27, 5)}) p.drawEllipse(c, 3.5, 3.5);
  return image;
}


struct Entry {
  const char* name;
  std::function<QImage()> draw;
};

std::vector<Entry> Images() {
  const QImage grey = Pill(60, 20, false, true);
  const QImage blue = Pill(40, 18, true, false);
  const QImage pci = Pill(120, 20, false, true);
  return {
      {"ConsoleBackground", [] { return FireWireGround(701, 428); }},
      {"DisplayGlare", [] { return Glare(320, 60); }},
      {"DCAnamorphic", [] { return AspectIcon(44, 34, 4.0 / 3.0, true); }},
      {"DCFull", [] { return AspectIcon(44, 34, 1.30, true); }},
      {"DCLetterbox", [] { return AspectIcon(44, 34, 16.0 / 9.0, false); }},
      {"DCLetterbox14x9", [] { return AspectIcon(44, 34, 14.0 / 9.0, false); }},
      {"UCAnamorphic", [] { return AspectIcon(60, 34, 16.0 / 9.0, false); }},
      {"UCFull", [] { return AspectIcon(60, 34, 1.76, false); }},
      {"UCPillarbox", [] { return AspectIcon(60, 34, 4.0 / 3.0, true); }},
      {"UCPillarbox14x9", [] { return AspectIcon(60, 34, 14.0 / 9.0, true); }},
      {"Lines", [] { return Lines(200, 40, 3); }},
      {"Lines1HD", [] { return Lines(200, 20, 1); }},
      {"Lines2HD", [] { return Lines(200, 20, 2); }},
      {"Lines1SD", [] { return Lines(160, 20, 1); }},
      {"Lines2SD", [] { return Lines(160, 20, 2); }},
      {"ButtonOn", [] { return Key(64, 22, true); }},
      {"ButtonOff", [] { return Key(64, 22, false); }},
      {"ButtonOnSmall", [] { return Key(40, 18, true); }},
      {"ButtonOffSmall", [] { return Key(40, 18, false); }},
      {"ButtonOnBig", [] { return Key(96, 28, true, 6); }},
      {"ButtonOffBig", [] { return Key(96, 28, false, 6); }},
      {"KnobBody", [] { return KnobBody(); }},
      {"KnobGlare", [] { return Glare(47, 15); }},
      {"KnobLit", [] { return KnobLit(); }},
      {"ArrowRotation", [] { return ArrowSheet(); }},
      {"PopMenuC", [grey] { return Cut(grey, 26, 4); }},
      {"PopMenuL", [grey] { return Cut(grey, 0, 10); }},
      {"PopMenuR", [grey] { return Cut(grey, 36, 24); }},
      // The blue pill's middle: menus stretch it, the fixed labels of the
      // signal path take it as it is, wide enough for "Capture 23.976".
      {"PopMenuBlueC", [blue] { return Cut(blue, 18, 4).scaled(38, blue.height()); }},
      {"PopMenuBlueL", [blue] { return Cut(blue, 0, 9); }},
      {"PopMenuBlueR", [blue] { return Cut(blue, 31, 9); }},
      {"MenuPull", [] { return Arrow(7, 5, QColor(30, 60, 110)); }},
      {"CheckOn", [] { return Check(true); }},
      {"CheckOff", [] { return Check(false); }},
      // The four digit pairs (at 9 to 83) with the same margin either side,
      // so the Playback page's display ends before the rate menu beside it.
      {"TimecodeHole", [] { return Well(92, 24, QColor(14, 16, 20), QColor(70, 74, 80)); }},
      // The TV sets stand at y 19 of the Preview page, whose area in the
      // window ends 188 below its top: 165 high they show whole.
      {"HDScreen", [] { return Screen(320, 165); }},
      {"SDScreen", [] { return Screen(240, 165); }},
      {"TabLitDown", [] { return Dial(true, true); }},
      {"TabLit", [] { return Dial(true, false); }},
      {"TabKeying", [] { return Tab(90, 22, true, false); }},
      {"TabNotLit", [] { return Dial(false, false); }},
      {"StatusOn", [] { return Lamp(12, QColor(40, 220, 60), true); }},
      {"StatusOff", [] { return Lamp(12, QColor(40, 220, 60), false); }},
      {"FWIcon", [] { return FWIcon(); }},
      {"PairButtonOff", [] { return Key(20, 14, false, 3); }},
      {"PairButtonOn", [] { return Key(20, 14, true, 3); }},
      {"PCIConsoleBackground", [] { return PCIGround(700, 497); }},
      {"PCIMenu", [pci] { return pci; }},
      {"LeftTabUp", [] { return PciTab(111, 30, true); }},
      {"InsideTabUp", [] { return PciTab(111, 30, true); }},
      {"RightTabUp", [] { return PciTab(111, 30, true); }},
      {"LeftTabDown", [] { return PciTab(111, 30, false); }},
      {"InsideTabDown", [] { return PciTab(111, 30, false); }},
      {"RightTabDown", [] { return PciTab(111, 30, false); }},
      {"RadioButtonOn", [] { return Lamp(14, kOrange, true); }},
      {"RadioButtonOff", [] { return Lamp(14, kOrange, false); }},
      // The recess behind the trim knob pairs: four pairs 67 apart (a
      // quarter of it holds one), as wide as a pair with its margins, so
      // it ends inside the page wherever the page puts it (x 486 or 555).
      {"TrimKnobArray", [] { return Well(130, 268, QColor(24, 26, 29), QColor(105, 107, 109)); }},
      {"KnobIndicators", [] { return KnobSheet(false); }},
      {"PictureControlKnob", [] { return KnobSheet(false).copy(4 * 36, 0, 36, 36); }},
      {"ColorCorrection", [] { return Well(472, 76, QColor(24, 26, 29), QColor(105, 107, 109)); }},
      // Left of the reset button at 36: the key fits the 30 px before it.
      {"ColorCorrectionEnable", [] { return Key(28, 18, true); }},
      {"ColorCorrectionBypass", [] { return Key(28, 18, false); }},
      {"PCITimecodeWell", [] { return Well(110, 24, QColor(10, 10, 12), QColor(105, 107, 109)); }},
      {"PCITimecodeWellSelected", [] { return Well(110, 24, QColor(30, 22, 8), kOrange); }},
      {"VertAlignWell", [] { return Well(60, 24, QColor(10, 10, 12), QColor(105, 107, 109)); }},
      {"PCIButtonUp", [] { return PciTab(80, 22, true); }},
      {"PCIButtonDown", [] { return PciTab(80, 22, false); }},
      // The capture settings window's ground and the audio panel's keys
      // (rows L, M, U; columns L, M, R; off and on).
      {"CaptureBackground", [] { return FireWireGround(401, 331); }},
      // The audio-setup panel for Avid hosts.
      {"FireWireAudioBackground", [] { return AudioSetupGround(401, 331); }},
      // The transmit settings window's ground, right-aligned at its top.
      {"TransmitSetupBackground", [] { return FireWireGround(240, 190); }},
      // The export-to-tape window's ground.
      {"DeviceControlBackground", [] { return FireWireGround(271, 251); }},
      // As tall as the rows of the output banks (26 apart): the bank's label at
      // (0, 13, width, 8) is centred in a button-high frame.
      {"AudioLL0", [] { return Key(40, 26, false); }}, {"AudioLL1", [] { return Key(40, 26, true); }},
      {"AudioLM0", [] { return Key(40, 26, false); }}, {"AudioLM1", [] { return Key(40, 26, true); }},
      {"AudioLR0", [] { return Key(40, 26, false); }}, {"AudioLR1", [] { return Key(40, 26, true); }},
      {"AudioML0", [] { return Key(40, 26, false); }}, {"AudioML1", [] { return Key(40, 26, true); }},
      {"AudioMM0", [] { return Key(40, 26, false); }}, {"AudioMM1", [] { return Key(40, 26, true); }},
      {"AudioMR0", [] { return Key(40, 26, false); }}, {"AudioMR1", [] { return Key(40, 26, true); }},
      {"AudioUL0", [] { return Key(40, 26, false); }}, {"AudioUL1", [] { return Key(40, 26, true); }},
      {"AudioUM0", [] { return Key(40, 26, false); }}, {"AudioUM1", [] { return Key(40, 26, true); }},
      {"AudioUR0", [] { return Key(40, 26, false); }}, {"AudioUR1", [] { return Key(40, 26, true); }},
  };
}

struct Text {
  const char* key;
  const char* text;
};

const Text kStrings[] = {
    {"Font1", "DejaVu Sans"},
    {"Font2", "DejaVu Sans Bold"},
    {"Font3", "DejaVu Sans Condensed"},
    {"Font4", "DejaVu Sans Mono"},
    {"DevicesMenu", "Devices"},
    {"Launch ZARN Audio Setup", "Launch ZARN Audio Setup"},
    {"No Device Error", "No Video Device"},
    {"No device explanation",
     "No ZARN video device was found. Connect a device and switch it on, then click Retry; click Cancel to quit."},
    {"CantCaptureInPlaybackOnlyModeError", "Capture Not Possible"},
    {"CantCaptureInPlaybackOnlyModeExplanation",
     "The device is in playback-only mode, so it cannot capture. Click OK to leave playback-only mode."},
    {"CantPlaybackDueToSelectedInputError", "Playback Not Possible"},
    {"CantPlaybackDueToSelectedInputExplanation",
     "The playback clock follows the selected input, which has no signal. Click OK to use the internal clock."},
    {"Up Convert Sharpness", "Up Convert Sharpness"},
    {"SD De-interlacing", "SD De-interlacing"},
    {"60i", "60i"},
    {"30p", "30p"},
    {"24p", "24p"},
    {"Default Mode", "Default Mode"},
    {"CaptureMode", "Capture"},
    {"PlaybackMode", "Playback"},
    {"Interlace Pause Mode", "Interlace Pause Mode"},
    {"Full Frame", "Full Frame"},
    {"Field 1", "Field 1"},
    {"Field 2", "Field 2"},
    {"Reset to Defaults", "Reset to Defaults"},
    {"Factory Reset", "Factory Reset"},
    {"FactoryReset-Confirm", "Restore the factory settings of *? Every setting of the card is lost."},
    {"Driver", "Driver"},
    {"Firmware", "Firmware"},
    {"New Firmware", "New Firmware"},
    {"Bootloader", "Bootloader"},
    {"New Firmware Available", "New Firmware Available"},
    {"HELP-VersionInfoNewFirmware", "Newer firmware for the * is installed. Restart the computer to update it."},
    {"HELP-VersionInfoNewFirmwareEjectable", "Newer firmware for the * is installed. Reconnect the * to update it."},
    {"ASC-Red", "Red"},
    {"ASC-Green", "Green"},
    {"ASC-Blue", "Blue"},
    {"ASC-Slope", "Slope"},
    {"ASC-Offset", "Offset"},
    {"ASC-Power", "Power"},
    {"ASC-Saturation", "Sat"},
    {"ASC-reset", "Reset"},
    {"Update Firmware Message", "The * holds older firmware. Firmware # is ready to be installed."},
    {"Updating Firmware Message", "Installing firmware #. Do not switch off the computer."},
    {"Update Firmware No File", "No firmware for the * was found in the driver package."},
    {"PCIDeviceOffline", "The * does not answer. Restart the computer."},
    {"PCIDeviceOfflineEjectable", "The * does not answer. Reconnect the *."},
    // What the editing programs' plug-in reports of a device and its clock.
    {"InUseByKnownApplication", "The * is in use by #."},
    {"InUseByUnknownApplication", "The * is in use by another program."},
    {"CantUseVideoIsDisabled", "The video of the * is switched off."},
    {"Audio driver", "Audio driver"},
    {"Selected Input", "Selected Input"},
    {"Unknown", "Unknown"},
    {"Firmware Update Point Size", "16"},
    {"Update Firmware Button", "Update"},
    {"FirmwareUpdate-Confirm", "Update the firmware of the *? Do not switch off the computer while it runs."},
    {"Update Firmware Dialog", "Update Firmware"},
    {"Comparing", "Comparing..."},
    {"Writing", "Writing..."},
    {"Verifying", "Verifying..."},
    {"Finished Updating Firmware", "The * now holds firmware #."},
    {"Firmware Already Updated", "The * already holds firmware #."},
    {"To use ejectable", "Reconnect the * to use it."},
    {"To use restart", "Restart the computer to use it."},
    {"Offline Updating Firmware", "The * stopped answering during the update."},
    {"Firmware Verify Failed", "The firmware written does not verify. Try again."},
    {"Error Updating Firmware", "The firmware could not be updated."},
    {"Inputs", "Inputs"},
    {"Outputs", "Outputs"},
    {"Bank 1", "Bank 1"},
    {"Bank 2", "Bank 2"},
    {"Phones Assign", "Phones Assign"},
    {"Programmable Meters", "Programmable Meters"},
    {"Sample Rate Convert", "Sample Rate Convert"},
    {"Additional Audio Delay", "Additional Audio Delay"},
    {"Word Out", "Word Out"},
    {"Bank-Analog", "Analog"},
    {"Bank-AES/EBU", "AES/EBU"},
    {"Bank-ADAT", "ADAT"},
    {"Bank-SDI", "SDI"},
    {"Bank-SDI/HDMI", "SDI/HDMI"},
    {"None", "None"},
    {"Preview Format", "Preview Format"},
    {"480i (NTSC)", "480i (NTSC)"},
    {"576i (PAL)", "576i (PAL)"},
    {"720p", "720p"},
    {"1080", "1080"},
    {"Inactive", "Inactive"},
    {"Unavailable", "Unavailable"},
    {"Unavailable in playback only mode", "Unavailable in playback only mode"},
    {"Click to enlarge view", "Click to enlarge view"},
    {"Conversion/Capture Signal Path", "Conversion/Capture Signal Path"},
    {"Playback Signal Path", "Playback Signal Path"},
    {"HD Outputs", "HD Outputs"},
    {"SD Outputs", "SD Outputs"},
    {"Capture", "Capture"},
    {"2:3", "2:3"},
    {"2:3:3:2", "2:3:3:2"},
    {"CantDo720p23or24InputComponentWarning", "720p at 23.976 or 24 Not Possible"},
    {"CantDo720p23or24InputComponentExplanation",
     "The HD component inputs carry no 720p at 23.976 or 24 frames per second. The capture rate is set to 59.94."},
    // The console windows' captions, menu items and status texts.
    {"1080i 25", "1080i 25"},
    {"1080i 29.97", "1080i 29.97"},
    {"1080i 30", "1080i 30"},
    {"1080p 23.976", "1080p 23.976"},
    {"1080p 24", "1080p 24"},
    {"1080p 25", "1080p 25"},
    {"1080p 29.97", "1080p 29.97"},
    {"1080p 30", "1080p 30"},
    {"1080psf 23.976", "1080psf 23.976"},
    {"1080psf 24", "1080psf 24"},
    {"1080psf 25", "1080psf 25"},
    {"1080psf 29.97", "1080psf 29.97"},
    {"1080psf 30", "1080psf 30"},
    {"110 IRE", "110 IRE"},
    {"110 IRE Chroma LT 50", "110 IRE Chroma LT 50"},
    {"110 IRE Soft", "110 IRE Soft"},
    {"110 IRE Soft Chroma LT 50", "110 IRE Soft Chroma LT 50"},
    {"115 IRE", "115 IRE"},
    {"115 IRE Chroma LT 50", "115 IRE Chroma LT 50"},
    {"115 IRE Soft", "115 IRE Soft"},
    {"115 IRE Soft Chroma LT 50", "115 IRE Soft Chroma LT 50"},
    {"120 IRE", "120 IRE"},
    {"120 IRE Chroma LT 50", "120 IRE Chroma LT 50"},
    {"120 IRE Soft", "120 IRE Soft"},
    {"120 IRE Soft Chroma LT 50", "120 IRE Soft Chroma LT 50"},
    {"131 IRE", "131 IRE"},
    {"14:9 Letterbox", "14:9 Letterbox"},
    {"14:9 Pillar Box", "14:9 Pillar Box"},
    {"200", "200"},
    {"23.976", "23.976"},
    {"23.976 fps", "23.976 fps"},
    {"24", "24"},
    {"24 fps", "24 fps"},
    {"25", "25"},
    {"25 fps", "25 fps"},
    {"250", "250"},
    {"29.97", "29.97"},
    {"29.97 fps", "29.97 fps"},
    {"29.97 fps drop", "29.97 fps drop"},
    {"30", "30"},
    {"30 fps", "30 fps"},
    {"400", "400"},
    {"480i 29.97", "480i 29.97"},
    {"480i Component Levels", "480i Component Levels"},
    {"486i 29.97", "486i 29.97"},
    {"50", "50"},
    {"576i 25", "576i 25"},
    {"59.94", "59.94"},
    {"60", "60"},
    {"720p 23.976", "720p 23.976"},
    {"720p 24", "720p 24"},
    {"720p 25", "720p 25"},
    {"720p 29.97", "720p 29.97"},
    {"720p 30", "720p 30"},
    {"720p 50", "720p 50"},
    {"720p 59.94", "720p 59.94"},
    {"720p 60", "720p 60"},
    {"930mV", "930mV"},
    {"950mV", "950mV"},
    {"Analog Input Trims", "Analog Input Trims"},
    {"Analog Output Format", "Analog Output Format"},
    {"Anamorphic", "Anamorphic"},
    {"Audio-Page", "Audio"},
    {"CVBS + S-Video Y/C", "CVBS + S-Video Y/C"},
    {"Capture Clock Source", "Capture Clock Source"},
    {"Capture REF In not SDI", "Capture REF In not SDI"},
    {"CaptureClock-Internal", "Internal"},
    {"CaptureClock-RefIn", "REF In"},
    {"CaptureClock-Source", "Input"},
    {"Component RGB", "Component RGB"},
    {"Component YPbPr", "Component YPbPr"},
    {"Composite (BNC)", "Composite (BNC)"},
    {"Composite (front)", "Composite (front)"},
    {"Composite (rear)", "Composite (rear)"},
    {"ConsolePreviewing", "Previewing"},
    {"DVI", "DVI"},
    {"Disabled", "Disabled"},
    {"Drop Frame", "Drop Frame"},
    {"EBU N10", "EBU N10"},
    {"Format * does not match", "Format * does not match"},
    {"Format And Genlock", "Format And Genlock"},
    {"Full Screen", "Full Screen"},
    {"Genlock", "Genlock"},
    {"HD 1080", "HD 1080"},
    {"HD 720", "HD 720"},
    {"HD Component RGB", "HD Component RGB"},
    {"HD Component YPbPr", "HD Component YPbPr"},
    {"HD Format With SD Connector", "HD Format With SD Connector"},
    {"HD SDI", "HD SDI"},
    {"HDMI", "HDMI"},
    {"HDMI Format", "HDMI Format"},
    {"HDMI RGB", "HDMI RGB"},
    {"HDMI YCbCr", "HDMI YCbCr"},
    {"Input Source", "Input Source"},
    {"Input-AES/EBU", "AES/EBU"},
    {"Input-AnalogTRS", "Analog (TRS)"},
    {"Input-BNC+RCA-Long", "BNC + RCA (long)"},
    {"Input-BNC+RCA-Short", "BNC + RCA (short)"},
    {"Input-Format", "Input: *"},
    {"Input-None", "None"},
    {"Input-SDI/HDMI", "SDI/HDMI"},
    {"Input-SDI/HDMI-unavailable", "SDI/HDMI (unavailable)"},
    {"Internal", "Internal"},
    {"Japan (0%)", "Japan (0%)"},
    {"LTC", "LTC"},
    {"Letterbox", "Letterbox"},
    {"Manual", "Manual"},
    {"Manual Refresh", "Refresh"},
    {"Master mode", "Master mode"},
    {"NTSC Setup", "NTSC Setup"},
    {"No REF input detected", "No REF input detected"},
    {"No Ref Input", "No Ref Input"},
    {"No input detected", "No input detected"},
    {"Non-Drop Frame", "Non-Drop Frame"},
    {"Off", "Off"},
    {"PB Clock Source = Input", "PB Clock Source = Input"},
    {"Panasonic MII", "Panasonic MII"},
    {"Pillar Box", "Pillar Box"},
    {"Playback 29.97 fps Timecode", "Playback 29.97 fps Timecode"},
    {"Playback Clock Source", "Playback Clock Source"},
    {"Playback-Page", "Playback"},
    {"PlaybackClock-Internal", "Internal"},
    {"PlaybackClock-RefIn", "REF In"},
    {"PlaybackClock-Source", "Input"},
    {"Preview-Page", "Preview"},
    {"REF In HD", "REF In HD"},
    {"REF In SD", "REF In SD"},
    {"REF format incompatible", "REF format incompatible"},
    {"REF-Format", "REF: *"},
    {"S-Video (BNC)", "S-Video (BNC)"},
    {"S-Video (front)", "S-Video (front)"},
    {"S-Video (rear)", "S-Video (rear)"},
    {"SD 480", "SD 480"},
    {"SD 576", "SD 576"},
    {"SD Component RGB", "SD Component RGB"},
    {"SD Component YPbPr", "SD Component YPbPr"},
    {"SD Composite", "SD Composite"},
    {"SD S-Video", "SD S-Video"},
    {"SD SDI", "SD SDI"},
    {"SD VITC", "SD VITC"},
    {"SD VITC, LTC", "SD VITC, LTC"},
    {"SDI", "SDI"},
    {"SDI Embedded", "SDI Embedded"},
    {"SDI Embedded, LTC", "SDI Embedded, LTC"},
    {"SDI Loop Thru Mode", "SDI Loop Thru Mode"},
    {"SDI Timecode Type", "SDI Timecode Type"},
    {"SDI-Format", "SDI: *"},
    {"SDIMode-Direct", "Direct"},
    {"SDIMode-Indirect", "Indirect"},
    {"Sample Rate", "Sample Rate"},
    {"Setup-Page", "Setup"},
    {"SD Component Output Color Mode", "SD Color Mode"},
    {"HD Component Output Color Mode", "HD Color Mode"},
    {"Interlaced Field When Paused", "Field When Paused"},
    {"HDMI Output Source", "HDMI Out Source"},
    {"SD Composite and S-Video Brightness", "SD Analog Brightness"},
    {"SD Composite and S-Video Contrast", "SD Analog Contrast"},
    {"SD Composite and S-Video Hue", "SD Analog Hue"},
    {"Full Raster Bandwidth", "Full Raster Bandwidth"},
    {"480i Component Analog Format", "480i Component Analog Format"},
    {"Enable Video", "Enable Video"},
    {"Auto Detect Input Format", "Auto Detect Input Format"},
    {"Playback Only (disable inputs)", "Playback Only (disable inputs)"},
    {"RGB", "RGB"},
    {"YPbPr", "YPbPr"},
    {"SD", "SD"},
    {"HD", "HD"},
    {"NTSC Broadcast Legalizer", "NTSC Broadcast Legalizer"},
    {"PAL Broadcast Legalizer", "PAL Broadcast Legalizer"},
    {"Playback Timecode Offset", "TC Offset"},
    {"Single Field", "Single Field"},
    {"Output-Analog", "ANALOG"},
    {"Output-Bank1", "1"},
    {"Output-Bank2", "2"},
    {"Output-Off", "Off"},
    {"Output-HDMI", "HDMI"},
    {"Output-S/PDIF", "SPDIF"},
    {"Output-Bank1-Stereo", "S1"},
    {"Output-Bank2-Stereo", "S2"},
    {"Brightness", "Brightness"},
    {"Contrast", "Contrast"},
    {"Hue", "Hue"},
    {"Sony 9-Pin", "Sony 9-Pin"},
    {"Sony Beta", "Sony Beta"},
    {"Sony Beta Japan", "Sony Beta Japan"},
    {"Timecode Destination", "Timecode Destination"},
    {"Timecode Source", "Timecode Source"},
    {"USA (7.5%)", "USA (7.5%)"},
    {"VITC 1", "VITC 1"},
    {"VITC 2", "VITC 2"},
    {"Video Format", "Video Format"},
    {"Genlock ON", "Genlock ON"},
    {"Genlock OFF", "Genlock OFF"},
    {"No input", "No input"},
    {"No SDI Input", "No SDI Input"},
    {"Playback mode, idle", "Playback mode, idle"},
    {"Capture mode, idle", "Capture mode, idle"},
    {"Unknown-Previewing", "Another program is previewing"},
    {"Unknown-Capturing", "Another program is capturing"},
    {"Unknown-Playing", "Another program is playing"},
    {"App-InUse", "* has the card"},
    {"App-Previewing", "* is previewing"},
    {"App-Capturing", "* is capturing"},
    {"App-Playing", "* is playing"},
    {"No slow 720p input use SDI", "No * input: use SDI"},
    {"No slow 720p input", "No * input"},
    {"SDI/HDMI bad sample rate", "# audio at * Hz: set the sample rate to match"},
    {"SDI/HDMI no audio", "No # audio"},
};

using console_images::WriteFileAtomically;


std::string StringTable() {
  return console_images::StringTableXml(
      kStrings, [](const Text& e) { return e.key; }, [](const Text& e) { return e.text; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-video-console-images <folder>\n");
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
    std::fprintf(stderr, "zarn-video-console-images: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  for (const Entry& entry : Images()) {
    const QImage image = entry.draw();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
      std::fprintf(stderr, "zarn-video-console-images: cannot encode %s\n", entry.name);
      return 1;
    }
    if (!WriteFileAtomically(folder + "/" + entry.name + ".png", bytes)) {
      std::fprintf(stderr, "zarn-video-console-images: cannot write %s/%s.png\n", folder.c_str(), entry.name);
      return 1;
    }
  }
  if (!WriteFileAtomically(folder + "/en.lproj/LocalizableStrings.xml", QByteArray::fromStdString(StringTable()))) {
    std::fprintf(stderr, "zarn-video-console-images: cannot write the string table\n");
    return 1;
  }
  return 0;
}
