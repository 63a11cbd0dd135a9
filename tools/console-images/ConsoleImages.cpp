// zarn-console-images <folder>: draws every picture of the mixer console
// (ConsoleImageTable.h) as a PNG into the folder, and the console's string
// table en.lproj/LocalizableStrings.xml (the four faces "Font1".."Font4"
// and the caption keys). The build runs it; the files are then copied into
// a machine's Resources folder. Every frame is drawn as the control looks in
// that state: a shaded knob whose pointer turns from frame to frame, lit and
// unlit button faces, fader caps, meter segments, wells and tabs.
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
#include <vector>

#include "tools/console-images/ConsoleImageTable.h"
#include "tools/console-images/ResourceFiles.h"

namespace {

using console_images::ImageEntry;
using console_images::Kind;

constexpr double kPi = 3.14159265358979323846;

// The lamp colours of the console: 0 green, 1 red, 2 yellow, 3 blue,
// 4 white, 5 amber, 6 grey, 7 orange.
QColor Lamp(int index) {
  switch (index) {
    case 0: return QColor(70, 230, 90);
    case 1: return QColor(245, 60, 50);
    case 2: return QColor(250, 215, 60);
    case 3: return QColor(80, 170, 255);
    case 4: return QColor(235, 240, 245);
    case 5: return QColor(255, 170, 40);
    case 6: return QColor(170, 175, 180);
    default: return QColor(255, 120, 30);
  }
}

// The knob-lit colours per colour column.
QColor ArcColour(int column) {
  static const QColor colours[] = {QColor(120, 210, 255), QColor(255, 170, 40), QColor(90, 235, 110),
                                   QColor(250, 80, 70),   QColor(250, 220, 70), QColor(200, 120, 255),
                                   QColor(240, 240, 240), QColor(255, 110, 200)};
  return colours[column % 8];
}

// A small deterministic noise so panels look brushed but every run draws
// the same bytes.
unsigned Hash(unsigned x, unsigned y, unsigned seed) {
  unsigned h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The console's panels are 499 rows tall; a tile of that height lies
// between two of them and must meet both.
constexpr int kPanelRows = 499;
// The older interfaces' console is 473 rows tall.
constexpr int kLegacyPanelRows = 473;

// Brushed aluminium. A panel darkens towards the bottom and has a bevel;
// `meets` is a ground that lies between panels (its rows shade as theirs
// do); any other tile stays even so it repeats seamlessly both ways. A
// panel whose left edge meets the tile (`leftBevel` false) has no light
// line there.
void Panel(QImage& image, int seed, bool bevel = true, bool meets = true, bool leftBevel = true) {
  const int w = image.width();
  const int h = image.height();
  for (int y = 0; y < h; ++y) {
    // Horizontal brushing: each row has its own slight tint.
    int row = static_cast<int>(Hash(0, y, seed) % 5) - 2;
    double vertical = meets ? 1.0 - 0.18 * y / std::max(1, h - 1) : 0.92;
    for (int x = 0; x < w; ++x) {
      int grain = static_cast<int>(Hash(x / 3, y, seed) % 5) - 2;
      // Brushed aluminium: the console's captions are black on it.
      int base = static_cast<int>(196 * vertical) + row + grain;
      image.setPixelColor(x, y, QColor(std::clamp(base - 4, 0, 255), std::clamp(base - 1, 0, 255),
                                       std::clamp(base + 3, 0, 255)));
    }
  }
  if (!bevel && !meets) return;
  // A tile between panels carries their top and bottom lines on.
  QPainter p(&image);
  p.setPen(QColor(236, 238, 242));
  p.drawLine(0, 0, w - 1, 0);
  if (bevel && leftBevel) p.drawLine(0, 0, 0, h - 1);
  p.setPen(QColor(96, 98, 104));
  p.drawLine(0, h - 1, w - 1, h - 1);
  if (bevel) p.drawLine(w - 1, 0, w - 1, h - 1);
}

void Well(QPainter& p, QRectF r, double radius) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(8, 9, 12));
  g.setColorAt(1, QColor(28, 30, 36));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, radius, radius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 0, 200), 1));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.setPen(QPen(QColor(120, 125, 135, 140), 1));
  p.drawLine(QPointF(r.left() + radius, r.bottom() - 0.5), QPointF(r.right() - radius, r.bottom() - 0.5));
}

void Glare(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, image.height());
  g.setColorAt(0, QColor(255, 255, 255, 70));
  g.setColorAt(0.5, QColor(255, 255, 255, 18));
  g.setColorAt(0.51, QColor(255, 255, 255, 0));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1, 1, image.width() - 2, image.height() - 2), 3, 3);
}

// The angle of a knob position, clockwise from +x with y down: 135 degrees
// at the minimum through the top to 405 at the maximum.
double KnobAngle(double position) { return position * 3 * kPi / 2 + 3 * kPi / 4; }

// One knob face of diameter d at the centre, pointer at the position.
void KnobFace(QPainter& p, QPointF centre, double d, double position, QColor cap, QColor pointer) {
  const double r = d / 2;
  // Drop shadow.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 110));
  p.drawEllipse(QPointF(centre.x() + 0.6, centre.y() + 1.2), r, r);
  // Skirt: a dark ring with knurling.
  QRadialGradient skirt(centre, r);
  skirt.setColorAt(0.0, QColor(60, 62, 68));
  skirt.setColorAt(0.85, QColor(34, 35, 40));
  skirt.setColorAt(1.0, QColor(14, 14, 18));
  p.setBrush(skirt);
  p.drawEllipse(centre, r, r);
  p.setPen(QPen(QColor(80, 82, 90, 160), 0.6));
  for (int i = 0; i < 24; ++i) {
    double a = KnobAngle(position) + i * 2 * kPi / 24;
    p.drawLine(QPointF(centre.x() + std::cos(a) * r * 0.78, centre.y() + std::sin(a) * r * 0.78),
               QPointF(centre.x() + std::cos(a) * r * 0.96, centre.y() + std::sin(a) * r * 0.96));
  }
  // Cap: lit from the upper left.
  const double cr = r * 0.72;
  QRadialGradient g(QPointF(centre.x() - cr * 0.4, centre.y() - cr * 0.5), cr * 1.6);
  g.setColorAt(0.0, cap.lighter(175));
  g.setColorAt(0.45, cap);
  g.setColorAt(1.0, cap.darker(260));
  p.setPen(QPen(QColor(0, 0, 0, 160), 0.7));
  p.setBrush(g);
  p.drawEllipse(centre, cr, cr);
  // Pointer: a bright line from near the centre to the rim.
  const double a = KnobAngle(position);
  QPen pen(pointer, std::max(1.4, d / 14));
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(QPointF(centre.x() + std::cos(a) * r * 0.25, centre.y() + std::sin(a) * r * 0.25),
             QPointF(centre.x() + std::cos(a) * r * 0.92, centre.y() + std::sin(a) * r * 0.92));
}

// Frame f of a film of 64 frames stands for position (f - 4) / 56, so the
// knob's frame choice (p x 56 + 4) lands on the matching picture; the few
// frames outside 4..60 continue the turn, so every frame differs.
double FramePosition(int frame) { return (frame - 4) / 56.0; }

void KnobFilm(QImage& image, int cell) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int f = 0; f < 64; ++f) {
    QPointF centre((f % 8) * cell + cell / 2.0, (f / 8) * cell + cell / 2.0);
    KnobFace(p, centre, cell - 3, FramePosition(f), QColor(112, 116, 124), QColor(250, 250, 250));
  }
}

void SmallKnob(QImage& image, int colour) {
  static const QColor caps[] = {QColor(40, 40, 44),   QColor(40, 110, 210), QColor(40, 170, 70),
                                QColor(130, 134, 140), QColor(240, 130, 30), QColor(210, 45, 40),
                                QColor(225, 228, 232), QColor(240, 205, 40)};
  QColor cap = caps[colour & 7];
  QColor pointer = colour == 6 ? QColor(20, 20, 20) : QColor(250, 250, 250);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int f = 0; f < 64; ++f) {
    QPointF centre((f % 8) * 31 + 15.5, (f / 8) * 31 + 15.5);
    KnobFace(p, centre, 22, FramePosition(f), cap, pointer);
  }
}

void KnobLit(QImage& image, int columns) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int c = 0; c < columns; ++c) {
    QPointF centre(c * 36 + 18, 18);
    QColor colour = ArcColour(c);
    // A glowing ring that the knob's pie clip cuts into its lit arc.
    QRadialGradient g(centre, 18);
    QColor clear = colour;
    clear.setAlpha(0);
    g.setColorAt(0.0, clear);
    g.setColorAt(0.72, clear);
    g.setColorAt(0.80, colour);
    g.setColorAt(0.92, colour.lighter(130));
    g.setColorAt(1.0, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, 18, 18);
  }
}

// A rounded push-button face in one of six states: 0 dark, 1 lit,
// 2 pressing a lit button off, 3 pressing on, 4 disabled dark, 5 disabled lit.
void ButtonFace(QPainter& p, QRectF cell, int state, QColor lamp) {
  const bool lit = state == 1 || state == 3 || state == 5;
  const bool pressed = state == 2 || state == 3;
  const bool disabled = state >= 4;
  QRectF r = cell.adjusted(1, 1, -1, -1);
  if (pressed) r.translate(0, 1);
  const double radius = std::min(r.width(), r.height()) * 0.22;
  // Shadow under the button (not when pressed: it sits lower).
  p.setPen(Qt::NoPen);
  if (!pressed) {
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(r.translated(0, 1), radius, radius);
  }
  // An unlit lens still shows a trace of its colour.
  auto tint = [&](int r, int g, int b, double amount) {
    return QColor(static_cast<int>(r * (1 - amount) + lamp.red() * amount),
                  static_cast<int>(g * (1 - amount) + lamp.green() * amount),
                  static_cast<int>(b * (1 - amount) + lamp.blue() * amount));
  };
  QColor face = tint(70, 72, 78, 0.16);
  if (lit) face = disabled ? lamp.darker(220) : lamp;
  else if (state == 2) face = lamp.darker(160);
  if (disabled && !lit) face = tint(54, 55, 58, 0.10);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, face.lighter(pressed ? 110 : 140));
  g.setColorAt(0.5, face);
  g.setColorAt(1, face.darker(150));
  p.setBrush(g);
  p.setPen(QPen(QColor(10, 10, 12), 1));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  if (lit && !disabled) {
    // The lamp's glow inside the face.
    QRadialGradient glow(r.center(), std::max(r.width(), r.height()) * 0.6);
    QColor hot = lamp.lighter(150);
    hot.setAlpha(150);
    QColor none = lamp;
    none.setAlpha(0);
    glow.setColorAt(0, hot);
    glow.setColorAt(1, none);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
  }
  // Highlight along the top edge.
  p.setPen(QPen(QColor(255, 255, 255, disabled ? 30 : 80), 1));
  p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
}

void Buttons6(QImage& image, int rows, int colour) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double cw = image.width() / 6.0;
  const double ch = static_cast<double>(image.height()) / rows;
  for (int row = 0; row < rows; ++row) {
    // Colour 0: the colour buttons (green, red, yellow rows); 1: the half
    // buttons (red mute on the left row, yellow solo on the right row).
    QColor lamp = colour == 0   ? Lamp(row == 0 ? 0 : row == 1 ? 1 : 2)
                  : colour == 1 ? Lamp(row == 0 ? 1 : 2)
                                : Lamp(colour + row);
    for (int s = 0; s < 6; ++s) ButtonFace(p, QRectF(s * cw, row * ch, cw, ch), s, lamp);
  }
}

