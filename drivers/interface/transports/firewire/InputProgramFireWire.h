// The receive side of the FireWire stream engine: three receive rings kept
// attached in turn, each sized to one client period of packets, and a
// priming ring over one discarded buffer that absorbs the packets the
// engine asks to skip. Each completed ring is measured (the interface's
// frame period from its timestamps), decides the lock and sizes the ring's
// next turn; once a period the engine reads the ring that completed last
// into the client areas.
//
// Variants: plain (1), with the word decoder state (2), with the
// word-and-byte decoder state whose bytes TakeSyncBytes hands out (3), and
// input-less (4), which copies nothing.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/InputProgram.h"
#include "drivers/interface/transports/firewire/FireWireReceive.h"
#include "drivers/interface/transports/firewire/InputBufferFireWire.h"
#include "drivers/interface/transports/firewire/IsochDescriptorRing.h"

class BufferPool;
class CallbackQueue;
class ModelFactory;
class TimecodeEngine;
class TransportProvider;

// What the program calls when a working ring has been measured.
class ReceivePeriodClient {
 public:
  virtual void OnReceivePeriod() = 0;

 protected:
  ~ReceivePeriodClient() = default;
};

class InputProgramFireWire : public InputProgram, public RingClient {
 public:
  static constexpr uint32_t kWorkingRings = 3;

  explicit InputProgramFireWire(uint32_t variant);
  ~InputProgramFireWire() override;

  // ---- InputProgram ----
  void StartAllRings() override;
  void StartCurrentRing() override;
  bool GetReceiveStatus() override { return fStatusFlag; }
  void EnableInput(bool on) override;
  bool TakeSyncBytes(uint32_t* count, const uint8_t** data) override;
  // The ring copy (nothing in the input-less variant).
  virtual void CopyRing(uint32_t a, int32_t* areaB, int32_t c, uint32_t m, int32_t* areaD, int32_t clockSource,
                        uint64_t* position, uint64_t* position2, uint32_t* firstTime);

  // ---- RingClient: a ring's list has run ----
  void OnListComplete(IsochDescriptorRing* ring, uint64_t flags) override;

  // Makes the four rings with the factory's receive buffer (a variant-4
  // buffer without a factory); false when one cannot be made.
  NTSTATUS Initialize(CallbackQueue* queue, ModelFactory* factory, PDEVICE_OBJECT lower, BufferPool* pool,
                      uint32_t framesPerPacket, uint32_t packetsPerPeriod, const StreamFormat* format,
                      uint32_t multiplier, ReceivePeriodClient* client, RingFaultClient* faultClient,
                      TimecodeEngine* timecode, TransportProvider* provider, uint32_t nominalTicks);
  // One working ring completed (the callback queue's worker).
  void RingCompleted(InputBufferFireWire* ring);
  void SetResource(HANDLE handle);
  // Asks the receive side to drop k packets (k >= 0).
  void SetSkipRequest(int32_t k) {
    if (k >= 0) fLock->RequestSkip(static_cast<uint32_t>(k));
  }
  uint32_t DescriptorCount() const { return fMaxPackets * 4; }
  uint32_t FrameFlags() const { return fLast ? fLast->FrameFlags() : 0; }
  // One period into the client: the last ring's d data packets as d - s
  // ending area A's period and s (the surplus) starting area B.
  void ReadPeriod(int32_t* areaA, int32_t* areaB, int32_t clockSource, uint64_t* position, uint32_t* firstTime);

  bool IsLocked() const { return fLock && fLock->Locked(); }
  int32_t Surplus() const { return fLock ? fLock->Surplus() : 1; }
  // The receive time of the last ring's last frame as {cycle word, offset
  // << 16}.
  uint64_t LastTime() const { return fLastTime; }
  uint32_t MinPackets() const { return fMinPackets; }
  uint32_t MaxPackets() const { return fMaxPackets; }
  InputBufferFireWire* WorkingRing(uint32_t i) const { return i < kWorkingRings ? fRings[i] : nullptr; }
  InputBufferFireWire* PrimingRing() const { return fPriming; }
  InputBufferFireWire* LastRing() const { return fLast; }
  uint32_t LastDataPackets() const { return fDataPackets; }
  const firewire::ReceiveLock* Lock() const { return fLock; }
  uint32_t Variant() const { return fVariant; }

 private:
  uint32_t fVariant;
  uint32_t fNominal = 0;
  ReceivePeriodClient* fClient = nullptr;
  uint32_t fN = 0, fP = 0, fF = 0;
  uint32_t fMinPackets = 0, fMaxPackets = 0;
  InputBufferFireWire* fPriming = nullptr;
  InputBufferFireWire* fRings[kWorkingRings] = {};
  InputBufferFireWire* fLast = nullptr;
  firewire::ReceiveLock* fLock = nullptr;
  bool fStatusFlag = false;
  uint32_t fDataPackets = 0;
  uint64_t fLastTime = 0;
  uint64_t fCarried = 0;
  SerialDecoderState fDecoder;
  uint32_t fHandedLength = 0;
  uint8_t fHanded[SerialDecoderState::kByteCapacity] = {};
};
