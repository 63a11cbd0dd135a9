#include "videoconsole/controls/PCIConsoleMenus.h"

#include "framework/items/LocalizedString.h"
#include "platform/ui/menus.h"
#include "video/lib/TimeCode.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/preview/PCIPreviewPage.h"
#include "videoconsole/preview/PreviewView.h"

namespace Orvanta::PCIConsole {

namespace {
constexpr int kChanged = VideoConfig::kWriteWhenChanged;
constexpr uint32_t kPlaybackMode = 0x40000000;
}  // namespace

// ------------------------------------------------------------ the family

PCIConfigMenu::PCIConfigMenu(View& parent, PCIVideoConfig& config, const char* label, const char* help, float x,
                             float y, float width)
    : PCIPopupMenuView(parent, GetLocalizedString(label), y, width, x), fConfig(config), fHelp(help) {
  BeginListening(&config);
  SetToolTip(GetLocalizedString(help));
}

PCIConfigMenu::~PCIConfigMenu() { EndListening(); }

bool PCIConfigMenu::IsGantrel() const { return fConfig.GetSoftwareID() == 2; }

void PCIConfigMenu::Finish(std::initializer_list<Item> items) {
  RemoveAllItems();
  for (const Item& item : items) {
    if (!item.key)
      AppendSeparator();
    else
      AppendItem(GetLocalizedString(item.key), item.value);
  }
  if (const int index = FindItemByUserData(Current())) SetCheckedItem(index);
  SizeToFit();
  Apply();
  SetVisible(true);
}

void PCIConfigMenu::Apply() {
  const bool enable = ShouldEnable();
  SetEnabled(enable);
  const char* disabled = DisabledHelp();
  SetToolTip(GetLocalizedString(!enable && disabled ? disabled : fHelp));
}

void PCIConfigMenu::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) {
  if (menu != this) return;
  PagePopupMenuView::MenuItemSelected(menu, index, userData);
  Choose(static_cast<uint32_t>(userData));
  Invalidate();
}

void PCIConfigMenu::ConfigChanged() {
  if (const int index = FindItemByUserData(Current())) SetCheckedItem(index);
  Apply();
  Invalidate();
}

// ------------------------------------------------------------ the members

InputSrcMenu::InputSrcMenu(View& parent, PCIVideoConfig& config)
    : PCIConfigMenu(parent, config, "Input Source", "HELP-InputSource", 530, 8, 153) {
  if (IsGantrel())
    Finish({{"SDI", 5}, {"HDMI", 4}, {"Component YPbPr", 2}, {"Component RGB", 3}, {"Composite (front)", 0},
            {"S-Video (front)", 1}, {"Composite (BNC)", 6}, {"S-Video (BNC)", 7}});
  else
    Finish({{"HDMI", 4}, {"Component YPbPr", 2}, {"Component RGB", 3}, {"Composite (front)", 0},
            {"S-Video (front)", 1}, {"Composite (rear)", 6}, {"S-Video (rear)", 7}});
}
uint32_t InputSrcMenu::Current() { return static_cast<uint32_t>(fConfig.GetInputSource()); }
void InputSrcMenu::Choose(uint32_t value) {
  // The input chosen again changes nothing, on the card or on the screen.
  if (value == Current()) return;
  Orvanta::PCIConsole::PreviewView::WithPreviewDisabled paused;
  fConfig.SetInputSource(value, kChanged);
}

CaptureClockSourceMenu::CaptureClockSourceMenu(View& parent, PCIVideoConfig& config, float x, float y, float width)
    : PCIConfigMenu(parent, config, "Capture Clock Source", "HELP-CaptureClock", x, y, width) {
  if (IsGantrel())
    Finish({{"CaptureClock-Source", 0}, {"CaptureClock-Internal", 0x10000}, {"CaptureClock-RefIn", 0x20000}});
  else
    Finish({{"CaptureClock-Source", 0}, {"CaptureClock-Internal", 0x10000}});
}
uint32_t CaptureClockSourceMenu::Current() { return static_cast<uint32_t>(fConfig.GetCaptureClockSource()); }
void CaptureClockSourceMenu::Choose(uint32_t value) { fConfig.SetCaptureClockSource(value, kChanged); }

