#include "videoconsole/app/FireWireConsole.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "framework/ui/DrawingContext.h"
#include "platform/ui/messagebox.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/FormatMenus.h"
#include "videoconsole/controls/SignalPathMenus.h"
#include "videoconsole/pages/FireWirePages.h"

namespace Orvanta {

namespace {
// Console image indexes of the diagram.
enum : int {
  kDisplayGlare = 1,
  kDCAnamorphic = 2,
  kDCFull = 3,
  kDCLetterbox = 4,
  kDCLetterbox14x9 = 5,
  kUCFull = 7,
  kUCPillarbox = 8,
  kUCPillarbox14x9 = 9,
  kLines = 10,
  kLines1HD = 11,
  kLines2HD = 12,
  kLines1SD = 13,
  kLines2SD = 14,
  kStatusOn = 41,
  kStatusOff = 42,
};
constexpr Color kBlue{0.13f, 0.48f, 0.84f, 1.0f};
constexpr Color kBlack{0, 0, 0, 1};
constexpr uint32_t kFormatAndGenlock = 0x80000;
constexpr unsigned long kStatusGenlock = 1u << 0;
constexpr unsigned long kStatusGone = 1u << 28;
constexpr unsigned long kStatusModeChanged = 1u << 24;
constexpr unsigned long kStatusPriority = 1u << 23;
constexpr uint32_t kRaster720p = 0x200;

// Shown once in a program run, for every FireWire window together.
bool g720pWarningShown = false;

UString Narrowed(const char* text) { return UString(text, 0); }
}  // namespace

class FireWireConsole::StatusBtn : public View {
 public:
  StatusBtn() { SetFrameSize(ImageWidth(GetConsoleImage(kStatusOn)), ImageHeight(GetConsoleImage(kStatusOn))); }
  void SetLit(bool lit) {
    if (lit == fLit) return;
    fLit = lit;
    Invalidate();
  }
  bool IsLit() const { return fLit; }
  void Draw(DrawingContext& context) override {
    DrawConsoleImage(context, GetConsoleImage(fLit ? kStatusOn : kStatusOff), Point{0, 0});
  }

