// The Preview page's "Preview Format" menu: the SD preview of the capture's
// SD standard and the HD preview of its HD format, as far as the unit's
// input and capture format offer them; the choice goes to the unit's
// preview bit and the screen takes the marked format.
#pragma once

#include <cstdint>

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "videoconsole/controls/PagePopupMenuView.h"

class FireWireVideoConfig;

namespace Orvanta {

class Screen;

class FWFormatMenu : public PagePopupMenuView, public VideoConfig::Listener {
 public:
  // The preview's FourCC codes.
  static constexpr uint32_t k2vuy = 0x32767579;
  static constexpr uint32_t kDvh5 = 0x64766835;
  static constexpr uint32_t kDvhp = 0x64766870;
  static constexpr uint32_t kFRPr = 0x46525072;
  // The status word that asks for a rebuild (exactly this word).
  static constexpr unsigned long kRebuildStatus = 0x400000;

  FWFormatMenu(View& parent, const VideoConfigPtr& config, Screen& screen);

  // What the menu offers for the unit's capture as it stands: the SD item
  // (0 none, else the localisation key of its text), the HD item's text
  // and code, the marked code and the flags of the preview's format.
  struct Offer {
    const char* sdText = nullptr;
    const char* hdText = nullptr;
    uint32_t hdCode = 0;
    uint32_t marked = 0;
    VideoFormat::Flags flags = 0;
  };
  static Offer OfferFor(VideoConfig& config, FireWireVideoConfig& fireWire);
  // The format the screen previews for the unit's capture now.
  static VideoFormat PreviewFormatFor(VideoConfigPtr config);

  void Rebuild();
  // The code of the marked item.
  uint32_t GetMarkedCode() const { return fMarked; }
  int GetRebuildCount() const { return fRebuilds; }

  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged() override { Rebuild(); }
  void StatusChanged(unsigned long status) override;

 private:
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;
  Screen& fScreen;
  uint32_t fMarked = 0;
  int fRebuilds = 0;
};

}  // namespace Orvanta
