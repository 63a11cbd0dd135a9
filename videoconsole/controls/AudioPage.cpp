#include "videoconsole/controls/AudioPage.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "platform/ui/menus.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleSection.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/SampleRateMenu.h"

namespace Orvanta {

namespace {
constexpr int kChanged = VideoConfig::kWriteWhenChanged;
constexpr uint32_t kPlaybackMode = 0x40000000;
const Color kWhite{1, 1, 1, 1};

UString Text(const char* key) { return GetLocalizedString(key); }
UString Text(const std::string& key) { return GetLocalizedString(key.c_str()); }
// HDMI embedded audio counts as the embedded source.
uint32_t BankSource(PCIVideoConfig& config, uint32_t bank) {
  const uint32_t source = config.GetAudioInputBank(bank);
  return source == kInputHDMI ? kInputEmbedded : source;
}
// The trims' register: the TRS inputs' first, the BNC+RCA inputs' second.
bool SecondTrims(uint32_t source) { return source == kInputBNCRCA; }
}  // namespace

// ------------------------------------------------------------ LabelView

LabelView::LabelView(View& parent, const char* key, float x, float y) : fText(Text(key)) {
  SetFrameSize(std::ceil(MeasureConsoleText(fText, 0, 12)), 15);  // whole pixels hold the whole text
  parent.AddSubView(*this, x, y);
  SetVisible(true);
}

void LabelView::Draw(DrawingContext& context) {
  context.SetFont(0, 12, kWhite);
  context.DrawText(fText, 1, GetBounds());
}

// ------------------------------------------------------------ AudioInputBankMenu

AudioInputBankMenu::AudioInputBankMenu(View& parent, const char* label, uint32_t bank, PCIVideoConfig& config)
    : PCIPopupMenuView(parent, Text(label), 20, 175, 85.0f + 179.0f * (bank - 1)),
      VideoConfig::Listener(&config),
      fConfig(config),
      fBank(bank) {
  SetToolTip(Text(bank == 1 ? "HELP-Input-Bank1" : "HELP-Input-Bank2"));
  AppendItem(Text("Input-AnalogTRS"), kInputTRS);
  AppendItem(Text("Input-SDI/HDMI"), kInputEmbedded);
  AppendItem(Text("Input-AES/EBU"), kInputAES);
  AppendItem(Text("Input-BNC+RCA-Long"), kInputBNCRCA);
  if (bank == 2) AppendItem(Text("Input-None"), kInputNone);
  SizeToFit();
  Refresh();
  SetVisible(true);
}

AudioInputBankMenu::~AudioInputBankMenu() { EndListening(); }

bool AudioInputBankMenu::IsItemEnabled(uint32_t source) const {
  const int index = FindItemByUserData(source);
  if (!index) return false;
  return (GetMenuState(GetHandle().GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION) & MF_GRAYED) == 0;
}

void AudioInputBankMenu::Refresh() {
  if (fBank == 2) {
    // What bank 1 takes, bank 2 cannot take as well.
    const uint32_t a = BankSource(fConfig, 1);
    const struct {
      uint32_t source;
      bool enabled;
    } rules[] = {{kInputTRS, a != kInputTRS && a != kInputBNCRCA},
                 {kInputAES, a != kInputAES && a != kInputBNCRCA},
                 {kInputEmbedded, a != kInputEmbedded},
                 {kInputBNCRCA, a == kInputEmbedded},
                 {kInputNone, true}};
    for (const auto& rule : rules)
      if (const int index = FindItemByUserData(rule.source))
        EnableMenuItem(GetHandle().GetNativeMenu(), static_cast<UINT>(index - 1),
                       MF_BYPOSITION | (rule.enabled ? MF_ENABLED : MF_GRAYED));
  }
  if (const int index = FindItemByUserData(BankSource(fConfig, fBank))) SetCheckedItem(index);
  Invalidate();
}

bool AudioInputBankMenu::EmbeddedAvailable() {
  const int checked = GetCheckedItem();
  const uint32_t source = checked ? BankSource(fConfig, fBank) : kInputTRS;
  if (source != kInputEmbedded) return true;
  switch (fConfig.GetInputSource()) {
    case 4: return !(fConfig.GetOperationMode() == kPlaybackMode && fConfig.GetPlaybackClockSource() == 0x8000000);
    case 5: return fConfig.GetAudioSampleRate() <= 48000;
    default: return false;
  }
}

UString AudioInputBankMenu::GetCheckedItemText() {
  if (GetCheckedItem() && BankSource(fConfig, fBank) == kInputBNCRCA) return Text("Input-BNC+RCA-Short");
  if (EmbeddedAvailable()) return PCIPopupMenuView::GetCheckedItemText();
  return Text("Input-SDI/HDMI-unavailable");
}

int AudioInputBankMenu::GetFontIndex() { return EmbeddedAvailable() ? PCIPopupMenuView::GetFontIndex() : 2; }

void AudioInputBankMenu::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) {
  if (menu != this) return;
  PCIPopupMenuView::MenuItemSelected(menu, index, userData);
  fConfig.SetAudioInputBank(fBank, static_cast<uint32_t>(userData), kChanged);
  Invalidate();
}

