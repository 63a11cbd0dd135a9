// The keyboard: virtual-key codes, key state, the character layout (US
// English) and accelerator tables.
#pragma once

#include "platform/ui/ui_types.h"

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// Accelerator flags.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// One accelerator: flags, key (a virtual key with FVIRTKEY, else a
// character) and the command ID sent with WM_COMMAND.
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
static_assert(sizeof(ACCEL) == 6, "ACCEL is a 6-byte record");
typedef ACCEL* LPACCEL;

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// With a null destination: the number of entries.
int CopyAcceleratorTableW(HACCEL table, LPACCEL destination, int count);
// A key-down (or, for character entries, WM_CHAR) message that matches an
// entry, with exactly its Ctrl, Alt and Shift state, sends WM_COMMAND
// (low word the command, high word 1) to the window and answers TRUE.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg);

// Low byte: the virtual key of the character on the US layout; high byte:
// 1 Shift, 2 Ctrl, 4 Alt. -1 when no key gives the character.
SHORT VkKeyScanW(WCHAR ch);
// High bit: the key is down; low bit: toggled (Caps Lock and the like).
SHORT GetKeyState(int virtualKey);

// Scan codes: the PC keyboard's (set 1) code of a virtual key. Key messages
// carry it in lParam bits 16-23 and the extended-key flag in bit 24.
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VK_TO_VSC_EX 4
// MAPVK_VK_TO_VSC: the scan code (0 when the key has none);
// MAPVK_VK_TO_VSC_EX: the same with 0xE000 added for an extended key.
UINT MapVirtualKeyW(UINT code, UINT mapType);
// The key's name by the scan code and extended flag of a key message's
// lParam ("F5", "Ctrl", "Right Ctrl", "Num 5"): its length, 0 (and an empty
// buffer) when the key has no name.
int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size);
SHORT GetAsyncKeyState(int virtualKey);
BOOL GetKeyboardState(PBYTE state);

namespace platform::ui {
// The key state follows the key messages that threads fetch; a window system
// or a test sets it directly. The left/right variants set the generic key.
void SetKeyDown(int virtualKey, bool down);
void SetKeyToggled(int virtualKey, bool toggled);
void ResetKeyboardState();
}  // namespace platform::ui
