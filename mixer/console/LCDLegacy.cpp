#include "mixer/console/LCDLegacy.h"

#include <algorithm>

#include <string>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kIdleImage = 70;
constexpr int kGlareImage = 72;

const char* const kHelpKeys[kLCDHelpCount] = {
    "",
    "LCDInputMute",        "LCDTrim",           "LCDPhase",           "LCDPad",
    "LCDPhantom",          "LCDBoost",          "LCDInputLevel1",     "LCDInputLevel2",
    "LCDStereoness1",      "LCDStereoness2",    "LCDEnableHWFC1",     "LCDEnableHWFC2",
    "LCDSolo",             "LCDMute",           "LCDPan",             "LCDBalance1",
    "LCDBalance2",         "LCDWidth1",         "LCDWidth2",          "LCDFader",
    "LCDBusMute",          "LCDBusFader",       "LCDBusSelect",       "LCDBusAssign1",
    "LCDBusAssign2",       "LCDTalkInput",      "LCDListenInput",     "LCDTalkEnable",
    "LCDTalkLink",         "LCDListenEnable",   "LCDTalkAtt1",        "LCDTalkAtt2",
    "LCDListenAtt1",       "LCDListenAtt2",     "LCDTalkConfigure1",  "LCDTalkConfigure2",
    "LCDScopeStreamL",     "LCDScopeStreamR",   "LCDWithShift",       "LCDWithShiftInputs",
    "LCDWithShiftInputs1-4", "LCDWithShiftInputs5-8", "LCDWithOption", "LCDOptionLockOn",
    "LCDWithCmd",
};

void DrawLine(Orvanta::DrawingContext& context, const UString& text, int size, const Rect& r,
              const Orvanta::Color& colour) {
  if (r.width <= 0 || r.height <= 0) return;
  context.SetFont(1, size, colour);
  context.DrawText(text, 1, r);
}

UString Number(uint32_t n) {
  const std::string s = std::to_string(n);
  return UString(std::u16string(s.begin(), s.end()));
}

UString TextOf(Value* v) { return v ? v->GetText() : UString(); }

}  // namespace

// ------------------------------------------------------------ the LCD

LCDLegacy::LCDLegacy() : fIdle(GetUIImage(kIdleImage)), fGlare(GetUIImage(kGlareImage)) {
  for (int i = 1; i < kLCDHelpCount; ++i) fHelp[i] = Orvanta::GetLocalizedString(kHelpKeys[i]);
  SetFrameSize(kWidth, kHeight);
}

LCDLegacy::~LCDLegacy() {
  Stop();
  for (LCDClient* client : fClients) client->fLCD = nullptr;
}

void LCDLegacy::AddClient(LCDClient* client) { fClients.push_back(client); }

void LCDLegacy::RemoveClient(LCDClient* client) {
  fClients.erase(std::remove(fClients.begin(), fClients.end(), client), fClients.end());
  if (fCurrent == client) fCurrent = nullptr;
}

void LCDLegacy::RestartTimer() {
  SetInterval(kDelay);
  Start(false);
}

void LCDLegacy::SetTitleLines(const UString& title, const UString& subtitle) {
  fLines[0] = title;
  fLines[1] = subtitle;
  Invalidate();
}

void LCDLegacy::SetPendingTitle(const UString& title, const UString& subtitle) {
  fLines[2] = title;
  fLines[3] = subtitle;
  RestartTimer();
}

void LCDLegacy::ShowHelp(int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
  // The indexes are signed: a negative one is as far outside the table as
  // one above 45.
  for (int32_t i : {i0, i1, i2, i3})
    if (i < 0 || i >= kLCDHelpCount) return;
  fLines[8] = fHelp[i0];
  fLines[9] = fHelp[i1];
  fLines[10] = fHelp[i2];
  fLines[11] = fHelp[i3];
  RestartTimer();
}

void LCDLegacy::ClearFlyover() {
  for (int n : {2, 3, 8, 9, 10, 11}) fLines[n] = UString();
  fCurrent = nullptr;
  RestartTimer();
}

void LCDLegacy::TimerFired() {
  if (fCurrent) {
    for (int n = 0; n < 4; ++n) fLines[4 + n] = fLines[8 + n];
    fLines[0] = fLines[2];
    fLines[1] = fLines[3];
  } else {
    for (int n : {8, 9, 10, 11, 4, 5, 6, 7, 2, 0, 3, 1}) fLines[n] = UString();
  }
  Invalidate();
  Stop();
}

bool LCDLegacy::IsShowing() const {
  for (int n : {0, 1, 4, 5, 6, 7})
    if (!fLines[n].IsEmpty()) return true;
  return false;
}