PlaybackClockSourceMenu::PlaybackClockSourceMenu(View& parent, PCIVideoConfig& config, float x, float y,
                                                 float width)
    : PCIConfigMenu(parent, config, "Playback Clock Source", "HELP-PlaybackClock", x, y, width) {
  if (IsGantrel())
    Finish({{"PlaybackClock-Source", 0x18000000}, {"PlaybackClock-Internal", 0}, {"PlaybackClock-RefIn", 0x8000000}});
  else
    Finish({{"PlaybackClock-Source", 0x18000000}, {"PlaybackClock-Internal", 0}});
}
uint32_t PlaybackClockSourceMenu::Current() { return static_cast<uint32_t>(fConfig.GetPlaybackClockSource()); }
void PlaybackClockSourceMenu::Choose(uint32_t value) { fConfig.SetPlaybackClockSource(value, kChanged); }

AnalogOutputModeMenu::AnalogOutputModeMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "Analog Output Format", "HELP-AnalogOutputMode", x, y, 160) {
  Finish({{"CVBS + S-Video Y/C", 0}, {"Component YPbPr", 0x1000000}, {"Component RGB", 0x2000000}});
}
uint32_t AnalogOutputModeMenu::Current() { return static_cast<uint32_t>(fConfig.GetAnalogOutputMode()); }
void AnalogOutputModeMenu::Choose(uint32_t value) { fConfig.SetAnalogOutputMode(value, kChanged); }

HDMIOutputMenu::HDMIOutputMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "HDMI Format", "HELP-HDMIFormat", x, y, 160) {
  Finish({{"HDMI YCbCr", 1}, {"HDMI RGB", 0}, {"DVI", 4}});
}
uint32_t HDMIOutputMenu::Current() {
  return static_cast<uint32_t>(fConfig.GetHDMIOutputColor() | fConfig.GetHDMIOutputDVI());
}
void HDMIOutputMenu::Choose(uint32_t value) {
  // The DVI field only cached (with its copy in register 560), then both
  // fields of register 532 in one forced write.
  fConfig.SetHDMIOutputDVI(value & 0xC, VideoConfig::kStoreOnly);
  fConfig.SetHDMIOutputColor(value & 3, VideoConfig::kWriteAlways);
}

namespace {
bool IsNTSCFormat(PCIVideoConfig& config) {
  VideoConfig::ConfigMode* mode =
      config.GetOperationMode() == kPlaybackMode ? config.GetPlaybackConfigMode() : config.GetCaptureConfigMode();
  return mode && mode->IsNTSC();
}
}  // namespace

NTSCSetupMenu::NTSCSetupMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "NTSC Setup", "HELP-NTSCSetup", x, y, 160) {
  Finish({{"USA (7.5%)", 0}, {"Japan (0%)", 1}});
}
uint32_t NTSCSetupMenu::Current() { return static_cast<uint32_t>(fConfig.GetNTSCSetup()); }
void NTSCSetupMenu::Choose(uint32_t value) { fConfig.SetNTSCSetup(value, kChanged); }
bool NTSCSetupMenu::ShouldEnable() { return IsNTSCFormat(fConfig); }

AnalogFormatMenu::AnalogFormatMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "480i Component Levels", "HELP-ComponentFormat", x, y, 160) {
  Finish({{"EBU N10", 0}, {"Sony Beta", 4}, {"Sony Beta Japan", 8}, {"Panasonic MII", 12}});
}
// The levels in place (bits 2-4), as the library takes and answers them.
uint32_t AnalogFormatMenu::Current() { return static_cast<uint32_t>(fConfig.GetComponentAnalogFormat()); }
void AnalogFormatMenu::Choose(uint32_t value) { fConfig.SetComponentAnalogFormat(value, kChanged); }
bool AnalogFormatMenu::ShouldEnable() { return IsNTSCFormat(fConfig); }

