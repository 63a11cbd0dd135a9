#include "mixer/pages/meters/MeterPageUI.h"

#include <algorithm>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/MeterDisplay.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Rect;

namespace {

constexpr int kBackgroundMeterImage = 11;
constexpr int kPrePostImage = 105;
const UString kMeterIsPost(u"MeterIsPost");
const Color kBlack{0, 0, 0, 1};
const Color kLit{0, 0.8f, 1, 1};
const Color kCaptionBox{0.85f, 0.85f, 0.85f, 1};

// The RMS partners of the pre- and post-fader input levels (25, 26).
constexpr uint32_t kInputLevelPreRmsParam = 27, kInputLevelPostRmsParam = 28;
constexpr uint32_t kBusLevelMeterRRmsParam = 7;

void Text(Orvanta::DrawingContext& context, const char* key, const Rect& r, const Color& colour, int size = 9) {
  if (r.width <= 0 || r.height <= 0) return;
  context.SetFont(1, size, colour);
  context.DrawText(Orvanta::GetLocalizedString(key), 2, r);
}

}  // namespace

// ------------------------------------------------------------ PrePostButtons

PrePostButtons::PrePostButtons() : RadioButtons(GetUIImage(kPrePostImage), 40, 40) {
  // Selected and pressed pictures from the strip's first row, unselected
  // from the second.
  AddButton(Button{Rect{0, 0, 40, 22}, Rect{4, 4, 32, 14}, Rect{0, 22, 40, 22}, Rect{0, 0, 40, 22},
                   Rect{0, 0, 40, 22}});
  AddButton(Button{Rect{0, 18, 40, 22}, Rect{4, 22, 32, 14}, Rect{0, 22, 40, 22}, Rect{0, 0, 40, 22},
                   Rect{0, 0, 40, 22}});
}

void PrePostButtons::Draw(Orvanta::DrawingContext& context) {
  RadioButtons::Draw(context);
  // The selected button's own picture is the lit one; its label is black
  // and the other label lit (both black with neither selected).
  Text(context, "PRE", Rect{6, 7, 28, 8}, fSelected == 1 ? kLit : kBlack);
  Text(context, "POST", Rect{6, 25, 28, 8}, fSelected == 0 ? kLit : kBlack);
}

// ------------------------------------------------------------ MeterPageUI

MeterPageUI::MeterPageUI(Device* device, Orvanta::View* parent)
    : fBackground(GetUIImage(kBackgroundMeterImage)), fDevice(device) {
  if (parent) parent->AddSubView(*this, 0, 0);
  SetFrameSize(257, 342);
  Orvanta::View::SetVisible(true);
  if (!device) return;
  fOutputsCaption = Orvanta::GetLocalizedString("OUTPUTS");
  fDisplay = std::make_unique<MeterDisplay>(device);
  if (parent) parent->AddSubView(*fDisplay, 0, 0);
  fDisplay->SetFrameSize(232, 83);
  fDisplay->SetVisible(true);
  Orvanta::Preference preferences(device->GetUID());
  int32_t stored = 0;
  if (preferences.GetSInt32(kMeterIsPost, stored) && stored == 1) fPost = 1;
}

MeterPageUI::~MeterPageUI() {
  if (fDevice) {
    try {
      Orvanta::Preference preferences(fDevice->GetUID());
      preferences.SetSInt32(kMeterIsPost, fPost ? 1 : 0);
    } catch (...) {
      // The preference file could not be written; the choice is lost, the
      // page still goes.
    }
  }
  Unbind();
}

MeterBridgeLevel* MeterPageUI::MakeMeter(std::unique_ptr<MeterBridgeLevel>* slot, float x, float y, uint32_t width,
                                         int style) {
  *slot = std::make_unique<MeterBridgeLevel>();
  MeterBridgeLevel& meter = **slot;
  meter.fWidth = width;
  meter.fHeight = 67;
  meter.fMeterStyle = style;
  meter.SetFrameSize(float(width), 67);
  AddSubView(meter, x, y);
  meter.SetVisible(true);
  return &meter;
}

void MeterPageUI::CreateInputs(const float* xs, int count, uint32_t width, int style) {
  for (int i = 0; i < count && i < kInputs; ++i) MakeMeter(&fInputs[i], xs[i], kInputRow, width, style);
}

void MeterPageUI::CreateOutputs(const float* xs, int count, uint32_t width, int style) {
  for (int i = 0; i < count && i < kOutputs; ++i) MakeMeter(&fOutputs[i], xs[i], kOutputRow, width, style);
}

