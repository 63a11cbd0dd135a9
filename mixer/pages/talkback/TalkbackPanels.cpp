#include "mixer/pages/talkback/TalkbackPanels.h"

#include <algorithm>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/pages/talkback/TalkbackButtons.h"

namespace {
using Orvanta::Color;
using Orvanta::Rect;

constexpr int kTalkbackFeature = 8;
constexpr uint32_t kOutputMuteParameter = 10;
constexpr uint32_t kMasterSection = 13;
constexpr int kOutputLevelStereoImage = 91;
constexpr int kTBBackgroundCondensedImage = 126;
constexpr int kPlenn16Type = 22;
constexpr int kPennaplexIIType = 23;

const Color kFrameColour{0.55f, 0.545f, 0.545f, 1};
const Color kFillColour{0.8f, 0.8f, 0.8f, 1};
const Color kBlack{0, 0, 0, 1};

template <class V, class... Args>
std::unique_ptr<V> Place(Orvanta::View& panel, float x, float y, Args&&... args) {
  auto view = std::make_unique<V>(std::forward<Args>(args)...);
  panel.AddSubView(*view, x, y);
  view->SetVisible(true);
  return view;
}

// A white small knob: made blue, then set white.
std::unique_ptr<SmallKnobController> WhiteKnob(Orvanta::View& panel, float x, float y) {
  auto knob = Place<SmallKnobController>(panel, x, y, 1u);
  knob->SetColor(6);
  return knob;
}

template <class B>
std::unique_ptr<B> Switch(Orvanta::View& panel, float x, float y, bool momentary, bool noCommit = false) {
  auto button = Place<B>(panel, x, y);
  button->fMomentary = momentary;
  button->fSuppressCommit = noCommit;
  button->SetFont(1, 8, kBlack);
  return button;
}

Value* DeviceValue(Device* device, uint32_t parameter) { return device ? device->GetDeviceValue(parameter) : nullptr; }
Value* OutputValue(Device* device, uint32_t output, uint32_t section, uint32_t parameter) {
  return device ? device->GetOutputValue(output, section, parameter) : nullptr;
}

void Bind(GeneralKnobController& knob, Value* value) {
  if (value) knob.SetValue(value);
}
void Bind(SmallKnobController& knob, Value* value) {
  if (value) knob.SetValue(value);
}
void Bind(GeneralButtonController& button, Value* value) {
  if (value) button.SetValue(value);
}

// Both sides of an output pair, or nothing.
void BindMeter(OutputLevelStereo& meter, Device* device, uint32_t pair) {
  Value* left = OutputValue(device, 2 * pair, 0, kOutputLevel);
  Value* right = OutputValue(device, 2 * pair + 1, 0, kOutputLevel);
  if (!left || !right) return;
  meter.BindStereo(left, right);
  Value* leftRms = OutputValue(device, 2 * pair, 0, kOutputLevelRms);
  Value* rightRms = OutputValue(device, 2 * pair + 1, 0, kOutputLevelRms);
  if (leftRms && rightRms) meter.BindStereoSecondary(leftRms, rightRms);
  if (Value* hold = DeviceValue(device, kPeakHoldTime)) meter.BindPeakHoldValue(hold);
}

void Text(Orvanta::DrawingContext& context, const char* key, int size, const Rect& box) {
  context.SetFont(1, size, kBlack);
  if (box.width > 0 && box.height > 0) context.DrawText(Orvanta::GetLocalizedString(key), 2, box);
}

void KnobWell(Orvanta::DrawingContext& context, Orvanta::View& knob) {
  if (Orvanta::PngImage* well = GetUIImage(ui_image::kKnobWell)) {
    const Orvanta::Point at = knob.GetFrameOrigin();
    context.DrawImage(*well, Orvanta::Point{at.x - 3, at.y - 3});
  }
}

void KnobLabel(Orvanta::DrawingContext& context, Orvanta::View& knob, const char* key) {
  const Orvanta::Point at = knob.GetFrameOrigin();
  Text(context, key, 10, Rect{at.x - 10, at.y + 38, 56, 10});
}

void MeterWell(Orvanta::DrawingContext& context, float meterY) {
  Orvanta::PngImage* image = GetUIImage(kOutputLevelStereoImage);
  if (!image) return;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{6, meterY - 2, 15, 84});
  context.DrawImage(*image, Orvanta::Point{6, meterY - 2});
}

