#include "mixer/pages/dynamics/DynamicsPageUI.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/StripNames.h"
#include "mixer/controls/graph/DynamicsSmallUI.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kBackgroundDynamicsImage = 4;
constexpr int kTextureImage = 20;
constexpr int kDynamicsDisplayImage = 40;
constexpr int kDynamicsEnableImage = 41;
constexpr int kKnobWellImage = 65;
constexpr int kTalkbackButtonImage = 125;
const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};
const Color kLabelGround{0.85f, 0.85f, 0.85f, 1};
const Color kFrame{0.55f, 0.545f, 0.545f, 1};
constexpr float kPageWidth = 257;
// Second input and output bars of the compressor meters.
constexpr uint32_t kCompInputLevel2 = 11, kCompOutputLevel2 = 12;

enum Knob { kThresholdKnob, kRatioKnob, kAttackKnob, kReleaseKnob, kTrimKnob, kKneeKnob, kReductionKnob, kGainKnob };
const char* const kKnobNames[6] = {"THRESHOLD", "RATIO", "ATTACK", "RELEASE", "TRIM", "KNEE"};

ValuePreemptiveWithControlPoints* PointValue(Value* v) { return dynamic_cast<ValuePreemptiveWithControlPoints*>(v); }

void Centred(Orvanta::DrawingContext& context, const char* key, const Rect& r, int alignment = 2) {
  if (r.width <= 0 || r.height <= 0) return;
  context.DrawText(Orvanta::GetLocalizedString(key), alignment, r);
}

}  // namespace

// ------------------------------------------------------------ buttons

DynamicsLabelButton::DynamicsLabelButton(const char* labelKey)
    : GeneralButtonController(GetUIImage(kTalkbackButtonImage), 37, 37, [] {
        ButtonImageRects r = ButtonImageRects::Row(37, 37, 0);
        r.r[8] = Rect{4, 13, 25, 8};
        r.r[9] = Rect{5, 14, 25, 8};
        return r;
      }()) {
  SetLabel(UString(labelKey, UString::kASCII));
}

void DynamicsLabelButton::Draw(Orvanta::DrawingContext& context) {
  context.SetFont(1, 8, kBlack);
  GeneralButtonController::Draw(context);
}

DynamicsEnableButton::DynamicsEnableButton()
    : GeneralButtonController(GetUIImage(kDynamicsEnableImage), 22, 19, [] {
        ButtonImageRects r = ButtonImageRects::Row(22, 19, 0);
        // The last state's picture stands at 112, not 110.
        r.r[7] = Rect{112, 0, 22, 19};
        return r;
      }()) {}

// ------------------------------------------------------------ DynamicsDisplay

DynamicsDisplay::DynamicsDisplay() : fPicture(GetUIImage(kDynamicsDisplayImage)) {}

void DynamicsDisplay::SetValue(Value* value, const UString& name) {
  fValue = value;
  fName = name;
  fReadout = name;
  if (value) fReadout += UString(u": ") + ValueText(*value);
  Invalidate();
}

void DynamicsDisplay::SetStripName(const UString& name) {
  fStripName = name;
  Invalidate();
}

void DynamicsDisplay::PositionChanged(Value* value, float) {
  if (!value || value != fValue) return;
  fReadout = fName + UString(u": ") + ValueText(*value);
  Invalidate();
}

void DynamicsDisplay::Draw(Orvanta::DrawingContext& context) {
  if (fPicture) context.DrawImage(*fPicture, Point{24, 5});
  context.SetFont(1, 10, kWhite);
  Centred(context, "IN", Rect{5, 6, 18, 12}, 1);
  Centred(context, "OUT", Rect{5, 24, 18, 12}, 1);
  Centred(context, "GR", Rect{5, 46, 18, 8}, 1);
  // The readout and strip name lines are 8 high: a size smaller keeps a
  // name's descenders ("Input") inside them.
  context.SetFont(1, 9, kWhite);
  context.DrawText(fReadout, 1, Rect{5, 58, 139, 8});
  context.DrawText(fStripName, 1, Rect{5, 70, 139, 8});
}

// ------------------------------------------------------------ DynamicsPageUI

