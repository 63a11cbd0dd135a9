// Shown by the USB family's console contents when the interface does not
// answer as it should: a firmware message (the interface reports no
// firmware) with both version texts, or a communication message. It has no
// buttons. Its owner closes it when the device answers again; Escape
// dismisses it (reported as cancelled), so the console never stays dimmed
// for good. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/pages/popups/PopupWindow.h"

class Device;

class CommunicationErrorPopup : public PopupWindow, public PopupWindowFader, public OSButtonClient {
 public:
  CommunicationErrorPopup(Orvanta::View* parent, PopupWindowClient* client);

  void Show(DeviceControllerClient* controller);
  void ButtonClicked(OSButton* button, int modifiers) override;
  void Draw(Orvanta::DrawingContext& context) override;
  // Every key is handled; Escape reports the popup cancelled.
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;

  int32_t GetMessageKind() const { return fMessageKind; }
  const UString& GetDeviceFirmwareText() const { return fDeviceFirmware; }
  const UString& GetSupportedFirmwareText() const { return fSupportedFirmware; }
  // The five message lines as drawn (localised).
  std::vector<UString> MessageLines() const;

 private:
  PopupWindowClient* fClient;
  DeviceControllerClient* fController = nullptr;
  UString fDeviceFirmware;
  UString fSupportedFirmware;
  int32_t fMessageKind = 0;
  bool fAcknowledged = false;
};

// Whether the device reports no firmware: its firmware version reads as
// all zeros (also when it reports none at all).
bool IsFirmwareMissing(Device& device);