TimecodeSourceMenu::TimecodeSourceMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "Timecode Source", "HELP-TimecodeSource", x, y, 180) {
  Finish({{"Sony 9-Pin", 0}, {"LTC", 1}, {"SD VITC", 3}, {"SDI Embedded", 2}});
}
uint32_t TimecodeSourceMenu::Current() { return static_cast<uint32_t>(fConfig.GetTimecodeSource()); }
void TimecodeSourceMenu::Choose(uint32_t value) { fConfig.SetTimecodeSource(value, kChanged); }

namespace {
// The deck's timecode needs no destination while capturing.
bool TimecodeOutputsApply(PCIVideoConfig& config) {
  return config.GetTimecodeSource() != 0 || config.GetOperationMode() != 0;
}
}  // namespace

TimecodeDestMenu::TimecodeDestMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "Timecode Destination", "HELP-TimecodeDest", x, y, 180) {
  Finish({{"None", 0}, {"SD VITC, LTC", 0x200}, {"SDI Embedded, LTC", 0x100}});
}
uint32_t TimecodeDestMenu::Current() { return static_cast<uint32_t>(fConfig.GetTimecodeDestination()); }
void TimecodeDestMenu::Choose(uint32_t value) { fConfig.SetTimecodeDestination(value, kChanged); }
bool TimecodeDestMenu::ShouldEnable() { return TimecodeOutputsApply(fConfig); }

SDIOutTimecodeFormatMenu::SDIOutTimecodeFormatMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "SDI Timecode Type", "HELP-TimecodeType", x, y, 180) {
  Finish({{"LTC", 0}, {"VITC 1", 0x10000}, {"VITC 2", 0x20000}});
}
uint32_t SDIOutTimecodeFormatMenu::Current() { return static_cast<uint32_t>(fConfig.GetSDITimecodeType()); }
void SDIOutTimecodeFormatMenu::Choose(uint32_t value) { fConfig.SetSDITimecodeType(value, kChanged); }
bool SDIOutTimecodeFormatMenu::ShouldEnable() { return TimecodeOutputsApply(fConfig); }

SDIPatchThruModeControl::SDIPatchThruModeControl(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "SDI Loop Thru Mode", "HELP-SDIMode", x, y, 160) {
  Finish({{"SDIMode-Indirect", 0}, {"SDIMode-Direct", 0x800000}});
}
uint32_t SDIPatchThruModeControl::Current() { return static_cast<uint32_t>(fConfig.GetSDIPatchThruMode()); }
void SDIPatchThruModeControl::Choose(uint32_t value) { fConfig.SetSDIPatchThruMode(value, kChanged); }

namespace {
// The playback offset as the card holds it: 29.97 fps and no time until
// the card has one.
TCOffset OffsetOf(PCIVideoConfig& config) {
  TCOffset offset{3, {0, 0, 0, 0}};
  config.GetTCOffset(offset);
  return offset;
}
}  // namespace

TCOffsetTypeMenu::TCOffsetTypeMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "", "HELP-TCOffsetType", x, y, 130) {
  Finish({{"23.976 fps", 0}, {"24 fps", 1}, {"25 fps", 2}, {"29.97 fps", 3}, {"29.97 fps drop", 4}, {"30 fps", 5}});
}
uint32_t TCOffsetTypeMenu::Current() { return OffsetOf(fConfig).rate; }
void TCOffsetTypeMenu::Choose(uint32_t value) {
  TCOffset offset = OffsetOf(fConfig);
  offset.rate = value;
  fConfig.SetTCOffset(offset);
}

