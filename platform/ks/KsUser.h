// A program's side of a port class filter, by DeviceIoControl only: a pin
// opened by the filter's device-interface path, made with a format (the
// filter intersects the program's range with the pin's and makes the
// stream), its states set in the audio engine's order, its position,
// properties (framing), stream bytes on cyclic pins, and the WaveRT
// buffer, position register and notification event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ks/ks.h"
#include "platform/win32/types.h"

namespace platform::ks {

class KsPin {
 public:
  KsPin() = default;
  ~KsPin();
  KsPin(const KsPin&) = delete;
  KsPin& operator=(const KsPin&) = delete;

  // Opens the filter at `interfacePath` ("\\?\..." or "\??\..." as the
  // device interfaces list it, ending in the subdevice's name). False with
  // the last error set when it fails.
  bool Open(std::u16string_view interfacePath);
  // Makes pin `pinId` with the best format inside `range`; the format
  // (at most 104 bytes) lands in Format().
  bool Create(ULONG pinId, const KSDATARANGE_AUDIO& range);
  // Makes MIDI pin `pinId` (0 the render stream, 3 the capture stream of
  // a MIDI filter) with the music format.
  bool CreateMidi(ULONG pinId);
  bool SetState(KSSTATE state);
  bool Position(KSAUDIO_POSITION* position);
  // A property of the pin (or of the filter with `pin` = -1). `returned`
  // gets the value's size, also when the buffer was too small.
  bool Property(const GUID& set, ULONG id, ULONG flags, void* value, ULONG size, ULONG* returned,
                ULONG pin = 0);
  bool Framing(KSALLOCATOR_FRAMING* framing);
  // Cyclic and MIDI pins: bytes queued for playing, bytes taken from the
  // recording.
  bool Write(const void* data, ULONG size);
  bool Read(void* data, ULONG size, ULONG* read);
  // WaveRT pins: the buffer and the register, mapped into this program.
  bool MapBuffer(ULONG requestedSize, ULONG notificationCount);
  uint8_t* Buffer() const { return fBuffer; }
  ULONG BufferSize() const { return fBufferSize; }
  // The byte count of the conversion (continuous, not modulo the buffer).
  uint64_t PositionRegister() const { return fRegister ? *fRegister : 0; }
  // Waits for the notification event (a MIDI capture pin's: input
  // arrived); false on time-out.
  // INFINITE waits without end.
  bool WaitForPeriod(ULONG milliseconds);
  // Sets the notification event (a waiter of this program wakes).
  bool Wake();
  const std::vector<uint8_t>& Format() const { return fFormat; }
  void Close();

 private:
  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned = nullptr);

  HANDLE fHandle = nullptr;
  ULONG fPinId = 0;
  std::vector<uint8_t> fFormat;
  uint8_t* fBuffer = nullptr;
  ULONG fBufferSize = 0;
  const volatile uint64_t* fRegister = nullptr;
};

// The audio engine's stand-in in a program: streams an open pin. A cyclic
// render pin gets the program's bytes queued ahead of what plays (the
// filter's engine moves them into the half the position left at each
// Notify, silence when none are queued); a cyclic capture pin's recording
// is drained. A WaveRT pin is served when its event comes: a render pin's
// period the conversion left gets the next bytes (a period ahead of the
// register), a capture pin's recorded period is handed over.
class UserPinEngine {
 public:
  using Bytes = std::function<void(uint8_t* data, uint32_t count)>;
  UserPinEngine(KsPin& pin, bool capture, uint32_t periodBytes, Bytes bytes);
  // Cyclic: render queues `count` more bytes; capture takes up to `count`
  // recorded bytes.
  bool Pump(uint32_t count);
  // WaveRT, between pause and run: a render pin's buffer gets the first
  // bytes whole.
  bool PrimeRT();
  // WaveRT: waits up to `waitMs` (INFINITE: no end) for the pin's event,
  // then serves every period the register passed. False when no event came.
  bool Serve(ULONG waitMs);
  // Read by other threads than the one serving.
  uint64_t Served() const { return fServed.load(std::memory_order_acquire); }
  // WaveRT: every period the position register passed has been served.
  bool CaughtUp() const { return fPeriod == 0 || (Served() + 1) * fPeriod > fPin.PositionRegister(); }

 private:
  KsPin& fPin;
  bool fCapture;
  uint32_t fPeriod;
  Bytes fBytes;
  uint64_t fSeen = 0;
  std::atomic<uint64_t> fServed{0};
};

}  // namespace platform::ks
