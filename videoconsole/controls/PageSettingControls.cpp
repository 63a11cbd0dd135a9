#include "videoconsole/controls/PageSettingControls.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "platform/ui/menus.h"
#include "video/lib/TimeCode.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {

constexpr int kWhenChanged = VideoConfig::kWriteWhenChanged;
constexpr unsigned long kPlaybackOperation = 0x80000000;
constexpr uint32_t kSoftwareIDQuiven4 = 36;
constexpr uint32_t kSelectedInput = 0x30000;
constexpr uint32_t kSingleField = 0x1000;

FireWireVideoConfig* FireWireOf(const VideoConfigPtr& config) {
  VideoConfig* target = const_cast<VideoConfigPtr&>(config).get();
  return target ? target->GetFireWireVideoConfig(false) : nullptr;
}

// The FireWire half of a setting: nothing on a configuration of another
// kind.
template <typename R, typename F>
std::function<R(VideoConfig&)> OnFireWire(F f) {
  return [f](VideoConfig& config) -> R {
    FireWireVideoConfig* fireWire = config.GetFireWireVideoConfig(false);
    return fireWire ? f(*fireWire) : R{};
  };
}
template <typename F>
std::function<void(VideoConfig&, unsigned long)> SetOnFireWire(F f) {
  return [f](VideoConfig& config, unsigned long value) {
    if (FireWireVideoConfig* fireWire = config.GetFireWireVideoConfig(false)) f(*fireWire, value);
  };
}

// The 480-line rule of the NTSC set-up and analog format menus: the mode
// the unit runs (playback in playback, else capture) has 480 lines.
bool Runs480Lines(VideoConfig& config) {
  VideoConfig::ConfigMode* mode =
      config.GetOperationMode() == kPlaybackOperation ? config.GetPlaybackConfigMode() : config.GetCaptureConfigMode();
  return mode && mode->IsNTSC();
}

}  // namespace

// ---- knobs ----

SettingKnob::SettingKnob(View& parent, const VideoConfigPtr& config, const char* label, float x, float y, Getter get,
                         Setter set)
    : KnobView(parent, GetLocalizedString(label), x, y),
      VideoConfig::Listener(const_cast<VideoConfigPtr&>(config).get()),
      fConfig(config),
      fGet(get),
      fSet(set) {
  Follow();
  SetVisible(true);
}

SettingKnob::~SettingKnob() { EndListening(); }

void SettingKnob::Follow() {
  VideoConfig* config = fConfig.get();
  if (!config) return;
  const float position = static_cast<float>((config->*fGet)()) / 255.0f;
  if (position >= 0 && position <= 1 && position != GetValue()) SetValue(position);
  SetEnabled(!config->IsPlaybackOnly());
}

void SettingKnob::ValueChanged(float value) {
  if (VideoConfig* config = fConfig.get()) (config->*fSet)(static_cast<unsigned long>(value * 255), kWhenChanged);
}

void SettingKnob::ConfigChanged() { Follow(); }

SDBrightnessKnobBtn::SDBrightnessKnobBtn(View& parent, const VideoConfigPtr& config)
    : SettingKnob(parent, config, "SD Composite and S-Video Brightness", 30, 20, &VideoConfig::GetSDBrightness,
                  &VideoConfig::SetSDBrightness) {}

SDContrastKnobBtn::SDContrastKnobBtn(View& parent, const VideoConfigPtr& config)
    : SettingKnob(parent, config, "SD Composite and S-Video Contrast", 223, 20, &VideoConfig::GetSDContrast,
                  &VideoConfig::SetSDContrast) {}

SDHueKnobBtn::SDHueKnobBtn(View& parent, const VideoConfigPtr& config)
    : SettingKnob(parent, config, "SD Composite and S-Video Hue", 30, 94, &VideoConfig::GetSDHue,
                  &VideoConfig::SetSDHue) {}

// ---- radio groups ----

SettingRadio::SettingRadio(View& parent, const VideoConfigPtr& config, const char* title, const char* label0,
                           const char* label1, float x, float y, uint32_t value1, Get get, Set set)
    : RadioButtonView(parent, GetLocalizedString(title), GetLocalizedString(label0), GetLocalizedString(label1), x, y),
      VideoConfig::Listener(const_cast<VideoConfigPtr&>(config).get()),
      fConfig(config),
      fValue1(value1),
      fGet(std::move(get)),
      fSet(std::move(set)) {
  SetVisible(true);
}

SettingRadio::~SettingRadio() { EndListening(); }

