#include "mixer/pages/eq/EQPageUI.h"

#include "framework/app/DynamicMenu.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/StripNames.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/tables/DeviceFX.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"
#include "platform/ui/menus.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

const Orvanta::Color kEQBandColours[7] = {{0.8f, 0.8f, 0.8f, 1}, {1.0f, 0.6f, 0.0f, 1}, {0.1f, 0.2f, 1.0f, 1},
                                          {0.8f, 0.0f, 0.0f, 1}, {1.0f, 1.0f, 0.0f, 1}, {0.4f, 1.0f, 0.0f, 1},
                                          {0.8f, 0.8f, 0.8f, 1}};

namespace {

constexpr int kBackgroundEQImage = 5;
constexpr int kEQEnableLeftImage = 47;
constexpr int kEQEnableRightImage = 48;
constexpr int kEQScaleButtonsImage = 50;
constexpr int kEQTypeButtonsImage = 51;
constexpr int kMenuTriangleImage = 78;
constexpr int kMenuTriangleWhiteImage = 80;
const Color kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1};
const UString kPreferenceKey(u"EQSmallAnalysis");
// The menu's items by user data.
enum { kNoAnalysis = 0, kSpectrum = 1, kSpectrogram = 2, kBandResponse = 3 };
// The analysis feature.
constexpr int kAnalysisFeature = 5;

ButtonImageRects MomentaryRow(float y) { return ButtonImageRects::Row(10, 10, y); }

RadioButtons::Button TypeButton(int i, float pictureY) {
  const Rect frame{0, 15.0f * i, 22, 14};
  return RadioButtons::Button{frame, frame, Rect{0, pictureY, 22, 14}, Rect{22, pictureY, 22, 14},
                              Rect{66, pictureY, 22, 14}};
}

void Text(Orvanta::DrawingContext& context, const UString& text, int size, const Color& colour, int alignment,
          const Rect& r) {
  if (r.width <= 0 || r.height <= 0) return;
  context.SetFont(1, size, colour);
  context.DrawText(text, alignment, r);
}

UString Label(const char* key) { return Orvanta::GetLocalizedString(key) + UString(u": "); }

}  // namespace

// ------------------------------------------------------------ controls

EQScaleButtonInc::EQScaleButtonInc()
    : GeneralButtonController(GetUIImage(kEQScaleButtonsImage), 10, 10, MomentaryRow(0)) {
  fMomentary = 1;
}
EQScaleButtonDec::EQScaleButtonDec()
    : GeneralButtonController(GetUIImage(kEQScaleButtonsImage), 10, 10, MomentaryRow(10)) {
  fMomentary = 1;
}
EQEnableButtonLeft::EQEnableButtonLeft()
    : GeneralButtonController(GetUIImage(kEQEnableLeftImage), 22, 21, ButtonImageRects::Row(22, 21, 0)) {}
EQEnableButtonRight::EQEnableButtonRight()
    : GeneralButtonController(GetUIImage(kEQEnableRightImage), 22, 21, ButtonImageRects::Row(22, 21, 0)) {}

EQTypeButtons::EQTypeButtons() : RadioButtonsController(GetUIImage(kEQTypeButtonsImage), 22, 59) {
  for (int i = 0; i < 4; ++i) AddButton(TypeButton(i, 14.0f * i));
}

EQTypeShelfButtons::EQTypeShelfButtons(bool lowShelf) : RadioButtonsController(GetUIImage(kEQTypeButtonsImage), 22, 74) {
  for (int i = 0; i < 4; ++i) AddButton(TypeButton(i, 14.0f * i));
  AddButton(TypeButton(4, lowShelf ? 168 : 154));
}

EQTypeOrderButtons::EQTypeOrderButtons(bool right) : RadioButtonsController(GetUIImage(kEQTypeButtonsImage), 22, 89) {
  for (int i = 0; i < 4; ++i) AddButton(TypeButton(i, 56 + 14.0f * i));
  AddButton(TypeButton(4, 112));
  AddButton(TypeButton(5, right ? 126 : 140));
}

MenuButton::MenuButton(bool white) : fImage(GetUIImage(white ? kMenuTriangleWhiteImage : kMenuTriangleImage)) {
  SetFrameSize(9, 7);
  fMomentary = 1;
  fClickTurnsOff = 1;
  fEnabled = 1;
}