DynamicsPageUI::DynamicsPageUI(Device* device, Orvanta::View* parent)
    : fDevice(device),
      fBackground(GetUIImage(kBackgroundDynamicsImage)),
      fTexture(GetUIImage(kTextureImage)),
      fKnobWell(GetUIImage(kKnobWellImage)) {
  if (parent) parent->AddSubView(*this, 0, 0);
  SetFrameSize(kPageWidth, 342);
  Orvanta::View::SetVisible(true);
  SetFont(1, 10, kBlack);
  fHasCompressor = device && page_model::HasFeature(*device, 2);
  fHasLeveler = device && page_model::HasFeature(*device, 3);
  fCompact = fHasCompressor && !fHasLeveler;
  fCompressorLabel = Orvanta::GetLocalizedString("COMPRESSOR");
  fLevelerLabel = Orvanta::GetLocalizedString("LEVELER");

  fDisplay = std::make_unique<DynamicsDisplay>();
  if (parent) parent->AddSubView(*fDisplay, 0, 0);
  fDisplay->SetFrameSize(232, 83);
  fDisplay->SetVisible(true);
  fLevels = std::make_unique<DynamicsLevels>();
  fDisplay->AddSubView(*fLevels, 24, 5);
  fLevels->SetVisible(true);

  fPane = std::make_unique<GraphPane>(this);
  fDisplay->AddSubView(*fPane, 154, 5);
  fPane->SetCanvasSize(Rect{154, 5, 73, 73});
  fPane->SetFrameSize(73, 73);
  fPane->RebuildAll();
  fPane->SetVisible(true);
  fPane->fBackground = std::make_unique<SolidGraphBkgd>(Color{0, 0, 0, 0});
  fPane->fX.Set(-48, 0, false);
  fPane->RebuildPlots();
  fPane->fY.Set(-48, 0, false);
  fPane->RebuildPlots();
  fPane->fXTicks = fPane->fYTicks = {-48, -36, -24, -12, 0};
  fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(Color{0, 0, 0, 0}, 1.0f);
  fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(Color{0, 0, 0, 0}, 1.0f);
  ConstantGraphDataFunc zero(0);
  fCurve = new GraphData;
  fCurve->Fill(kCurvePoints, -48, 0, zero);
  fPane->AddPlot(fCurve, new LinePlotStyle(kWhite, 2.0f, false));
  fThresholdPoint = new ThresholdControlPoint(*fPane);
  fThresholdPoint->fMinX = -48, fThresholdPoint->fMaxX = 0;
  fThresholdPoint->fMinY = -48, fThresholdPoint->fMaxY = 0;
  fThresholdPoint->SetPosition(fThresholdPoint->fX, fThresholdPoint->fY);
  fPane->AddControlPoint(fThresholdPoint);
  UpdateCurve();

  auto knob = [&](int i, float x, float y, GeneralKnobClient* client) {
    fKnobs[i] = std::make_unique<GeneralKnobController>();
    fKnobs[i]->fClient = client;
    AddSubView(*fKnobs[i], x, y);
    fKnobs[i]->SetVisible(true);
  };
  auto place = [&](Orvanta::View& view, float x, float y) {
    AddSubView(view, x, y);
    view.SetVisible(true);
  };
  if (fHasCompressor) {
    fCompEnable = std::make_unique<DynamicsEnableButton>();
    place(*fCompEnable, 218, 2);
    knob(kThresholdKnob, 20, 32, this);
    knob(kRatioKnob, 80, 32, this);
    knob(kAttackKnob, 140, 32, this);
    knob(kReleaseKnob, 200, 32, this);
    knob(kTrimKnob, 20, 97, this);
    if (fHasLeveler) {
      fPeak = std::make_unique<PeakButton>();
      fRms = std::make_unique<RMSButton>();
      place(*fPeak, 149, 95);
      place(*fRms, 193, 95);
      fDetectorSet = std::make_unique<ButtonRadioSet>(fPeak.get(), fRms.get());
    } else {
      knob(kKneeKnob, 80, 97, this);
      const Rect label{17, 6, MeasureString(fCompressorLabel), 10};
      const float x = label.x - 12, y = label.y + 5;
      fOutline = TabOutlinePath(Rect{x, y, kPageWidth - 7 - x, 144 + 8 - y}, label, fCompEnable->GetFrame(), 8);
    }
  }
  if (fHasLeveler) {
    fLevelerEnable = std::make_unique<DynamicsEnableButton>();
    place(*fLevelerEnable, 218, 158);
    fComp = std::make_unique<CompButton>();
    fLimit = std::make_unique<LimitButton>();
    place(*fComp, 20, 193);
    place(*fLimit, 63, 193);
    fLevelerModeSet = std::make_unique<ButtonRadioSet>(fComp.get(), fLimit.get());
    knob(kReductionKnob, 140, 195, nullptr);
    knob(kGainKnob, 200, 195, nullptr);
    fLevelerMeter = std::make_unique<LevelerLevel>();
    place(*fLevelerMeter, 106, 267);
  }
}