void MeterPageUI::CreateBusMeters(const float* xs, int count, int style) {
  for (int i = 0; i < count && i < kBuses; ++i) MakeMeter(&fBusMeters[i], xs[i], kBusRow, 9, style);
}

void MeterPageUI::CreateBusMeters() {
  static const float xs[16] = {16, 27, 45, 56, 74, 85, 103, 114, 135, 146, 164, 175, 193, 204, 222, 233};
  CreateBusMeters(xs, 16, 0);
}

void MeterPageUI::CreateControls() {
  fSwitch = std::make_unique<PrePostButtons>();
  fSwitch->fClient = this;
  fSwitch->fSelected = fPost;
  AddSubView(*fSwitch, 209, 34);
  fSwitch->SetVisible(true);
  const float rows[3] = {19, 131, 244};
  for (int i = 0; i < 3; ++i) {
    fOverlays[i] = std::make_unique<MeterGlareOverlay>();
    AddSubView(*fOverlays[i], 9, rows[i]);
    fOverlays[i]->SetVisible(true);
  }
}

void MeterPageUI::SetFrameOrigin(float x, float y) {
  if (fDisplay) fDisplay->SetFrameOrigin(x + 29, y + 20);
  Orvanta::View::SetFrameOrigin(x + 16, y + 136);
}

void MeterPageUI::SetVisible(bool shown) {
  if (fDisplay) fDisplay->SetVisible(shown);
  Orvanta::View::SetVisible(shown);
}

void MeterPageUI::Bind(uint32_t strip, bool isOutput) {
  if (!fDevice) return;
  fStrip = strip;
  fIsOutput = isOutput;
  BindInputs();
  Value* hold = fDevice->GetDeviceValue(kPeakHoldTime);
  const uint32_t buses = std::min<uint32_t>(fDevice->MixCount(), 8);
  for (uint32_t b = 0; b < buses; ++b) {
    MeterBridgeLevel* left = fBusMeters[2 * b].get();
    MeterBridgeLevel* right = fBusMeters[2 * b + 1].get();
    if (left) {
      if (Value* v = fDevice->GetBusValue(b, 0, kBusLevelMeterL)) left->BindMono(v);
      if (Value* v = fDevice->GetBusValue(b, 0, kBusLevelMeterLRms)) left->BindMonoSecondary(v);
      if (hold) left->BindPeakHoldValue(hold);
    }
    if (right) {
      if (Value* v = fDevice->GetBusValue(b, 0, kBusLevelMeterR)) right->BindMono(v);
      if (Value* v = fDevice->GetBusValue(b, 0, kBusLevelMeterRRmsParam)) right->BindMonoSecondary(v);
      if (hold) right->BindPeakHoldValue(hold);
    }
  }
  for (int i = 0; i < kOutputs; ++i) {
    MeterBridgeLevel* meter = fOutputs[i].get();
    if (!meter) continue;
    if (Value* v = fDevice->GetOutputValue(uint32_t(i), 0, kOutputLevel)) meter->BindMono(v);
    if (Value* v = fDevice->GetOutputValue(uint32_t(i), 0, kOutputLevelRms)) meter->BindMonoSecondary(v);
    if (hold) meter->BindPeakHoldValue(hold);
  }
  if (fDisplay) fDisplay->Bind(strip, isOutput, fPost);
}

void MeterPageUI::BindInputs() {
  if (!fDevice) return;
  Value* hold = fDevice->GetDeviceValue(kPeakHoldTime);
  for (int i = 0; i < kInputs; ++i) {
    MeterBridgeLevel* meter = fInputs[i].get();
    if (!meter) continue;
    const uint32_t c = uint32_t(i);
    meter->fMeterStyle = page_model::MeterHasOverRange(*fDevice, c, 0, fPost) ? 0 : 1;
    meter->Invalidate();
    if (Value* v = fDevice->GetInputValue(c, 0, fPost ? kInputLevelPost : kInputLevelPre)) meter->BindMono(v);
    if (Value* v = fDevice->GetInputValue(c, 0, fPost ? kInputLevelPostRmsParam : kInputLevelPreRmsParam))
      meter->BindMonoSecondary(v);
    if (Value* v = fDevice->GetInputValue(c, 0, kInputClipIndicator)) meter->BindMonoClip(v);
    if (hold) meter->BindPeakHoldValue(hold);
  }
}

void MeterPageUI::DetachInputs() {
  for (auto& meter : fInputs)
    if (meter) meter->DetachValues();
}

