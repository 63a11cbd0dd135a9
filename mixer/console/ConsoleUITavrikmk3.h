// The console contents of the effects-mixer FireWire interfaces. The left
// half is a row of 82-pixel strips with three areas chosen by tabs (INPUTS,
// MIXES, OUTPUTS) under the DSP monitor and the solo light; the right half,
// from the page origin P = strips x 82 + 29, holds five pages chosen by
// tabs (channel, EQ, dynamics, meters, reverb) under the LCD overlay and
// the talkback panel, and on devices with the output panel the output
// meter. The contents keep the active channel in step with kActiveIOID,
// remember their state per device and dim themselves behind popups.
//
// The EQ and reverb pages sit in slots (ConsolePageSlot): the contents make
// the built pages (MakeEQPage, MakeReverbPage) and a test may put its own
// page in (AttachEQPage, AttachReverbPage). UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"
#include "mixer/console/ConsoleUI.h"
#include "mixer/controls/eqgraph/EQPageConsoleClient.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/RadioButtons.h"
#include "mixer/model/fx/ValuePreemptiveSimpleEffectsEnable.h"
#include "mixer/model/values/UIControl.h"
#include "mixer/pages/popups/PopupWindow.h"

namespace Orvanta {
class PngImage;
}
class ChannelPageUI;
class ChannelStripScrollUIFX;
class CommunicationErrorPopup;
class CreateNewPopup;
class DeletePopup;
class Device;
class DeviceControllerClient;
class DSPMonitor;
class DynamicsPageUI;
class EQBandRadioButtons;
class LCDGlareOverlay;
class LoadDefaultsPopup;
class LoadHardwarePresetPopup;
class MeterPageUI;
class MixSelectMenu;
class MixesUITavrikmk3;
class ModalFader;
class OutputLevelMeter;
class SaveHardwarePresetPopup;
class SaveToPopup;
class SigGenPageUI;
class SoloLightFX;
class TalkbackUI;
class Value;
class WindowManagerClient;

// A page the contents show on a tab and bind to the active channel.
class ConsolePageSlot {
 public:
  virtual ~ConsolePageSlot() = default;
  virtual Orvanta::View& PageView() = 0;
  // Binds to the active channel: the strip of its side and whether it is an output.
  virtual void Attach(uint32_t strip, bool output) = 0;
  virtual void Detach() = 0;
  // What the contents last bound the page to.
  uint32_t fStrip = 0;
  bool fOutput = false;
};

// The built EQ page (with the controller's analysis) and reverb page in their slots.
std::unique_ptr<ConsolePageSlot> MakeEQPage(Device* device, Orvanta::View* parent, EQPageConsoleClient* client,
                                            DeviceControllerClient* controller);
std::unique_ptr<ConsolePageSlot> MakeReverbPage(Device* device, Orvanta::View* parent);

