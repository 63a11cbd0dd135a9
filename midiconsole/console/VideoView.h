// The Video page of the synchroniser: its video source and format, the
// text overlay switched on and off, the text's attributes and position,
// and the miniature of the overlay's twelve lines. Every change goes to
// the synchroniser at once; the page reads the video model again whenever
// it reports a change.
#pragma once

#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/Slider.h"
#include "midiconsole/console/ThreeStateButton.h"
#include "midiconsole/console/VideoDisplayList.h"
#include "midiconsole/model/VideoProvider.h"

class MidiInterfaceProvider;

namespace Orvanta {

class VideoView : public View, public VideoProvider::Listener, public SimpleMessageListener {
 public:
  ~VideoView() override;
  void SetInterface(MidiInterfaceProvider* interface);
  void Refresh();

  ComboMenu<unsigned long>& SourceMenu() { return fSource; }
  ComboMenu<unsigned long>& FormatMenu() { return fFormat; }
  ComboMenu<unsigned long>& AttributesMenu() { return fAttributes; }
  CheckBox& OverlayBox() { return fOverlay; }
  Slider& HorizontalSlider() { return fHorizontal; }
  Slider& VerticalSlider() { return fVertical; }
  VideoDisplayList& DisplayList() { return fList; }

  void VideoChanged() override;
  void MessageReceived(const void* sender, uint32_t message) override;
  void Draw(DrawingContext& context) override;

 private:
  void PlaceList();

  Label fSourceLabel, fFormatLabel, fAttributesLabel;
  ComboMenu<unsigned long> fSource, fFormat, fAttributes;
  CheckBox fOverlay;
  VideoDisplayList fList;
  Slider fHorizontal, fVertical;
  VideoProvider* fVideo = nullptr;
};

}  // namespace Orvanta
