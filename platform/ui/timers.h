// Timers of the message queue. A timer belongs to the thread of its window,
// or, for a null window, to the calling thread; when due it makes that
// thread's fetch return WM_TIMER (wParam the timer ID, lParam the TIMERPROC)
// once per expiry, after posted messages. Times follow the machine clock.
#pragma once

#include "platform/ui/ui_types.h"

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

// A null window: the ID is chosen by the system (the argument is ignored)
// and returned; 0 on failure. A window: the ID is the caller's, an existing
// timer of that window and ID is replaced. Elapses below 10 ms become 10 ms.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
