// Common controls: the tooltip control ("tooltips_class32") with the
// messages the framework sends it, and the notification header that
// controls send their parent in WM_NOTIFY.
#pragma once

#include "platform/ui/ui_types.h"

#define TOOLTIPS_CLASSW u"tooltips_class32"

#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02

#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080

#define WM_USER 0x0400
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_GETTOOLCOUNT (WM_USER + 13)

#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<LONG_PTR>(-1)))

#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
typedef NMHDR* LPNMHDR;

// The tool record; the control takes any cbSize that covers the fields up
// to and including lpszText.
struct TTTOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
typedef TTTOOLINFOW* LPTTTOOLINFOW;

struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
typedef NMTTDISPINFOW* LPNMTTDISPINFOW;

namespace platform::ui {

// What a tooltip control shows (for checks and for the screen).
struct TooltipState {
  bool active = false;
  int maxWidth = -1;
  int tools = 0;
  int relayed = 0;       // TTM_RELAYEVENT messages received
  UINT lastRelayed = 0;  // the message of the last relayed record
  int activations = 0;   // TTM_ACTIVATE with TRUE
};
// The state of a tooltip control; false for a window that is none.
bool GetTooltipState(HWND tooltip, TooltipState* state);
// Asks the control's tool owner for the text now (TTN_GETDISPINFOW) and
// answers it; the text the tooltip would show when it pops up.
bool QueryTooltipText(HWND tooltip, char16_t* buffer, int capacity);

}  // namespace platform::ui
