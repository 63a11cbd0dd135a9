#include "plugins/premiere/ConfigureWnd.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "plugins/premiere/CaptureDevice.h"
#include "plugins/premiere/CaptureSettings.h"
#include "plugins/premiere/OkCancelBtn.h"
#include "plugins/premiere/SettingsWindowPlace.h"
#include "videoconsole/controls/CheckButtonView.h"
#include "videoconsole/controls/ConsoleSection.h"

namespace Orvanta {

using zarn_premiere::CaptureSettings;
using zarn_premiere::IsPCIConfig;

namespace {

constexpr float kPCIWidth = 390, kPCIHeight = 390;
constexpr float kFireWireWidth = 401, kFireWireHeight = 331;
constexpr float kTitleBarAllowance = 18;
const char* const kCaptureBackground = "CaptureBackground";
const char16_t* const kPositionGroup = u"CaptureCfg";

UString AudioInputTitle(bool pci, int track) {
  if (pci) return track == 0 ? GetLocalizedString("Audio Inputs") : UString();
  const char* const kTitles[] = {"Audio Input 1", "Audio Input 2", "Audio Input 3",
                                 "Audio Input 4", "Audio Input 5", "Audio Input 6"};
  return GetLocalizedString(kTitles[track]);
}

}  // namespace

class CaptureConfigSection : public ConsoleSection {
 public:
  CaptureConfigSection(View& parent, ViewList& owner, float x, float y, float width, float height)
      : ConsoleSection(parent, x, y, width, height, Color{105 / 255.0f, 107 / 255.0f, 109 / 255.0f, 1},
                       Color{33 / 255.0f, 36 / 255.0f, 39 / 255.0f, 1}) {
    owner.Add(this);
  }
};

// ---- ConfigView ----

ConfigureWnd::ConfigView::ConfigView(const VideoConfigPtr& config, const VideoFormat& captureFormat,
                                     const AudioInputs& defaultInputs, const std::vector<AudioInputRecord>& inputs)
    : fConfig(config), fFormat(captureFormat), fDefaultInputs(defaultInputs), fInputs(inputs), fPCI(IsPCIConfig(config)) {}

ConfigureWnd::ConfigView::~ConfigView() { DeleteAll(); }

Size ConfigureWnd::ConfigView::GetContentSize() const {
  return fPCI ? Size{kPCIWidth, kPCIHeight} : Size{kFireWireWidth, kFireWireHeight};
}

void ConfigureWnd::ConfigView::Build(View& parent) {
  parent.AddSubView(*this, 0, 0);
  const Size size = GetContentSize();
  SetFrameSize(size);
  if (fPCI)
    BuildPCI();
  else
    BuildFireWire();
  SetVisible(true);
  SetFocus(true);
}

void ConfigureWnd::ConfigView::BuildPCI() {
  const Size size = GetContentSize();
  const float w = size.width, h = size.height;
  auto* first = new CaptureConfigSection(*this, *this, 20, 15, w - 45, 110);
  fFormatMenu = new PCIFormatMenu(*first, 20, 10, fConfig, fFormat, 140, this);
  first->Add(fFormatMenu);
  fInputMenu = new SelectInputMenu(*first, 180, 10, fConfig, 140, this);
  first->Add(fInputMenu);
  fFrameRateMenu = new FrameRateMenu(*first, 20, 60, fConfig, 140, this);
  first->Add(fFrameRateMenu);
  auto* second = new CaptureConfigSection(*this, *this, 20, 140, w - 45, 185);
  for (int i = 0; i < 6; ++i) {
    fAudioInputMenus[i] =
        new AudioInputMenu(*second, 180, 10 + 25.0f * i, fConfig, AudioInputTitle(true, i), 140, fInputs, this);
    second->Add(fAudioInputMenus[i]);
    fAudioInputMenus[i]->SelectValue(fDefaultInputs[static_cast<size_t>(i)]);
  }
  fSampleRateMenu = new SampleRateMenu(*second, 20, 10, fConfig, 140, this);
  second->Add(fSampleRateMenu);
  fBitDepthMenu = new AudioBitDepthMenu(*second, 20, 60, fConfig, 140, this);
  second->Add(fBitDepthMenu);
  fMonitoringMenu = new AudioPatchThruMenu(*second, 20, 110, fConfig, 140, this);
  second->Add(fMonitoringMenu);
  auto* check = new PCICheckButtonView(*this, GetLocalizedString("Show Settings in Preview"), 20, 342);
  check->SetChecked(true);
  fOverlayCheck = check;
  Add(check);
  fOK = new PCIOkCancelBtn(*this, w - 90, h - 50, OkCancelBtn::kOK, &fResult);
  Add(fOK);
  fCancel = new PCIOkCancelBtn(*this, w - 165, h - 50, OkCancelBtn::kCancel, &fResult);
  Add(fCancel);
  for (ViewList* list : {static_cast<ViewList*>(first), static_cast<ViewList*>(second), static_cast<ViewList*>(this)})
    for (int i = 0; i < list->Count(); ++i)
      if (View* view = list->Get(i)) view->SetVisible(true);
}

void ConfigureWnd::ConfigView::BuildFireWire() {
  const Size size = GetContentSize();
  const float w = size.width, h = size.height;
  fInputMenu = new SelectInputMenu(*this, 20, 45, fConfig, 160, this);
  Add(fInputMenu);
  fFrameRateMenu = new FrameRateMenu(*this, 220, 45, fConfig, 160, this);
  Add(fFrameRateMenu);
  for (int i = 0; i < 6; ++i) {
    const float x = i % 2 ? 220 : 20, y = 90 + 45.0f * static_cast<float>(i / 2);
    fAudioInputMenus[i] = new AudioInputMenu(*this, x, y, fConfig, AudioInputTitle(false, i), 160, fInputs, this);
    Add(fAudioInputMenus[i]);
    fAudioInputMenus[i]->SelectValue(fDefaultInputs[static_cast<size_t>(i)]);
  }
  fSampleRateMenu = new SampleRateMenu(*this, 20, 225, fConfig, 160, this);
  Add(fSampleRateMenu);
  fBitDepthMenu = new AudioBitDepthMenu(*this, 220, 225, fConfig, 160, this);
  Add(fBitDepthMenu);
  auto* check = new CheckButtonView(*this, GetLocalizedString("Show Settings in Preview"), 20, 278);
  check->SetChecked(true);
  fOverlayCheck = check;
  Add(check);
  fOK = new FireWireOkCancelBtn(*this, w - 115, h - 55, OkCancelBtn::kOK, &fResult);
  Add(fOK);
  fCancel = new FireWireOkCancelBtn(*this, w - 215, h - 55, OkCancelBtn::kCancel, &fResult);
  Add(fCancel);
  for (int i = 0; i < Count(); ++i)
    if (View* view = Get(i)) view->SetVisible(true);
}

bool ConfigureWnd::ConfigView::SupportsFeature(int) { return true; }

void ConfigureWnd::ConfigView::Draw(DrawingContext& context) {
  if (fPCI) {
    context.FillRect(GetBounds(), Color{63 / 255.0f, 63 / 255.0f, 65 / 255.0f, 1});
    return;
  }
  if (PngImageWin* image = PngImageCache::Instance().GetImage(kCaptureBackground)) context.DrawImage(*image, Point{0, 0});
}

bool ConfigureWnd::ConfigView::KeyDown(const UString&, int, char keyCode) {
  const auto low = static_cast<unsigned char>(keyCode);
  if (low == 13) fResult = 1;
  if (low == 27) fResult = 2;
  return true;
}

void ConfigureWnd::ConfigView::FocusChanged(bool focused) {
  // Only within its own window: taking the focus back from another window
  // would activate this one again.
  if (!focused && IsInActiveWindow()) SetFocus(true);
}

VideoFormat ConfigureWnd::ConfigView::GetFormat() const {
  return fPCI && fFormatMenu ? fFormatMenu->GetSelectedFormat() : fFormat;
}

void ConfigureWnd::ConfigView::MenuChanged(PagePopupMenuView* menu) {
  const VideoFormat format = GetFormat();
  const bool formatChosen = fPCI && menu == fFormatMenu;
  if (formatChosen && fFrameRateMenu) {
    uint32_t wanted = fFrameRateMenu->GetValue();
    if (format.Height() == 720)
      wanted *= 2;
    else if (wanted > 300000)
      wanted >>= 1;
    fFrameRateMenu->Populate(format, wanted);
  }
  if ((formatChosen || menu == fFrameRateMenu) && fInputMenu && fFrameRateMenu)
    fInputMenu->Populate(format, fFrameRateMenu->GetValue());
  Invalidate();
}

// ---- ConfigureWnd ----

std::unique_ptr<ConfigureWnd> ConfigureWnd::Create(const UString& title, const VideoFormat& captureFormat,
                                                   const VideoConfigPtr& config, const AudioInputs& defaultInputs,
                                                   const std::vector<AudioInputRecord>& inputs, HWND parent) {
  return std::unique_ptr<ConfigureWnd>(new ConfigureWnd(title, captureFormat, config, defaultInputs, inputs, parent));
}

ConfigureWnd::ConfigureWnd(const UString& title, const VideoFormat& captureFormat, const VideoConfigPtr& config,
                           const AudioInputs& defaultInputs, const std::vector<AudioInputRecord>& inputs, HWND parent)
    : fConfig(config), fFormat(captureFormat), fTitle(title) {
  Open(parent, defaultInputs, inputs);
}

ConfigureWnd::~ConfigureWnd() { Close(); }

void ConfigureWnd::Open(HWND parent, const AudioInputs& defaultInputs, const std::vector<AudioInputRecord>& inputs) {
  fView = std::make_unique<ConfigView>(fConfig, fFormat, defaultInputs, inputs);
  const Size size = fView->GetContentSize();
  fWindow.reset(Window::Create(this, fTitle, static_cast<unsigned>(size.width),
                               static_cast<unsigned>(size.height + kTitleBarAllowance), 0, parent));
  fView->Build(fWindow->GetRootView());
  RestoreWindowPlace(*fWindow, kPositionGroup);
  fWindow->Show();
  fWindow->BringToFront();
}

void ConfigureWnd::Close() {
  if (fWindow) {
    StoreWindowPlace(*fWindow, kPositionGroup);
    if (fView) fView->RemoveFromSuperView();
    fWindow.reset();
  }
  fView.reset();
}

void ConfigureWnd::CloseRequested(Window* window) {
  if (window == fWindow.get()) Close();
}

void ConfigureWnd::LoadSettings(const void* block, uint32_t blockSize) {
  if (!fView) return;
  ConfigView& view = *fView;
  CaptureSettings settings(fConfig, static_cast<uint32_t>(fFormat.QTFormat()));
  if (block) settings.Read(block, blockSize);
  VideoFormat format = fFormat;
  if (view.fPCI && view.fFormatMenu) {
    view.fFormatMenu->SelectFormat(VideoFormat(fConfig, settings.pixelFormat, settings.formatFlags));
    format = view.fFormatMenu->GetSelectedFormat();
    if (view.fMonitoringMenu) view.fMonitoringMenu->CheckValue(settings.audioMonitoring);
  }
  view.fFrameRateMenu->Populate(format, 0);
  view.fInputMenu->Populate(format, settings.frameRate);
  view.fFrameRateMenu->CheckValue(static_cast<int32_t>(settings.frameRate));
  view.fInputMenu->CheckValue(settings.videoInput);
  view.fBitDepthMenu->CheckValue(settings.audioBitDepth);
  view.fSampleRateMenu->CheckValue(settings.sampleRate);
  view.fOverlayCheck->SetChecked(settings.showSettingsInPreview != 0);
  for (int i = 0; i < 6; ++i) view.fAudioInputMenus[i]->SelectValue(settings.audioInputs[i]);
}

bool ConfigureWnd::RunModal() {
  return RunWindowModal([this] { return fView ? fView->GetResult() : -1; }) == 1;
}

bool ConfigureWnd::SaveSettings(void* block) const {
  if (!block) return false;
  CaptureSettings settings(fConfig, static_cast<uint32_t>(fFormat.QTFormat()));
  if (fView) {
    const ConfigView& view = *fView;
    if (view.fPCI && view.fFormatMenu) {
      const VideoFormat format = view.fFormatMenu->GetSelectedFormat();
      settings.pixelFormat = static_cast<uint32_t>(format.QTFormat());
      settings.formatFlags = format.GetFlags();
      if (view.fMonitoringMenu) settings.audioMonitoring = view.fMonitoringMenu->GetValue();
    }
    settings.videoInput = GetVideoInput();
    settings.frameRate = view.fFrameRateMenu->GetValue();
    settings.audioBitDepth = GetAudioBitDepth();
    settings.sampleRate = GetSampleRate();
    const AudioInputs inputs = GetAudioInputs();
    for (int i = 0; i < 6; ++i) settings.audioInputs[i] = inputs[static_cast<size_t>(i)];
    settings.showSettingsInPreview = view.fOverlayCheck->IsChecked() ? 1 : 0;
  }
  settings.Write(block);
  return true;
}

int32_t ConfigureWnd::GetVideoInput() const { return fView ? fView->fInputMenu->GetCheckedValue() : 0; }
int32_t ConfigureWnd::GetAudioBitDepth() const { return fView ? fView->fBitDepthMenu->GetCheckedValue() : 0; }
int32_t ConfigureWnd::GetSampleRate() const { return fView ? fView->fSampleRateMenu->GetCheckedValue() : 0; }

ConfigureWnd::AudioInputs ConfigureWnd::GetAudioInputs() const {
  AudioInputs inputs{};
  if (fView)
    for (int i = 0; i < 6; ++i) inputs[static_cast<size_t>(i)] = fView->fAudioInputMenus[i]->GetCheckedValue();
  return inputs;
}

}  // namespace Orvanta
