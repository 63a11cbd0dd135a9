#include "videoconsole/pages/FireWirePages.h"

#include "videoconsole/controls/ConvertPage.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/controls/PageSettingControls.h"
#include "videoconsole/controls/TabButtonView.h"
#include "videoconsole/controls/TimecodeOffsetView.h"
#include "videoconsole/preview/FWFormatMenu.h"
#include "videoconsole/preview/Screen.h"

namespace Orvanta {

FireWirePage::FireWirePage() = default;
FireWirePage::~FireWirePage() { DeleteAll(); }

SetupPage::SetupPage(VideoConfigPtr config) {
  Add(new FullRasterBandwidthMenu(*this, config));
  Add(new NTSCSetupMenu(*this, config));
  Add(new AnalogFormatMenu(*this, config));
  Add(new VideoEnableBtn(*this, config));
  Add(new AutoDetectFormatMenu(*this, config));
  Add(new TimecodeSourceMenu(*this, config));
  Add(new TimecodeDestMenu(*this, config));
  Add(new SDIOutTimecodeFormatMenu(*this, config));
  Add(new ManualRefreshButton(*this, config));
  Add(new PlaybackOnlyBtn(*this, config));
}

OutputPage::OutputPage(VideoConfigPtr config) {
  Add(new SDComponentColorBtn(*this, config));
  Add(new HDComponentColorBtn(*this, config));
  Add(new HDMIOutSrcBtn(*this, config));
  Add(new NTSCOutLegalizerMenu(*this, config));
  Add(new PALOutLegalizerMenu(*this, config));
}

PreviewPage::PreviewPage(View* host, VideoConfigPtr config) {
  fScreen = new Screen(*this, host, config);
  fFormatMenu = new FWFormatMenu(*this, config, *fScreen);
  Add(fFormatMenu);
  Add(fScreen);
}

PlaybackPage::PlaybackPage(VideoConfigPtr config) {
  auto* offset = new TimecodeOffsetView(config);
  AddSubView(*offset, 10, 67);
  offset->SetVisible(true);
  Add(offset);
  Add(new TCOffsetTypeMenu(*this, config));
  Add(new PausedInterlacedModeBtn(*this, config));
  Add(new PausedInterlacedFieldBtn(*this, config));
  Add(new PlaybackClockSourceMenu(*this, config));
  Add(new DropFrameMenu(*this, config));
}

InputPage::InputPage(VideoConfigPtr config) {
  Add(new SDBrightnessKnobBtn(*this, config));
  Add(new SDContrastKnobBtn(*this, config));
  Add(new SDHueKnobBtn(*this, config));
}

void AddFireWirePages(TabButtonView& tabs, View* host, const ConsoleVideoConfigPtr& handle,
                      const VideoConfigPtr& config) {
  tabs.AddPage(new SetupPage(config));
  tabs.AddPage(new OutputPage(config));
  tabs.AddPage(new PreviewPage(host, config));
  tabs.AddPage(new PlaybackPage(config));
  tabs.AddPage(new ConvertPage(tabs.GetPages(), handle));
  tabs.AddPage(new InputPage(config));
}

}  // namespace Orvanta
