// The window a control tree lives in, as the tree reaches it. Coordinates
// are client coordinates.
#pragma once

#include "consoles/smpte-console/Coordinates.h"
#include "platform/ui/ui_types.h"

namespace smpte_console {

class Control;

class MainDevice {
 public:
  virtual ~MainDevice() = default;
  virtual HWND GetWindow() = 0;
  // The screen position of the client origin.
  virtual Point GetScreenOrigin() = 0;
  virtual void SetCursorPosition(Point client) = 0;
  virtual void ReleaseMouse() = 0;
  // Opens, or nests in the open one, a drawing pass over the rectangle.
  virtual void BeginDrawing(Point origin, Size size) = 0;
  // Closes a pass; the outermost blits its picture to the window.
  virtual void EndDrawing() = 0;
  // The device context in which one control draws its rectangle; null when
  // no pass is open.
  virtual HDC GetDrawingPort(Point origin, Size size) = 0;
  virtual void StartTimer(UINT_PTR id, UINT milliseconds) = 0;
  virtual void StopTimer(UINT_PTR id) = 0;
  // The control that receives key codes (or none); the window takes the
  // focus.
  virtual void SetKeyFocus(Control* control) = 0;
};

}  // namespace smpte_console