void TextButtons(QImage& image) {
  // Cells of 82 x 20: column s the state, row 0 the right-hand part of the
  // button, row 1 the left-hand part. One face per state drawn across both
  // rows' cells so the two halves join seamlessly at any split.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int s = 0; s < 6; ++s) {
    for (int row = 0; row < 2; ++row) {
      QRectF cell(s * 82, row * 20, 82, 20);
      p.save();
      p.setClipRect(cell);
      // The right part: the face's right end at the cell's right edge; the
      // left part: its left end at the cell's left edge.
      QRectF face = row == 0 ? QRectF(cell.left() - 40, cell.top(), 122, 20) : QRectF(cell.left(), cell.top(), 122, 20);
      ButtonFace(p, face, s, Lamp(5));
      p.restore();
    }
  }
}

void Phase(QImage& image) {
  // Columns none, first, second, both; the lower row pressed.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 4; ++col) {
      QRectF cell(col * 23, row * 20, 23, 20);
      ButtonFace(p, cell, row == 0 ? 0 : 2, Lamp(3));
      bool first = col == 1 || col == 3;
      bool second = col == 2 || col == 3;
      double dy = row == 1 ? 1 : 0;
      for (int side = 0; side < 2; ++side) {
        bool on = side == 0 ? first : second;
        QPointF c(cell.left() + 7.5 + side * 8, cell.top() + 10 + dy);
        p.setPen(QPen(on ? Lamp(3).lighter(130) : QColor(30, 32, 36), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 3, 3);
        p.drawLine(QPointF(c.x() - 3.5, c.y() + 3.5), QPointF(c.x() + 3.5, c.y() - 3.5));
      }
    }
  }
}

void FaderCap(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int k = 0; k < 2; ++k) {
    QRectF r(k * 22 + 1, 1, 20, 45);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 130));
    p.drawRoundedRect(r.translated(0.5, 1), 3, 3);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    QColor base = k == 0 ? QColor(196, 198, 202) : QColor(120, 112, 112);
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(0.48, base);
    g.setColorAt(0.52, base.darker(125));
    g.setColorAt(1, base.darker(170));
    p.setBrush(g);
    p.setPen(QPen(QColor(20, 20, 22), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // Grip grooves above and below the index line.
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    for (int i = 0; i < 4; ++i) {
      double y1 = 6.5 + i * 4;
      double y2 = 41.5 - i * 4;
      p.drawLine(QPointF(r.left() + 3, y1), QPointF(r.right() - 3, y1));
      p.drawLine(QPointF(r.left() + 3, y2), QPointF(r.right() - 3, y2));
    }
    // The index line the readout is read at: white when active, red when not.
    p.setPen(QPen(k == 0 ? QColor(255, 255, 255) : QColor(255, 90, 90), 2));
    p.drawLine(QPointF(r.left() + 2, 23.5), QPointF(r.right() - 2, 23.5));
  }
}

// A strip's fader section as the mix columns draw it at (0, 98): the slot
// the cap runs in under a fader placed 38 px in and 8 px down (22 x 218),
// the scale to its left, the well behind the meter at (65, 15) and the
// well behind the value readout at (32, 227). The over-range form marks
// the meter's zone above full scale.
void FaderBody(QImage& image, bool plus) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double faderX = 38;
  const double faderY = 8;
  const double centre = faderX + 11;
  // The cap's centre runs from 23.5 to 23.5 + 171 below the fader's top.
  const double top = faderY + 23.5;
  const double bottom = top + 171;
  Well(p, QRectF(centre - 2.5, top - 6, 5, bottom - top + 12), 2);
  p.setPen(QPen(QColor(28, 30, 34), 1));
  for (int i = 0; i <= 10; ++i) {
    const double y = std::floor(top + i * 17.1) + 0.5;
    const double len = i % 5 == 0 ? 8 : 5;
    p.drawLine(QPointF(faderX - 2 - len, y), QPointF(faderX - 2, y));
  }
  // The unity mark a little below the top, brighter.
  p.setPen(QPen(QColor(225, 228, 232), 1));
  p.drawLine(QPointF(faderX - 12, std::floor(top + 34.2) + 0.5), QPointF(faderX - 2, std::floor(top + 34.2) + 0.5));
  // The meter's well.
  Well(p, QRectF(64, 14, 13, 185), 2);
  if (plus) {
    p.setPen(QPen(QColor(255, 200, 80), 1));
    p.drawLine(QPointF(59, 19.5), QPointF(63, 19.5));
    p.drawLine(QPointF(61, 17.5), QPointF(61, 21.5));
  }
  // The readout's well.
  Well(p, QRectF(31, 226, 48, 23), 3);
}

void Meter(QImage& image, int columns) {
  image.fill(QColor(10, 10, 12));
  QPainter p(&image);
  const int w = image.width();
  const int h = image.height();
  const double cw = static_cast<double>(w) / columns;
  const int segment = 3;
  for (int c = 0; c < columns; ++c) {
    bool lit = columns == 1 || c == 1;
    for (int y = h - segment; y >= 0; y -= segment) {
      double level = 1.0 - static_cast<double>(y) / h;
      QColor colour = level > 0.9 ? QColor(240, 50, 40) : level > 0.7 ? QColor(245, 210, 50) : QColor(60, 220, 80);
      if (!lit) colour = colour.darker(420);
      p.fillRect(QRectF(c * cw + 1, y, cw - 2, segment - 1), colour);
    }
  }
}

void Tabs(QImage& image, int count, int height) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count; ++i) {
    QRectF r(0.5, i * height + 0.5, image.width() - 1, height - 1);
    bool selected = i == count - 1 || (count > 3 && i % 2 == 1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    QColor base = selected ? QColor(92, 150, 200) : QColor(70, 72, 78);
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(1, base.darker(130));
    p.setBrush(g);
    p.setPen(QPen(QColor(12, 12, 14), 1));
    p.drawRoundedRect(r, 3, 3);
  }
}

// A row of tabs per state: the console's area tabs (three 78-px tabs) and
// page tabs (58, 35, 59, 49 and 51 px); in row k tab k is raised and lit,
// the others lie back, darker.
void TabRow(QImage& image, int states, int height, bool pageTabs) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  static const int kAreaWidths[3] = {78, 78, 78};
  static const int kPageWidths[5] = {58, 35, 59, 49, 51};
  const int* widths = pageTabs ? kPageWidths : kAreaWidths;
  for (int row = 0; row < states; ++row) {
    double x = 0;
    for (int tab = 0; tab < states; ++tab) {
      const bool lit = tab == row;
      QRectF r(x + 0.5, row * height + (lit ? 0.5 : 2.5), widths[tab] - 1.0, height - (lit ? 1.0 : 3.0));
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      const QColor base = lit ? QColor(214, 218, 226) : QColor(132, 136, 144);
      g.setColorAt(0, base.lighter(112));
      g.setColorAt(1, base.darker(118));
      QPainterPath path;
      path.moveTo(r.left(), r.bottom());
      path.lineTo(r.left(), r.top() + 4);
      path.quadTo(r.left(), r.top(), r.left() + 4, r.top());
      path.lineTo(r.right() - 4, r.top());
      path.quadTo(r.right(), r.top(), r.right(), r.top() + 4);
      path.lineTo(r.right(), r.bottom());
      p.setBrush(g);
      p.setPen(QPen(QColor(40, 42, 48), 1));
      p.drawPath(path);
      if (lit) {
        p.setPen(QPen(QColor(92, 170, 230), 2));
        p.drawLine(QPointF(r.left() + 5, r.top() + 1.5), QPointF(r.right() - 5, r.top() + 1.5));
      }
      x += widths[tab];
    }
  }
}

// The EQ band choice: per row (one band) the button unselected, lit,
// pressed and selected, 16 px wide each; the band's colour on the lit faces.
void BandButtons(QImage& image, int rows, int height) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  static const QColor kBand[7] = {QColor(230, 200, 60), QColor(90, 200, 120), QColor(80, 170, 230),
                                  QColor(120, 120, 230), QColor(230, 130, 60),  QColor(220, 90, 160),
                                  QColor(200, 200, 200)};
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < 4; ++col) {
      QRectF r(col * 16 + 1.5, row * height + 1.5, 13, height - 3);
      const bool lit = col != 0;
      const QColor face = lit ? kBand[row % 7] : QColor(70, 72, 78);
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, face.lighter(col == 2 ? 100 : 130));
      g.setColorAt(1, face.darker(col == 2 ? 150 : 120));
      p.setBrush(g);
      p.setPen(QPen(QColor(12, 12, 14), 1));
      p.drawRoundedRect(r, 2, 2);
    }
}

void MenuField(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A light raised field: the menus draw their labels in black on it.
  const QRectF r(0.5, 0.5, image.width() - 1, image.height() - 1);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(236, 238, 242));
  g.setColorAt(0.5, QColor(206, 209, 216));
  g.setColorAt(1, QColor(168, 172, 180));
  p.setBrush(g);
  p.setPen(QPen(QColor(30, 31, 35), 1));
  p.drawRoundedRect(r, 4, 4);
  p.setPen(QColor(255, 255, 255, 150));
  p.drawLine(QPointF(4, 1.5), QPointF(image.width() - 4, 1.5));
  // The triangle lives in the right cap (the last 15 columns), behind a
  // thin divider.
  const double x = image.width() - 11;
  p.setPen(QColor(120, 124, 132));
  p.drawLine(QPointF(x - 3.5, 4), QPointF(x - 3.5, image.height() - 4));
  QPainterPath t;
  t.moveTo(x, 8);
  t.lineTo(x + 7, 8);
  t.lineTo(x + 3.5, 13);
  t.closeSubpath();
  p.fillPath(t, QColor(28, 30, 34));
}

void Triangle(QImage& image, bool white, bool up) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = image.width();
  const double h = image.height();
  QPainterPath t;
  if (up) {
    t.moveTo(1, h / 2 - 1);
    t.lineTo(w - 1, h / 2 - 1);
    t.lineTo(w / 2, 1);
    t.closeSubpath();
    t.moveTo(1, h / 2 + 1);
    t.lineTo(w - 1, h / 2 + 1);
    t.lineTo(w / 2, h - 1);
    t.closeSubpath();
  } else {
    t.moveTo(0, 0);
    t.lineTo(w, 0);
    t.lineTo(w / 2, h);
    t.closeSubpath();
  }
  p.fillPath(t, white ? QColor(240, 240, 240) : QColor(20, 20, 22));
}

void GrowBox(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  for (int i = 0; i < 3; ++i) {
    p.setPen(QColor(140, 140, 150));
    p.drawLine(4 + i * 4, 14, 14, 4 + i * 4);
    p.setPen(QColor(20, 20, 24));
    p.drawLine(5 + i * 4, 14, 14, 5 + i * 4);
  }
}

