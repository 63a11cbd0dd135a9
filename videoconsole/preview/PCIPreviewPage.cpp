#include "videoconsole/preview/PCIPreviewPage.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/controls/ASCCDLControl.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta::PCIConsole {

namespace {
constexpr unsigned long k2vuy = 0x32767579;  // '2vuy'
constexpr int kChanged = 2;
constexpr float kKnobGroupX = 605, kKnobGroupY = 68, kKnobGroupWidth = 95, kKnobGroupHeight = 326;
constexpr float kSDWidth = 492, kSDHeight = 369;

// The library's format-table flags of each raster of the mode word.
VideoFormat::Flags FlagsOfRaster(uint32_t raster) {
  switch (raster) {
    case 0x000: return 0x24;
    case 0x100: return 0x02;
    case 0x200: return 0x08;
    case 0x300: return 0x210;
    case 0x400: return 0x110;
    case 0x500: return 0x310;
    default: return 0;
  }
}

// Composite and S-Video, front or rear: the inputs the picture knobs act on.
bool IsAnalogSDInput(unsigned long input) { return input == 0 || input == 1 || input == 6 || input == 7; }
}  // namespace

VideoFormat PreviewFormatFor(VideoConfigPtr config) {
  VideoConfig::PCIConfigMode* mode = config.get() ? config->GetPCIConfigMode() : nullptr;
  const uint32_t raster = mode ? mode->GetResolutionCode() : 0xF00;
  return VideoFormat(config, k2vuy, FlagsOfRaster(raster));
}

// ------------------------------------------------------------ preview view

namespace {
std::vector<Orvanta::PreviewView*>& PreviewRegistry() {
  static std::vector<Orvanta::PreviewView*> previews;
  return previews;
}
}  // namespace

PreviewView::PreviewView(VideoConfigPtr config, Client* client)
    : Orvanta::PreviewView(config, PreviewRegistry()), fConfig(std::move(config)), fClient(client) {
  KeepPictureBetweenFrames();
}

PreviewView::WithPreviewDisabled::WithPreviewDisabled()
    : Orvanta::PreviewView::WithPreviewDisabled(PreviewRegistry()) {}

const std::vector<Orvanta::PreviewView*>& PreviewView::AllPreviews() { return PreviewRegistry(); }

void PreviewView::MouseHover(bool left, const Point&, int) {
  if (fClient) fClient->PointerOverPreview(left);
}

bool PreviewView::FormatIsCurrent() { return GetFormat() == PreviewFormatFor(fConfig); }

// ------------------------------------------------------------ picture knobs

PictureControlKnob::PictureControlKnob(View& group, float x, float y, VideoConfig& config, const char* label,
                                       const char* help, Getter get, Setter set)
    : fConfig(config), fLabel(GetLocalizedString(label)), fGet(get), fSet(set), fKnob(20, 25, *this, *this) {
  group.AddSubView(*this, x, y);
  SetFrameSize(83, 82);
  SetToolTip(GetLocalizedString(help));
  fKnob.SetVisible(true);
  BeginListening(&fConfig);
  ConfigChanged();
}

PictureControlKnob::~PictureControlKnob() { EndListening(); }

void PictureControlKnob::KnobValueChanged(float position) {
  (fConfig.*fSet)(static_cast<unsigned long>(position * 255), kChanged);
}

void PictureControlKnob::ConfigChanged() {
  SetVisible(IsAnalogSDInput(fConfig.GetInputSource()));
  const float position = static_cast<float>((fConfig.*fGet)() / 255.0);
  if (position >= fKnob.GetMinimum() && position <= fKnob.GetMaximum() && position != fKnob.GetValue()) {
    fKnob.SetValue(position);
    fKnob.Invalidate();
  }
}

void PictureControlKnob::Draw(DrawingContext& context) {
  context.SetFont(0, 11, Color{0.75f, 0.75f, 0.75f, context.GetAlpha()});
  DrawConsoleImage(context, GetConsoleImage(kPictureControlKnob), Point{1, 2});
  context.DrawText(fLabel, 2, Rect{2, 10, 78, 10});
}

SDPictureControls::SDPictureControls(View& screen, VideoConfig& config) {
  screen.AddSubView(*this, kKnobGroupX, kKnobGroupY);
  SetFrameSize(kKnobGroupWidth, kKnobGroupHeight);
  SetVisible(true);
  Add(fBrightness = new PictureControlKnob(*this, 0, 0, config, "Brightness", "HELP-Brightness",
                                           &VideoConfig::GetSDBrightness, &VideoConfig::SetSDBrightness));
  Add(fContrast = new PictureControlKnob(*this, 0, 85, config, "Contrast", "HELP-Contrast",
                                         &VideoConfig::GetSDContrast, &VideoConfig::SetSDContrast));
  Add(fHue = new PictureControlKnob(*this, 0, 170, config, "Hue", "HELP-Hue", &VideoConfig::GetSDHue,
                                    &VideoConfig::SetSDHue));
}

