#include "framework/ui/WithMouseHidden.h"

#include "platform/ui/qt/surfaces.h"

namespace Orvanta {

WithMouseHidden::WithMouseHidden() {
  ShowCursor(FALSE);
  POINT p{0, 0};
  GetCursorPos(&p);
  fX = p.x;
  fY = p.y;
  fDragX = p.x;
  fDragY = p.y;
}

WithMouseHidden::~WithMouseHidden() {
  SetCursorPos(fX, fY);
  ShowCursor(TRUE);
}

}  // namespace Orvanta
