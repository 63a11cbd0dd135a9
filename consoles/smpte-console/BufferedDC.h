// An off-screen picture of a rectangle of a target device context: drawn
// into through its memory DC and copied to the target at its origin when
// destroyed.
#pragma once

#include "consoles/smpte-console/Coordinates.h"
#include "platform/ui/ui_types.h"

namespace smpte_console {

class BufferedDC {
 public:
  // DrawingError when the memory DC or its bitmap cannot be made.
  BufferedDC(HDC target, Point origin, Size size);
  ~BufferedDC();
  BufferedDC(const BufferedDC&) = delete;
  BufferedDC& operator=(const BufferedDC&) = delete;

  HDC MemoryDC() const { return fMemory; }
  Point Origin() const { return fOrigin; }

 private:
  HDC fTarget;
  Point fOrigin;
  Size fSize;
  HDC fMemory = nullptr;
  HBITMAP fBitmap = nullptr;
  HGDIOBJ fDisplaced = nullptr;
};

}  // namespace smpte_console
