// Where a window system joins the window layer. The queue and timers work
// without one; a window system (for example an on-screen backend) attaches
// here to wait for its own events while a thread's queue is idle, to be
// woken when the queue gets work, to feed its input in as messages, and to
// show pop-up menus and message boxes. Tests use the same hooks to script
// choices.
#pragma once

#include <functional>

#include "platform/ui/ui_types.h"
#include "platform/win32/clock.h"

struct CREATESTRUCTW;

namespace platform {
class DispatcherObject;
}

namespace platform::ui {

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The calling thread's queue is empty: wait for window-system events, the
  // queue's wake event or the deadline (kNever: no limit), whichever comes
  // first. Events that become messages are fed in with PostInputMessage.
  virtual void WaitForWork(DispatcherObject* queueEvent, Ticks deadline) = 0;
  // The queue of the thread got work (a post, a send, a timer change); a
  // waiting WaitForWork of that thread must return. Called from any thread.
  virtual void Wake(DWORD threadId) = 0;
  // The window's menu bar changed.
  virtual void MenuBarChanged(HWND /*hwnd*/) {}
  // A window joined the window table (before its first message) or left it
  // (after its last).
  virtual void WindowCreated(HWND /*hwnd*/, const CREATESTRUCTW& /*create*/) {}
  // DestroyWindow is about to take the window and its descendants away.
  virtual void WindowDestroying(HWND /*hwnd*/) {}
  virtual void WindowDestroyed(HWND /*hwnd*/) {}
};

// Attach (or, with null, detach) the window system; not owned.
void SetWindowSystem(WindowSystem* system);
WindowSystem* GetWindowSystem();

// Appends an input message (keys, mouse, activation) to the queue of the
// window's thread, or of the calling thread for a null window; key messages
// update the key state when they are fetched. The time and point are taken
// from the record when they are set, else from the clock and cursor.
BOOL PostInputMessage(const MSG& msg);
// The cursor position that messages carry.
void SetCursorPosition(POINT point);
POINT CursorPosition();

// Chooses an item of a pop-up menu: answers the chosen item ID, 0 when the
// menu is dismissed. Without a handler every pop-up is dismissed.
using PopupMenuHandler = std::function<UINT(HMENU menu, UINT flags, int x, int y, HWND owner)>;
void SetPopupMenuHandler(PopupMenuHandler handler);

// Answers a message box: the button code. Without a handler the box is
// written to standard error and answered with its default button.
using MessageBoxHandler = std::function<int(HWND owner, const char16_t* text, const char16_t* caption, UINT type)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// SetForegroundWindow of another program's window: the request goes to
// that program as a message to the window, whose default handling
// (DefWindowProcW, on the window's own thread) calls the handler the window
// system set there. True when the request went out.
using ForegroundRequestHandler = void (*)(HWND hwnd);
void SetForegroundRequestHandler(ForegroundRequestHandler handler);
bool RequestForegroundOfOtherProgram(HWND hwnd);

// Whether the window may be closed from the window system (its close box,
// the system's close keys): false while the Close item of its system menu
// is greyed or disabled.
bool IsSystemCloseEnabled(HWND hwnd);

// Number of DrawMenuBar calls that reached a valid window (for checks).
int DrawMenuBarCount();

}  // namespace platform::ui
