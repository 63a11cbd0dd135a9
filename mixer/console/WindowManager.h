// The window manager of one attached device: it owns every top-level window
// of that device (the console window, the analysis windows, the setup
// window, the firmware page), opens and closes them, remembers their
// positions in the device's preferences, fills the device's part of the
// Window menu and keeps the chain of command on the active window.
//
// The device controller makes one per device by its transport kind
// (MakeWindowManager, WindowManagerFactory.h) and then calls
// ShowExclusiveWindow(kWindowFirmware) when the firmware must be updated,
// else OpenWindows(). UI thread only.
#pragma once

#include <vector>

#include "framework/core/UString.h"
#include "mixer/model/params/ParamID.h"

class ConsoleUI;
class DeviceControllerClient;

// Window kinds; 6 is never used.
enum WindowKind : int {
  kWindowConsole = 0,
  kWindowFFT = 1,
  kWindowScope = 2,
  kWindowXY = 3,
  kWindowPhase = 4,
  kWindowTuner = 5,
  kWindowSetup = 7,
  kWindowFirmware = 8,
  kWindowNone = 9,
};

struct WindowMenuItem {
  UString fText;
  int fKind = kWindowNone;
  bool fMarked = false;
  bool fEnabled = true;
};

class WindowManager {
 public:
  virtual ~WindowManager() = default;
  // The device's entries of the Window menu.
  virtual void GetWindowMenuItems(std::vector<WindowMenuItem>& items) = 0;
  // The first opening: the console, then the windows open at the last exit.
  virtual void OpenWindows() = 0;
  // Brings the device's window of a kind to the front (opening it).
  virtual void MakeActive(bool active, int kind) = 0;
  // Opens the window of a kind and restricts the device to it.
  virtual void ShowExclusiveWindow(int kind) = 0;
  virtual bool HasOpenWindow() = 0;
  virtual bool IsModalActive() = 0;
  // The console contents, or null.
  virtual ConsoleUI* GetConsoleUI() = 0;
  // Lets the console contents bind to the device again.
  virtual void AttachConsole() = 0;
  virtual void RevealParameter(ParamID id) = 0;
  virtual void SetTitle(const UString& title) = 0;
  virtual void ShowPopup(int kind, DeviceControllerClient* client) = 0;
};
