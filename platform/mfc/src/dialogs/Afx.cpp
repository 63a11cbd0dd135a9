// The class library's application, dialog and data-exchange classes on the
// dialog manager.
#include <cstdint>
#include <string>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/src/dialogs/DialogPainter.h"
#include "platform/ui/messages.h"
#include "platform/win32/processes.h"

namespace {

CWinApp* gApp = nullptr;

// Thrown by a failed exchange; UpdateData takes it.
struct ExchangeFailed {};

std::u16string Digits(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// The edit's text as a whole integer (blanks around it allowed).
bool ParseInteger(const std::u16string& text, long long* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long v = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
    v = v * 10 + (text[i] - u'0');
    if (v > 0xFFFFFFFFll) return false;
  }
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (digits == 0 || i != text.size()) return false;
  *value = negative ? -v : v;
  return true;
}

}  // namespace

std::u16string CWnd::GetWindowText() const { return platform::mfc::dialogs::WindowText(m_hWnd); }

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::ScreenToClient(LPRECT rect) const {
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

std::u16string CComboBox::GetLBText(int item) const {
  const LRESULT length = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(item));
  if (length < 0) return std::u16string();
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// ---------------------------------------------------------------- data exchange

HWND CDataExchange::PrepareCtrl(int id) {
  m_idLastControl = id;
  m_bEditLastControl = FALSE;
  return m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  // The control that held the refused value takes the focus again.
  if (m_pDlgWnd && m_idLastControl)
    if (HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl)) SetFocus(control);
  throw ExchangeFailed{};
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (!control.m_hWnd) control.m_hWnd = dx->PrepareCtrl(id);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND box = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = static_cast<int>(SendMessageW(box, BM_GETCHECK, 0, 0));
  else SendMessageW(box, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_CBString(CDataExchange* dx, int id, std::u16string& value) {
  CComboBox combo;
  combo.m_hWnd = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    const int selection = combo.GetCurSel();
    value = selection >= 0 ? combo.GetLBText(selection) : std::u16string();
    return;
  }
  int found = CB_ERR;
  for (int i = 0; i < combo.GetCount() && found == CB_ERR; ++i)
    if (combo.GetLBText(i) == value) found = i;
  combo.SetCurSel(found);
}

namespace {

template <typename T>
void ExchangeInteger(CDataExchange* dx, int id, T& value, long long lowest, long long highest) {
  HWND edit = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    SetWindowTextW(edit, Digits(static_cast<long long>(value)).c_str());
    return;
  }
  long long parsed = 0;
  if (!ParseInteger(platform::mfc::dialogs::WindowText(edit), &parsed) || parsed < lowest || parsed > highest) {
    AfxMessageBox(u"Please enter an integer.", MB_ICONEXCLAMATION);
    dx->Fail();
  }
  value = static_cast<T>(parsed);
}

void RangeMessage(CDataExchange* dx, long long minValue, long long maxValue) {
  AfxMessageBox(u"Please enter an integer between " + Digits(minValue) + u" and " + Digits(maxValue) + u".",
                MB_ICONEXCLAMATION);
  dx->Fail();
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) { ExchangeInteger(dx, id, value, INT32_MIN, INT32_MAX); }

void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeInteger(dx, id, value, 0, UINT32_MAX); }

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) RangeMessage(dx, minValue, maxValue);
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
  if (dx->m_bSaveAndValidate && (value < minValue || value > maxValue)) RangeMessage(dx, minValue, maxValue);
}

int AfxMessageBox(const std::u16string& text, UINT type) {
  HWND owner = gApp && gApp->m_pMainWnd ? gApp->m_pMainWnd->m_hWnd : nullptr;
  const std::u16string caption = gApp ? gApp->m_pszAppName : std::u16string();
  return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

// ---------------------------------------------------------------- dialogs

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  const INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(m_nIDTemplate), owner, &CDialog::DialogProc,
                                         reinterpret_cast<LPARAM>(this));
  m_hWnd = nullptr;
  return result;
}

CDialog::~CDialog() {
  if (fModeless) DestroyWindow();
}

BOOL CDialog::Create(UINT templateID, CWnd* parent) {
  m_nIDTemplate = templateID;
  if (parent) m_pParentWnd = parent;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  fModeless = true;
  HWND hwnd = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(templateID), owner, &CDialog::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
  if (!hwnd) fModeless = false;
  return hwnd ? TRUE : FALSE;
}

BOOL CDialog::DestroyWindow() {
  HWND hwnd = m_hWnd;
  if (!hwnd || !IsWindow(hwnd)) return FALSE;
  // No more messages reach this object once it is going.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  m_hWnd = nullptr;
  return ::DestroyWindow(hwnd);
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const ExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    dialog->m_hWnd = hwnd;
    platform::mfc::SetPreTranslateFilter(hwnd, [dialog](MSG* msg) { return dialog->PreTranslateMessage(msg) != FALSE; });
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!dialog) return FALSE;
  switch (message) {
    case WM_COMMAND: return dialog->OnCommand(wParam, lParam);
    case WM_TIMER:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
    case WM_CLOSE: {
      // A handler may run a loop of its own (a menu, a message box) that
      // brings further messages: each keeps its own answer.
      const bool outer = dialog->fPassOn;
      dialog->fPassOn = false;
      const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const UINT keys = static_cast<UINT>(wParam);
      switch (message) {
        case WM_TIMER: dialog->OnTimer(static_cast<UINT_PTR>(wParam)); break;
        case WM_LBUTTONDOWN: dialog->OnLButtonDown(keys, point); break;
        case WM_LBUTTONUP: dialog->OnLButtonUp(keys, point); break;
        case WM_MOUSEMOVE: dialog->OnMouseMove(keys, point); break;
        case WM_LBUTTONDBLCLK: dialog->OnLButtonDblClk(keys, point); break;
        default: dialog->OnClose(); break;
      }
      const bool passOn = dialog->fPassOn;
      dialog->fPassOn = outer;
      return passOn ? FALSE : TRUE;
    }
    case WM_NOTIFY: {
      LRESULT result = 0;
      const BOOL handled = dialog->OnNotify(wParam, lParam, &result);
      return handled;
    }
    case WM_SHOWWINDOW: dialog->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return FALSE;
    case WM_PAINT: return dialog->OnPaint();
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(dialog->OnCtlColor(reinterpret_cast<HDC>(wParam),
                                                          reinterpret_cast<HWND>(lParam), message - WM_CTLCOLORMSGBOX));
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(dialog->OnQueryDragIcon());
    default: return FALSE;
  }
}

// ---------------------------------------------------------------- the application

CWinApp::CWinApp(const char16_t* appName) : m_pszAppName(appName ? appName : u"") { gApp = this; }

CWinApp::~CWinApp() {
  if (gApp == this) gApp = nullptr;
}

int CWinApp::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return ExitInstance();
}

CWinApp* AfxGetApp() { return gApp; }

int AfxWinMain(CWinApp& app) {
  // The arguments after the program's name (quoted or plain) and the spaces
  // after it.
  const std::u16string line = GetCommandLineW();
  size_t i = 0;
  if (i < line.size() && line[i] == u'"') {
    const size_t close = line.find(u'"', 1);
    i = close == std::u16string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != u' ' && line[i] != u'\t') ++i;
  }
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  app.m_lpCmdLine = line.substr(i);
  if (!app.InitInstance()) return app.ExitInstance();
  return app.Run();
}
