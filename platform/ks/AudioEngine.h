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
  ULONG fLast = 0;  // the position at the last service
};

// The same for a WaveRT pin: a thread woken by the pin's notification event
// reads the position register and serves the period the conversion just
// left (a render pin's next bytes go there, a period ahead of the
// conversion; a capture pin's recorded period is handed over).
class RTPinEngine {
 public:
  using Bytes = CyclicPinEngine::Bytes;
  // `buffer` of `length` bytes is the pin's buffer mapped for the program.
  RTPinEngine(PMINIPORTWAVERTSTREAMNOTIFICATION stream, uint8_t* buffer, uint32_t length, uint32_t periodBytes,
              bool capture, Bytes bytes);
  ~RTPinEngine();
  // Registers the event and takes the position register (the pin's buffer
  // exists); a render pin's buffer is filled whole. Call between pause and
  // run.
  NTSTATUS Start();
  void Stop();
  // Periods served so far.
  uint64_t Served() const;

 private:
  static void Loop(PVOID context);

  PMINIPORTWAVERTSTREAMNOTIFICATION fStream;
  uint8_t* fBuffer;
  uint32_t fLength;
  uint32_t fPeriod;
  bool fCapture;
  Bytes fBytes;
  KEVENT* fEvent = nullptr;
  volatile uint64_t* fRegister = nullptr;
  uint64_t fSeen = 0;
  PVOID fThread = nullptr;
  volatile LONG fStop = 0;
  volatile LONG64 fServed = 0;
};

}  // namespace platform::ks