void MeterPageUI::Unbind() {
  DetachInputs();
  for (auto& meter : fBusMeters)
    if (meter) meter->DetachValues();
  for (auto& meter : fOutputs)
    if (meter) meter->DetachValues();
  if (fDisplay) fDisplay->Unbind();
}

void MeterPageUI::RadioButtonChosen(RadioButtons* buttons, int32_t index, int) {
  if (buttons != fSwitch.get() || (index != 0 && index != 1) || index == fPost) return;
  fPost = uint8_t(index);
  DetachInputs();
  BindInputs();
  if (fDisplay) {
    fDisplay->Unbind();
    fDisplay->Bind(fStrip, fIsOutput, fPost);
  }
}

void MeterPageUI::Draw(Orvanta::DrawingContext&) {}

void MeterPageUI::DrawCommon(Orvanta::DrawingContext& context, bool usbBusLabels) {
  if (fBackground) context.DrawImage(*fBackground, Orvanta::Point{7, 10});
  Text(context, "FX", Rect{218, 26, 22, 8}, kLit);
  Text(context, "INPUTS", Rect{113, 7, 31, 8}, kBlack);
  Text(context, "MIXES", Rect{113, 119, 31, 8}, kBlack);
  const UString mix = Orvanta::GetLocalizedString("MIX");
  auto mixLabel = [&](int n, const Rect& r) {
    if (r.width <= 0 || r.height <= 0) return;
    context.SetFont(1, 9, kBlack);
    context.DrawText(mix + UString(u" ") + UString(std::to_string(n).c_str(), UString::kASCII), 2, r);
  };
  if (!usbBusLabels) {
    static const Rect labels[8] = {{14, 211, 22, 8},  {43, 211, 23, 8},  {73, 211, 23, 8},  {102, 211, 23, 8},
                                   {133, 211, 23, 8}, {162, 211, 23, 8}, {192, 211, 23, 8}, {221, 211, 23, 8}};
    for (int i = 0; i < 8; ++i) mixLabel(i + 1, labels[i]);
  } else {
    for (int pair = 0; pair < kBuses / 2; ++pair) {
      MeterBridgeLevel* left = fBusMeters[2 * pair].get();
      MeterBridgeLevel* right = fBusMeters[2 * pair + 1].get();
      if (!left || !right) break;
      const Rect l = left->GetFrame(), r = right->GetFrame();
      mixLabel(pair + 1, Rect{l.x - 3, 211, r.x + r.width + 3 - (l.x - 3), 8});
    }
  }
  if (!fOutputsCaption.IsEmpty()) {
    context.SetFont(1, 9, kBlack);
    const float width = MeasureString(fOutputsCaption);
    context.FillRect(Rect{113, 231, width, 9}, kCaptionBox);
    context.DrawText(fOutputsCaption, 1, Rect{113, 231, width + 1, 9});
  }
}

void MeterPageUI::DrawBanks(Orvanta::DrawingContext& context, const Caption* inputs, int inputCount,
                            const Caption* outputs, int outputCount) {
  for (int i = 0; i < inputCount; ++i) Text(context, inputs[i].key, Rect{inputs[i].x, 99, inputs[i].width, 8}, kBlack);
  for (int i = 0; i < outputCount; ++i)
    Text(context, outputs[i].key, Rect{outputs[i].x, kOutputRow + 67 + 10, outputs[i].width, 8}, kBlack);
}

std::unique_ptr<MeterPageUI> MeterPageUI::Create(int deviceType, Device* device, Orvanta::View* parent) {
  switch (deviceType) {
    case 13:
    case 20: return std::make_unique<MeterPageUIVuvuzara3>(device, parent);
    case 14:
    case 16: return std::make_unique<MeterPageUIZudovaDu3>(device, parent);
    case 15: return std::make_unique<MeterPageUIVavaraZo3>(device, parent);
    case 22: return std::make_unique<MeterPageUIPlenn16>(device, parent);
    case 17: return std::make_unique<MeterPageUIPennaplex>(device, parent);
    case 23: return std::make_unique<MeterPageUIPennaplexII>(device, parent);
    default: return std::make_unique<MeterPageUITavrikmk3>(device, parent);
  }
}

// ------------------------------------------------------------ the models

#define COUNT(a) int(sizeof(a) / sizeof((a)[0]))

