#include "clientapi/fw/ReadyUnits.h"

#include "clientapi/fw/InterfaceOperations.h"
#include "platform/win32/clock.h"

namespace zarnfw {

size_t CountReadyUnits() {
  size_t ready = 0;
  for (uint32_t index = 0;; ++index) {
    StatusBlock status{};
    uint64_t id = 0;
    GetDeviceIdAtIndex(&status, &id, sizeof id, index);
    if (status.code != 0 || id == 0) break;
    StatusBlock readyStatus{};
    if (DeviceExistsAndReady(&readyStatus, id) && readyStatus.code == 0) ++ready;
  }
  return ready;
}

size_t WaitForReadyUnits(size_t plugged, uint64_t ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  size_t ready = CountReadyUnits();
  while (ready < plugged && GetTickCount64() < end) {
    Sleep(20);
    ready = CountReadyUnits();
  }
  return ready;
}

}  // namespace zarnfw
