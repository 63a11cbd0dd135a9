// The legacy console's choice of the two channels to the computer that feed
// the analysis tools: a "Left" and a "Right" menu listing the interface's
// channels to the computer by name. A menu shows the channel its scope
// parameter (kScopeLHostInID or kScopeRHostInID) names; a choice makes that
// channel the StreamListener's left or right source, and the listener
// writes the parameter back. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/View.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class Path;
}
class Device;
class DeviceControllerClient;
class LCDClient;
class LCDLegacy;
class ScopeTextView;
class Value;

class InputSelectMenuLegacy : public ConsolePopupMenu, public UIControl {
 public:
  class InputSelectMenuListener {
   public:
    virtual ~InputSelectMenuListener() = default;
    virtual void InputSelected(InputSelectMenuLegacy* menu, uint32_t channel) = 0;
  };

  InputSelectMenuLegacy();
  ~InputSelectMenuLegacy() override;

  void SetDevice(Device* device, bool isLeft);
  // Leaves the name and selection Values.
  void DetachValues();
  void Rebuild();
  void UpdateNameValue();

  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR channel) override;
  void TextChanged(Value* value, const UString& text) override;
  void PositionChanged(Value* value, float position) override;

  // The name shown now (empty without a name Value).
  UString ShownName();

  Device* fDevice = nullptr;
  InputSelectMenuListener* fListener = nullptr;
  Value* fSelection = nullptr;
  Value* fName = nullptr;
  uint32_t fSelected = 0;
  bool fIsLeft = true;
  bool fShown = true;
  Orvanta::Rect fTextRect{4, 3, 103, 13};
};

class LegacyScopeSelect : public UIControl,
                          public Orvanta::View,
                          public InputSelectMenuLegacy::InputSelectMenuListener,
                          public StreamListener::Selector {
 public:
  LegacyScopeSelect(Device* device, DeviceControllerClient* controller, LCDLegacy* lcd);
  ~LegacyScopeSelect() override;

  void InputSelected(InputSelectMenuLegacy* menu, uint32_t channel) override;
  void DetachValues();
  // The console's binding after a device change.
  void Rebind(Device* device);

  void PositionChanged(Value*, float) override {}
  void ChannelListChanged(const std::vector<StreamListener::ChannelInfo>&) override {}
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;

  InputSelectMenuLegacy& Left() { return *fLeft; }
  InputSelectMenuLegacy& Right() { return *fRight; }
  LCDClient& Client() { return *fClient; }

 private:
  Device* fDevice;
  DeviceControllerClient* fController;
  std::unique_ptr<Orvanta::Path> fOutline;
  std::unique_ptr<ScopeTextView> fTitle;
  std::unique_ptr<ScopeTextView> fLeftLabel;
  std::unique_ptr<ScopeTextView> fRightLabel;
  std::unique_ptr<InputSelectMenuLegacy> fLeft;
  std::unique_ptr<InputSelectMenuLegacy> fRight;
  std::unique_ptr<LCDClient> fClient;
};
