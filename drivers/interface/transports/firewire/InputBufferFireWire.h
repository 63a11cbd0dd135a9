// The receive packet layer of the FireWire stream engine: one ring of
// received isochronous packets on the engine's receive resource. The
// receive program (InputProgramFireWire) keeps three of them attached in
// turn, plus a priming ring that only absorbs packets, and asks each
// completed ring to measure the frame period; once a period the engine has
// it copy the frames into the client input area, decode the interface's
// serial sample position and feed the timecode reader. MIDI bytes are
// taken out as the packets arrive; a one-second watchdog asks for an
// engine reset (25) when no period read the ring's status.
//
// Received packet (as the bus leaves it): the controller's word, the
// isochronous header in host order (data length in its high half; 8 means
// the CIP quadlets alone), the CIP quadlets, then n frames of Q quadlets:
// a big-endian timestamp and the payload. The packets are only read.
//
// Seven variants (the model factory picks one per product):
//   1  serial position in a packet word, flag byte; read form 1
//   2  serial decoder A (bit 0 of each frame's last byte); read form 2
//   3  MIDI client, device data (payload byte 0 above 7), edge timecode A
//   4  as 3 without edge timecode
//   5  as 4, but nothing is copied to the client (an updater)
//   6  as 4 with serial decoder B and timecode form B
//   7  as 6, every frame handed to HandleDevicePacket (meter bytes)
#pragma once

#include <cstdint>

#include "drivers/interface/transports/InputBuffer.h"
#include "drivers/interface/transports/firewire/FireWireReceive.h"
#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "drivers/interface/transports/firewire/IsochDescriptorRing.h"
#include "platform/wdm/wdm.h"

class BufferPool;
class CallbackQueue;
class TimecodeEngine;
class TimerThread;
class TransportProvider;

// The serial decoders' state, carried from period to period: the bit
// counter (-33 idle) and the collected bits; decoder B also assembles a
// byte stream (bit 5 of payload byte 5 of every frame) into `bytes`.
struct SerialDecoderState {
  static constexpr uint32_t kByteCapacity = 150;
  int32_t counter = -33;
  uint32_t bits = 0;
  uint32_t assembler = 0;
  uint8_t bytes[kByteCapacity] = {};
  uint32_t length = 0;
};

class InputBufferFireWire : public InputBuffer, public DescriptorClient {
 public:
  static constexpr uint32_t kPositionBias = 5760063u;
  static constexpr uint32_t kWatchdogMs = 1000;
  static constexpr uint32_t kStalledReset = 25;

  struct Variant {
    uint32_t number;     // 1 to 7
    uint8_t midiData;    // payload offsets of the MIDI data and flag bytes
    uint8_t midiFlag;
    bool midiOn;
  };
  explicit InputBufferFireWire(const Variant& variant);
  ~InputBufferFireWire() override;

  // ---- InputBuffer ----
  void EnableInput(bool on) override;
  void FeedStatus(bool locked) override;
  const void* GetLayout() override { return fLayout; }
  void PrepareMidi() override;
  void CopyFrames(uint32_t frames, const void* source, void* destination) override;

  // ---- DescriptorClient: the MIDI client of variants 3 to 7 ----
  void OnDescriptors(uint32_t first, uint32_t count, uint64_t flags) override;

  // `separate`: one buffer per packet (else all packets share one, the
  // priming ring); `watchdog` starts the 1000 ms watchdog.
  NTSTATUS Initialize(CallbackQueue* queue, PDEVICE_OBJECT lower, BufferPool* pool, uint32_t framesPerPacket,
                      const StreamFormat* layout, uint32_t multiplier, uint32_t packets, bool separate,
                      RingClient* listClient, RingFaultClient* faultClient, TransportProvider* provider,
                      bool watchdog);
  void SetResource(HANDLE handle);
  // Attaches the ring from the first packet index to attach.
  void Start();
  // The first index to attach becomes N - k (k < 0 as 0, the index at
  // least 0); answers the packets that will be attached.
  uint32_t SetPacketCount(int32_t k);
  uint8_t* PacketAt(uint32_t i) const { return i < fCount ? fPackets[i] : nullptr; }
  // A frame's timestamp less the 3-cycle transfer delay as {cycle word,
  // offset << 16}; read from a copy, so it can be read again.
  uint64_t FrameTime(uint32_t packet, uint32_t frame) const;
  bool FrameFlag(uint32_t packet) const;