void AudioInputBankMenu::ConfigChanged() { Refresh(); }

// ------------------------------------------------------------ the output selector

OutputBankSelectorView::Button::Button(OutputBankSelectorView& selector, uint32_t value, const char* caption,
                                       const std::string& help, int row, int column, int font)
    : fValue(value), fCaption(Text(caption)), fHelp(help), fFont(font) {
  PngImageWin* on = PngImageCache::Instance().GetImage(GetAudioImageName(row, column, 1));
  fImageOff = row * 6 + column * 2;
  fImageOn = fImageOff + 1;
  SetFrameSize(ImageWidth(on), ImageHeight(on));
  // The caption's place is measured once, for the caption it starts with.
  fTextOffset = Point{std::floor((ImageWidth(on) - MeasureConsoleText(fCaption, font, 13)) / 2),
                      row == 0 ? -3.0f : row == 1 ? -1.0f : 1.0f};
  selector.AddSubView(*this, 0, 0);
  SetVisible(true);
  UpdateTip();
}

bool OutputBankSelectorView::Button::SupportsFeature(int feature) { return feature == kFeatureNewBuffer; }

void OutputBankSelectorView::Button::UpdateTip() {
  if (!fEnabled) {
    SetToolTip(UString());
    return;
  }
  std::string key = (fSelected ? "HELP-" : "HELP-Not-") + fHelp + (fStereo ? "-Stereo" : "");
  SetToolTip(Text(key));
}

void OutputBankSelectorView::Button::SetSelected(bool selected) {
  if (selected == fSelected) return;
  fSelected = selected;
  Invalidate();
  UpdateTip();
}

void OutputBankSelectorView::Button::SetStereo(bool stereo, const char* caption) {
  fStereo = stereo;
  if (caption) fCaption = Text(caption);
  Invalidate();
  UpdateTip();
}

void OutputBankSelectorView::Button::SetButtonEnabled(bool enabled) {
  fEnabled = enabled;
  SetEnabled(enabled);
  UpdateTip();
}

void OutputBankSelectorView::Button::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  const int row = fImageOff / 6, column = (fImageOff % 6) / 2;
  DrawConsoleImage(context, PngImageCache::Instance().GetImage(GetAudioImageName(row, column, fSelected ? 1 : 0)),
                   Point{0, 0});
  const Size size = GetFrameSize();
  context.SetFont(fFont, 13, fSelected ? Color{1, 0.75f, 0, 0.9f} : Color{1, 1, 1, 0.5f});
  context.DrawText(fCaption, 1,
                   Rect{fTextOffset.x, fTextOffset.y + (fSelected ? 1.0f : 0.0f), size.width, size.height});
}

OutputBankSelectorView::OutputBankSelectorView(View& parent, const char* label, int row, bool stereo, float x,
                                               float y)
    : fLabel(Text(label)) {
  const std::string base = label;
  fButtons.push_back(new Button(*this, 1, "Output-Bank1", "Bank1-" + base, row, 0, 1));
  fButtons.push_back(new Button(*this, 2, "Output-Bank2", "Bank2-" + base, row, 1, 1));
  fButtons.push_back(new Button(*this, 0, "Output-Off", "Off-" + base, row, 2, 0));
  float at = 68;
  for (Button* button : fButtons) {
    fOwned.Add(button);
    button->SetFrameOrigin(at, 0);
    at += button->GetFrameSize().width;
  }
  SetFrameSize(at, fButtons[0]->GetFrameSize().height);
  parent.AddSubView(*this, x, y);
  SetVisible(true);
  SetStereo(stereo);
  fSelection = 0;
  SetSelection(1);
}

