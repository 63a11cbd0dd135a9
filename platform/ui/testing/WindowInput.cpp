#include "platform/ui/testing/WindowInput.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>

#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/surfaces.h"

namespace platform::ui::testing {

namespace {

Qt::KeyboardModifiers QtModifiers(unsigned m) {
  Qt::KeyboardModifiers q = Qt::NoModifier;
  if (m & kShift) q |= Qt::ShiftModifier;
  if (m & kCtrl) q |= Qt::ControlModifier;
  if (m & kAlt) q |= Qt::AltModifier;
  return q;
}

// Holds the modifier keys down in the keyboard state while it lives.
class HeldModifiers {
 public:
  explicit HeldModifiers(unsigned m) : fModifiers(m) { Set(true); }
  ~HeldModifiers() { Set(false); }
  HeldModifiers(const HeldModifiers&) = delete;
  HeldModifiers& operator=(const HeldModifiers&) = delete;

 private:
  void Set(bool down) {
    if (fModifiers & kShift) SetKeyDown(VK_SHIFT, down);
    if (fModifiers & kCtrl) SetKeyDown(VK_CONTROL, down);
    if (fModifiers & kAlt) SetKeyDown(VK_MENU, down);
  }
  unsigned fModifiers;
};

// The Qt window's own coordinates of a content point: its distance from the
// window's outer top-left (the menu bar lies above the client area).
QPointF WindowPoint(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  return QPointF(p.x - outer.left, p.y - outer.top);
}

}  // namespace

WindowInput::WindowInput(HWND topLevel) : fWindow(topLevel) {}

void WindowInput::Pump() {
  QCoreApplication::processEvents();
  MSG msg;
  // As a program's run loop: key downs become characters.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void WindowInput::Mouse(int type, int x, int y, bool buttonDown, unsigned modifiers) {
  QWindow* native = qt::NativeWindowOf(fWindow);
  if (!native) return;
  HeldModifiers held(modifiers);
  QPointF local = WindowPoint(fWindow, x, y);
  QPointF global = native->mapToGlobal(local);
  Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  Qt::MouseButtons buttons = buttonDown ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton);
  QMouseEvent event(static_cast<QEvent::Type>(type), local, global, button, buttons, QtModifiers(modifiers));
  QCoreApplication::sendEvent(native, &event);
  fX = x;
  fY = y;
  Pump();
}

void WindowInput::Press(int x, int y, unsigned modifiers) {
  fDown = true;
  Mouse(QEvent::MouseButtonPress, x, y, true, modifiers);
}

void WindowInput::MoveTo(int x, int y, unsigned modifiers) { Mouse(QEvent::MouseMove, x, y, fDown, modifiers); }

void WindowInput::MoveBy(int dx, int dy, unsigned modifiers) { MoveTo(fX + dx, fY + dy, modifiers); }

void WindowInput::Release(unsigned modifiers) {
  fDown = false;
  Mouse(QEvent::MouseButtonRelease, fX, fY, false, modifiers);
}

void WindowInput::Click(int x, int y, unsigned modifiers) {
  Press(x, y, modifiers);
  Release(modifiers);
}

void WindowInput::DoubleClick(int x, int y, unsigned modifiers) {
  Click(x, y, modifiers);
  fDown = true;
  Mouse(QEvent::MouseButtonDblClick, x, y, true, modifiers);
  Release(modifiers);
}

void WindowInput::Drag(int fromX, int fromY, int toX, int toY, int steps, unsigned modifiers) {
  if (steps < 1) steps = 1;
  Press(fromX, fromY, modifiers);
  for (int i = 1; i <= steps; ++i)
    MoveTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, modifiers);
  Release(modifiers);
}

void WindowInput::Wheel(int x, int y, int notches, unsigned modifiers) {
  QWindow* native = qt::NativeWindowOf(fWindow);
  if (!native) return;
  HeldModifiers held(modifiers);
  QPointF local = WindowPoint(fWindow, x, y);
  QWheelEvent event(local, native->mapToGlobal(local), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                    QtModifiers(modifiers), Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(native, &event);
  Pump();
}

void WindowInput::Key(int qtKey, const char16_t* text, unsigned modifiers) {
  QWindow* native = qt::NativeWindowOf(fWindow);
  if (!native) return;
  HeldModifiers held(modifiers);
  QString typed = text ? QString::fromUtf16(text) : QString();
  QKeyEvent press(QEvent::KeyPress, qtKey, QtModifiers(modifiers), typed);
  QCoreApplication::sendEvent(native, &press);
  Pump();
  QKeyEvent release(QEvent::KeyRelease, qtKey, QtModifiers(modifiers), typed);
  QCoreApplication::sendEvent(native, &release);
  Pump();
}

void WindowInput::KeyDown(int qtKey, unsigned modifiers, bool keypad) {
  QWindow* native = qt::NativeWindowOf(fWindow);
  if (!native) return;
  HeldModifiers held(modifiers);
  Qt::KeyboardModifiers mods = QtModifiers(modifiers);
  if (keypad) mods |= Qt::KeypadModifier;
  QKeyEvent press(QEvent::KeyPress, qtKey, mods);
  QCoreApplication::sendEvent(native, &press);
  Pump();
}

void WindowInput::KeyUp(int qtKey, unsigned modifiers, bool keypad) {
  QWindow* native = qt::NativeWindowOf(fWindow);
  if (!native) return;
  HeldModifiers held(modifiers);
  Qt::KeyboardModifiers mods = QtModifiers(modifiers);
  if (keypad) mods |= Qt::KeypadModifier;
  QKeyEvent release(QEvent::KeyRelease, qtKey, mods);
  QCoreApplication::sendEvent(native, &release);
  Pump();
}

}  // namespace platform::ui::testing