  // Measures the attached packets of the last list; false (nothing
  // changed) for a ring without two data packets, an unexpected length or
  // a timestamp out of range.
  bool MeasurePeriod(firewire::PeriodMeasurement* out, bool* flag);

  // One period's copy into the client (see the .cpp): `a` packets into
  // `areaB` from client packet `c`, then `m` more into `areaD` from 0.
  void ReadPeriod(uint32_t a, int32_t* areaB, int32_t c, uint32_t m, int32_t* areaD, int32_t clockSource,
                  SerialDecoderState* decoder, uint64_t* position, uint64_t* position2, uint32_t* firstTime);

  // Timecode from the packets of the last measurement: audio on the
  // reader channel or edge events; both answer the sample position.
  uint64_t SoftwareTimecode();
  uint64_t HardwareTimecode();
  // Serial decoder B over the packets of the last measurement.
  uint32_t SerialPosition(SerialDecoderState* state);
  // Variant 1: from packet `start` on, the first data packet's position
  // word (0 when its flag byte has bit 2) in `position`; answers its
  // index (N when none is left).
  uint32_t PacketTimestamp(uint32_t start, uint64_t* position);
  // Variant 1: the flag byte of the first measured data packet >> 3.
  uint32_t FrameFlags() const;

  uint32_t PacketCount() const { return fCount; }
  uint32_t FirstAttached() const { return fFirstAttach; }
  uint32_t FirstDataPacket() const { return fFirstData; }
  uint32_t MeasuredTicks() const { return fMeasured; }
  uint32_t VariantNumber() const { return fVariant.number; }
  IsochDescriptorRing* Ring() const { return fRing; }
  bool MidiClientOn() const { return fMidiClientOn; }
  TimecodeEngine* Timecode() const { return reinterpret_cast<TimecodeEngine*>(static_cast<uintptr_t>(fOwnerWord)); }

 private:
  static void Watchdog(void* context);
  uint32_t DataLengthAt(uint32_t i) const;
  const uint8_t* Payload(uint32_t packet, uint32_t frame) const;
  uint32_t DecoderA(SerialDecoderState* state);
  // Copies the data packets from `from` on into the client: `count` of
  // them, the first at client packet `c`, laid out by multiplier `mult`.
  // Answers the index after the last packet copied.
  uint32_t CopyPackets(uint32_t from, uint32_t count, int32_t* area, int32_t c, uint32_t mult);

  Variant fVariant;
  const StreamFormat* fLayout = nullptr;
  uint32_t fPacketWords = 0;  // n Q + 2
  uint32_t fCount = 0;        // N
  uint32_t fMultiplier = 1;
  uint32_t fPeriodFrames = 0;  // F, the client period's frames (0: unbounded)
  IsochDescriptorRing* fRing = nullptr;
  bool fOwnsRing = false;
  uint8_t** fPackets = nullptr;
  uint32_t fFirstAttach = 0;
  uint32_t fFirstData = 0;
  uint32_t fFirstWord = 0;
  TransportProvider* fProvider = nullptr;
  TimerThread* fWatchdog = nullptr;
  volatile LONG fDataSeen = 0;
  uint32_t fMeasured = 0;
  // Variant 1's packet offsets.
  uint32_t fStampOffset = 0;
  uint32_t fFlagOffset = 0;
  // Variants 3 to 7.
  uint32_t fMidiPort = 0;
  bool fMidiClientOn = false;

  friend class InputProgramFireWire;
 public:
  // The client period in frames, so a copy never runs past its areas.
  void SetPeriodFrames(uint32_t frames) { fPeriodFrames = frames; }
};
