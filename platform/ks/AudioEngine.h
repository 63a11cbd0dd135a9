// A stand-in for the audio engine's side of a WaveCyclic pin: it streams
// the pin for a program. At each Notify of the pin's service group it
// takes the half of the cyclic buffer the position just left: a render pin
// gets the program's next bytes there (the other half plays meanwhile), a
// capture pin hands the bytes recorded there to the program.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ks/portcls.h"

namespace platform::ks {

class CyclicPinEngine : public IServiceSink, public CUnknown {
 public:
  // Render: `bytes` fills the given buffer; capture: it receives it.
  using Bytes = std::function<void(uint8_t* data, uint32_t count)>;

  CyclicPinEngine(PMINIPORTWAVECYCLICSTREAM stream, PDMACHANNEL dma, bool capture, Bytes bytes);
  IMP_UNKNOWN_FORWARDING
  // Joins the pin's service group.
  NTSTATUS Attach(PSERVICEGROUP group);
  // A render pin's whole buffer gets the program's first bytes, between
  // pause (which clears it) and run, as the engine does.
  void Prime();
  void Detach();
  void RequestService() override;
  uint64_t Halves() const { return fHalves; }

 private:
  PMINIPORTWAVECYCLICSTREAM fStream;
  PDMACHANNEL fDma;
  bool fCapture;
  Bytes fBytes;
  PSERVICEGROUP fGroup = nullptr;
  uint64_t fHalves = 0;
};

}  // namespace platform::ks
