// The six settings pages of the FireWire console, in the dial's order: each
// a view that owns its controls, built from the device's configuration,
// its controls reading the device's values as they are made.
#pragma once

#include "framework/ui/View.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/ViewList.h"
#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class FWFormatMenu;
class Screen;
class TabButtonView;

// A page: a view whose list owns its controls.
class FireWirePage : public View, public ViewList {
 public:
  FireWirePage();
  ~FireWirePage() override;
};

class SetupPage : public FireWirePage {
 public:
  explicit SetupPage(VideoConfigPtr config);
};

class OutputPage : public FireWirePage {
 public:
  explicit OutputPage(VideoConfigPtr config);
};

// The preview: its screen first (it needs the host of the enlarged
// preview), then the format menu on it; the list has the menu first.
class PreviewPage : public FireWirePage {
 public:
  PreviewPage(View* host, VideoConfigPtr config);
  Screen& GetScreen() { return *fScreen; }
  FWFormatMenu& GetFormatMenu() { return *fFormatMenu; }

 private:
  Screen* fScreen;
  FWFormatMenu* fFormatMenu;
};

class PlaybackPage : public FireWirePage {
 public:
  explicit PlaybackPage(VideoConfigPtr config);
};

class InputPage : public FireWirePage {
 public:
  explicit InputPage(VideoConfigPtr config);
};

// The pages' indexes on the dial.
inline constexpr int kSetupPageIndex = 0;
inline constexpr int kOutputPageIndex = 1;
inline constexpr int kPreviewPageIndex = 2;
inline constexpr int kPlaybackPageIndex = 3;
inline constexpr int kConvertPageIndex = 4;
inline constexpr int kInputPageIndex = 5;

// Builds the six pages into the tab view in the dial's order (the Preview
// page with `host` as the host of its enlarged preview).
void AddFireWirePages(TabButtonView& tabs, View* host, const ConsoleVideoConfigPtr& handle,
                      const VideoConfigPtr& config);

}  // namespace Orvanta
