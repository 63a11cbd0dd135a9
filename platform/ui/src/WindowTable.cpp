// The window table: classes, windows and their procedures, parents and
// children, the z-order of top-level windows.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/dbt.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/src/ThreadQueue.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

namespace platform::ui {

namespace {

#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_CLASS_DOES_NOT_EXIST
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#endif
#ifndef ERROR_CLASS_HAS_WINDOWS
#define ERROR_CLASS_HAS_WINDOWS 1412L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  WNDCLASSEXW info{};
  int windows = 0;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC proc = nullptr;
  DWORD thread = 0;
  HWND parent = nullptr;
  bool messageOnly = false;
  std::vector<HWND> children;
  LONG_PTR style = 0;
  LONG_PTR exStyle = 0;
  std::u16string text;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  HMENU systemMenu = nullptr;
  std::vector<BYTE> extra;
  bool destroying = false;
};

struct Table {
  std::recursive_mutex lock;
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by folded name
  ATOM nextAtom = 0xC000;
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> zOrder;  // top-level windows, top first
  uintptr_t nextHandle = 0x10010;
  int drawMenuBarCount = 0;
};

Table& T() {
  static Table* table = new Table;  // outlives every thread's windows
  return *table;
}

std::u16string Fold(const char16_t* name) {
  std::u16string folded;
  for (const char16_t* p = name; *p; ++p) folded += (*p >= u'A' && *p <= u'Z') ? char16_t(*p + 32) : *p;
  return folded;
}

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR className) {
  if (!className) return nullptr;
  if (IS_INTRESOURCE(className)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
    for (auto& [name, c] : T().classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  auto it = T().classes.find(Fold(className));
  return it == T().classes.end() ? nullptr : it->second;
}

std::shared_ptr<Window> FindLocked(HWND hwnd) {
  auto it = T().windows.find(hwnd);
  return it == T().windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> Find(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  return FindLocked(hwnd);
}

// Removes the window's record once its messages are done.
void Forget(const std::shared_ptr<Window>& w) {
  {
    std::lock_guard<std::recursive_mutex> lock(T().lock);
    T().windows.erase(w->hwnd);
    std::erase(T().zOrder, w->hwnd);
    if (auto parent = FindLocked(w->parent)) std::erase(parent->children, w->hwnd);
    if (w->windowClass) --w->windowClass->windows;
  }
  if (w->systemMenu) DestroyMenu(w->systemMenu);
  w->systemMenu = nullptr;
  if (auto queue = ThreadQueue::Find(w->thread)) queue->ForgetWindow(w->hwnd);
  ForgetDeviceNotifications(w->hwnd);
  if (auto* system = GetWindowSystem()) system->WindowDestroyed(w->hwnd);
}

void DestroyTree(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w || w->destroying) return;
  w->destroying = true;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> lock(T().lock);
    children = w->children;
  }
  for (HWND child : children) DestroyTree(child);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  Forget(w);
}

}  // namespace

bool IsLiveWindow(HWND hwnd) { return hwnd && Find(hwnd) != nullptr; }

void PostToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::recursive_mutex> lock(T().lock);
    windows = T().zOrder;
  }
  for (HWND hwnd : windows) PostMessageW(hwnd, message, wParam, lParam);
}

bool IsSystemCloseEnabled(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w) return false;
  HMENU menu = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(T().lock);
    menu = w->systemMenu;
  }
  if (!menu) return true;  // never asked for: the standard menu
  const UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

DWORD WindowThreadId(HWND hwnd) {
  auto w = Find(hwnd);
  return w ? w->thread : 0;
}

WNDPROC WindowProcedure(HWND hwnd) {
  auto w = Find(hwnd);
  return w ? w->proc : nullptr;
}

bool IsWindowOrDescendant(HWND hwnd, HWND ancestor) {
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  for (int depth = 0; hwnd && depth < 1000; ++depth) {
    if (hwnd == ancestor) return true;
    auto w = FindLocked(hwnd);
    if (!w) return false;
    hwnd = w->parent;
  }
  return false;
}

