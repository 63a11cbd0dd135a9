// Dialog boxes and the standard controls they hold: dialog templates (the
// program's dialog resources, registered by resource ID), the dialog
// manager (creation from a template in dialog units, the modal loop,
// keyboard navigation) and the button, static, edit and drop-down list
// controls. Controls paint themselves through the GDI+ layer and tell their
// dialog of changes by WM_COMMAND, as on the platform.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/icons.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/commctrl.h"
#include "platform/ui/window.h"

#define WM_SETFONT 0x0030
#define WM_QUERYDRAGICON 0x0037
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_INITDIALOG 0x0110
#define ICON_SMALL 0
#define ICON_BIG 1

#ifndef WS_TABSTOP
#define WS_TABSTOP 0x00010000L
#endif
#ifndef WS_GROUP
#define WS_GROUP 0x00020000L
#endif

// Dialog styles.
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CENTER 0x0800L

// Buttons.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BM_CLICK 0x00F5
#define BN_CLICKED 0
// Check boxes: BS_CHECKBOX leaves its state to the program, BS_AUTOCHECKBOX
// turns it over on each click before it tells the dialog.
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_TYPEMASK 0x0000000FL
// Radio buttons: an automatic one is checked on its click and clears the
// others of its group (from a control with WS_GROUP to the next).
#define BS_RADIOBUTTON 0x00000004L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_MULTILINE 0x00002000L
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#ifndef WS_DISABLED
#define WS_DISABLED 0x08000000L
#endif
#ifndef WM_ENABLE
#define WM_ENABLE 0x000A
#endif

// Statics.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BITMAP 0x0000000EL
#define SS_NOPREFIX 0x00000080L
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_TYPEMASK 0x0000001FL

// Edits.
#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NUMBER 0x2000L
#define EN_CHANGE 0x0300

// Drop-down lists.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_SORT 0x0100L
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDSTATE 0x0157
#define CBN_SELCHANGE 1

// Tab controls: a row of tabs drawn along the top; a click on one selects
// it and tells the parent by WM_NOTIFY (TCN_SELCHANGING, then
// TCN_SELCHANGE). TCM_SETCURSEL selects without telling.
#define WC_TABCONTROLW u"SysTabControl32"
#define TCIF_TEXT 0x0001
#define TCIF_PARAM 0x0008
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCN_FIRST (0U - 550U)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

struct TCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
typedef TCITEMW* LPTCITEMW;

#define WC_BUTTONW u"Button"
#define WC_STATICW u"Static"
#define WC_EDITW u"Edit"
#define WC_COMBOBOXW u"ComboBox"

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// A dialog resource: the caption, the size and every control's place in
// dialog units of the template's font, which also draws the texts.
struct DialogItemTemplate {
  int id;
  const char16_t* className;  // WC_BUTTONW, WC_STATICW, WC_EDITW, WC_COMBOBOXW
  const char16_t* text;
  DWORD style;                // WS_CHILD | WS_VISIBLE are added
  short x, y, cx, cy;
};

struct DialogTemplate {
  WORD resourceID;
  const char16_t* caption;
  DWORD style;
  short cx, cy;
  const char16_t* faceName;
  WORD pointSize;
  std::vector<DialogItemTemplate> items;
  // The window class the dialog is made of: the system dialog class
  // ("#32770") when null, else a program's own class (a copy of it); a
  // class not registered makes the dialog fail.
  const char16_t* windowClass = nullptr;
};

namespace platform::mfc {
// Adds (or replaces) the dialog resource of its ID for the whole machine.
void RegisterDialogTemplate(const DialogTemplate& dialog);
const DialogTemplate* FindDialogTemplate(WORD resourceID);

// Test support: called once with every modal dialog as soon as it is shown,
// from inside its modal loop (so clicks and keys given there reach it). A
// dialog still open when the hook returns is cancelled, so a script that
// forgets to close one does not hang. Null removes the hook.
using ModalDialogHook = std::function<void(HWND dialog, WORD resourceID)>;
void SetModalDialogHook(ModalDialogHook hook);

// What a dialog's program sees of each message for it and its controls
// before any dialog handling (its PreTranslateMessage): true consumes the
// message. The modal loop offers every message; key messages dispatched by
// any other loop are offered when they reach the window. A dialog's filter
// comes before those of the dialogs that hold it.
using PreTranslateFilter = std::function<bool(MSG* msg)>;
void SetPreTranslateFilter(HWND dialog, PreTranslateFilter filter);
}  // namespace platform::mfc

// The modal dialog of a registered template: creates it, sends
// WM_INITDIALOG with `param`, runs its loop until EndDialog and answers the
// value given there; -1 when the template is unknown.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// A modeless dialog of a registered template. A template with WS_CHILD is
// a page inside `parent` (at 0, 0 of its client area, no caption, shown
// only when the template says WS_VISIBLE); any other is a top-level window
// owned by it. Null when the template is unknown. DestroyWindow ends it.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
// Tab and Shift+Tab move the focus between the controls that carry
// WS_TABSTOP, Return clicks the default button (IDOK when none), Escape
// sends IDCANCEL. TRUE when the message was the dialog's.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
// Dialog units of the dialog's font to pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);

HWND GetDlgItem(HWND dialog, int id);
// A disabled window takes no mouse or keyboard input; WM_ENABLE tells it of
// a change.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears every other button from `first` to `last`.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity);
