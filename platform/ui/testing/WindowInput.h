// Test support: user input synthesised on a top-level window as the window
// system would deliver it. Every gesture is a real Qt event sent to the
// window's Qt window, at content (client) coordinates: the helper adds the
// menu bar itself. The modifier keys are held in the keyboard state for the
// gesture, so code that reads them (GetKeyState, the framework's
// GetModifierKeys) sees them, and the queued messages are dispatched before
// the call returns. While a view hides the cursor the framework turns the
// moves into relative drags by itself, so MoveBy gives a knob its (dx, dy).
//
//   platform::ui::testing::WindowInput input(hwnd);
//   input.Press(30, 40, kShift);  input.MoveTo(30, 60);  input.Release();
//   input.DoubleClick(30, 40);    input.Wheel(30, 40, -1);  input.Key(Qt::Key_Left);
#pragma once

#include "platform/ui/ui_types.h"

namespace platform::ui::testing {

// Modifier keys of a gesture, ORed.
enum InputModifiers : unsigned {
  kNoModifiers = 0,
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
};

class WindowInput {
 public:
  // A shown top-level window (a framework Window's GetNativeWindow()).
  explicit WindowInput(HWND topLevel);

  void Press(int x, int y, unsigned modifiers = kNoModifiers);
  // A move with the left button down (a drag) or up (a hover).
  void MoveTo(int x, int y, unsigned modifiers = kNoModifiers);
  void MoveBy(int dx, int dy, unsigned modifiers = kNoModifiers);
  void Release(unsigned modifiers = kNoModifiers);
  // Press, release, then the window system's double click and release.
  void DoubleClick(int x, int y, unsigned modifiers = kNoModifiers);
  // Press at one point, drag to the other in `steps` moves, release.
  void Drag(int fromX, int fromY, int toX, int toY, int steps = 4, unsigned modifiers = kNoModifiers);
  void Click(int x, int y, unsigned modifiers = kNoModifiers);
  // Wheel notches (positive away from the user) at the point.
  void Wheel(int x, int y, int notches, unsigned modifiers = kNoModifiers);
  // A key press and release; `qtKey` is a Qt::Key, `text` what it types.
  void Key(int qtKey, const char16_t* text = nullptr, unsigned modifiers = kNoModifiers);
  // A key pressed and held, or released (a modifier key held over other
  // keys: KeyDown(Qt::Key_Control), Key(Qt::Key_F5, nullptr, kCtrl),
  // KeyUp(Qt::Key_Control)). `keypad` marks a key of the numeric keypad.
  void KeyDown(int qtKey, unsigned modifiers = kNoModifiers, bool keypad = false);
  void KeyUp(int qtKey, unsigned modifiers = kNoModifiers, bool keypad = false);

  // Delivers what is queued for the UI thread (paints included).
  static void Pump();

  int X() const { return fX; }
  int Y() const { return fY; }

 private:
  void Mouse(int type, int x, int y, bool buttonDown, unsigned modifiers);

  HWND fWindow;
  int fX = 0;
  int fY = 0;
  bool fDown = false;
};

}  // namespace platform::ui::testing
