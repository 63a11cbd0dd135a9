#include "consoles/smpte-console/MainDeviceWindow.h"

#include <exception>

#include "consoles/smpte-console/Control.h"
#include "consoles/smpte-console/DrawingError.h"
#include "consoles/smpte-console/PrimaryDC.h"
#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/win32/unicode.h"

namespace smpte_console {
namespace {

constexpr const char16_t* kClassName = u"ZarnControlTreeWindow";

}  // namespace

MainDeviceWindow::MainDeviceWindow(const char16_t* title, int clientWidth, int clientHeight) {
  platform::ui::EnsureQtWindowSystem();
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &MainDeviceWindow::Procedure;
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  fWindow = CreateWindowExW(0, kClassName, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                            clientWidth, clientHeight, nullptr, nullptr, nullptr, this);
  fOwnsWindow = true;
  // The frame belongs to the desktop: the client takes the whole window.
  RECT client{};
  GetClientRect(fWindow, &client);
  if (client.right != clientWidth || client.bottom != clientHeight)
    SetWindowPos(fWindow, nullptr, 0, 0, 2 * clientWidth - client.right, 2 * clientHeight - client.bottom,
                 SWP_NOZORDER);
}

MainDeviceWindow::MainDeviceWindow() { platform::ui::EnsureQtWindowSystem(); }

MainDeviceWindow::~MainDeviceWindow() {
  fPass.reset();
  if (fRoot) fRoot->SetHost(nullptr);
  if (fWindow && IsWindow(fWindow)) KillTimer(fWindow, IdleTimerId());
  if (fOwnsWindow && IsWindow(fWindow)) {
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
    DestroyWindow(fWindow);
  }
}

void MainDeviceWindow::SetRoot(Control* root) {
  if (fRoot) {
    KillTimer(fWindow, IdleTimerId());
    fRoot->SetHost(nullptr);
  }
  fRoot = root;
  fMouseControl = nullptr;
  fKeyFocus = nullptr;
  if (!root) return;
  root->SetHost(this);
  SetTimer(fWindow, IdleTimerId(), kIdleMilliseconds, nullptr);
}

void MainDeviceWindow::Show() {
  ShowWindow(fWindow, SW_SHOW);
  UpdateWindow(fWindow);
}

int MainDeviceWindow::TranslateKey(UINT virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE: return 1;
    case VK_RETURN: return 2;
    case VK_TAB: return 4;
    case VK_UP: return 5;
    case VK_DOWN: return 6;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: return 45;
    case VK_DECIMAL:
    case VK_OEM_PERIOD: return 46;
    default: break;
  }
  if (virtualKey >= '0' && virtualKey <= '9') return static_cast<int>(virtualKey);
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) return static_cast<int>('0' + virtualKey - VK_NUMPAD0);
  return 0;
}

Point MainDeviceWindow::GetScreenOrigin() {
  POINT p{0, 0};
  ClientToScreen(fWindow, &p);
  return MakePoint(p.x, p.y);
}

void MainDeviceWindow::SetCursorPosition(Point client) {
  POINT p{PointH(client), PointV(client)};
  ClientToScreen(fWindow, &p);
  SetCursorPos(p.x, p.y);
}

void MainDeviceWindow::ReleaseMouse() { ReleaseCapture(); }

void MainDeviceWindow::BeginDrawing(Point origin, Size size) {
  if (fDepth > 0 || fPass) {
    ++fDepth;
    return;
  }
  HWND window = fWindow;
  fPass = std::make_unique<PrimaryDC>(GetDC(window), origin, size, [window](HDC dc) { ReleaseDC(window, dc); });
  fDepth = 1;
  ++fPasses;
  fLastPassOrigin = origin;
  fLastPassSize = size;
}

void MainDeviceWindow::EndDrawing() {
  if (fDepth > 0) --fDepth;
  if (fDepth == 0) fPass.reset();
}

HDC MainDeviceWindow::GetDrawingPort(Point origin, Size size) { return fPass ? fPass->Port(origin, size) : nullptr; }

void MainDeviceWindow::StartTimer(UINT_PTR id, UINT milliseconds) { SetTimer(fWindow, id, milliseconds, nullptr); }

void MainDeviceWindow::StopTimer(UINT_PTR id) { KillTimer(fWindow, id); }

void MainDeviceWindow::SetKeyFocus(Control* control) {
  fKeyFocus = control;
  if (control) SetFocus(fWindow);
}