void Lights(QImage& image, int frameWidth, int colour, bool litFirst = false) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const int frames = std::max(1, image.width() / frameWidth);
  for (int f = 0; f < frames; ++f) {
    // One frame: lit; several: the first unlit, the others lit (or the
    // first lit and the others unlit).
    bool lit = frames == 1 || (litFirst ? f == 0 : f > 0);
    QRectF cell(f * frameWidth, 0, frameWidth, image.height());
    double r = std::min(cell.width(), cell.height()) / 2 - 1;
    QPointF c = cell.center();
    QColor lamp = Lamp(colour);
    QRadialGradient g(QPointF(c.x() - r * 0.3, c.y() - r * 0.35), r * 1.4);
    QColor face = lit ? lamp : lamp.darker(400);
    g.setColorAt(0, face.lighter(lit ? 160 : 130));
    g.setColorAt(0.6, face);
    g.setColorAt(1, face.darker(180));
    p.setPen(QPen(QColor(8, 8, 10), 1));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
  }
}

// The oscilloscope's trigger light: three 9-pixel lamps side by side,
// waiting (dark), searching (amber) and triggered (green).
void TriggerLights(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor faces[3] = {QColor(40, 44, 40), QColor(240, 170, 20), QColor(60, 230, 60)};
  for (int f = 0; f < 3; ++f) {
    QRectF cell(f * 9, 0, 9, image.height());
    const double r = std::min(cell.width(), cell.height()) / 2 - 0.5;
    const QPointF c = cell.center();
    QRadialGradient g(QPointF(c.x() - r * 0.3, c.y() - r * 0.35), r * 1.4);
    g.setColorAt(0, faces[f].lighter(f ? 160 : 130));
    g.setColorAt(0.6, faces[f]);
    g.setColorAt(1, faces[f].darker(180));
    p.setPen(QPen(QColor(8, 8, 10), 1));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
  }
}

void PopupButtons(QImage& image, int cellWidth, int cellHeight) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const int cols = image.width() / cellWidth;
  const int rows = image.height() / cellHeight;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      // Two clear pixels either side: popups place their two buttons 63
      // pixels apart, three less than a cell, so the faces must not fill it.
      QRectF cell(col * cellWidth + 2, row * cellHeight, cellWidth - 4, cellHeight);
      bool pressed = col % 2 == 1;
      bool grey = row == 2;
      ButtonFace(p, cell, pressed ? 2 : 0, grey ? Lamp(6) : Lamp(3));
    }
  }
}

void Logo(QImage& image, int seed) {
  Panel(image, seed);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(std::max(10, image.height() / 3));
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255, 180));
  p.drawText(QRectF(1, 1, image.width(), image.height()), Qt::AlignCenter, QStringLiteral("ZARN"));
  p.setPen(QColor(40, 42, 48));
  p.drawText(QRectF(0, 0, image.width(), image.height()), Qt::AlignCenter, QStringLiteral("ZARN"));
}

void Scroll(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Well(p, QRectF(0, 0, image.width(), image.height()), 3);
  QRectF thumb(2, 2, image.width() - 4, image.height() - 4);
  QLinearGradient g(thumb.topLeft(), thumb.bottomLeft());
  g.setColorAt(0, QColor(130, 134, 142));
  g.setColorAt(1, QColor(70, 72, 78));
  p.setBrush(g);
  p.setPen(QPen(QColor(16, 16, 18), 1));
  p.drawRoundedRect(thumb, 2, 2);
}

// The older bar's groove: a dark recessed track with a lighter lower rim.
void ScrollTrack(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  const int w = image.width();
  const int h = image.height();
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(10, 11, 14));
  g.setColorAt(1, QColor(34, 36, 42));
  p.fillRect(QRectF(0, 1, w, h - 2), g);
  p.setPen(QColor(0, 0, 0, 200));
  p.drawLine(0, 0, w - 1, 0);
  p.setPen(QColor(255, 255, 255, 40));
  p.drawLine(0, h - 1, w - 1, h - 1);
}

// A small arrow head pointing along (dx, dy) in a cell.
void ArrowHead(QPainter& p, QRectF cell, int dx, int dy, QColor colour) {
  const QPointF c = cell.center();
  const double s = std::min(cell.width(), cell.height()) * 0.28;
  QPolygonF head;
  if (dx != 0) head << QPointF(c.x() + dx * s, c.y()) << QPointF(c.x() - dx * s, c.y() - s) << QPointF(c.x() - dx * s, c.y() + s);
  else head << QPointF(c.x(), c.y() + dy * s) << QPointF(c.x() - s, c.y() - dy * s) << QPointF(c.x() + s, c.y() - dy * s);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(head);
}

// A raised metal key (the arrows and the gray thumb's parts).
void Key(QPainter& p, QRectF r, bool pressed, bool vertical) {
  QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
  g.setColorAt(0, pressed ? QColor(62, 64, 70) : QColor(150, 154, 162));
  g.setColorAt(1, pressed ? QColor(40, 42, 46) : QColor(78, 80, 88));
  p.setBrush(g);
  p.setPen(QPen(QColor(14, 14, 16), 1));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

void ScrollButtons(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int row = 0; row < 3; ++row) {
    const bool pressed = row == 1;
    const QColor arrow = row == 2 ? QColor(90, 92, 98) : QColor(20, 20, 24);
    const QRectF left(0, row * 14, 21, 14);
    const QRectF right(21, row * 14, 16, 14);
    Key(p, left, pressed, false);
    Key(p, right, pressed, false);
    ArrowHead(p, left.translated(pressed ? 1 : 0, pressed ? 1 : 0), -1, 0, arrow);
    ArrowHead(p, right.translated(pressed ? 1 : 0, pressed ? 1 : 0), 1, 0, arrow);
  }
}

// The gray bar's parts along the axis: 0..10 the decrement arrow, 10..20
// the thumb's start cap, 20..120 its body, 120..130 its end cap, 130..230
// the track, 230..240 the increment arrow.
void ScrollTile(QImage& image, bool vertical) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  auto along = [&](double start, double length) {
    return vertical ? QRectF(0, start, 12, length) : QRectF(start, 0, length, 12);
  };
  // Track.
  QLinearGradient g(0, 0, vertical ? 12 : 0, vertical ? 0 : 12);
  g.setColorAt(0, QColor(16, 17, 20));
  g.setColorAt(1, QColor(38, 40, 46));
  p.fillRect(along(130, 100), g);
  // Arrows.
  Key(p, along(0, 10), false, vertical);
  Key(p, along(230, 10), false, vertical);
  ArrowHead(p, along(0, 10), vertical ? 0 : -1, vertical ? -1 : 0, QColor(20, 20, 24));
  ArrowHead(p, along(230, 10), vertical ? 0 : 1, vertical ? 1 : 0, QColor(20, 20, 24));
  // Thumb: body between two rounded caps, drawn as one key across 10..130
  // so the caps and the body meet seamlessly.
  QImage thumb(vertical ? 12 : 120, vertical ? 120 : 12, QImage::Format_ARGB32);
  thumb.fill(Qt::transparent);
  {
    QPainter t(&thumb);
    t.setRenderHint(QPainter::Antialiasing);
    QRectF r(0, 0, thumb.width(), thumb.height());
    QLinearGradient tg(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
    tg.setColorAt(0, QColor(136, 140, 148));
    tg.setColorAt(1, QColor(72, 74, 82));
    t.setBrush(tg);
    t.setPen(QPen(QColor(14, 14, 16), 1));
    t.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    // Grip lines in the middle of the body.
    t.setPen(QColor(40, 42, 48));
    for (int i = -1; i <= 1; ++i) {
      const double m = 60 + i * 3;
      if (vertical) t.drawLine(QPointF(3, m), QPointF(9, m));
      else t.drawLine(QPointF(m, 3), QPointF(m, 9));
    }
  }
  p.drawImage(vertical ? QPointF(0, 10) : QPointF(10, 0), thumb);
}

void Bevel(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  const int w = image.width();
  const int h = image.height();
  for (int i = 0; i < 3; ++i) {
    p.setPen(QColor(255, 255, 255, 60 - i * 18));
    p.drawLine(i, i, w - 1 - i, i);
    p.drawLine(i, i, i, h - 1 - i);
    p.setPen(QColor(0, 0, 0, 150 - i * 40));
    p.drawLine(i, h - 1 - i, w - 1 - i, h - 1 - i);
    p.drawLine(w - 1 - i, i, w - 1 - i, h - 1 - i);
  }
}

void Pause(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int f = 0; f < 4; ++f) {
    const bool lit = f == 1 || f == 3;
    const bool pressed = f >= 2;
    QColor bar = lit ? Lamp(5) : QColor(70, 72, 78);
    if (pressed) bar = bar.darker(lit ? 115 : 130);
    double dy = pressed ? 1 : 0;
    p.setPen(QPen(QColor(0, 0, 0, 160), 0.8));
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(f * 10 + 2, 1 + dy, 2.5, 8 - dy), 0.8, 0.8);
    p.drawRoundedRect(QRectF(f * 10 + 5.5, 1 + dy, 2.5, 8 - dy), 0.8, 0.8);
  }
}

// The plates behind the knobs with a value text: a recess for each knob and
// a dark inset where the light-blue value text stands (the knob controls'
// own layout: the knob at (5, 6), the text at (50, 24); the dual trim's
// knobs at (-1, -4) and (50, -4), its texts at (10, 24) and (45, 24)).
void KnobPlate(QImage& image, bool dual) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  auto recess = [&](QPointF centre, double r) {
    QRadialGradient g(centre, r);
    g.setColorAt(0.0, QColor(40, 42, 46, 200));
    g.setColorAt(0.8, QColor(70, 72, 78, 160));
    g.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, r, r);
  };
  if (dual) {
    recess(QPointF(14.5, 11.5), 15);
    recess(QPointF(65.5, 11.5), 15);
    Well(p, QRectF(9, 23, 26, 14), 2);
    Well(p, QRectF(44, 23, 26, 14), 2);
  } else {
    recess(QPointF(23, 24), 19);
    Well(p, QRectF(49, 23, image.width() - 53.0, 14), 2);
  }
}

// ------------------------------------------------------------ level meters
//
// Segmented meter bars as the meter classes cut them: every meter picture
// holds a lit look (the level bars), a secondary look (the paler RMS bars
// and clip marks) and an unlit look (the dark segments behind). Colours
// follow the level along the bar: green, yellow from -18 dB, orange from
// -6 dB, and red in the over-range zone past full scale; the RMS look is
// the same colours mixed with white.

enum MeterLook { kLit, kSecondary, kUnlit };

// The colour at `t` pixels along a bar of `length` whose last `zone`
// pixels are over range (the scale is sqrt of the linear level).
QColor MeterColour(double t, int length, int zone, MeterLook look) {
  QColor c;
  const int scale = length - zone;
  if (zone > 0 && t >= scale) {
    c = QColor(250, 45, 45);
  } else {
    double fraction = std::max(1e-6, (t + 1) / std::max(1, zone > 0 ? scale : length));
    double db = 40.0 * std::log10(fraction);
    if (db >= -6) c = QColor(255, 150, 40);
    else if (db >= -18) c = QColor(240, 220, 60);
    else c = QColor(60, 225, 95);
  }
  if (look == kSecondary) {
    c = QColor((c.red() * 3 + 255 * 2) / 5, (c.green() * 3 + 255 * 2) / 5, (c.blue() * 3 + 255 * 2) / 5);
  } else if (look == kUnlit) {
    c = QColor(c.red() / 7 + 14, c.green() / 7 + 14, c.blue() / 7 + 16);
  }
  return c;
}

