// The setup windows of the USB interfaces (400 x 300, a window of their
// own): which source and tap each channel sent to the computer carries,
// the host buffer multiplier, the sample rate (second model), the scope
// inputs (first model), and the firmware, serial number and driver.
//
//   PennaplexISetup   four channels, the scope check boxes
//   PennaplexIISetup  two return channels, the sample rate
//
// A source choice that hides PreEffects in its channel's tap menu moves the
// tap to PostEQ, and the code written is the one the menus show.
// UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "framework/app/MenuItemSelectedListener.h"
#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"
#include "mixer/console/ConsoleWindow.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/RadioButtons.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class Path;
class PngImage;
class Window;
}  // namespace Orvanta
class Device;
class DeviceControllerClient;
class HostBufferMultiplierMenu;
class SampleRateMenu;
class ScopeTextView;
class SetupMenu;
class USBPrePostEffectsRoutingMenu;
class Value;
class WindowManagerClient;

// The scope inputs' small check box (10 x 10 on "TBCheckBox").
class TBOutputEnableCheckBox : public GeneralButtonController {
 public:
  TBOutputEnableCheckBox();
};

class USBSetupWindow : public UIControl,
                       public Orvanta::View,
                       public Orvanta::RequestHandler,
                       public Orvanta::MenuItemSelectedListener,
                       public ConsoleWindow {
 public:
  ~USBSetupWindow() override;

  // ConsoleWindow.
  Orvanta::Window* GetWindow() override { return nullptr; }
  Orvanta::RequestHandler* GetRequestHandler() override { return this; }
  Orvanta::View* GetContentView() override { return this; }
  void AttachDevice() override;
  void DetachDevice() override;

  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;
  void PositionChanged(Value* value, float position) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void Draw(Orvanta::DrawingContext& context) override;

  int ChannelCount() const { return static_cast<int>(fChannels.size()); }
  int32_t Source(int n) const { return fChannels[n].source; }
  int32_t Tap(int n) const { return fChannels[n].tap; }
  SetupMenu& SourceMenu(int n) { return *fChannels[n].sourceMenu; }
  USBPrePostEffectsRoutingMenu& TapMenu(int n) { return *fChannels[n].tapMenu; }
  Value* RoutingValue(int n) { return fChannels[n].value; }
  ScopeTextView& FirmwareLabel() { return *fValueLabels[0]; }
  ScopeTextView& SerialLabel() { return *fValueLabels[1]; }
  ScopeTextView& DriverLabel() { return *fValueLabels[2]; }
  HostBufferMultiplierMenu& BufferMenu() { return *fBufferMenu; }
  ScopeTextView& BufferLabel() { return *fBufferLabel; }
  bool BufferOutlineDrawn() const { return fBufferValue != nullptr; }

 protected:
  struct Channel {
    std::unique_ptr<ScopeTextView> label;
    std::unique_ptr<SetupMenu> sourceMenu;
    std::unique_ptr<USBPrePostEffectsRoutingMenu> tapMenu;
    int32_t source = 0;
    int32_t tap = 2;
    Value* value = nullptr;
  };

  USBSetupWindow(Orvanta::RequestHandler* next, Device* device, Orvanta::Window* window,
                 WindowManagerClient* windowManager, DeviceControllerClient* controller);

  // The model's routing rules.
  virtual int32_t Encode(int32_t source, int32_t tap) = 0;
  virtual void Decode(int32_t code, int32_t* source, int32_t* tap) = 0;
  virtual bool IsMixSource(int32_t source) = 0;
  virtual bool PreEffectsAllowed(int32_t source) = 0;
  // What the models add to attaching, detaching, value changes and choices.
  virtual void AttachMore() {}
  virtual void DetachMore() {}
  virtual bool PositionChangedMore(Value*, float) { return false; }
  virtual bool MenuItemSelectedMore(Orvanta::DynamicMenu*, int32_t) { return false; }
  virtual void DrawMore(Orvanta::DrawingContext&) {}

  std::unique_ptr<ScopeTextView> Label(const char* key, float x, float y);
  void AddChannel(const char* labelKey, std::unique_ptr<SetupMenu> sourceMenu, int32_t initialSource, float y);
  void BuildCommon(float bufferLabelY, float bufferMenuY);
  void ShowDecoded(Channel& channel);
  void WriteRouting(Channel& channel);
  void Listen(Value*& slot, Value* value);
  static void WriteChoice(Value* value, int32_t code);

  Device* fDevice;
  WindowManagerClient* fWindowManager;
  DeviceControllerClient* fController;
  std::vector<Channel> fChannels;
  std::unique_ptr<ScopeTextView> fTitle;
  std::unique_ptr<ScopeTextView> fCaptions[3];
  std::unique_ptr<ScopeTextView> fValueLabels[3];
  std::unique_ptr<ScopeTextView> fBufferLabel;
  std::unique_ptr<HostBufferMultiplierMenu> fBufferMenu;
  Value* fBufferValue = nullptr;
  std::unique_ptr<Orvanta::Path> fRoutingOutline;
  std::unique_ptr<Orvanta::Path> fBufferOutline;
  Orvanta::PngImage* fStrip;
};