OutputBankSelectorView::~OutputBankSelectorView() { fOwned.DeleteAll(); }

void OutputBankSelectorView::SetStereo(bool stereo) {
  fStereo = stereo;
  fButtons[0]->SetStereo(stereo, stereo ? "Output-Bank1-Stereo" : "Output-Bank1");
  fButtons[1]->SetStereo(stereo, stereo ? "Output-Bank2-Stereo" : "Output-Bank2");
  fButtons[2]->SetStereo(stereo, nullptr);
}

void OutputBankSelectorView::SetSelection(uint32_t value) {
  fSelection = value;
  for (Button* button : fButtons) button->SetSelected(button->GetValue() == value);
}

void OutputBankSelectorView::SelectionChanged(uint32_t) {}

void OutputBankSelectorView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  context.SetFont(0, 12, kWhite);
  context.DrawText(fLabel, 1, Rect{0, 13, GetFrameSize().width, 8});
}

void OutputBankSelectorView::HitTest(const Point& local) {
  fPending = fSelection;
  fInside = false;
  for (Button* button : fButtons)
    if (button->GetFrame().Contains(local)) {
      fPending = button->GetValue();
      fInside = true;
    }
  for (Button* button : fButtons) button->SetSelected(button->GetValue() == fPending);
}

void OutputBankSelectorView::MouseDown(const Point& local, int, bool) {
  if (!IsEnabled()) return;
  HitTest(local);
  fPressed = fInside;
}

void OutputBankSelectorView::MouseDragged(const Point& local, int) {
  if (fPressed) HitTest(local);
}

void OutputBankSelectorView::MouseUp(int) {
  const bool choose = fPressed && fInside && fPending != fSelection;
  fPressed = false;
  if (!choose) {
    SetSelection(fSelection);
    return;
  }
  SetSelection(fPending);
  SelectionChanged(fPending);
}

AudioOutputBankControl::AudioOutputBankControl(View& parent, const char* label, int row, uint32_t bit, float y,
                                               bool stereo, PCIVideoConfig& config)
    : OutputBankSelectorView(parent, label, row, stereo, 13, y),
      VideoConfig::Listener(&config),
      fConfig(config),
      fBit(bit),
      fHelp(std::string("HELP-") + label) {
  SetToolTip(Text(fHelp));
  ConfigChanged();
  SetVisible(true);
}

AudioOutputBankControl::~AudioOutputBankControl() { EndListening(); }

void AudioOutputBankControl::SelectionChanged(uint32_t value) { fConfig.SetAudioFieldBits(fBit, value, kChanged); }

void AudioOutputBankControl::SetControlEnabled(bool enabled) {
  if (enabled == fEnabled) return;
  fEnabled = enabled;
  SetEnabled(enabled);
  for (Button* button : fButtons) button->SetButtonEnabled(enabled);
  SetToolTip(Text(enabled ? fHelp : fHelp + "-Disabled"));
  Invalidate();
}

void AudioOutputBankControl::ConfigChanged() {
  const uint32_t selection = fConfig.GetAudioFieldBits(fBit);
  if (selection != GetSelection()) SetSelection(selection);
  const uint32_t rate = fConfig.GetAudioSampleRate();
  // The SDI output carries no more than 48 kHz.
  if (fBit == 14) SetControlEnabled(rate <= 48000);
  if (fBit == 12) {
    VideoConfig::PCIConfigMode* mode = fConfig.GetPCIConfigMode();
    const bool stereo = mode && mode->GetResolutionCode() <= 0x100 && rate >= 88200;
    if (stereo != IsStereo()) SetStereo(stereo);
  }
}

// ------------------------------------------------------------ trims

AudioTrimKnobBtn::AudioTrimKnobBtn(TrimKnobPairView& pair, uint32_t source, uint32_t channel, float x, float y,
                                   PCIVideoConfig& config)
    : PCIKnobView(x, y, pair), VideoConfig::Listener(&config), fPair(pair), fConfig(config), fSource(source),
      fChannel(channel) {
  if (source == kInputTRS)
    SetRange(-12, 22);
  else
    SetRange(-10, 18);
  SetDefaultValue(0);
  SetStep(1);
  SetDragScale(0.25f);
  SetToolTip(Text(source == kInputTRS ? "HELP-TrimTRS" : "HELP-TrimRCA"));
  ConfigChanged();
}

AudioTrimKnobBtn::~AudioTrimKnobBtn() { EndListening(); }

