#include "videoconsole/app/PCIConsole.h"

#include <string>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/TextLayout.h"
#include "framework/ui/Window.h"
#include "video/lib/VideoService.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/app/PCIConsolePages.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/AudioPage.h"
#include "videoconsole/preview/PCIPreviewPage.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/controls/PCIConsoleMenus.h"

namespace Orvanta::PCIConsole {

namespace {

const Color kNormal{1.0f, 229 / 255.0f, 82 / 255.0f, 1.0f};
const Color kWarning{1.0f, 0.0f, 0.1f, 1.0f};
const Color kWhite{1, 1, 1, 1};
const UString kStar(u"*");

constexpr uint32_t kPlaybackMode = 0x40000000;
constexpr uint32_t kSDIInput = 5;
constexpr uint32_t kRateMask = 0x7000;

UString Text(const char* key) { return GetLocalizedString(key); }

UString Lines(const UString& first, const UString& second) {
  UString text = first;
  text += UString(u"\n");
  text += second;
  return text;
}


}  // namespace

UString FormatName(uint32_t code) {
  static const struct {
    uint32_t value;
    const char* key;
  } kNames[] = {
      {0x02, "720p 23.976"},   {0x03, "1080p 23.976"}, {0x05, "1080psf 23.976"}, {0x12, "720p 24"},
      {0x13, "1080p 24"},      {0x15, "1080psf 24"},   {0x21, "576i 25"},        {0x22, "720p 25"},
      {0x23, "1080p 25"},      {0x24, "1080i 25"},     {0x25, "1080psf 25"},     {0x30, "486i 29.97"},
      {0x32, "720p 29.97"},    {0x33, "1080p 29.97"},  {0x34, "1080i 29.97"},    {0x35, "1080psf 29.97"},
      {0x42, "720p 30"},       {0x43, "1080p 30"},     {0x44, "1080i 30"},       {0x45, "1080psf 30"},
      {0x52, "720p 50"},       {0x62, "720p 59.94"},   {0x72, "720p 60"},
  };
  const uint32_t value = (code >> 8) & 0x7F;
  for (const auto& name : kNames)
    if (name.value == value) return Text(name.key);
  return UString();
}

bool IsReferenceCompatible(uint32_t reference, uint32_t video) {
  const uint32_t r = reference & kRateMask, v = video & kRateMask;
  return r == v || (r == 0x2000 && v == 0x5000) || (r == 0x3000 && v == 0x6000);
}

// ------------------------------------------------------------ StatusPanel

PCIConsolePanel::StatusPanel::StatusPanel(View& parent, float x, float y, float width, float height)
    : fLayout(TextLayout::Create()), fColour(kNormal) {
  parent.AddSubView(*this, x, y);
  SetFrameSize(width, height);
  SetVisible(true);
  if (fLayout) {
    fLayout->SetFont(0, fSize);
    fLayout->SetColor(fColour);
    fLayout->SetWidth(width);
    fLayout->SetWraps(true);
    fLayout->SetAlignment(2);
  }
}

PCIConsolePanel::StatusPanel::~StatusPanel() = default;

void PCIConsolePanel::StatusPanel::SetText(const UString& text) {
  if (text == fText) return;
  fText = text;
  if (fLayout) {
    fLayout->SetText(text);
    // The largest size whose text fits the panel's height; 8 at least.
    const float height = GetFrameSize().height;
    for (fSize = 12; fSize > 8; --fSize) {
      fLayout->SetFont(0, fSize);
      if (fLayout->MeasureHeight() <= height) break;
    }
    fLayout->SetFont(0, fSize);
  }
  Invalidate();
}

void PCIConsolePanel::StatusPanel::SetColour(const Color& colour) {
  if (colour == fColour) return;
  fColour = colour;
  if (fLayout) fLayout->SetColor(colour);
  Invalidate();
}

void PCIConsolePanel::StatusPanel::Draw(DrawingContext& context) {
  if (!fLayout) return;
  int y = (static_cast<int>(GetFrameSize().height) - static_cast<int>(fLayout->MeasureHeight())) / 2;
  if (y < 1) y = 0;
  context.DrawTextLayout(fLayout.get(), Point{0, static_cast<float>(y)});
}

// ------------------------------------------------------------ TabButtonView

PCIConsolePanel::TabButtonView::Button::Button(TabButtonView& bar, const UString& label, int index)
    : fBar(bar), fLabel(label), fIndex(index) {
  PngImageWin* up = GetConsoleImage(index == 0 ? kLeftTabUp : index == 3 ? kRightTabUp : kInsideTabUp);
  SetFrameSize(ImageWidth(up), ImageHeight(up));
}

void PCIConsolePanel::TabButtonView::Button::SetSelected(bool selected) {
  if (selected == fSelected) return;
  fSelected = selected;
  Invalidate();
}

void PCIConsolePanel::TabButtonView::Button::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  const int up = fIndex == 0 ? kLeftTabUp : fIndex == 3 ? kRightTabUp : kInsideTabUp;
  const int down = fIndex == 0 ? kLeftTabDown : fIndex == 3 ? kRightTabDown : kInsideTabDown;
  DrawConsoleImage(context, GetConsoleImage(fSelected ? down : up), Point{0, 0});
  Rect bounds = GetBounds();
  if (fSelected) bounds.y += 1;
  context.SetFont(0, 12, kWhite);
  context.DrawText(fLabel, 2, bounds);
}

