// The lower part of every legacy column (MixUILegacy: the input's pan,
// fader, SOLO and MUTE in the active mix with its meter) and the active
// mix's master strip beside the row (MixMasterUILegacy: where the mix goes,
// its fader, MUTE and meter, and on the PCI card the level of the output it
// feeds). Both feed the LCD with help. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class BusInputLevelLegacy;
class ChannelNameStaticView;
class Device;
class FaderView;
class LCDChannelClient;
class LCDLegacy;
class LCDMixMasterClient;
class MixAssignMenu;
class PanView;
class RedButton;
class Value;
class YellowButton;

class MixUILegacy : public UIControl, public Orvanta::View, public Orvanta::RequestHandler {
 public:
  MixUILegacy(Orvanta::RequestHandler* next, Device* device, LCDLegacy* lcd);
  ~MixUILegacy() override;

  void Bind(uint32_t mix, uint32_t strip);
  void Unbind();
  void PositionChanged(Value* value, float position) override;
  void RegisterFlyovers();

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;

  Device* fDevice;
  Value* fStereoValue = nullptr;
  Value* fModeValue = nullptr;
  Value* fActiveValue = nullptr;
  uint8_t fStereo = 0;
  uint8_t fWidthMode = 0;

  std::unique_ptr<RedButton> fSolo;
  std::unique_ptr<YellowButton> fMute;
  std::unique_ptr<PanView> fPan;
  std::unique_ptr<FaderView> fFader;
  std::unique_ptr<BusInputLevelLegacy> fMeter;
  std::unique_ptr<LCDChannelClient> fClient;

 private:
  void ApplyActive(float position);
  Orvanta::PngImage* fPicture;
};

class MixMasterUILegacy : public UIControl, public Orvanta::View, public Orvanta::RequestHandler {
 public:
  MixMasterUILegacy(Orvanta::RequestHandler* next, Device* device, LCDLegacy* lcd);
  ~MixMasterUILegacy() override;

  // 2 on the PCI card; 1 for the device types 6, 10, 11 and 21; else 0.
  static int32_t MasterMode(Device* device);

  void Bind(uint32_t mix);
  void Unbind();
  void PositionChanged(Value*, float) override {}
  void RegisterFlyovers();

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;

  // The output the bound mix feeds (kBusAssign against kOutputAssignID), -1 none.
  int32_t FoundOutput() const { return fFound; }

  Device* fDevice;
  int32_t fMode;
  int32_t fFound = -1;
  std::unique_ptr<MixAssignMenu> fMenu;
  std::unique_ptr<ChannelNameStaticView> fOutputName;
  std::unique_ptr<FaderView> fFader;
  std::unique_ptr<YellowButton> fMute;
  std::unique_ptr<BusInputLevelLegacy> fBusMeter;
  std::unique_ptr<BusInputLevelLegacy> fOutputMeter;
  std::unique_ptr<LCDMixMasterClient> fClient;

 private:
  Orvanta::PngImage* fPicture;
  Orvanta::PngImage* fWell;
};
