#include "mixer/console/MixUILegacy.h"

#include "framework/ui/DrawingContext.h"
#include "mixer/console/LCDLegacy.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/strips/StripSupport.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kMixPicture = 32;
constexpr int kMasterPicture = 33;
constexpr int kMasterPicturePCI = 34;
constexpr int kNameWell = 29;
constexpr int kNameWideWell = 31;
// The legacy models' switch of a mix input that shows its fader readout.
constexpr uint32_t kLegacyMixInputActive = 12;

void Leave(UIControl* control, Value*& value) {
  if (value) value->RemoveListener(control);
  value = nullptr;
}

bool HasFeature(Device* d, int n) { return d && page_model::HasFeature(*d, n); }

}  // namespace

// ------------------------------------------------------------ a column's mix part

MixUILegacy::MixUILegacy(Orvanta::RequestHandler* next, Device* device, LCDLegacy* lcd)
    : fDevice(device), fPicture(GetUIImage(kMixPicture)) {
  SetNextHandler(next);
  SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  SetFrameSize(82, 307);
  fSolo = std::make_unique<RedButton>();
  AddSubView(*fSolo, 1, 149);
  fMute = std::make_unique<YellowButton>();
  AddSubView(*fMute, 1, 176);
  fPan = std::make_unique<PanView>(HasFeature(device, 16));
  AddSubView(*fPan, 0, 0);
  fFader = std::make_unique<FaderView>(this);
  fFader->SetFrameOrigin(38, 65);
  fFader->Readout().SetFrameOrigin(32, 284);
  fMeter = std::make_unique<BusInputLevelLegacy>();
  AddSubView(*fMeter, 65, 84);
  for (Orvanta::View* v : std::initializer_list<Orvanta::View*>{fSolo.get(), fMute.get(), fPan.get(), fFader.get(),
                                                                &fFader->Readout(), fMeter.get()})
    v->SetVisible(true);
  fClient = std::make_unique<LCDChannelClient>(lcd);
}

MixUILegacy::~MixUILegacy() {
  Unbind();
  fClient.reset();
}

void MixUILegacy::ApplyActive(float position) {
  const bool on = position == 1.0f;
  fFader->SetReadoutVisible(on);
  if (fPan->fActive != (on ? 1 : 0)) {
    fPan->fActive = on ? 1 : 0;
    fPan->Invalidate();
  }
}

void MixUILegacy::Bind(uint32_t mix, uint32_t strip) {
  if (!fDevice) return;
  Device& d = *fDevice;
  // 1.
  fClient->SetStrip(fDevice, strip);
  // 2.
  fStereoValue = d.GetInputStripValue(strip, kInput, kInputIsStereoPair, 0);
  if (fStereoValue) {
    fStereo = CurrentPosition(*fStereoValue) == 1.0f ? 1 : 0;
    fStereoValue->AddListener(this);
  } else {
    fStereo = 0;
  }
  // 3.
  Value* pan = d.GetBusInputStripValue(mix, strip, kChannelDisplayedPan, 0);
  fModeValue = d.GetBusInputStripValue(mix, strip, kInputBalanceWidthPref, 0);
  if (pan && fModeValue) {
    fPan->SetValues(pan, fModeValue, fStereoValue);
    fWidthMode = CurrentPosition(*fModeValue) == 1.0f ? 1 : 0;
    fModeValue->AddListener(this);
  } else {
    fModeValue = nullptr;
  }
  // 4.
  fFader->SetValue(d.GetBusInputStripValue(mix, strip, kChannelDisplayedFader, 0));
  // 5.
  fActiveValue = d.GetBusInputStripValue(mix, strip, kLegacyMixInputActive, 0);
  if (fActiveValue) {
    fActiveValue->AddListener(this);
    ApplyActive(CurrentPosition(*fActiveValue));
  }
  // 6.
  fSolo->SetValue(d.GetBusInputStripValue(mix, strip, kInputSolo, 0));
  fMute->SetValue(d.GetBusInputStripValue(mix, strip, kInputMute, 0));
  // 7.
  if (fStereo) {
    Value* l = d.GetBusInputStripValue(mix, strip, kPostFaderLevelMeter, 0);
    Value* r = d.GetBusInputStripValue(mix, strip, kPostFaderLevelMeter, 1);
    if (l && r) fMeter->BindStereo(l, r);
  } else {
    fMeter->BindMono(d.GetBusInputStripValue(mix, strip, kPostFaderLevelMeter, 0));
  }
  if (Value* hold = d.GetDeviceValue(kPeakHoldTime)) fMeter->BindPeakHoldValue(hold);
  // 8.
  RegisterFlyovers();
}