void MenuButton::Draw(Orvanta::DrawingContext& context) {
  if (fImage) context.DrawImage(*fImage, Point{0, 0});
}

// ------------------------------------------------------------ EQDisplay

void EQDisplay::Follow(int slot, Value* value) {
  fValues[slot] = value;
  fTexts[slot] = UString();
  if (!value) return;
  value->AddListener(this);
  fTexts[slot] = ValueText(*value);
}

void EQDisplay::ShowBand(Value* frequency, Value* gain, Value* q) {
  Follow(0, frequency);
  Follow(1, gain);
  Follow(2, q);
  Invalidate();
}

void EQDisplay::ShowFilters(Value* hpf, Value* lpf) {
  Follow(3, hpf);
  Follow(4, lpf);
  Invalidate();
}

void EQDisplay::Clear() {
  for (int i = 0; i < 5; ++i) {
    // A Value shown twice (unlikely) is released once per slot.
    if (fValues[i]) fValues[i]->RemoveListener(this);
    fValues[i] = nullptr;
    fTexts[i] = UString();
  }
  Invalidate();
}

void EQDisplay::PositionChanged(Value* value, float) {
  if (!value) return;
  bool changed = false;
  for (int i = 0; i < 5; ++i)
    if (fValues[i] == value) {
      fTexts[i] = ValueText(*value);
      changed = true;
    }
  if (changed) Invalidate();
}

void EQDisplay::Draw(Orvanta::DrawingContext& context) {
  switch (fMode) {
    case kName: Text(context, fName, 10, kWhite, 2, Rect{24, 71, 184, 12}); break;
    case kBand:
      Text(context, Label("FREQ"), 10, fLabelColour, 3, Rect{14, 71, 31, 12});
      Text(context, Label("GAIN"), 10, fLabelColour, 3, Rect{89, 71, 30, 12});
      Text(context, Label("Q"), 10, fLabelColour, 3, Rect{161, 71, 14, 12});
      Text(context, fTexts[0], 10, kWhite, 1, Rect{46, 71, 42, 12});
      Text(context, fTexts[1], 10, kWhite, 1, Rect{120, 71, 40, 12});
      Text(context, fTexts[2], 10, kWhite, 1, Rect{176, 71, 32, 12});
      break;
    case kFilters:
      Text(context, Label("HPF"), 10, fLabelColour, 3, Rect{14, 71, 48, 12});
      Text(context, Label("LPF"), 10, fLabelColour, 3, Rect{112, 71, 48, 12});
      Text(context, fTexts[3], 10, kWhite, 1, Rect{63, 71, 48, 12});
      Text(context, fTexts[4], 10, kWhite, 1, Rect{161, 71, 48, 12});
      break;
    default: break;
  }
}

// ------------------------------------------------------------ EQSectionUI

namespace {
// The section the pointer is over. The view tree tells hover changes in
// the order the views registered, so a move from one section to another
// may bring the new section's enter before the old one's leave; the late
// leave must not put the strip name back over the new section.
EQSectionUI* gHoveredSection = nullptr;
}  // namespace


EQSectionUI::EQSectionUI(EQPageSectionUIClient* client, int kind, int colourId)
    : fClient(client), fKind(kind), fColourId(colourId) {
  SetFrame(Rect{0, 0, 122, 111});
  SetFont(1, 9, kBlack);
  auto show = [&](Orvanta::View& v, float x, float y) {
    AddSubView(v, x, y);
    v.SetVisible(true);
  };
  switch (kind) {
    case kParametric: fTypeRow = std::make_unique<EQTypeButtons>(); break;
    case kLowShelf: fTypeRow = std::make_unique<EQTypeShelfButtons>(true); break;
    case kHighShelf: fTypeRow = std::make_unique<EQTypeShelfButtons>(false); break;
    default:
      fTypeRow = std::make_unique<EQTypeOrderButtons>(false);
      fSecondRow = std::make_unique<EQTypeOrderButtons>(true);
      break;
  }
  show(*fTypeRow, 0, 22);
  if (fSecondRow) show(*fSecondRow, 100, 22);
  static const int kKnobColour[6] = {0, 3, 5, 1, 4, 2};
  const int colour = colourId >= 0 && colourId < 6 ? kKnobColour[colourId] : 0;
  auto knob = [&](std::unique_ptr<GeneralKnobController>& slot, float x, float y, int arc) {
    slot = std::make_unique<GeneralKnobController>();
    slot->fColour = colour;
    slot->fArcStyle = arc;
    show(*slot, x, y);
  };
  if (kind != kFilterPair) {
    knob(fGain, 31, 9, 6);
    knob(fFrequency, 31, 63, 1);
    knob(fQ, 78, 37, 5);
  } else {
    knob(fHPF, 30, 63, 1);
    knob(fLPF, 56, 9, 2);
    fLeftButton = std::make_unique<EQEnableButtonLeft>();
    show(*fLeftButton, 0, 0);
  }
  fRightButton = std::make_unique<EQEnableButtonRight>();
  show(*fRightButton, 100, 0);
}

