#include "mixer/pages/popups/CommunicationErrorPopup.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/device/FirmwareVersion.h"

namespace {
constexpr int kPopupCommErrorImage = 96;
constexpr char kEscape = 27;
}  // namespace

bool IsFirmwareMissing(Device& device) {
  FirmwareVersion version;
  device.GetFirmwareVersion(version);
  return version.fMajor == 0 && version.fMinor == 0 && version.fBuild == 0 && version.fPatch == 0;
}

CommunicationErrorPopup::CommunicationErrorPopup(Orvanta::View* parent, PopupWindowClient* client)
    : PopupWindowFader(parent, 381, 184), fClient(client) {}

void CommunicationErrorPopup::Show(DeviceControllerClient* controller) {
  PopupWindowFader::Show();
  SetFocus(true);
  fController = controller;
  fAcknowledged = false;
  if (controller) {
    if (Device* device = controller->GetDevice()) {
      if (IsFirmwareMissing(*device)) {
        fMessageKind = 1;
        FirmwareVersion mine, supported;
        device->GetFirmwareVersion(mine);
        device->GetSupportedFirmwareMax(supported);
        fDeviceFirmware = mine.ToString();
        fSupportedFirmware = supported.ToString();
      } else {
        fMessageKind = 0;
      }
    }
  }
  Invalidate();
}

void CommunicationErrorPopup::ButtonClicked(OSButton*, int) {
  if (!fAcknowledged) fAcknowledged = true;
}

bool CommunicationErrorPopup::KeyDown(const UString&, int, char keyCode) {
  // Without a way out the console would stay dimmed until the device
  // answers; Escape lets the user dismiss the message.
  if (keyCode == kEscape && fClient) fClient->PopupClosed(this, true);
  return true;
}

std::vector<UString> CommunicationErrorPopup::MessageLines() const {
  using Orvanta::GetLocalizedString;
  if (fMessageKind == 1) {
    return {GetLocalizedString("FirmwareError1"),
            GetLocalizedString("FirmwareError2") + fSupportedFirmware + UString(u"."),
            GetLocalizedString("FirmwareError3") + fDeviceFirmware + UString(u"."),
            GetLocalizedString("FirmwareError4"), GetLocalizedString("FirmwareError5")};
  }
  if (fMessageKind == 0) {
    return {GetLocalizedString("CommError1"), GetLocalizedString("CommError2"), GetLocalizedString("CommError3"),
            GetLocalizedString("CommError4"), GetLocalizedString("CommError5")};
  }
  return {};
}

void CommunicationErrorPopup::Draw(Orvanta::DrawingContext& context) {
  DrawCommon(context, kPopupCommErrorImage, "CommunicationError", nullptr);
  SetPopupPromptStyle(context, 11);
  float top = 66;
  for (const UString& line : MessageLines()) {
    context.DrawText(line, 1, Orvanta::Rect{33, top, 324, 13});
    top += 14;
  }
}