namespace {
const float kVuvuzaraInputs[28] = {16,  22,  28,  34,  41,  47,  53,  59,  71,  77,  89,  95,  107, 113,
                                   119, 125, 132, 138, 144, 150, 162, 168, 174, 180, 187, 193, 199, 205};
const float kPennaplexInputs[6] = {30, 68, 108, 118, 162, 172};
const float kPennaplexOutputs[8] = {38, 48, 93, 103, 143, 153, 198, 208};
}  // namespace

MeterPageUITavrikmk3::MeterPageUITavrikmk3(Device* device, Orvanta::View* parent) : MeterPageUI(device, parent) {
  static const float in[28] = {16,  22,  34,  40,  46,  52,  59,  65,  71,  77,  89,  95,  107, 113,
                               119, 125, 132, 138, 144, 150, 162, 168, 174, 180, 187, 193, 199, 205};
  static const float out[30] = {16,  22,  37,  43,  49,  55,  62,  68,  74,  80,  94,  100, 115, 121, 135,
                                141, 147, 153, 160, 166, 172, 178, 193, 199, 205, 211, 218, 224, 230, 236};
  CreateInputs(in, COUNT(in), 5);
  CreateOutputs(out, COUNT(out), 5);
  CreateBusMeters();
  CreateControls();
}

void MeterPageUITavrikmk3::Draw(Orvanta::DrawingContext& context) {
  static const Caption in[] = {{"MIC", 13, 17}, {"ANALOG", 40, 34}, {"SPDIF", 81, 27}, {"OPTICALA", 111, 41},
                               {"OPTICALB", 165, 42}};
  static const Caption out[] = {{"MAIN", 11, 21},       {"ANALOG", 42, 36},     {"SPDIF", 82, 27},
                                {"PHONESABBR", 112, 23}, {"OPTICALA", 141, 41}, {"OPTICALB", 195, 44}};
  DrawCommon(context, false);
  DrawBanks(context, in, COUNT(in), out, COUNT(out));
}

MeterPageUIVuvuzara3::MeterPageUIVuvuzara3(Device* device, Orvanta::View* parent) : MeterPageUI(device, parent) {
  static const float out[32] = {14,  20,  32,  38,  44,  50,  57,  63,  69,  75,  87,  93,  105, 111, 123, 129,
                                141, 147, 153, 159, 166, 172, 178, 184, 195, 201, 207, 213, 220, 226, 232, 238};
  CreateInputs(kVuvuzaraInputs, COUNT(kVuvuzaraInputs), 5);
  CreateOutputs(out, COUNT(out), 5);
  CreateBusMeters();
  CreateControls();
}

void MeterPageUIVuvuzara3::Draw(Orvanta::DrawingContext& context) {
  static const Caption in[] = {{"ANALOG", 23, 34}, {"AES", 66, 20}, {"SPDIF", 87, 27}, {"OPTICALA", 115, 41},
                               {"OPTICALB", 165, 42}};
  static const Caption out[] = {{"MAIN", 9, 21},
                                {"ANALOG", 38, 38},
                                {"AES SPDIF PHNS", 77, 67},
                                {"OPTICALA", 145, 41},
                                {"OPTICALB", 198, 44}};
  DrawCommon(context, false);
  DrawBanks(context, in, COUNT(in), out, COUNT(out));
}

MeterPageUIZudovaDu3::MeterPageUIZudovaDu3(Device* device, Orvanta::View* parent) : MeterPageUI(device, parent) {
  static const float in[10] = {46, 56, 66, 76, 88, 98, 108, 118, 158, 168};
  static const float out[14] = {28, 38, 68, 78, 88, 98, 110, 120, 130, 140, 170, 180, 210, 220};
  CreateInputs(in, COUNT(in), 9);
  CreateOutputs(out, COUNT(out), 9);
  CreateBusMeters();
  CreateControls();
}

void MeterPageUIZudovaDu3::Draw(Orvanta::DrawingContext& context) {
  static const Caption in[] = {{"ANALOG", 66, 41}, {"SPDIF", 153, 29}};
  static const Caption out[] = {{"MAIN", 23, 29}, {"ANALOG", 88, 41}, {"SPDIF", 165, 29}, {"PHONESABBR", 205, 29}};
  DrawCommon(context, false);
  DrawBanks(context, in, COUNT(in), out, COUNT(out));
}

MeterPageUIVavaraZo3::MeterPageUIVavaraZo3(Device* device, Orvanta::View* parent) : MeterPageUI(device, parent) {
  static const float out[30] = {16,  22,  28,  34,  41,  47,  53,  59,  74,  80,  94,  100, 115, 121, 135,
                                141, 147, 153, 160, 166, 172, 178, 193, 199, 205, 211, 218, 224, 230, 236};
  CreateInputs(kVuvuzaraInputs, COUNT(kVuvuzaraInputs), 5);
  CreateOutputs(out, COUNT(out), 5);
  CreateBusMeters();
  CreateControls();
}