DropFrameMenu::DropFrameMenu(View& parent, PCIVideoConfig& config, float x, float y)
    : PCIConfigMenu(parent, config, "Playback 29.97 fps Timecode", "HELP-TCDropFrame", x, y, 175) {
  Finish({{"Drop Frame", 1}, {"Non-Drop Frame", 0}});
}
uint32_t DropFrameMenu::Current() { return fConfig.GetPlaybackDropFrame() ? 1 : 0; }
void DropFrameMenu::Choose(uint32_t value) { fConfig.SetPlaybackDropFrame(value != 0); }

FormatMenu::FormatMenu(View& parent, PCIVideoConfig& config)
    : PCIConfigMenu(parent, config, "Video Format", "HELP-FormatMenu", 30, 8, 133) {
  Finish({{"486i 29.97", 0x3000},
          {"576i 25", 0x2100},
          {nullptr, 0},
          {"720p 23.976", 0x200},
          {"720p 24", 0x1200},
          {"720p 25", 0x2200},
          {"720p 29.97", 0x3200},
          {"720p 30", 0x4200},
          {"720p 50", 0x5200},
          {"720p 59.94", 0x6200},
          {"720p 60", 0x7200},
          {nullptr, 0},
          {"1080p 23.976", 0x300},
          {"1080p 24", 0x1300},
          {"1080p 25", 0x2300},
          {"1080p 29.97", 0x3300},
          {"1080p 30", 0x4300},
          {nullptr, 0},
          {"1080i 25", 0x2400},
          {"1080i 29.97", 0x3400},
          {"1080i 30", 0x4400},
          {nullptr, 0},
          {"1080psf 23.976", 0x500},
          {"1080psf 24", 0x1500},
          {"1080psf 25", 0x2500},
          {"1080psf 29.97", 0x3500},
          {"1080psf 30", 0x4500}});
}
uint32_t FormatMenu::Current() {
  VideoConfig::PCIConfigMode* mode = fConfig.GetPCIConfigMode();
  return mode ? (mode->GetResolutionCode() | mode->GetFrameRateCode()) : 0;
}
void FormatMenu::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  HMENU menu = GetHandle().GetNativeMenu();
  const int count = GetMenuItemCount(menu);
  // The console's own preview holding the engine restricts nothing.
  if (fConfig.GetIsochPriority() != 0 && !fConfig.HoldsVideoEngine()) {
    const uint32_t checked = Current();
    const uint32_t raster = checked & 0xF00, rate = checked & 0x7000;
    const uint32_t twin = raster == 0x500 ? (rate | 0x300) : raster == 0x300 ? (rate | 0x500) : checked;
    for (int position = 0; position < count; ++position)
      EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED);
    for (uint32_t code : {checked, twin})
      if (const int index = FindItemByUserData(code))
        EnableMenuItem(menu, static_cast<UINT>(index - 1), MF_BYPOSITION | MF_ENABLED);
    fRestricted = true;
  } else if (fRestricted) {
    for (int position = 0; position < count; ++position)
      EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_ENABLED);
    fRestricted = false;
  }
  PCIConfigMenu::MouseDown(local, modifiers, doubleClick);
}

void FormatMenu::Choose(uint32_t value) {
  VideoConfig::PCIConfigMode* mode = fConfig.GetPCIConfigMode();
  if (!mode) return;
  Orvanta::PCIConsole::PreviewView::WithPreviewDisabled paused;
  mode->SetResolutionCode(value & 0xF00);
  mode->SetFrameRateCode(value & 0x7000);
  mode->Apply();
  // 1080p and 1080psf share the raster; the card is told which it sends.
  if ((value & 0xF00) == 0x300) fConfig.SetSegmentedFrameOutput(0, kChanged);
  if ((value & 0xF00) == 0x500) fConfig.SetSegmentedFrameOutput(0x10, kChanged);
}

}  // namespace Orvanta::PCIConsole