void LCDLegacy::DrawLines(Orvanta::DrawingContext& context, float helpTop) {
  const Orvanta::Color c = TextColour();
  DrawLine(context, fLines[0], 18, Rect{16, 12, 211, 17}, c);
  DrawLine(context, fLines[1], 10, Rect{16, 32, 211, 11}, c);
  DrawLine(context, fLines[4], 10, Rect{16, helpTop, 211, 10}, c);
  for (int n = 0; n < 3; ++n) DrawLine(context, fLines[5 + n], 10, Rect{24, helpTop + 11 * (n + 1), 203, 10}, c);
}

void LCDLegacy::Draw(Orvanta::DrawingContext& context) {
  if (IsShowing()) {
    DrawLines(context, 58);
  } else if (fIdle) {
    const Orvanta::Size s = GetFrameSize();
    const float x = static_cast<float>(static_cast<int>((s.width - fIdle->GetWidth()) * 0.5f + 1));
    const float y = static_cast<float>(static_cast<int>((s.height - fIdle->GetHeight()) * 0.5f + 1));
    context.DrawImage(*fIdle, Point{x, y});
  }
  if (fGlare) context.DrawImage(*fGlare, Point{0, 0});
}

// ------------------------------------------------------------ the PCI card's LCD

LCDLegacyPCI::LCDLegacyPCI() { SetFrameSize(kWidth, kPCIHeight); }

LCDLegacyPCI::~LCDLegacyPCI() { LCDLegacyPCI::DetachDevice(); }

void LCDLegacyPCI::SetDevice(Device* device) {
  DetachDevice();
  fDevice = device;
  if (!fDevice) return;
  for (int i = 0; i < 3; ++i) {
    fValues[i] = fDevice->GetDeviceValue(13 + i);
    if (!fValues[i]) continue;
    fValues[i]->AddListener(this);
    fCounts[i] = PositionIndex(CurrentPosition(*fValues[i]));
  }
  Invalidate();
}

void LCDLegacyPCI::DetachDevice() {
  for (Value*& v : fValues) {
    if (v) v->RemoveListener(this);
    v = nullptr;
  }
}

void LCDLegacyPCI::PositionChanged(Value* value, float position) {
  for (int i = 0; i < 3; ++i) {
    if (!value || value != fValues[i]) continue;
    const uint32_t n = PositionIndex(position);
    if (n != fCounts[i]) Invalidate();
    fCounts[i] = n;
  }
}

void LCDLegacyPCI::FaderLines(UString* a, UString* b, UString* c, bool* overUse) const {
  const uint32_t s = fCounts[0];
  const uint32_t mine = fCounts[1];
  const uint32_t n = fCounts[2];
  const UString space(u" ");
  *a = Number(s + mine) + space + Orvanta::GetLocalizedString("outOf") + space + Number(n) + space +
       Orvanta::GetLocalizedString("fadersInUse");
  *b = Orvanta::GetLocalizedString("SequencerUsing") + space + Number(s) + space +
       Orvanta::GetLocalizedString("faders");
  *c = Orvanta::GetLocalizedString("QuorlaUsing") + space + Number(mine) + space +
       Orvanta::GetLocalizedString("faders");
  *overUse = s + mine > n;
}

void LCDLegacyPCI::Draw(Orvanta::DrawingContext& context) {
  UString a, b, c;
  bool over = false;
  FaderLines(&a, &b, &c, &over);
  const Orvanta::Color colour = over ? OverUseColour() : TextColour();
  DrawLine(context, a, 10, Rect{16, 96, 211, 10}, colour);
  DrawLine(context, b, 10, Rect{16, 107, 211, 10}, colour);
  DrawLine(context, c, 10, Rect{16, 118, 211, 10}, colour);
  if (IsShowing()) DrawLines(context, 48);
  if (fGlare) context.DrawImage(*fGlare, Point{0, 0});
}

// ------------------------------------------------------------ clients

LCDClient::~LCDClient() {
  if (fLCD) fLCD->RemoveClient(this);
}

void LCDClient::SetFlyoverEntry(float x, float y, float width, float height, int32_t i0, int32_t i1, int32_t i2,
                                int32_t i3) {
  const Rect n = Rect{x, y, width, height}.Normalized();
  for (auto& e : fEntries) {
    const Rect r = e->rect.Normalized();
    if (r.x == n.x && r.y == n.y && r.x + r.width == n.x + n.width && r.y + r.height == n.y + n.height) {
      e->help[0] = i0;
      e->help[1] = i1;
      e->help[2] = i2;
      e->help[3] = i3;
      if (IsCurrent() && fCurrentEntry) fLCD->SetTitleLines(fTitle, fSubtitle);
      return;
    }
  }
  auto entry = std::make_unique<FlyoverEntry>();
  entry->rect = Rect{x, y, width, height};
  entry->help[0] = i0;
  entry->help[1] = i1;
  entry->help[2] = i2;
  entry->help[3] = i3;
  fEntries.push_back(std::move(entry));
}

void LCDClient::RemoveAllFlyoverEntries() {
  fEntries.clear();
  fCurrentEntry = nullptr;
}

void LCDClient::SetTitle(const UString& title, const UString& subtitle) {
  fTitle = title;
  fSubtitle = subtitle;
}

