// The Qt window of a shown top-level window: it shows the window's pixels
// (menu bar and client surface) and turns the screen's input into the
// window layer's messages: mouse messages for the window under the cursor
// (or the capture), keys for the focus, close requests, activation and
// sizes from the window manager.
#include <QtGui/QBackingStore>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>
#include <QtGui/QWheelEvent>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace platform::ui::qt {

namespace {

SurfaceTable& S() { return SurfaceTable::Instance(); }

bool OnGuiThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

LPARAM PackPoint(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
  MSG msg{hwnd, message, wParam, lParam, 0, screen};
  PostInputMessage(msg);
}

bool HasDoubleClicks(HWND hwnd) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  char16_t name[256];
  if (!GetClassNameW(hwnd, name, 256)) return false;
  if (!GetClassInfoExW(nullptr, name, &info)) return false;
  return (info.style & CS_DBLCLKS) != 0;
}

int VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return VK_OEM_PLUS;
    default: return 0;
  }
}

// Keys whose character the layer's own keyboard layout makes from the
// virtual key; for any other text the characters are posted themselves.
bool LayoutMakesText(int vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE;
}

}  // namespace

class SurfaceWindow : public QRasterWindow {
 public:
  explicit SurfaceWindow(HWND hwnd) : fHwnd(hwnd) {}

