// The playback timecode offset of a device: a caption over the timecode
// display of the device's kind, bound to the configuration's offset. The
// caller places it.
#pragma once

#include <memory>

#include "framework/ui/View.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/TimecodeView.h"

namespace Orvanta {

class TimecodeOffsetView : public View, public TimecodeView::Client {
 public:
  static constexpr float kCaptionHeight = 14;

  explicit TimecodeOffsetView(VideoConfigPtr config);
  ~TimecodeOffsetView() override;

  // Null for a configuration that is neither FireWire nor PCI.
  TimecodeView* GetDisplay() { return fDisplay.get(); }

  // TimecodeView::Client
  void SetTimecode(const TCOffset& offset) override;
  void GetTimecode(TCOffset& offset) override;
  void EditingEnded() override;

  void Draw(DrawingContext& context) override;

 private:
  std::unique_ptr<TimecodeView> fDisplay;
  VideoConfigPtr fConfig;
};

}  // namespace Orvanta
