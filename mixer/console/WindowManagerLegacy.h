// The window managers of the older FireWire interfaces (WindowManagerLegacy)
// and of the Lorvak family and the PCI card (WindowManagerLorvak): the
// legacy console contents at 82-pixel strips plus 278 by 473, 2 to 32
// strips. The older interfaces' Window menu holds the console alone; the
// Lorvak family and the card also list the five analysis windows.
// UI thread only.
#pragma once

#include <memory>

#include "mixer/console/WindowManagerWithAnalysisWindows.h"

class WindowManagerLegacy : public WindowManagerWithAnalysisWindows {
 public:
  using WindowManagerWithAnalysisWindows::WindowManagerWithAnalysisWindows;

  void GetWindowMenuItems(std::vector<WindowMenuItem>& items) override;
  void OpenConsoleWindow() override;
  void ConsoleWidthChanged(ConsoleUI* contents, int width) override;

 protected:
  std::unique_ptr<ConsoleUI> MakeConsoleUI(Orvanta::View* root, int strips) override;
};

class WindowManagerLorvak : public WindowManagerLegacy {
 public:
  using WindowManagerLegacy::WindowManagerLegacy;
  void GetWindowMenuItems(std::vector<WindowMenuItem>& items) override;
};
