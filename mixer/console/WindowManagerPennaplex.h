// The window managers of the USB interfaces. Both open the USB console
// contents and list the setup window in the Window menu, whose entries but
// the console's are disabled while another kind is exclusive. The first
// interface's manager also opens the firmware page (kind 8); the second
// has none, so asking it for the firmware page opens its normal windows.
// UI thread only.
#pragma once

#include <memory>

#include "mixer/console/WindowManagerWithAnalysisWindows.h"

#include "mixer/console/ConsoleUIPennaplexFirmwareUpdater.h"

class WindowManagerPennaplex : public WindowManagerWithAnalysisWindows {
 public:
  using WindowManagerWithAnalysisWindows::WindowManagerWithAnalysisWindows;
  ~WindowManagerPennaplex() override;

  void GetWindowMenuItems(std::vector<WindowMenuItem>& items) override;
  void OpenFirmwareWindow() override;
  void CloseFirmwareWindow() override;
  ConsoleUIPennaplexFirmwareUpdater* FirmwareWindow() { return fFirmware.get(); }

 protected:
  std::unique_ptr<ConsoleUI> MakeConsoleUI(Orvanta::View* root, int strips) override;
  std::unique_ptr<ConsoleWindow> MakeSetupContents(Orvanta::Window* window) override;
  // The USB family's Window menu: console, analysis windows and Setup.
  void AppendUSBMenu(std::vector<WindowMenuItem>& items);

 private:
  std::unique_ptr<ConsoleUIPennaplexFirmwareUpdater> fFirmware;
};

class WindowManagerPennaplexII : public WindowManagerWithAnalysisWindows {
 public:
  using WindowManagerWithAnalysisWindows::WindowManagerWithAnalysisWindows;

  void GetWindowMenuItems(std::vector<WindowMenuItem>& items) override;
  // Without a firmware page, kind 8 opens the normal windows instead of
  // locking the device to a window that never opens.
  void ShowExclusiveWindow(int kind) override;

 protected:
  std::unique_ptr<ConsoleUI> MakeConsoleUI(Orvanta::View* root, int strips) override;
  std::unique_ptr<ConsoleWindow> MakeSetupContents(Orvanta::Window* window) override;
};