void RoundedPanel(Orvanta::DrawingContext& context, const Rect& rect, bool fill) {
  std::unique_ptr<Orvanta::Path> path = RoundedRectPathCorners(rect, 6);
  if (fill)
    context.FillPath(*path, kFillColour);
  else
    context.StrokePath(*path, kFrameColour, 1);
}
}  // namespace

// ---------------------------------------------------------------------------
// TalkbackUImk3

TalkbackUImk3::TalkbackUImk3(Device* device) : TalkbackUI(device) {
  SetFrameSize(66, 283);
  SetFont(1, 10, kBlack);
  fMonitorKnob = Place<GeneralKnobController>(*this, 14, 13);
  fMonitorMenu = Place<MonitorMenu>(*this, 4, 76);
  fTalkbackDim = WhiteKnob(*this, 17, 107);
  fTalk = Switch<TalkbackButton>(*this, 15, 139, true);
  fLink = Switch<LinkButton>(*this, 15, 179, false);
  fListen = Switch<ListenbackButton>(*this, 15, 207, true);
  fListenbackDim = WhiteKnob(*this, 17, 246);
}

TalkbackUImk3::~TalkbackUImk3() { DetachValues(); }

void TalkbackUImk3::AttachValues() {
  fTalkback = fDevice && page_model::HasFeature(*fDevice, kTalkbackFeature);
  Bind(*fMonitorKnob, DeviceValue(fDevice, kMonitorLevel));
  if (fDevice) fMonitorMenu->AttachDevice(fDevice);
  fTalkbackDim->SetVisible(fTalkback);
  Bind(*fTalkbackDim, DeviceValue(fDevice, kTalkbackAttLevel));
  fTalk->SetVisible(fTalkback);
  Bind(*fTalk, DeviceValue(fDevice, kTalkbackEnable));
  fLink->SetVisible(fTalkback);
  Bind(*fLink, DeviceValue(fDevice, kTalkbackLink));
  fListen->SetVisible(fTalkback);
  Bind(*fListen, DeviceValue(fDevice, kListenbackEnable));
  fListenbackDim->SetVisible(fTalkback);
  Bind(*fListenbackDim, DeviceValue(fDevice, kListenbackAttLevel));
}

void TalkbackUImk3::DetachValues() {
  fMonitorKnob->ClearValue();
  fMonitorMenu->DetachDevice();
  fTalkbackDim->ClearValue();
  fTalk->ClearValue();
  fLink->ClearValue();
  fListen->ClearValue();
  fListenbackDim->ClearValue();
}

void TalkbackUImk3::Draw(Orvanta::DrawingContext& context) {
  Text(context, "MONITOR", 10, Rect{13, 51, 40, 9});
  Text(context, "LEVEL", 10, Rect{13, 61, 40, 9});
}

// ---------------------------------------------------------------------------
// TalkbackUIPlenn16

TalkbackUIPlenn16::TalkbackUIPlenn16(Device* device) : TalkbackUI(device) {
  SetFrameSize(71, 472);
  for (int p = 0; p < 3; ++p) fLevels[p] = Place<GeneralKnobController>(*this, 27, 43 + 93.0f * p);
  for (int p = 0; p < 3; ++p) fMutes[p] = Place<YellowButton>(*this, 33, 10 + 93.0f * p);
  for (int p = 0; p < 3; ++p) fMeters[p] = Place<OutputLevelStereo>(*this, 8, 10 + 93.0f * p);
  fTalkbackDim = WhiteKnob(*this, 20, 316);
  fTalk = Switch<TalkbackButtonSmall>(*this, 18, 348, true);
  fLink = Switch<LinkButton>(*this, 18, 376, false);
  fListen = Switch<ListenbackButtonSmall>(*this, 18, 404, true);
  fListenbackDim = WhiteKnob(*this, 20, 430);
}

