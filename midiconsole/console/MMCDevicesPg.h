// The panel below the transport area with one strip per external machine
// the interface drives by MIDI Machine Control. It rebuilds its strips when
// the transport reports a new list of machines and tells the device window
// how many there are (MessageReceived (the panel, n)), which then grows or
// shrinks by the panel's height.
#pragma once

#include <memory>
#include <vector>

#include "framework/ui/View.h"
#include "midiconsole/console/MMCDevicePg.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/model/TransportProvider.h"

namespace Orvanta {

class MMCDevicesPg : public View, public TransportProvider::Listener, public SimpleMessageProvider {
 public:
  MMCDevicesPg() = default;
  ~MMCDevicesPg() override;

  // Keeps the transport with a reference and listens to it.
  void SetTransport(TransportProvider* transport);
  TransportProvider* GetTransport() const { return fTransport; }
  size_t GetStripCount() const { return fStrips.size(); }
  MMCDevicePg& Strip(size_t index) { return *fStrips[index]; }

  void DevicesChanged() override;
  void DeviceTimeChanged(uint8_t device, SYNCCOUNT time) override;
  void DeviceTrackRecordChanged(uint8_t device, uint8_t track, bool on) override;
  void TrackRecordEnableChanged() override;

 private:
  TransportProvider* fTransport = nullptr;
  std::vector<std::unique_ptr<MMCDevicePg>> fStrips;
};

}  // namespace Orvanta