// One bar of segments in `area` (vertical bars start at the bottom,
// horizontal ones at the left; `reverse` starts at the other end). The
// segments are shaded across the bar like a lit lens.
void MeterBar(QImage& image, QRect area, bool vertical, int zone, MeterLook look, bool reverse = false,
              const QColor* fixed = nullptr) {
  const int length = vertical ? area.height() : area.width();
  const int across = vertical ? area.width() : area.height();
  for (int t = 0; t < length; ++t) {
    const bool gap = t % 3 == 2;
    QColor base = fixed ? *fixed : MeterColour(t, length, zone, look);
    if (fixed && look == kSecondary) base = QColor((base.red() * 3 + 510) / 5, (base.green() * 3 + 510) / 5, (base.blue() * 3 + 510) / 5);
    if (fixed && look == kUnlit) base = QColor(base.red() / 7 + 14, base.green() / 7 + 14, base.blue() / 7 + 16);
    for (int a = 0; a < across; ++a) {
      // A highlight down the middle of the bar, darker edges.
      double centre = across > 1 ? std::fabs(a - (across - 1) / 2.0) / ((across - 1) / 2.0) : 0;
      double shade = gap ? 0.25 : 1.05 - 0.35 * centre * centre;
      QColor c(std::clamp(int(base.red() * shade), 0, 255), std::clamp(int(base.green() * shade), 0, 255),
               std::clamp(int(base.blue() * shade), 0, 255));
      int pos = reverse ? length - 1 - t : t;
      int x = vertical ? area.left() + a : area.left() + pos;
      int y = vertical ? area.bottom() - pos : area.top() + a;
      image.setPixelColor(x, y, c);
    }
  }
}

// The EQ graph's band handles: a ring in each band's colour with a dark
// centre dot, filled brighter in the selected row (row 0). Columns: yellow,
// grey, orange, red, blue, green, white (the bands' fill colours).
void Targets(QImage& image, int cell) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  static const QColor kColours[7] = {QColor(242, 255, 0), QColor(204, 204, 204), QColor(255, 153, 0),
                                     QColor(220, 30, 30), QColor(40, 90, 255),   QColor(102, 255, 0),
                                     QColor(255, 255, 255)};
  const int rows = std::max(1, image.height() / cell);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < 7; ++col) {
      const QRectF r(col * cell + 0.5, row * cell + 0.5, cell - 1.0, cell - 1.0);
      const bool selected = row == 0;
      p.setPen(QPen(selected ? kColours[col].lighter(130) : kColours[col], cell >= 9 ? 2.0 : 1.5));
      p.setBrush(selected ? QBrush(kColours[col].darker(120)) : QBrush(QColor(0, 0, 0, 160)));
      p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
      p.setPen(Qt::NoPen);
      p.setBrush(selected ? QColor(255, 255, 255) : kColours[col]);
      p.drawEllipse(r.center(), 1.0, 1.0);
    }
}

// A popup's panel: dark smoked glass with a rounded, softly lit rim and a
// faint sheen at the top, so the white title and prompt read on it; with a
// name field, the recessed well the field's text sits in (its top at y).
void PopupPanel(QImage& image, int fieldTop) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0.5, 0.5, image.width() - 1.0, image.height() - 1.0);
  QLinearGradient body(r.topLeft(), r.bottomLeft());
  body.setColorAt(0, QColor(58, 62, 72, 250));
  body.setColorAt(1, QColor(22, 24, 30, 250));
  p.setPen(QPen(QColor(150, 156, 170), 1.0));
  p.setBrush(body);
  p.drawRoundedRect(r, 10, 10);
  QLinearGradient sheen(r.topLeft(), QPointF(r.left(), r.top() + 40));
  sheen.setColorAt(0, QColor(255, 255, 255, 40));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(sheen);
  p.drawRoundedRect(r.adjusted(2, 2, -2, -r.height() + 42), 8, 8);
  p.setPen(QColor(255, 255, 255, 28));
  p.drawLine(QPointF(33, 53), QPointF(357, 53));
  if (fieldTop > 0) {
    const QRectF well(33, fieldTop, 315, 21);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.0));
    p.setBrush(QColor(6, 8, 12));
    p.drawRoundedRect(well, 3, 3);
    p.setPen(QColor(255, 255, 255, 36));
    p.drawLine(well.bottomLeft() + QPointF(3, 1), well.bottomRight() + QPointF(-3, 1));
  }
}

void MeterFrames(QImage& image, int layout) {
  image.fill(QColor(8, 8, 10));
  const int w = image.width();
  const int h = image.height();
  const MeterLook threeCols[3] = {kSecondary, kLit, kUnlit};
  switch (layout) {
    case 1:  // "Level": secondary, lit, unlit columns of 11 x 183, zone 12
      for (int c = 0; c < 3; ++c) MeterBar(image, QRect(c * 11, 0, 11, h), true, 12, threeCols[c]);
      break;
    case 2: {  // "MeterSmall": lit, lit 2, secondary, secondary 2, unlit, unlit 2; 20 apart
      const MeterLook looks[6] = {kLit, kLit, kSecondary, kSecondary, kUnlit, kUnlit};
      for (int c = 0; c < 6; ++c) MeterBar(image, QRect(c * 20, 0, 20, h), true, c % 2 == 0 ? 9 : 0, looks[c]);
      break;
    }
    case 3: {  // "MeterBig": rows of 13: lit, secondary, unlit plain; the same over-range (zone 11)
      const MeterLook looks[3] = {kLit, kSecondary, kUnlit};
      for (int r = 0; r < 6; ++r) MeterBar(image, QRect(0, r * 13, w, 13), false, r < 3 ? 0 : 11, looks[r % 3]);
      break;
    }
    case 4: {  // "MeterBus": lit dots above unlit dots, 8 dots of 14 px in 16-px cells
      image.fill(Qt::black);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i) {
          QRectF dot((i % 4) * 16 + 1, row * 30 + (i / 4) * 16 + 1, 12, 12);
          QRadialGradient g(dot.center() - QPointF(2, 2), 8);
          QColor lit(80, 235, 120);
          g.setColorAt(0, row == 0 ? QColor(220, 255, 225) : QColor(40, 60, 46));
          g.setColorAt(0.5, row == 0 ? lit : QColor(22, 40, 28));
          g.setColorAt(1, row == 0 ? lit.darker(160) : QColor(12, 22, 15));
          p.setPen(QPen(QColor(0, 0, 0, 200), 1));
          p.setBrush(g);
          p.drawEllipse(dot);
        }
      break;
    }
    case 5: {  // "DynamicsLevel": rows of 49: lit, secondary, unlit; gain reduction row 42..49 from the right
      const MeterLook looks[3] = {kLit, kSecondary, kUnlit};
      const QColor reduction(255, 140, 30);
      for (int r = 0; r < 3; ++r) {
        MeterBar(image, QRect(0, r * 49, w, 34), false, 9, looks[r]);
        MeterBar(image, QRect(0, r * 49 + 42, w, 7), false, 0, looks[r], true, &reduction);
      }
      break;
    }
    case 6: {  // "DynamicsSmallLevel": columns of 18: lit, secondary, unlit; gain reduction 13..18 from the top
      const MeterLook looks[3] = {kLit, kSecondary, kUnlit};
      const QColor reduction(255, 140, 30);
      for (int c = 0; c < 3; ++c) {
        MeterBar(image, QRect(c * 18, 0, 11, h), true, 6, looks[c]);
        MeterBar(image, QRect(c * 18 + 13, 0, 5, h), true, 0, looks[c], true, &reduction);
      }
      break;
    }
    case 7: {  // "LevelerLevel": the lit meter, filled from the right
      const QColor amber(255, 170, 40);
      MeterBar(image, QRect(0, 0, w, h), false, 0, kLit, true, &amber);
      break;
    }
    case 8: {  // "TrimClipIndicator": off, between, on
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      const QColor colours[3] = {QColor(60, 20, 18), QColor(200, 120, 30), QColor(255, 50, 40)};
      for (int f = 0; f < 3; ++f) {
        QRadialGradient g(QPointF(f * 6 + 2.4, 2.4), 4);
        g.setColorAt(0, f == 0 ? colours[0].lighter(150) : QColor(255, 235, 220));
        g.setColorAt(1, colours[f]);
        p.setPen(QPen(QColor(0, 0, 0, 220), 0.8));
        p.setBrush(g);
        p.drawEllipse(QRectF(f * 6 + 0.5, 0.5, 5, 5));
      }
      break;
    }
    case 9:  // "OutputLevel": secondary, lit, unlit columns of 47 x 167
      for (int c = 0; c < 3; ++c) MeterBar(image, QRect(c * 47, 0, 47, h), true, 0, threeCols[c]);
      break;
    case 10: {  // "OutputLevelStereo": a bezel with a segment grid over the bars at x 15..26
      image.fill(Qt::transparent);
      QPainter p(&image);
      for (int y = 2; y < h; y += 3) {
        p.setPen(QColor(0, 0, 0, 170));
        p.drawLine(15, y, 25, y);
      }
      p.setPen(QColor(0, 0, 0, 200));
      p.drawLine(20, 0, 20, h - 1);
      p.setPen(QColor(255, 255, 255, 60));
      p.drawLine(15, 0, 15, h - 1);
      p.setPen(QColor(0, 0, 0, 120));
      p.drawRect(14, 0, 12, h - 1);
      break;
    }
    case 11: {  // "MeterTicks": plain-scale ticks above over-range ticks, for a 203-px meter from x 1
      image.fill(Qt::transparent);
      QPainter p(&image);
      const double dbs[] = {-60, -48, -36, -24, -18, -12, -6, -3, 0};
      for (int row = 0; row < 2; ++row) {
        const int scale = row == 0 ? 203 : 192;
        for (double db : dbs) {
          int x = 1 + static_cast<int>(std::ceil(std::pow(10.0, db / 40.0) * scale)) - 1;
          p.setPen(db == 0 ? QColor(250, 80, 70) : QColor(150, 205, 230));
          p.drawLine(x, row * 10, x, row * 10 + (db == 0 || std::fmod(db, 12) == 0 ? 5 : 3));
        }
        if (row == 1) {
          p.setPen(QColor(250, 80, 70));
          for (int x = 193; x <= 203; x += 2) p.drawPoint(x, 10);
        }
      }
      break;
    }
    case 12: {  // "DSPWell": the label stays on the panel; the bar lies in a dark slot
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      Well(p, QRectF(31, 0, 121, 19), 3);
      break;
    }
    case 13: {  // "KnobLitBalance": the left half of the ring, then the right half
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      for (int c = 0; c < 2; ++c) {
        QPointF centre(c * 36 + 18, 18);
        QPainterPath half;
        half.moveTo(centre);
        // Qt angles run counter-clockwise from +x: the left half spans 90..270.
        half.arcTo(QRectF(centre.x() - 18, 0, 36, 36), c == 0 ? 90 : -90, 180);
        half.closeSubpath();
        QPainterPath ring;
        ring.addEllipse(centre, 17.5, 17.5);
        QPainterPath hole;
        hole.addEllipse(centre, 13.5, 13.5);
        QRadialGradient g(centre, 18);
        g.setColorAt(0.70, QColor(120, 210, 255, 0));
        g.setColorAt(0.80, QColor(150, 225, 255, 230));
        g.setColorAt(0.92, QColor(90, 190, 250, 255));
        g.setColorAt(1.0, QColor(60, 150, 230, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(ring.subtracted(hole).intersected(half));
      }
      break;
    }
    default: break;
  }
}

// The group frames of a page's ground, in page coordinates, and where the
// page draws the picture.
struct PageFrames {
  double originX, originY;
  std::vector<QRectF> frames;
  bool wells;
};

PageFrames FramesOf(int kind) {
  switch (kind) {
    case 0: return {5, 11, {{5, 11, 245, 67}, {5, 93, 245, 62}, {5, 173, 120, 72}, {132, 173, 118, 72}}, false};
    case 1: return {5, 11, {{5, 11, 245, 67}, {5, 93, 120, 72}, {132, 93, 118, 72}}, false};
    case 2:
      return {5, 11, {{5, 11, 245, 48}, {5, 74, 245, 67}, {5, 156, 245, 62}, {5, 236, 120, 72}, {132, 236, 118, 72}},
              false};
    case 3: return {5, 11, {{5, 11, 245, 48}, {5, 74, 245, 67}, {5, 156, 120, 72}, {132, 156, 118, 72}}, false};
    case 4: return {5, 11, {{5, 11, 245, 141}, {5, 167, 245, 125}}, false};
    case 5:
      return {0, 0, {{0, 0, 122, 111}, {123, 0, 122, 111}, {0, 112, 122, 111}, {123, 112, 122, 111},
                     {0, 224, 122, 111}, {123, 224, 122, 111}}, true};
    case 6: return {5, 11, {{5, 11, 245, 88}, {5, 111, 245, 76}, {5, 197, 245, 75}, {5, 282, 245, 44}}, false};
    default: return {7, 10, {{9, 19, 236, 73}, {9, 131, 236, 73}, {9, 244, 236, 73}}, true};
  }
}

void PageGround(QImage& image, int kind, int seed) {
  Panel(image, seed);
  const PageFrames f = FramesOf(kind);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (const QRectF& page : f.frames) {
    const QRectF r = page.translated(-f.originX, -f.originY).adjusted(0.5, 0.5, -0.5, -0.5);
    if (f.wells) {
      // Recessed fields: a shade darker than the panel, lit at the bottom.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, kind == 7 ? 70 : 28));
      p.drawRoundedRect(r, 6, 6);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(90, 92, 98), 1));
      p.drawRoundedRect(r, 6, 6);
      p.setPen(QPen(QColor(240, 242, 246, 150), 1));
      p.drawLine(QPointF(r.left() + 6, r.bottom() + 1), QPointF(r.right() - 6, r.bottom() + 1));
    } else {
      // Engraved frames: a dark line with a light one beside it.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(242, 244, 248, 170), 1));
      p.drawRoundedRect(r.translated(1, 1), 8, 8);
      p.setPen(QPen(QColor(140, 139, 139), 1));
      p.drawRoundedRect(r, 8, 8);
    }
  }
}

