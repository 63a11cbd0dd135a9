// One column of the mix area (82 x 348): an input strip as heard in the
// shown mix: its name, FOCUS, pan, fader into the mix, SOLO, MUTE and its
// post-fader meter. Bind fetches the column's Values anew for (mix, strip);
// Unbind leaves them all. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"

namespace Orvanta {
class PngImage;
}
class BusInputLevel;
class ChannelNameStereoView;
class Device;
class FaderView;
class PanView;
class RedButton;
class TextButtonNumericController;
class YellowButton;

class MixUITavrikmk3 : public Orvanta::View, public Orvanta::RequestHandler {
 public:
  MixUITavrikmk3(Orvanta::RequestHandler* next, Device* device);
  ~MixUITavrikmk3() override;

  void Bind(uint32_t mix, uint32_t strip);
  void Unbind();
  void Draw(Orvanta::DrawingContext& context) override;

  uint32_t GetStrip() const { return fStrip; }
  ChannelNameStereoView& Name() { return *fName; }
  TextButtonNumericController& Focus() { return *fFocus; }
  PanView& Pan() { return *fPan; }
  FaderView& Fader() { return *fFader; }
  RedButton& Solo() { return *fSolo; }
  YellowButton& Mute() { return *fMute; }
  BusInputLevel& Meter() { return *fMeter; }

  Device* fDevice;
  uint32_t fStrip = 0;
  uint8_t fHasEffects = 1;
  uint8_t fNameEditable = 0;
  int32_t fMeterOverRange = 0;

 private:
  std::unique_ptr<ChannelNameStereoView> fName;
  std::unique_ptr<TextButtonNumericController> fFocus;
  std::unique_ptr<PanView> fPan;
  std::unique_ptr<FaderView> fFader;
  std::unique_ptr<RedButton> fSolo;
  std::unique_ptr<YellowButton> fMute;
  std::unique_ptr<BusInputLevel> fMeter;
  Orvanta::PngImage* fWell;
  Orvanta::PngImage* fPanWell;
  Orvanta::PngImage* fFaderBodyPlus;
  Orvanta::PngImage* fFaderBody;
};