EQSectionUI::~EQSectionUI() {
  if (gHoveredSection == this) gHoveredSection = nullptr;
  Unbind();
  // Reverse order of building.
  fRightButton.reset();
  fLeftButton.reset();
  fLPF.reset();
  fHPF.reset();
  fQ.reset();
  fFrequency.reset();
  fGain.reset();
  fSecondRow.reset();
  fTypeRow.reset();
}

Value* EQSectionUI::GetValue(int band, uint32_t parameter) {
  if (!fDevice) return nullptr;
  const uint32_t count = fOutput ? fDevice->OutputStripCount() : fDevice->InputStripCount();
  if (fStrip >= count) return nullptr;
  const uint32_t section = kEQ_HPF + uint32_t(band);
  return fOutput ? fDevice->GetOutputStripValue(fStrip, section, parameter, 0)
                 : fDevice->GetInputStripValue(fStrip, section, parameter, 0);
}

void EQSectionUI::BindBand() {
  if (!fDevice) return;
  auto bind = [&](GeneralKnobController* knob, uint32_t parameter) {
    if (!knob) return;
    Value* v = GetValue(fBand, parameter);
    if (v) knob->SetValue(v);
    else knob->ClearValue();
  };
  bind(fFrequency.get(), kEQFreq);
  bind(fGain.get(), kEQGain);
  bind(fQ.get(), kEQQ);
  fRightButton->SetValue(GetValue(fBand, kEQBandEnabled));
  fTypeRow->SetValue(GetValue(fBand, kEQType));
}

void EQSectionUI::BindFilters() {
  if (!fDevice) return;
  for (auto [knob, band] : {std::pair{fHPF.get(), 0}, std::pair{fLPF.get(), 6}}) {
    if (!knob) continue;
    if (Value* v = GetValue(band, kEQFreq)) knob->SetValue(v);
    else knob->ClearValue();
  }
  if (fLeftButton) fLeftButton->SetValue(GetValue(0, kEQBandEnabled));
  fRightButton->SetValue(GetValue(6, kEQBandEnabled));
  fTypeRow->SetValue(GetValue(0, kEQType));
  if (fSecondRow) fSecondRow->SetValue(GetValue(6, kEQType));
}

void EQSectionUI::Unbind() {
  for (RadioButtonsController* row : {fTypeRow.get(), fSecondRow.get()})
    if (row) row->SetValue(nullptr);
  for (GeneralKnobController* knob : {fGain.get(), fFrequency.get(), fQ.get(), fHPF.get(), fLPF.get()})
    if (knob) knob->ClearValue();
  if (fLeftButton) fLeftButton->ClearValue();
  if (fRightButton) fRightButton->ClearValue();
}

bool EQSectionUI::SupportsFeature(int feature) { return feature == 0 || feature == 2 || feature == 4; }

void EQSectionUI::Draw(Orvanta::DrawingContext& context) {
  context.SetFont(1, 9, kBlack);
  auto centred = [&](const char* key, const Rect& r) {
    if (r.width > 0 && r.height > 0) context.DrawText(Orvanta::GetLocalizedString(key), 2, r);
  };
  if (fKind != kFilterPair) {
    centred("GAIN", Rect{38.5f, 44, 22, 9});
    centred("FREQ", Rect{38.5f, 98, 22, 9});
    centred("Q", Rect{86, 72, 22, 9});
  } else {
    centred("HPF", Rect{38, 97, 22, 9});
    centred("LPF", Rect{65, 42, 22, 9});
  }
}


