#include "videoconsole/app/PCIConsolePages.h"

#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/controls/ASCCDLControl.h"
#include "videoconsole/controls/ConsoleSection.h"
#include "videoconsole/controls/FactoryResetButton.h"
#include "videoconsole/controls/PCIConsoleMenus.h"
#include "videoconsole/controls/PCIRadioButtonView.h"
#include "videoconsole/controls/TimecodeOffsetView.h"
#include "video/lib/VideoConfigPtr.h"

namespace Orvanta::PCIConsole {

namespace {
const Color kOutline{105 / 255.0f, 107 / 255.0f, 109 / 255.0f, 1};
const Color kFill{33 / 255.0f, 36 / 255.0f, 39 / 255.0f, 1};
constexpr float kVersionRight = 665;

// A group box of the page; the page's list owns it.
ConsoleSection* Section(View& page, ViewList& list, float x, float y, float width, float height) {
  auto* section = new ConsoleSection(page, x, y, width, height, kOutline, kFill);
  list.Add(section);
  return section;
}

ASCCDLControl* ColourCorrection(View& page, ViewList& list, PCIVideoConfig& config, float x, float y) {
  auto* control = new ASCCDLControl(config, true, true, &page);
  page.AddSubView(*control, x, y);
  list.Add(control);
  return control;
}
}  // namespace

SetupPage::SetupPage(PCIVideoConfig& config) : fSoftwareID(static_cast<uint32_t>(config.GetSoftwareID())) {
  if (fSoftwareID == 2) {
    fDefaultMode = new DefaultOperationModeButton(*this, 30, 20, config, 110);
    Add(fDefaultMode);
    ConsoleSection* clocks = Section(*this, *this, 229, 20, 220, 110);
    clocks->Add(fCaptureClock = new CaptureClockSourceMenu(*clocks, config, 15, 15, 180));
    clocks->Add(fPlaybackClock = new PlaybackClockSourceMenu(*clocks, config, 15, 60, 180));
    ConsoleSection* analog = Section(*this, *this, 473, 155, 200, 160);
    analog->Add(fAnalogOutput = new AnalogOutputModeMenu(*analog, config, 15, 15));
    analog->Add(fNTSCSetup = new NTSCSetupMenu(*analog, config, 15, 60));
    analog->Add(fComponentLevels = new AnalogFormatMenu(*analog, config, 15, 105));
    ConsoleSection* digital = Section(*this, *this, 473, 20, 200, 110);
    digital->Add(fHDMI = new HDMIOutputMenu(*digital, config, 15, 15));
    digital->Add(fSDIPatchThru = new SDIPatchThruModeControl(*digital, config, 15, 60));
    ConsoleSection* timecode = Section(*this, *this, 229, 155, 220, 160);
    timecode->Add(fTimecodeSource = new TimecodeSourceMenu(*timecode, config, 15, 15));
    timecode->Add(fTimecodeDest = new TimecodeDestMenu(*timecode, config, 15, 60));
    timecode->Add(fSDITimecodeType = new SDIOutTimecodeFormatMenu(*timecode, config, 15, 105));
    fFactoryReset = new FactoryResetButton(*this, 30, 155, config);
    Add(fFactoryReset);
    fVersions = new VersionInfoView(*this, false, config, kVersionRight, 365);
    Add(fVersions);
    return;
  }
  fDefaultMode = new DefaultOperationModeButton(*this, 32, 15, config, 110);
  Add(fDefaultMode);
  fPauseMode = new PausedInterlacedModeBtn(*this, 238, 145, config, false);
  Add(fPauseMode);
  ConsoleSection* outputs = Section(*this, *this, 469, 15, 200, 110);
  outputs->Add(fHDMI = new HDMIOutputMenu(*outputs, config, 15, 15));
  outputs->Add(fAnalogOutput = new AnalogOutputModeMenu(*outputs, config, 15, 60));
  ConsoleSection* analog = Section(*this, *this, 469, 145, 200, 128);
  analog->Add(fNTSCSetup = new NTSCSetupMenu(*analog, config, 15, 15));
  analog->Add(fComponentLevels = new AnalogFormatMenu(*analog, config, 15, 60));
  ConsoleSection* clocks = Section(*this, *this, 238, 15, 200, 110);
  clocks->Add(fCaptureClock = new CaptureClockSourceMenu(*clocks, config, 15, 15, 160));
  clocks->Add(fPlaybackClock = new PlaybackClockSourceMenu(*clocks, config, 15, 60, 160));
  fColourCorrection = ColourCorrection(*this, *this, config, 112, 290);
  fFactoryReset = new FactoryResetButton(*this, 32, 145, config);
  Add(fFactoryReset);
  fVersions = new VersionInfoView(*this, false, config, kVersionRight, 375);
  Add(fVersions);
}

SetupPage::~SetupPage() { DeleteAll(); }

PlaybackPage::PlaybackPage(PCIVideoConfig& config) {
  fPauseMode = new PausedInterlacedModeBtn(*this, 112, 35, config, true);
  Add(fPauseMode);
  ConsoleSection* timecode = Section(*this, *this, 112, 140, 474, 75);
  fTimecodeOffset = new TimecodeOffsetView(VideoConfigPtr(&config));
  timecode->AddSubView(*fTimecodeOffset, 15, 20);
  fTimecodeOffset->SetVisible(true);
  timecode->Add(fTimecodeOffset);
  timecode->Add(fOffsetRate = new TCOffsetTypeMenu(*timecode, config, 122, 19));
  timecode->Add(fDropFrame = new DropFrameMenu(*timecode, config, 272, 20));
  fColourCorrection = ColourCorrection(*this, *this, config, 112, 248);
}

PlaybackPage::~PlaybackPage() { DeleteAll(); }

}  // namespace Orvanta::PCIConsole