void PCIConsolePanel::TabButtonView::Button::MouseDown(const Point&, int, bool) { fBar.SelectTab(fIndex); }

PCIConsolePanel::TabButtonView::TabButtonView(View& panel, Listener& listener)
    : fListener(listener), fPages(std::make_unique<MultiView>(panel, Rect{0, 66, 700, 394})) {
  panel.AddSubView(*this, 128, 460);
  SetFrameSize(600, 40);
  SetVisible(true);
}

PCIConsolePanel::TabButtonView::~TabButtonView() {
  fOwned.DeleteAll();
  fPages.reset();
}

void PCIConsolePanel::TabButtonView::AddTab(const char* key, int index, float x, View* page) {
  auto* button = new Button(*this, Text(key), index);
  AddSubView(*button, x, 0);
  button->SetVisible(true);
  fOwned.Add(button);
  fButtons.push_back(button);
  fPageOf.push_back(fPages->Add(page));
}

View* PCIConsolePanel::TabButtonView::GetPage(int index) const {
  for (size_t i = 0; i < fButtons.size(); ++i)
    if (fButtons[i]->GetIndex() == index) return fPages->Get(fPageOf[i]);
  return nullptr;
}

void PCIConsolePanel::TabButtonView::SelectTab(int index) {
  size_t at = fButtons.size();
  for (size_t i = 0; i < fButtons.size(); ++i)
    if (fButtons[i]->GetIndex() == index) at = i;
  if (at == fButtons.size()) return;
  fSelected = index;
  fPages->ShowOnly(fPageOf[at]);
  for (Button* button : fButtons) button->SetSelected(button->GetIndex() == index);
  fListener.TabChanged(index);
}

// ------------------------------------------------------------ the panel