  HWND Handle() const { return fHwnd; }
  bool fApplying = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QImage image = RenderTopLevel(fHwnd);
    if (!image.isNull()) p.drawImage(0, 0, image);
  }

  void mouseMoveEvent(QMouseEvent* e) override { Mouse(e, WM_MOUSEMOVE); }
  void mousePressEvent(QMouseEvent* e) override {
    UINT message = e->button() == Qt::RightButton ? WM_RBUTTONDOWN
                   : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                     : WM_LBUTTONDOWN;
    if (GetActiveWindow() != fHwnd) SetActiveWindow(fHwnd);
    Mouse(e, message);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    UINT message = e->button() == Qt::RightButton ? WM_RBUTTONUP
                   : e->button() == Qt::MiddleButton ? WM_MBUTTONUP
                                                     : WM_LBUTTONUP;
    Mouse(e, message);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    UINT message = e->button() == Qt::RightButton ? WM_RBUTTONDOWN
                   : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                     : WM_LBUTTONDOWN;
    Mouse(e, message, true);
  }
  void wheelEvent(QWheelEvent* e) override {
    POINT screen = ScreenPoint(e->position().toPoint());
    SetCursorPosition(screen);
    HWND target = GetFocus();
    if (!target || TopLevelOf(target) != fHwnd) target = fHwnd;
    int delta = e->angleDelta().y();
    WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeys(e->buttons(), e->modifiers())),
                               static_cast<WORD>(static_cast<short>(delta)));
    Post(target, WM_MOUSEWHEEL, wParam, PackPoint(screen.x, screen.y), screen);
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Leave) Leave(nullptr);
    // Activation by the window manager (a click elsewhere, a window switch).
    // Queued events may be stale, so only the current focus window counts.
    QWindow* focus = QGuiApplication::focusWindow();
    if (e->type() == QEvent::WindowActivate && focus == this && GetActiveWindow() != fHwnd && IsWindowVisible(fHwnd) &&
        !ShownInactive())
      SetActiveWindow(fHwnd);
    if (e->type() == QEvent::WindowDeactivate && !dynamic_cast<SurfaceWindow*>(focus) && GetActiveWindow() == fHwnd)
      SetActiveWindow(nullptr);
    return QRasterWindow::event(e);
  }
  bool ShownInactive() {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    auto s = S().Find(fHwnd);
    return s && s->shownInactive;
  }
  void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }
  void closeEvent(QCloseEvent* e) override {
    // The program decides whether the window goes; while the Close item of
    // its system menu is greyed the request goes nowhere.
    e->ignore();
    if (platform::ui::IsSystemCloseEnabled(fHwnd)) PostMessageW(fHwnd, WM_CLOSE, 0, 0);
  }
  void resizeEvent(QResizeEvent*) override { Geometry(); }
  void moveEvent(QMoveEvent*) override { Geometry(); }

 private:
  POINT ScreenPoint(QPoint local) {
    std::lock_guard<std::recursive_mutex> lock(S().Lock());
    auto s = S().Find(fHwnd);
    return s ? POINT{s->rect.left + local.x(), s->rect.top + local.y()} : POINT{local.x(), local.y()};
  }

  void Leave(HWND newTarget) {
    HWND tracked;
    {
      std::lock_guard<std::recursive_mutex> lock(S().Lock());
      tracked = S().leaveTracked;
      if (!tracked || tracked == newTarget) return;
      S().leaveTracked = nullptr;
    }
    PostMessageW(tracked, WM_MOUSELEAVE, 0, 0);
  }

  void Mouse(QMouseEvent* e, UINT message, bool doubleClick = false) {
    QPoint local = e->position().toPoint();
    POINT screen = ScreenPoint(local);
    SetCursorPosition(screen);
    int bar = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(S().Lock());
      auto s = S().Find(fHwnd);
      if (s) bar = MenuBarHeight(fHwnd, s->rect.right - s->rect.left);
    }
    HWND target = GetCapture();
    QPoint client;
    if (target) {
      POINT p = screen;
      ScreenToClient(target, &p);
      client = QPoint(p.x, p.y);
    } else if (local.y() < bar) {
      // The menu bar: a press there is a non-client press of the window.
      if (message == WM_LBUTTONDOWN) {
        Post(fHwnd, WM_NCLBUTTONDOWN, 5 /* HTMENU */, PackPoint(screen.x, screen.y), screen);
        QRect title;
        int width = 0;
        {
          std::lock_guard<std::recursive_mutex> lock(S().Lock());
          if (auto s = S().Find(fHwnd)) width = s->rect.right - s->rect.left;
        }
        int index = MenuTitleAt(fHwnd, width, local, &title);
        if (index >= 0) {
          // Opened once the queue has taken the press, so the program has
          // brought its menus up to date.
          HWND hwnd = fHwnd;
          QPoint at = mapToGlobal(title.bottomLeft());
          QTimer::singleShot(0, [hwnd, index, at] { OpenMenuBarMenu(hwnd, index, at); });
        }
      }
      return;
    } else {
      client = QPoint(local.x(), local.y() - bar);
      target = WindowAtPoint(fHwnd, &client);
    }
    if (message == WM_MOUSEMOVE) Leave(target);
    if (doubleClick && message == WM_LBUTTONDOWN && HasDoubleClicks(target)) message = WM_LBUTTONDBLCLK;
    if (doubleClick && message == WM_RBUTTONDOWN && HasDoubleClicks(target)) message = 0x0206;  // WM_RBUTTONDBLCLK
    Post(target, message, MouseKeys(e->buttons(), e->modifiers()), PackPoint(client.x(), client.y()), screen);
  }

  void Key(QKeyEvent* e, bool down) {
    HWND target = GetFocus();
    if (!target || TopLevelOf(target) != fHwnd) target = fHwnd;
    int vk = VirtualKeyOf(e->key());
    // The digits of the keypad are keys of their own.
    if ((e->modifiers() & Qt::KeypadModifier) && e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9)
      vk = VK_NUMPAD0 + (e->key() - Qt::Key_0);
    bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    // The PC scan code and extended flag of the key, as the keyboard's own
    // driver reports them (the window system's native codes are its own).
    const UINT scan = vk ? MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC_EX) : 0;
    LPARAM lParam = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16) | ((scan & 0xE000) ? (LPARAM{1} << 24) : 0);
    if (!down) lParam |= 0xC0000000;
    else if (e->isAutoRepeat()) lParam |= 0x40000000;
    POINT screen = CursorPosition();
    if (vk) {
      UINT message = down ? (alt || vk == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt || vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP);
      Post(target, message, static_cast<WPARAM>(vk), lParam, screen);
      if (LayoutMakesText(vk)) return;
    }
    if (!down) return;
    QString text = e->text();
    for (QChar c : text) {
      if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
      Post(target, alt ? WM_SYSCHAR : WM_CHAR, c.unicode(), lParam, screen);
    }
  }

  void Geometry() {
    if (fApplying) return;
    ApplyNativeGeometry(fHwnd, geometry());
  }

  HWND fHwnd;
};

namespace {

SurfaceWindow* NativeOf(Surface& s) { return static_cast<SurfaceWindow*>(s.native); }

}  // namespace