void DestroyWindowsOfThread(DWORD threadId) {
  // The thread has ended: its windows go without further messages.
  std::vector<std::shared_ptr<Window>> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(T().lock);
    for (auto& [hwnd, w] : T().windows)
      if (w->thread == threadId) gone.push_back(w);
  }
  for (auto& w : gone) Forget(w);
}

int DrawMenuBarCount() {
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  return T().drawMenuBarCount;
}

}  // namespace platform::ui

using platform::ui::T;

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpszClassName ||
      IS_INTRESOURCE(windowClass->lpszClassName) || !windowClass->lpszClassName[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  std::u16string folded = platform::ui::Fold(windowClass->lpszClassName);
  if (T().classes.count(folded)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<platform::ui::WindowClass>();
  c->name = windowClass->lpszClassName;
  c->atom = T().nextAtom++;
  c->info = *windowClass;
  c->info.lpszClassName = nullptr;
  c->info.lpszMenuName = nullptr;
  T().classes[folded] = c;
  return c->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  auto c = platform::ui::FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  T().classes.erase(platform::ui::Fold(c->name.c_str()));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  auto c = platform::ui::FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *windowClass = c->info;
  windowClass->cbSize = sizeof(WNDCLASSEXW);
  windowClass->lpszClassName = c->name.c_str();
  return c->atom;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto w = std::make_shared<platform::ui::Window>();
  // On a serving machine, the handle names the window on the whole machine.
  const uintptr_t base = platform::ui::WindowHandleBase();
  {
    std::lock_guard<std::recursive_mutex> lock(T().lock);
    auto c = platform::ui::FindClassLocked(className);
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent == HWND_MESSAGE) {
      w->messageOnly = true;
      parent = nullptr;
    } else if (parent && !platform::ui::FindLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    w->hwnd = reinterpret_cast<HWND>(base | T().nextHandle);
    T().nextHandle += 0x10;
    w->windowClass = c;
    ++c->windows;
    w->proc = c->info.lpfnWndProc;
    w->thread = GetCurrentThreadId();
    w->parent = parent;
    w->style = static_cast<LONG_PTR>(style);
    w->exStyle = static_cast<LONG_PTR>(exStyle);
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(std::max(0, c->info.cbWndExtra)), 0);
    if (style & WS_CHILD)
      w->id = reinterpret_cast<LONG_PTR>(menu);
    else
      w->menu = menu;
    T().windows[w->hwnd] = w;
    if (parent) {
      if (auto p = platform::ui::FindLocked(parent)) p->children.push_back(w->hwnd);
    } else if (!w->messageOnly) {
      T().zOrder.insert(T().zOrder.begin(), w->hwnd);
    }
  }
  platform::ui::ThreadQueue::Current();
  CREATESTRUCTW create{param, instance, menu, w->parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  LPARAM lp = reinterpret_cast<LPARAM>(&create);
  if (auto* system = platform::ui::GetWindowSystem()) system->WindowCreated(w->hwnd, create);
  if (!SendMessageW(w->hwnd, WM_NCCREATE, 0, lp) || SendMessageW(w->hwnd, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(w->hwnd);
    return nullptr;
  }
  return w->hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = platform::ui::Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (auto* system = platform::ui::GetWindowSystem()) system->WindowDestroying(hwnd);
  platform::ui::DestroyTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  return platform::ui::IsLiveWindow(hwnd) || platform::ui::IsOtherProgramsLiveWindow(hwnd) ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0xC000 && platform::ui::HandleForegroundRequest(hwnd, message)) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) {
        auto w = platform::ui::Find(hwnd);
        if (w) w->text = create->lpszName;
      }
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // Close through the system menu: refused while its Close item is greyed.
      if ((wParam & 0xFFF0) == SC_CLOSE && platform::ui::IsSystemCloseEnabled(hwnd))
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETTEXT: {
      auto w = platform::ui::Find(hwnd);
      if (!w) return FALSE;
      std::lock_guard<std::recursive_mutex> lock(T().lock);
      auto text = reinterpret_cast<const char16_t*>(lParam);
      w->text = text ? text : u"";
      return TRUE;
    }
    case WM_GETTEXTLENGTH: {
      auto w = platform::ui::Find(hwnd);
      std::lock_guard<std::recursive_mutex> lock(T().lock);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_GETTEXT: {
      auto w = platform::ui::Find(hwnd);
      auto buffer = reinterpret_cast<char16_t*>(lParam);
      if (!w || !buffer || wParam == 0) return 0;
      std::lock_guard<std::recursive_mutex> lock(T().lock);
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::memcpy(buffer, w->text.data(), n * sizeof(char16_t));
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = platform::ui::Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable)
    w->style &= ~static_cast<LONG_PTR>(WS_DISABLED);
  else
    w->style |= WS_DISABLED;
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = platform::ui::Find(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = platform::ui::Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return w->style;
    case GWL_EXSTYLE: return w->exStyle;
    case GWLP_USERDATA: return w->userData;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR value;
        std::memcpy(&value, w->extra.data() + index, sizeof value);
        return value;
      }
      SetLastError(ERROR_INVALID_PARAMETER);  // ERROR_INVALID_INDEX on the original
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = platform::ui::Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return previous;
    case GWLP_HINSTANCE:
      previous = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return previous;
    case GWLP_ID: previous = w->id; w->id = value; return previous;
    case GWL_STYLE: previous = w->style; w->style = value; return previous;
    case GWL_EXSTYLE: previous = w->exStyle; w->exStyle = value; return previous;
    case GWLP_USERDATA: previous = w->userData; w->userData = value; return previous;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&previous, w->extra.data() + index, sizeof previous);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return previous;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto w = platform::ui::Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = GetCurrentProcessId();
  return w->thread;
}