PCIConsolePanel::PCIConsolePanel(Window& window, ConsoleVideoConfigPtr config)
    : fConfig(std::move(config)), fPCI(*fConfig->GetPCIConfig()) {
  fFormatMenu = std::make_unique<FormatMenu>(*this, fPCI);
  fInputMenu = std::make_unique<InputSrcMenu>(*this, fPCI);
  fTabs = std::make_unique<TabButtonView>(*this, fTabListener);
  if (fPCI.GetSoftwareID() == 2) {
    fTabs->AddTab("Setup-Page", kSetupTab, 0, new SetupPage(fPCI));
    fTabs->AddTab("Playback-Page", kPlaybackTab, 111, new PlaybackPage(fPCI));
    fTabs->AddTab("Preview-Page", kPreviewTab, 222, new PreviewPage(fPCI));
    fTabs->AddTab("Audio-Page", kAudioTab, 333, new AudioPage(VideoConfigPtr(&fPCI)));
  } else {
    fTabs->AddTab("Setup-Page", kSetupTab, 55, new SetupPage(fPCI));
    fTabs->AddTab("Preview-Page", kPreviewTab, 166, new PreviewPage(fPCI));
    fTabs->AddTab("Audio-Page", kAudioTab, 277, new AudioPage(VideoConfigPtr(&fPCI)));
  }
  fGenlock = std::make_unique<StatusPanel>(*this, 580, 464, 110, 30);
  fMessage = std::make_unique<StatusPanel>(*this, 200, 11, 300, 45);
  fSignal = std::make_unique<StatusPanel>(*this, 3, 464, 124, 30);
  window.GetRootView().AddSubView(*this, 0, 0);
  PngImageWin* ground = GetConsoleImage(kPCIConsoleBackground);
  SetFrameSize(ImageWidth(ground), ImageHeight(ground));
  SetVisible(true);
  BeginListening(&fPCI);
  SetFont(0, 10, Color{0, 0, 0, 1});
  int32_t tab = 0;
  {
    Preference preference(PreferenceGroup());
    // The Preview tab is never where the console opens.
    if (!preference.GetSInt32(UString(u"TabPage"), tab) || tab == kPreviewTab) tab = kSetupTab;
  }
  fTabs->SelectTab(tab);
  if (fTabs->GetSelectedTab() < 0) fTabs->SelectTab(kSetupTab);
  UpdateStatus();
}

PCIConsolePanel::~PCIConsolePanel() {
  EndListening();
  try {
    Preference preference(PreferenceGroup());
    preference.SetSInt32(UString(u"TabPage"), fTabs->GetSelectedTab());
  } catch (...) {
    // A tab that cannot be kept is the Setup tab next time.
  }
  fSignal.reset();
  fMessage.reset();
  fGenlock.reset();
  fTabs.reset();
  fInputMenu.reset();
  fFormatMenu.reset();
}

UString PCIConsolePanel::PreferenceGroup() const {
  const std::string group = "TabPage" + std::to_string(fPCI.GetSoftwareID());
  return UString(group.c_str(), 0);
}

void PCIConsolePanel::SelectPage(int page) {
  if (page == 16) fTabs->SelectTab(kSetupTab);
  else if (page == 32) fTabs->SelectTab(kPlaybackTab);
  else if (page == 64) fTabs->SelectTab(kAudioTab);
}

void PCIConsolePanel::StatusChanged(unsigned long) { UpdateStatus(); }

void PCIConsolePanel::ConfigChanged() {
  UpdateStatus();
  Invalidate();
}

void PCIConsolePanel::Draw(DrawingContext& context) {
  DrawConsoleImage(context, GetConsoleImage(kPCIConsoleBackground), Point{0, 0});
}

