// Synthesised input: SendInput puts keyboard events into the input stream
// as if typed. Without an X server each event reaches the window that has
// the keyboard focus as WM_KEYDOWN or WM_KEYUP (WM_SYSKEY* while Alt is
// down without Ctrl), and the key state follows at once. Under an X server
// (DISPLAY set) the events are real key events of that server, made through
// its XTest extension (virtual key, then keysym, then the server's keycode),
// so whichever X client has the focus receives them. Every keyboard record
// taken is also kept in a log for tests. Implemented by the window system
// library (platform_ui_qt).
#pragma once

#include <vector>

#include "platform/ui/ui_types.h"

#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define INPUT_HARDWARE 2

#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_UNICODE 0x0004
#define KEYEVENTF_SCANCODE 0x0008

struct KEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};

struct MOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};

struct HARDWAREINPUT {
  DWORD uMsg;
  WORD wParamL;
  WORD wParamH;
};

struct INPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
};
static_assert(sizeof(INPUT) == 40, "INPUT as the 64-bit system lays it out");
typedef INPUT* LPINPUT;

// The number of events inserted (keyboard records; others are not taken);
// 0 with ERROR_INVALID_PARAMETER when `size` is not sizeof(INPUT) or the
// records are missing.
UINT SendInput(UINT count, LPINPUT inputs, int size);

namespace platform::ui {
// The keyboard records SendInput took, in order, and forgetting them.
std::vector<KEYBDINPUT> SentKeyboardInput();
void ClearSentKeyboardInput();
// The X keysym a virtual key is sent as (0 for none).
unsigned long KeysymOfVirtualKey(WORD virtualKey);
}  // namespace platform::ui
