// The window manager of an effects-mixer FireWire interface, and the base
// of the USB family's: the console window with its contents, the analysis
// windows (FFT, oscilloscope, XY, phase, tuner), the setup window and,
// for the first USB interface, the firmware page. It keeps their positions
// and open state in the device's preferences, fills the device's part of
// the Window menu, keeps the chain of command on the active window and
// tells the device controller when windows open, close or activate.
//
// The manager lists the analysis windows' menu entries, records the
// exclusive kind and opens each analysis window (OpenAnalysisWindow); the
// setup window shows what the family's MakeSetupContents makes (nothing
// opens for a family that makes none).
// UI thread only.
#pragma once

#include <map>
#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/core/UString.h"
#include "framework/ui/Window.h"
#include "mixer/console/ConsoleWindow.h"
#include "mixer/console/WindowManager.h"
#include "mixer/console/WindowManagerClient.h"

class ConsoleUI;
class Device;
class DeviceControllerClient;
class TunerPlugin;

class WindowManagerWithAnalysisWindows : public WindowManager,
                                         public WindowManagerClient,
                                         public Orvanta::Window::WindowEventClient,
                                         public Orvanta::RequestHandler {
 public:
  WindowManagerWithAnalysisWindows(DeviceControllerClient* client, Orvanta::RequestHandler* next, Device* device);
  ~WindowManagerWithAnalysisWindows() override;
  WindowManagerWithAnalysisWindows(const WindowManagerWithAnalysisWindows&) = delete;
  WindowManagerWithAnalysisWindows& operator=(const WindowManagerWithAnalysisWindows&) = delete;

  // WindowManager.
  void GetWindowMenuItems(std::vector<WindowMenuItem>& items) override;
  void OpenWindows() override;
  void MakeActive(bool active, int kind) override;
  void ShowExclusiveWindow(int kind) override;
  bool HasOpenWindow() override;
  bool IsModalActive() override;
  ConsoleUI* GetConsoleUI() override { return fConsoleUI.get(); }
  void AttachConsole() override;
  void RevealParameter(ParamID id) override;
  void SetTitle(const UString& title) override;
  void ShowPopup(int kind, DeviceControllerClient* client) override;

  // The windows the manager opens itself.
  virtual void OpenConsoleWindow();
  virtual void OpenSetupWindow();
  virtual void CloseSetupWindow();
  virtual void OpenFirmwareWindow() {}
  virtual void CloseFirmwareWindow() {}
  // Kinds 1 to 5: false without a device, for another kind, or when the
  // kind's window is already open.
  virtual bool OpenAnalysisWindow(int kind);
  virtual void CloseAnalysisWindow(int kind);
  void CloseConsoleWindow();

  // WindowManagerClient.
  void WindowClosedNotification(Orvanta::View* contentView) override;
  void ContentSizeChanged(Orvanta::View* contentView, float width, float height) override;
  void ConsoleWidthChanged(ConsoleUI* contents, int width) override;
  void EndExclusiveWindow() override;

  // The framework windows' events.
  void CloseRequested(Orvanta::Window* window) override;
  void Activated(Orvanta::Window* window, bool active) override;

  // The chain of command: the close command (menu 2, item 2).
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;

  int ExclusiveKind() const { return fExclusiveKind; }
  ConsoleWindow* WindowOfKind(int kind);
  Orvanta::Window* ConsoleFrame() { return fConsoleWindow.get(); }
  Device* GetDevice() const { return fDevice; }
  const UString& DeviceName() const { return fDeviceName; }
  // The name in window titles, and the preference group of window positions.
  UString GetDisplayName() const { return fDeviceName; }
  UString GetPreferenceGroup() const { return fDeviceUID; }
  // The tuner window (kind 5), kept with its kernel once opened.
  TunerPlugin* Tuner() { return fTuner.get(); }

 protected:
  // The console contents of the family.
  virtual std::unique_ptr<ConsoleUI> MakeConsoleUI(Orvanta::View* root, int strips);
  // The setup window's contents (a ConsoleWindow over the window's root),
  // null for a family without a setup window.
  virtual std::unique_ptr<ConsoleWindow> MakeSetupContents(Orvanta::Window* window);
  // Window-menu entries with the analysis windows (and, for the USB
  // family, the setup window) enabled as the exclusive kind allows.
  void AppendMenuEntry(std::vector<WindowMenuItem>& items, const UString& text, int kind, bool enabled);
  bool AnalysisWindowsAllowed();
  // Makes the entry's handler (the manager's own without one) the target.
  void TargetKind(int kind);
  // The window of a kind was closed by its user or its contents.
  void WindowOfKindClosed(int kind);
  int KindOfWindow(Orvanta::Window* window);
  void RefreshNames();

  DeviceControllerClient* fClient;
  Device* fDevice;
  UString fDeviceName;
  UString fDeviceUID;
  std::unique_ptr<ConsoleUI> fConsoleUI;
  std::unique_ptr<Orvanta::Window> fConsoleWindow;
  std::unique_ptr<ConsoleWindow> fSetupWindow;
  std::unique_ptr<Orvanta::Window> fSetupFrame;
  int fExclusiveKind = kWindowNone;
  // The open windows by kind; the adapters of kinds 0 and 7 are owned here.
  std::map<int, ConsoleWindow*> fWindows;
  std::map<int, std::unique_ptr<ConsoleWindowFX>> fAdapters;
  // The analysis windows' contents and frames by kind (spectrum,
  // oscilloscope, XY scope and phase; the tuner is its own window).
  std::map<int, std::unique_ptr<Orvanta::View>> fAnalysisContents;
  std::map<int, std::unique_ptr<Orvanta::Window>> fAnalysisFrames;
  std::unique_ptr<TunerPlugin> fTuner;
};