DynamicsPageUI::~DynamicsPageUI() {
  DetachAll();
  fDetectorSet.reset();
  fLevelerModeSet.reset();
}

void DynamicsPageUI::SetFrameOrigin(float x, float y) {
  fDisplay->SetFrameOrigin(x + 29, y + 20);
  Orvanta::View::SetFrameOrigin(x + 16, y + 136);
}

void DynamicsPageUI::SetVisible(bool shown) {
  fDisplay->SetVisible(shown);
  Orvanta::View::SetVisible(shown);
}

Value* DynamicsPageUI::StripValue(uint32_t section, uint32_t parameter, uint32_t side) {
  return fIsOutput ? fDevice->GetOutputStripValue(fStrip, section, parameter, side)
                   : fDevice->GetInputStripValue(fStrip, section, parameter, side);
}

void DynamicsPageUI::Listen(Value*& slot, Value* value, bool page, bool panel) {
  slot = value;
  if (!value) return;
  if (page) value->AddListener(this);
  if (panel) value->AddListener(fDisplay.get());
}

void DynamicsPageUI::SetChannel() {
  if (!fDevice) return;
  Device& d = *fDevice;
  bool stereo = true;
  if (!fIsOutput) {
    Value* pair = d.GetInputStripValue(fStrip, kInput, kInputIsStereoPair, 0);
    stereo = !pair || CurrentPosition(*pair) != 0.0f;
  }
  if (fCompEnable) {
    if (Value* v = fHasLeveler ? StripValue(kComp, kCompEnable) : StripValue(kDynamics, kDynamicsEnable))
      fCompEnable->SetValue(v);
  }
  if (auto* threshold = PointValue(StripValue(kComp, kCompThresh)); threshold && fKnobs[kThresholdKnob]) {
    fKnobs[kThresholdKnob]->SetValue(threshold);
    fThresholdPoint->SetValue(threshold);
    fThresholdPoint->Attach();
    Listen(fThreshold, threshold, true, true);
  }
  if (auto* ratio = PointValue(StripValue(kComp, kCompRatio)); ratio && fKnobs[kRatioKnob]) {
    fKnobs[kRatioKnob]->SetValue(ratio);
    Listen(fRatio, ratio, true, true);
  }
  if (fKnobs[kAttackKnob])
    if (Value* v = StripValue(kComp, kCompAttack)) {
      fKnobs[kAttackKnob]->SetValue(v);
      Listen(fAttack, v, false, true);
    }
  if (fKnobs[kReleaseKnob])
    if (Value* v = StripValue(kComp, kCompRelease)) {
      fKnobs[kReleaseKnob]->SetValue(v);
      Listen(fRelease, v, false, true);
    }
  if (fKnobs[kTrimKnob])
    if (Value* v = StripValue(kComp, kCompTrim)) {
      fKnobs[kTrimKnob]->SetValue(v);
      Listen(fTrim, v, true, true);
    }
  Value* knee = StripValue(kComp, kCompKnee);
  if (fKnobs[kKneeKnob] && knee) fKnobs[kKneeKnob]->SetValue(knee);
  Listen(fKnee, knee, true, true);
  if (fDetectorSet)
    if (Value* v = StripValue(kComp, kCompDetectorMode)) fDetectorSet->SetValue(v);

  if (stereo) {
    fLevels->BindFive(StripValue(kComp, kCompInputLevel, 0), StripValue(kComp, kCompInputLevel, 1),
                      StripValue(kComp, kCompOutputLevel, 0), StripValue(kComp, kCompOutputLevel, 1),
                      StripValue(kComp, kCompGainReduction, 0));
    Value* second[4] = {StripValue(kComp, kCompInputLevel2, 0), StripValue(kComp, kCompInputLevel2, 1),
                        StripValue(kComp, kCompOutputLevel2, 0), StripValue(kComp, kCompOutputLevel2, 1)};
    if (second[0] && second[1] && second[2] && second[3]) fLevels->BindSecondaryFour(second);
  } else {
    fLevels->BindThree(StripValue(kComp, kCompInputLevel), StripValue(kComp, kCompOutputLevel),
                       StripValue(kComp, kCompGainReduction));
    Value* in2 = StripValue(kComp, kCompInputLevel2);
    Value* out2 = StripValue(kComp, kCompOutputLevel2);
    if (in2 && out2) fLevels->BindStereoSecondary(in2, out2);
  }
  if (Value* hold = d.GetDeviceValue(kPeakHoldTime)) fLevels->BindPeakHoldValue(hold);

  UpdateStripName();
  BindStripNameValues(&d, fStrip, fIsOutput, fNames[0], fNames[1], this);

  if (fHasLeveler) {
    if (Value* v = StripValue(kLeveler, kLevelerEnable)) fLevelerEnable->SetValue(v);
    if (Value* v = StripValue(kLeveler, kLevelerMode)) fLevelerModeSet->SetValue(v);
    if (Value* v = StripValue(kLeveler, kLevelerReduction)) fKnobs[kReductionKnob]->SetValue(v);
    if (Value* v = StripValue(kLeveler, kLevelerGain)) fKnobs[kGainKnob]->SetValue(v);
    if (Value* v = StripValue(kLeveler, kLevelerGRLevel)) fLevelerMeter->BindMono(v);
  }
  UpdateCurve();
}

