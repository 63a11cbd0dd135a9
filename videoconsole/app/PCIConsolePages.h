// The PCI console's Setup page (both cards) and Playback page (the
// Gantrel-SDI card): they build, group and place the controls of the card's
// settings; the layout differs by card model.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "videoconsole/controls/ViewList.h"

class PCIVideoConfig;

namespace Orvanta {
class TimecodeOffsetView;
}

namespace Orvanta::PCIConsole {

class ASCCDLControl;
class AnalogFormatMenu;
class AnalogOutputModeMenu;
class CaptureClockSourceMenu;
class HDMIOutputMenu;
class NTSCSetupMenu;
class PlaybackClockSourceMenu;
class SDIOutTimecodeFormatMenu;
class TCOffsetTypeMenu;
class DropFrameMenu;
class SDIPatchThruModeControl;
class TimecodeDestMenu;
class TimecodeSourceMenu;
class DefaultOperationModeButton;
class FactoryResetButton;
class PausedInterlacedModeBtn;
class VersionInfoView;

class SetupPage : public View, public ViewList {
 public:
  explicit SetupPage(PCIVideoConfig& config);
  ~SetupPage() override;
  uint32_t GetSoftwareID() const { return fSoftwareID; }

  DefaultOperationModeButton* fDefaultMode = nullptr;
  PausedInterlacedModeBtn* fPauseMode = nullptr;  // Sarvex only
  ASCCDLControl* fColourCorrection = nullptr;     // Sarvex only
  FactoryResetButton* fFactoryReset = nullptr;
  VersionInfoView* fVersions = nullptr;
  CaptureClockSourceMenu* fCaptureClock = nullptr;
  PlaybackClockSourceMenu* fPlaybackClock = nullptr;
  AnalogOutputModeMenu* fAnalogOutput = nullptr;
  HDMIOutputMenu* fHDMI = nullptr;
  NTSCSetupMenu* fNTSCSetup = nullptr;
  AnalogFormatMenu* fComponentLevels = nullptr;
  // The Gantrel-SDI card's only.
  SDIPatchThruModeControl* fSDIPatchThru = nullptr;
  TimecodeSourceMenu* fTimecodeSource = nullptr;
  TimecodeDestMenu* fTimecodeDest = nullptr;
  SDIOutTimecodeFormatMenu* fSDITimecodeType = nullptr;

 private:
  uint32_t fSoftwareID;
};

class PlaybackPage : public View, public ViewList {
 public:
  explicit PlaybackPage(PCIVideoConfig& config);
  ~PlaybackPage() override;

  PausedInterlacedModeBtn* fPauseMode = nullptr;
  TimecodeOffsetView* fTimecodeOffset = nullptr;
  TCOffsetTypeMenu* fOffsetRate = nullptr;
  DropFrameMenu* fDropFrame = nullptr;
  ASCCDLControl* fColourCorrection = nullptr;
};

}  // namespace Orvanta::PCIConsole
