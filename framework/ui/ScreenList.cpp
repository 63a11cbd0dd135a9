#include "framework/ui/ScreenList.h"

#include "platform/ui/qt/surfaces.h"

namespace Orvanta {

ScreenList::ScreenList() {
  for (DWORD index = 0;; ++index) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (!EnumDisplayDevicesW(nullptr, index, &device, 0)) break;
    if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) continue;
    Rect r{static_cast<float>(mode.dmPosition.x), static_cast<float>(mode.dmPosition.y),
           static_cast<float>(mode.dmPelsWidth), static_cast<float>(mode.dmPelsHeight)};
    if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE)
      fScreens.push_front(r);
    else
      fScreens.push_back(r);
  }
}

}  // namespace Orvanta