void EQSectionUI::MouseHover(bool left, const Point&, int) {
  if (!fClient) return;
  if (!left) {
    gHoveredSection = this;
    fClient->BandHovered(uint32_t(fBand));
    return;
  }
  if (gHoveredSection != this) return;
  gHoveredSection = nullptr;
  fClient->BandHovered(255u);
}

// ------------------------------------------------------------ EQPageUI

EQPageUI::EQPageUI(Device* device, Orvanta::View* parent, EQPageConsoleClient* client,
                   VCEQAnalysisControllerClient* controller)
    : fDevice(device),
      fConsoleClient(client),
      fController(controller),
      fDependencies(device),
      fBackground(GetUIImage(kBackgroundEQImage)) {
  if (parent) parent->AddSubView(*this, 0, 0);
  SetFrameSize(245, 335);
  Orvanta::View::SetVisible(true);
  fDisplay = std::make_unique<EQDisplay>();
  if (parent) parent->AddSubView(*fDisplay, 0, 0);
  fDisplay->SetFrameSize(232, 83);
  fDisplay->SetVisible(true);

  fGraph = std::make_unique<VCEQGraphView>(device, client, controller, 7);
  fGraph->SetBandObserver(this);
  fDisplay->AddSubView(*fGraph, 0, 0);
  fGraph->SetGraphSize(232, 71);
  fGraph->SetEQYMin(-kScaleTable[3]);
  fGraph->SetEQYMax(kScaleTable[3]);
  fGraph->SetVisible(true);
  fGraph->SetAnalysisRunning(true);

  if (device) {
    Orvanta::Preference preferences(device->GetUID());
    int32_t bits = 0;
    if (preferences.GetSInt32(kPreferenceKey, bits)) {
      fGraph->SetAnalysisMode(1, bits & 1);
      fGraph->SetAnalysisMode(2, (bits & 2) != 0);
    }
  }
  if (controller) controller->SetSpectrumView1(&fGraph->SpectrumDisplay());

  fMenuButton = std::make_unique<MenuButton>(true);
  fDisplay->AddSubView(*fMenuButton, 1, 74);
  fMenuButton->SetVisible(true);
  fMenuButton->SetClient(this);
  fMenu = std::make_unique<Orvanta::DynamicMenu>();
  fMenu->AddListener(this);
  fMenu->SetCheckMarksDisabled(true);
  fScaleInc = std::make_unique<EQScaleButtonInc>();
  fScaleDec = std::make_unique<EQScaleButtonDec>();
  fDisplay->AddSubView(*fScaleInc, 210, 72);
  fDisplay->AddSubView(*fScaleDec, 221, 72);
  fScaleInc->SetVisible(true);
  fScaleDec->SetVisible(true);
  fScaleInc->SetClient(this);
  fScaleDec->SetClient(this);

  static const struct {
    int kind, colour;
    float x, y;
    int band;
  } kSections[6] = {{EQSectionUI::kLowShelf, 2, 0, 0, 1},      {EQSectionUI::kHighShelf, 1, 123, 0, 5},
                    {EQSectionUI::kParametric, 0, 0, 112, 2},  {EQSectionUI::kParametric, 3, 123, 112, 3},
                    {EQSectionUI::kFilterPair, 4, 0, 224, 0},  {EQSectionUI::kParametric, 5, 123, 224, 4}};
  for (int i = 0; i < 6; ++i) {
    fSections[i] = std::make_unique<EQSectionUI>(this, kSections[i].kind, kSections[i].colour);
    fSections[i]->fBand = kSections[i].band;
    AddSubView(*fSections[i], kSections[i].x, kSections[i].y);
    fSections[i]->SetVisible(true);
  }
  RebuildAnalysisMenu();
}

EQPageUI::~EQPageUI() {
  if (fDevice) {
    try {
      Orvanta::Preference preferences(fDevice->GetUID());
      preferences.SetSInt32(kPreferenceKey, int32_t(fGraph->GetAnalysisMode()));
    } catch (...) {
      // The preference file could not be written; the page still goes.
    }
  }
  Unbind();
  if (fController) fController->SetSpectrumView1(nullptr);
  fMenuButton->RemoveFromSuperView();
  fScaleInc->RemoveFromSuperView();
  fScaleDec->RemoveFromSuperView();
  fGraph->RemoveFromSuperView();
  fDisplay.reset();
  fMenu.reset();
  fScaleDec.reset();
  fScaleInc.reset();
  fMenuButton.reset();
  for (auto& section : fSections) section.reset();
  fGraph.reset();
}