void PCIConsolePanel::UpdateStatus() {
  if (!fPCI.IsConnected()) {
    fMessage->SetText(Text(fPCI.GetVideoService().IsHotSwappable() ? "PCIDeviceOfflineEjectable" : "PCIDeviceOffline"));
    fSignal->SetText(UString());
    fGenlock->SetText(UString());
    fMessage->SetColour(kWarning);
    Invalidate();
    return;
  }
  const bool capture = fPCI.GetOperationMode() == 0;
  const uint32_t problem = fPCI.GetInputFormatConflict();
  const bool genlocked = (fPCI.GetStatus() & VideoConfig::kStatusGenlocked) != 0;
  VideoConfig::PCIConfigMode* mode = fPCI.GetPCIConfigMode();
  const uint32_t current = mode ? (mode->GetResolutionCode() | mode->GetFrameRateCode()) : 0;

  fGenlock->SetText(Text(genlocked ? "Genlock ON" : "Genlock OFF"));
  fGenlock->SetColour(genlocked ? kNormal : kWarning);

  enum class Clock { kNone, kInput, kMaster, kReference, kSDIAndReference, kReferenceNeedsSDI };
  Clock clock = Clock::kNone;
  if (capture) {
    switch (fPCI.GetCaptureClockSource()) {
      case 0: clock = Clock::kInput; break;
      case 0x10000: clock = Clock::kMaster; break;
      case 0x20000:
        clock = fPCI.GetInputSource() == kSDIInput ? Clock::kSDIAndReference : Clock::kReferenceNeedsSDI;
        break;
      default: break;
    }
  } else {
    switch (fPCI.GetPlaybackClockSource()) {
      case 0x8000000: clock = Clock::kReference; break;
      case 0x18000000: clock = Clock::kInput; break;
      default: break;
    }
  }
  bool inputOk = true, inputMatches = true, refOk = true, refCompatible = true;
  uint32_t in = 0, ref = 0;
  if (clock == Clock::kInput || clock == Clock::kSDIAndReference) {
    inputOk = fPCI.GetDetectedInputFormat(in);
    inputMatches = inputOk && in == current;
  }
  if (clock == Clock::kReference || clock == Clock::kSDIAndReference) {
    refOk = fPCI.GetDetectedReferenceFormat(ref);
    refCompatible = refOk && IsReferenceCompatible(ref, current);
  }
  const auto inputText = [&](const char* formatKey, const char* missingKey) {
    return inputOk ? ReplaceFirst(Text(formatKey), kStar, FormatName(in)) : Text(missingKey);
  };
  const UString refText = refOk ? ReplaceFirst(Text("REF-Format"), kStar, FormatName(ref)) : Text("No Ref Input");
  switch (clock) {
    case Clock::kInput:
      fSignal->SetText(inputText("Input-Format", "No input"));
      fSignal->SetColour(inputOk && inputMatches ? kNormal : kWarning);
      break;
    case Clock::kMaster:
      fSignal->SetText(Text("Master mode"));
      fSignal->SetColour(kNormal);
      break;
    case Clock::kReference:
      fSignal->SetText(refText);
      fSignal->SetColour(refOk && refCompatible ? kNormal : kWarning);
      break;
    case Clock::kSDIAndReference:
      fSignal->SetText(Lines(inputText("SDI-Format", "No SDI Input"), refText));
      fSignal->SetColour(inputOk && inputMatches && refOk && refCompatible ? kNormal : kWarning);
      break;
    default:
      fSignal->SetText(UString());
      fSignal->SetColour(kNormal);
      break;
  }

  UString message;
  const auto inPlayback = [&](UString text) { return capture ? text : Lines(text, Text("PB Clock Source = Input")); };
  if (genlocked) {
    const UString idle = Text(capture ? "Capture mode, idle" : "Playback mode, idle");
    if (fPCI.GetIsochPriority() == 0) {
      message = idle;
    } else if (fPCI.HoldsVideoEngine()) {
      message = Text("ConsolePreviewing");
    } else {
      const bool active = fPCI.IsVideoActive();
      const bool previewing = capture && !fPCI.GetRecordIndicator();
      const UString name = fPCI.GetVideoClientName();
      if (name.IsEmpty())
        message = !active ? idle : Text(previewing ? "Unknown-Previewing" : capture ? "Unknown-Capturing" : "Unknown-Playing");
      else
        message = ReplaceFirst(
            Text(!active ? "App-InUse" : previewing ? "App-Previewing" : capture ? "App-Capturing" : "App-Playing"),
            kStar, name);
    }
  } else if (clock == Clock::kReferenceNeedsSDI) {
    message = Text("Capture REF In not SDI");
  } else if (problem == 1) {
    message = inPlayback(Text("HD Format With SD Connector"));
  } else if (problem == 2) {
    message = inPlayback(ReplaceFirst(
        Text(fPCI.GetSoftwareID() == 2 ? "No slow 720p input use SDI" : "No slow 720p input"), kStar,
        FormatName(current)));
  } else if (!refOk) {
    message = Text("No REF input detected");
  } else if (!refCompatible) {
    message = Text("REF format incompatible");
  } else if (!inputMatches) {
    message = inPlayback(inputOk ? ReplaceFirst(Text("Format * does not match"), kStar, FormatName(in))
                                 : Text("No input detected"));
  }
  fMessage->SetText(message);
  fMessage->SetColour(kNormal);
  Invalidate();
}

}  // namespace Orvanta::PCIConsole
