// While a firmware update runs, the UI thread still handles events (the
// page repaints at every progress report), so a device removal or a quit
// handled then would delete the device or the page under the update. The
// update holds both: whoever removes a device or quits asks Defer, which
// runs the work at once when no update runs, else when the update has
// returned. UI thread only.
#pragma once

#include <functional>

class FirmwareUpdateHold {
 public:
  // Held for the object's life (nested holds count).
  FirmwareUpdateHold();
  ~FirmwareUpdateHold();
  FirmwareUpdateHold(const FirmwareUpdateHold&) = delete;
  FirmwareUpdateHold& operator=(const FirmwareUpdateHold&) = delete;

  static bool IsHeld();
  // Runs the work now, or, while held, from the message loop after the last
  // hold has ended (in order).
  static void Defer(std::function<void()> work);
};
