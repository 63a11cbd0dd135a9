#include "midiconsole/console/TransportPg.h"

#include <cstdio>

#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace Orvanta {

namespace {

struct MenuEntry {
  const char* text;
  unsigned long value;
};

constexpr MenuEntry kCommonSources[] = {{"Internal", 1}, {"MTC", 2}, {"LTC", 3}};
constexpr MenuEntry kChronvaleAVSources[] = {
    {"LTC QuikLock", 0}, {"Video/Internal", 4}, {"Video/MTC", 5}, {"Video/LTC", 6}};
constexpr MenuEntry kSynchroniserSources[] = {
    {"Video/Internal", 4},      {"Video/MTC", 5},           {"Video/LTC", 6},          {"Video/VITC", 7},
    {"Video/Sony", 8},          {"Word 1x/Internal", 9},    {"Word 1x/MTC", 10},       {"Word 1x/LTC", 11},
    {"Word 256x/Internal", 12}, {"Word 256x/MTC", 13},      {"Word 256x/LTC", 14},     {"S/PDIF/Internal", 15},
    {"Control Track 1", 17},    {"Control Track 2", 18},    {"DA-88", 19},             {"ADAT", 20},
    {"Word 1x/Video/Int.", 21}, {"Word 1x/Video/MTC", 22},  {"Word 1x/Video/LTC", 23}, {"Word 1x/Video/VITC", 24},
    {"Word 1x/Video/Sony", 25}, {"Word 1x/Ctrl Trk 1", 26}, {"Word 1x/Ctrl Trk 2", 27}, {"Word 1x/DA-88", 28},
    {"Word 1x/ADAT", 29}};
constexpr MenuEntry kOtherSources[] = {{"LTC QuikLock", 0}};
constexpr MenuEntry kFrameFormats[] = {
    {"24 fps", 0}, {"25 fps", 1}, {"29.97 df", 2}, {"30 fps", 3}, {"29.97 nd", 4}};
constexpr MenuEntry kRecordModes[] = {{"Safe", 0}, {"Rehearse", 1}, {"Record", 2}};
constexpr unsigned long kSourceInternal = 1;

template <size_t N>
void AddItems(ComboMenu<unsigned long>& menu, const MenuEntry (&entries)[N]) {
  for (const MenuEntry& entry : entries) menu.AddItem(GetLocalizedString(entry.text), entry.value);
}

void PlaceMenu(View& parent, ComboMenu<unsigned long>& menu, float x, float y, float width) {
  parent.AddSubView(menu, x, y);
  menu.SetFrameSize(width, 19);
  menu.SetVisible(true);
}

SYNCCOUNT FromValue(int32_t value) {
  SYNCCOUNT time;
  time.hours = static_cast<uint8_t>(value >> 24);
  time.minutes = static_cast<uint8_t>(value >> 16);
  time.seconds = static_cast<uint8_t>(value >> 8);
  time.frames = static_cast<uint8_t>(value);
  return time;
}

UString Narrow(const char* text) { return UString(text, 0); }

}  // namespace

TransportPg::~TransportPg() {
  Stop();
  Unbind();
}

void TransportPg::Unbind() {
  if (fEngine) {
    fEngine->RemoveDependent(this);
    RemoveProvider(fEngine);
    ReleaseModel(fEngine);
    fEngine = nullptr;
  }
  if (fTransport) {
    fTransport->RemoveDependent(this);
    RemoveProvider(fTransport);
    ReleaseModel(fTransport);
    fTransport = nullptr;
  }
  if (fInterface) {
    ReleaseModel(fInterface);
    fInterface = nullptr;
  }
}

