// The attached displays as the window layer reports them: the Qt screens
// (the offscreen platform has one), or a list a test sets. The primary
// display always comes first.
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/errors.h"

namespace platform::ui::qt {

namespace {

struct Monitors {
  std::mutex lock;
  bool forTesting = false;
  std::vector<RECT> rects;
  int primary = 0;
};

Monitors& M() {
  static Monitors* monitors = new Monitors;
  return *monitors;
}

// The displays in enumeration order and the index of the primary one.
std::vector<RECT> CurrentMonitors(int* primary) {
  {
    std::lock_guard<std::mutex> lock(M().lock);
    if (M().forTesting) {
      *primary = M().primary;
      return M().rects;
    }
  }
  std::vector<RECT> rects;
  *primary = 0;
  if (!EnsureGuiApplication()) return rects;
  QScreen* main = QGuiApplication::primaryScreen();
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    QRect g = screens[i]->geometry();
    rects.push_back(RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    if (screens[i] == main) *primary = i;
  }
  return rects;
}

void Copy(WCHAR* target, size_t capacity, const std::u16string& text) {
  size_t n = std::min(capacity - 1, text.size());
  std::memcpy(target, text.data(), n * sizeof(WCHAR));
  target[n] = 0;
}

std::u16string DeviceName(DWORD index) {
  std::u16string name = u"\\\\.\\DISPLAY";
  for (char c : std::to_string(index + 1)) name += static_cast<char16_t>(c);
  return name;
}

// The index of a device name "\\.\DISPLAYn", or -1.
int IndexOf(LPCWSTR device) {
  if (!device) return -1;
  std::u16string prefix = u"\\\\.\\DISPLAY";
  std::u16string name(device);
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) return -1;
  int number = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9' || number > 1000) return -1;
    number = number * 10 + (name[i] - u'0');
  }
  return number - 1;
}

}  // namespace

}  // namespace platform::ui::qt

void platform::ui::SetMonitorsForTesting(const RECT* monitors, int count, int primaryIndex) {
  auto& m = platform::ui::qt::M();
  std::lock_guard<std::mutex> lock(m.lock);
  m.forTesting = monitors && count > 0;
  m.rects.assign(monitors, monitors + (m.forTesting ? count : 0));
  m.primary = primaryIndex >= 0 && primaryIndex < count ? primaryIndex : 0;
}

BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, PDISPLAY_DEVICEW displayDevice, DWORD) {
  if (!displayDevice || displayDevice->cb < sizeof(DISPLAY_DEVICEW) || device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int primary = 0;
  auto monitors = platform::ui::qt::CurrentMonitors(&primary);
  if (index >= monitors.size()) return FALSE;
  DWORD cb = displayDevice->cb;
  std::memset(displayDevice, 0, sizeof(DISPLAY_DEVICEW));
  displayDevice->cb = cb;
  platform::ui::qt::Copy(displayDevice->DeviceName, 32, platform::ui::qt::DeviceName(index));
  platform::ui::qt::Copy(displayDevice->DeviceString, 128, u"Display");
  displayDevice->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  if (static_cast<int>(index) == primary) displayDevice->StateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
  return TRUE;
}

BOOL EnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* devMode) {
  if (!devMode || mode != ENUM_CURRENT_SETTINGS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int primary = 0;
  auto monitors = platform::ui::qt::CurrentMonitors(&primary);
  int index = device ? platform::ui::qt::IndexOf(device) : primary;
  if (index < 0 || index >= static_cast<int>(monitors.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT& r = monitors[static_cast<size_t>(index)];
  WORD size = devMode->dmSize;
  WORD extra = devMode->dmDriverExtra;
  std::memset(devMode, 0, sizeof(DEVMODEW));
  devMode->dmSize = size ? size : sizeof(DEVMODEW);
  devMode->dmDriverExtra = extra;
  devMode->dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  devMode->dmPosition = POINTL{r.left, r.top};
  devMode->dmPelsWidth = static_cast<DWORD>(r.right - r.left);
  devMode->dmPelsHeight = static_cast<DWORD>(r.bottom - r.top);
  devMode->dmBitsPerPel = 32;
  devMode->dmDisplayFrequency = 60;
  return TRUE;
}

namespace platform::ui::qt {

RECT DesktopRectangle() {
  int primary = 0;
  const std::vector<RECT> monitors = CurrentMonitors(&primary);
  if (primary >= 0 && primary < static_cast<int>(monitors.size())) return monitors[static_cast<size_t>(primary)];
  return RECT{0, 0, 1920, 1080};
}

}  // namespace platform::ui::qt

// Below the first window handle the table hands out: never a window of
// its own.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000)); }
