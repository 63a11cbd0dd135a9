#include "plugins/premiere/CaptureMenus.h"

#include "framework/core/UStringOutStream.h"
#include "framework/items/LocalizedString.h"
#include "plugins/premiere/CaptureDevice.h"
#include "video/lib/VideoConfig.h"
#include "videoconsole/controls/FireWirePopupMenuSkin.h"
#include "videoconsole/controls/PCIPopupMenuSkin.h"

namespace Orvanta {
namespace capture {

using zarn_premiere::IsFireWireConfig;
using zarn_premiere::IsPCIConfig;
using zarn_premiere::RateValue;

namespace {

constexpr ULONG_PTR kSeparatorData = 0xDEADF00D;

UString Text(const char16_t* text) { return UString(text); }

uint32_t SoftwareID(const VideoConfigPtr& config) {
  VideoConfig* held = const_cast<VideoConfigPtr&>(config).get();
  return held ? static_cast<uint32_t>(held->GetSoftwareID()) : 0;
}

}  // namespace

std::unique_ptr<PopupMenuSkin> MakeCaptureMenuSkin(const VideoConfigPtr& config, const UString& title, float width) {
  if (IsPCIConfig(config)) return std::make_unique<PCIPopupMenuSkin>(title, width);
  // A configuration of neither family gets the FireWire look: a menu view
  // cannot stand without a skin.
  return std::make_unique<FireWirePopupMenuSkin>(title, width);
}

// ---- CaptureMenu ----

CaptureMenu::CaptureMenu(View& parent, float x, float y, const VideoConfigPtr& config, const UString& title,
                         float width, CaptureMenuListener* listener)
    : PagePopupMenuView(parent, x, y, MakeCaptureMenuSkin(config, title, width)), fListener(listener) {}

void CaptureMenu::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) {
  PagePopupMenuView::MenuItemSelected(menu, index, userData);
  if (menu == this && fListener) fListener->MenuChanged(this);
}

int32_t CaptureMenu::GetCheckedValue() const {
  const int index = GetCheckedItem();
  return index ? static_cast<int32_t>(GetHandle().GetItemUserData(index)) : 0;
}

bool CaptureMenu::CheckValue(int32_t value) {
  const int index = FindItemByUserData(static_cast<ULONG_PTR>(static_cast<uint32_t>(value)));
  if (!index) return false;
  SetCheckedItem(index);
  Invalidate();
  return true;
}

std::vector<int32_t> CaptureMenu::ItemValues() const {
  std::vector<int32_t> values;
  for (int i = 1; i <= GetItemCount(); ++i) values.push_back(static_cast<int32_t>(GetHandle().GetItemUserData(i)));
  return values;
}

std::vector<UString> CaptureMenu::ItemTexts() const {
  std::vector<UString> texts;
  for (int i = 1; i <= GetItemCount(); ++i) texts.push_back(GetItemText(i));
  return texts;
}

// ---- SelectInputMenu ----

SelectInputMenu::SelectInputMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                                 CaptureMenuListener* listener)
    : CaptureMenu(parent, x, y, config, GetLocalizedString("Input Source"), width, listener), fConfig(config) {}

void SelectInputMenu::Populate(const VideoFormat& format, uint32_t rateValue) {
  const bool hadChecked = GetCheckedItem() != 0;
  const int32_t remembered = GetCheckedValue();
  RemoveAllItems();
  auto add = [this](const char* key, int32_t value) {
    AppendItem(GetLocalizedString(key), static_cast<ULONG_PTR>(static_cast<uint32_t>(value)));
  };
  if (IsFireWireConfig(fConfig)) {
    add("SD Composite", 0);
    add("SD S-Video", 1);
    add("SD Component YPbPr", 2);
    add("SD Component RGB", 3);
    add("SD SDI", 4);
    AppendSeparator();
    add("HD Component YPbPr", 5);
    add("HD Component RGB", 6);
    add("HD SDI", 7);
  } else if (IsPCIConfig(fConfig)) {
    const uint32_t id = SoftwareID(fConfig);
    if (id == 2) add("SDI", 5);
    if (!(format.Height() == 720 && rateValue < 500000)) {
      add("HDMI", 4);
      add("Component YPbPr", 2);
      add("Component RGB", 3);
      if (!format.IsHD()) {
        add("Composite (front)", 0);
        add("S-Video (front)", 1);
        if (id == 2) {
          add("Composite (BNC)", 6);
          add("S-Video (BNC)", 7);
        } else {
          add("Composite (rear)", 6);
          add("S-Video (rear)", 7);
        }
      }
    }
  }
  const int index = hadChecked ? FindItemByUserData(static_cast<ULONG_PTR>(static_cast<uint32_t>(remembered))) : 0;
  SetCheckedItem(index ? index : 1);
  Invalidate();
}

// ---- FrameRateMenu ----

FrameRateMenu::FrameRateMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                             CaptureMenuListener* listener)
    : CaptureMenu(parent, x, y, config, GetLocalizedString("Frame Rate"), width, listener), fConfig(config) {}

void FrameRateMenu::Populate(const VideoFormat& format, uint32_t wanted) {
  if (wanted == 0) wanted = GetValue();
  RemoveAllItems();
  const double lowest = SoftwareID(fConfig) == 1 && format.Height() == 720 ? 50.0 : 0.0;
  for (unsigned long i = 0; i < format.GetNumPossibleFrameRates(); ++i) {
    const double rate = format.GetNthPossibleFrameRate(i);
    if (lowest - rate >= 0.02) continue;
    UString text;
    { UStringOutStream(text) << rate; }
    AppendItem(text, RateValue(rate));
  }
  for (uint32_t value : {wanted, 599400u, 299700u})
    if (int index = FindItemByUserData(value)) {
      SetCheckedItem(index);
      Invalidate();
      return;
    }
  SetCheckedItem(1);
  Invalidate();
}