void TransportPg::SetInterface(MidiInterfaceProvider* interface, const UString& preferenceGroup) {
  Unbind();
  fInterface = interface;
  fInterface->AddReference();
  fTransport = interface->GetTransportProvider();
  fEngine = interface->GetSMPTEEngineProvider();
  if (fTransport) {
    fTransport->AddReference();
    fTransport->AddDependent(this);
  }
  if (fEngine) {
    fEngine->AddReference();
    fEngine->AddDependent(this);
  }
  const uint32_t model = interface->GetModelId().modelId;
  fHasMMC = model == 3 || model == 7;
  fFullPanel = fHasMMC;

  SetFrameSize(SkinWidth(skin::kPanel), SkinHeight(skin::kPanel));
  fRewind.Setup(*this, Point{10, 17}, skin::kRewindDown, skin::kRewind, false);
  fStop.Setup(*this, Point{55, 17}, skin::kStopDown, skin::kStop, false);
  fPlay.Setup(*this, Point{100, 17}, skin::kPlayDown, skin::kPlay, skin::kPlayOn, UString());
  fPause.Setup(*this, Point{145, 17}, skin::kPauseDown, skin::kPause, skin::kPauseOn, UString());
  fRecord.Setup(*this, Point{190, 17}, skin::kRecordDown, skin::kRecord, skin::kRecordOn, UString());
  fCounter.Setup(*this, 255, 15);
  for (int i = 0; i < 8; ++i) {
    fLocate[i].Setup(*this, Point{254.0f + 26.0f * static_cast<float>(i), 38}, skin::kLocateButtonOn,
                     skin::kLocateButton, false);
    fLocate[i].AddDependent(this);
  }
  PlaceMenu(*this, fSyncSource, 36, 90, 150);
  PlaceMenu(*this, fFrameFormat, 200, 90, 100);
  PlaceMenu(*this, fRecordMode, 364, 90, 100);
  AddItems(fSyncSource, kCommonSources);
  FillFrameFormats(false);
  AddItems(fRecordMode, kRecordModes);

  if (fHasMMC) {
    if (model == 3)
      AddItems(fSyncSource, kChronvaleAVSources);
    else
      AddItems(fSyncSource, kSynchroniserSources);
  } else {
    SetFrameSize(SkinWidth(skin::kPanel2), SkinHeight(skin::kPanel2));
    fStop.SetFrameOrigin(17, 17);
    fPlay.SetFrameOrigin(62, 17);
    fRewind.SetVisible(false);
    fPause.SetVisible(false);
    fRecord.SetVisible(false);
    fRecordMode.SetVisible(false);
    AddItems(fSyncSource, kOtherSources);
  }
  fRecordMode.SelectValue(kRecordSafe);
  fSyncSource.SelectValue(kSourceInternal);
  fFrameFormat.SelectValue(kFormat30);

  if (!preferenceGroup.IsEmpty()) {
    Preference preferences(preferenceGroup);
    for (uint8_t i = 0; i < 8; ++i) {
      int32_t value = 0;
      UString key(u"Locate");
      key += static_cast<char16_t>(u'0' + i);
      if (preferences.GetSInt32(key, value)) RegisterChanged(i, FromValue(value));
    }
  }

  for (View* control : std::initializer_list<View*>{&fRewind, &fStop, &fPlay, &fPause, &fRecord})
    dynamic_cast<SimpleMessageProvider*>(control)->AddDependent(this);
  fCounter.AddDependent(this);
  fSyncSource.AddDependent(this);
  fFrameFormat.AddDependent(this);
  fRecordMode.AddDependent(this);
  SetInterval(kGlobalsSeconds);
  Start(false);
  SetVisible(true);
  Invalidate();
}

void TransportPg::FillFrameFormats(bool withFilmRate) {
  fFrameFormat.RemoveAllItems();
  if (withFilmRate) fFrameFormat.AddItem(GetLocalizedString("23.976 fps"), kFormat23976);
  AddItems(fFrameFormat, kFrameFormats);
}

void TransportPg::StoreLocatePoints(const UString& preferenceGroup) {
  if (preferenceGroup.IsEmpty()) return;
  Preference preferences(preferenceGroup);
  for (int i = 0; i < 8; ++i) {
    UString key(u"Locate");
    key += static_cast<char16_t>(u'0' + i);
    preferences.SetSInt32(key, static_cast<int32_t>(fLocatePoints[i].Value()));
  }
}

void TransportPg::TransportStateChanged(int state) {
  const bool play = state == kTransportPlaying || state == kTransportRecording || state == kTransportPaused;
  // SetOn redraws a button only when its lit state changes.
  fPlay.SetOn(play);
  fRecord.SetOn(state == kTransportRecording);
  fPause.SetOn(state == kTransportPaused);
}

void TransportPg::RecordModeChanged(RecordMode mode) {
  fRecordMode.SelectValue(mode);
  Invalidate();
}

void TransportPg::TimecodeChanged(SYNCCOUNT time) { fCounter.SetTime(time); }

void TransportPg::TimecodeReceived(SYNCCOUNT time) { fCounter.SetTime(time); }

void TransportPg::RegisterChanged(uint8_t index, SYNCCOUNT time) {
  if (index >= 8) return;
  // A register reads back as a standard time code: the time-code type sits
  // in bits 5 and 6 of the hours. The point is the time alone, as the
  // counter shows it.
  time.hours &= 0x1F;
  time.minutes &= 0x3F;
  time.seconds &= 0x3F;
  time.frames &= 0x1F;
  fLocatePoints[index] = time;
  char text[96];
  std::snprintf(text, sizeof text, "Locate to %.2d : %.2d : %.2d / %.2d, SHIFT click to set", time.hours,
                time.minutes, time.seconds, time.frames);
  fLocate[index].SetToolTip(Narrow(text));
}

