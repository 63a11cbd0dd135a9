// The panel of a FireWire unit's console window: the signal-path diagram
// (input or playback format on the left, the conversion picture in the
// middle, the HD and SD outputs on the right, the menus on it) above the
// settings pages and their dial. It draws the capture diagram, or the
// playback diagram on the Playback page and whenever the unit plays back
// only, and follows the unit through its configuration.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/MenuItemSelectedListener.h"
#include "framework/ui/View.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/app/Console.h"
#include "videoconsole/controls/TabButtonView.h"

class FireWireVideoConfig;

namespace Orvanta {

class InputSrcMenu;
class PlaybackFormatMenu;
class UpConvertMenu;
class DownConvertMenu;
class SDCaptureFormatMenu;
class HDCaptureFormatMenu;
class SDPlaybackFormatMenu;
class HDPlaybackFormatMenu;
class HDMIOutputMenu;
class PulldownModeMenu;
class PngImageWin;

class FireWireConsole : public Console,
                        public MenuItemSelectedListener,
                        public VideoConfig::Listener,
                        public View,
                        public TabButtonView::Listener {
 public:
  static constexpr uint32_t kModeCapture = 0x40000000;
  static constexpr uint32_t kModePlayback = 0x80000000;
  static constexpr Point kHDMIUpper{532, 120};
  static constexpr Point kHDMILower{532, 152};

  FireWireConsole(View& parent, ConsoleVideoConfigPtr handle, VideoConfigPtr config);
  ~FireWireConsole() override;

  // Console
  bool IsDeviceGone() override { return fDeviceGone; }
  ConsoleVideoConfigPtr GetVideoConfig() override { return fHandle; }

  // VideoConfig::Listener
  void StatusChanged(unsigned long status) override;
  void ConfigChanged() override;
  // MenuItemSelectedListener
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  // TabButtonView::Listener
  void PageSelected(int page) override;

  void Draw(DrawingContext& context) override;

  void UpdateMode();
  uint32_t GetMode() const { return fMode; }
  // "Capture 23.976", or "Capture" for a rate of 23 or less.
  UString CaptureLabelText();
  UString GetTitle();
  const Point& GetLabelPoint() const { return fLabelPoint; }
  // Console image indexes, 0 for none.
  int GetUpperLine() const { return fUpperLine; }
  int GetLowerLine() const { return fLowerLine; }
  bool IsStatusLit() const;

  TabButtonView& GetTabs() { return *fTabs; }
  InputSrcMenu& GetInputMenu() { return *fInput; }
  PlaybackFormatMenu& GetPlaybackFormatMenu() { return *fPlaybackFormat; }
  UpConvertMenu& GetUpConvertMenu() { return *fUpConvert; }
  DownConvertMenu& GetDownConvertMenu() { return *fDownConvert; }
  SDCaptureFormatMenu& GetSDCaptureMenu() { return *fSDCapture; }
  HDCaptureFormatMenu& GetHDCaptureMenu() { return *fHDCapture; }
  SDPlaybackFormatMenu& GetSDPlaybackMenu() { return *fSDPlayback; }
  HDPlaybackFormatMenu& GetHDPlaybackMenu() { return *fHDPlayback; }
  HDMIOutputMenu& GetHDMIMenu() { return *fHDMI; }
  PulldownModeMenu& GetPulldownMenu(bool upper) { return upper ? *fUpperPulldown : *fLowerPulldown; }

  // The 720p 23.976/24 component warning shows once in a program run; a
  // test that starts the program anew forgets that it was shown.
  static void ForgetShownWarnings();
  // The preference of the page a unit's window last showed.
  static UString PagePreferenceGroup(unsigned long softwareID);

  class StatusBtn;
  class GlareOverlay;

 private:
  void UpdateMenus();
  void UpdateSignalPath();
  void UpdateChecks();
  void DrawAspectImage(DrawingContext& context);
  void DrawBlueLabel(DrawingContext& context, const UString& text, float x, float y);
  void DrawFormatText(DrawingContext& context, float x, float y, float width, bool withName);
  VideoConfig::FireWireConfigMode* CaptureMode();
  bool IsPlaybackSD();

  Point fLabelPoint = kHDMILower;
  int fUpperLine = 0;
  int fLowerLine = 0;
  ConsoleVideoConfigPtr fHandle;
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;
  std::unique_ptr<InputSrcMenu> fInput;
  std::unique_ptr<PlaybackFormatMenu> fPlaybackFormat;
  std::unique_ptr<UpConvertMenu> fUpConvert;
  std::unique_ptr<DownConvertMenu> fDownConvert;
  std::unique_ptr<SDCaptureFormatMenu> fSDCapture;
  std::unique_ptr<HDCaptureFormatMenu> fHDCapture;
  std::unique_ptr<SDPlaybackFormatMenu> fSDPlayback;
  std::unique_ptr<HDPlaybackFormatMenu> fHDPlayback;
  std::unique_ptr<HDMIOutputMenu> fHDMI;
  std::unique_ptr<PulldownModeMenu> fUpperPulldown;
  std::unique_ptr<PulldownModeMenu> fLowerPulldown;
  std::unique_ptr<TabButtonView> fTabs;
  std::unique_ptr<StatusBtn> fStatus;
  std::unique_ptr<GlareOverlay> fGlare;
  uint32_t fMode = 0;
  bool fDeviceGone = false;
};

}  // namespace Orvanta
