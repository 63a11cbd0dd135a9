#include "mixer/console/TalkbackUILegacy.h"

#include "framework/app/ChainOfCommand.h"
#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/console/LCDLegacy.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/talkback/TalkbackButtons.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

const Orvanta::Color kBlack{0, 0, 0, 1};

template <class V, class... Args>
std::unique_ptr<V> Place(Orvanta::View& panel, float x, float y, Args&&... args) {
  auto view = std::make_unique<V>(std::forward<Args>(args)...);
  panel.AddSubView(*view, x, y);
  view->SetVisible(true);
  return view;
}

template <class B>
std::unique_ptr<B> Switch(Orvanta::View& panel, float x, float y, bool momentary) {
  auto button = Place<B>(panel, x, y);
  button->fMomentary = momentary;
  // The hardware takes the switch as it moves; there is no gesture to end.
  button->fSuppressCommit = 1;
  button->SetFont(1, 8, kBlack);
  return button;
}

std::unique_ptr<SmallKnobController> WhiteKnob(Orvanta::View& panel, float x, float y) {
  auto knob = Place<SmallKnobController>(panel, x, y, 1u);
  knob->SetColor(6);
  return knob;
}

}  // namespace

TalkbackUILegacy::TalkbackUILegacy(LCDLegacy* lcd) {
  SetFrameSize(147, 131);
  SetFont(1, 8, kBlack);
  fTalkbackInput = Place<TBLBInputMenu>(*this, 7, 14, 0);
  fListenbackInput = Place<TBLBInputMenu>(*this, 82, 14, 1);
  fTalk = Switch<TalkbackButton>(*this, 14, 42, true);
  fLink = Switch<LinkButtonLegacy>(*this, 57, 42, false);
  fListen = Switch<ListenbackButton>(*this, 100, 42, true);
  fTalkbackDim = WhiteKnob(*this, 15, 88);
  fListenbackDim = WhiteKnob(*this, 101, 88);
  fClient = std::make_unique<LCDClient>(lcd);
  fClient->SetTitle(Orvanta::GetLocalizedString("TalkbackConsole"), UString());
  RegisterFlyovers();
}

TalkbackUILegacy::~TalkbackUILegacy() {
  DetachValues();
  fClient.reset();
}

void TalkbackUILegacy::RegisterFlyovers() {
  LCDClient& c = *fClient;
  c.SetFlyoverEntry(fTalkbackInput->GetFrame(), 26, 0, 0, 0);
  c.SetFlyoverEntry(fListenbackInput->GetFrame(), 27, 0, 0, 0);
  c.SetFlyoverEntry(fTalk->GetFrame(), 28, 44, 0, 0);
  c.SetFlyoverEntry(fLink->GetFrame(), 29, 0, 0, 0);
  c.SetFlyoverEntry(fListen->GetFrame(), 30, 44, 0, 0);
  c.SetFlyoverEntry(fTalkbackDim->GetFrame(), 31, 32, 0, 0);
  c.SetFlyoverEntry(fListenbackDim->GetFrame(), 33, 34, 0, 0);
  c.SetFlyoverEntry(kHotSpot, 35, 36, 0, 0);
  c.SetFlyoverEntry(GetBounds(), 0, 0, 0, 0);
}

void TalkbackUILegacy::AttachValues() {
  if (!fDevice) return;
  fTalkbackInput->AttachDevice(fDevice);
  fListenbackInput->AttachDevice(fDevice);
  auto bind = [this](GeneralButtonController& b, uint32_t p) {
    if (Value* v = fDevice->GetDeviceValue(p)) b.SetValue(v);
  };
  bind(*fTalk, kTalkbackEnable);
  bind(*fLink, kTalkbackLink);
  bind(*fListen, kListenbackEnable);
  if (Value* v = fDevice->GetDeviceValue(kTalkbackAttLevel)) fTalkbackDim->SetValue(v);
  if (Value* v = fDevice->GetDeviceValue(kListenbackAttLevel)) fListenbackDim->SetValue(v);
}

void TalkbackUILegacy::DetachValues() {
  fTalkbackInput->DetachDevice();
  fListenbackInput->DetachDevice();
  fTalk->ClearValue();
  fLink->ClearValue();
  fListen->ClearValue();
  fTalkbackDim->ClearValue();
  fListenbackDim->ClearValue();
}

bool TalkbackUILegacy::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureHover ||
         feature == Orvanta::kFeatureNewBuffer;
}

void TalkbackUILegacy::Draw(Orvanta::DrawingContext& context) {
  context.SetFont(1, 8, kBlack);
  context.DrawText(Orvanta::GetLocalizedString("MONITOR"), 2, Rect{57, 100, 33, 8});
  context.DrawText(Orvanta::GetLocalizedString("DIM"), 2, Rect{57, 108, 33, 8});
}

void TalkbackUILegacy::MouseHover(bool left, const Point& local, int) { fClient->Hover(left, local); }

void TalkbackUILegacy::MouseDown(const Point& local, int, bool) {
  const Rect& r = kHotSpot;
  if (r.width <= 0 || r.height <= 0) return;
  if (local.x < r.x || local.x > r.x + r.width || local.y < r.y || local.y > r.y + r.height) return;
  // The hot spot is labelled as configuring talkback: it opens the talkback
  // output dialog (menu 8, item 1), not the peak-hold clear of menu 1.
  Orvanta::ChainOfCommand::Instance().HandleCommand(Orvanta::CommandRecord::FromWord(kConfigureTalkbackCommand));
}