void EQPageUI::SetFrameOrigin(float x, float y) {
  fDisplay->SetFrameOrigin(x + 29, y + 20);
  Orvanta::View::SetFrameOrigin(x + 22, y + 140);
}

void EQPageUI::SetVisible(bool shown) {
  fDisplay->SetVisible(shown);
  Orvanta::View::SetVisible(shown);
}

Value* EQPageUI::GetBandValue(int band, uint32_t parameter) {
  if (!fDevice) return nullptr;
  const uint32_t count = fOutput ? fDevice->OutputStripCount() : fDevice->InputStripCount();
  if (fStrip >= count) return nullptr;
  const uint32_t section = kEQ_HPF + uint32_t(band);
  return fOutput ? fDevice->GetOutputStripValue(fStrip, section, parameter, 0)
                 : fDevice->GetInputStripValue(fStrip, section, parameter, 0);
}

void EQPageUI::SetStrip(uint32_t strip, bool output) {
  fStrip = strip;
  fOutput = output;
  for (int b = 0; b < 7; ++b) {
    fOnOff[b] = GetBandValue(b, kEQBandEnabled);
    fType[b] = GetBandValue(b, kEQType);
    fFrequency[b] = GetBandValue(b, kEQFreq);
    const bool parametric = b >= 1 && b <= 5;
    fGain[b] = parametric ? GetBandValue(b, kEQGain) : nullptr;
    fQ[b] = parametric ? GetBandValue(b, kEQQ) : nullptr;
  }
  for (auto& section : fSections) {
    section->fDevice = fDevice;
    section->fStrip = strip;
    section->fOutput = output;
    if (section->fKind == EQSectionUI::kFilterPair) section->BindFilters();
    else section->BindBand();
  }
  int channel = 0;
  if (fDevice && fDevice->StripChannelFor(strip, output, &channel))
    fGraph->SetChannel(uint32_t(channel), output, 4);
  else
    fGraph->SetChannel(fDevice ? (output ? fDevice->OutputChannelCount() : fDevice->InputChannelCount()) : 0,
                       output, 4);
  if (fDevice && !fDependenciesAttached) {
    fDependencies.Attach(this);
    fDependenciesAttached = true;
  }
  UpdateStripName();
  if (fDevice) BindStripNameValues(fDevice, strip, output, fNames[0], fNames[1], this);
  RebuildAnalysisMenu();
  if (fDevice) fGraph->SetAnalysisRunning(fDevice->IsActiveIOIDConsistent());
}

void EQPageUI::Unbind() {
  for (auto* table : {fFrequency, fGain, fQ, fOnOff, fType})
    for (int b = 0; b < 7; ++b) table[b] = nullptr;
  if (fDependenciesAttached) {
    fDependencies.Detach(this);
    fDependenciesAttached = false;
  }
  for (Value*& name : fNames) {
    if (name) name->RemoveListener(this);
    name = nullptr;
  }
  for (auto& section : fSections)
    if (section) section->Unbind();
  fDisplay->Clear();
  fGraph->DetachValues();
}

void EQPageUI::UpdateStripName() {
  UString name;
  if (fDevice) {
    if (fOutput) ChannelStripMap::OutputStripName(fDevice, fStrip, 2, 1, name);
    else ChannelStripMap::InputStripName(fDevice, fStrip, 2, 1, name);
  }
  fDisplay->fName = name;
  fDisplay->Invalidate();
}

bool EQPageUI::AnalysisAvailable() {
  if (!fDevice || !fDevice->IsActiveIOIDConsistent()) return false;
  // The effects-mixer models know which features their current sample rate
  // leaves them; the others answer through the model's own rule.
  if (auto* fx = dynamic_cast<DeviceFX*>(fDevice)) return fx->FeatureAvailableNow(kAnalysisFeature);
  return fDevice->SupportsFeatureAtRate(kAnalysisFeature);
}