// ---- PCIFormatMenu ----

PCIFormatMenu::PCIFormatMenu(View& parent, float x, float y, const VideoConfigPtr& config,
                             const VideoFormat& captureFormat, float width, CaptureMenuListener* listener)
    : CaptureMenu(parent, x, y, config, GetLocalizedString("Video Format"), width, listener), fConfig(config) {
  const auto code = static_cast<uint32_t>(captureFormat.QTFormat());
  if (zarn_premiere::IsUncompressedFourCC(code)) {
    for (uint32_t flags : {0x24u, 0x04u, 0x02u, 0x08u, 0x110u, 0x210u, 0x310u}) AddFormat(VideoFormat(config, code, flags));
  } else {
    const std::pair<const char*, uint32_t> rows[] = {{"dvc ", 0x24},  {"dvpp", 0x42},  {"dv5n", 0x24},
                                                     {"dv5p", 0x42},  {"dvhp", 0x08},  {"dvh6", 0x110},
                                                     {"dvh6", 0x210}, {"dvh6", 0x310}};
    for (const auto& [name, flags] : rows) {
      const uint32_t fourCC = (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
                              (uint32_t(uint8_t(name[2])) << 8) | uint32_t(uint8_t(name[3]));
      AddFormat(VideoFormat(config, fourCC, flags | VideoFormat::kConverted));
    }
  }
  if (!SelectFormat(captureFormat)) SetCheckedItem(1);
}

void PCIFormatMenu::AddFormat(const VideoFormat& format) {
  const VideoFormat::Flags flags = format.GetFlags();
  UString text = (flags & VideoFormat::kConverted) && format.IsHD() ? UString(u"DVCProHD") : format.Name();
  text += UString(u" ");
  { UStringOutStream(text) << format.Height(); }
  if (format.Height() == 720) {
    text += UString(u"p");
  } else if (format.Height() == 1080) {
    const uint32_t scan = flags & VideoFormat::kScanMask;
    if (scan == VideoFormat::kInterlaced)
      text += UString(u"i");
    else if (scan == VideoFormat::kProgressive)
      text += UString(u"p");
    else if (scan == VideoFormat::kSegmentedFrame)
      text += UString(u"PsF");
  } else {
    text += UString(u"i");
  }
  AppendItem(text, fFormats.size());
  fFormats.push_back(format);
}

bool PCIFormatMenu::SelectFormat(const VideoFormat& format) {
  for (size_t i = 0; i < fFormats.size(); ++i)
    if (fFormats[i] == format) return CheckValue(static_cast<int32_t>(i));
  return false;
}

VideoFormat PCIFormatMenu::GetSelectedFormat() const {
  if (fFormats.empty()) return VideoFormat(fConfig);
  if (!GetCheckedItem()) return fFormats.front();
  const auto place = static_cast<size_t>(GetCheckedValue());
  return place < fFormats.size() ? fFormats[place] : fFormats.front();
}

// ---- the fixed menus ----

AudioBitDepthMenu::AudioBitDepthMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                                     CaptureMenuListener* listener)
    : CaptureMenu(parent, x, y, config, GetLocalizedString("Audio Bit Depth"), width, listener) {
  AppendItem(Text(u"16"), 16);
  AppendItem(Text(u"24"), 24);
  SetCheckedItem(1);
}

AudioPatchThruMenu::AudioPatchThruMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                                       CaptureMenuListener* listener)
    : CaptureMenu(parent, x, y, config, GetLocalizedString("Audio Monitoring"), width, listener) {
  AppendItem(Text(u"None"), 0);
  AppendItem(Text(u"Mix to Stereo"), 1);
  AppendItem(Text(u"Direct"), 2);
  SetCheckedItem(2);
}

int32_t AudioPatchThruMenu::GetValue() const { return zarn_premiere::ClampAudioMonitoring(GetCheckedValue()); }

SampleRateMenu::SampleRateMenu(View& parent, float x, float y, const VideoConfigPtr& config, float width,
                               CaptureMenuListener* listener)
    : CaptureMenu(parent, x, y, config, GetLocalizedString("Audio Sample Rate"), width, listener) {
  for (int32_t rate : {44100, 48000, 88200, 96000}) {
    UString text;
    { UStringOutStream(text) << rate; }
    AppendItem(text, static_cast<ULONG_PTR>(rate));
  }
  SetCheckedItem(2);
}

AudioInputMenu::AudioInputMenu(View& parent, float x, float y, const VideoConfigPtr& config, const UString& title,
                               float width, const std::vector<AudioInputRecord>& inputs, CaptureMenuListener* listener)
    : CaptureMenu(parent, x, y, config, title, width, listener), fInputs(inputs) {
  AppendItem(GetLocalizedString("None"), static_cast<ULONG_PTR>(0xFFFFFFFFu));
  for (const AudioInputRecord& input : fInputs)
    AppendItem(input.name, static_cast<ULONG_PTR>(static_cast<uint32_t>(input.id)));
}

void AudioInputMenu::SelectValue(int32_t value) {
  bool listed = false;
  for (const AudioInputRecord& input : fInputs) listed = listed || input.id == value;
  if (!listed) value = -1;
  CheckValue(value);
}

}  // namespace capture
}  // namespace Orvanta
