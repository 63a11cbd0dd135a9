// The add/edit popup of the OSC configuration window: a 380 x 235 panel
// over the dimmed window whose background shows "PopupOSCNew" or
// "PopupOSCEdit" by mode; its controls belong to the window (OSCConfigUI).
// Return and Escape on the popup itself act as OK and Cancel. UI thread only.
#pragma once

#include <cstdint>

#include "mixer/pages/popups/PopupWindow.h"

namespace Orvanta {
class PngImage;
}

class OSCClientPopup : public PopupWindow, public PopupWindowFader {
 public:
  static constexpr float kWidth = 380;
  static constexpr float kHeight = 235;

  OSCClientPopup(Orvanta::View* parent, PopupWindowClient* client);
  void Draw(Orvanta::DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;

  Orvanta::PngImage* addImage;
  Orvanta::PngImage* editImage;
  PopupWindowClient* client;
  int32_t mode = 1;
};
