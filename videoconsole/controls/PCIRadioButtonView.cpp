#include "videoconsole/controls/PCIRadioButtonView.h"

#include <cmath>

#include <algorithm>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
const Color kOutline{105 / 255.0f, 107 / 255.0f, 109 / 255.0f, 1};
const Color kFill{33 / 255.0f, 36 / 255.0f, 39 / 255.0f, 1};
const Color kWhite{1, 1, 1, 1};
constexpr int kTextSize = 12;
constexpr float kMinimumWidth = 175;
constexpr float kRowStep = 154;
constexpr float kColumnStep = 28;
}  // namespace

// ------------------------------------------------------------ Button

PCIRadioButtonView::Button::Button(const UString& text) : fText(text) {
  SetFont(0, kTextSize, kWhite);
  PngImageWin* image = GetConsoleImage(kRadioButtonOn);
  // Whole pixels: a view's picture is as wide as its width's whole part,
  // and a text measured 35.8 wide needs 36 of them.
  SetFrameSize(ImageWidth(image) + 10 + std::ceil(MeasureConsoleText(text, 0, kTextSize)), ImageHeight(image));
}

bool PCIRadioButtonView::Button::SupportsFeature(int feature) {
  // The group takes the mouse for its buttons.
  return feature == kFeatureNewBuffer;
}

void PCIRadioButtonView::Button::SetSelected(bool selected) {
  if (selected == fSelected) return;
  fSelected = selected;
  Invalidate();
}

void PCIRadioButtonView::Button::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  PngImageWin* image = GetConsoleImage(fSelected ? kRadioButtonOn : kRadioButtonOff);
  DrawConsoleImage(context, image, Point{0, 0});
  const Size size = GetFrameSize();
  const float left = ImageWidth(image) + 10;
  if (size.width <= left || size.height <= 0) return;
  context.SetFont(0, kTextSize, kWhite);
  context.DrawText(fText, 1, Rect{left, 0, size.width - left, size.height});
}

// ------------------------------------------------------------ the group

PCIRadioButtonView::PCIRadioButtonView(View& parent, const UString& title, int count, float x, float y, bool oneRow)
    : ConsoleSection(parent, x, y, kMinimumWidth, 72, kOutline, kFill), fOneRow(oneRow), fToAdd(count), fTitle(title) {}

PCIRadioButtonView::~PCIRadioButtonView() = default;

void PCIRadioButtonView::AddButton(const UString& text, const UString& help) {
  auto* button = new Button(text);
  button->SetToolTip(help);
  AddSubView(*button, 0, 0);
  button->SetVisible(true);
  Add(button);
  fButtons.push_back(button);
  if (--fToAdd == 0) Layout();
}

void PCIRadioButtonView::Layout() {
  float width = std::max(MeasureConsoleText(fTitle, 0, kTextSize) + 32, kMinimumWidth);
  const float n = static_cast<float>(fButtons.size());
  if (fOneRow) {
    for (size_t i = 0; i < fButtons.size(); ++i) fButtons[i]->SetFrameOrigin(12 + kRowStep * i, 36);
    SetFrameSize(std::max(width, 12 + kRowStep * n), 72);
  } else {
    float widest = 0;
    for (size_t i = 0; i < fButtons.size(); ++i) {
      fButtons[i]->SetFrameOrigin(12, 8 + kColumnStep * (i + 1));
      widest = std::max(widest, fButtons[i]->GetFrameSize().width);
    }
    width = std::max(width, widest + 36);
    SetFrameSize(width, 16 + kColumnStep * (n + 1));
  }
  ShowSelected(fSelected);
}

void PCIRadioButtonView::ShowSelected(int index) {
  for (size_t i = 0; i < fButtons.size(); ++i) fButtons[i]->SetSelected(static_cast<int>(i) + 1 == index);
}

void PCIRadioButtonView::SetSelection(int index) {
  if (index == fSelected) return;
  fSelected = index;
  ShowSelected(index);
}

void PCIRadioButtonView::SelectionChanged(int) {}