class ConsoleUITavrikmk3 : public ConsoleUI,
                           public EQPageConsoleClient,
                           public PopupWindowClient,
                           public RadioButtonsClient,
                           public UIControl,
                           public Orvanta::View,
                           public Orvanta::RequestHandler,
                           public ConsoleAreaSwitch,
                           public ValuePreemptiveSimpleEffectsEnable::EffectsClient {
 public:
  static constexpr int kEffectChannels = 32;

  ConsoleUITavrikmk3(Orvanta::RequestHandler* next, Device* device, Orvanta::View* root,
                     WindowManagerClient* windowManager, DeviceControllerClient* controller, int stripCount);
  ~ConsoleUITavrikmk3() override;

  // ConsoleUI.
  void BuildContents() override;
  void DeviceChanged() override;
  void WindowResized(int width) override;
  void SetStripCount(int count) override;
  bool IsModalActive() override;
  void ShowArea(int area) override;
  void ShowPage(int page) override;
  void RevealParameter(ParamID id) override;
  void EffectSwitchedOn(ParamID id) override;
  Orvanta::RequestHandler* GetRequestHandler() override { return this; }
  Orvanta::View* GetView() override { return this; }
  void ShowPopup(int kind, void* data) override;

  // The slots of the pages built elsewhere: the EQ page (page 1) and the
  // reverb page (page 4); the contents own them from then on.
  void AttachEQPage(std::unique_ptr<ConsolePageSlot> page);
  void AttachReverbPage(std::unique_ptr<ConsolePageSlot> page);

  // Operations the USB family replaces.
  virtual void DrawBackground(Orvanta::DrawingContext& context);
  virtual void DrawAreaTabs(Orvanta::DrawingContext& context);
  virtual void DrawPageTabs(Orvanta::DrawingContext& context);
  virtual void DrawCompactBackground(Orvanta::DrawingContext&) {}
  virtual void ShowLoadHardwarePresetPopup(void* data);
  virtual void ShowSaveHardwarePresetPopup(void* data);
  virtual Orvanta::Point EQBandButtonsOrigin();
  virtual Orvanta::Point EQBandBackdropOrigin();

  // EQPageConsoleClient.
  void SetEQScale(int index) override;
  void SetCompactStrips(bool compact) override;
  bool IsCompactStrips() override { return fCompactStrips; }
  void BandSelected(GraphControlPoint*, int, VCEQGraphView*) override {}
  void SetEQPageFlag(bool flag) override { fEQPageFlag = flag; }
  bool GetEQPageFlag() override { return fEQPageFlag; }
  void FrequencyScaleChanged() override { Invalidate(); }

  // PopupWindowClient, RadioButtonsClient, the effects enables.
  void PopupClosed(PopupWindow* popup, bool cancelled) override;
  void RadioButtonChosen(RadioButtons* buttons, int32_t index, int modifiers) override;
  int EffectsEnabled(ParamID id) override;

  // UIControl: kActiveIOID and kFirstIDWInactiveEffects.
  void PositionChanged(Value* value, float position) override;

  // View.
  bool SupportsFeature(int feature) override { return feature == Orvanta::kFeatureMouseDown; }
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;

  // RequestHandler: the close command (menu 2, item 2).
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;
  bool ResignTarget() override { return true; }

  // The largest strip count of the shown area, 3..32.
  int MaxStrips();
  float PageOrigin() const { return static_cast<float>(fStripCount * 82 + 29); }
  int ContentWidth() const { return fStripCount * 82 + 394; }
  // The LCD overlay's message state for the current page and channel.
  int EffectsOverlayState();

  int StripCount() const { return fStripCount; }
  int PreferredStripCount() const { return fPreferredStripCount; }
  int Area() const { return fArea; }
  int Page() const { return fPage; }
  int ActiveChannel() const { return fActiveChannel; }
  int ActiveInput() const { return fActiveInput; }
  bool ActiveIsOutput() const { return fActiveIsOutput; }
  int BandSelection() const { return fBandSelection; }

  ChannelStripScrollUIFX* InputArea() { return fInputArea.get(); }
  ChannelStripScrollUIFX* OutputArea() { return fOutputArea.get(); }
  MixesUITavrikmk3* MixArea() { return fMixArea.get(); }
  ChannelPageUI* ChannelPage() { return fChannelPage.get(); }
  DynamicsPageUI* DynamicsPage() { return fDynamicsPage.get(); }
  MeterPageUI* MeterPage() { return fMeterPage.get(); }
  ConsolePageSlot* EQPage() { return fEQPage.get(); }
  ConsolePageSlot* ReverbPage() { return fReverbPage.get(); }
  SigGenPageUI* SigGenPage() { return fSigGenPage.get(); }
  EQBandRadioButtons* BandButtons() { return fBandButtons.get(); }
  DSPMonitor* Monitor() { return fDSPMonitor.get(); }
  SoloLightFX* SoloLight() { return fSoloLight.get(); }
  TalkbackUI* Talkback() { return fTalkback.get(); }
  OutputLevelMeter* OutputMeter() { return fOutputMeter.get(); }
  MixSelectMenu* MixSelector() { return fMixSelect.get(); }
  LCDGlareOverlay* Overlay() { return fOverlay.get(); }
  ModalFader* Fader() { return fModalFader.get(); }
  CommunicationErrorPopup* CommunicationError() { return fCommunicationError.get(); }
  Orvanta::Point TalkbackOrigin() const { return fTalkbackOrigin; }
  ValuePreemptiveSimpleEffectsEnable* InputEQEnable(int channel) { return fInputEQEnable[channel]; }
  Orvanta::PngImage* RightBackground() const { return fRightBackground; }

 protected:
  // What BuildContents makes, in its order; the USB family replaces some.
  virtual void ChooseRightBackground();
  void CreateMixSelector();
  void CreatePages();
  // The mix selector of the model's console.
  virtual std::unique_ptr<MixSelectMenu> MakeMixSelector();
  // The model type the meter page is drawn for, and the page behind the
  // last tab (the reverb page where the unit has a reverb).
  virtual uint32_t MeterPageType() const;
  virtual void CreateLastPage(float origin);
  virtual void CreateMonitorAndSoloLight();
  virtual void CreateTalkback();
  virtual void CreatePopups();
  void CreateStripAreas();
  void CreateBandButtons();
  void ApplyStoredBandSelection();

  void Layout();
  void ApplyStripCount(int count, bool fromUser);
  void ShowBandButtons();
  void RefreshActiveChannel();
  void StoreActiveIOID();
  void UpdateEffectsOverlay();
  void ReleaseEffectEnables();
  void FetchEffectEnables();
  void OpenPopup(Orvanta::View* popup, void* data);
  int AreaTabAt(const Orvanta::Point& p) const;
  int PageTabAt(const Orvanta::Point& p) const;
  void DrawTabCaptions(Orvanta::DrawingContext& context, const char* const keys[], const Orvanta::Rect rects[],
                       int count, int size);
  virtual const char* LastPageTabKey() const { return "REVERBTAB"; }

  bool fResizing = false;
  int fStripCount;
  int fPreferredStripCount;
  int fArea = kAreaMixes;
  int fPage = kPageChannel;
  int fActiveInput = 0;
  int fActiveChannel = 0;
  bool fActiveIsOutput = false;
  bool fCompactStrips = false;
  bool fEQPageFlag = false;
  bool fHasOutputPanel = false;
  int fBandSelection = 0;
  Orvanta::Point fTalkbackOrigin{288, 7};
  Device* fDevice;
  WindowManagerClient* fWindowManager;
  DeviceControllerClient* fController;
  Value* fActiveIOIDValue = nullptr;
  Value* fFirstInactiveValue = nullptr;
  ValuePreemptiveSimpleEffectsEnable* fInputEQEnable[kEffectChannels] = {};
  ValuePreemptiveSimpleEffectsEnable* fInputDynamicsEnable[kEffectChannels] = {};
  ValuePreemptiveSimpleEffectsEnable* fOutputEQEnable[kEffectChannels] = {};
  ValuePreemptiveSimpleEffectsEnable* fOutputDynamicsEnable[kEffectChannels] = {};

  // Children, deleted in reverse: popups and panels first, the strip areas last.
  std::unique_ptr<ChannelStripScrollUIFX> fInputArea;
  std::unique_ptr<MixesUITavrikmk3> fMixArea;
  std::unique_ptr<MixSelectMenu> fMixSelect;
  std::unique_ptr<ChannelStripScrollUIFX> fOutputArea;
  std::unique_ptr<ChannelPageUI> fChannelPage;
  std::unique_ptr<ConsolePageSlot> fEQPage;
  std::unique_ptr<DynamicsPageUI> fDynamicsPage;
  std::unique_ptr<MeterPageUI> fMeterPage;
  std::unique_ptr<ConsolePageSlot> fReverbPage;
  std::unique_ptr<SigGenPageUI> fSigGenPage;
  std::unique_ptr<EQBandRadioButtons> fBandButtons;
  std::unique_ptr<DSPMonitor> fDSPMonitor;
  std::unique_ptr<SoloLightFX> fSoloLight;
  std::unique_ptr<TalkbackUI> fTalkback;
  std::unique_ptr<OutputLevelMeter> fOutputMeter;
  std::unique_ptr<ModalFader> fModalFader;
  std::unique_ptr<CreateNewPopup> fCreateNew;
  std::unique_ptr<SaveToPopup> fSaveTo;
  std::unique_ptr<DeletePopup> fDelete;
  std::unique_ptr<LoadHardwarePresetPopup> fLoadPreset;
  std::unique_ptr<SaveHardwarePresetPopup> fSavePreset;
  std::unique_ptr<LoadDefaultsPopup> fLoadDefaults;
  std::unique_ptr<CommunicationErrorPopup> fCommunicationError;
  std::unique_ptr<LCDGlareOverlay> fOverlay;

  Orvanta::PngImage* fEQBandBackdrop;
  Orvanta::PngImage* fEQBandTile;
  Orvanta::PngImage* fLeftBackground;
  Orvanta::PngImage* fBackgroundTile;
  Orvanta::PngImage* fAreaTabs;
  Orvanta::PngImage* fPageTabs;
  Orvanta::PngImage* fGrowBox;
  Orvanta::PngImage* fRightBackground = nullptr;
};
