// The console contents of the older FireWire interfaces, the Lorvak family
// and the PCI card. These interfaces have no DSP effects, so there are no
// areas and no pages: a row of input strips with their mix controls on the
// left and, from the panel origin L = strips x 82 + 11, a panel with the
// LCD, the solo light, the talkback panel and the mix selector; the PCI
// card adds its DSP load bar, and the interfaces with analysis inputs the
// scope channel selector. Everything is built in the constructor;
// DeviceChanged rebinds it. UI thread only.
#pragma once

#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"
#include "mixer/console/ConsoleUI.h"
#include "mixer/pages/popups/PopupWindow.h"

namespace Orvanta {
class PngImage;
}
class CreateNewPopup;
class DeletePopup;
class Device;
class DeviceControllerClient;
class InputsUILegacy;
class LCDLegacy;
class LCDMixMasterClient;
class LegacyScopeSelect;
class LoadHardwarePresetPopup;
class MixSelectMenu;
class ModalFader;
class SaveHardwarePresetPopup;
class SaveToPopup;
class SLDSPResourceIndicator;
class SoloLightLegacy;
class TalkbackDialog;
class TalkbackUILegacy;
class WindowManagerClient;

class ConsoleUILegacy : public ConsoleUI,
                        public PopupWindowClient,
                        public Orvanta::RequestHandler,
                        public Orvanta::View {
 public:
  ConsoleUILegacy(Orvanta::RequestHandler* next, Device* device, Orvanta::View* root,
                  WindowManagerClient* windowManager, DeviceControllerClient* controller, int stripCount);
  ~ConsoleUILegacy() override;

  // ConsoleUI.
  void DeviceChanged() override;
  void WindowResized(int width) override;
  void SetStripCount(int count) override;
  bool IsModalActive() override;
  void ShowArea(int) override {}
  void ShowPage(int) override {}
  void RevealParameter(ParamID id) override;
  void EffectSwitchedOn(ParamID) override {}
  Orvanta::RequestHandler* GetRequestHandler() override { return this; }
  Orvanta::View* GetView() override { return this; }
  void ShowPopup(int kind, void* data) override;

  void PopupClosed(PopupWindow* popup, bool cancelled) override;

  // The talkback command (menu 8, item 1), while no popup dims the console.
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;

  // The strips the device has, 2..32 (2 without a core device).
  int StripLimit();
  float PanelOrigin() const { return static_cast<float>(static_cast<int>(fStripCount * 82 + 11)); }
  int ContentWidth() const { return fStripCount * 82 + kConsoleLegacyExtraWidth; }
  Orvanta::Rect MixMasterHoverRect() const;

  int StripCount() const { return fStripCount; }
  int PreferredStripCount() const { return fPreferredStripCount; }
  InputsUILegacy* Inputs() { return fInputs.get(); }
  LCDLegacy* LCD() { return fLCD.get(); }
  SLDSPResourceIndicator* DSPIndicator() { return fDSPIndicator.get(); }
  SoloLightLegacy* SoloLight() { return fSoloLight.get(); }
  TalkbackUILegacy* Talkback() { return fTalkback.get(); }
  MixSelectMenu* MixSelector() { return fMixSelector.get(); }
  ModalFader* Fader() { return fModalFader.get(); }
  TalkbackDialog* Dialog() { return fTalkbackDialog.get(); }
  LCDMixMasterClient* MixMasterClient() { return fMixMasterClient.get(); }
  LegacyScopeSelect* ScopeSelect() { return fScopeSelect.get(); }
  Orvanta::PngImage* RightBackground() const { return fRightBackground; }

 private:
  void Layout();
  void ApplyStripCount(int n, bool fromUser);
  void RegisterHoverRect();

  bool fResizing = false;
  int fStripCount;
  int fPreferredStripCount;
  bool fHasCardDSP1 = false;
  bool fHasCardDSP2 = false;
  Device* fDevice;
  WindowManagerClient* fWindowManager;
  DeviceControllerClient* fController;
  std::unique_ptr<InputsUILegacy> fInputs;
  std::unique_ptr<LCDLegacy> fLCD;
  std::unique_ptr<SLDSPResourceIndicator> fDSPIndicator;
  std::unique_ptr<SoloLightLegacy> fSoloLight;
  std::unique_ptr<TalkbackUILegacy> fTalkback;
  std::unique_ptr<MixSelectMenu> fMixSelector;
  std::unique_ptr<ModalFader> fModalFader;
  std::unique_ptr<CreateNewPopup> fCreateNew;
  std::unique_ptr<SaveToPopup> fSaveTo;
  std::unique_ptr<DeletePopup> fDelete;
  std::unique_ptr<LoadHardwarePresetPopup> fLoadPreset;
  std::unique_ptr<SaveHardwarePresetPopup> fSavePreset;
  std::unique_ptr<TalkbackDialog> fTalkbackDialog;
  std::unique_ptr<LCDMixMasterClient> fMixMasterClient;
  std::unique_ptr<LegacyScopeSelect> fScopeSelect;
  Orvanta::PngImage* fLeftBackground;
  Orvanta::PngImage* fTile;
  Orvanta::PngImage* fGrowBox;
  Orvanta::PngImage* fRightBackground = nullptr;
};
