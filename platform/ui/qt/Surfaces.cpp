// Geometry, show state, focus, activation, capture and painting of windows.
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/GdiObjects.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/errors.h"

namespace platform::ui::qt {

SurfaceTable& SurfaceTable::Instance() {
  static SurfaceTable* table = new SurfaceTable;  // outlives every window
  return *table;
}

std::shared_ptr<Surface> SurfaceTable::Find(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fSurfaces.find(hwnd);
  return it == fSurfaces.end() ? nullptr : it->second;
}

std::shared_ptr<Surface> SurfaceTable::Get(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto it = fSurfaces.find(hwnd);
  if (it != fSurfaces.end()) return it->second;
  // A window made before the window system was attached.
  auto surface = std::make_shared<Surface>();
  surface->hwnd = hwnd;
  surface->child = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0;
  fSurfaces[hwnd] = surface;
  return surface;
}

void SurfaceTable::Add(const std::shared_ptr<Surface>& surface) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fSurfaces[surface->hwnd] = surface;
}

void SurfaceTable::Remove(HWND hwnd) {
  std::shared_ptr<Surface> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    auto it = fSurfaces.find(hwnd);
    if (it == fSurfaces.end()) return;
    gone = it->second;
    fSurfaces.erase(it);
    if (focus == hwnd) focus = nullptr;
    if (active == hwnd) active = nullptr;
    if (capture == hwnd) capture = nullptr;
    if (leaveTracked == hwnd) leaveTracked = nullptr;
  }
  DropNativeWindow(*gone);
}

std::vector<HWND> SurfaceTable::ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    for (auto& [hwnd, s] : fSurfaces)
      if (s->child) children.push_back(hwnd);
  }
  std::vector<HWND> mine;
  for (HWND h : children)
    if (IsWindow(h) && GetParent(h) == parent) mine.push_back(h);
  // Handles grow with creation, so handle order is creation order.
  std::sort(mine.begin(), mine.end());
  return mine;
}

HWND TopLevelOf(HWND hwnd) {
  for (int depth = 0; hwnd && depth < 1000; ++depth) {
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) return hwnd;
    HWND parent = GetParent(hwnd);
    if (!parent) return hwnd;
    hwnd = parent;
  }
  return hwnd;
}

namespace {

SurfaceTable& S() { return SurfaceTable::Instance(); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

bool HasMenuBar(HWND hwnd) {
  return !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) && GetMenu(hwnd) != nullptr;
}

// The client rectangle in the window's own outer coordinates.
RECT ClientInWindow(HWND hwnd, const Surface& s) {
  RECT r{0, 0, Width(s.rect), Height(s.rect)};
  if (s.minimized) return RECT{0, 0, 0, 0};
  if (!s.child) r.top = std::min<LONG>(r.bottom, MenuBarHeight(hwnd, Width(s.rect)));
  return r;
}

QRect ClientRectOf(HWND hwnd) {
  auto s = S().Get(hwnd);
  if (!s) return QRect();
  RECT c = ClientInWindow(hwnd, *s);
  return QRect(0, 0, Width(c), Height(c));
}

}  // namespace

// The surface image of a top-level window follows its client size.
void ResizeImage(HWND hwnd, Surface& s) {
  if (s.child || s.messageOnly) return;
  RECT c = ClientInWindow(hwnd, s);
  QSize size(std::max(0L, static_cast<long>(Width(c))), std::max(0L, static_cast<long>(Height(c))));
  if (s.image.size() == size) return;
  QImage next = NewSurface(size.width(), size.height());
  if (!s.image.isNull() && !next.isNull()) {
    QPainter p(&next);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, s.image);
  }
  s.image = next;
}

namespace {

bool AncestorsVisible(HWND hwnd) {
  for (int depth = 0; hwnd && depth < 1000; ++depth) {
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE)) return false;
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) return true;
    hwnd = GetParent(hwnd);
  }
  return true;
}