void EQPageUI::RebuildAnalysisMenu() {
  if (!fMenu) return;
  fMenu->RemoveAllItems();
  const uint32_t bits = fGraph->GetAnalysisMode();
  const bool available = AnalysisAvailable();
  HMENU menu = fMenu->GetHandle().GetNativeMenu();
  auto add = [&](const char* key, ULONG_PTR data, bool checked, bool greyed) {
    const int index = fMenu->AppendItem(Orvanta::GetLocalizedString(key), data);
    const UINT position = UINT(index - 1);
    CheckMenuItem(menu, position, MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, position, MF_BYPOSITION | (greyed ? MF_GRAYED : MF_ENABLED));
  };
  add("ShowNoAnalysis", kNoAnalysis, (bits & 3) == 0, !available);
  add("ShowFFT", kSpectrum, bits & 1, !available);
  add("ShowSpectrogram", kSpectrogram, bits & 2, !available);
  fMenu->AppendSeparator();
  add("ShowBandResponse", kBandResponse, fBandResponse, false);
}

void EQPageUI::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR userData) {
  if (menu != fMenu.get()) return;
  const uint32_t bits = fGraph->GetAnalysisMode();
  switch (userData) {
    case kNoAnalysis:
      fGraph->SetAnalysisMode(1, false);
      fGraph->SetAnalysisMode(2, false);
      fGraph->SetAnalysisRunning(false);
      break;
    case kSpectrum:
      fGraph->SetAnalysisMode(1, !(bits & 1));
      fGraph->SetAnalysisRunning(true);
      break;
    case kSpectrogram:
      fGraph->SetAnalysisMode(2, !(bits & 2));
      fGraph->SetAnalysisRunning(true);
      break;
    case kBandResponse:
      fBandResponse = !fBandResponse;
      fGraph->SetBandFillsShown(fBandResponse);
      fGraph->RebuildCurve();
      break;
    default: break;
  }
  RebuildAnalysisMenu();
}

void EQPageUI::SetScale(int index) {
  fScaleIndex = index;
  fGraph->SetEQYMin(-kScaleTable[index]);
  fGraph->SetEQYMax(kScaleTable[index]);
  if (fConsoleClient) fConsoleClient->SetEQScale(index);
}

bool EQPageUI::ButtonStateWillChange(ButtonView* button, int32_t newState, int) {
  if (newState != 1 && newState != 3 && newState != 5) return true;
  if (button == fMenuButton.get()) {
    if (newState == 3) {
      const Point at = fDisplay->ConvertToScreen(fMenuButton->GetFrameOrigin());
      fMenu->PopUp(at.x, at.y);
    }
  } else if (button == fScaleInc.get()) {
    if (fScaleIndex > 0) SetScale(fScaleIndex - 1);
  } else if (button == fScaleDec.get()) {
    if (fScaleIndex < 3) SetScale(fScaleIndex + 1);
  }
  return true;
}

void EQPageUI::BandHovered(uint32_t band) {
  fDisplay->Clear();
  if (band >= 1 && band <= 5) {
    fDisplay->fMode = EQDisplay::kBand;
    fDisplay->ShowBand(fFrequency[band], fGain[band], fQ[band]);
  } else if (band == 0 || band == 6) {
    fDisplay->fMode = EQDisplay::kFilters;
    fDisplay->ShowFilters(fFrequency[0], fFrequency[6]);
  } else {
    fDisplay->fMode = EQDisplay::kName;
    fDisplay->Invalidate();
    return;
  }
  fDisplay->fLabelColour = kEQBandColours[band];
  fDisplay->Invalidate();
}

void EQPageUI::PositionChanged(Value* value, float) {
  if (!value) return;
  const bool routing = value == fDependencies.fActiveIO || value == fDependencies.fLeftHostInput ||
                       value == fDependencies.fRightHostInput;
  if (!routing && !fDependencies.Contains(value)) return;
  RebuildAnalysisMenu();
  if (fDevice) fGraph->SetAnalysisRunning(fDevice->IsActiveIOIDConsistent());
}

void EQPageUI::TextChanged(Value* value, const UString&) {
  if (value && (value == fNames[0] || value == fNames[1])) UpdateStripName();
}

void EQPageUI::Draw(Orvanta::DrawingContext& context) {
  if (fBackground) context.DrawImage(*fBackground, Point{0, 0});
}