HWND GetParent(HWND hwnd) {
  auto w = platform::ui::Find(hwnd);
  return w ? w->parent : nullptr;
}

HWND GetWindow(HWND hwnd, UINT command) {
  auto w = platform::ui::Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (command == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->parent;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  if (HWND own = platform::ui::FindOwnWindow(className, windowName)) return own;
  // Then the top-level windows of the machine's other programs.
  return platform::ui::FindOtherProgramsWindow(className, windowName);
}

HWND platform::ui::FindOwnWindow(LPCWSTR className, LPCWSTR windowName) {
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  for (HWND hwnd : T().zOrder) {
    auto w = platform::ui::FindLocked(hwnd);
    if (!w || w->messageOnly || w->destroying) continue;
    if (className && w->windowClass->name != std::u16string(className)) continue;
    if (windowName && w->text != std::u16string(windowName)) continue;
    return hwnd;
  }
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  if (!hwnd) return T().zOrder.empty() ? nullptr : T().zOrder.front();
  auto w = platform::ui::FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w->children.empty() ? nullptr : w->children.front();
}

std::vector<HWND> platform::ui::ChildWindowsOf(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  auto w = platform::ui::FindLocked(hwnd);
  return w ? w->children : std::vector<HWND>{};
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!platform::ui::IsLiveWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (!platform::ui::IsLiveWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity) {
  auto w = platform::ui::Find(hwnd);
  if (!w || !buffer || capacity <= 0) {
    SetLastError(w ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::u16string& name = w->windowClass->name;
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, name.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  auto w = platform::ui::Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (menu && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(T().lock);
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    w->menu = menu;
  }
  if (auto* system = platform::ui::GetWindowSystem()) system->MenuBarChanged(hwnd);
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  auto w = platform::ui::Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  if (revert) {
    if (w->systemMenu) DestroyMenu(w->systemMenu);
    w->systemMenu = nullptr;
    return nullptr;
  }
  if (!w->systemMenu) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
    AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
    w->systemMenu = menu;
  }
  return w->systemMenu;
}

HMENU GetMenu(HWND hwnd) {
  auto w = platform::ui::Find(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(T().lock);
  return w->menu;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!platform::ui::IsLiveWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(T().lock);
    ++T().drawMenuBarCount;
  }
  if (auto* system = platform::ui::GetWindowSystem()) system->MenuBarChanged(hwnd);
  return TRUE;
}
