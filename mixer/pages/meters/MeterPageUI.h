// The meter page behind the console's METERTAB tab: a meter bridge with one
// small meter per hardware input, one pair per mix bus and one per hardware
// output, a MeterDisplay for the active strip (a sibling of the page in the
// parent view, above it), and the PRE/POST switch that chooses whether the
// input meters and the display's input levels show pre- or post-fader
// levels. The choice is kept per device ("MeterIsPost") and written when
// the page goes. One subclass per interface model places the meters and
// draws the bank captions. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/View.h"
#include "mixer/controls/views/RadioButtons.h"

class Device;
class MeterBridgeLevel;
class MeterDisplay;
class MeterGlareOverlay;
namespace Orvanta {
class PngImage;
}

// The PRE/POST switch: button 0 PRE, button 1 POST; the selected label
// lights in (0, 0.8, 1).
class PrePostButtons : public RadioButtons {
 public:
  PrePostButtons();
  void Draw(Orvanta::DrawingContext& context) override;
};

class MeterPageUI : public Orvanta::View, public RadioButtonsClient {
 public:
  static constexpr int kInputs = 32;
  static constexpr int kBuses = 16;
  static constexpr int kOutputs = 32;
  static constexpr float kInputRow = 22;
  static constexpr float kBusRow = 134;
  static constexpr float kOutputRow = 247;

  MeterPageUI(Device* device, Orvanta::View* parent);
  ~MeterPageUI() override;

  void Bind(uint32_t strip, bool isOutput);
  void Unbind();
  void BindInputs();
  void DetachInputs();

  // The display goes to p + (29, 20), the page to p + (16, 136).
  void SetFrameOrigin(float x, float y) override;
  void SetFrameOrigin(const Orvanta::Point& origin) override { SetFrameOrigin(origin.x, origin.y); }
  void SetVisible(bool shown) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void RadioButtonChosen(RadioButtons* buttons, int32_t index, int modifiers) override;

  MeterBridgeLevel* InputMeter(int i) const { return fInputs[i].get(); }
  MeterBridgeLevel* BusMeter(int i) const { return fBusMeters[i].get(); }
  MeterBridgeLevel* OutputMeter(int i) const { return fOutputs[i].get(); }
  MeterDisplay* Display() const { return fDisplay.get(); }
  PrePostButtons* Switch() const { return fSwitch.get(); }
  bool IsPost() const { return fPost; }

  // The model page of a device type (the Tavrikmk3 page for unknown types).
  static std::unique_ptr<MeterPageUI> Create(int deviceType, Device* device, Orvanta::View* parent);

 protected:
  // A meter in the page at (x, y), 67 px high, shown.
  MeterBridgeLevel* MakeMeter(std::unique_ptr<MeterBridgeLevel>* slot, float x, float y, uint32_t width, int style);
  void CreateInputs(const float* xs, int count, uint32_t width, int style = 0);
  void CreateOutputs(const float* xs, int count, uint32_t width, int style = 1);
  void CreateBusMeters();
  void CreateBusMeters(const float* xs, int count, int style);
  void CreateControls();

  // The captions every model draws, then the model's bank captions.
  struct Caption {
    const char* key;
    float x, width;
  };
  void DrawCommon(Orvanta::DrawingContext& context, bool usbBusLabels);
  void DrawBanks(Orvanta::DrawingContext& context, const Caption* inputs, int inputCount, const Caption* outputs,
                 int outputCount);

  std::unique_ptr<MeterBridgeLevel> fInputs[kInputs];
  std::unique_ptr<MeterBridgeLevel> fBusMeters[kBuses];
  std::unique_ptr<MeterBridgeLevel> fOutputs[kOutputs];
  UString fOutputsCaption;
  Orvanta::PngImage* fBackground;
  Device* fDevice;
  uint32_t fStrip = 0;
  uint8_t fIsOutput = 0;
  uint8_t fPost = 0;
  std::unique_ptr<MeterDisplay> fDisplay;
  std::unique_ptr<MeterGlareOverlay> fOverlays[3];
  std::unique_ptr<PrePostButtons> fSwitch;
};

#define ZARN_METER_PAGE(Name)                               \
  class Name : public MeterPageUI {                         \
   public:                                                  \
    Name(Device* device, Orvanta::View* parent);            \
    void Draw(Orvanta::DrawingContext& context) override;   \
  };
ZARN_METER_PAGE(MeterPageUITavrikmk3)
ZARN_METER_PAGE(MeterPageUIVuvuzara3)
ZARN_METER_PAGE(MeterPageUIZudovaDu3)
ZARN_METER_PAGE(MeterPageUIVavaraZo3)
ZARN_METER_PAGE(MeterPageUIPlenn16)
ZARN_METER_PAGE(MeterPageUIPennaplex)
ZARN_METER_PAGE(MeterPageUIPennaplexII)
#undef ZARN_METER_PAGE