UString AudioTrimKnobBtn::FormatValue(float value) {
  const long n = std::lround(value);
  std::u16string text;
  if (n < 0) text += u'\u2212';
  if (n > 0) text += u'+';
  for (char c : std::to_string(std::labs(n))) text += static_cast<char16_t>(c);
  return UString(text);
}

void AudioTrimKnobBtn::ValueChanged(float value) {
  fPair.SetTrim(fChannel, static_cast<int>(std::lround(value)));
}

void AudioTrimKnobBtn::ConfigChanged() {
  const float v = static_cast<float>(static_cast<int8_t>(fConfig.GetAudioTrim(SecondTrims(fSource), fChannel)));
  // A trim outside the knob's range leaves the knob where it is.
  if (v < GetMinimum() || v > GetMaximum() || v == GetValue()) return;
  SetValue(v);
  Invalidate();
}

PairButtonView::PairButtonView(View& parent, Listener& listener, float x, float y) : fListener(listener) {
  PngImageWin* image = GetConsoleImage(kPairButtonOff);
  SetFrameSize(ImageWidth(image), ImageHeight(image));
  parent.AddSubView(*this, x, y);
  SetVisible(true);
}

void PairButtonView::SetLinked(bool linked) {
  if (linked == fLinked) return;
  fLinked = linked;
  Invalidate();
}

void PairButtonView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  DrawConsoleImage(context, GetConsoleImage(fLinked ? kPairButtonOn : kPairButtonOff), Point{0, 0});
}

void PairButtonView::MouseDown(const Point&, int, bool) {
  fLinked = !fLinked;
  Invalidate();
  fListener.Toggled(*this);
}

TrimKnobPairView::TrimKnobPairView(View& page, uint32_t source, uint32_t channel, float x, float y,
                                   PCIVideoConfig& config)
    : VideoConfig::Listener(&config), fConfig(config), fSource(source), fChannel(channel) {
  fLeft = new AudioTrimKnobBtn(*this, source, channel, 0, 0, config);
  fRight = new AudioTrimKnobBtn(*this, source, channel + 1, 63, 0, config);
  fPairButton = new PairButtonView(*this, *this, 44, 15);
  fPairButton->SetToolTip(Text("HELP-Pair"));
  fOwned.Add(fLeft);
  fOwned.Add(fRight);
  fOwned.Add(fPairButton);
  float right = 0, bottom = 0;
  for (View* child : {static_cast<View*>(fLeft), static_cast<View*>(fRight), static_cast<View*>(fPairButton)}) {
    const Rect frame = child->GetFrame();
    right = std::max(right, frame.x + frame.width);
    bottom = std::max(bottom, frame.y + frame.height);
  }
  SetFrameSize(right, bottom);
  page.AddSubView(*this, x, y);
  Refresh();
}

TrimKnobPairView::~TrimKnobPairView() {
  EndListening();
  fOwned.DeleteAll();
}

void TrimKnobPairView::Refresh() {
  SetVisible(fConfig.GetAudioInputBank(1) == fSource || fConfig.GetAudioInputBank(2) == fSource);
  fPairButton->SetLinked(fConfig.GetStereoLink(false, fChannel));
}

void TrimKnobPairView::ConfigChanged() { Refresh(); }

void TrimKnobPairView::SetTrim(uint32_t channel, int value) {
  const uint32_t byte = static_cast<uint32_t>(value) & 0xFF;
  fConfig.SetAudioTrim(SecondTrims(fSource), channel, byte, kChanged);
  if (!fPairButton->IsLinked()) return;
  fConfig.SetAudioTrim(SecondTrims(fSource), channel ^ 1, byte, kChanged);
  (channel == fChannel ? fRight : fLeft)->ConfigChanged();
}

void TrimKnobPairView::Toggled(PairButtonView& button) {
  fConfig.SetStereoLink(false, fChannel, button.IsLinked(), kChanged);
  if (!button.IsLinked()) return;
  // Linked, both channels take the left one's trim.
  const float left = static_cast<float>(static_cast<int8_t>(fConfig.GetAudioTrim(SecondTrims(fSource), fChannel)));
  fRight->ValueChanged(left);
  fRight->ConfigChanged();
}

TrimKnobBackgroundView::TrimKnobBackgroundView(View& page, float x, float y, PCIVideoConfig& config)
    : VideoConfig::Listener(&config), fConfig(config), fTitle(Text("Analog Input Trims")) {
  page.AddSubView(*this, x, y);
  ConfigChanged();
}