// A cell's glyph: the curve the button chooses, in the cell (x, y, 22, 14).
void TypeGlyph(QPainter& p, double x, double y, int row, QColor ink) {
  p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  const double l = x + 4, r = x + 18, base = y + 10, top = y + 4;
  if (row <= 3) {
    // The four peaking shapes, narrower down the rows.
    const double half = 6.0 - 1.3 * row;
    const double c = x + 11;
    path.moveTo(l, base);
    path.cubicTo(c - half, base, c - half * 0.45, top, c, top);
    path.cubicTo(c + half * 0.45, top, c + half, base, r, base);
  } else if (row <= 10) {
    // Orders 1 to 6 (rows 4..8 orders 1..5, 9 the low-pass 6, 10 the
    // high-pass 6): steeper slopes, and the order as dots.
    const int order = row <= 8 ? row - 3 : 6;
    const bool lowPass = row == 9;
    const double run = 9.0 / order;
    if (lowPass) {
      path.moveTo(l, top);
      path.lineTo(r - 3 - run, top);
      path.lineTo(r - 3, base);
    } else {
      path.moveTo(l + 3, base);
      path.lineTo(l + 3 + run, top);
      path.lineTo(r, top);
    }
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < order; ++i) p.drawEllipse(QPointF(x + 5 + i * 2.4, y + 12.2), 0.6, 0.6);
    return;
  } else {
    // Shelves: row 11 high, row 12 low.
    const bool high = row == 11;
    path.moveTo(l, high ? base : top);
    path.lineTo(x + 8, high ? base : top);
    path.cubicTo(x + 11, high ? base : top, x + 11, high ? top : base, x + 14, high ? top : base);
    path.lineTo(r, high ? top : base);
  }
  p.drawPath(path);
}

void EQTypes(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor lamp = Lamp(3);
  for (int row = 0; row < 13; ++row)
    for (int column = 0; column < 4; ++column) {
      const QRectF cell(column * 22, row * 14, 22, 14);
      // Columns: off, on, off, pressed (on, one pixel lower).
      const int state = column == 1 ? 1 : column == 3 ? 3 : 0;
      ButtonFace(p, cell, state, lamp);
      const QColor ink = state ? QColor(10, 20, 35) : QColor(225, 228, 235);
      TypeGlyph(p, cell.left(), cell.top() + (state == 3 ? 1 : 0), row, ink);
    }
}

void PrePost(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Row 0 the selected look, row 1 the unselected one; the button's face
  // fills its hit area (4, 4, 32, 14) of each 40 x 22 row.
  for (int row = 0; row < 2; ++row) ButtonFace(p, QRectF(3, row * 22 + 3, 34, 16), row == 0 ? 1 : 0, Lamp(4));
}

void Gradients(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Low, mid and high bands: warm to cool, strongest at the top.
  const QColor colours[3] = {QColor(255, 150, 40), QColor(230, 60, 60), QColor(90, 200, 255)};
  for (int band = 0; band < 3; ++band) {
    QLinearGradient g(QPointF(0, band * 71), QPointF(0, band * 71 + 71));
    QColor top = colours[band], bottom = colours[band];
    top.setAlpha(170);
    bottom.setAlpha(25);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRectF(0, band * 71, image.width(), 71), g);
  }
}

// The OSC window's small row buttons: a rounded key per cell, normal in the
// left column and pressed (lower, darker) in the right one, each with its
// engraved glyph; the link's lit row glows green.
void OSCButtons(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double c = 21;
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 2; ++col) {
      const bool pressed = col == 1;
      const bool lit = row == 4;
      const QRectF cell(col * c, row * c, c, c);
      ButtonFace(p, cell, lit ? (pressed ? 3 : 1) : (pressed ? 2 : 0), lit ? Lamp(0) : Lamp(3));
      const QPointF m = cell.center() + QPointF(0, pressed ? 1 : 0);
      const QColor ink = lit ? QColor(20, 40, 20) : QColor(235, 238, 245);
      QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      switch (row) {
        case 0:  // plus
          p.drawLine(m + QPointF(-5, 0), m + QPointF(5, 0));
          p.drawLine(m + QPointF(0, -5), m + QPointF(0, 5));
          break;
        case 1:  // minus
          p.drawLine(m + QPointF(-5, 0), m + QPointF(5, 0));
          break;
        case 2: {  // synchronize: two arrows chasing round a circle
          pen.setWidthF(1.8);
          p.setPen(pen);
          const QRectF ring(m.x() - 5, m.y() - 5, 10, 10);
          p.drawArc(ring, 30 * 16, 140 * 16);
          p.drawArc(ring, 210 * 16, 140 * 16);
          p.setBrush(ink);
          p.setPen(Qt::NoPen);
          QPolygonF head1;
          head1 << m + QPointF(-6.5, -1.5) << m + QPointF(-2.5, -1.5) << m + QPointF(-4.5, 1.5);
          QPolygonF head2;
          head2 << m + QPointF(6.5, 1.5) << m + QPointF(2.5, 1.5) << m + QPointF(4.5, -1.5);
          p.drawPolygon(head1);
          p.drawPolygon(head2);
          break;
        }
        default: {  // link: two chain links
          pen.setWidthF(1.6);
          p.setPen(pen);
          p.save();
          p.translate(m);
          p.rotate(-45);
          p.drawRoundedRect(QRectF(-6.5, -2.5, 7.5, 5), 2.5, 2.5);
          p.drawRoundedRect(QRectF(-1, -2.5, 7.5, 5), 2.5, 2.5);
          p.restore();
          break;
        }
      }
    }
  }
}

// The OSC client popup's panel: the shared popup glass with recessed wells
// under the endpoint and layout menus and the address and port fields; the
// edit form carries a faint amber rim, the add form a blue one.
void OSCPopup(QImage& image, bool edit) {
  PopupPanel(image, 0);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor rim = edit ? QColor(230, 170, 70, 90) : QColor(90, 150, 240, 90);
  p.setPen(QPen(rim, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(2.5, 2.5, image.width() - 5.0, image.height() - 5.0), 9, 9);
  const QRectF wells[] = {{38, 88, 179, 25}, {238, 88, 104, 25}, {38, 138, 179, 19}, {238, 138, 54, 19}};
  for (const QRectF& w : wells) {
    p.setPen(QPen(QColor(0, 0, 0, 190), 1.0));
    p.setBrush(QColor(8, 10, 16, 170));
    p.drawRoundedRect(w, 3, 3);
    p.setPen(QColor(255, 255, 255, 32));
    p.drawLine(w.bottomLeft() + QPointF(3, 1), w.bottomRight() + QPointF(-3, 1));
  }
  // The glyph of the form beside the title: a plus or a pencil.
  p.setPen(QPen(QColor(255, 255, 255, 150), 2, Qt::SolidLine, Qt::RoundCap));
  const QPointF g(350, 37);
  if (edit) {
    p.drawLine(g + QPointF(-5, 5), g + QPointF(4, -4));
    p.drawLine(g + QPointF(-5, 5), g + QPointF(-6, 6));
  } else {
    p.drawLine(g + QPointF(-5, 0), g + QPointF(5, 0));
    p.drawLine(g + QPointF(0, -5), g + QPointF(0, 5));
  }
}

// ------------------------------------------------------------ the tuner

// Seven segments a..g (top, top right, bottom right, bottom, bottom left,
// top left, middle) as bits 0..6, slanted a little like a real display.
void Segments(QPainter& p, const QRectF& cell, int bits, const QColor& lit, const QColor& unlit, bool glow) {
  const double w = cell.width(), h = cell.height();
  const double t = std::max(2.0, w * 0.14);  // segment thickness
  const double x0 = cell.left() + w * 0.16, x1 = cell.right() - w * 0.16;
  const double y0 = cell.top() + h * 0.08, y2 = cell.bottom() - h * 0.08, y1 = (y0 + y2) / 2;
  const double slant = w * 0.06;
  auto sx = [&](double x, double y) { return x + slant * (y1 - y) / (y2 - y0) * 2; };
  auto bar = [&](QPointF a, QPointF b) {  // a hexagonal segment from a to b
    QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    QPointF u = d / len, n(-u.y(), u.x());
    const double e = t / 2;
    QPolygonF poly;
    poly << a + u * 1.0 << a + u * (e + 1) + n * e << b - u * (e + 1) + n * e << b - u * 1.0
         << b - u * (e + 1) - n * e << a + u * (e + 1) - n * e;
    return poly;
  };
  const QPointF tl(sx(x0, y0), y0), tr(sx(x1, y0), y0), ml(sx(x0, y1), y1), mr(sx(x1, y1), y1),
      bl(sx(x0, y2), y2), br(sx(x1, y2), y2);
  const QPolygonF seg[7] = {bar(tl, tr), bar(tr, mr), bar(mr, br), bar(bl, br), bar(ml, bl), bar(tl, ml), bar(ml, mr)};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 7; ++i) {
    const bool on = (bits >> i) & 1;
    if (!on && unlit.alpha() == 0) continue;
    if (on && glow) {
      QColor halo = lit;
      for (int k = 3; k >= 1; --k) {
        halo.setAlpha(22 * (4 - k));
        p.setPen(QPen(halo, t + 2.5 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(seg[i]);
      }
      p.setPen(Qt::NoPen);
    }
    QLinearGradient g(seg[i].boundingRect().topLeft(), seg[i].boundingRect().bottomRight());
    const QColor c = on ? lit : unlit;
    g.setColorAt(0, c.lighter(on ? 125 : 110));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.drawPolygon(seg[i]);
  }
}

void TunerSegments(QImage& image, bool digits) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Letters C D E F G A B (d and b in lower case, as segment displays show them).
  const int letters[7] = {0x39, 0x5E, 0x79, 0x71, 0x3D, 0x77, 0x7C};
  const int numbers[9] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F};
  const QColor lit(150, 220, 255), unlit(30, 40, 52, 255), none(0, 0, 0, 0);
  const int cols = 8, rows = 2;
  const double cw = image.width() / static_cast<double>(cols), ch = image.height() / static_cast<double>(rows);
  const int count = digits ? 10 : 9;
  for (int i = 0; i < count; ++i) {
    QRectF cell((i % cols) * cw, (i / cols) * ch, cw, ch);
    if (digits) {
      if (i < 9) Segments(p, cell, numbers[i], lit, none, true);
      else Segments(p, cell, 0x7F, none, unlit, false);
    } else if (i < 7) {
      Segments(p, cell, letters[i], lit, none, true);
    } else if (i == 7) {
      Segments(p, cell, 0x7F, none, unlit, false);
    } else {
      Segments(p, cell, 0x40, QColor(250, 215, 60), none, true);  // searching: a lone middle bar
    }
  }
}