HWND WindowAtPoint(HWND topLevel, QPoint* clientPoint) {
  HWND hwnd = topLevel;
  for (int depth = 0; depth < 100; ++depth) {
    HWND hit = nullptr;
    auto children = S().ChildrenOf(hwnd);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (!(GetWindowLongPtrW(*it, GWL_STYLE) & WS_VISIBLE)) continue;
      auto c = S().Find(*it);
      if (!c) continue;
      QRect r(QPoint(c->rect.left, c->rect.top), QPoint(c->rect.right - 1, c->rect.bottom - 1));
      if (r.contains(*clientPoint)) {
        hit = *it;
        *clientPoint -= r.topLeft();
        break;
      }
    }
    if (!hit) return hwnd;
    hwnd = hit;
  }
  return hwnd;
}

void ApplyNativeGeometry(HWND topLevel, const QRect& geometry) {
  auto s = S().Find(topLevel);
  if (!s || s->child || s->minimized) return;
  RECT now = s->rect;
  if (now.left == geometry.x() && now.top == geometry.y() && now.right - now.left == geometry.width() &&
      now.bottom - now.top == geometry.height())
    return;
  bool sized = now.right - now.left != geometry.width() || now.bottom - now.top != geometry.height();
  if (sized) {
    RECT sizing{geometry.x(), geometry.y(), geometry.x() + geometry.width(), geometry.y() + geometry.height()};
    SendMessageW(topLevel, WM_SIZING, 8 /* WMSZ_BOTTOMRIGHT */, reinterpret_cast<LPARAM>(&sizing));
  }
  SetWindowPos(topLevel, nullptr, geometry.x(), geometry.y(), geometry.width(), geometry.height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveScreenCursor(int x, int y) {
  if (OnGuiThread() && !IsHeadless()) QCursor::setPos(x, y);
}

void ShowScreenCursor(bool shown) {
  if (!OnGuiThread() || IsHeadless()) return;
  if (shown)
    QGuiApplication::restoreOverrideCursor();
  else
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

QWindow* NativeWindowOf(HWND topLevel) {
  auto s = S().Find(topLevel);
  return s ? s->native : nullptr;
}

void SurfaceChanged(HWND topLevel) {
  NoteChangedForScreenshot(topLevel);
  if (!OnGuiThread()) return;
  auto s = S().Find(topLevel);
  if (s && s->native) NativeOf(*s)->requestUpdate();
  if (s && s->native) NativeOf(*s)->update();
}

void SyncNativeWindow(HWND topLevel) {
  if (!OnGuiThread()) return;
  auto s = S().Get(topLevel);
  if (!s || s->child || s->messageOnly) return;
  bool visible = (GetWindowLongPtrW(topLevel, GWL_STYLE) & WS_VISIBLE) != 0;
  RECT r = s->rect;
  QRect geometry(r.left, r.top, std::max(1L, static_cast<long>(r.right - r.left)),
                 std::max(1L, static_cast<long>(r.bottom - r.top)));
  if (!s->native) {
    if (!visible) return;
    auto* window = new SurfaceWindow(topLevel);
    char16_t title[256];
    int n = GetWindowTextW(topLevel, title, 256);
    window->setTitle(QString::fromUtf16(title, n));
    if (GetWindowLongPtrW(topLevel, GWL_EXSTYLE) & WS_EX_TOPMOST) window->setFlag(Qt::WindowStaysOnTopHint, true);
    s->native = window;
  }
  SurfaceWindow* window = NativeOf(*s);
  window->fApplying = true;
  char16_t title[256];
  int length = GetWindowTextW(topLevel, title, 256);
  QString text = QString::fromUtf16(title, length);
  if (window->title() != text) window->setTitle(text);
  // Only windows with a sizing frame can be resized by the person.
  if (GetWindowLongPtrW(topLevel, GWL_STYLE) & WS_THICKFRAME) {
    window->setMinimumSize(QSize(1, 1));
    window->setMaximumSize(QSize((1 << 24) - 1, (1 << 24) - 1));
  } else {
    window->setMinimumSize(geometry.size());
    window->setMaximumSize(geometry.size());
  }
  if (window->geometry() != geometry) window->setGeometry(geometry);
  if (visible && s->minimized)
    window->showMinimized();
  else if (visible && !window->isVisible())
    window->show();
  else if (!visible && window->isVisible())
    window->hide();
  window->fApplying = false;
  window->update();
}

void DropNativeWindow(Surface& surface) {
  if (!surface.native) return;
  SurfaceWindow* window = NativeOf(surface);
  surface.native = nullptr;
  if (OnGuiThread())
    delete window;
  else
    window->deleteLater();
}

}  // namespace platform::ui::qt
