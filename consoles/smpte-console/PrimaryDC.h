// One drawing pass over a window: the pass off-screen over the window's
// device context, and one port at a time over a control's rectangle inside
// it. Each port is copied into the pass when the next is asked for; the
// pass reaches the window in a single blit when the pass ends.
#pragma once

#include <functional>
#include <memory>

#include "consoles/smpte-console/BufferedDC.h"

namespace smpte_console {

class PrimaryDC {
 public:
  // Owns the window DC: `release` gives it back after the final blit.
  // DrawingError without a window DC or an off-screen picture.
  PrimaryDC(HDC windowDC, Point origin, Size size, std::function<void(HDC)> release);
  ~PrimaryDC();
  PrimaryDC(const PrimaryDC&) = delete;
  PrimaryDC& operator=(const PrimaryDC&) = delete;

  // The port's memory DC, for the rectangle in window coordinates.
  HDC Port(Point origin, Size size);

 private:
  HDC fWindowDC;
  std::function<void(HDC)> fRelease;
  Point fOrigin;
  std::unique_ptr<BufferedDC> fPass;
  std::unique_ptr<BufferedDC> fPort;
};

}  // namespace smpte_console