void PCIRadioButtonView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  ConsoleSection::Draw(context);
  context.SetFont(0, kTextSize, kWhite);
  context.DrawText(fTitle, 1, Rect{16, 8, GetFrameSize().width - 16, 16});
}

void PCIRadioButtonView::Track(const Point& local) {
  fTracked = fSelected;
  fInside = false;
  for (size_t i = 0; i < fButtons.size(); ++i)
    if (fButtons[i]->GetFrame().Contains(local)) {
      fTracked = static_cast<int>(i) + 1;
      fInside = true;
      break;
    }
  ShowSelected(fTracked);
}

void PCIRadioButtonView::MouseDown(const Point& local, int, bool) {
  Track(local);
  fTracking = fInside;
}

void PCIRadioButtonView::MouseDragged(const Point& local, int) {
  if (fTracking) Track(local);
}

void PCIRadioButtonView::MouseUp(int) {
  const bool choose = fTracking && fInside && fTracked != fSelected;
  fTracking = false;
  if (!choose) {
    // Released outside or on the selection: the selection shows again.
    ShowSelected(fSelected);
    return;
  }
  SetSelection(fTracked);
  SelectionChanged(fTracked);
}

namespace PCIConsole {

DefaultOperationModeButton::DefaultOperationModeButton(View& parent, float x, float y, PCIVideoConfig& config,
                                                       float height)
    : PCIRadioButtonView(parent, GetLocalizedString("Default Mode"), 2, x, y, false), fConfig(config) {
  BeginListening(&config);
  SetToolTip(GetLocalizedString("HELP-DefaultMode"));
  AddButton(GetLocalizedString("CaptureMode"), GetLocalizedString("HELP-DefaultModeCapture"));
  AddButton(GetLocalizedString("PlaybackMode"), GetLocalizedString("HELP-DefaultModePlayback"));
  ConfigChanged();
  SetFrameSize(GetFrameSize().width, height);
  SetVisible(true);
}

void DefaultOperationModeButton::SelectionChanged(int index) { fConfig.SetDefaultModePlayback(index == 2); }

void DefaultOperationModeButton::ConfigChanged() { SetSelection(fConfig.IsDefaultModePlayback() ? 2 : 1); }

PausedInterlacedModeBtn::PausedInterlacedModeBtn(View& parent, float x, float y, PCIVideoConfig& config, bool oneRow)
    : PCIRadioButtonView(parent, GetLocalizedString("Interlace Pause Mode"), 3, x, y, oneRow), fConfig(config) {
  BeginListening(&config);
  SetToolTip(GetLocalizedString("HELP-PauseInterlaceMode"));
  AddButton(GetLocalizedString("Full Frame"), GetLocalizedString("HELP-PauseInterlaceFrame"));
  AddButton(GetLocalizedString("Field 1"), GetLocalizedString("HELP-PauseInterlaceField1"));
  AddButton(GetLocalizedString("Field 2"), GetLocalizedString("HELP-PauseInterlaceField2"));
  ConfigChanged();
  if (!oneRow) SetFrameSize(200, GetFrameSize().height);
  SetVisible(true);
}

void PausedInterlacedModeBtn::SelectionChanged(int index) {
  if (index == 1) {
    // Only the single-field bit goes: the field bit stays as it was.
    fConfig.SetPausedInterlaceMode(0, VideoConfig::kWriteWhenChanged);
    return;
  }
  // Both bits of register 792 in one forced write.
  fConfig.SetPausedInterlaceMode(0x1000, VideoConfig::kStoreOnly);
  fConfig.SetPausedInterlacedField(index == 3 ? 0x2000 : 0, VideoConfig::kWriteAlways);
}

void PausedInterlacedModeBtn::ConfigChanged() {
  if (!fConfig.GetPausedInterlaceMode())
    SetSelection(1);
  else
    SetSelection(fConfig.GetPausedInterlacedField() ? 3 : 2);
}

}  // namespace PCIConsole
}  // namespace Orvanta
