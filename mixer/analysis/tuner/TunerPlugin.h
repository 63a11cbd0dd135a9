// The "Tuner" analysis window of a device: owns the pitch kernel (kept over
// closing and reopening), the top-level window and the tuner view. Keeps
// its top-left corner as "TunerWindowTop"/"TunerWindowLeft" in the window
// manager's preference group and moves back onto a monitor on reopening;
// follows the device's sample rate (the kernel is stopped, re-rated,
// restarted and started, so the display blanks until a new pitch); the
// close command (2, 2) asks the window manager to close it. Deleting it
// first takes the kernel out of the device's analysis controller.
// UI thread only.
#pragma once

#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/core/UString.h"
#include "framework/ui/Window.h"
#include "mixer/console/ConsoleWindow.h"
#include "mixer/model/values/UIControl.h"

class Device;
class DeviceControllerClient;
class TunerView;
class Value;

namespace analysis {
class StereoKernel;
}

class TunerPlugin : public ConsoleWindow, public UIControl, public Orvanta::RequestHandler {
 public:
  static constexpr unsigned kWidth = 490, kHeight = 150;

  // events: the window manager's window-event client; displayName the
  // name in window titles; preferenceGroup the group of window positions.
  TunerPlugin(Orvanta::RequestHandler* parent, DeviceControllerClient* client, Orvanta::Window::WindowEventClient* events,
              UString displayName, UString preferenceGroup);
  ~TunerPlugin() override;

  void Open() override;
  void Close() override;
  Orvanta::Window* GetWindow() override { return fWindow.get(); }
  Orvanta::RequestHandler* GetRequestHandler() override { return this; }
  Orvanta::View* GetContentView() override;

  // The device's sample-rate Value moved.
  void PositionChanged(Value* value, float position) override;
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;

  analysis::StereoKernel* GetKernel() { return fKernel.get(); }
  TunerView* GetView() { return fView.get(); }

 private:
  DeviceControllerClient* fClient;
  Orvanta::Window::WindowEventClient* fEvents;
  UString fDisplayName;
  UString fPreferenceGroup;
  Device* fDevice = nullptr;
  Value* fSampleRateValue = nullptr;
  std::unique_ptr<analysis::StereoKernel> fKernel;
  std::unique_ptr<TunerView> fView;
  std::unique_ptr<Orvanta::Window> fWindow;
};
