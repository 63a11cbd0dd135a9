// A console's modal popups over its fader: the contents dim while the popup
// for a controller shows, and the fader lifts when one of the console's own
// popups says it closed. UI thread only.
#pragma once

#include <initializer_list>

#include "mixer/pages/ModalFader.h"
#include "mixer/pages/popups/PopupWindow.h"

class DeviceControllerClient;

// Nothing shows when the console has no fader or not this popup.
template <class Popup>
void ShowPopupOverFader(ModalFader* fader, Popup* popup, DeviceControllerClient* controller) {
  if (!fader || !popup) return;
  fader->Show();
  popup->Show(controller);
}

// Lifts the fader and ends closed when it is one of own.
inline void ClosePopupOverFader(ModalFader* fader, PopupWindow* closed, std::initializer_list<PopupWindowFader*> own) {
  if (fader) fader->Hide();
  for (PopupWindowFader* p : own)
    if (p && closed && dynamic_cast<PopupWindowFader*>(closed) == p) ClosePopup(*p);
}
