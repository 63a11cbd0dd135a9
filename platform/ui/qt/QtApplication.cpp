#include <QtWidgets/QApplication>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ui/qt/qt_application.h"

namespace platform::ui::qt {

namespace {

bool NoDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (!x || !*x) && (!wayland || !*wayland);
}

// Qt keeps the argument vector for the application's lifetime.
int gArgc = 1;
char gArgv0[] = "zarn";
char* gArgv[] = {gArgv0, nullptr};

}  // namespace

bool EnsureGuiApplication() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (QGuiApplication::instance()) return;
    if (NoDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Lives until the process ends; Qt's own exit handling tears it down.
    new QApplication(gArgc, gArgv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
  });
  return QGuiApplication::instance() != nullptr;
}

bool IsHeadless() {
  if (!EnsureGuiApplication()) return true;
  return QGuiApplication::platformName() == QLatin1String("offscreen") ||
         QGuiApplication::platformName() == QLatin1String("minimal");
}

}  // namespace platform::ui::qt