void TransportPg::VersionsChanged(uint32_t version, uint32_t netVersion) {
  auto byte = [](uint32_t v, int k) { return static_cast<int>((v >> (8 * k)) & 0xFF); };
  char text[128];
  if (netVersion != 0)
    std::snprintf(text, sizeof text, "ROM Version: %d.%d.%d, Net ROM Version %d.%d.%d", byte(version, 1),
                  byte(version, 2), byte(version, 3), byte(netVersion, 1), byte(netVersion, 2), byte(netVersion, 3));
  else
    std::snprintf(text, sizeof text, "Rom Version: %d.%d.%d", byte(version, 1), byte(version, 2), byte(version, 3));
  fVersionText = Narrow(text);
  if (byte(version, 1) > 2) {
    FillFrameFormats(true);
    if (fEngine) fFrameFormat.SelectValue(fEngine->GetFrameFormat());
  }
  Invalidate();
}

void TransportPg::FrameFormatChanged(uint8_t format) {
  fFrameFormat.SelectValue(format);
  fCounter.SetDropFrame(format == kFormat2997Drop);
  fCounter.Invalidate();
}

bool TransportPg::CounterSetsStartTime() { return !fHasMMC && fSyncSource.GetSelectedValue() == kSourceInternal; }

void TransportPg::StartTimeChanged(SYNCCOUNT time) {
  if (CounterSetsStartTime()) fCounter.SetTime(time);
}

void TransportPg::SyncSourceChanged(uint8_t source) { fSyncSource.SelectValue(source); }

void TransportPg::MessageReceived(const void* sender, uint32_t message) {
  if (!fTransport) return;
  if (sender == &fStop) {
    fTransport->SetTransportState(kTransportStopped);
  } else if (sender == &fPlay) {
    fTransport->SetTransportState(kTransportPlaying);
  } else if (sender == &fRecord) {
    fTransport->SetTransportState(kTransportRecording);
  } else if (sender == &fPause) {
    fTransport->SetTransportState(fTransport->GetTransportState() == kTransportPaused ? kTransportPlaying
                                                                                       : kTransportPaused);
  } else if (sender == &fRewind) {
    fTransport->LocateToZero();
  } else if (sender == &fCounter) {
    const SYNCCOUNT time = fCounter.GetTime();
    fTransport->LocateTo(time);
    if (CounterSetsStartTime() && fEngine) fEngine->SetStartTime(time);
  } else if (sender == &fRecordMode) {
    fTransport->SetRecordMode(static_cast<RecordMode>(fRecordMode.GetSelectedValue()));
  } else if (sender == &fSyncSource) {
    if (fEngine) fEngine->SetSyncSource(static_cast<uint8_t>(fSyncSource.GetSelectedValue()));
  } else if (sender == &fFrameFormat) {
    if (fEngine) fEngine->SetFrameFormat(static_cast<uint8_t>(fFrameFormat.GetSelectedValue()));
  } else {
    for (uint8_t i = 0; i < 8; ++i) {
      if (sender != &fLocate[i]) continue;
      if (message & kShiftModifier) {
        const SYNCCOUNT time = fCounter.GetTime();
        RegisterChanged(i, time);
        fTransport->StoreRegister(i, time);
      } else {
        fTransport->LocateToRegister(i);
        if (CounterSetsStartTime() && fEngine) fEngine->SetStartTime(fLocatePoints[i]);
      }
      break;
    }
  }
  TransportStateChanged(fTransport->GetTransportState());
}

void TransportPg::TimerFired() {
  if (fEngine) fEngine->RequestGlobals();
}

void TransportPg::Draw(DrawingContext& context) {
  DrawSkin(context, fFullPanel ? skin::kPanel : skin::kPanel2, Point{0, 0});
  DrawSkin(context, skin::kClockLamp, Point{7, 89});
  if (fRecordMode.IsShown())
    DrawSkin(context, fRecordMode.GetSelectedValue() == kRecordRecord ? skin::kRecordModeOn : skin::kRecordModeOff,
             Point{336, 89});
  context.SetFont(kSkinFont, 12, Color{0.8f, 0.8f, 0.8f, 1});
  for (int i = 0; i < 8; ++i) {
    Rect r = fLocate[i].GetFrame();
    r.y += 16;
    const char16_t digit[2] = {static_cast<char16_t>(u'1' + i), 0};
    context.DrawText(UString(digit), 2, r);
  }
  context.SetFont(kSkinFont, 10, kSkinBlack);
  context.DrawText(fVersionText, 1, Rect{16, 70, 184, 10});
}

}  // namespace Orvanta
