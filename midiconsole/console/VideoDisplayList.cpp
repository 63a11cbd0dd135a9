#include "midiconsole/console/VideoDisplayList.h"

#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/model/VideoProvider.h"

namespace Orvanta {

namespace {

constexpr char kWell[] = "videomsgwell";
constexpr size_t kUserTextSize = 24;

}  // namespace

VideoDisplayList::~VideoDisplayList() {
  if (fVideo) ReleaseModel(fVideo);
}

void VideoDisplayList::SetProvider(VideoProvider* video) {
  if (video) video->AddReference();
  if (fVideo) ReleaseModel(fVideo);
  fVideo = video;
  float y = 2;
  for (int i = 0; i < kLines; ++i) {
    fLines[i].Place(*this, Point{0, y}, video, static_cast<uint8_t>(i));
    y += fLines[i].GetFrameSize().height;
    fLines[i].AddDependent(this);
  }
  SetFrameSize(SkinWidth(kWell), SkinHeight(kWell));
  SetVisible(true);
}

void VideoDisplayList::RefreshItems() {
  for (int i = 0; i < kLines; ++i) {
    VideoProvider* video = fLines[i].GetVideo();
    if (!video) continue;
    const uint8_t code = video->GetDisplayItem(static_cast<uint8_t>(i));
    UString label;
    if (DisplayListItem::IsUserText(code)) {
      char text[kUserTextSize] = {};
      video->GetUserText(static_cast<uint8_t>(code & 0x3F), text, sizeof text);
      for (size_t k = 0; k < sizeof text && text[k]; ++k) label += static_cast<char16_t>(static_cast<uint8_t>(text[k]));
    } else {
      label = DisplayListItem::NameOf(code);
    }
    fLines[i].Show(code, label);
  }
}

void VideoDisplayList::MessageReceived(const void*, uint32_t) { RefreshItems(); }

void VideoDisplayList::Draw(DrawingContext& context) { DrawSkin(context, kWell, Point{0, 0}); }

}  // namespace Orvanta
