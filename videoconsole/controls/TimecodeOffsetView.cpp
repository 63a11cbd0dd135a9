#include "videoconsole/controls/TimecodeOffsetView.h"

#include <algorithm>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "video/lib/VideoConfig.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
const char kCaption[] = "Playback Timecode Offset";
}

TimecodeOffsetView::TimecodeOffsetView(VideoConfigPtr config) : fConfig(config) {
  fDisplay = CreateTimecodeViewFor(config, *this);
  if (!fDisplay) return;
  fDisplay->Refresh();
  const TimecodeStyle& style = fDisplay->GetStyle();
  SetFont(style.fontIndex, style.fontSize, style.caption);
  const float captionWidth = MeasureConsoleText(GetLocalizedString(kCaption), style.fontIndex, style.fontSize);
  const Size inner = fDisplay->GetFrameSize();
  SetFrameSize(std::max(captionWidth + fDisplay->LabelIndent(), inner.width), inner.height + kCaptionHeight);
  AddSubView(*fDisplay, 0, kCaptionHeight);
  fDisplay->SetVisible(true);
}

TimecodeOffsetView::~TimecodeOffsetView() {
  if (fDisplay) fDisplay->RemoveFromSuperView();
}

void TimecodeOffsetView::SetTimecode(const TCOffset& offset) {
  if (VideoConfig* config = fConfig.get()) config->SetTCOffset(offset);
}

void TimecodeOffsetView::GetTimecode(TCOffset& offset) {
  if (VideoConfig* config = fConfig.get()) config->GetTCOffset(offset);
}

void TimecodeOffsetView::EditingEnded() {}

void TimecodeOffsetView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  const float indent = fDisplay ? fDisplay->LabelIndent() : 0;
  const TimecodeStyle style = fDisplay ? fDisplay->GetStyle() : FireWireTimecodeView::Style();
  context.SetFont(style.fontIndex, style.fontSize, style.caption);
  context.DrawText(GetLocalizedString(kCaption), 1, Rect{indent, 0, 1000, 10});
}

}  // namespace Orvanta