LCDClient::FlyoverEntry* LCDClient::FindEntryAt(float x, float y) {
  for (auto& e : fEntries) {
    const Rect& r = e->rect;
    if (r.width > 0 && r.height > 0 && x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height)
      return e.get();
  }
  return nullptr;
}

void LCDClient::Show() {
  if (!fLCD) return;
  if (fCurrentEntry && IsCurrent())
    fLCD->ShowHelp(fCurrentEntry->help[0], fCurrentEntry->help[1], fCurrentEntry->help[2], fCurrentEntry->help[3]);
  if (IsCurrent()) fLCD->SetPendingTitle(fTitle, fSubtitle);
}

void LCDClient::Hover(bool left, const Point& point) {
  if (!left) {
    FlyoverEntry* entry = FindEntryAt(point.x, point.y);
    if (entry && entry != fCurrentEntry) {
      fCurrentEntry = entry;
      if (fLCD) fLCD->SetCurrentClient(this);
      Show();
    }
    return;
  }
  fCurrentEntry = nullptr;
  if (IsCurrent()) fLCD->ClearFlyover();
}

// ------------------------------------------------------------ a strip's client

LCDChannelClient::~LCDChannelClient() { DetachNames(); }

void LCDChannelClient::DetachNames() {
  for (Value** v : {&fLeftName, &fRightName}) {
    if (*v) (*v)->RemoveListener(this);
    *v = nullptr;
  }
}

void LCDChannelClient::SetStrip(Device* device, uint32_t strip) {
  DetachNames();
  fDevice = device;
  fStrip = strip;
  if (!fDevice) return;
  Value* pair = fDevice->GetInputStripValue(strip, kInput, kInputIsStereoPair, 0);
  fStereo = pair && CurrentPosition(*pair) != 0.0f;
  fLeftName = fDevice->GetInputStripValue(strip, kInput, kInputLongName, 0);
  if (fStereo) fRightName = fDevice->GetInputStripValue(strip, kInput, kInputLongName, 1);
  for (Value* v : {fLeftName, fRightName})
    if (v) v->AddListener(this);
  RefreshTitle();
}

void LCDChannelClient::RefreshTitle() {
  if (!fDevice) return;
  UString title, subtitle;
  ChannelStripMap::InputStripName(fDevice, fStrip, 1, 0, title);
  ChannelStripMap::StripName(fDevice, fStrip, false, subtitle);
  SetTitle(title, subtitle);
  if (IsCurrent()) fLCD->SetTitleLines(fTitle, fSubtitle);
}

void LCDChannelClient::TextChanged(Value*, const UString&) { RefreshTitle(); }

void LCDChannelClient::PositionChanged(Value* value, float) {
  if (value && (value == fLeftName || value == fRightName)) RefreshTitle();
}

// ------------------------------------------------------------ the mix master's client

LCDMixMasterClient::~LCDMixMasterClient() { DetachValues(); }

void LCDMixMasterClient::LeaveNames() {
  for (Value** v : {&fBusName, &fBusOutputName}) {
    if (*v) (*v)->RemoveListener(this);
    *v = nullptr;
  }
}

void LCDMixMasterClient::DetachValues() {
  LeaveNames();
  if (fActiveBus) fActiveBus->RemoveListener(this);
  fActiveBus = nullptr;
}

void LCDMixMasterClient::SetDevice(Device* device) {
  DetachValues();
  fDevice = device;
  if (!fDevice) return;
  fActiveBus = fDevice->GetDeviceValue(kActiveBus);
  if (fActiveBus) {
    fActiveBus->AddListener(this);
    fMix = PositionIndex(CurrentPosition(*fActiveBus));
  }
  BindMixNames();
  Show();
}

void LCDMixMasterClient::BindMixNames() {
  if (!fDevice) return;
  fBusName = fDevice->GetBusValue(fMix, kMix, kBusName);
  if (fBusName) fBusName->AddListener(this);
  fBusOutputName = fDevice->GetBusValue(fMix, kMix, kBusOutputName);
  if (fBusOutputName) fBusOutputName->AddListener(this);
  SetTitle(TextOf(fBusName), TextOf(fBusOutputName));
}

void LCDMixMasterClient::PositionChanged(Value* value, float position) {
  if (!value || value != fActiveBus) return;
  fMix = PositionIndex(position);
  LeaveNames();
  BindMixNames();
  if (IsCurrent()) fLCD->SetTitleLines(fTitle, fSubtitle);
}

void LCDMixMasterClient::TextChanged(Value* value, const UString& text) {
  int line = -1;
  if (value && value == fBusName) {
    fTitle = text;
    line = 0;
  } else if (value && value == fBusOutputName) {
    fSubtitle = text;
    line = 1;
  }
  if (line < 0 || !IsCurrent()) return;
  // A rename shows at once, not after the help delay.
  fLCD->SetLine(line, text);
  fLCD->Invalidate();
}
