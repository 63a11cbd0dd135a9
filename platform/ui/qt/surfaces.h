// Windows on the screen: geometry, show state, focus and activation, mouse
// capture and leave tracking, painting (update regions, device contexts),
// GDI regions, the cursor and the attached displays. Top-level windows are
// real Qt windows whose client area shows a surface; child windows draw into
// their top-level window's surface. Everything also works with no screen at
// all (Qt's offscreen platform).
#pragma once

#include "platform/ui/ui_types.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(w) (static_cast<short>(HIWORD(w)))

#define WS_EX_CONTROLPARENT 0x00010000L

#define COLOR_APPWORKSPACE 12
#define COLOR_WINDOW 5
#define IDC_ARROW (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32512)))
#define IDC_WAIT (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32514)))

#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_CANCEL 0x80000000

#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define RGN_ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

#define ENUM_CURRENT_SETTINGS (static_cast<DWORD>(-1))
#define DISPLAY_DEVICE_ATTACHED_TO_DESKTOP 0x00000001
#define DISPLAY_DEVICE_PRIMARY_DEVICE 0x00000004
#define DM_POSITION 0x00000020
#define DM_PELSWIDTH 0x00080000
#define DM_PELSHEIGHT 0x00100000

#define OBJID_MENU (static_cast<LONG>(0xFFFFFFFD))
#define OBJ_REGION 8

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
typedef TRACKMOUSEEVENT* LPTRACKMOUSEEVENT;

struct MENUBARINFO {
  DWORD cbSize;
  RECT rcBar;
  HMENU hMenu;
  HWND hwndMenu;
  BOOL fBarFocused : 1;
  BOOL fFocused : 1;
};
typedef MENUBARINFO* PMENUBARINFO;

// A window's outer and client rectangles (screen coordinates), styles and
// frame borders.
struct WINDOWINFO {
  DWORD cbSize;
  RECT rcWindow;
  RECT rcClient;
  DWORD dwStyle;
  DWORD dwExStyle;
  DWORD dwWindowStatus;
  UINT cxWindowBorders;
  UINT cyWindowBorders;
  WORD atomWindowType;
  WORD wCreatorVersion;
};
typedef WINDOWINFO* PWINDOWINFO;

struct DISPLAY_DEVICEW {
  DWORD cb;
  WCHAR DeviceName[32];
  WCHAR DeviceString[128];
  DWORD StateFlags;
  WCHAR DeviceID[128];
  WCHAR DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEW) == 840, "DISPLAY_DEVICEW is an 840-byte record");
typedef DISPLAY_DEVICEW* PDISPLAY_DEVICEW;

struct POINTL {
  LONG x;
  LONG y;
};

// The display form of the mode record.
struct DEVMODEW {
  WCHAR dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  POINTL dmPosition;
  DWORD dmDisplayOrientation;
  DWORD dmDisplayFixedOutput;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is a 220-byte record");

// Geometry and show state. Top-level windows have screen coordinates,
// child windows their parent's client coordinates. A top-level window's
// client area lies below its menu bar; the frame itself belongs to the
// desktop and takes no room here.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
// The outer rectangle as GetWindowRect answers it, the client rectangle in
// screen coordinates and the styles; cbSize is set.
BOOL GetWindowInfo(HWND hwnd, PWINDOWINFO info);
// The desktop: GetWindowRect and GetClientRect of it answer the primary
// monitor's rectangle (SetMonitorsForTesting sets it for a test).
HWND GetDesktopWindow();
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
// The menu bar's rectangle in screen coordinates; it wraps onto further
// lines when the window is too narrow for its items.
BOOL GetMenuBarInfo(HWND hwnd, LONG object, LONG item, PMENUBARINFO info);

// Focus and activation.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
// Lets other programs bring their windows forward; every program of the
// machine may already (SetForegroundWindow asks the owning program), so it
// only checks its argument: ASFW_ANY or a process id.
#define ASFW_ANY (static_cast<DWORD>(-1))
BOOL AllowSetForegroundWindow(DWORD processId);
BOOL BringWindowToTop(HWND hwnd);

// Mouse capture, leave tracking and the cursor.
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
// The display counter: the cursor shows while it is 0 or more.
int ShowCursor(BOOL show);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// The program's cursor; answers the one before. The wait cursor shows over
// every window of the program while it is set.
HCURSOR SetCursor(HCURSOR cursor);
HBRUSH GetSysColorBrush(int index);

// Painting. Invalidated windows get WM_PAINT; BeginPaint validates.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// GDI regions. DeleteObject deletes them too.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, LPRECT rect);

// Displays, primary first.
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, PDISPLAY_DEVICEW displayDevice, DWORD flags);
BOOL EnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* devMode);

namespace platform::ui {

// Attaches the Qt window system to the window layer (once): from then on
// top-level windows appear on the screen (or the offscreen platform) and
// Qt's input reaches the queues as messages.
void EnsureQtWindowSystem();

// Replaces the monitors that the displays answer, in enumeration order,
// with the primary one at the index (tests). An empty list goes back to the
// real screens.
void SetMonitorsForTesting(const RECT* monitors, int count, int primaryIndex = 0);

// Renders the top-level window (its menu bar and client area as the screen
// shows them) to a PNG file. False when the window has no surface or the
// file cannot be written; the old file is then left as it was.
bool SaveWindowScreenshot(HWND hwnd, const char* pngPath);
// When the environment names a file in ZARN_SCREENSHOT, writes the window's
// screenshot there; answers whether one was written.
bool SaveScreenshotIfRequested(HWND hwnd);

// Writes, now, the screenshots ZARN_SCREENSHOT asks for: every shown
// top-level window whose pixels changed since its last one. The window
// system does this by itself whenever the UI thread goes idle.
void WritePendingScreenshots();

// Whether the cursor shows (the display counter is 0 or more).
bool IsCursorShown();

}  // namespace platform::ui