void SettingRadio::Follow() {
  if (VideoConfig* config = fConfig.get()) SetSelected(fGet(*config) != 0 ? 1 : 0);
}

void SettingRadio::SelectionChanged(int index) {
  if (VideoConfig* config = fConfig.get()) fSet(*config, index == 1 ? fValue1 : 0);
}

void SettingRadio::ConfigChanged() { Follow(); }

SDComponentColorBtn::SDComponentColorBtn(View& parent, const VideoConfigPtr& config)
    : SettingRadio(parent, config, "SD Component Output Color Mode", "RGB", "YPbPr", 4, 66, 1,
                   OnFireWire<unsigned long>([](FireWireVideoConfig& c) { return c.GetSDComponentOutputColor(); }),
                   SetOnFireWire([](FireWireVideoConfig& c, unsigned long v) { c.SetSDComponentOutputColor(v, kWhenChanged); })) {
  Follow();
}

HDComponentColorBtn::HDComponentColorBtn(View& parent, const VideoConfigPtr& config)
    : SettingRadio(parent, config, "HD Component Output Color Mode", "RGB", "YPbPr", 204, 66, 1,
                   OnFireWire<unsigned long>([](FireWireVideoConfig& c) { return c.GetHDComponentOutputColor(); }),
                   SetOnFireWire([](FireWireVideoConfig& c, unsigned long v) { c.SetHDComponentOutputColor(v, kWhenChanged); })) {
  Follow();
}

HDMIOutSrcBtn::HDMIOutSrcBtn(View& parent, const VideoConfigPtr& config)
    : SettingRadio(parent, config, "HDMI Output Source", "SD", "HD", 4, 118, 0x800,
                   OnFireWire<unsigned long>([](FireWireVideoConfig& c) { return c.GetHDMIOutputSource(); }),
                   SetOnFireWire([](FireWireVideoConfig& c, unsigned long v) { c.SetHDMIOutputSource(v, kWhenChanged); })) {
  Follow();
}

PausedInterlacedModeBtn::PausedInterlacedModeBtn(View& parent, const VideoConfigPtr& config)
    : SettingRadio(parent, config, "Interlace Pause Mode", "Full Frame", "Single Field", 3, 115, kSingleField,
                   [](VideoConfig& c) { return c.GetPausedInterlaceMode(); },
                   [](VideoConfig& c, unsigned long v) { c.SetPausedInterlaceMode(v, kWhenChanged); }) {
  Follow();
}

PausedInterlacedFieldBtn::PausedInterlacedFieldBtn(View& parent, const VideoConfigPtr& config)
    : SettingRadio(parent, config, "Interlaced Field When Paused", "Field 1", "Field 2", 203, 115, 0x2000,
                   [](VideoConfig& c) { return c.GetPausedInterlacedField(); },
                   [](VideoConfig& c, unsigned long v) { c.SetPausedInterlacedField(v, kWhenChanged); }) {
  Follow();
}

void PausedInterlacedFieldBtn::Follow() {
  SettingRadio::Follow();
  if (VideoConfig* config = fConfig.get()) SetEnabled(config->GetPausedInterlaceMode() == kSingleField);
}

// ---- menus ----

SettingMenu::SettingMenu(View& parent, const VideoConfigPtr& config, const char* label, float x, float y,
                         float skinWidth, std::initializer_list<Item> items, Get get, Set set)
    : PagePopupMenuView(parent, x, y, *label ? GetLocalizedString(label) : UString(), skinWidth),
      VideoConfig::Listener(const_cast<VideoConfigPtr&>(config).get()),
      fConfig(config),
      fFireWire(FireWireOf(config)),
      fGet(std::move(get)),
      fSet(std::move(set)) {
  RemoveAllItems();
  for (const Item& item : items) {
    if (item.text) AppendItem(GetLocalizedString(item.text), item.userData);
    else AppendSeparator();
  }
  SizeToFit();
  SetVisible(true);
}

SettingMenu::~SettingMenu() { EndListening(); }

void SettingMenu::Mark(unsigned long value) {
  if (const int index = FindItemByUserData(value)) SetCheckedItem(index);
  Invalidate();
}

void SettingMenu::Grey(int index, bool greyed) {
  EnableMenuItem(GetHandle().GetNativeMenu(), static_cast<UINT>(index - 1),
                 MF_BYPOSITION | (greyed ? MF_GRAYED : MF_ENABLED));
}

bool SettingMenu::IsItemGreyed(int index) const {
  const UINT state = GetMenuState(GetHandle().GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION);
  return state != static_cast<UINT>(-1) && (state & MF_GRAYED) != 0;
}

