// The panel of a console window: what the application asks of every panel
// (the FireWire and PCI consoles, the audio-setup panel for Avid hosts, the
// firmware update window).
#pragma once

#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class Console {
 public:
  virtual ~Console() = default;
  // The device has disappeared: the window is to be deleted.
  virtual bool IsDeviceGone() = 0;
  virtual ConsoleVideoConfigPtr GetVideoConfig() = 0;
  // False while the panel must not go (a firmware update running).
  virtual bool CanClose() { return true; }
  // The panel asks the application to close its window.
  virtual bool WantsClose() { return false; }
  // Page bits 4-7 of a show value.
  virtual void SelectPage(int) {}
};

}  // namespace Orvanta