void MixUILegacy::RegisterFlyovers() {
  LCDClient& c = *fClient;
  if (fStereo) {
    if (fWidthMode) c.SetFlyoverEntry(fPan->GetFrame(), 18, 19, 39, 43);
    else c.SetFlyoverEntry(fPan->GetFrame(), 16, 17, 39, 43);
    c.SetFlyoverEntry(fSolo->GetFrame(), 13, 39, 43, 0);
    c.SetFlyoverEntry(fMute->GetFrame(), 14, 39, 43, 0);
    c.SetFlyoverEntry(fFader->GetFrame(), 20, 39, 43, 0);
  } else {
    c.SetFlyoverEntry(fPan->GetFrame(), 15, 45, 39, 43);
    c.SetFlyoverEntry(fSolo->GetFrame(), 13, 45, 39, 43);
    c.SetFlyoverEntry(fMute->GetFrame(), 14, 45, 39, 43);
    c.SetFlyoverEntry(fFader->GetFrame(), 20, 45, 39, 43);
  }
  c.SetFlyoverEntry(GetBounds(), 0, 0, 0, 0);
}

void MixUILegacy::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fStereoValue) {
    fStereo = position == 1.0f ? 1 : 0;
    RegisterFlyovers();
  } else if (value == fModeValue) {
    fWidthMode = position == 1.0f ? 1 : 0;
    RegisterFlyovers();
  } else if (value == fActiveValue) {
    ApplyActive(position);
  }
}

void MixUILegacy::Unbind() {
  fSolo->ClearValue();
  fMute->ClearValue();
  fPan->SetValues(nullptr, nullptr, nullptr);
  fFader->ClearValue();
  fMeter->DetachValues();
  fClient->DetachNames();
  for (Value** v : {&fStereoValue, &fModeValue, &fActiveValue}) Leave(this, *v);
}

bool MixUILegacy::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureHover ||
         feature == Orvanta::kFeatureNewBuffer;
}

void MixUILegacy::Draw(Orvanta::DrawingContext& context) {
  if (fPicture) context.DrawImage(*fPicture, Point{0, 0});
  context.SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  DrawCaption(context, "SOLO", Rect{3, 167, 21, 8});
  DrawCaption(context, "MUTE", Rect{3, 194, 21, 8});
}

void MixUILegacy::MouseHover(bool left, const Point& local, int) { fClient->Hover(left, local); }

// ------------------------------------------------------------ the mix master

namespace {

enum MasterItem { kStripPicture, kOutputLabel, kMenu, kNameWellAt, kOutputNameAt, kMuteButton, kMuteLabel,
                  kFaderAt, kReadoutAt, kBusMeterAt, kOutputMeterAt };
constexpr Rect kMasterBase[] = {{0, 57, 0, 0},  {3, 17, 74, 10}, {0, 30, 0, 0},  {0, 30, 0, 0},
                                {2, 32, 0, 0},  {1, 149, 0, 0},  {3, 167, 21, 8}, {38, 65, 0, 0},
                                {32, 284, 0, 0}, {65, 84, 0, 0},  {72, 84, 0, 0}};

Rect MasterRect(int32_t mode, MasterItem item) {
  Rect r = kMasterBase[item];
  if (mode != 2) {
    if (item != kOutputMeterAt) r.x += 9;
    return r;
  }
  switch (item) {
    case kMuteButton:
    case kMuteLabel:
      r.x += 57;
      r.y += 127;
      break;
    case kFaderAt: r.x -= 21; break;
    case kReadoutAt: r.x -= 27; break;
    case kBusMeterAt: r.x -= 17; break;
    default: break;
  }
  return r;
}

Point MasterPoint(int32_t mode, MasterItem item) {
  const Rect r = MasterRect(mode, item);
  return Point{r.x, r.y};
}

}  // namespace

int32_t MixMasterUILegacy::MasterMode(Device* device) {
  if (HasFeature(device, 15)) return 2;
  if (!device) return 0;
  switch (device->DeviceType()) {
    case 6: case 10: case 11: case 21: return 1;
    default: return 0;
  }
}


MixMasterUILegacy::MixMasterUILegacy(Orvanta::RequestHandler* next, Device* device, LCDLegacy* lcd)
    : fDevice(device), fMode(MasterMode(device)) {
  SetNextHandler(next);
  SetFrameSize(90, 307);
  fPicture = GetUIImage(fMode == 2 ? kMasterPicturePCI : kMasterPicture);
  fWell = GetUIImage(fMode == 2 ? kNameWideWell : kNameWell);
  if (fMode == 0) {
    fMenu = std::make_unique<MixAssignMenu>(device);
    AddSubView(*fMenu, MasterPoint(fMode, kMenu));
    fMenu->SetVisible(true);
  } else {
    fOutputName = std::make_unique<ChannelNameStaticView>();
    if (fMode == 2) fOutputName->SetStyle(1);
    AddSubView(*fOutputName, MasterPoint(fMode, kOutputNameAt));
    fOutputName->SetVisible(true);
  }
  fFader = std::make_unique<FaderView>(this);
  fFader->SetFrameOrigin(MasterPoint(fMode, kFaderAt));
  fFader->Readout().SetFrameOrigin(MasterPoint(fMode, kReadoutAt));
  fMute = std::make_unique<YellowButton>();
  AddSubView(*fMute, MasterPoint(fMode, kMuteButton));
  fBusMeter = std::make_unique<BusInputLevelLegacy>();
  AddSubView(*fBusMeter, MasterPoint(fMode, kBusMeterAt));
  fOutputMeter = std::make_unique<BusInputLevelLegacy>();
  AddSubView(*fOutputMeter, MasterPoint(fMode, kOutputMeterAt));
  for (Orvanta::View* v : std::initializer_list<Orvanta::View*>{fFader.get(), &fFader->Readout(), fMute.get(),
                                                                fBusMeter.get(), fOutputMeter.get()})
    v->SetVisible(true);
  // The output's level shows only on the card, beside the mix's own.
  fOutputMeter->SetVisible(fMode == 2);
  fClient = std::make_unique<LCDMixMasterClient>(lcd);
}

