// The FireWire console's video format menus: the SD and HD capture
// formats, the SD and HD playback formats and the two-level playback
// format menu. The items carry format codes (rate code in bits 12-14,
// raster in bits 8-10, bit 15 the HD pulldown of 23.976 or 24 material);
// each rebuild lists what the unit's input or playback kind offers and,
// on the way, corrects a mode word that the list cannot show.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/DynamicMenu.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/BluePopupMenuView.h"
#include "videoconsole/controls/MultiMenuView.h"

class FireWireVideoConfig;
class UString;

namespace Orvanta {

// Format codes.
using FormatCode = uint32_t;
inline constexpr FormatCode kFormatRateMask = 0x7000;
inline constexpr FormatCode kFormatRasterMask = 0xF00;
inline constexpr FormatCode kFormatPulldown = 0x8000;

// "480i 29.97", "576i 25" or empty; bit 15 plays no part.
UString SDFormatName(FormatCode code);
// "720p 23.976" ... "1080psf 30" or empty; bit 15 plays no part.
UString HDFormatName(FormatCode code);
// The HD formats with a 480-line and with a 576-line down-conversion, and
// those with none.
bool Is480Compatible(FormatCode code);
bool Is576Compatible(FormatCode code);
bool HasNoSDConversion(FormatCode code);
// A mode's HD format: its raster ORed with its rate code.
FormatCode ModeFormat(const VideoConfig::FireWireConfigMode& mode);

// A blue pill of format items on one mode of the unit.
class FormatMenu : public BluePopupMenuView {
 public:
  FormatMenu(View& parent, const VideoConfigPtr& config, float x, float y);
  ~FormatMenu() override;
  virtual void Rebuild() = 0;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

 protected:
  virtual void Choose(FormatCode code) = 0;
  void AddHD(FormatCode code);
  void AddSD(FormatCode code);
  // Checks the item of the code (nothing when none has it).
  void Mark(FormatCode code);
  // The SD menus offer one format at a time (or none): it is checked.
  void MarkFirst();
  // The SD item an HD mode word offers, correcting its standard to the
  // item's (step 2 of the SD rebuilds).
  void AddDownConversion(VideoConfig::FireWireConfigMode& mode);
  // The HD items of a 480-line or 576-line source, correcting a mode whose
  // format the list has not.
  void Add480Formats(VideoConfig::FireWireConfigMode& mode);
  void Add576Formats(VideoConfig::FireWireConfigMode& mode);

  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;
};

// The SD standard of the capture: both with an SD input, else the one SD
// format the HD capture format converts down to ("Disabled" for none).
class SDCaptureFormatMenu : public FormatMenu {
 public:
  SDCaptureFormatMenu(View& parent, const VideoConfigPtr& config);
  void Rebuild() override;

 protected:
  void Choose(FormatCode code) override;
};

// The HD capture format: every HD format of an HD input (without 720p at
// 23.976 and 24 on the component inputs), else the up-conversions of the
// SD input's standard.
class HDCaptureFormatMenu : public FormatMenu {
 public:
  HDCaptureFormatMenu(View& parent, const VideoConfigPtr& config);
  void Rebuild() override;

 protected:
  void Choose(FormatCode code) override;
};

class SDPlaybackFormatMenu : public FormatMenu {
 public:
  SDPlaybackFormatMenu(View& parent, const VideoConfigPtr& config);
  void Rebuild() override;

 protected:
  void Choose(FormatCode code) override;
};

class HDPlaybackFormatMenu : public FormatMenu {
 public:
  HDPlaybackFormatMenu(View& parent, const VideoConfigPtr& config);
  void Rebuild() override;

 protected:
  void Choose(FormatCode code) override;
};

// The playback format in two halves: the kind (SD 480, SD 576, HD 720,
// HD 1080) and its frame rate (user data: frames per second x 1000).
class PlaybackFormatMenu : public MultiMenuView {
 public:
  static constexpr uint32_t kKindNTSC = 3;
  static constexpr uint32_t kKindPAL = 2;
  static constexpr uint32_t kKind720p = 4;
  static constexpr uint32_t kKind1080 = 5;

  PlaybackFormatMenu(View& parent, const VideoConfigPtr& config);
  ~PlaybackFormatMenu() override;

  // Checks each kind's rate and the current kind; usable only while no
  // client holds the video engine.
  void UpdateChecks();
  DynamicMenu& GetRateMenu(uint32_t kind);

  void Draw(DrawingContext& context) override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

 private:
  void ChooseRate(uint32_t kind, uint32_t rate);
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;
  std::unique_ptr<DynamicMenu> fNTSC;
  std::unique_ptr<DynamicMenu> fPAL;
  std::unique_ptr<DynamicMenu> f720p;
  std::unique_ptr<DynamicMenu> f1080;
};

}  // namespace Orvanta