void TunerSigns(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor lit(150, 220, 255), unlit(30, 40, 52);
  for (int i = 0; i < 4; ++i) {
    QRectF cell(i * 21, 0, 21, 42);
    const bool on = i == 0 || i == 2;
    const QColor c = on ? lit : unlit;
    if (on) {
      QColor halo = lit;
      halo.setAlpha(45);
      p.setPen(QPen(halo, 5, Qt::SolidLine, Qt::RoundCap));
    }
    auto draw = [&](const QPen& pen) {
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      if (i < 2) {  // flat: a stem and a bowl
        p.drawLine(QPointF(cell.left() + 6, cell.top() + 6), QPointF(cell.left() + 6, cell.top() + 34));
        QPainterPath bowl;
        bowl.moveTo(cell.left() + 6, cell.top() + 24);
        bowl.cubicTo(cell.left() + 18, cell.top() + 16, cell.left() + 18, cell.top() + 30, cell.left() + 6, cell.top() + 34);
        p.drawPath(bowl);
      } else {  // sharp: two slanted uprights, two rising bars
        p.drawLine(QPointF(cell.left() + 8, cell.top() + 6), QPointF(cell.left() + 7, cell.top() + 36));
        p.drawLine(QPointF(cell.left() + 14, cell.top() + 4), QPointF(cell.left() + 13, cell.top() + 34));
        p.drawLine(QPointF(cell.left() + 3, cell.top() + 17), QPointF(cell.left() + 18, cell.top() + 13));
        p.drawLine(QPointF(cell.left() + 3, cell.top() + 28), QPointF(cell.left() + 18, cell.top() + 24));
      }
    };
    if (on) draw(QPen(QColor(150, 220, 255, 50), 6, Qt::SolidLine, Qt::RoundCap));
    draw(QPen(c, 2.6, Qt::SolidLine, Qt::RoundCap));
  }
}

void TunerGlare(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A curved sheen over the upper half of the glass, as on a dial's cover.
  QPainterPath sheen;
  sheen.moveTo(4, 4);
  sheen.lineTo(image.width() - 4, 4);
  sheen.lineTo(image.width() - 4, 40);
  sheen.quadTo(image.width() / 2.0, 92, 4, 40);
  sheen.closeSubpath();
  QLinearGradient g(0, 0, 0, 80);
  g.setColorAt(0, QColor(255, 255, 255, 34));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(sheen);
  // The bezel's faint rim.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  p.drawRoundedRect(QRectF(0.5, 0.5, image.width() - 1, image.height() - 1), 6, 6);
  p.setPen(QPen(QColor(0, 0, 0, 120), 1));
  p.drawRoundedRect(QRectF(1.5, 1.5, image.width() - 3, image.height() - 3), 5, 5);
}

void TunerLogo(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(11);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  p.setFont(font);
  p.setPen(QColor(90, 90, 90, 230));
  p.drawText(QRectF(10, 124, 52, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ZARN"));
  font.setBold(false);
  font.setPixelSize(8);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  p.setFont(font);
  p.drawText(QRectF(200, 134, 90, 12), Qt::AlignCenter, QStringLiteral("TUNER"));
}

void TunerRefMeter(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Row 0 the lit fill, row 1 the groove under it.
  QLinearGradient fill(0, 0, 0, 5);
  fill.setColorAt(0, QColor(170, 230, 255));
  fill.setColorAt(1, QColor(60, 140, 210));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0.5, 0.5, image.width() - 1, 4), 2, 2);
  p.setBrush(QColor(22, 26, 32));
  p.drawRoundedRect(QRectF(0.5, 5.5, image.width() - 1, 4), 2, 2);
  p.setPen(QPen(QColor(255, 255, 255, 30), 1));
  p.drawLine(QPointF(2, 9.5), QPointF(image.width() - 2, 9.5));
}

void CheckBoxes(QImage& image) {
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int s = 0; s < 6; ++s) {
    const bool on = s == 1 || s == 3 || s == 5;
    const bool held = s == 2 || s == 3;
    const bool disabled = s >= 4;
    // The box sits in the cell's top-left corner, 12 pixels of ink: the
    // tuner stacks its two boxes 13 pixels apart with their labels 14
    // pixels to the right, so cells overlap while the boxes do not.
    QRectF box(s * 21 + 1.5, 0.5, 11, 11);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, held ? QColor(20, 24, 30) : QColor(48, 54, 64));
    g.setColorAt(1, held ? QColor(36, 40, 48) : QColor(18, 20, 26));
    p.setPen(QPen(disabled ? QColor(60, 64, 70) : QColor(110, 170, 220), 1));
    p.setBrush(g);
    p.drawRoundedRect(box, 3, 3);
    if (on) {
      QColor tick = disabled ? QColor(80, 110, 140) : QColor(120, 200, 255);
      QPainterPath check;
      check.moveTo(box.left() + 2.5, box.top() + 6);
      check.lineTo(box.left() + 4.8, box.top() + 8.3);
      check.lineTo(box.left() + 8.7, box.top() + 2.8);
      if (!disabled) {
        p.setPen(QPen(QColor(120, 200, 255, 60), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
      }
      p.setPen(QPen(tick, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(check);
    }
  }
}

// The LCD's backlit glass: deep blue-green, brighter towards the middle.
void LCDGlass(QPainter& p, const QRectF& r) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(6, 34, 44));
  g.setColorAt(0.5, QColor(10, 52, 66));
  g.setColorAt(1, QColor(5, 28, 38));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRect(r);
}

// A group frame of the panel: a thin dark line with a light line under it,
// as if pressed into the metal.
void GroupFrame(QPainter& p, const QRectF& r, double radius) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(120, 122, 128), 1));
  p.drawRoundedRect(r.translated(0.5, 0.5), radius, radius);
  p.setPen(QPen(QColor(232, 234, 238, 160), 1));
  p.drawRoundedRect(r.translated(1.5, 1.5), radius, radius);
}

// The older interfaces' right panel at its own origin (the console's L):
// the LCD in its bezel at (11, 33) 243 x 112, or at (11, 9) 243 x 136 on the
// card; the talkback panel's frame at (104, 199); the mix row at (104, 333);
// the card's DSP bar groove at (132, 172); the scope selector's place at
// (104, 372) is left plain, the selector draws its own frame.
void LegacyRight(QImage& image, int variant) {
  Panel(image, 14 + variant, true, true, false);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF screen = variant == 2 ? QRectF(11, 9, 243, 136) : QRectF(11, 33, 243, 112);
  // The bezel: a dark rounded frame a few pixels wider than the glass.
  QLinearGradient bezel(screen.topLeft(), screen.bottomLeft());
  bezel.setColorAt(0, QColor(36, 38, 44));
  bezel.setColorAt(1, QColor(62, 64, 72));
  p.setPen(QPen(QColor(20, 20, 24), 1));
  p.setBrush(bezel);
  p.drawRoundedRect(screen.adjusted(-5, -5, 5, 5), 5, 5);
  p.setRenderHint(QPainter::Antialiasing, false);
  LCDGlass(p, screen);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(236, 238, 242, 180), 1));
  p.drawLine(QPointF(screen.left() - 4, screen.bottom() + 5.5), QPointF(screen.right() + 4, screen.bottom() + 5.5));
  if (variant == 2) {
    // The DSP load bar's groove, one pixel round the 65 x 7 bar.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(70, 72, 78));
    p.setBrush(QColor(18, 20, 24));
    p.drawRect(QRect(131, 171, 66, 8));
    p.setRenderHint(QPainter::Antialiasing);
  }
  GroupFrame(p, QRectF(100, 194, 156, 136), 6);
  GroupFrame(p, QRectF(100, 333, 156, 35), 5);
}

// The LCD's idle screen: the glass, a faint dot matrix, and a small level
// bar mark in the middle, as the unit shows when nothing is selected.
void LCDIdle(QImage& image) {
  QPainter p(&image);
  const QRectF r(0, 0, image.width(), image.height());
  LCDGlass(p, r);
  for (int y = 2; y < image.height() - 1; y += 3)
    for (int x = 2; x < image.width() - 1; x += 3) image.setPixelColor(x, y, QColor(14, 62, 78));
  p.setRenderHint(QPainter::Antialiasing);
  const QColor lit(0, 204, 255, 150);
  const double cx = image.width() / 2.0;
  const double cy = image.height() / 2.0;
  // Eight level bars rising to the middle and falling again.
  const int heights[8] = {6, 10, 16, 24, 24, 16, 10, 6};
  p.setPen(Qt::NoPen);
  p.setBrush(lit);
  for (int i = 0; i < 8; ++i) {
    const double x = cx - 40 + i * 10;
    p.drawRect(QRectF(x, cy + 12 - heights[i], 7, heights[i]));
  }
  p.setPen(QPen(QColor(0, 204, 255, 90), 1));
  p.drawLine(QPointF(cx - 48, cy + 16.5), QPointF(cx + 48, cy + 16.5));
}