void DynamicsPageUI::DetachAll() {
  for (Value** v : {&fThreshold, &fRatio, &fTrim, &fKnee}) {
    if (*v) {
      (*v)->RemoveListener(this);
      (*v)->RemoveListener(fDisplay.get());
    }
    *v = nullptr;
  }
  for (Value** v : {&fAttack, &fRelease}) {
    if (*v) (*v)->RemoveListener(fDisplay.get());
    *v = nullptr;
  }
  for (Value*& name : fNames) {
    if (name) name->RemoveListener(this);
    name = nullptr;
  }
  if (fThresholdPoint) fThresholdPoint->Detach();
  if (fDisplay) fDisplay->SetValue(nullptr, UString());
  if (fCompEnable) fCompEnable->ClearValue();
  if (fLevelerEnable) fLevelerEnable->ClearValue();
  for (auto& knob : fKnobs)
    if (knob) knob->ClearValue();
  if (fDetectorSet) fDetectorSet->SetValue(nullptr);
  if (fLevelerModeSet) fLevelerModeSet->SetValue(nullptr);
  if (fLevels) fLevels->DetachValues();
  if (fLevelerMeter) fLevelerMeter->DetachValues();
}

float DynamicsPageUI::GainAt(float x, float threshold, float ratio, float knee) const {
  // The page's knee knob decides: with it the knee Value's knee, without it
  // a fixed knee of 4 dB.
  return CompressorGain(x, threshold, ratio, fKnobs[kKneeKnob] ? knee : 4.0f);
}

void DynamicsPageUI::UpdateCurve() {
  const float R = fRatio ? fRatio->GetValue() : 1.0f;
  const float T = fThreshold ? fThreshold->GetValue() : 0.0f;
  const float G = fTrim ? fTrim->GetValue() : 0.0f;
  const float K = fKnee ? fKnee->GetValue() : 0.0f;
  const float g0 = GainAt(0, T, R, K);
  for (uint32_t i = 0; i < fCurve->count; ++i) {
    const float x = fCurve->x[i];
    fCurve->y[i] = x + GainAt(x, T, R, K) + G - g0;
  }
  fPane->SetPlotStyle(fCurve, new LinePlotStyle(kWhite, 2.0f, false), true);
  fPane->Changed();
}

void DynamicsPageUI::UpdateStripName() {
  if (!fDevice) return;
  UString name;
  if (fIsOutput) ChannelStripMap::OutputStripName(fDevice, fStrip, 2, 1, name);
  else ChannelStripMap::InputStripName(fDevice, fStrip, 2, 1, name);
  fDisplay->SetStripName(name);
}