TrimKnobBackgroundView::~TrimKnobBackgroundView() { EndListening(); }

void TrimKnobBackgroundView::ConfigChanged() {
  PngImageWin* image = GetConsoleImage(kTrimKnobArray);
  const uint32_t a = fConfig.GetAudioInputBank(1), b = fConfig.GetAudioInputBank(2);
  if (a == kInputTRS || b == kInputTRS) {
    SetFrameSize(ImageWidth(image), ImageHeight(image) + 18);
    SetVisible(true);
  } else if (a == kInputBNCRCA || b == kInputBNCRCA) {
    SetFrameSize(ImageWidth(image), std::floor(ImageHeight(image) * 0.25f) + 18);
    SetVisible(true);
  } else {
    SetVisible(false);
  }
  Invalidate();
}

void TrimKnobBackgroundView::Draw(DrawingContext& context) {
  PngImageWin* image = GetConsoleImage(kTrimKnobArray);
  DrawConsoleImage(context, image, Point{0, 18});
  context.SetFont(0, 12, kWhite);
  context.DrawText(fTitle, 2, Rect{0, 0, ImageWidth(image), 14});
}

// ------------------------------------------------------------ the page

AudioPage::AudioPage(VideoConfigPtr config) : fConfig(std::move(config)) {
  PCIVideoConfig* pci = fConfig.get() ? fConfig->GetPCIVideoConfig(false) : nullptr;
  if (!pci) return;
  const unsigned long id = pci->GetSoftwareID();
  auto section = [this](float x, float y, float w, float h) {
    auto* s = new AudioPageSection(*this, x, y, w, h);
    Add(s);
    return s;
  };
  if (id == 2) {
    AudioPageSection* rate = section(20, 25, 200, 60);
    rate->Add(new SampleRateMenu(*rate, 120, 20, 12, fConfig));
    AudioPageSection* inputs = section(20, 111, 520, 65);
    inputs->Add(new LabelView(*inputs, "Inputs", 13, 10));
    for (uint32_t bank : {1u, 2u}) {
      auto* menu = new AudioInputBankMenu(*inputs, bank == 1 ? "Bank 1" : "Bank 2", bank, *pci);
      inputs->Add(menu);
      fBankMenus.push_back(menu);
    }
    AddOutputs(*section(20, 217, 520, 160), *pci,
               {{"Output-Analog", 2, 8, 35, false},
                {"Output-AES/EBU", 1, 10, 61, false},
                {"Output-HDMI", 1, 12, 87, false},
                {"Output-SDI", 0, 14, 113, false}});
    fTrimBackground = new TrimKnobBackgroundView(*this, 555, 93, *pci);
    Add(fTrimBackground);
    for (uint32_t i = 0; i < 4; ++i) {
      auto* pair = new TrimKnobPairView(*this, kInputTRS, 2 * i, 565, 120.0f + 67 * i, *pci);
      Add(pair);
      fTrims.push_back(pair);
    }
    auto* rca = new TrimKnobPairView(*this, kInputBNCRCA, 0, 565, 120, *pci);
    Add(rca);
    fTrims.push_back(rca);
  } else if (id == 1) {
    AudioPageSection* rate = section(87, 35, 290, 64);
    rate->Add(new SampleRateMenu(*rate, 220, 20, 13, fConfig));
    AddOutputs(*section(88, 225, 525, 134), *pci,
               {{"Output-Analog", 2, 8, 35, false}, {"Output-HDMI", 1, 12, 61, false},
                {"Output-S/PDIF", 0, 10, 87, true}});
    fTrimBackground = new TrimKnobBackgroundView(*this, 486, 112, *pci);
    Add(fTrimBackground);
    auto* rca = new TrimKnobPairView(*this, kInputBNCRCA, 0, 496, 139, *pci);
    Add(rca);
    fTrims.push_back(rca);
  }
}

AudioPage::~AudioPage() { DeleteAll(); }

void AudioPage::AddOutputs(ConsoleSection& section, PCIVideoConfig& config, std::initializer_list<OutputRow> rows) {
  section.Add(new LabelView(section, "Outputs", 13, 10));
  for (const OutputRow& r : rows) {
    auto* control = new AudioOutputBankControl(section, r.label, r.row, r.bit, r.y, r.stereo, config);
    section.Add(control);
    fOutputs.push_back(control);
  }
}

}  // namespace Orvanta
