// The receive side of the first-generation USB engine: finds the packets
// the unit wrote into the isochronous input ring (byte 11 of a written
// packet's first frame is 0xAA until the host takes it), keeps a table of
// 4 periods of packet addresses, converts a period of them into client
// blocks, and takes MIDI bytes, timecode and device packets out of them.
//
// Input frames: bytes 0-3 the unit's 60 MHz count stamp (big-endian),
// 4-5 a spread byte of the packet's tick stamp, 6-7 the timecode event
// word (little-endian: marker 0x1000, level 0x2000, position in bits
// 1-11), 9 a MIDI byte with bit 0 of byte 10 its flag, and the samples
// from the layout's sample offset, 24-bit big-endian.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/InputBuffer.h"
#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "platform/wdm/wdm.h"

class TimecodeEngine;
class USBClock;

class InputBufferUSB final : public InputBuffer {
 public:
  static constexpr uint32_t kRingPackets = 2048;
  static constexpr uint8_t kWrittenMark = 0xAA;
  static constexpr uint32_t kMaxMidiBytes = 32;

  // Where MIDI bytes and the mixer-listener question go; the driver
  // shell's host unless a test puts its own.
  struct HostHooks {
    void (*postMidi)(void* context, uint32_t port, const uint8_t* bytes, uint32_t count);
    bool (*hasListeners)(void* context);
    void* context;
  };

  InputBufferUSB() = default;
  ~InputBufferUSB() override;

  void SetHostHooks(const HostHooks& hooks) { fHooks = hooks; }

  // False when the format is refused or there is no ring or table.
  bool Initialize(uint32_t framesPerPacket, uint32_t packetsPerPeriod, uint32_t multiplier, const StreamFormat* layout,
                  uint8_t* ring, uint32_t ringBytes);
  void SetTimecode(TimecodeEngine* timecode, USBClock* clock) {
    fTimecode = timecode;
    fClock = clock;
  }
  // The engine's measured frame period (16.16 ticks), the timecode step.
  void SetMeasuredTicks(uint32_t ticks) { fMeasured = ticks; }
  void ArmTimecode(bool on) { fTimecodeArmed = on; }

  // ---- InputBuffer ----
  void EnableInput(bool on) override { Enable(on); }
  void FeedStatus(bool locked) override;
  const void* GetLayout() override { return fLayout; }
  void PrepareMidi() override;
  void CopyFrames(uint32_t frames, const void* source, void* destination) override;

  // Stores the flag; answers the old one.
  bool Enable(bool on) { return __atomic_exchange_n(&fInputOn, on, __ATOMIC_SEQ_CST); }
  // Takes the packets written since the last scan (once per accepted
  // position word).
  void Scan();
  // The next period's packets into the client blocks at `destination`.
  void ReadPeriod(uint32_t packets, int32_t* destination);
  void ExtractMidi(const uint8_t* packet);

  // For the tests and the engine.
  bool Synchronised() const { return fSynchronised; }
  uint32_t LastTaken() const { return fLastTaken; }
  uint32_t PacketBytes() const { return fStride; }
  uint32_t DeviceDataOffset() const { return fDeviceOffset; }

 private:
  uint8_t* PacketAt(uint32_t index) const { return fRing + static_cast<size_t>(index) * fStride; }
  bool Marked(uint32_t index) const { return PacketAt(index % fPackets)[11] == kWrittenMark; }
  void Take(uint32_t index);
  void FeedTimecode(const uint8_t* packet);

  const StreamFormat* fLayout = nullptr;
  uint8_t* fRing = nullptr;
  uint32_t fPackets = 0;
  uint32_t fStride = 0;
  uint32_t fG = 0;
  uint32_t fE = 0;
  uint32_t fMultiplier = 1;
  const uint8_t** fTable = nullptr;
  uint32_t fTableSize = 0;
  uint32_t fWrite = 0;
  uint32_t fRead = 0;
  bool fReadSinceScan = false;
  uint32_t fScanAt = 0;
  bool fSynchronised = false;
  uint32_t fLastTaken = 0;
  uint32_t fDeviceOffset = 0;
  bool fInputOn = false;
  uint32_t fMidiPort = 0;
  HostHooks fHooks = {};
  bool fTimecodeArmed = false;
  TimecodeEngine* fTimecode = nullptr;
  USBClock* fClock = nullptr;
  uint32_t fMeasured = 0;
  uint32_t fAudioPackets = 0;
  KSPIN_LOCK fLock = 0;
};
