// The window system of the process on Qt. The UI thread (the thread that
// started Qt) waits for Qt's events and its queue together: Qt's input
// becomes messages in the queue, and a post, a send or a timer change from
// any thread wakes Qt's event loop. Other threads wait on their queue alone.
// On a manual machine clock the queue is waited on the clock (Qt's pending
// events are taken first), so timed tests stay deterministic.
#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <algorithm>
#include <mutex>

#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/dispatcher.h"

namespace platform::ui::qt {

namespace {

// The longest real wait in Qt before the queue and the deadline are looked
// at again; wakes normally come much earlier.
constexpr int kLongestQtWaitMs = 250;

class QtWindowSystem : public WindowSystem {
 public:
  void WaitForWork(DispatcherObject* queueEvent, Ticks deadline) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
      Dispatcher::WaitOne(queueEvent, deadline);
      return;
    }
    for (;;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      WritePendingScreenshots();
      if (Dispatcher::WaitOne(queueEvent, Clock::Now()).result == WaitResult::Object) return;
      if (Clock::Now() >= deadline) return;
      if (Clock::IsManual()) {
        Dispatcher::WaitOne(queueEvent, deadline);
        return;
      }
      Ticks left = deadline == kNever ? kNever : deadline - Clock::Now();
      int ms = left == kNever ? kLongestQtWaitMs
                              : static_cast<int>(std::min<Ticks>(kLongestQtWaitMs, (left + kTicksPerMillisecond - 1) /
                                                                                       kTicksPerMillisecond));
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(std::max(1, ms));
      if (auto* dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }

  void Wake(DWORD) override {
    if (QCoreApplication::instance())
      if (auto* dispatcher = QCoreApplication::eventDispatcher()) dispatcher->wakeUp();
  }

  void MenuBarChanged(HWND hwnd) override {
    // The client area lies below the bar, whose height may have changed.
    auto s = SurfaceTable::Instance().Get(hwnd);
    if (!s || s->child) return;
    RECT r = s->rect;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    SurfaceChanged(hwnd);
  }

  void WindowCreated(HWND hwnd, const CREATESTRUCTW& create) override {
    auto s = std::make_shared<Surface>();
    s->hwnd = hwnd;
    s->child = (create.style & WS_CHILD) != 0;
    int x = create.x == CW_USEDEFAULT ? 0 : create.x;
    int y = create.y == CW_USEDEFAULT ? 0 : create.y;
    int cx = create.cx == CW_USEDEFAULT ? 640 : std::max(0, create.cx);
    int cy = create.cy == CW_USEDEFAULT ? 480 : std::max(0, create.cy);
    s->rect = RECT{x, y, x + cx, y + cy};
    SurfaceTable::Instance().Add(s);
    {
      std::lock_guard<std::recursive_mutex> lock(SurfaceTable::Instance().Lock());
      ResizeImage(hwnd, *s);
    }
    // A child made visible draws itself at once, also in a parent that is
    // on screen already.
    if (s->child && (create.style & WS_VISIBLE)) InvalidateRect(hwnd, nullptr, TRUE);
  }

  void WindowDestroying(HWND hwnd) override {
    // A shown child leaves a hole in its parent, drawn anew.
    auto s = SurfaceTable::Instance().Find(hwnd);
    if (!s || !s->child || !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE)) return;
    if (HWND parent = GetParent(hwnd)) InvalidateRect(parent, &s->rect, TRUE);
  }
  void WindowDestroyed(HWND hwnd) override { SurfaceTable::Instance().Remove(hwnd); }
};

}  // namespace

}  // namespace platform::ui::qt

void platform::ui::EnsureQtWindowSystem() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::ui::qt::EnsureGuiApplication();
    platform::ui::qt::InstallRegionDeleter();
    static platform::ui::qt::QtWindowSystem* system = new platform::ui::qt::QtWindowSystem;
    platform::ui::SetWindowSystem(system);
    // On a real screen message boxes become Qt dialogs; headless the
    // layer's own handler (or a test's script) keeps answering them.
    platform::ui::qt::UseScreenMessageBoxes();
    // Another program of the machine bringing one of this program's
    // windows forward.
    platform::ui::SetForegroundRequestHandler([](HWND hwnd) { SetForegroundWindow(hwnd); });
  });
}
