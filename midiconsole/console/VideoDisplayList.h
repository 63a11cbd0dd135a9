// The Video page's miniature of the synchroniser's overlay: twelve lines,
// each re-read from the video model whenever one of them changes.
#pragma once

#include "midiconsole/console/DisplayListItem.h"

namespace Orvanta {

class VideoDisplayList : public View, public SimpleMessageListener {
 public:
  static constexpr int kLines = 12;

  ~VideoDisplayList() override;
  void SetProvider(VideoProvider* video);
  void RefreshItems();
  DisplayListItem& Line(int line) { return fLines[line]; }

  void MessageReceived(const void* sender, uint32_t message) override;
  void Draw(DrawingContext& context) override;

 private:
  DisplayListItem fLines[kLines];
  VideoProvider* fVideo = nullptr;
};

}  // namespace Orvanta
