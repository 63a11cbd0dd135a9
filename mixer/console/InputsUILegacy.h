// The legacy console's channel area: a row of up to 32 columns, each an
// input part (InputUILegacy, 128 px: trim, the strip's switches, pairing
// and name) over a mix part (MixUILegacy) for the active mix, with the
// older scroll bar between them and the active mix's master strip and bus
// name beside the row. The input part picks one of eight layouts from the
// parameters the model offers for the strip. Every column feeds the LCD
// with help for its controls. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/ScrollBars.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class BusNameLegacyView;
class ButtonRadioSet;
class ChannelNameStereoView;
class Device;
class DualTrimController;
class FourStatePhaseButton;
class GeneralKnobWithStringController;
class HalfButtonLeft;
class HalfButtonRight;
class LCDChannelClient;
class LCDLegacy;
class MixMasterUILegacy;
class MixUILegacy;
class MonoStereoButtons;
class OneThirdButtonSingleToStereoLeft;
class OneThirdButtonSingleToStereoRight;
class PCIClipIndicator;
class TextButtonController;
class Value;

// Which of the strip's parameters exist, in the order the layout looks.
struct LegacyInputParams {
  bool trim, inputMute, phase, pad, phantom, boost, level;
};

class InputUILegacy : public UIControl, public Orvanta::View, public Orvanta::RequestHandler {
 public:
  InputUILegacy(Orvanta::RequestHandler* next, Device* device, LCDLegacy* lcd);
  ~InputUILegacy() override;

  // Layout 1 nothing, 2 trim, 3 trim and input mute, 4 trim and phase,
  // 5 trim and pad, 6 trim, pad and 48V, 7 trim, pad, 48V and phase,
  // 8 boost and level.
  static int32_t ChooseLayout(const LegacyInputParams& p);

  void Bind(uint32_t strip);
  void Unbind();
  void PositionChanged(Value* value, float position) override;
  bool PadPhantomEnabled() const;
  void RegisterFlyovers();

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;

  int32_t Layout() const { return fLayout; }
  bool IsStereo() const { return fStereo != 0; }
  uint32_t Strip() const { return fStrip; }

  Device* fDevice;
  Value* fStereoValue = nullptr;
  Value* fHWFollowsValue = nullptr;
  Value* fInstModeLeft = nullptr;
  Value* fInstModeRight = nullptr;
  uint32_t fStrip = 0;
  uint8_t fStereo = 0;
  uint8_t fHWFollows = 1;
  uint8_t fInstLeftOn = 0;
  uint8_t fInstRightOn = 0;
  int32_t fLayout = 0;

  std::unique_ptr<GeneralKnobWithStringController> fTrim;
  std::unique_ptr<DualTrimController> fStereoTrim;
  std::unique_ptr<TextButtonController> fButton;
  std::unique_ptr<HalfButtonLeft> fHalfLeft;
  std::unique_ptr<HalfButtonRight> fHalfRight;
  std::unique_ptr<ButtonRadioSet> fRadio;
  std::unique_ptr<OneThirdButtonSingleToStereoLeft> fPad;
  std::unique_ptr<OneThirdButtonSingleToStereoRight> fPhantom;
  std::unique_ptr<FourStatePhaseButton> fPhase;
  std::unique_ptr<MonoStereoButtons> fPairing;
  std::unique_ptr<ChannelNameStereoView> fName;
  std::unique_ptr<PCIClipIndicator> fClip;
  std::unique_ptr<LCDChannelClient> fClient;

 private:
  void ApplyPadPhantomEnabled();
  void HideSwitches();

  Orvanta::PngImage* fGrill;
  Orvanta::PngImage* fWell;
  Orvanta::PngImage* fDoubleWell;
};

class InputsUILegacy : public UIControl,
                       public Orvanta::View,
                       public Orvanta::RequestHandler,
                       public ScrollBarClientOld {
 public:
  InputsUILegacy(Orvanta::RequestHandler* next, Device* device, Orvanta::View* console, LCDLegacy* lcd,
                 int stripCount);
  ~InputsUILegacy() override;

  void SetStripCount(int count);
  void ScrollBarValueChanged(ScrollBarBaseOld* bar, uint32_t value) override;
  void PositionChanged(Value* value, float position) override;
  void UnbindAll();
  void Refresh();
  // Follows the device's kActiveBus anew (after a device change).
  void AttachActiveBus();

  int FirstInput() const { return fFirstInput; }
  void SetFirstInput(int first) { fFirstInput = first; }
  int ShownColumns() const;
  InputUILegacy& InputColumn(int i) { return *fInputs[i]; }
  MixUILegacy& MixColumn(int i) { return *fMixes[i]; }
  MixMasterUILegacy& Master() { return *fMaster; }
  BusNameLegacyView& BusName() { return *fBusName; }
  ScrollBarOld& ScrollBar() { return *fScrollBar; }
  uint32_t ActiveBus() const { return fActiveBus; }

  static constexpr int kColumns = 32;

 private:
  Device* fDevice;
  UString fDeviceUID;
  std::unique_ptr<InputUILegacy> fInputs[kColumns];
  std::unique_ptr<MixUILegacy> fMixes[kColumns];
  std::unique_ptr<MixMasterUILegacy> fMaster;
  std::unique_ptr<BusNameLegacyView> fBusName;
  std::unique_ptr<ScrollBarOld> fScrollBar;
  Value* fActiveBusValue = nullptr;
  uint32_t fActiveBus = 0;
  int32_t fFirstInput = 0;
  int fStripCount;
};
