#include "consoles/smpte-console/MainDeviceDlg.h"

#include "platform/ui/icons.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace smpte_console {

MainDeviceDlg::MainDeviceDlg(UINT templateId) : CDialog(templateId) {
  fIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(kIconId));
}

MainDeviceDlg::~MainDeviceDlg() = default;

BOOL MainDeviceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AdoptWindow(m_hWnd);
  RECT window{}, client{};
  ::GetWindowRect(m_hWnd, &window);
  ::GetClientRect(m_hWnd, &client);
  fFrameHeightExtra = (window.bottom - window.top) - (client.bottom - client.top);
  fFrameWidthExtra = (window.right - window.left) - (client.right - client.left);
  SetIcon(fIcon, TRUE);
  SetIcon(fIcon, FALSE);
  try {
    OnCreateConsole();
  } catch (...) {
    // The box is shown once, then the dialog ends.
    ReportCreationFailure();
    DestroyConsole();
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return TRUE;
}

void MainDeviceDlg::OnCreateConsole() {
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, fFrameWidthExtra + kClientWidth, fFrameHeightExtra + kClientHeight,
                 SWP_NOZORDER);
}

void MainDeviceDlg::MoveWindowTo(Point point) {
  int h = PointH(point);
  int v = PointV(point);
  if (h < 0 || v < 0) h = v = 0;
  ::SetWindowPos(m_hWnd, nullptr, h, v, fFrameWidthExtra + kClientWidth, fFrameHeightExtra + kClientHeight,
                 SWP_NOZORDER);
}

BOOL MainDeviceDlg::OnPaint() {
  Paint();
  return TRUE;
}

void MainDeviceDlg::OnTimer(UINT_PTR id) {
  if (!Timer(id)) Default();
}

void MainDeviceDlg::Route(UINT message, UINT keys, POINT point) {
  Mouse(message, keys, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  Default();
}

void MainDeviceDlg::OnLButtonDown(UINT keys, POINT point) { Route(WM_LBUTTONDOWN, keys, point); }
void MainDeviceDlg::OnLButtonUp(UINT keys, POINT point) { Route(WM_LBUTTONUP, keys, point); }
void MainDeviceDlg::OnMouseMove(UINT keys, POINT point) { Route(WM_MOUSEMOVE, keys, point); }
void MainDeviceDlg::OnLButtonDblClk(UINT keys, POINT point) { Route(WM_LBUTTONDBLCLK, keys, point); }

void MainDeviceDlg::OnClose() {
  KillTimer(IdleTimerId());
  DestroyConsole();
  Default();
}

BOOL MainDeviceDlg::PreTranslateMessage(MSG* msg) {
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (Key(msg->message, msg->wParam)) return TRUE;
      break;
    default: break;
  }
  return CDialog::PreTranslateMessage(msg);
}

}  // namespace smpte_console