TalkbackUIPlenn16::~TalkbackUIPlenn16() { DetachValues(); }

void TalkbackUIPlenn16::AttachValues() {
  for (uint32_t p = 0; p < 3; ++p) Bind(*fLevels[p], OutputValue(fDevice, 2 * p, 0, kOutputFader));
  for (uint32_t p = 0; p < 3; ++p) Bind(*fMutes[p], OutputValue(fDevice, 2 * p, 0, kOutputMuteParameter));
  for (uint32_t p = 0; p < 3; ++p) BindMeter(*fMeters[p], fDevice, p);
  Bind(*fTalkbackDim, DeviceValue(fDevice, kTalkbackAttLevel));
  Bind(*fTalk, DeviceValue(fDevice, kTalkbackEnable));
  Bind(*fLink, DeviceValue(fDevice, kTalkbackLink));
  Bind(*fListen, DeviceValue(fDevice, kListenbackEnable));
  Bind(*fListenbackDim, DeviceValue(fDevice, kListenbackAttLevel));
}

void TalkbackUIPlenn16::DetachValues() {
  for (auto& knob : fLevels) knob->ClearValue();
  for (auto& mute : fMutes) mute->ClearValue();
  for (auto& meter : fMeters) meter->DetachValues();
  fTalkbackDim->ClearValue();
  fTalk->ClearValue();
  fLink->ClearValue();
  fListen->ClearValue();
  fListenbackDim->ClearValue();
}

void TalkbackUIPlenn16::Draw(Orvanta::DrawingContext& context) {
  const float w = GetFrameSize().width;
  const float h = GetFrameSize().height;
  const Rect a{0, 0, w - 1, 288};
  const Rect b{0, 302, w - 1, h - 1 - 302};
  RoundedPanel(context, a, true);
  RoundedPanel(context, b, true);
  for (int p = 0; p < 3; ++p) MeterWell(context, 10 + 93.0f * p);
  for (int p = 0; p < 3; ++p) Text(context, "MUTE", 8, Rect{33, 28 + 93.0f * p, 24, 8});
  for (auto& knob : fLevels) KnobWell(context, *knob);
  const char* labels[3] = {"MAIN OUT", "PHONES", "LINE OUT"};
  for (int p = 0; p < 3; ++p) KnobLabel(context, *fLevels[p], labels[p]);
  RoundedPanel(context, a, false);
  RoundedPanel(context, b, false);
  if (Orvanta::PngImage* background = GetUIImage(kTBBackgroundCondensedImage))
    context.DrawImage(*background, Orvanta::Point{9, 315});
}

// ---------------------------------------------------------------------------
// TalkbackUIPennaplex

TalkbackUIPennaplex::TalkbackUIPennaplex(Device* device) : TalkbackUI(device) {
  SetFrameSize(66, 283);
  SetFont(1, 10, kBlack);
  fMonitorKnob = Place<GeneralKnobController>(*this, 14, 13);
  for (int p = 0; p < 4; ++p) fLevels[p] = Place<SmallKnobController>(*this, 10, 100 + 40.0f * p, 0u);
  for (int p = 0; p < 4; ++p) fFollows[p] = Switch<CircleCheckBox>(*this, 40, 111 + 40.0f * p, false);
}

TalkbackUIPennaplex::~TalkbackUIPennaplex() { DetachValues(); }

void TalkbackUIPennaplex::AttachValues() {
  fTalkback = fDevice && page_model::HasFeature(*fDevice, kTalkbackFeature);
  Bind(*fMonitorKnob, DeviceValue(fDevice, kMonitorLevel));
  for (uint32_t p = 0; p < 4; ++p) Bind(*fLevels[p], OutputValue(fDevice, 2 * p, 0, kOutputFader));
  for (uint32_t p = 0; p < 4; ++p) Bind(*fFollows[p], OutputValue(fDevice, 2 * p, kMasterSection, kMasterFaderEnable));
}

void TalkbackUIPennaplex::DetachValues() {
  fMonitorKnob->ClearValue();
  for (auto& knob : fLevels) knob->ClearValue();
  for (auto& box : fFollows) box->ClearValue();
}