MixMasterUILegacy::~MixMasterUILegacy() {
  Unbind();
  fClient.reset();
}

void MixMasterUILegacy::Bind(uint32_t mix) {
  if (!fDevice) return;
  Device& d = *fDevice;
  // 1.
  fFound = -1;
  if (fMode == 1 || fMode == 2) {
    if (Value* assign = d.GetBusValue(mix, kMix, kBusAssign)) {
      const uint32_t a = PositionIndex(CurrentPosition(*assign));
      for (uint32_t o = 0; o < d.OutputChannelCount(); ++o) {
        Value* id = d.GetOutputValue(o, kOutput, kOutputAssignID);
        if (id && PositionIndex(CurrentPosition(*id)) == a) {
          fFound = static_cast<int32_t>(o);
          break;
        }
      }
    }
  }
  // 2.
  if (fOutputName) {
    if (fFound >= 0) fOutputName->SetValue(d.GetOutputValue(static_cast<uint32_t>(fFound), kOutput, kOutputName));
    else fOutputName->SetValue(d.GetBusValue(mix, kMix, kBusOutputName));
  } else if (fMenu) {
    fMenu->SetMix(mix);
  }
  // 3.
  fMute->SetValue(d.GetBusValue(mix, kMix, kBusMute));
  fFader->SetValue(d.GetBusValue(mix, kMix, kBusFader));
  Value* l = d.GetBusValue(mix, kMix, kBusLevelMeterL);
  Value* r = d.GetBusValue(mix, kMix, kBusLevelMeterR);
  if (l && r) fBusMeter->BindStereo(l, r);
  Value* hold = d.GetDeviceValue(kPeakHoldTime);
  if (hold) fBusMeter->BindPeakHoldValue(hold);
  // 4.
  if (fMode == 2 && fFound >= 0) {
    const uint32_t o = static_cast<uint32_t>(fFound);
    Value* ol = d.GetOutputValue(o, kOutput, kOutputLevel);
    Value* orr = d.GetOutputValue(o + 1, kOutput, kOutputLevel);
    if (ol && orr) fOutputMeter->BindStereo(ol, orr);
  }
  // 5.
  fClient->SetDevice(fDevice);
  RegisterFlyovers();
}

void MixMasterUILegacy::RegisterFlyovers() {
  LCDClient& c = *fClient;
  if (fOutputName) c.SetFlyoverEntry(fOutputName->GetFrame(), 0, 0, 0, 0);
  else if (fMenu) c.SetFlyoverEntry(fMenu->GetFrame(), 24, 25, 0, 0);
  c.SetFlyoverEntry(fFader->GetFrame(), 22, 43, 0, 0);
  c.SetFlyoverEntry(fFader->Readout().GetFrame(), 22, 43, 0, 0);
  c.SetFlyoverEntry(fMute->GetFrame(), 21, 43, 0, 0);
  c.SetFlyoverEntry(GetBounds(), 0, 0, 0, 0);
}

void MixMasterUILegacy::Unbind() {
  if (fOutputName) fOutputName->ClearValue();
  if (fMenu) fMenu->Unbind();
  fOutputMeter->DetachValues();
  fMute->ClearValue();
  fFader->ClearValue();
  fBusMeter->DetachValues();
  fClient->DetachValues();
}

bool MixMasterUILegacy::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureHover ||
         feature == Orvanta::kFeatureNewBuffer;
}

void MixMasterUILegacy::Draw(Orvanta::DrawingContext& context) {
  if (fPicture) context.DrawImage(*fPicture, MasterPoint(fMode, kStripPicture));
  if (fMode != 0 && fWell) context.DrawImage(*fWell, MasterPoint(fMode, kNameWellAt));
  context.SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
  DrawCaption(context, "OUTPUT", MasterRect(fMode, kOutputLabel));
  context.SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  DrawCaption(context, "MUTE", MasterRect(fMode, kMuteLabel));
}

void MixMasterUILegacy::MouseHover(bool left, const Point& local, int) { fClient->Hover(left, local); }
