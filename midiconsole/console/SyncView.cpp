#include "midiconsole/console/SyncView.h"

#include <cstdio>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/MidiInterfaceProvider.h"
#include "midiconsole/model/MidiPort.h"

namespace Orvanta {

namespace {

constexpr char kStatusWell[] = "statuswell";
constexpr Point kOffsetWellAt{220, 166};
constexpr uint8_t kNegativeOffset = 0x40;

struct LampEntry {
  const char* text;
  float y;
  int bit;
};
constexpr LampEntry kLampEntries[] = {
    {"Output phase lock", 52, 4},       {"Input frame phase lock", 68, 3}, {"Input quarter frame phase", 84, 2},
    {"External timecode detect", 100, 1}, {"Framelocked", 116, 6},         {"Word clock stable", 132, 0},
};

constexpr const char* kCheckTexts[] = {
    "Frame lock",        "Generate signal when stopped", "Auto-detect input frame rate", "Enable automatic ADAT detection",
    "Always send ADAT commands", "Enable superclock",     "Lock word clock to video",
};

struct MenuEntry {
  const char* text;
  unsigned long value;
};
constexpr MenuEntry kFreewheelItems[] = {{"0 Frames", 0},  {"1 Frames", 1},  {"2 Frames", 2},  {"4 Frames", 3},
                                         {"8 Frames", 4},  {"16 Frames", 5}, {"32 Frames", 6}, {"Infinite", 7}};
constexpr MenuEntry kSampleRateItems[] = {{"44.1 kHz", 1}, {"44.1 kHz + 0.1%", 2}, {"44.1 kHz - 0.1%", 3},
                                          {"48 kHz", 4},   {"48 kHz + 0.1%", 5},   {"48 kHz - 0.1%", 6}};

// The caption of a key with one %d, filled with the value.
UString WithNumber(const char* key, long value) {
  const std::string format = GetLocalizedString(key).ToUTF8();
  const size_t at = format.find("%d");
  if (at == std::string::npos) return UString(format.c_str(), UString::kUTF8);
  const std::string text = format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
  return UString(text.c_str(), UString::kUTF8);
}

}  // namespace

SyncView::~SyncView() {
  if (fEngine) {
    fEngine->RemoveDependent(this);
    RemoveProvider(fEngine);
    ReleaseModel(fEngine);
    fEngine = nullptr;
  }
}

bool SyncView::Shows(int check) const {
  switch (check) {
    case kAdatDetection:
    case kAlwaysSendAdat:
      return fHasSampleRate;
    case kSuperclock:
    case kLockWordClock:
      return fModel == kModelChronvaleAV;
    default:
      return true;
  }
}

void SyncView::SetInterface(MidiInterfaceProvider* interface) {
  fEngine = interface->GetSMPTEEngineProvider();
  if (!fEngine) return;
  fEngine->AddReference();
  fEngine->AddDependent(this);
  fModel = interface->GetModelId().modelId;
  fHasSampleRate = fModel == kModelChronvaleAV || fModel == kModelDigitalChronvale;
  const bool av = fModel == kModelChronvaleAV;

  fTimebase.Setup(*this, GetLocalizedString("Timebase: "), 0, Rect{14, 34, 180, 12});
  fTimebase.SetColor(kDisplayGreen);
  for (int i = 0; i < kLampCount; ++i)
    fLamps[i].Setup(*this, Point{14, kLampEntries[i].y}, GetLocalizedString(kLampEntries[i].text));
  for (int i = 0; i < kCheckCount; ++i)
    fChecks[i].Setup(*this, Point{16, 165.0f + 18.0f * static_cast<float>(i)}, skin::kCheckOn, skin::kCheckOff,
                     skin::kCheckOn, GetLocalizedString(kCheckTexts[i]));
  fLTC.Setup(70, *this, Point{220, 24}, GetLocalizedString("LTC Output"), 7);
  fStillFrame.Setup(150, *this, Point{300, 24}, GetLocalizedString("Still frame sensitivity:"), 127);
  fFreewheelLabel.Setup(*this, GetLocalizedString("Freewheel"), 0, Rect{220, 64, 80, 10});
  AddSubView(fFreewheel, 220, 74);
  fFreewheel.SetFrameSize(100, 19);
  for (const MenuEntry& item : kFreewheelItems) fFreewheel.AddItem(GetLocalizedString(item.text), item.value);
  fFreewheel.SetVisible(true);
  fSampleRateLabel.Setup(*this, GetLocalizedString("Sample Rate"), 0, Rect{350, 64, 80, 10});
  AddSubView(fSampleRate, 350, 74);
  fSampleRate.SetFrameSize(100, 19);
  if (fHasSampleRate)
    for (const MenuEntry& item : kSampleRateItems) fSampleRate.AddItem(GetLocalizedString(item.text), item.value);
  fSampleRate.SetVisible(true);
  fMMCIDLabel.Setup(*this, GetLocalizedString("MMC ID"), 0, Rect{220, 110, 80, 10});
  fMMCID.Setup(*this, Point{220, 120}, 0, 127, 40, false);
  fAdatChainLabel.Setup(*this, GetLocalizedString("Offset entire ADAT chain"), 0, Rect{310, 110, 150, 10});
  fAdatHours.Setup(*this, Point{310, 120}, 0, 23, 40, false);
  fHoursLabel.Setup(*this, GetLocalizedString("hours"), 0, Rect{365, 125, 80, 10});
  fOffsetLabel.Setup(*this, GetLocalizedString("Offset external timebase by"), 0, Rect{220, 156, 180, 10});
  fSign.Setup(*this, Point{226, 172}, skin::kPlusOn, skin::kMinusOn, skin::kPlusOn, UString());
  const float offsetX[kOffsetCount] = {236, 276, 316, 356};
  const int offsetMax[kOffsetCount] = {23, 59, 59, 30};
  for (int i = 0; i < kOffsetCount; ++i) fOffset[i].Setup(*this, Point{offsetX[i], 172}, 0, offsetMax[i], 36, false);

  // What the model does not have stays hidden.
  fTimebase.SetVisible(fHasSampleRate);
  fLamps[kWordClockStable].SetVisible(fHasSampleRate);
  for (int i = 0; i < kCheckCount; ++i) fChecks[i].SetVisible(Shows(i));
  fSampleRateLabel.SetVisible(fHasSampleRate);
  fSampleRate.SetVisible(fHasSampleRate);
  fAdatChainLabel.SetVisible(av);
  fAdatHours.SetVisible(av);
  fHoursLabel.SetVisible(av);
  fOffsetLabel.SetVisible(fHasSampleRate);
  fSign.SetVisible(fHasSampleRate);
  for (NumericEditBox& box : fOffset) box.SetVisible(fHasSampleRate);

  Refresh();

  for (int i = 0; i < kCheckCount; ++i)
    if (Shows(i)) fChecks[i].AddDependent(this);
  fLTC.AddDependent(this);
  fStillFrame.AddDependent(this);
  fMMCID.AddDependent(this);
  fFreewheel.AddDependent(this);
  if (av) fAdatHours.AddDependent(this);
  if (fHasSampleRate) {
    fSampleRate.AddDependent(this);
    for (NumericEditBox& box : fOffset) box.AddDependent(this);
    fSign.AddDependent(this);
  }
}

void SyncView::Refresh() {
  if (!fEngine) return;
  const uint8_t status = fEngine->GetSyncStatusFlags();
  for (int i = 0; i < kLampCount; ++i) fLamps[i].SetOn(((status >> kLampEntries[i].bit) & 1) != 0);
  fChecks[kFrameLock].SetOn(fEngine->IsSyncOptionSet(1));
  fChecks[kGenerateWhenStopped].SetOn(!fEngine->IsSyncOptionSet(2));
  fChecks[kAutoDetectRate].SetOn(!fEngine->IsGlobalFlagSet(16));
  fMMCID.SetValue(fEngine->GetMMCID());
  if (fModel == kModelChronvaleAV) fAdatHours.SetValue(fEngine->GetADATChainOffsetHours());
  fFreewheel.SelectValue(fEngine->GetFreewheel());
  const int still = fEngine->GetStillFrameSensitivity();
  if (still >= fStillFrame.GetMinimum() && still <= fStillFrame.GetMaximum()) fStillFrame.SetValue(still);
  fStillFrame.SetTitle(WithNumber("Still frame sensitivity: %d", still));
  const int ltc = fEngine->GetLTCOutputLevel();
  if (ltc >= fLTC.GetMinimum() && ltc <= fLTC.GetMaximum()) fLTC.SetValue(ltc);
  if (fHasSampleRate) {
    fSampleRate.SelectValue(fEngine->GetSampleRate());
    fChecks[kSuperclock].SetOn(!fEngine->GetSyncFlag());
    fChecks[kLockWordClock].SetOn(!fEngine->IsSyncOptionSet(8));
    fChecks[kAdatDetection].SetOn(fEngine->IsGlobalFlagSet(1));
    fChecks[kAlwaysSendAdat].SetOn(fEngine->IsGlobalFlagSet(129));
    const UString text = WithNumber("Measured Timebase : %d", static_cast<long>(fEngine->GetMeasuredTimebase()));
    if (!(fTimebase.GetText() == text)) fTimebase.SetText(text);
    const SYNCCOUNT offset = fEngine->GetTimebaseOffset();
    fOffset[kHours].SetValue(offset.hours);
    fOffset[kMinutes].SetValue(offset.minutes);
    fOffset[kSeconds].SetValue(offset.seconds);
    fOffset[kFrames].SetValue(offset.frames & 0x1F);
    fSign.SetOn((offset.frames & kNegativeOffset) == 0);
  }
  fRefreshed = true;
}

void SyncView::SyncStatusChanged() { Refresh(); }

void SyncView::SendCheck(int check) {
  const bool ticked = fChecks[check].IsOn();
  switch (check) {
    case kFrameLock: fEngine->SetSyncOption(1, ticked); break;
    case kGenerateWhenStopped: fEngine->SetSyncOption(2, !ticked); break;
    case kAutoDetectRate: fEngine->SetGlobalFlag(16, !ticked); break;
    case kAdatDetection: fEngine->SetGlobalFlag(1, ticked); break;
    case kAlwaysSendAdat: fEngine->SetGlobalFlag(129, ticked); break;
    case kSuperclock: fEngine->SetSyncFlag(ticked ? 0 : 1); break;
    case kLockWordClock: fEngine->SetSyncOption(8, !ticked); break;
    default: break;
  }
}

void SyncView::SendOffset() {
  SYNCCOUNT time;
  time.frames = static_cast<uint8_t>(fOffset[kFrames].GetStoredValue());
  time.seconds = static_cast<uint8_t>(fOffset[kSeconds].GetStoredValue());
  time.minutes = static_cast<uint8_t>(fOffset[kMinutes].GetStoredValue());
  time.hours = static_cast<uint8_t>(fOffset[kHours].GetStoredValue());
  if (fSign.IsOn())
    time.frames = static_cast<uint8_t>(time.frames & ~kNegativeOffset);
  else
    time.frames = static_cast<uint8_t>(time.frames | kNegativeOffset);
  fEngine->SetTimebaseOffset(time);
}

void SyncView::MessageReceived(const void* sender, uint32_t) {
  if (!fEngine) return;
  for (int i = 0; i < kCheckCount; ++i) {
    if (sender != static_cast<const View*>(&fChecks[i])) continue;
    fChecks[i].SetOn(!fChecks[i].IsOn());
    SendCheck(i);
    return;
  }
  if (sender == static_cast<const View*>(&fFreewheel)) {
    fEngine->SetFreewheel(static_cast<uint8_t>(fFreewheel.GetSelectedValue()));
  } else if (sender == static_cast<const View*>(&fSampleRate)) {
    fEngine->SetSampleRate(static_cast<uint8_t>(fSampleRate.GetSelectedValue()));
  } else if (sender == static_cast<const View*>(&fMMCID)) {
    fEngine->SetMMCID(static_cast<uint8_t>(fMMCID.GetStoredValue()));
  } else if (sender == static_cast<const View*>(&fAdatHours)) {
    fEngine->SetADATChainOffsetHours(static_cast<uint8_t>(fAdatHours.GetStoredValue()));
  } else if (sender == static_cast<const View*>(&fLTC)) {
    fEngine->SetLTCOutputLevel(static_cast<uint8_t>(fLTC.GetValue()));
  } else if (sender == static_cast<const View*>(&fStillFrame)) {
    fEngine->SetStillFrameSensitivity(static_cast<uint8_t>(fStillFrame.GetValue()));
    fStillFrame.SetTitle(WithNumber("Still frame sensitivity: %d", fStillFrame.GetValue()));
  } else if (sender == static_cast<const View*>(&fSign)) {
    fSign.SetOn(!fSign.IsOn());
    SendOffset();
  } else {
    for (NumericEditBox& box : fOffset)
      if (sender == static_cast<const View*>(&box)) SendOffset();
  }
}

void SyncView::Draw(DrawingContext& context) {
  DrawSkin(context, kStatusWell, Point{6, 28});
  context.SetFont(kSkinFont, 14, kSkinBlack);
  context.DrawText(GetLocalizedString("Status"), 2, Rect{6, 10, SkinWidth(kStatusWell), 18});
  if (!fHasSampleRate) return;
  DrawSkin(context, skin::kOffsetWell, kOffsetWellAt);
  context.SetFont(kSkinFont, 12, kDisplayGreen);
  const char* captions[kOffsetCount] = {"hrs", "min", "sec", "frm"};
  for (int i = 0; i < kOffsetCount; ++i) {
    Rect frame = fOffset[i].GetFrame();
    frame.y += 16;
    context.DrawText(GetLocalizedString(captions[i]), 2, frame);
  }
}

}  // namespace Orvanta
