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

FWFormatMenu::Offer FWFormatMenu::OfferFor(VideoConfig& config, FireWireVideoConfig& fireWire) {
  Offer offer;
  VideoConfig::FireWireConfigMode& capture = *fireWire.GetFireWireCaptureConfigMode();
  const bool hdPreview = fireWire.GetPreviewFormat() == 1;
  const bool is720p = capture.GetResolutionCode() == kRaster720p;
  const bool pal = !capture.IsNTSC();
  const bool sdInput = fireWire.IsSDInput();
  offer.hdCode = kDvh5;
  if (config.GetSoftwareID() == kSoftwareIDQuiven4) {
    if (is720p || sdInput || capture.GetFrameRateCode() != 0) offer.hdCode = kFRPr;
  } else if (is720p) {
    offer.hdCode = kDvhp;
  }
  if (sdInput) {
    offer.sdText = pal ? "576i (PAL)" : "480i (NTSC)";
  } else {
    const FormatCode code = ModeFormat(capture);
    if (Is480Compatible(code)) offer.sdText = "480i (NTSC)";
    else if (Is576Compatible(code)) offer.sdText = "576i (PAL)";
  }
  offer.hdText = is720p ? "720p" : "1080";
  // The HD item alone is marked whatever the preview bit says.
  offer.marked = !offer.sdText || hdPreview ? offer.hdCode : k2vuy;
  offer.flags = hdPreview ? (is720p ? VideoFormat::k720Lines : VideoFormat::k1080Lines)
                          : (pal ? VideoFormat::k625Lines : VideoFormat::k525Lines | VideoFormat::k480ActiveLines);
  return offer;
}

VideoFormat FWFormatMenu::PreviewFormatFor(VideoConfigPtr config) {
  VideoConfig* base = config.get();
  FireWireVideoConfig* fireWire = base ? base->GetFireWireVideoConfig(false) : nullptr;
  if (!fireWire) return VideoFormat(config);
  const Offer offer = OfferFor(*base, *fireWire);
  return VideoFormat(config, offer.marked, offer.flags);
}

void FWFormatMenu::Rebuild() {
  if (!fFireWire) return;
  ++fRebuilds;
  const bool enabled = !fConfig->IsPlaybackOnly();
  SetEnabled(enabled);
  fScreen.SetEnabled(enabled);
  RemoveAllItems();
  const Offer offer = OfferFor(*fConfig, *fFireWire);
  if (offer.sdText) AppendItem(GetLocalizedString(offer.sdText), k2vuy);
  AppendItem(GetLocalizedString(offer.hdText), offer.hdCode);
  fMarked = offer.marked;
  if (const int index = FindItemByUserData(fMarked)) SetCheckedItem(index);
  SizeToFit();
  fScreen.SetFormat(VideoFormat(fConfig, fMarked, offer.flags), false);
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