void SetVisibleStyle(HWND hwnd, bool visible) {
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  SetWindowLongPtrW(hwnd, GWL_STYLE, visible ? (style | WS_VISIBLE) : (style & ~static_cast<LONG_PTR>(WS_VISIBLE)));
}

void PostPaintIfNeeded(HWND hwnd) {
  bool post = false;
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    auto s = S().Find(hwnd);
    if (s && !s->update.isEmpty() && !s->paintPosted && AncestorsVisible(hwnd)) {
      s->paintPosted = true;
      post = true;
    }
  }
  if (post) PostMessageW(hwnd, WM_PAINT, 0, 0);
}

// A window and every visible descendant (as when a window is shown).
void InvalidateAll(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  for (HWND child : S().ChildrenOf(hwnd))
    if (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) InvalidateAll(child);
}

}  // namespace

QPoint ClientOriginInTopLevel(HWND hwnd) {
  QPoint origin;
  for (int depth = 0; hwnd && depth < 1000; ++depth) {
    auto s = S().Get(hwnd);
    if (!s || !s->child) break;
    origin += QPoint(s->rect.left, s->rect.top);
    hwnd = GetParent(hwnd);
  }
  return origin;
}

}  // namespace platform::ui::qt

using platform::ui::qt::S;
using platform::ui::qt::Surface;

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
  auto s = S().Get(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT old = s->rect;
  WINDOWPOS pos{hwnd, nullptr, x, y, width, height, flags};
  if (flags & SWP_NOMOVE) {
    pos.x = old.left;
    pos.y = old.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = old.right - old.left;
    pos.cy = old.bottom - old.top;
  }
  SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (!IsWindow(hwnd)) return FALSE;
  pos.cx = std::max(0, pos.cx);
  pos.cy = std::max(0, pos.cy);
  RECT oldClient;
  GetClientRect(hwnd, &oldClient);
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    s->rect = RECT{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    platform::ui::qt::ResizeImage(hwnd, *s);
  }
  bool moved = s->rect.left != old.left || s->rect.top != old.top;
  RECT client;
  GetClientRect(hwnd, &client);
  bool sized = client.right != oldClient.right || client.bottom != oldClient.bottom ||
               s->rect.right - s->rect.left != old.right - old.left ||
               s->rect.bottom - s->rect.top != old.bottom - old.top;
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (moved && !s->minimized)
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(client.left), static_cast<WORD>(client.top)));
  if ((sized || (flags & SWP_FRAMECHANGED)) && !s->minimized) {
    if (sized) platform::ui::qt::InvalidateAll(hwnd);
    if (sized)
      SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                   MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  if (s->child && (moved || sized)) {
    // What the window uncovered in its parent.
    if (HWND parent = GetParent(hwnd)) {
      InvalidateRect(parent, &old, FALSE);
      InvalidateRect(parent, &s->rect, FALSE);
    }
  }
  if (!s->child) platform::ui::qt::SyncNativeWindow(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND hwnd, int command) {
  auto s = S().Get(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool wasVisible = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  bool show = command != SW_HIDE;
  bool activate = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_MAXIMIZE;
  if (show != wasVisible) {
    SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!IsWindow(hwnd)) return wasVisible;
    platform::ui::qt::SetVisibleStyle(hwnd, show);
  }
  if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) {
    if (!s->minimized) {
      s->minimized = true;
      SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    }
  } else if ((command == SW_RESTORE || command == SW_SHOWNORMAL) && s->minimized) {
    s->minimized = false;
    RECT client;
    GetClientRect(hwnd, &client);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  if (show && !wasVisible) platform::ui::qt::InvalidateAll(hwnd);
  if (show) {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    if (activate) s->shownInactive = false;
    else if (!wasVisible) s->shownInactive = true;
  }
  if (!show && wasVisible) {
    // A hidden window paints nothing, not even a paint already posted; what
    // it covered in its parent is drawn anew.
    {
      std::lock_guard<std::recursive_mutex> lock(S().Lock());
      s->update = QRegion();
    }
    if (s->child)
      if (HWND parent = GetParent(hwnd)) InvalidateRect(parent, &s->rect, TRUE);
  }
  if (!show) {
    HWND focus = GetFocus();
    if (focus && IsWindow(focus) && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
    if (!s->child && GetActiveWindow() == hwnd) SetActiveWindow(nullptr);
  }
  if (!s->child) {
    platform::ui::qt::SyncNativeWindow(hwnd);
    if (show && activate) SetActiveWindow(hwnd);
  }
  platform::ui::qt::PostPaintIfNeeded(hwnd);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) { return IsWindow(hwnd) && platform::ui::qt::AncestorsVisible(hwnd) ? TRUE : FALSE; }

BOOL IsIconic(HWND hwnd) {
  auto s = S().Get(hwnd);
  return s && s->minimized ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  if (!parent || !IsWindow(hwnd)) return FALSE;
  for (int depth = 0; depth < 1000; ++depth) {
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) return FALSE;
    hwnd = GetParent(hwnd);
    if (!hwnd) return FALSE;
    if (hwnd == parent) return TRUE;
  }
  return FALSE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (hwnd == GetDesktopWindow() && rect) {
    const RECT d = platform::ui::qt::DesktopRectangle();
    *rect = RECT{0, 0, d.right - d.left, d.bottom - d.top};
    return TRUE;
  }
  auto s = S().Get(hwnd);
  if (!s || !rect) {
    SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT c = platform::ui::qt::ClientInWindow(hwnd, *s);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (hwnd == GetDesktopWindow() && rect) {
    *rect = platform::ui::qt::DesktopRectangle();
    return TRUE;
  }
  auto s = S().Get(hwnd);
  if (!s || !rect) {
    SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!s->child) {
    *rect = s->rect;
    return TRUE;
  }
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  *rect = RECT{origin.x, origin.y, origin.x + (s->rect.right - s->rect.left), origin.y + (s->rect.bottom - s->rect.top)};
  return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The frame and caption belong to the desktop; only a menu bar (one line
  // here: the real height depends on the window) takes room.
  if (menu && !(style & WS_CHILD)) rect->top -= 20;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!point || !IsWindow(hwnd)) return FALSE;
  HWND top = platform::ui::qt::TopLevelOf(hwnd);
  auto s = S().Get(top);
  if (!s) return FALSE;
  QPoint origin = platform::ui::qt::ClientOriginInTopLevel(hwnd);
  RECT c = platform::ui::qt::ClientInWindow(top, *s);
  point->x += s->rect.left + c.left + origin.x();
  point->y += s->rect.top + c.top + origin.y();
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  POINT origin{0, 0};
  if (!ClientToScreen(hwnd, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL GetMenuBarInfo(HWND hwnd, LONG object, LONG, PMENUBARINFO info) {
  auto s = S().Get(hwnd);
  if (!s || !info || object != OBJID_MENU || !platform::ui::qt::HasMenuBar(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int height = platform::ui::qt::MenuBarHeight(hwnd, s->rect.right - s->rect.left);
  info->rcBar = RECT{s->rect.left, s->rect.top, s->rect.right, s->rect.top + height};
  info->hMenu = GetMenu(hwnd);
  info->hwndMenu = nullptr;
  info->fBarFocused = 0;
  info->fFocused = 0;
  return TRUE;
}

// ------------------------------------------------------ focus, activation

HWND GetFocus() {
  std::lock_guard<std::recursive_mutex> lock(S().Lock());
  return S().focus;
}

HWND GetActiveWindow() {
  std::lock_guard<std::recursive_mutex> lock(S().Lock());
  return S().active;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hwnd) hwnd = platform::ui::qt::TopLevelOf(hwnd);
  HWND previous;
  bool appWasActive;
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    previous = S().active;
    if (hwnd)
      if (auto target = S().Get(hwnd)) target->shownInactive = false;
    if (previous == hwnd) return previous;
    S().active = hwnd;
    appWasActive = S().appActive;
    S().appActive = hwnd != nullptr;
  }
  if (previous && IsWindow(previous)) {
    SendMessageW(previous, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (!hwnd) SendMessageW(previous, WM_ACTIVATEAPP, FALSE, 0);
  }
  if (hwnd) {
    if (!appWasActive) SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    // An activated window holds the focus, as its default handling gives it.
    HWND focus = GetFocus();
    if (IsWindow(hwnd) && (!focus || (focus != hwnd && !IsChild(hwnd, focus)))) SetFocus(hwnd);
  }
  return previous;
}

BOOL AllowSetForegroundWindow(DWORD processId) {
  if (processId == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL GetWindowInfo(HWND hwnd, PWINDOWINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT outer{}, client{};
  if (!GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client)) return FALSE;
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  *info = WINDOWINFO{};
  info->cbSize = sizeof(WINDOWINFO);
  info->rcWindow = outer;
  info->rcClient = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  info->dwStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  info->dwExStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // Another program's window: that program brings it forward.
  if (platform::ui::RequestForegroundOfOtherProgram(hwnd)) return TRUE;
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  platform::ui::qt::SyncNativeWindow(platform::ui::qt::TopLevelOf(hwnd));
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) SetActiveWindow(hwnd);
  return TRUE;
}

HWND SetFocus(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND previous = GetFocus();
  if (previous == hwnd) return previous;
  if (hwnd) {
    HWND top = platform::ui::qt::TopLevelOf(hwnd);
    if (GetActiveWindow() != top) {
      // Focusing a window activates its top-level window first; that may
      // already have moved the focus.
      {
        std::lock_guard<std::recursive_mutex> lock(S().Lock());
        S().focus = hwnd;
      }
      SetActiveWindow(top);
      std::lock_guard<std::recursive_mutex> lock(S().Lock());
      S().focus = previous;
    }
  }
  previous = GetFocus();
  if (previous == hwnd) return previous;
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    S().focus = hwnd;
  }
  if (previous && IsWindow(previous)) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd) && GetFocus() == hwnd)
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

// ------------------------------------------------------- capture, cursor

HWND SetCapture(HWND hwnd) {
  HWND previous;
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    previous = S().capture;
    S().capture = IsWindow(hwnd) ? hwnd : nullptr;
  }
  if (previous && previous != hwnd && IsWindow(previous))
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return previous;
}

HWND GetCapture() {
  std::lock_guard<std::recursive_mutex> lock(S().Lock());
  return S().capture;
}

BOOL ReleaseCapture() {
  HWND previous;
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    previous = S().capture;
    S().capture = nullptr;
  }
  if (previous && IsWindow(previous)) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  if (!IsWindow(track->hwndTrack)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (track->dwFlags & TME_CANCEL) {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    if (S().leaveTracked == track->hwndTrack) S().leaveTracked = nullptr;
    return TRUE;
  }
  POINT cursor = platform::ui::CursorPosition();
  POINT local = cursor;
  ScreenToClient(track->hwndTrack, &local);
  RECT client;
  GetClientRect(track->hwndTrack, &client);
  bool inside = local.x >= 0 && local.y >= 0 && local.x < client.right && local.y < client.bottom;
  if (!inside) {
    // The mouse is already elsewhere: the leave comes at once.
    PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  std::lock_guard<std::recursive_mutex> lock(S().Lock());
  S().leaveTracked = track->hwndTrack;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  platform::ui::SetCursorPosition(POINT{x, y});
  platform::ui::qt::MoveScreenCursor(x, y);
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = platform::ui::CursorPosition();
  return TRUE;
}

int ShowCursor(BOOL show) {
  int count;
  bool wasShown;
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    wasShown = S().cursorCount >= 0;
    S().cursorCount += show ? 1 : -1;
    count = S().cursorCount;
  }
  if (wasShown != (count >= 0)) platform::ui::qt::ShowScreenCursor(count >= 0);
  return count;
}

bool platform::ui::IsCursorShown() {
  std::lock_guard<std::recursive_mutex> lock(S().Lock());
  return S().cursorCount >= 0;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // The arrow and the other system cursors are stand-ins the screen draws itself.
  return IS_INTRESOURCE(name) ? reinterpret_cast<HCURSOR>(const_cast<WCHAR*>(name)) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  static std::atomic<HCURSOR> current{nullptr};
  const HCURSOR previous = current.exchange(cursor);
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  if (QGuiApplication::instance() && (previous == wait) != (cursor == wait)) {
    if (cursor == wait) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else QGuiApplication::restoreOverrideCursor();
  }
  return previous;
}

HBRUSH GetSysColorBrush(int index) {
  static HBRUSH appWorkspace = CreateSolidBrush(RGB(0xAB, 0xAB, 0xAB));
  static HBRUSH window = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  switch (index) {
    case COLOR_APPWORKSPACE: return appWorkspace;
    case COLOR_WINDOW: return window;
    default: return nullptr;
  }
}

// ----------------------------------------------------------------- paint

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto s = S().Get(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    QRect client = platform::ui::qt::ClientRectOf(hwnd);
    QRect area = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)).normalized()
                      : client;
    area &= client;
    if (area.isEmpty()) return TRUE;
    s->update += area;
    if (erase) s->erase = true;
  }
  platform::ui::qt::PostPaintIfNeeded(hwnd);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto s = S().Get(hwnd);
  if (!s) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(S().Lock());
  if (!rect) {
    s->update = QRegion();
    s->erase = false;
  } else {
    s->update -= QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
  }
  if (s->update.isEmpty()) s->paintPosted = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto s = S().Get(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool pending;
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    pending = !s->update.isEmpty();
  }
  if (pending && IsWindowVisible(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  auto s = S().Get(hwnd);
  if (!s) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(S().Lock());
  QRect bounds = s->update.boundingRect();
  if (rect) {
    *rect = s->update.isEmpty() ? RECT{0, 0, 0, 0}
                                : RECT{bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
  }
  return s->update.isEmpty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
  auto s = S().Get(hwnd);
  QRegion* target = platform::ui::qt::RegionOf(region);
  if (!s || !target) return RGN_ERROR;
  std::lock_guard<std::recursive_mutex> lock(S().Lock());
  *target = s->update;
  if (target->isEmpty()) return NULLREGION;
  return target->rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  auto s = S().Get(hwnd);
  if (!s || !paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  QRegion update;
  bool erase;
  {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    // A window hidden since its paint was posted draws nothing.
    if (platform::ui::qt::AncestorsVisible(hwnd)) update = s->update;
    erase = s->erase;
    s->update = QRegion();
    s->erase = false;
    s->paintPosted = false;
  }
  QRect bounds = update.boundingRect();
  if (!update.isEmpty()) paint->rcPaint = RECT{bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
  auto dc = new HDC__;
  dc->hwnd = hwnd;
  HWND top = platform::ui::qt::TopLevelOf(hwnd);
  auto topSurface = S().Get(top);
  if (topSurface && !topSurface->image.isNull()) {
    dc->surface = &topSurface->image;
    dc->origin = platform::ui::qt::ClientOriginInTopLevel(hwnd);
    // Clipped to the update region, the window itself and every ancestor.
    QRegion clip = update & platform::ui::qt::ClientRectOf(hwnd);
    HWND h = hwnd;
    QPoint offset;
    for (int depth = 0; h != top && depth < 1000; ++depth) {
      auto hs = S().Get(h);
      if (!hs) break;
      offset += QPoint(hs->rect.left, hs->rect.top);
      HWND parent = GetParent(h);
      clip &= platform::ui::qt::ClientRectOf(parent).translated(-offset);
      h = parent;
    }
    dc->clip = clip;
  }
  paint->hdc = dc;
  paint->fErase = erase ? TRUE : FALSE;
  if (erase) paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  if (IsWindow(hwnd)) platform::ui::qt::KeepOwnPixels(hwnd, paint->hdc, paint->hdc->clip);
  delete paint->hdc;
  if (IsWindow(hwnd)) platform::ui::qt::SurfaceChanged(platform::ui::qt::TopLevelOf(hwnd));
  return TRUE;
}
