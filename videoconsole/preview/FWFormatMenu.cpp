#include "videoconsole/preview/FWFormatMenu.h"

#include "framework/items/LocalizedString.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/controls/FormatMenus.h"
#include "videoconsole/preview/Screen.h"

namespace Orvanta {

namespace {
constexpr uint32_t kRaster720p = 0x200;
constexpr unsigned long kSoftwareIDQuiven4 = 36;
}  // namespace

FWFormatMenu::FWFormatMenu(View& parent, const VideoConfigPtr& config, Screen& screen)
    : PagePopupMenuView(parent, 18, 18, GetLocalizedString("Preview Format")),
      fConfig(config),
      fFireWire(fConfig.get() ? fConfig->GetFireWireVideoConfig(false) : nullptr),
      fScreen(screen) {
  BeginListening(fConfig.get());
  Rebuild();
  SetVisible(true);
}

void FWFormatMenu::Rebuild() {
  if (!fFireWire) return;
  ++fRebuilds;
  const bool enabled = !fConfig->IsPlaybackOnly();
  SetEnabled(enabled);
  fScreen.SetEnabled(enabled);
  RemoveAllItems();
  VideoConfig::FireWireConfigMode& capture = *fFireWire->GetFireWireCaptureConfigMode();
  const bool hdPreview = fFireWire->GetPreviewFormat() == 1;
  const bool is720p = capture.GetResolutionCode() == kRaster720p;
  const bool pal = !capture.IsNTSC();
  const bool sdInput = fFireWire->IsSDInput();
  uint32_t hd = kDvh5;
  if (fConfig->GetSoftwareID() == kSoftwareIDQuiven4) {
    if (is720p || sdInput || capture.GetFrameRateCode() != 0) hd = kFRPr;
  } else if (is720p) {
    hd = kDvhp;
  }
  if (sdInput) {
    AppendItem(GetLocalizedString(pal ? "576i (PAL)" : "480i (NTSC)"), k2vuy);
  } else {
    const FormatCode code = ModeFormat(capture);
    if (Is480Compatible(code))
      AppendItem(GetLocalizedString("480i (NTSC)"), k2vuy);
    else if (Is576Compatible(code))
      AppendItem(GetLocalizedString("576i (PAL)"), k2vuy);
  }
  AppendItem(GetLocalizedString(is720p ? "720p" : "1080"), hd);
  fMarked = GetItemCount() < 2 ? static_cast<uint32_t>(GetHandle().GetItemUserData(1)) : (hdPreview ? hd : k2vuy);
  if (const int index = FindItemByUserData(fMarked)) SetCheckedItem(index);
  VideoFormat::Flags flags = hdPreview ? (is720p ? VideoFormat::k720Lines : VideoFormat::k1080Lines)
                                       : (pal ? VideoFormat::k625Lines : VideoFormat::k525Lines | VideoFormat::k480ActiveLines);
  SizeToFit();
  fScreen.SetFormat(VideoFormat(fConfig, fMarked, flags), false);
  Invalidate();
}

void FWFormatMenu::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR) {
  if (menu != this) return;
  if (fFireWire) fFireWire->SetPreviewFormat(index > 1 ? 1 : 0, VideoConfig::kWriteWhenChanged);
  Rebuild();
  Invalidate();
}

void FWFormatMenu::StatusChanged(unsigned long status) {
  if (status == kRebuildStatus) Rebuild();
}

}  // namespace Orvanta
