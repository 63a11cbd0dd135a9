// zarn-pci-console-images <folder>: draws the PCI audio console's dialog
// pictures, the three 63 x 71 pictures of the AES/EBU options (the input
// and output connectors and the meter), as BMP files and as the source that
// makes them the console's bitmap resources 2, 3 and 4. The build runs it.
#include <QtGui/QGuiApplication>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <cstdio>
#include <string>

#include "tools/bitmap-resources/BitmapResourceFiles.h"

namespace {

constexpr int kWidth = 63, kHeight = 71;

// The dialog's face behind every picture, so it sits on the dialog.
QImage Face() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor(0xF0, 0xF0, 0xF0));
  return image;
}

// A round XLR connector seen from the front: a brushed shell, the dark
// insulator, three contacts (pins for the output, sockets for the input),
// the latch tab and its "PUSH" groove on the input.
QImage Xlr(bool male) {
  QImage image = Face();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(31.5, 33.5);
  // The panel plate with its two screws.
  QLinearGradient plate(0, 4, 0, 66);
  plate.setColorAt(0, QColor(70, 72, 78));
  plate.setColorAt(1, QColor(34, 35, 40));
  p.setPen(QPen(QColor(20, 20, 24), 1));
  p.setBrush(plate);
  p.drawRoundedRect(QRectF(3.5, 3.5, 56, 62), 6, 6);
  for (QPointF screw : {QPointF(9.5, 9.5), QPointF(53.5, 59.5)}) {
    QRadialGradient head(screw - QPointF(1, 1), 3.5);
    head.setColorAt(0, QColor(230, 230, 235));
    head.setColorAt(1, QColor(110, 112, 118));
    p.setBrush(head);
    p.setPen(QPen(QColor(40, 40, 44), 0.8));
    p.drawEllipse(screw, 3, 3);
    p.drawLine(screw - QPointF(2, 0), screw + QPointF(2, 0));
  }
  // The shell.
  QRadialGradient shell(c - QPointF(6, 8), 30);
  shell.setColorAt(0, QColor(245, 246, 248));
  shell.setColorAt(0.6, QColor(178, 181, 188));
  shell.setColorAt(1, QColor(96, 99, 106));
  p.setBrush(shell);
  p.setPen(QPen(QColor(30, 30, 34), 1));
  p.drawEllipse(c, 22, 22);
  // The insulator.
  QRadialGradient insulator(c + QPointF(3, 4), 20);
  insulator.setColorAt(0, QColor(52, 52, 56));
  insulator.setColorAt(1, QColor(14, 14, 16));
  p.setBrush(insulator);
  p.setPen(QPen(QColor(8, 8, 8), 1));
  p.drawEllipse(c, 16.5, 16.5);
  // The three contacts: 1 and 2 side by side above, 3 below.
  const QPointF contacts[] = {c + QPointF(-7.5, -4), c + QPointF(7.5, -4), c + QPointF(0, 8)};
  for (const QPointF& at : contacts) {
    if (male) {
      QRadialGradient pin(at - QPointF(1, 1), 4);
      pin.setColorAt(0, QColor(255, 240, 190));
      pin.setColorAt(1, QColor(176, 136, 48));
      p.setBrush(pin);
      p.setPen(QPen(QColor(90, 70, 20), 0.8));
      p.drawEllipse(at, 3.2, 3.2);
    } else {
      p.setBrush(QColor(0, 0, 0));
      p.setPen(QPen(QColor(90, 90, 96), 1.2));
      p.drawEllipse(at, 3.4, 3.4);
    }
  }
  // The key way at the top and, on the socket, the latch.
  p.setBrush(QColor(20, 20, 22));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(c.x() - 3, c.y() - 22, 6, 6));
  if (!male) {
    QLinearGradient tab(0, 56, 0, 64);
    tab.setColorAt(0, QColor(220, 222, 228));
    tab.setColorAt(1, QColor(130, 133, 140));
    p.setBrush(tab);
    p.setPen(QPen(QColor(30, 30, 34), 0.8));
    p.drawRoundedRect(QRectF(c.x() - 8, 56.5, 16, 7), 2, 2);
    p.setPen(QPen(QColor(60, 60, 66), 0.7));
    p.drawLine(QPointF(c.x() - 5, 60), QPointF(c.x() + 5, 60));
  }
  return image;
}

// A peak meter: twelve segments, green up to the yellow and the red clip
// lamps, lit to a signal a little below the top with its peak held above.
QImage Meter() {
  QImage image = Face();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bezel(0, 2, 0, 69);
  bezel.setColorAt(0, QColor(64, 66, 72));
  bezel.setColorAt(1, QColor(26, 27, 31));
  p.setPen(QPen(QColor(14, 14, 16), 1));
  p.setBrush(bezel);
  p.drawRoundedRect(QRectF(12.5, 2.5, 38, 66), 4, 4);
  const int segments = 12, lit = 8, peak = 10;
  for (int column = 0; column < 2; ++column) {
    for (int i = 0; i < segments; ++i) {
      const QRectF r(18.5 + column * 14, 62.5 - (i + 1) * 5, 12, 3.6);
      QColor on = i >= 11 ? QColor(255, 48, 36) : i >= 9 ? QColor(255, 204, 40) : QColor(64, 230, 90);
      const bool shown = i < lit - column || i == peak - column;
      QColor colour = shown ? on : on.darker(420);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawRoundedRect(r, 1, 1);
      if (shown) {
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawRoundedRect(QRectF(r.x() + 1, r.y() + 0.5, r.width() - 2, 1.2), 0.6, 0.6);
      }
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-pci-console-images <folder>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  std::string error;
  // 3 beside the input options, 2 beside the output options, 4 beside the
  // metering options.
  if (!bitmap_resources::WriteBitmapResources(argv[1], "PciConsoleBitmapData.cpp", "pci_console",
                                              "RegisterConsoleBitmaps",
                                              {{2, Xlr(true)}, {3, Xlr(false)}, {4, Meter()}}, &error)) {
    std::fprintf(stderr, "zarn-pci-console-images: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
