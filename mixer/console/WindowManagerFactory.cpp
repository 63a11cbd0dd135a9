#include "mixer/console/WindowManagerFactory.h"

#include "mixer/console/WindowManagerLegacy.h"
#include "mixer/console/WindowManagerPennaplex.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/model/device/Device.h"

std::unique_ptr<WindowManager> MakeWindowManager(DeviceControllerClient* client, Orvanta::RequestHandler* next,
                                                 Device* device) {
  if (!device) return nullptr;
  switch (device->DeviceType()) {
    case 12: case 13: case 14: case 15: case 16: case 18: case 20: case 22: case 24:
      return std::make_unique<WindowManagerWithAnalysisWindows>(client, next, device);
    case 17: return std::make_unique<WindowManagerPennaplex>(client, next, device);
    case 23: return std::make_unique<WindowManagerPennaplexII>(client, next, device);
    case 2: case 3: case 4: case 7: case 8: case 10: case 11:
      return std::make_unique<WindowManagerLegacy>(client, next, device);
    case 6: case 9: case 19: case 21:
      return std::make_unique<WindowManagerLorvak>(client, next, device);
    default: return nullptr;
  }
}
