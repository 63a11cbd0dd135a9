#include "consoles/smpte-console/BufferedDC.h"

#include "consoles/smpte-console/DrawingError.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_text.h"

namespace smpte_console {

BufferedDC::BufferedDC(HDC target, Point origin, Size size) : fTarget(target), fOrigin(origin), fSize(size) {
  fMemory = CreateCompatibleDC(target);
  if (fMemory) fBitmap = CreateCompatibleBitmap(target, SizeWidth(size), SizeHeight(size));
  if (!fMemory || !fBitmap) {
    if (fMemory) DeleteDC(fMemory);
    throw DrawingError("no off-screen picture of the window");
  }
  fDisplaced = SelectObject(fMemory, fBitmap);
}

BufferedDC::~BufferedDC() {
  BitBlt(fTarget, PointH(fOrigin), PointV(fOrigin), SizeWidth(fSize), SizeHeight(fSize), fMemory, 0, 0, SRCCOPY);
  SelectObject(fMemory, fDisplaced);
  DeleteObject(fBitmap);
  DeleteDC(fMemory);
}

}  // namespace smpte_console