void SettingMenu::Follow() {
  if (VideoConfig* config = fConfig.get()) Mark(fGet(*config));
}

void SettingMenu::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) {
  PagePopupMenuView::MenuItemSelected(menu, index, userData);
  if (menu != this) return;
  if (VideoConfig* config = fConfig.get()) fSet(*config, static_cast<unsigned long>(userData));
  Invalidate();
}

void SettingMenu::ConfigChanged() { Follow(); }

NTSCOutLegalizerMenu::NTSCOutLegalizerMenu(View& parent, const VideoConfigPtr& config)
    : SettingMenu(parent, config, "NTSC Broadcast Legalizer", 10, 16, kDefaultSkinWidth,
                  {{"Off", 0},
                   {nullptr, 0},
                   {"131 IRE", 0x10000},
                   {"120 IRE", 0x20000},
                   {"115 IRE", 0x60000},
                   {"110 IRE", 0xA0000},
                   {nullptr, 0},
                   {"120 IRE Soft", 0x30000},
                   {"115 IRE Soft", 0x70000},
                   {"110 IRE Soft", 0xB0000},
                   {nullptr, 0},
                   {"120 IRE Chroma LT 50", 0x40000},
                   {"115 IRE Chroma LT 50", 0x80000},
                   {"110 IRE Chroma LT 50", 0xC0000},
                   {nullptr, 0},
                   {"120 IRE Soft Chroma LT 50", 0x50000},
                   {"115 IRE Soft Chroma LT 50", 0x90000},
                   {"110 IRE Soft Chroma LT 50", 0xD0000}},
                  OnFireWire<unsigned long>([](FireWireVideoConfig& c) { return c.GetNTSCBroadcastLegalizer(); }),
                  SetOnFireWire([](FireWireVideoConfig& c, unsigned long v) { c.SetNTSCBroadcastLegalizer(v, kWhenChanged); })) {
  Follow();
}

PALOutLegalizerMenu::PALOutLegalizerMenu(View& parent, const VideoConfigPtr& config)
    : SettingMenu(parent, config, "PAL Broadcast Legalizer", 210, 16, kDefaultSkinWidth,
                  {{"Off", 0}, {"950mV", 0x100000}, {"930mV", 0x200000}},
                  OnFireWire<unsigned long>([](FireWireVideoConfig& c) { return c.GetPALBroadcastLegalizer(); }),
                  SetOnFireWire([](FireWireVideoConfig& c, unsigned long v) { c.SetPALBroadcastLegalizer(v, kWhenChanged); })) {
  Follow();
}

PlaybackClockSourceMenu::PlaybackClockSourceMenu(View& parent, const VideoConfigPtr& config)
    : SettingMenu(parent, config, "Playback Clock Source", 10, 16, kDefaultSkinWidth,
                  {{"Internal", 0}, {"REF In SD", 0x10000}, {"REF In HD", 0x20000}, {"Selected Input", kSelectedInput}},
                  [](VideoConfig& c) { return c.GetPlaybackClockSource(); },
                  [](VideoConfig& c, unsigned long v) { c.SetPlaybackClockSource(v, kWhenChanged); }) {
  Follow();
}

void PlaybackClockSourceMenu::Follow() {
  SettingMenu::Follow();
  if (VideoConfig* config = fConfig.get()) Grey(FindItemByUserData(kSelectedInput), config->IsPlaybackOnly());
}

DropFrameMenu::DropFrameMenu(View& parent, const VideoConfigPtr& config)
    : SettingMenu(parent, config, "Playback 29.97 fps Timecode", 209, 16, kDefaultSkinWidth,
                  {{"Drop Frame", 1}, {"Non-Drop Frame", 0}},
                  [](VideoConfig& c) -> unsigned long { return c.GetPlaybackDropFrame() ? 1 : 0; },
                  [](VideoConfig& c, unsigned long v) { c.SetPlaybackDropFrame(v != 0); }) {
  Follow();
}

TCOffsetTypeMenu::TCOffsetTypeMenu(View& parent, const VideoConfigPtr& config)
    : SettingMenu(parent, config, "", 109, 64, kDefaultSkinWidth,
                  {{"23.976 fps", 0}, {"24 fps", 1}, {"25 fps", 2}, {"29.97 fps", 3}, {"29.97 fps drop", 4}, {"30 fps", 5}},
                  [](VideoConfig& c) -> unsigned long {
                    TCOffset offset{3, {0, 0, 0, 0}};
                    c.GetTCOffset(offset);
                    return offset.rate;
                  },
                  [](VideoConfig& c, unsigned long rate) {
                    TCOffset offset{3, {0, 0, 0, 0}};
                    c.GetTCOffset(offset);
                    offset.rate = static_cast<TCOffsetRate>(rate);
                    c.SetTCOffset(offset);
                  }) {
  Follow();
}