 private:
  bool fLit = false;
};

class FireWireConsole::GlareOverlay : public View {
 public:
  GlareOverlay() {
    SetFrameSize(ImageWidth(GetConsoleImage(kDisplayGlare)), ImageHeight(GetConsoleImage(kDisplayGlare)));
  }
  void Draw(DrawingContext& context) override { DrawConsoleImage(context, GetConsoleImage(kDisplayGlare), Point{0, 0}); }
};

void FireWireConsole::ForgetShownWarnings() { g720pWarningShown = false; }

UString FireWireConsole::PagePreferenceGroup(unsigned long softwareID) {
  return Narrowed(("TabPage" + std::to_string(softwareID)).c_str());
}

FireWireConsole::FireWireConsole(View& parent, ConsoleVideoConfigPtr handle, VideoConfigPtr config)
    : fHandle(std::move(handle)),
      fConfig(std::move(config)),
      fFireWire(fConfig->GetFireWireVideoConfig(false)),
      fInput(std::make_unique<InputSrcMenu>(*this, fConfig)),
      fPlaybackFormat(std::make_unique<PlaybackFormatMenu>(*this, fConfig)),
      fUpConvert(std::make_unique<UpConvertMenu>(*this, fConfig)),
      fDownConvert(std::make_unique<DownConvertMenu>(*this, fConfig)),
      fSDCapture(std::make_unique<SDCaptureFormatMenu>(*this, fConfig)),
      fHDCapture(std::make_unique<HDCaptureFormatMenu>(*this, fConfig)),
      fSDPlayback(std::make_unique<SDPlaybackFormatMenu>(*this, fConfig)),
      fHDPlayback(std::make_unique<HDPlaybackFormatMenu>(*this, fConfig)),
      fHDMI(std::make_unique<HDMIOutputMenu>(*this, fConfig)),
      fUpperPulldown(std::make_unique<PulldownModeMenu>(*this, fConfig, 156, 89)),
      fLowerPulldown(std::make_unique<PulldownModeMenu>(*this, fConfig, 156, 189)),
      fTabs(std::make_unique<TabButtonView>(*this, this, Point{33, 206}, Rect{270, 240, 420, 190}, fConfig)),
      fStatus(std::make_unique<StatusBtn>()),
      fGlare(std::make_unique<GlareOverlay>()) {
  AddFireWirePages(*fTabs, this, fHandle, fConfig);
  AddSubView(*fStatus, 31, 19);
  AddSubView(*fGlare, 30, 58);
  fStatus->SetVisible(true);
  fGlare->SetVisible(true);
  parent.AddSubView(*this, 0, 0);
  PngImageWin* ground = GetConsoleImage(kConsoleBackground);
  SetFrameSize(ImageWidth(ground), ImageHeight(ground));
  SetVisible(true);
  UpdateChecks();
  fHDMI->SetVisible(true);
  UpdateMode();
  for (DynamicMenu* menu : std::initializer_list<DynamicMenu*>{
           fInput.get(), fPlaybackFormat.get(), fSDCapture.get(), fHDCapture.get(), fSDPlayback.get(),
           fHDPlayback.get(), fUpperPulldown.get(), fLowerPulldown.get()})
    menu->AddListener(this);
  BeginListening(fConfig.get());
  SetFont(0, 10, kBlack);
  int32_t page = 0;
  Preference preference(PagePreferenceGroup(fConfig->GetSoftwareID()));
  // The Preview page is never where a window opens: its preview would take
  // the unit's engine at once.
  if (!preference.GetSInt32(UString(u"TabPage"), page) || page == kPreviewPageIndex) page = 0;
  fTabs->SelectPage(page);
}

FireWireConsole::~FireWireConsole() {
  EndListening();
  for (DynamicMenu* menu : std::initializer_list<DynamicMenu*>{
           fInput.get(), fPlaybackFormat.get(), fSDCapture.get(), fHDCapture.get(), fSDPlayback.get(),
           fHDPlayback.get(), fUpperPulldown.get(), fLowerPulldown.get()})
    menu->RemoveListener(this);
  try {
    Preference preference(PagePreferenceGroup(fConfig->GetSoftwareID()));
    preference.SetSInt32(UString(u"TabPage"), fTabs->GetSelectedPage());
  } catch (...) {
    // A page that cannot be stored is forgotten; the window still closes.
  }
  fGlare.reset();
  fStatus.reset();
  fTabs.reset();
}

VideoConfig::FireWireConfigMode* FireWireConsole::CaptureMode() { return fFireWire->GetFireWireCaptureConfigMode(); }

bool FireWireConsole::IsPlaybackSD() {
  const unsigned long kind = fFireWire->GetPlaybackModeKind(fConfig->GetPlaybackConfigMode());
  return kind == 2 || kind == 3;
}

bool FireWireConsole::IsStatusLit() const { return fStatus->IsLit(); }

void FireWireConsole::UpdateChecks() {
  fInput->UpdateCheck();
  fPlaybackFormat->UpdateChecks();
  fUpConvert->UpdateCheck();
  fDownConvert->UpdateCheck();
  fHDMI->UpdateCheck();
  fUpperPulldown->UpdateCheck();
  fLowerPulldown->UpdateCheck();
}

void FireWireConsole::UpdateMode() {
  const uint32_t mode = fConfig->IsPlaybackOnly() || fTabs->GetSelectedPage() == kPlaybackPageIndex ? kModePlayback
                                                                                                    : kModeCapture;
  if (mode != fMode) {
    fMode = mode;
    fInput->SetVisible(mode == kModeCapture);
    fPlaybackFormat->SetVisible(mode == kModePlayback);
  }
  UpdateMenus();
  UpdateSignalPath();
  Invalidate();
}

void FireWireConsole::UpdateMenus() {
  VideoConfig::FireWireConfigMode* mode = nullptr;
  const UString disabled = GetLocalizedString("Disabled");
  if (fMode == kModeCapture) {
    const bool sdInput = fFireWire->IsSDInput();
    const bool autoFormat = fFireWire->GetAutoDetectFormat() == kFormatAndGenlock;
    fSDCapture->SetEnabled(!sdInput || !autoFormat);
    fHDCapture->SetEnabled(sdInput || !autoFormat);
    fSDCapture->Invalidate();
    fHDCapture->Invalidate();
    fSDCapture->SetVisible(true);
    fHDCapture->SetVisible(true);
    fSDPlayback->SetVisible(false);
    fHDPlayback->SetVisible(false);
    fSDCapture->Rebuild();
    fHDCapture->Rebuild();
    fDownConvert->SetVisible(!sdInput && !(fSDCapture->GetCheckedItemText() == disabled));
    fUpConvert->SetVisible(sdInput);
    mode = CaptureMode();
  } else {
    const bool sd = IsPlaybackSD();
    fSDCapture->SetVisible(false);
    fHDCapture->SetVisible(false);
    fSDPlayback->SetVisible(true);
    fHDPlayback->SetVisible(true);
    fSDPlayback->Rebuild();
    fHDPlayback->Rebuild();
    fDownConvert->SetVisible(!sd && !(fSDPlayback->GetCheckedItemText() == disabled));
    fUpConvert->SetVisible(sd);
    mode = dynamic_cast<VideoConfig::FireWireConfigMode*>(fConfig->GetPlaybackConfigMode());
  }
  // The mode's pulldown bits say which pulldown menus apply.
  const uint32_t bits = mode ? mode->GetPulldown() : 0;
  fUpperPulldown->SetVisible((bits & 1) != 0);
  fLowerPulldown->SetVisible((bits & 2) != 0);
}

void FireWireConsole::UpdateSignalPath() {
  fUpperLine = fLowerLine = 0;
  const bool hdmiSD = fFireWire->GetHDMIOutputSource() == 0;
  const bool sd = CaptureMode()->IsSDFormat();
  if (fMode == kModeCapture) {
    if (sd && hdmiSD) {
      fLowerLine = kLines2SD;
    } else if (!sd && !hdmiSD) {
      fUpperLine = kLines2HD;
    } else {
      fUpperLine = kLines1HD;
      fLowerLine = kLines1SD;
    }
    fHDMI->SetFrameOrigin(hdmiSD ? kHDMILower : kHDMIUpper);
    fLabelPoint = hdmiSD ? kHDMIUpper : kHDMILower;
  } else {
    (hdmiSD ? fLowerLine : fUpperLine) = hdmiSD ? kLines1SD : kLines1HD;
    fHDMI->SetFrameOrigin(hdmiSD ? kHDMILower : kHDMIUpper);
  }
  Invalidate();
}

UString FireWireConsole::CaptureLabelText() {
  const double rate = CaptureMode()->GetFrameRate();
  UString text = GetLocalizedString("Capture");
  if (rate > 23) {
    char number[32];
    std::snprintf(number, sizeof number, " %.6g", rate);
    text += Narrowed(number);
  }
  return text;
}

UString FireWireConsole::GetTitle() {
  return GetLocalizedString(fMode == kModeCapture ? "Conversion/Capture Signal Path" : "Playback Signal Path");
}

void FireWireConsole::Draw(DrawingContext& context) {
  DrawConsoleImage(context, GetConsoleImage(kConsoleBackground), Point{0, 0});
  DrawConsoleImage(context, GetConsoleImage(kLines), Point{133, 98});
  if (fUpperLine) DrawConsoleImage(context, GetConsoleImage(fUpperLine), Point{481, 100});
  if (fLowerLine) DrawConsoleImage(context, GetConsoleImage(fLowerLine), Point{481, 129});
  DrawAspectImage(context);
  const float width = GetFrameSize().width;
  context.SetFont(0, 10, kBlue);
  context.DrawText(GetTitle(), 2, Rect{0, 65, width, 10});
  context.SetFont(0, 10, kBlack);
  DrawBlueLabel(context, GetLocalizedString("HD Outputs"), 532, 89);
  DrawBlueLabel(context, GetLocalizedString("SD Outputs"), 532, 189);
  if (fMode == kModeCapture) {
    DrawFormatText(context, 33, 156, 152, true);
    context.SetFont(0, 10, kBlack);
    DrawBlueLabel(context, CaptureLabelText(), fLabelPoint.x, fLabelPoint.y);
    DrawConsoleImageInRect(context, GetConsoleImage(kFWIcon), Rect{fLabelPoint.x + 4, fLabelPoint.y + 1, 16, 16});
  } else if (fConfig->GetOperationMode() == kModePlayback) {
    DrawFormatText(context, 33, 156, 152, false);
  }
  context.SetFont(0, 8, Color{0, 0, 0, 0.85f});
  context.DrawText(UString(u"GENLOCK"), 2, Rect{53, 20, 40, 11});
}

void FireWireConsole::DrawAspectImage(DrawingContext& context) {
  const bool up = fMode == kModeCapture ? fFireWire->IsSDInput() : IsPlaybackSD();
  int image = 0;
  if (up && fUpConvert->IsShown()) {
    switch (fFireWire->GetUpConvertMode()) {
      case 0x1000000: image = kUCPillarbox14x9; break;
      case 0x2000000: image = kUCFull; break;
      case 0x3000000: image = kUCAnamorphic; break;
      default: image = kUCPillarbox; break;
    }
  } else if (!up && fDownConvert->IsShown()) {
    switch (fFireWire->GetDownConvertMode()) {
      case 0x4000000: image = kDCLetterbox14x9; break;
      case 0x8000000: image = kDCFull; break;
      case 0xC000000: image = kDCAnamorphic; break;
      default: image = kDCLetterbox; break;
    }
  }
  if (!image) return;
  PngImageWin* picture = GetConsoleImage(image);
  DrawConsoleImage(context, picture,
                   Point{287 - std::floor(ImageWidth(picture) / 2), 148 - std::floor(ImageHeight(picture) / 2)});
}

void FireWireConsole::DrawBlueLabel(DrawingContext& context, const UString& text, float x, float y) {
  PngImageWin* left = GetConsoleImage(kPopMenuBlueL);
  PngImageWin* centre = GetConsoleImage(kPopMenuBlueC);
  PngImageWin* right = GetConsoleImage(kPopMenuBlueR);
  const float l = ImageWidth(left), c = ImageWidth(centre), r = ImageWidth(right), h = ImageHeight(centre);
  DrawConsoleImage(context, left, Point{x, y});
  DrawConsoleImageInRect(context, centre, Rect{x + l, y, c + 22, h});
  DrawConsoleImage(context, right, Point{x + l + c + 20, y});
  context.DrawText(text, 2, Rect{x, y, l + c + 20 + r, h});
}

void FireWireConsole::DrawFormatText(DrawingContext& context, float x, float y, float width, bool withName) {
  context.SaveState();
  context.SetFont(0, 10, kBlue);
  if (withName) {
    VideoConfig::FireWireConfigMode& mode = *CaptureMode();
    const UString name = fFireWire->IsHDInput() ? HDFormatName(ModeFormat(mode)) : SDFormatName(mode.GetPALCode());
    context.DrawText(name, 2, Rect{x, y, width / 2, 20});
  }
  const unsigned long status = fConfig->GetStatus();
  if (status & 0xC00)
    context.DrawText(GetLocalizedString(status & 0x400 ? "2:3" : "2:3:3:2"), 2, Rect{x + width / 2, y, width / 2, 20});
  context.RestoreState();
}

void FireWireConsole::StatusChanged(unsigned long status) {
  fStatus->SetLit((status & kStatusGenlock) != 0);
  if (status & kStatusGone) fDeviceGone = true;
  if (status & kStatusModeChanged) {
    const unsigned long op = fConfig->GetOperationMode();
    if (op != 0 && op != fMode && !fConfig->IsPlaybackOnly())
      fTabs->SelectPage(op == kModePlayback ? kPlaybackPageIndex : kSetupPageIndex);
  }
  if (status & kStatusPriority) fPlaybackFormat->UpdateChecks();
  Invalidate();
}

void FireWireConsole::ConfigChanged() {
  VideoConfig::FireWireConfigMode& capture = *CaptureMode();
  const unsigned long input = fFireWire->GetInputSource();
  const uint32_t rate = capture.GetFrameRateCode();
  if (capture.GetResolutionCode() == kRaster720p && !g720pWarningShown && (input == 5 || input == 6) &&
      (rate == 0 || rate == 0x1000)) {
    g720pWarningShown = true;
    ShowWarningMessage(GetLocalizedString("CantDo720p23or24InputComponentExplanation"),
                       GetLocalizedString("CantDo720p23or24InputComponentWarning"), MB_OK);
  }
  UpdateChecks();
  UpdateMode();
}

void FireWireConsole::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR) {
  if (menu == fInput.get() || menu == fPlaybackFormat.get() || menu == static_cast<DynamicMenu*>(fUpConvert.get()) ||
      menu == static_cast<DynamicMenu*>(fDownConvert.get())) {
    ConfigChanged();
    Invalidate();
  }
}

void FireWireConsole::PageSelected(int) { UpdateMode(); }

}  // namespace Orvanta