SDPictureControls::~SDPictureControls() { DeleteAll(); }

// ------------------------------------------------------------ screen

Screen::Screen(View& page, PCIVideoConfig& config)
    : fPCI(config), fConfig(&config), fFormat(fConfig), fPreview(std::make_unique<PreviewView>(fConfig, this)) {
  page.AddSubView(*this, 0, 0);
  SetFrameSize(kWidth, kHeight);
  SetVisible(true);
  AddSubView(*fPreview, 0, 0);
  fPreview->SetVisible(true);
  fKnobs = std::make_unique<SDPictureControls>(*this, config);
  fColourCorrection = std::make_unique<ASCCDLControl>(config, false, false, this);
  AddSubView(*fColourCorrection, 112, 300);
  BeginListening(&config);
}

Screen::~Screen() {
  EndListening();
  fColourCorrection.reset();
  fKnobs.reset();
  fPreview.reset();
}

void Screen::SetFormat(const VideoFormat& format) {
  fFormat = format;
  if (fPreview->GetFormat() != format) {
    fPreview->SetPreviewActive(false);
    fPreview->SetFormat(format);
    fPreview->SetPreviewActive(true);
  }
  const bool hd = format.IsHD();
  const float width = hd ? kWidth : kSDWidth, height = hd ? kHeight : kSDHeight;
  fPreview->SetFrameSize(width, height);
  fKnobs->SetVisible(!hd);
  fPreview->SetFrameOrigin(std::round((kWidth - width) / 2), std::round((kHeight - height) / 2));
  Invalidate();
}

void Screen::ConfigChanged() {
  SetFormat(PreviewFormatFor(fConfig));
  const Point origin = fColourCorrection->GetFrameOrigin();
  const Point clamped = ClampPanelOrigin(origin.x, origin.y);
  if (clamped.x != origin.x || clamped.y != origin.y) fColourCorrection->SetFrameOrigin(clamped);
}

Point Screen::ClampPanelOrigin(float x, float y) {
  const Size panel = fColourCorrection->GetFrameSize();
  const float right =
      fKnobs->IsShown() && IsAnalogSDInput(fPCI.GetInputSource()) ? fKnobs->GetFrameOrigin().x : kWidth;
  return Point{std::min(right - panel.width, std::max(x, 0.0f)), std::min(kHeight - panel.height, std::max(y, 0.0f))};
}

bool Screen::SupportsFeature(int feature) {
  return feature == kFeatureMouseDown || feature == kFeatureHover || View::SupportsFeature(feature);
}

namespace {
bool Inside(const Rect& frame, const Point& point) {
  return point.x >= frame.x && point.y >= frame.y && point.x < frame.x + frame.width &&
         point.y < frame.y + frame.height;
}
}  // namespace

void Screen::MouseHover(bool left, const Point& local, int) {
  const bool over = !left && IsShown() &&
                    (Inside(fPreview->GetFrame(), local) || Inside(fColourCorrection->GetFrame(), local));
  FadePanel(over);
}

void Screen::PointerOverPreview(bool left) { FadePanel(IsShown() && !left); }

void Screen::FadePanel(bool over) {
  switch (fColourCorrection->GetFadeState()) {
    case PopupWindowFader::kFadingIn:
    case PopupWindowFader::kShown:
      if (!over) fColourCorrection->FadeOut();
      break;
    case PopupWindowFader::kHidden:
    case PopupWindowFader::kFadingOut:
      if (over) fColourCorrection->FadeIn();
      break;
    default:
      break;
  }
}

void Screen::MouseDown(const Point& local, int, bool) {
  const Rect frame = fColourCorrection->GetFrame();
  if (!fColourCorrection->IsShown() || !Inside(frame, local)) return;
  fDragging = true;
  fDragX = local.x - frame.x;
  fDragY = local.y - frame.y;
}

void Screen::MouseDragged(const Point& point, int) {
  if (!fDragging) return;
  const Point to = ClampPanelOrigin(point.x - fDragX, point.y - fDragY);
  const Point origin = fColourCorrection->GetFrameOrigin();
  if (to.x != origin.x || to.y != origin.y) fColourCorrection->SetFrameOrigin(to);
}

void Screen::MouseUp(int) { fDragging = false; }

// ------------------------------------------------------------ page

PreviewPage::PreviewPage(PCIVideoConfig& config) {
  fScreen = new Screen(*this, config);
  Add(fScreen);
  fScreen->SetFormat(PreviewFormatFor(VideoConfigPtr(&config)));
}

PreviewPage::~PreviewPage() { DeleteAll(); }

}  // namespace Orvanta::PCIConsole
