#include "midiconsole/console/MMCDevicesPg.h"

#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

MMCDevicesPg::~MMCDevicesPg() {
  fStrips.clear();
  if (fTransport) {
    fTransport->RemoveDependent(this);
    RemoveProvider(fTransport);
    ReleaseModel(fTransport);
  }
}

void MMCDevicesPg::SetTransport(TransportProvider* transport) {
  if (fTransport == transport) return;
  if (fTransport) {
    fTransport->RemoveDependent(this);
    RemoveProvider(fTransport);
    ReleaseModel(fTransport);
  }
  fTransport = transport;
  if (!fTransport) return;
  fTransport->AddReference();
  fTransport->AddDependent(this);
}

void MMCDevicesPg::DevicesChanged() {
  if (!fTransport) return;
  const float w = SkinWidth(skin::kMmcBackground);
  const float h = SkinHeight(skin::kMmcBackground);
  const uint8_t n = fTransport->GetDeviceCount();
  fStrips.clear();
  for (uint8_t i = 0; i < n; ++i) {
    auto strip = std::make_unique<MMCDevicePg>();
    AddSubView(*strip, 0, static_cast<float>(i) * h);
    strip->Setup(fTransport, i);
    strip->SetVisible(true);
    fStrips.push_back(std::move(strip));
  }
  SetVisible(n > 0);
  SetFrameSize(w, static_cast<float>(n) * h);
  Send(this, n);
}

void MMCDevicesPg::DeviceTimeChanged(uint8_t device, SYNCCOUNT time) {
  for (auto& strip : fStrips)
    if (strip->GetDevice() == device) strip->ShowOffset(time);
}

void MMCDevicesPg::DeviceTrackRecordChanged(uint8_t device, uint8_t track, bool on) {
  if (track >= 8) return;
  for (auto& strip : fStrips)
    if (strip->GetDevice() == device) strip->SetTrackOn(track, on);
}

void MMCDevicesPg::TrackRecordEnableChanged() {
  for (auto& strip : fStrips) strip->ShowOptions();
}

}  // namespace Orvanta
