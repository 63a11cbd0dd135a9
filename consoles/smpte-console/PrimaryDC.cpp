#include "consoles/smpte-console/PrimaryDC.h"

#include "consoles/smpte-console/DrawingError.h"

namespace smpte_console {

PrimaryDC::PrimaryDC(HDC windowDC, Point origin, Size size, std::function<void(HDC)> release)
    : fWindowDC(windowDC), fRelease(std::move(release)), fOrigin(origin) {
  if (!windowDC) throw DrawingError("no device context of the window");
  try {
    fPass = std::make_unique<BufferedDC>(windowDC, origin, size);
  } catch (...) {
    if (fRelease) fRelease(fWindowDC);
    throw;
  }
}

PrimaryDC::~PrimaryDC() {
  fPort.reset();
  fPass.reset();
  if (fRelease) fRelease(fWindowDC);
}

HDC PrimaryDC::Port(Point origin, Size size) {
  fPort.reset();
  fPort = std::make_unique<BufferedDC>(fPass->MemoryDC(), SubtractPoints(origin, fOrigin), size);
  return fPort->MemoryDC();
}

}  // namespace smpte_console
