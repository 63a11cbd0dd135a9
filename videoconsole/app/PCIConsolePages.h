// The PCI console's Setup page (both cards) and Playback page (the
// Gantrel-SDI card): they build, group and place the controls of the card's
// settings; the layout differs by card model.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "videoconsole/controls/ViewList.h"

class PCIVideoConfig;

namespace Orvanta::PCIConsole {

class ASCCDLControl;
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

 private:
  uint32_t fSoftwareID;
};

class PlaybackPage : public View, public ViewList {
 public:
  explicit PlaybackPage(PCIVideoConfig& config);
  ~PlaybackPage() override;

  PausedInterlacedModeBtn* fPauseMode = nullptr;
  ASCCDLControl* fColourCorrection = nullptr;
};

}  // namespace Orvanta::PCIConsole
