// The narrow (ANSI) entry points of the window and dialog layer, for the
// programs that are ANSI throughout. Every text crosses in the machine's
// ANSI code page (CP_ACP) and the wide call does the work; integer
// resource and atom names pass unchanged. Messages that carry text
// (WM_SETTEXT, WM_GETTEXT, CB_ADDSTRING, CB_INSERTSTRING, CB_GETLBTEXT,
// CB_GETLBTEXTLEN) are converted by SendMessageA; all others pass as they
// are.
#pragma once

#include <string>

#include "platform/mfc/dialogs.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/window.h"

#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif
#define CB_INSERTSTRING 0x014A

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of display text and patterns, each ended by a zero, the list by two
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;
#define OPENFILENAME_SIZE_VERSION_400A offsetof(OPENFILENAMEA, pvReserved)

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// Narrow bytes stored, terminator excluded; the text is cut to the buffer.
int GetWindowTextA(HWND hwnd, LPSTR buffer, int capacity);
int GetClassNameA(HWND hwnd, LPSTR buffer, int capacity);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// The chosen path comes back narrow in lpstrFile; a path that does not fit
// fails with FNERR_BUFFERTOOSMALL. A default extension is added to a chosen
// name that has none.
BOOL GetOpenFileNameA(LPOPENFILENAMEA record);
BOOL GetSaveFileNameA(LPOPENFILENAMEA record);

// String tables of a program's resources: LoadString answers the units
// (bytes) copied, terminator excluded, cut to the buffer; 0 for an id the
// table lacks. A capacity of 0 on the wide call stores a read-only pointer
// to the text in the buffer and answers its length, as on Windows.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity);

// Points from the client area of `from` to that of `to`; a null window is
// the screen. Answers the horizontal offset in the low word and the
// vertical in the high word, as Windows does.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

namespace platform::mfc {
// Adds (or replaces) string `id` of the program's table; the instance is
// ignored: a program has one table.
void RegisterString(UINT id, std::u16string text);
}  // namespace platform::mfc