FullRasterBandwidthMenu::FullRasterBandwidthMenu(View& parent, const VideoConfigPtr& config)
    : SettingMenu(parent, config, "Full Raster Bandwidth", 188, 11, 109, {},
                  OnFireWire<unsigned long>([](FireWireVideoConfig& c) { return c.GetFullRasterBandwidth(); }),
                  SetOnFireWire([](FireWireVideoConfig& c, unsigned long v) { c.SetFullRasterBandwidth(v, kWhenChanged); })) {
  Rebuild();
}

void FullRasterBandwidthMenu::Rebuild() {
  RemoveAllItems();
  f400Supported = fFireWire && fFireWire->IsFullRasterBandwidthSupported(400);
  if (f400Supported) AppendItem(GetLocalizedString("400"), 400);
  AppendItem(GetLocalizedString("250"), 250);
  AppendItem(GetLocalizedString("200"), 200);
  Follow();
  SizeToFit();
  SetEnabled(fConfig.get() && fConfig->GetSoftwareID() == kSoftwareIDQuiven4);
  SetVisible(true);
}

void FullRasterBandwidthMenu::Follow() {
  if (!fFireWire) return;
  const unsigned long value = fFireWire->GetFullRasterBandwidth();
  Mark(fFireWire->IsFullRasterBandwidthSupported(value) ? value : 250);
}

void FullRasterBandwidthMenu::StatusChanged(unsigned long) {
  if (fFireWire && fFireWire->IsFullRasterBandwidthSupported(400) != f400Supported) Rebuild();
}

void Setting480Menu::Follow() {
  SettingMenu::Follow();
  if (VideoConfig* config = fConfig.get()) SetEnabled(Runs480Lines(*config));
}

NTSCSetupMenu::NTSCSetupMenu(View& parent, const VideoConfigPtr& config)
    : Setting480Menu(parent, config, "NTSC Setup", 163, 101, 93, {{"USA (7.5%)", 0}, {"Japan (0%)", 1}},
                  [](VideoConfig& c) { return c.GetNTSCSetup(); },
                  [](VideoConfig& c, unsigned long v) { c.SetNTSCSetup(v, kWhenChanged); }) {
  Follow();
}


// The items carry the field in place (bits 2-4), as the library takes and
// answers it.
AnalogFormatMenu::AnalogFormatMenu(View& parent, const VideoConfigPtr& config)
    : Setting480Menu(parent, config, "480i Component Analog Format", 0, 101, 150,
                  {{"EBU N10", 0}, {"Sony Beta", 4}, {"Sony Beta Japan", 8}, {"Panasonic MII", 12}},
                  [](VideoConfig& c) { return c.GetComponentAnalogFormat(); },
                  [](VideoConfig& c, unsigned long v) { c.SetComponentAnalogFormat(v, kWhenChanged); }) {
  Follow();
}


void InputSettingMenu::Follow() {
  SettingMenu::Follow();
  if (VideoConfig* config = fConfig.get()) SetEnabled(!config->IsPlaybackOnly());
}

AutoDetectFormatMenu::AutoDetectFormatMenu(View& parent, const VideoConfigPtr& config)
    : InputSettingMenu(parent, config, "Auto Detect Input Format", 0, 11, 175,
                  {{"Manual", 0}, {"Genlock", 0x40000}, {"Format And Genlock", 0x80000}},
                  [](VideoConfig& c) { return c.GetAutoDetectFormat(); },
                  [](VideoConfig& c, unsigned long v) { c.SetAutoDetectFormat(v, kWhenChanged); }) {
  Follow();
}


TimecodeSourceMenu::TimecodeSourceMenu(View& parent, const VideoConfigPtr& config)
    : InputSettingMenu(parent, config, "Timecode Source", 188, 56, 103,
                  {{"Sony 9-Pin", 0}, {"LTC", 1}, {"SDI Embedded", 2}, {"SD VITC", 4}},
                  [](VideoConfig& c) { return c.GetTimecodeSource(); },
                  [](VideoConfig& c, unsigned long v) { c.SetTimecodeSource(v, kWhenChanged); }) {
  Follow();
}


