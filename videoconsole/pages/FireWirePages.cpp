#include "videoconsole/pages/FireWirePages.h"

#include "videoconsole/controls/ConvertPage.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/controls/TabButtonView.h"
#include "videoconsole/controls/TimecodeOffsetView.h"
#include "videoconsole/preview/FWFormatMenu.h"
#include "videoconsole/preview/Screen.h"

namespace Orvanta {

FireWirePage::FireWirePage() = default;
FireWirePage::~FireWirePage() { DeleteAll(); }

SetupPage::SetupPage(VideoConfigPtr) {}

OutputPage::OutputPage(VideoConfigPtr) {}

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
}

InputPage::InputPage(VideoConfigPtr) {}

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