class PennaplexISetup : public USBSetupWindow, public RadioSet::Client {
 public:
  PennaplexISetup(Orvanta::RequestHandler* next, Device* device, Orvanta::Window* window,
                  WindowManagerClient* windowManager, DeviceControllerClient* controller);
  ~PennaplexISetup() override;

  bool SelectionChanged(RadioSet* set, ButtonView* button, int32_t event, int modifiers) override;
  TBOutputEnableCheckBox& ScopeBox(bool right, int input) { return *fScopeBoxes[right ? 1 : 0][input]; }
  // The check box for a scope Value's position 0-3; null otherwise.
  TBOutputEnableCheckBox* ScopeCheckBoxForValue(bool right, float position);

 protected:
  int32_t Encode(int32_t source, int32_t tap) override;
  void Decode(int32_t code, int32_t* source, int32_t* tap) override;
  bool IsMixSource(int32_t source) override;
  bool PreEffectsAllowed(int32_t source) override;
  void AttachMore() override;
  void DetachMore() override;
  bool PositionChangedMore(Value* value, float position) override;

 private:
  std::unique_ptr<ScopeTextView> fScopeLabel;
  std::unique_ptr<TBOutputEnableCheckBox> fScopeBoxes[2][4];
  RadioSet fScopeSets[2];
  Value* fScopeValues[2] = {};
};

class PennaplexIISetup : public USBSetupWindow {
 public:
  PennaplexIISetup(Orvanta::RequestHandler* next, Device* device, Orvanta::Window* window,
                   WindowManagerClient* windowManager, DeviceControllerClient* controller);
  ~PennaplexIISetup() override;

  SampleRateMenu& RateMenu() { return *fRateMenu; }
  bool RateOutlineDrawn() const { return fRateValue != nullptr; }

 protected:
  int32_t Encode(int32_t source, int32_t tap) override;
  void Decode(int32_t code, int32_t* source, int32_t* tap) override;
  bool IsMixSource(int32_t source) override;
  bool PreEffectsAllowed(int32_t source) override;
  void AttachMore() override;
  void DetachMore() override;
  bool PositionChangedMore(Value* value, float position) override;
  bool MenuItemSelectedMore(Orvanta::DynamicMenu* menu, int32_t code) override;
  void DrawMore(Orvanta::DrawingContext& context) override;

 private:
  std::unique_ptr<ScopeTextView> fRateLabel;
  std::unique_ptr<SampleRateMenu> fRateMenu;
  Value* fRateValue = nullptr;
  std::unique_ptr<Orvanta::Path> fRateOutline;
};