void MainDeviceWindow::MoveWindowTo(Point point) {
  int h = PointH(point);
  int v = PointV(point);
  if (h < 0 || v < 0) h = v = 0;
  SetWindowPos(fWindow, nullptr, h, v, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

void MainDeviceWindow::GetWindowBounds(Point* origin, Size* size) {
  RECT window{};
  GetWindowRect(fWindow, &window);
  RECT client{};
  GetClientRect(fWindow, &client);
  *origin = MakePoint(window.left, window.top);
  *size = MakeSize(client.right, client.bottom);
}

template <typename Work>
void MainDeviceWindow::Guarded(Work work) {
  if (fCannotDraw) return;
  try {
    work();
  } catch (const DrawingError& e) {
    // Without its pictures the console cannot go on: said once, then the
    // program ends.
    fDepth = 0;
    fPass.reset();
    fCannotDraw = true;
    const std::string text = std::string("The console cannot draw its window: ") + e.what() + ".";
    if (fReport) {
      fReport(text);
    } else {
      const std::u16string wide = platform::text::Utf8ToUtf16(text);
      MessageBoxW(fWindow, wide.c_str(), u"ZARN PCI SMPTE Console", MB_OK | MB_ICONERROR);
    }
    if (fRoot) KillTimer(fWindow, IdleTimerId());
    PostQuitMessage(1);
  } catch (...) {
    // A pass left open by the failure ends here: the next paint starts anew.
    fDepth = 0;
    fPass.reset();
    if (fFailure) {
      fFailure();
      return;
    }
    try {
      throw;
    } catch (const std::exception& e) {
      if (fReport) {
        fReport(e.what());
      } else {
        const std::u16string text = platform::text::Utf8ToUtf16(e.what());
        MessageBoxW(fWindow, text.c_str(), u"Error", MB_OK | MB_ICONERROR);
      }
    } catch (...) {
      if (fReport) fReport("Unknown error");
      else MessageBoxW(fWindow, u"Unknown error", u"Error", MB_OK | MB_ICONERROR);
    }
  }
}

void MainDeviceWindow::Mouse(UINT message, WPARAM wParam, LPARAM lParam) {
  // The control that took the press gets the release also outside the window.
  if (message == WM_LBUTTONDOWN) SetCapture(fWindow);
  struct Release {
    UINT message;
    ~Release() {
      if (message == WM_LBUTTONUP) ReleaseCapture();
    }
  } release{message};
  UINT keys = static_cast<UINT>(wParam);
  // The space bar stands in for the right button.
  if (fSpaceHeld) keys |= MK_RBUTTON;
  const Point point = MakePoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  auto dispatch = [&](Control* control) -> Control* {
    switch (message) {
      case WM_LBUTTONDOWN: return control->DispatchMouseDown(keys, point);
      case WM_LBUTTONDBLCLK: return control->DispatchDoubleClick(keys, point);
      case WM_LBUTTONUP: return control->DispatchMouseUp(keys);
      default: return control->DispatchMouseMove(keys, point);
    }
  };
  Guarded([&] {
    Control* taken = fMouseControl ? dispatch(fMouseControl) : nullptr;
    if (!taken && fRoot) taken = dispatch(fRoot);
    fMouseControl = taken;
  });
}

void MainDeviceWindow::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(fWindow, &paint);
  bool ended = false;
  HWND window = fWindow;
  auto end = [window, &paint, &ended](HDC) {
    if (!ended) EndPaint(window, &paint);
    ended = true;
  };
  // Before the tree exists nothing is drawn.
  if (fRoot) {
    Guarded([&] {
      fPass = std::make_unique<PrimaryDC>(dc, MakePoint(0, 0), fRoot->GetSize(), end);
      fDepth = 1;
      ++fPasses;
      fLastPassOrigin = MakePoint(0, 0);
      fLastPassSize = fRoot->GetSize();
      fRoot->Redraw();
      EndDrawing();
    });
  }
  fDepth = 0;
  fPass.reset();
  end(dc);
}

bool MainDeviceWindow::Key(UINT message, WPARAM wParam) {
  const UINT key = static_cast<UINT>(wParam);
  if (message == WM_KEYUP || message == WM_SYSKEYUP) {
    if (fRoot && key == VK_SPACE) {
      fSpaceHeld = false;
      return true;
    }
    return false;
  }
  if (fRoot && key == VK_SPACE) {
    fSpaceHeld = true;
    return true;
  }
  if (fKeyFocus) {
    Control* focus = fKeyFocus;
    Guarded([&] { focus->KeyDown(TranslateKey(key)); });
    return true;
  }
  // Escape and Return never end the console.
  return key == VK_ESCAPE || key == VK_RETURN;
}

bool MainDeviceWindow::Timer(WPARAM id) {
  if (id == IdleTimerId()) {
    if (fRoot) Guarded([&] { fRoot->IdleTree(); });
    return true;
  }
  Guarded([&] {
    Control* taken = fMouseControl ? fMouseControl->DispatchTimer(id) : nullptr;
    if (!taken && fRoot) taken = fRoot->DispatchTimer(id);
    if (taken) fMouseControl = taken;
  });
  return false;
}

LRESULT MainDeviceWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (Timer(wParam)) return 0;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK: Mouse(message, wParam, lParam); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (Key(message, wParam)) return 0;
      break;
    default: break;
  }
  return DefWindowProcW(fWindow, message, wParam, lParam);
}

LRESULT CALLBACK MainDeviceWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<MainDeviceWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || self->fWindow != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

}  // namespace smpte_console