void TalkbackUIPennaplex::Draw(Orvanta::DrawingContext& context) {
  KnobWell(context, *fMonitorKnob);
  Text(context, "MONITOR", 10, Rect{13, 51, 40, 9});
  Text(context, "LEVEL", 10, Rect{13, 61, 40, 9});
  const char* labels[4] = {"MAIN", "LINE", "PHONES", "SPDIF"};
  for (int p = 0; p < 4; ++p) Text(context, labels[p], 10, Rect{13, 130 + 40.0f * p, 40, 10});
  // The bracket from the monitor knob to the four check boxes.
  const Rect knob = fMonitorKnob->GetFrame();
  const float right = knob.x + std::max(knob.width, -knob.width);
  const float top = std::min(knob.y, knob.y + knob.height);
  Orvanta::Path bracket;
  bracket.MoveTo(Orvanta::Point{right + 3.5f, top + 18.5f});
  bracket.LineTo(Orvanta::Point{right + 8.5f, top + 18.5f});
  float lastTop = top;
  for (auto& box : fFollows) {
    const Rect frame = box->GetFrame();
    const float r = frame.x + std::max(frame.width, -frame.width);
    const float t = std::min(frame.y, frame.y + frame.height);
    bracket.MoveTo(Orvanta::Point{r + 1, t + 4.5f});
    bracket.LineTo(Orvanta::Point{right + 8.5f, t + 4.5f});
    lastTop = t;
  }
  bracket.MoveTo(Orvanta::Point{right + 8.5f, top + 18.5f});
  bracket.LineTo(Orvanta::Point{right + 8.5f, lastTop + 4.5f});
  context.StrokePath(bracket, kFrameColour, 1);
}

// ---------------------------------------------------------------------------
// TalkbackUIPennaplexII

TalkbackUIPennaplexII::TalkbackUIPennaplexII(Device* device) : TalkbackUI(device) {
  SetFrameSize(71, 472);
  for (int p = 0; p < 4; ++p) fLevels[p] = Place<GeneralKnobController>(*this, 27, 30 + 93.0f * p);
  for (int p = 0; p < 4; ++p) fMeters[p] = Place<OutputLevelStereo>(*this, 8, 10 + 93.0f * p);
}

TalkbackUIPennaplexII::~TalkbackUIPennaplexII() { DetachValues(); }

void TalkbackUIPennaplexII::AttachValues() {
  for (uint32_t p = 0; p < 4; ++p) Bind(*fLevels[p], OutputValue(fDevice, 2 * p, 0, kOutputFader));
  for (uint32_t p = 0; p < 4; ++p) BindMeter(*fMeters[p], fDevice, p);
}

void TalkbackUIPennaplexII::DetachValues() {
  for (auto& knob : fLevels) knob->ClearValue();
  for (auto& meter : fMeters) meter->DetachValues();
}

void TalkbackUIPennaplexII::Draw(Orvanta::DrawingContext& context) {
  const Rect panel{0, 0, GetFrameSize().width - 1, 381};
  RoundedPanel(context, panel, true);
  for (int p = 0; p < 4; ++p) MeterWell(context, 10 + 93.0f * p);
  for (auto& knob : fLevels) KnobWell(context, *knob);
  const char* labels[4] = {"MAIN OUT", "LINE OUT", "PHONES", "SPDIF"};
  for (int p = 0; p < 4; ++p) KnobLabel(context, *fLevels[p], labels[p]);
  RoundedPanel(context, panel, false);
}

std::unique_ptr<TalkbackUI> CreateTalkbackUI(Device* device, bool usb) {
  const int type = device ? device->DeviceType() : -1;
  if (usb) {
    if (type == kPennaplexIIType) return std::make_unique<TalkbackUIPennaplexII>(device);
    return std::make_unique<TalkbackUIPennaplex>(device);
  }
  if (type == kPlenn16Type) return std::make_unique<TalkbackUIPlenn16>(device);
  return std::make_unique<TalkbackUImk3>(device);
}
