// The EQ page: the seven-band EQ of one input or output strip. Above the
// page, in the parent view, the EQ display (232 x 83) holds the EQ graph
// with the live analysis in its top 71 pixels, a text line that names the
// strip or shows the band under the pointer, the analysis menu button at
// its left and the two gain-scale buttons at its right. The page itself is
// a grid of six sections, each with the knobs, type or slope buttons and
// on/off buttons of one band (one section holds both filters).
//
// Bands 0..6 are HPF, LF, LMF, MF, HMF, HF, LPF (sections 2..8 of the
// channel's parameters). The analysis menu's choice (spectrum, spectrogram)
// is kept per device in "EQSmallAnalysis", written when the page goes.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/MenuItemSelectedListener.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/analysis/views/AnalysisToolsChannelNameDependencyList.h"
#include "mixer/controls/eqgraph/EQPageConsoleClient.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/RadioButtons.h"
#include "mixer/model/values/UIControl.h"

class Device;
class GeneralKnobController;
class Value;
class VCEQAnalysisControllerClient;
class VCEQGraphView;
namespace Orvanta {
class DynamicMenu;
class PngImage;
}  // namespace Orvanta

// Band label colours of the EQ display (HPF and LPF grey).
extern const Orvanta::Color kEQBandColours[7];

class EQScaleButtonInc : public GeneralButtonController {
 public:
  EQScaleButtonInc();
};
class EQScaleButtonDec : public GeneralButtonController {
 public:
  EQScaleButtonDec();
};
class EQEnableButtonLeft : public GeneralButtonController {
 public:
  EQEnableButtonLeft();
};
class EQEnableButtonRight : public GeneralButtonController {
 public:
  EQEnableButtonRight();
};
// The type rows: four parametric shapes; the shelf rows add the shelf; the
// filters' slope rows choose orders 1 to 6.
class EQTypeButtons : public RadioButtonsController {
 public:
  EQTypeButtons();
};
class EQTypeShelfButtons : public RadioButtonsController {
 public:
  explicit EQTypeShelfButtons(bool lowShelf);
};
class EQTypeOrderButtons : public RadioButtonsController {
 public:
  explicit EQTypeOrderButtons(bool right);
};
// The menu triangle, drawn whole; momentary.
class MenuButton : public ButtonView {
 public:
  explicit MenuButton(bool white);
  void Draw(Orvanta::DrawingContext& context) override;

 private:
  Orvanta::PngImage* fImage;
};

// The text line under the graph: the strip name (mode 1), a band's FREQ,
// GAIN and Q (mode 2) or the two filter frequencies (mode 3).
class EQDisplay : public Orvanta::View, public UIControl {
 public:
  enum Mode { kName = 1, kBand = 2, kFilters = 3 };
  void ShowBand(Value* frequency, Value* gain, Value* q);
  void ShowFilters(Value* hpf, Value* lpf);
  void Clear();
  void Draw(Orvanta::DrawingContext& context) override;
  void PositionChanged(Value* value, float position) override;

  // Frequency, gain, Q, HPF frequency, LPF frequency.
  Value* fValues[5] = {};
  int32_t fMode = kName;
  Orvanta::Color fLabelColour{1, 1, 1, 1};
  UString fName;
  UString fTexts[5];

 private:
  void Follow(int slot, Value* value);
};

class EQSectionUI : public Orvanta::View {
 public:
  enum Kind { kParametric = 0, kLowShelf = 1, kHighShelf = 2, kFilterPair = 3 };
  EQSectionUI(EQPageSectionUIClient* client, int kind, int colourId);
  ~EQSectionUI() override;

  void BindBand();
  void BindFilters();
  void Unbind();
  Value* GetValue(int band, uint32_t parameter);

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;

  EQPageSectionUIClient* fClient;
  int fKind;
  int fColourId;
  Device* fDevice = nullptr;
  uint32_t fStrip = 0;
  int fBand = 0;
  uint8_t fOutput = 0;
  std::unique_ptr<RadioButtonsController> fTypeRow, fSecondRow;
  std::unique_ptr<GeneralKnobController> fGain, fFrequency, fQ, fHPF, fLPF;
  std::unique_ptr<EQEnableButtonLeft> fLeftButton;
  std::unique_ptr<EQEnableButtonRight> fRightButton;
};

class EQPageUI : public ButtonView::Client,
                 public Orvanta::MenuItemSelectedListener,
                 public EQPageSectionUIClient,
                 public UIControl,
                 public Orvanta::View {
 public:
  static constexpr float kScaleTable[4] = {3, 6, 12, 24};

  EQPageUI(Device* device, Orvanta::View* parent, EQPageConsoleClient* client,
           VCEQAnalysisControllerClient* controller);
  ~EQPageUI() override;

  void SetStrip(uint32_t strip, bool output);
  void Unbind();
  void RebuildAnalysisMenu();
  void UpdateStripName();
  Value* GetBandValue(int band, uint32_t parameter);

  // The EQ display goes to p + (29, 20), the page to p + (22, 140).
  void SetFrameOrigin(float x, float y) override;
  void SetFrameOrigin(const Orvanta::Point& origin) override { SetFrameOrigin(origin.x, origin.y); }
  void SetVisible(bool shown) override;
  bool SupportsFeature(int feature) override { return feature == 0; }
  void Draw(Orvanta::DrawingContext& context) override;

  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void BandHovered(uint32_t band) override;
  void PositionChanged(Value* value, float position) override;
  void TextChanged(Value* value, const UString& text) override;

  // Whether the device can analyse at its current rate.
  bool AnalysisAvailable();

  VCEQGraphView& Graph() { return *fGraph; }
  EQDisplay& Display() { return *fDisplay; }
  EQSectionUI& Section(int i) { return *fSections[i]; }
  Orvanta::DynamicMenu& AnalysisMenu() { return *fMenu; }
  MenuButton& AnalysisButton() { return *fMenuButton; }
  EQScaleButtonInc& ScaleInc() { return *fScaleInc; }
  EQScaleButtonDec& ScaleDec() { return *fScaleDec; }
  int ScaleIndex() const { return fScaleIndex; }
  bool BandResponseShown() const { return fBandResponse; }

 private:
  void SetScale(int index);

  Device* fDevice;
  EQPageConsoleClient* fConsoleClient;
  VCEQAnalysisControllerClient* fController;
  uint32_t fStrip = 0;
  uint8_t fOutput = 0;
  uint8_t fBandResponse = 1;
  int32_t fScaleIndex = 3;
  std::unique_ptr<VCEQGraphView> fGraph;
  Value* fFrequency[7] = {};
  Value* fGain[7] = {};
  Value* fQ[7] = {};
  Value* fOnOff[7] = {};
  Value* fType[7] = {};
  Value* fNames[2] = {};
  AnalysisToolsChannelNameDependencyList fDependencies;
  bool fDependenciesAttached = false;
  std::unique_ptr<EQSectionUI> fSections[6];
  std::unique_ptr<MenuButton> fMenuButton;
  std::unique_ptr<EQScaleButtonInc> fScaleInc;
  std::unique_ptr<EQScaleButtonDec> fScaleDec;
  std::unique_ptr<Orvanta::DynamicMenu> fMenu;
  std::unique_ptr<EQDisplay> fDisplay;
  Orvanta::PngImage* fBackground;
};