void MeterPageUIVavaraZo3::Draw(Orvanta::DrawingContext& context) {
  static const Caption in[] = {{"ANALOG", 23, 34}, {"AES", 65, 20}, {"SPDIF", 86, 27}, {"OPTICALA", 114, 41},
                               {"OPTICALB", 165, 42}};
  static const Caption out[] = {
      {"ANALOG", 21, 38}, {"AES SPDIF PHNS", 66, 68}, {"OPTICALA", 138, 42}, {"OPTICALB", 196, 42}};
  DrawCommon(context, false);
  DrawBanks(context, in, COUNT(in), out, COUNT(out));
}

MeterPageUIPlenn16::MeterPageUIPlenn16(Device* device, Orvanta::View* parent) : MeterPageUI(device, parent) {
  static const float in[16] = {16, 26, 45, 55, 75, 85, 95, 105, 125, 135, 145, 155, 167, 177, 187, 197};
  static const float out[14] = {27, 37, 62, 72, 97, 107, 145, 155, 165, 175, 187, 197, 207, 217};
  CreateInputs(in, COUNT(in), 9);
  CreateOutputs(out, COUNT(out), 9);
  CreateBusMeters();
  CreateControls();
}

void MeterPageUIPlenn16::Draw(Orvanta::DrawingContext& context) {
  static const Caption in[] = {{"MIC", 6, 39}, {"GUITAR", 35, 39}, {"ANALOG", 75, 39}, {"OPTICAL", 125, 81}};
  static const Caption out[] = {{"MAIN", 17, 39}, {"PHONESABBR", 52, 39}, {"ANALOG", 87, 39}, {"OPTICAL", 145, 81}};
  DrawCommon(context, false);
  DrawBanks(context, in, COUNT(in), out, COUNT(out));
}

// The USB models: inputs 0 and 1 are 18 px wide, the rest 9; every meter
// starts in style 1.
MeterPageUIPennaplex::MeterPageUIPennaplex(Device* device, Orvanta::View* parent) : MeterPageUI(device, parent) {
  for (int i = 0; i < COUNT(kPennaplexInputs); ++i)
    MakeMeter(&fInputs[i], kPennaplexInputs[i], kInputRow, i < 2 ? 18 : 9, 1);
  CreateOutputs(kPennaplexOutputs, COUNT(kPennaplexOutputs), 9, 1);
  static const float buses[10] = {32, 43, 75, 86, 118, 129, 161, 172, 204, 215};
  CreateBusMeters(buses, COUNT(buses), 1);
  CreateControls();
}

void MeterPageUIPennaplex::Draw(Orvanta::DrawingContext& context) {
  static const Caption in[] = {{"MIC", 30, 20}, {"GUITAR", 60, 34}, {"LINE", 102, 31}, {"FROM HOST", 147, 50}};
  static const Caption out[] = {{"MAIN", 32, 30}, {"LINE", 87, 30}, {"PHONESABBR", 137, 32}, {"SPDIF", 192, 32}};
  DrawCommon(context, true);
  DrawBanks(context, in, COUNT(in), out, COUNT(out));
}

MeterPageUIPennaplexII::MeterPageUIPennaplexII(Device* device, Orvanta::View* parent) : MeterPageUI(device, parent) {
  for (int i = 0; i < COUNT(kPennaplexInputs); ++i)
    MakeMeter(&fInputs[i], kPennaplexInputs[i], kInputRow, i < 2 ? 18 : 9, 1);
  CreateOutputs(kPennaplexOutputs, COUNT(kPennaplexOutputs), 9, 1);
  CreateBusMeters(kPennaplexOutputs, COUNT(kPennaplexOutputs), 1);
  CreateControls();
}

void MeterPageUIPennaplexII::Draw(Orvanta::DrawingContext& context) {
  static const Caption in[] = {{"MIC", 30, 20}, {"GUITAR", 60, 34}, {"LINE", 102, 31}, {"AUX", 147, 50}};
  static const Caption out[] = {{"MAIN", 32, 30}, {"LINE", 87, 30}, {"PHONESABBR", 137, 32}, {"SPDIF", 192, 32}};
  DrawCommon(context, true);
  DrawBanks(context, in, COUNT(in), out, COUNT(out));
}