void DynamicsPageUI::KnobHover(GeneralKnob* knob, bool) {
  Value* values[6] = {fThreshold, fRatio, fAttack, fRelease, fTrim, fKnee};
  for (int i = 0; i < 6; ++i)
    if (knob == fKnobs[i].get() && values[i]) {
      fDisplay->SetValue(values[i], Orvanta::GetLocalizedString(kKnobNames[i]));
      return;
    }
}

void DynamicsPageUI::SelectionChanged(uint32_t, GraphControlPoint* current) {
  if (current == fThresholdPoint && fThreshold)
    fDisplay->SetValue(fThreshold, Orvanta::GetLocalizedString("THRESHOLD"));
}

void DynamicsPageUI::PositionChanged(Value* value, float) {
  if (value && (value == fThreshold || value == fRatio || value == fTrim || value == fKnee)) UpdateCurve();
}

void DynamicsPageUI::TextChanged(Value* value, const UString&) {
  if (value && (value == fNames[0] || value == fNames[1])) UpdateStripName();
}

void DynamicsPageUI::DrawLabel(Orvanta::DrawingContext& context, const UString& text, const Point& at) {
  const float width = MeasureString(text);
  if (width <= 0) return;
  context.FillRect(Rect{at.x, at.y, width, 10}, kLabelGround);
  context.SetFont(1, 10, kBlack);
  context.DrawText(text, 1, Rect{at.x, at.y, width + 1, 12});
}

void DynamicsPageUI::Draw(Orvanta::DrawingContext& context) {
  if (fCompact) {
    {
      Orvanta::DrawingContext::WithSavedState saved(context);
      const Rect b = GetBounds();
      context.ClipToRect(Rect{b.x, 161, b.width, b.height - 161});
      if (fTexture) context.DrawImage(*fTexture, Point{5, 11});
    }
    if (fOutline) context.StrokePath(*fOutline, kFrame, 1);
    if (fKnobWell)
      for (int i = kThresholdKnob; i <= kKneeKnob; ++i)
        if (fKnobs[i]) {
          const Rect f = fKnobs[i]->GetFrame();
          context.DrawImage(*fKnobWell, Point{f.x - 3, f.y - 3});
        }
  } else if (fBackground) {
    context.DrawImage(*fBackground, Point{5, 11});
  }
  if (fHasCompressor) {
    DrawLabel(context, fCompressorLabel, Point{17, 6});
    context.SetFont(1, 10, kBlack);
    Centred(context, "THRESHOLD", Rect{14, 69, 52, 10});
    Centred(context, "RATIO", Rect{85, 69, 28, 10});
    Centred(context, "ATTACK", Rect{141, 69, 36, 10});
    Centred(context, "RELEASE", Rect{198, 69, 40, 10});
    Centred(context, "TRIM", Rect{13, 134, 52, 10});
    if (fKnobs[kKneeKnob]) Centred(context, "KNEE", Rect{85, 134, 28, 10});
    if (fDetectorSet) Centred(context, "MODE", Rect{174, 134, 28, 10});
  }
  if (fHasLeveler) {
    DrawLabel(context, fLevelerLabel, Point{17, 162});
    context.SetFont(1, 10, kBlack);
    Centred(context, "MODE", Rect{45, 232, 28, 10});
    const char* lines[2][2] = {{"GAIN", "REDUCTION"}, {"MAKEUP", "GAIN"}};
    for (int k = 0; k < 2; ++k) {
      const Rect f = fKnobs[kReductionKnob + k]->GetFrame();
      Centred(context, lines[k][0], Rect{f.x - 10, f.y + 38, 56, 10});
      Centred(context, lines[k][1], Rect{f.x - 10, f.y + 48, 56, 10});
    }
    const Rect m = fLevelerMeter->GetFrame();
    const UString caption = Orvanta::GetLocalizedString("GAIN") + UString(u" ") + Orvanta::GetLocalizedString("REDUCTION");
    const Rect r{17, m.y - 3, m.x - 5 - 17, 10};
    if (r.width > 0) context.DrawText(caption, 1, r);
  }
}