// A white list box: a grey heading band 18 px high, a sunken frame.
void ListBox(QImage& image) {
  QPainter p(&image);
  const int w = image.width();
  const int h = image.height();
  p.fillRect(QRect(0, 0, w, h), QColor(250, 250, 250));
  QLinearGradient band(0, 0, 0, 18);
  band.setColorAt(0, QColor(232, 233, 236));
  band.setColorAt(1, QColor(204, 206, 212));
  p.fillRect(QRect(0, 0, w, 18), band);
  p.setPen(QColor(150, 152, 158));
  p.drawLine(0, 18, w - 1, 18);
  p.setPen(QColor(90, 92, 98));
  p.drawLine(0, 0, w - 1, 0);
  p.drawLine(0, 0, 0, h - 1);
  p.setPen(QColor(236, 238, 242));
  p.drawLine(0, h - 1, w - 1, h - 1);
  p.drawLine(w - 1, 0, w - 1, h - 1);
}

QImage Draw(const ImageEntry& entry) {
  QImage image(entry.width, entry.height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const std::string name = entry.name;
  switch (entry.kind) {
    case Kind::kNone: break;
    case Kind::kPanel:
      // The console's right panels sit right of the tile.
      Panel(image, entry.number, true, true, !(name.rfind("BackgroundRight", 0) == 0 && entry.height == kPanelRows));
      break;
    case Kind::kTile:
      Panel(image, entry.number, false, entry.height == kPanelRows || entry.height == kLegacyPanelRows);
      break;
    case Kind::kKnobFilm: KnobFilm(image, entry.a); break;
    case Kind::kKnobLit: KnobLit(image, entry.a); break;
    case Kind::kSmallKnob: SmallKnob(image, entry.a); break;
    case Kind::kWell: {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      double radius = name.find("Knob") != std::string::npos && entry.width == entry.height ? entry.width / 2.0 : 4;
      Well(p, QRectF(0, 0, entry.width, entry.height), radius);
      break;
    }
    case Kind::kGlare: Glare(image); break;
    case Kind::kButtons6: Buttons6(image, entry.a, entry.b); break;
    case Kind::kFaderCap: FaderCap(image); break;
    case Kind::kFaderBody: FaderBody(image, name == "FaderBodyPlus"); break;
    case Kind::kMeter: Meter(image, entry.a); break;
    case Kind::kTabs: Tabs(image, entry.a, entry.b); break;
    case Kind::kTabRow: TabRow(image, entry.a, entry.b, name == "EffectsTabs"); break;
    case Kind::kBandButtons: BandButtons(image, entry.a, entry.b); break;
    case Kind::kMenuField: MenuField(image); break;
    case Kind::kTriangle:
      if (name == "GrowBox") GrowBox(image);
      else Triangle(image, name == "MenuTriangleWhite", name == "MenuTriangleUp");
      break;
    case Kind::kLight:
      if (name == "TriggerIndicator")
        TriggerLights(image);
      else
        Lights(image, entry.a, entry.b, name == "BlueLight");
      break;
    case Kind::kPhase: Phase(image); break;
    case Kind::kTextButtons: TextButtons(image); break;
    case Kind::kPopupButtons:
      PopupButtons(image, entry.a ? entry.a : 66, entry.b ? entry.b : 29);
      break;
    case Kind::kLogo: Logo(image, entry.number); break;
    case Kind::kScroll: Scroll(image); break;
    case Kind::kScrollTrack: ScrollTrack(image); break;
    case Kind::kScrollButtons: ScrollButtons(image); break;
    case Kind::kScrollTile: ScrollTile(image, entry.a != 0); break;
    case Kind::kBevel:
      Bevel(image);
      if (name == "PanWell") {
        // The pan knob's value text sits in a dark inset at (50, 24).
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Well(p, QRectF(47, 22, 30, 16), 3);
      }
      break;
    case Kind::kPause: Pause(image); break;
    case Kind::kKnobPlate: KnobPlate(image, name == "KnobWellDouble"); break;
    case Kind::kMeterFrames: MeterFrames(image, entry.a); break;
    case Kind::kTargets: Targets(image, entry.a); break;
    case Kind::kPopup: PopupPanel(image, entry.a); break;
    case Kind::kPageGround: PageGround(image, entry.a, entry.number); break;
    case Kind::kEQTypes: EQTypes(image); break;
    case Kind::kPrePost: PrePost(image); break;
    case Kind::kGradients: Gradients(image); break;
    case Kind::kOSCButtons: OSCButtons(image); break;
    case Kind::kOSCPopup: OSCPopup(image, entry.a != 0); break;
    case Kind::kTunerSegments: TunerSegments(image, entry.a != 0); break;
    case Kind::kTunerSigns: TunerSigns(image); break;
    case Kind::kTunerGlare: TunerGlare(image); break;
    case Kind::kTunerLogo: TunerLogo(image); break;
    case Kind::kTunerRefMeter: TunerRefMeter(image); break;
    case Kind::kCheckBox: CheckBoxes(image); break;
    case Kind::kLegacyRight: LegacyRight(image, entry.a); break;
    case Kind::kLCDIdle: LCDIdle(image); break;
    case Kind::kListBox: ListBox(image); break;
  }
  return image;
}

using console_images::WriteFileAtomically;

// The console's string table: the faces of the four framework fonts and
// the captions the controls draw.
std::string StringTable() {
  static const char* const kStrings[][2] = {
      {"Font1", "DejaVu Sans"}, {"Font2", "DejaVu Sans Condensed"}, {"Font3", "DejaVu Sans Bold"},
      {"Font4", "DejaVu Sans Mono"}, {"SOLO", "SOLO"}, {"COMP", "COMP"}, {"LIMIT", "LIMIT"},
      {"PEAK", "PEAK"}, {"RMS", "RMS"}, {"LINK", "LINK"}, {"TALK", "TALK"}, {"LISTEN", "LISTEN"},
      {"ok", "OK"}, {"cancel", "Cancel"}, {"Done", "Done"}, {"FOCUS", "FOCUS"}, {"MUTE", "MUTE"},
      {"PAN", "PAN"}, {"TRIM", "TRIM"}, {"GAIN", "GAIN"}, {"REDUCTION", "REDUCTION"},
      {"BALANCE", "BAL"}, {"WIDTH", "WIDTH"}, {"DSP", "DSP"},
      {"NotEnoughDSPResources", "Not enough DSP resources"}, {"ToEnableThisEffect", "to enable this effect."},
      {"PleaseDisableOtherChannel", "Please disable other channel"}, {"EffectsOrDisableOptical", "effects or disable optical"},
      {"BanksToFreeUpResources", "banks to free up resources."}, {"EffectsToFreeUpResources", "effects to free up resources."},
      {"EffectsNotAvailable", "Effects are not available"}, {"At2xSampleRates", "at 2x sample rates."},
      {"At4xSampleRates", "at 4x sample rates."}, {"ReverbOnlyAvailable", "Reverb is only available"},
      {"At1xSampleRates", "at 1x sample rates."},
      {"CommunicationError", "Communication Error"},
      {"CommError1", "The mixer cannot communicate with the interface."},
      {"CommError2", "Check that the interface is switched on and that"},
      {"CommError3", "its cable is firmly connected to the computer."},
      {"CommError4", "The console continues as soon as the interface"},
      {"CommError5", "answers again."},
      {"FirmwareError1", "The interface reports no valid firmware."},
      {"FirmwareError2", "This program supports firmware version "},
      {"FirmwareError3", "The interface reports version "},
      {"FirmwareError4", "Update the interface's firmware with the"},
      {"FirmwareError5", "firmware updater, then reconnect it."},
      {"CreateConfiguration", "Create Configuration"}, {"ConfigurationName", "Name of the new configuration:"},
      {"SaveToConfiguration", "Save to Configuration"},
      {"SaveToThisConfiguration", "Save the current settings to this configuration:"},
      {"DeleteConfiguration", "Delete Configuration"}, {"DeleteThisConfiguration", "Delete this configuration:"},
      {"LoadConfiguration", "Load Configuration"}, {"LoadThisConfiguration", "Load this configuration:"},
      {"LoadHardwarePreset", "Load Hardware Preset"}, {"LoadPreset", "Load this preset from the interface:"},
      {"SaveHardwarePreset", "Save Hardware Preset"}, {"PresetName", "Preset name:"},
      {"OverwritePreset", "Store into this preset of the interface:"},
      {"PresetNameTooLongError", "Names over 12 characters may be cut."},
      {"MONO", "MONO"}, {"STEREO", "STEREO"}, {"PHASE", "PHASE"}, {"PHASEL", "L"}, {"PHASER", "R"},
      {"BRAKEL", "LIMIT"}, {"SOFTCLIP", "SOFT CLIP"}, {"EQ", "EQ"}, {"DYNAMICS", "DYNAMICS"},
      {"VERB SND", "VERB SND"}, {"VERB RTN", "VERB RTN"}, {"MONITOR", "MONITOR"}, {"SOURCE:", "SOURCE:"},
      {"REVERB", "REVERB"}, {"SEND", "SEND"}, {"RTN", "RTN"}, {"Main", "Main"}, {"Line", "Line"},
      {"Phones", "Phones"}, {"ToHost", "To Host"}, {"Return", "Return"},
      {"INPUTS", "INPUTS"}, {"MIXES", "MIXES"}, {"OUTPUTS", "OUTPUTS"}, {"CHANNELTAB", "CHANNEL"},
      {"EQTAB", "EQ"}, {"DYNAMICSTAB", "DYNAMICS"}, {"METERTAB", "METERS"}, {"REVERBTAB", "REVERB"},
      {"SIGGEN", "SIG GEN"}, {"FFTAnalysis", "FFT Analysis"}, {"Oscilloscope", "Oscilloscope"},
      {"XYPlot", "XY Plot"}, {"PhaseAnalysis", "Phase Analysis"}, {"Tuner", "Tuner"}, {"Setup", "Setup"},
      {"FirmwareUpdater", "Firmware Updater"},
      {"AFirmwareUpdateIsAvailable", "A firmware update is available for your interface."},
      {"YourPennaplexFirmwareVersionIs", "Your interface's firmware version is"},
      {"TheVersionOfTheAvailableFirmwareIs", "The version of the available firmware is"},
      {"SaveYourConfiguration1", "Save your configuration before you update: the update"},
      {"SaveYourConfiguration2", "returns the mixer to its factory settings."},
      {"DoNotUnplugPennaplex", "Do not unplug the interface while the update runs."},
      {"IfYouAreUsingALaptop", "If you are using a laptop, connect it to mains power."},
      {"WhenTheUpdateIsComplete1", "When the update is complete, disconnect the interface"},
      {"WhenTheUpdateIsComplete2", "and connect it again."},
      {"ClickOKToBegin", "Click OK to begin the update."},
      {"TheFirmwareUpdateIsInProgress", "The firmware update is in progress."},
      {"YourPreviousFirmwareVersionWas", "Your previous firmware version was"},
      {"YourNewFirmwareVersionWillBe", "Your new firmware version will be"},
      {"TheFirmwareUpdateIsComplete", "The firmware update is complete."},
      {"YourNewFirmwareVersionIs", "Your new firmware version is"},
      {"DisconnectYourPennaplex", "Disconnect your interface now, then connect it again."},
      {"TheFirmwareUpdateFailed", "The firmware update did not succeed."},
      {"DoNotDisconnectAfterFailure", "The interface still runs its previous firmware; keep it connected."},
      {"MicIn", "Mic In"}, {"GuitarIn", "Guitar In"}, {"LineIn1", "Line In 1"}, {"LineIn2", "Line In 2"},
      {"Mix1L", "Mix 1 L"}, {"Mix1R", "Mix 1 R"}, {"Mix2L", "Mix 2 L"}, {"Mix2R", "Mix 2 R"}, {"Mix3L", "Mix 3 L"},
      {"Mix3R", "Mix 3 R"}, {"Mix4L", "Mix 4 L"}, {"Mix4R", "Mix 4 R"}, {"Mix5L", "Mix 5 L"}, {"Mix5R", "Mix 5 R"},
      {"MainOut1", "Main Out 1"}, {"MainOut2", "Main Out 2"}, {"LineOut1", "Line Out 1"}, {"LineOut2", "Line Out 2"},
      {"PhonesOut1", "Phones Out 1"}, {"PhonesOut2", "Phones Out 2"}, {"FocusL", "Focus L"}, {"FocusR", "Focus R"},
      {"PreEffects", "Pre Effects"}, {"PostEQ", "Post EQ"}, {"PostCompressor", "Post Compressor"},
      {"HostBufferMultiplier", "Host Buffer Multiplier"}, {"HostBufferMultiplier1", "1x"},
      {"HostBufferMultiplier2", "2x"}, {"HostBufferMultiplier4", "4x"}, {"HostBufferMultiplier8", "8x"},
      {"HostBufferMultiplier14", "14x"}, {"USBRoutingToHost", "USB Routing to the Computer"},
      {"USBInput1", "USB 1"}, {"USBInput2", "USB 2"}, {"USBInput3", "USB 3"}, {"USBInput4", "USB 4"},
      {"Scope", "Scope"}, {"Firmware:", "Firmware:"}, {"Serial:", "Serial:"}, {"Driver:", "Driver:"},
      {"PHONESABBR", "PHONES"}, {"OPTICALA", "OPTICAL A"}, {"OPTICALB", "OPTICAL B"},
      {"PadAndPhantom", "PAD / 48V"}, {"PadAndReferenceLevel", "PAD / LEVEL"}, {"PHANTOM", "48V"},
      {"Minus10", "-10 dBV"}, {"Plus4", "+4 dBu"}, {"MS", "M/S"}, {"ShowNoAnalysis", "No Analysis"},
      {"ShowFFT", "Show Spectrum"}, {"ShowSpectrogram", "Show Spectrogram"},
      {"ShowBandResponse", "Show Band Response"},
      // The analysis windows' keys that are no display text.
      {"ScopeAudioNotAvailable", "No analysis audio at this sample rate"}, {"ShowRuler", "Show Ruler"},
      {"WaveformRecognition", "Waveform Recognition"}, {"Type1", "Type 1"}, {"Type2", "Type 2"},
      {"SingleSweep", "Single Sweep"}, {"SplitScreen", "Split Screen"}, {"SplitScreenH", "Split Horizontal"},
      {"SplitScreenV", "Split Vertical"}, {"ShowEQControls", "Show EQ Controls"}, {"MaxDeltaTheta", "Jump"},
      {"TunerFreqBlank", "---.--"}, {"TunerCentsBlank", "---.-"},
      // The OSC configuration window and its client popup.
      {"OSCConfiguration", "OSC Configuration"}, {"ApplicationFollowsControlSurface", "Console Follows Client"},
      {"Synchronize", "Synchronize"}, {"HOST", "HOST"}, {"port", "port"},
      {"EnterIPAddressManually", "Enter IP Address Manually"}, {"Edit...", "Edit..."}, {"Add...", "Add..."},
      {"AddOSCClient", "Add OSC Client"}, {"EditOSCClient", "Edit OSC Client"}, {"Endpoint", "Endpoint"},
      {"LayoutSpecification", "Layout"}, {"IPAddress", "IP Address"},
      {"ImproperlyFormedIPAddress", "Improperly formed IP address"},
      // The older interfaces' console: its captions, the LCD's help and fader lines.
      {"MIX", "MIX"}, {"OUTPUT", "OUTPUT"}, {"BOOST", "BOOST"}, {"PAD", "PAD"}, {"48V", "48V"},
      {"-10dB", "-10dB"}, {"+4dB", "+4dB"}, {"PHASESYM", "PHASE"}, {"DIM", "DIM"},
      {"Output", "Output"}, {"Bus", "Bus"}, {"Talk", "Talk"}, {"Listen", "Listen"},
      {"ScopeChannelSelection", "Scope Channels"}, {"Left", "Left"}, {"Right", "Right"},
      {"TalkbackConsole", "Talkback"}, {"outOf", "out of"}, {"fadersInUse", "faders in use"},
      {"SequencerUsing", "Sequencer using"}, {"QuorlaUsing", "Console using"}, {"faders", "faders"},
      {"LCDInputMute", "Input mute: silences the input"}, {"LCDTrim", "Trim: input gain"},
      {"LCDPhase", "Phase: inverts the polarity"}, {"LCDPad", "Pad: lowers the input by 20 dB"},
      {"LCDPhantom", "48V: phantom power"}, {"LCDBoost", "Boost: raises the input level"},
      {"LCDInputLevel1", "Input level: -10 dBV or +4 dBu"}, {"LCDInputLevel2", "to match the source"},
      {"LCDStereoness1", "Mono or stereo: pairs this"}, {"LCDStereoness2", "input with its neighbour"},
      {"LCDEnableHWFC1", "Pairing follows the unit:"}, {"LCDEnableHWFC2", "turn Hardware Follows Console on"},
      {"LCDSolo", "Solo: hear this input alone"}, {"LCDMute", "Mute: silences the input in this mix"},
      {"LCDPan", "Pan: places the input left to right"}, {"LCDBalance1", "Balance: the pair's left"},
      {"LCDBalance2", "against its right"}, {"LCDWidth1", "Width: the stereo image"},
      {"LCDWidth2", "from mono to full width"}, {"LCDFader", "Fader: the input's level in this mix"},
      {"LCDBusMute", "Mute: silences the mix"}, {"LCDBusFader", "Fader: the level of the mix"},
      {"LCDBusSelect", "The mix shown"}, {"LCDBusAssign1", "Output: where the mix goes"},
      {"LCDBusAssign2", "choose an output pair"}, {"LCDTalkInput", "The talkback microphone's input"},
      {"LCDListenInput", "The listenback microphone's input"}, {"LCDTalkEnable", "Talk: hold to talk"},
      {"LCDTalkLink", "Link: talk and listen together"}, {"LCDListenEnable", "Listen: hold to listen"},
      {"LCDTalkAtt1", "Talkback dim: lowers the monitor"}, {"LCDTalkAtt2", "while you talk"},
      {"LCDListenAtt1", "Listenback dim: lowers the monitor"}, {"LCDListenAtt2", "while you listen"},
      {"LCDTalkConfigure1", "Click to choose the outputs"}, {"LCDTalkConfigure2", "talkback and listenback reach"},
      {"LCDScopeStreamL", "The scope's left channel"}, {"LCDScopeStreamR", "The scope's right channel"},
      {"LCDWithShift", "Shift: all inputs"}, {"LCDWithShiftInputs", "Shift: all inputs"},
      {"LCDWithShiftInputs1-4", "Shift: inputs 1-4"}, {"LCDWithShiftInputs5-8", "Shift: inputs 5-8"},
      {"LCDWithOption", "Alt: across all mixes"}, {"LCDOptionLockOn", "Alt-click: locks it on"},
      {"LCDWithCmd", "Ctrl: the stereo partner"},
      // The USB interfaces' output strips.
      {"MAIN", "MAIN"}, {"LINE", "LINE"}, {"PHONES", "PHONES"}, {"SPDIF", "SPDIF"},
      // The configuration popups' prompt.
      {"SelectAConfiguration", "Select a configuration"},
      // The captions of the strips, pages and analysis windows.
      {"+25", "+25"}, {"+50", "+50"}, {"-25", "-25"}, {"-50", "-50"}, {"A", "A"}, {"Alpha", "Alpha"}, {"Axes", "Axes"}, {"B", "B"}, {"Color", "Color"}, {"Custom", "Custom"}, {"Decay", "Decay"}, {"Filters", "Filters"}, {"Floor", "Floor"}, {"Holdoff", "Holdoff"}, {"Horizontal", "Horizontal"}, {"LEVEL", "LEVEL"}, {"LOOKAHEAD", "LOOKAHEAD"}, {"Length", "Length"}, {"Level", "Level"}, {"Logarithmic", "Logarithmic"}, {"MODE", "MODE"}, {"Magnitude", "Magnitude"}, {"Max", "Max"}, {"Min", "Min"}, {"NORMAL", "NORMAL"}, {"Neg", "Neg"}, {"None", "None"}, {"Disabled", "Disabled"}, {"OVERLOAD", "OVERLOAD"}, {"Persistence", "Persistence"}, {"Pos", "Pos"}, {"Rectangular", "Rectangular"}, {"SWAP", "SWAP"}, {"Scatter", "Scatter"}, {"Spectrogram", "Spectrogram"}, {"TALKBACK", "TALKBACK"}, {"Trigger", "Trigger"}, {"Vertical", "Vertical"}, {"View", "View"}, {"Warp", "Warp"}, {"X", "X"}, {"Y", "Y"}, {"Zoom", "Zoom"},
      // The EQ sections' and the dynamics page's captions.
      {"DB", "dB"}, {"F", "F"}, {"Q", "Q"}, {"-", "-"}, {"+", "+"}, {"FREQ", "FREQ"}, {"HPF", "HPF"}, {"LPF", "LPF"},
      {"COMPRESSOR", "COMPRESSOR"}, {"THRESHOLD", "THRESHOLD"}, {"RATIO", "RATIO"}, {"ATTACK", "ATTACK"},
      {"RELEASE", "RELEASE"}, {"LEVELER", "LEVELER"}, {"MAKEUP", "MAKEUP"}, {"IN", "IN"}, {"OUT", "OUT"},
      {"GR", "GR"},
      // The firmware versions of the USB interfaces this console supports.
      {"SupportedPennaplexFVMin", "1 50 0 0"}, {"SupportedPennaplexFVMax", "1 69 9 255"},
      {"SupportedPennaplexIIFVMin", "1 60 0 0"}, {"SupportedPennaplexIIFVMax", "1 69 9 255"},
  };
  return console_images::StringTableXml(
      kStrings, [](const auto& e) { return e[0]; }, [](const auto& e) { return e[1]; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-console-images <folder>\n");
    return 2;
  }
  // Drawing text needs a GUI application; none needs a screen.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder + "/en.lproj", error);
  if (error) {
    std::fprintf(stderr, "zarn-console-images: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  for (const ImageEntry& entry : console_images::kImages) {
    if (entry.kind == Kind::kNone) continue;
    QImage image = Draw(entry);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
      std::fprintf(stderr, "zarn-console-images: cannot encode %s\n", entry.name);
      return 1;
    }
    if (!WriteFileAtomically(folder + "/" + entry.name + ".png", bytes)) {
      std::fprintf(stderr, "zarn-console-images: cannot write %s/%s.png\n", folder.c_str(), entry.name);
      return 1;
    }
  }
  std::string strings = StringTable();
  if (!WriteFileAtomically(folder + "/en.lproj/LocalizableStrings.xml", QByteArray::fromStdString(strings))) {
    std::fprintf(stderr, "zarn-console-images: cannot write the string table\n");
    return 1;
  }
  return 0;
}
