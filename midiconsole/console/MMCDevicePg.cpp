#include "midiconsole/console/MMCDevicePg.h"

#include <cstdio>

#include "framework/items/LocalizedString.h"
#include "framework/items/WarningMessage.h"
#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/TransportProvider.h"

namespace Orvanta {

namespace {

constexpr uint8_t kWaitOption = 0x20;
constexpr uint8_t kNoSendOption = 0x40;
constexpr int kAnswerYes = 6;
constexpr UINT kYesNoWarning = 4 | 48;
constexpr Point kWellOrigin{300, 8};
constexpr unsigned long kSubModeInsert = 1;

struct KindEntry {
  const char* icon;
  const char* title;
  int tracks;
  bool subMode;
};
const KindEntry& KindOf(uint8_t kind) {
  static const KindEntry kKinds[3] = {{skin::kAdatIcon, "ADAT (%d)", 8, false},
                                      {skin::kTascamIcon, "Tascam DA-88 (%d)", 8, false},
                                      {skin::kSony9PinIcon, "Sony 9-pin (%d)", 2, true}};
  return kKinds[kind < 3 ? kind : 0];
}

}  // namespace

MMCDevicePg::~MMCDevicePg() {
  if (fTransport) ReleaseModel(fTransport);
}

void MMCDevicePg::Setup(TransportProvider* transport, uint8_t device) {
  fDevice = device;
  SetFrameSize(SkinWidth(skin::kMmcBackground), SkinHeight(skin::kMmcBackground));
  fTransport = transport;
  fTransport->AddReference();
  for (int t = 0; t < 8; ++t)
    fTracks[t].Setup(*this, Point{302.0f + 22.0f * static_cast<float>(t), 58}, skin::kRecordEnableOn,
                     skin::kRecordEnableOff, skin::kRecordEnableOn, UString());
  AddSubView(fSubMode, 346, 56);
  fSubMode.SetFrameSize(126, 19);
  fSubMode.SetVisible(true);

  const uint8_t id = fTransport->GetDeviceID(device);
  fKind = fTransport->GetDeviceKind(device);
  const KindEntry& kind = KindOf(fKind);
  fIcon = kind.icon;
  char title[48];
  std::snprintf(title, sizeof title, kind.title, id);
  for (int t = kind.tracks; t < 8; ++t) fTracks[t].SetVisible(false);
  fSubMode.SetVisible(kind.subMode);

  fTitle.Setup(*this, UString(title, 0), 2, Rect{18, 8, 70, 10});
  fWait.Setup(*this, Point{5, 50}, skin::kCheckOn, skin::kCheckOff, skin::kCheckOn,
              GetLocalizedString("Wait for device on play"));
  fNoSend.Setup(*this, Point{5, 65}, skin::kCheckOn, skin::kCheckOff, skin::kCheckOn,
                GetLocalizedString("donotsendtxt"));
  fSign.Setup(*this, Point{306, 14}, skin::kPlusOn, skin::kMinusOn, skin::kPlusOn, UString());
  const float xs[4] = {316, 356, 396, 436};
  const int maxima[4] = {23, 59, 59, 30};
  for (int i = 0; i < 4; ++i) fOffsetBoxes[i]->Setup(*this, Point{xs[i], 14}, 0, maxima[i], 34, true);
  ShowOptions();
  ShowOffset(fTransport->GetDeviceTime(device));
  fSubMode.AddItem(GetLocalizedString("Insert"), 1);
  fSubMode.AddItem(GetLocalizedString("Assemble"), 2);
  fSubMode.AddItem(GetLocalizedString("Crash/Full Record"), 3);
  fSubMode.SelectValue(kSubModeInsert);

  for (NumericEditBox* box : fOffsetBoxes) box->AddDependent(this);
  fSign.AddDependent(this);
  fWait.AddDependent(this);
  fNoSend.AddDependent(this);
  for (ThreeStateButton& track : fTracks) track.AddDependent(this);
  fSubMode.AddDependent(this);
}

void MMCDevicePg::ShowOptions() {
  fWait.SetOn(fTransport->IsTrackRecordEnabled(fDevice, kWaitOption));
  fNoSend.SetOn(fTransport->IsTrackRecordEnabled(fDevice, kNoSendOption));
}

void MMCDevicePg::ShowOffset(SYNCCOUNT time) {
  fHours.SetValue(time.hours);
  fMinutes.SetValue(time.minutes);
  fSeconds.SetValue(time.seconds);
  fFrames.SetValue(time.frames & 0x1F);
  fSign.SetOn((time.frames & kNegativeOffset) == 0);
}

void MMCDevicePg::SetTrackOn(uint8_t track, bool on) {
  if (track < 8) fTracks[track].SetOn(on);
}

void MMCDevicePg::SendOffset() {
  SYNCCOUNT offset;
  offset.hours = static_cast<uint8_t>(fHours.GetValue());
  offset.minutes = static_cast<uint8_t>(fMinutes.GetValue());
  offset.seconds = static_cast<uint8_t>(fSeconds.GetValue());
  offset.frames = static_cast<uint8_t>(fFrames.GetValue() & 0x1F);
  if (!fSign.IsOn()) offset.frames |= kNegativeOffset;
  fTransport->SetDeviceOffset(fDevice, offset);
}

void MMCDevicePg::MessageReceived(const void* sender, uint32_t) {
  if (!fTransport) return;
  for (uint8_t t = 0; t < 8; ++t) {
    if (sender != &fTracks[t]) continue;
    const bool requested = !fTracks[t].IsOn();
    if (fTransport->GetRecordMode() == kRecordSafe) {
      if (ShowWarningMessage(GetLocalizedString("safemodemsg"), GetLocalizedString("Note:"), kYesNoWarning) !=
          kAnswerYes)
        return;
      fTransport->SetRecordMode(kRecordRecord);
    }
    fTransport->SetDeviceTrackRecordEnable(fDevice, t, requested);
    fTracks[t].SetOn(requested);
    return;
  }
  if (sender == &fSubMode) {
    if (fTransport->GetRecordMode() != kRecordRecord) return;
    fTransport->SetRecordSubMode(static_cast<uint8_t>(fSubMode.GetSelectedValue()));
    const bool insert = fTransport->GetRecordSubMode() == kSubModeInsert;
    for (int t = 0; t < 2; ++t) {
      fTracks[t].SetOn(!insert);
      fTracks[t].SetEnabled(insert);
    }
    if (insert) {
      fTransport->SetDeviceTrackRecordEnable(fDevice, 0, false);
      fTransport->SetDeviceTrackRecordEnable(fDevice, 1, false);
    }
  } else if (sender == &fWait) {
    fWait.SetOn(!fWait.IsOn());
    fTransport->SetTrackRecordEnable(fDevice, kWaitOption, fWait.IsOn());
  } else if (sender == &fNoSend) {
    fNoSend.SetOn(!fNoSend.IsOn());
    fTransport->SetTrackRecordEnable(fDevice, kNoSendOption, fNoSend.IsOn());
  } else if (sender == &fSign) {
    fSign.SetOn(!fSign.IsOn());
    SendOffset();
  } else {
    for (NumericEditBox* box : fOffsetBoxes)
      if (sender == box) {
        SendOffset();
        return;
      }
  }
}

void MMCDevicePg::Draw(DrawingContext& context) {
  DrawSkin(context, skin::kMmcBackground, Point{0, 0});
  if (fIcon) DrawSkin(context, fIcon, Point{18, 20});
  DrawSkin(context, skin::kOffsetWell, kWellOrigin);
  context.SetFont(kSkinFont, 12, kDisplayGreen);
  const char16_t* captions[4] = {u"hrs", u"min", u"sec", u"frm"};
  for (int i = 0; i < 4; ++i) {
    Rect r = fOffsetBoxes[i]->GetFrame();
    r.y += 16;
    context.DrawText(GetLocalizedString(UString(captions[i])), 2, r);
  }
}

}  // namespace Orvanta
