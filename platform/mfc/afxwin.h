// The class library of the dialog programs, as far as they use it: the
// application object with InitInstance, windows and dialogs from dialog
// resources run modally, the drop-down list, data exchange between dialog
// members and controls (integers with their range check and the standard
// messages), timers and icons. Message maps are the virtual handlers below:
// a dialog overrides OnCommand for its controls' notifications.
#pragma once

#include <string>

#include "platform/mfc/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/timers.h"

#define ID_HELP 0xE146

// The kinds of control colouring (OnCtlColor).
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// The dialog's controls as the program's members see them.
class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageW(m_hWnd, message, wParam, lParam);
  }
  void SetWindowText(const std::u16string& text) { SetWindowTextW(m_hWnd, text.c_str()); }
  std::u16string GetWindowText() const;
  BOOL IsIconic() const;
  void GetClientRect(LPRECT rect) const;
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  // Every message of a dialog and its controls before any dialog handling;
  // TRUE consumes it.
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  BOOL ShowWindow(int command);
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowVisible() const;
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void GetWindowRect(LPRECT rect) const;
  void ScreenToClient(LPRECT rect) const;
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }

  // A window of a class registered with AfxRegisterWndClass whose messages,
  // from WM_NCCREATE to WM_NCDESTROY, reach this object's handlers below.
  // FALSE when the class is unknown or OnCreate answered -1.
  BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU menu, LPVOID param = nullptr);

  HWND m_hWnd = nullptr;

 protected:
  // The message map of a window made by CreateEx: each handler, then the
  // default handling where the handler leaves the answer to it.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // -1 refuses the creation.
  virtual int OnCreate(LPCREATESTRUCTW) { return 0; }
  virtual void OnDestroy() {}
  // WM_DEVICECHANGE: the event and its record (null for none).
  virtual BOOL OnDeviceChange(UINT, DWORD_PTR) { return TRUE; }
  // TRUE lets the session end.
  virtual BOOL OnQueryEndSession() { return TRUE; }
  virtual void OnTimer(UINT_PTR) {}
  // After the window's last message; a window that owns its object deletes
  // it here. m_hWnd is already null.
  virtual void PostNcDestroy() {}

 private:
  static LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  friend LPCWSTR AfxRegisterWndClass(UINT, HCURSOR, HBRUSH, HICON);
};

// A window class of the program with the class style, cursor, background
// and icon (null for none), named after them; the same name for the same
// four. Its windows are made by CWnd::CreateEx.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

class CButton : public CWnd {
 public:
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};

class CStatic : public CWnd {};

class CTabCtrl : public CWnd {
 public:
  // The new tab's index, -1 when it could not be added.
  int InsertItem(int item, const std::u16string& text, LPARAM param = 0) {
    TCITEMW entry{};
    entry.mask = TCIF_TEXT | TCIF_PARAM;
    entry.pszText = const_cast<LPWSTR>(text.c_str());
    entry.lParam = param;
    return static_cast<int>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&entry)));
  }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  int SetCurSel(int item) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(item))); }
  LPARAM GetItemData(int item) const {
    TCITEMW entry{};
    entry.mask = TCIF_PARAM;
    return SendMessage(TCM_GETITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&entry)) ? entry.lParam : 0;
  }
  BOOL GetItemRect(int item, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
  }
};

class CComboBox : public CWnd {
 public:
  int AddString(const std::u16string& text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int item) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(item))); }
  DWORD_PTR GetItemData(int item) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(item)));
  }
  int SetItemData(int item, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(data)));
  }
  std::u16string GetLBText(int item) const;
};

// One transfer between a dialog's members and its controls. A refused value
// reports its standard message and fails the whole exchange.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange: UpdateData answers FALSE.
  [[noreturn]] void Fail();

  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  int m_idLastControl = 0;
  BOOL m_bEditLastControl = FALSE;
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// A check box's state (BST_UNCHECKED, BST_CHECKED).
void DDX_Check(CDataExchange* dx, int id, int& value);
// A drop-down list's selected text; to the control it selects the first
// entry of that text (none when no entry has it).
void DDX_CBString(CDataExchange* dx, int id, std::u16string& value);
// Integers in edits: "Please enter an integer." for text that is none.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
// "Please enter an integer between <min> and <max>." outside the range.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);

// A message box of the running program, captioned with its name.
int AfxMessageBox(const std::u16string& text, UINT type = MB_OK);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateID, CWnd* parent = nullptr) : m_nIDTemplate(templateID), m_pParentWnd(parent) {}
  ~CDialog() override;

  // A modeless dialog of the template in `parent`: a child page when the
  // template has WS_CHILD. FALSE when the template is unknown.
  BOOL Create(UINT templateID, CWnd* parent = nullptr);
  BOOL DestroyWindow();

  // Runs the dialog until it ends; IDOK, IDCANCEL, or -1 when the
  // dialog resource is missing.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  // Controls to members (TRUE, with the checks) or members to controls.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

 protected:
  // The message map.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange*) {}
  // A control's notification or a command; IDOK and IDCANCEL reach OnOK
  // and OnCancel unless overridden. TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnTimer(UINT_PTR) {}
  // A control's WM_NOTIFY; TRUE when handled, with the answer in *result.
  virtual BOOL OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
  // Before the dialog is shown or hidden; the window's own handling follows.
  virtual void OnShowWindow(BOOL, UINT) {}
  // FALSE leaves the painting to the dialog.
  virtual BOOL OnPaint() { return FALSE; }
  // A control (or the dialog itself, CTLCOLOR_DLG) about to paint on the
  // device context: the brush of its background, null for the default
  // colours.
  virtual HBRUSH OnCtlColor(HDC, HWND, UINT) { return nullptr; }
  virtual HICON OnQueryDragIcon() { return nullptr; }
  // The left button and the mouse over the client area (key flags MK_*,
  // client point) and the close request. Each passes the message on to the
  // dialog's default handling unless it is overridden; an override calls
  // Default() for that.
  virtual void OnLButtonDown(UINT, POINT) { Default(); }
  virtual void OnLButtonUp(UINT, POINT) { Default(); }
  virtual void OnMouseMove(UINT, POINT) { Default(); }
  virtual void OnLButtonDblClk(UINT, POINT) { Default(); }
  // The default closes the dialog as Cancel does.
  virtual void OnClose() { Default(); }
  // Passes the message being handled on to the default window procedure
  // (the dialog's own handling) once the handler returns.
  LRESULT Default() {
    fPassOn = true;
    return 0;
  }

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  bool fModeless = false;

 private:
  bool fPassOn = false;
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

class CWinApp {
 public:
  explicit CWinApp(const char16_t* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // FALSE ends the program once it returns (a dialog program runs its
  // dialog in here).
  virtual BOOL InitInstance() { return TRUE; }
  // The program's arguments: its command line without the program's name
  // (set by AfxWinMain from GetCommandLineW).
  std::u16string m_lpCmdLine;
  virtual int ExitInstance() { return 0; }
  // The message loop of a program that keeps running after InitInstance.
  virtual int Run();
  HICON LoadIcon(UINT id) const { return LoadIconW(nullptr, MAKEINTRESOURCEW(id)); }
  // The standard Help command (ID_HELP): opens the program's help.
  virtual void OnHelp() {}

  CWnd* m_pMainWnd = nullptr;
  std::u16string m_pszAppName;
};

CWinApp* AfxGetApp();

// The program's start: InitInstance, the loop when it answered TRUE, then
// ExitInstance, whose value is the exit code.
int AfxWinMain(CWinApp& app);
