#include "mixer/osc/ui/OSCClientPopup.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"

OSCClientPopup::OSCClientPopup(Orvanta::View* parent, PopupWindowClient* client)
    : PopupWindowFader(parent, kWidth, kHeight),
      addImage(Orvanta::PngImageCache::Instance().GetImage("PopupOSCNew")),
      editImage(Orvanta::PngImageCache::Instance().GetImage("PopupOSCEdit")),
      client(client) {}

void OSCClientPopup::Draw(Orvanta::DrawingContext& context) {
  Orvanta::PngImage* image = mode == 1 ? addImage : mode == 2 ? editImage : nullptr;
  if (image) context.DrawImage(*image, Orvanta::Point{0, 0});
}

bool OSCClientPopup::KeyDown(const UString&, int, char keyCode) {
  if (client) {
    if (keyCode == 13) client->PopupClosed(this, false);
    else if (keyCode == 27) client->PopupClosed(this, true);
  }
  return true;
}