TimecodeDestMenu::TimecodeDestMenu(View& parent, const VideoConfigPtr& config)
    : SettingMenu(parent, config, "Timecode Destination", 307, 56, 93,
                  {{"None", 0}, {"SD VITC", 0x300}, {"SD SDI", 0x100}, {"HD SDI", 0x200}},
                  [](VideoConfig& c) { return c.GetTimecodeDestination(); },
                  [](VideoConfig& c, unsigned long v) { c.SetTimecodeDestination(v, kWhenChanged); }) {
  Follow();
}

SDIOutTimecodeFormatMenu::SDIOutTimecodeFormatMenu(View& parent, const VideoConfigPtr& config)
    : SettingMenu(parent, config, "SDI Timecode Type", 0, 56, 175,
                  {{"LTC", 0}, {"VITC 1", 0x10000}, {"VITC 2", 0x20000}},
                  [](VideoConfig& c) { return c.GetSDITimecodeType(); },
                  [](VideoConfig& c, unsigned long v) { c.SetSDITimecodeType(v, kWhenChanged); }) {
  Follow();
}

// ---- check buttons ----

SettingCheck::SettingCheck(View& parent, const VideoConfigPtr& config, const char* label, float x, float y, Get get,
                           Set set)
    : CheckButtonView(parent, GetLocalizedString(label), x, y),
      VideoConfig::Listener(const_cast<VideoConfigPtr&>(config).get()),
      fConfig(config),
      fGet(std::move(get)),
      fSet(std::move(set)) {
  if (VideoConfig* target = fConfig.get()) SetChecked(fGet(*target));
  SetVisible(true);
}

SettingCheck::~SettingCheck() { EndListening(); }

void SettingCheck::CheckChanged(bool checked) {
  if (VideoConfig* config = fConfig.get()) fSet(*config, checked);
}

void SettingCheck::ConfigChanged() {
  if (VideoConfig* config = fConfig.get()) SetChecked(fGet(*config));
}

VideoEnableBtn::VideoEnableBtn(View& parent, const VideoConfigPtr& config)
    : SettingCheck(parent, config, "Enable Video", 2, 150, [](VideoConfig& c) { return c.IsVideoEnabled(); },
                   [](VideoConfig& c, bool on) {
                     if (FireWireVideoConfig* fireWire = c.GetFireWireVideoConfig(false))
                       fireWire->SetVideoEnabled(on, kWhenChanged);
                   }) {}

PlaybackOnlyBtn::PlaybackOnlyBtn(View& parent, const VideoConfigPtr& config)
    : SettingCheck(parent, config, "Playback Only (disable inputs)", 130, 150,
                   [](VideoConfig& c) { return c.IsPlaybackOnly(); },
                   [](VideoConfig& c, bool on) {
                     if (FireWireVideoConfig* fireWire = c.GetFireWireVideoConfig(false)) fireWire->SetPlaybackOnly(on);
                   }) {}

// ---- the push button ----

ManualRefreshButton::ManualRefreshButton(View& parent, const VideoConfigPtr& config)
    : VideoConfig::Listener(const_cast<VideoConfigPtr&>(config).get()), fConfig(config), fFireWire(FireWireOf(config)) {
  PngImageWin* image = GetConsoleImage(kButtonOn);
  SetFrameSize(ImageWidth(image), ImageHeight(image));
  parent.AddSubView(*this, 307, 140);
  Follow();
}

ManualRefreshButton::~ManualRefreshButton() { EndListening(); }

void ManualRefreshButton::Follow() {
  VideoConfig* config = fConfig.get();
  SetVisible(config && !config->IsPlaybackOnly() && config->GetAutoDetectFormat() == 0);
}

void ManualRefreshButton::ConfigChanged() { Follow(); }

void ManualRefreshButton::MouseDown(const Point&, int, bool) {
  if (!fPressed) {
    fPressed = true;
    Invalidate();
  }
  if (fFireWire) fFireWire->SetStreamControl(kRefreshCommand);
}

void ManualRefreshButton::MouseUp(int) {
  if (!fPressed) return;
  fPressed = false;
  Invalidate();
}

void ManualRefreshButton::Draw(DrawingContext& context) {
  const float alpha = IsEnabled() ? 1.0f : kDisabledAlpha;
  const Size size = GetFrameSize();
  context.SetFont(1, 11, fPressed ? Color{0.1f, 0.52f, 0.87f, alpha} : Color{0, 0, 0, 0.85f * alpha});
  context.DrawText(GetLocalizedString("Manual Refresh"), 2, Rect{0, 0, size.width, size.height});
  DrawConsoleImage(context, GetConsoleImage(fPressed ? kButtonOn : kButtonOff), Point{0, 0});
}

}  // namespace Orvanta
