// How the console model reaches its window.
#pragma once

#include "consoles/smpte-console/Coordinates.h"
#include "platform/ui/ui_types.h"

namespace smpte_console {

class ConsoleClient {
 public:
  virtual ~ConsoleClient() = default;
  // The window's top-left corner at (h, v); a negative h or v puts it at
  // 0,0. The client keeps its fixed size.
  virtual void MoveWindowTo(Point point) = 0;
  // The window's top-left corner and its client size.
  virtual void GetWindowBounds(Point* origin, Size* size) = 0;
  virtual HMENU GetMenu() = 0;
};

}  // namespace smpte_console
