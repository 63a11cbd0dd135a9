// The master column of the mix area (82 x 348): the mix's name, where the
// mix goes (FOCUS on the output pair it feeds and the assign menu; the
// output's name; or, on the USB interfaces, the routing indicator), its
// reverb send and return, fader, MUTE and meter. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class BusInputLevel;
class ChannelNameStaticView;
class ChannelNameView;
class Device;
class FaderView;
class MixAssignMenu;
class MixRoutingIndicatorPennaplex;
class SmallKnobController;
class TextButtonNumericController;
class Value;
class YellowButton;

class MixMasterUITavrikmk3 : public Orvanta::View, public Orvanta::RequestHandler, public UIControl {
 public:
  // 0 FOCUS and the assign menu, 1 the routing indicator, 2 FOCUS and the
  // output's name.
  enum HeaderMode : int32_t { kHeaderAssign = 0, kHeaderRouting = 1, kHeaderOutputName = 2 };

  MixMasterUITavrikmk3(Orvanta::RequestHandler* next, Device* device);
  ~MixMasterUITavrikmk3() override;

  void Bind(uint32_t mix);
  void Unbind();
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  ChannelNameView& Name() { return *fName; }
  // Null in the header modes without them.
  TextButtonNumericController* Focus() { return fFocus.get(); }
  MixAssignMenu* AssignMenu() { return fAssignMenu.get(); }
  MixRoutingIndicatorPennaplex* Routing() { return fRouting.get(); }
  ChannelNameStaticView* OutputName() { return fOutputName.get(); }
  SmallKnobController* Send() { return fSend.get(); }
  SmallKnobController* Return() { return fReturn.get(); }
  FaderView& Fader() { return *fFader; }
  YellowButton& Mute() { return *fMute; }
  BusInputLevel& Meter() { return *fMeter; }

  Device* fDevice;
  Value* fBusAssignValue = nullptr;
  Value* fSplitPointValue = nullptr;
  uint8_t fHasReverb = 0;
  int32_t fMeterOverRange = 0;
  int32_t fHeaderMode = kHeaderAssign;
  uint32_t fMix = 0;
  float fSampleRate = 0;

 private:
  void BindFocus(Value* assign);

  std::unique_ptr<ChannelNameView> fName;
  std::unique_ptr<TextButtonNumericController> fFocus;
  std::unique_ptr<MixAssignMenu> fAssignMenu;
  std::unique_ptr<MixRoutingIndicatorPennaplex> fRouting;
  std::unique_ptr<ChannelNameStaticView> fOutputName;
  std::unique_ptr<SmallKnobController> fSend;
  std::unique_ptr<SmallKnobController> fReturn;
  std::unique_ptr<FaderView> fFader;
  std::unique_ptr<YellowButton> fMute;
  std::unique_ptr<BusInputLevel> fMeter;
  Orvanta::PngImage* fWell;
  Orvanta::PngImage* fFaderBodyPlus;
  Orvanta::PngImage* fFaderBody;
};
