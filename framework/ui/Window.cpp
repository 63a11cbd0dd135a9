#include "framework/ui/Window.h"

#include "framework/app/Application.h"
#include "framework/app/ChainOfCommand.h"
#include "framework/ui/FrameworkWindowClass.h"
#include "framework/app/CommandRecord.h"
#include "framework/app/MenuRegistry.h"
#include "framework/ui/ScreenList.h"
#include "framework/ui/SubView.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace Orvanta {

namespace {

constexpr char16_t kWindowClass[] = u"ZARNOrvantaWindow";

void RegisterWindowClass() { RegisterFrameworkWindowClass(kWindowClass, &WindowProc); }

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

void Window::WindowEventClient::KeyDown(const UString&, int, char) {}
void Window::WindowEventClient::Activated(Window*, bool) {}
void Window::WindowEventClient::Hook(int, int) {}
void Window::WindowEventClient::Hook(int, int, int, int, int) {}

RECT ClampRectOntoMonitors(const RECT& rect) {
  ScreenList screens;
  if (screens.empty()) return rect;
  float cx = (static_cast<float>(rect.left) + static_cast<float>(rect.right)) * 0.5f;
  float cy = (static_cast<float>(rect.top) + static_cast<float>(rect.bottom)) * 0.5f;
  const Rect* monitor = &screens.first();
  for (const Rect& m : screens) {
    if (m.width > 0 && m.height > 0 && m.Contains(Point{cx, cy})) {
      monitor = &m;
      break;
    }
  }
  LONG w = Width(rect);
  LONG h = Height(rect);
  LONG left = rect.left;
  LONG top = rect.top;
  LONG mLeft = static_cast<LONG>(monitor->x);
  LONG mTop = static_cast<LONG>(monitor->y);
  LONG mRight = static_cast<LONG>(monitor->x + monitor->width);
  LONG mBottom = static_cast<LONG>(monitor->y + monitor->height);
  if (left + w > mRight) left = mRight - w;
  if (left < mLeft) left = mLeft;
  if (top + h > mBottom) top = mBottom - h;
  if (top < mTop) top = mTop;
  return RECT{left, top, left + w, top + h};
}

// ------------------------------------------------------------ Window

Window* Window::Create(WindowEventClient* client, const UString& title, unsigned width, unsigned height, unsigned,
                       HWND parent) {
  return new Window(client, title, width, height, 0, parent);
}

Window::Window(WindowEventClient* client, const UString& title, unsigned width, unsigned height, unsigned flags,
               HWND owner)
    : fClient(client) {
  DWORD style = (flags & kWindowPlain) ? WS_OVERLAPPED
                : (flags & kWindowMinimizable) ? (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
                                               : (WS_CAPTION | WS_SYSMENU);
  if (flags & kWindowResizable) style |= WS_THICKFRAME;
  DWORD exStyle = (flags & kWindowTopmost) ? (WS_EX_CONTROLPARENT | WS_EX_TOPMOST) : WS_EX_CONTROLPARENT;
  platform::ui::EnsureQtWindowSystem();
  RegisterWindowClass();
  Application* app = Application::GetApplication();
  HWND native = CreateWindowExW(exStyle, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                static_cast<int>(width), static_cast<int>(height), owner, nullptr,
                                app ? app->GetInstance() : nullptr, nullptr);
  if (native) SetMenu(native, GetMenuBar());
  fRoot = new WindowData(this, native, style, exStyle, static_cast<float>(width), static_cast<float>(height));
  SetContentSize(width, height);
  ScreenList screens;
  if (!screens.empty() && native) {
    RECT outer{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRectEx(&outer, style, (flags & kWindowNoMenuSize) ? FALSE : TRUE, exStyle);
    const Rect& monitor = screens.first();
    float x = (monitor.width - static_cast<float>(Width(outer))) * 0.5f;
    float y = (monitor.height - static_cast<float>(Height(outer))) * 0.5f - monitor.height * 0.2f;
    SetPosition(Point{x, y});
  }
}

Window::~Window() {
  WindowData* root = fRoot;
  fRoot = nullptr;
  delete root;
}

HWND Window::GetNativeWindow() const { return fRoot ? fRoot->fNative : nullptr; }
View& Window::GetRootView() { return *fRoot; }

void Window::Show() {
  HWND native = GetNativeWindow();
  ShowWindow(native, SW_SHOW);
  fRoot->SetVisible(true);
  if (HWND content = fRoot->GetNode().GetNativeWindow()) ::SetFocus(content);
}

void Window::ShowInactive() {
  ShowWindow(GetNativeWindow(), SW_SHOWNA);
  fRoot->SetVisible(true);
}

void Window::SetTitle(const UString& title) {
  if (HWND native = GetNativeWindow()) SetWindowTextW(native, title.c_str());
}

void Window::BringToFront() {
  HWND native = GetNativeWindow();
  if (!native) return;
  BringWindowToTop(native);
  SetForegroundWindow(native);
  if (fRoot->fMinimized) ShowWindow(native, SW_RESTORE);
  if (HWND content = fRoot->GetNode().GetNativeWindow()) ::SetFocus(content);
}

void Window::SetContentSize(unsigned width, unsigned height) {
  fRoot->SetContentSize(static_cast<float>(width), static_cast<float>(height));
}

void Window::SetPosition(Point contentOrigin) {
  if (!fRoot->fNative) return;
  RECT outer = fRoot->OuterRectFor(static_cast<int>(contentOrigin.x), static_cast<int>(contentOrigin.y),
                                   static_cast<int>(fRoot->fContentWidth), static_cast<int>(fRoot->fContentHeight));
  fRoot->ClampOntoMonitor(outer);
}

void Window::EnsureOnScreen(Point windowOrigin) {
  RECT current{0, 0, 0, 0};
  if (!fRoot->fNative) return;
  GetWindowRect(fRoot->fNative, &current);
  LONG x = static_cast<LONG>(windowOrigin.x);
  LONG y = static_cast<LONG>(windowOrigin.y);
  fRoot->ClampOntoMonitor(RECT{x, y, x + Width(current), y + Height(current)});
}

// ------------------------------------------------------------ WindowData

WindowData::WindowData(Window* window, HWND native, DWORD style, DWORD exStyle, float width, float height)
    : fWindow(window), fNative(native), fStyle(style), fExStyle(exStyle), fContentWidth(width), fContentHeight(height) {
  if (!fNative) return;
  SetWindowLongPtrW(fNative, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowPos(fNative, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetNode().CreateNativeWindow(fNative);
  SetVisible(true);
  GetNode().SetFrameSize(width, height);
  GetNode().SetVisible(true);
}

WindowData::~WindowData() {
  GetNode().RemoveFromSuperView();
  GetNode().RebuildHoverList();
  if (fNative) {
    // The menu bar is shared by every window and must outlive this one.
    SetMenu(fNative, nullptr);
    SetWindowLongPtrW(fNative, GWLP_USERDATA, 0);
    GetNode().DestroyNativeWindow();
    DestroyWindow(fNative);
    fNative = nullptr;
  }
}

bool WindowData::KeyDown(const UString& text, int modifiers, char keyCode) {
  if (fWindow && fWindow->GetClient()) fWindow->GetClient()->KeyDown(text, modifiers, keyCode);
  return true;
}

RECT WindowData::OuterRectFor(int left, int top, int width, int height) {
  int menuHeight = 0;
  if (HMENU menu = GetMenu(fNative)) {
    // The bar may wrap onto several lines, so its height is read each time.
    SetMenu(fNative, menu);
    MENUBARINFO info{};
    info.cbSize = sizeof info;
    if (GetMenuBarInfo(fNative, OBJID_MENU, 0, &info)) menuHeight = info.rcBar.bottom - info.rcBar.top;
  }
  RECT r{left, top, left + width, top + menuHeight + height};
  AdjustWindowRectEx(&r, fStyle, FALSE, fExStyle);
  return r;
}

void WindowData::ClampOntoMonitor(RECT rect) {
  RECT placed = ClampRectOntoMonitors(rect);
  SetWindowPos(fNative, nullptr, placed.left, placed.top, Width(placed), Height(placed), SWP_NOACTIVATE | SWP_NOZORDER);
}

void WindowData::SetContentSize(float width, float height) {
  if (!fNative) return;
  fContentWidth = width;
  fContentHeight = height;
  if (fMinimized) return;
  RECT outer = OuterRectFor(0, 0, static_cast<int>(width), static_cast<int>(height));
  SetWindowPos(fNative, nullptr, 0, 0, Width(outer), Height(outer),
               SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* root = reinterpret_cast<WindowData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!root || !root->fNative || hwnd != root->fNative) return DefWindowProcW(hwnd, message, wParam, lParam);
  Window* window = root->fWindow;
  Window::WindowEventClient* client = window ? window->GetClient() : nullptr;
  Application* app = Application::GetApplication();
  switch (message) {
    case WM_SIZE: {
      bool minimized = wParam == SIZE_MINIMIZED;
      bool restored = root->fMinimized && !minimized;
      root->fMinimized = minimized;
      if (restored) {
        RECT outer = root->OuterRectFor(0, 0, static_cast<int>(root->fContentWidth), static_cast<int>(root->fContentHeight));
        SetWindowPos(hwnd, nullptr, 0, 0, Width(outer), Height(outer),
                     SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
      }
      RECT client{0, 0, 0, 0};
      GetClientRect(hwnd, &client);
      root->SetFrameSize(static_cast<float>(client.right), static_cast<float>(client.bottom));
      return 0;
    }
    case WM_SIZING: {
      RECT client{0, 0, 0, 0};
      GetClientRect(hwnd, &client);
      root->SetFrameSize(static_cast<float>(client.right), static_cast<float>(client.bottom));
      return 0;
    }
    case WM_ACTIVATE:
      if (client) client->Activated(window, LOWORD(wParam) != WA_INACTIVE);
      root->GetNode().ActivationChangedOverTree();
      if (HWND content = root->GetNode().GetNativeWindow()) ::SetFocus(content);
      if (app) app->RebuildMenuBar();
      return 0;
    case WM_PAINT: {
      RECT update;
      if (GetUpdateRect(hwnd, &update, FALSE)) {
        PAINTSTRUCT paint{};
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        DrawMenuBar(hwnd);
      }
      return 0;
    }
    case WM_CLOSE:
      // The client decides whether the window goes.
      if (client) client->CloseRequested(window);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ACTIVATEAPP:
      if (app) app->SetActive(wParam == 1);
      return 0;
    case WM_WINDOWPOSCHANGING: return 0;
    case WM_NCLBUTTONDOWN:
    case WM_SYSKEYUP:
      if (app) app->RebuildMenuBar();
      break;
    case WM_COMMAND:
      if (app && ChainOfCommand::Instance().HandleCommand(app->LookupAccelerator(LOWORD(wParam)))) return 0;
      break;
    case WM_MENUCOMMAND: {
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_DATA;
      if (GetMenuItemInfoW(reinterpret_cast<HMENU>(lParam), static_cast<UINT>(wParam), TRUE, &info)) {
        CommandRecord command = CommandRecord::FromWord(static_cast<uint32_t>(info.dwItemData));
        if (ChainOfCommand::Instance().HandleCommand(command)) return 0;
      }
      break;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace Orvanta
