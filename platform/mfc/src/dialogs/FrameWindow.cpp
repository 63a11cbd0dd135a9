// Windows that the class library makes for an object of the program (a
// hidden main window of a background program): the classes it registers by
// style, cursor, background and icon, and the procedure that hands each
// message of such a window to its object's handlers.
#include <cstdio>
#include <list>
#include <mutex>
#include <string>

#include "platform/mfc/afxwin.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace {

// The object whose window CreateEx is making on this thread: its first
// message binds the two.
thread_local CWnd* tCreating = nullptr;

std::mutex gClassesLock;
// Names stay where they are for the program's life (callers keep the
// pointer).
std::list<std::u16string>& ClassNames() {
  static auto* names = new std::list<std::u16string>;
  return *names;
}

std::u16string Hex(const void* value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  std::u16string name = u"Afx:" + Hex(reinterpret_cast<const void*>(static_cast<uintptr_t>(classStyle))) + u":" +
                        Hex(cursor) + u":" + Hex(background) + u":" + Hex(icon);
  std::lock_guard<std::mutex> lock(gClassesLock);
  for (const std::u16string& known : ClassNames())
    if (known == name) return known.c_str();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = classStyle;
  windowClass.lpfnWndProc = &CWnd::AfxWndProc;
  windowClass.hCursor = cursor;
  windowClass.hbrBackground = background;
  windowClass.hIcon = icon;
  windowClass.lpszClassName = name.c_str();
  if (!RegisterClassExW(&windowClass)) return nullptr;
  ClassNames().push_back(std::move(name));
  return ClassNames().back().c_str();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, LPVOID param) {
  if (!className) return FALSE;
  CWnd* outer = tCreating;
  tCreating = this;
  HWND hwnd = CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menu, nullptr, param);
  tCreating = outer;
  // A refused creation destroyed the window already (PostNcDestroy ran).
  return hwnd != nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam)) == -1 ? -1 : 0;
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_DEVICECHANGE:
      return OnDeviceChange(static_cast<UINT>(wParam), static_cast<DWORD_PTR>(lParam));
    case WM_QUERYENDSESSION:
      return OnQueryEndSession();
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      break;
    default:
      break;
  }
  return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* object = reinterpret_cast<CWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!object && tCreating) {
    object = tCreating;
    tCreating = nullptr;
    object->m_hWnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  }
  if (!object) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The window's last message: the object hears nothing after it, and
    // may delete itself.
    const LRESULT result = object->WindowProc(message, wParam, lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    object->m_hWnd = nullptr;
    object->PostNcDestroy();
    return result;
  }
  return object->WindowProc(message, wParam, lParam);
}
