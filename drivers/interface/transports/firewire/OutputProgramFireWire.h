// The transmit side of the FireWire stream engine: a priming ring of one
// timestamped header-only packet, a primer ring of 90 more, then two
// packet groups (OutputBufferFireWire) that alternate on the wire, each
// refilled with one period's packets when it completes. Every frame is
// stamped with the time the interface presents it; a cycle skip leaves
// cycles empty and a frame adjustment sends one frame fewer (+1) or more
// (-1) in the next period. MIDI bytes go into the frames at their times.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/OutputBuffer.h"
#include "drivers/interface/transports/OutputProgram.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"
#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "drivers/interface/transports/firewire/IsochDescriptorRing.h"
#include "platform/wdm/wdm.h"

class BufferPool;
class CallbackQueue;
class TransportProvider;
class OutputProgramFireWire;

class OutputBufferFireWire : public OutputBuffer {
 public:
  OutputBufferFireWire(uint32_t framesPerPacket, uint32_t packetsPerPeriod, uint32_t quadletsPerFrame);
  ~OutputBufferFireWire() override;

  // The first frame's payload (just after its timestamp) of the k-th
  // packet that carries frames; null when there is none.
  uint8_t* FrameData(int32_t packet) override;

  NTSTATUS Build(CallbackQueue* queue, PDEVICE_OBJECT lower, BufferPool* pool, RingClient* client,
                 RingFaultClient* faultClient, uint32_t modelCode);
  // Fills the group from the schedule; the ring attaches what was used.
  void FillHeaders(firewire::TransmitSchedule& schedule, uint32_t skip, int32_t adjust);
  // The client's period into the group's frames (see the .cpp).
  void CopyOutput(const int32_t* client, const StreamFormat& format, Driver* model);

  uint32_t Capacity() const { return fCapacity; }
  uint32_t Used() const { return fUsed; }
  firewire::TransmitPacket* Packets() const { return fPackets; }
  IsochDescriptorRing* Ring() const { return fRing; }
  uint64_t StartTime() const { return fStart; }
  uint32_t MidiFlagOffset() const { return fMidiFlag; }
  uint32_t MidiDataOffset() const { return fMidiData; }
  bool RanOut() const { return fRanOut; }

 private:
  uint32_t fCapacity;
  uint32_t fPacketWords;
  IsochDescriptorRing* fRing = nullptr;
  firewire::TransmitPacket* fPackets = nullptr;
  uint64_t fStart = 0;
  uint32_t fUsed = 0;
  uint32_t fMidiFlag = 0;
  uint32_t fMidiData = 2;
  bool fRanOut = false;
};

// What the program calls when a packet group has been refilled.
class TransmitPeriodClient {
 public:
  virtual void OnTransmitPeriod() = 0;

 protected:
  ~TransmitPeriodClient() = default;
};

class OutputProgramFireWire : public OutputProgram, public RingClient {
 public:
  static constexpr uint32_t kPrimers = 90;

  OutputProgramFireWire(BufferPool* pool, uint32_t framesPerPacket, IOManager* engine, TransmitPeriodClient* client);
  ~OutputProgramFireWire() override;

  // ---- OutputProgram ----
  void AttachPrimers() override;
  void AttachCurrent() override;
  void CopyOutput(const int32_t* clientArea) override;
  uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count) override;

  // ---- RingClient ----
  void OnListComplete(IsochDescriptorRing* ring, uint64_t flags) override;

  NTSTATUS Initialize(CallbackQueue* queue, PDEVICE_OBJECT lower, BufferPool* pool, uint32_t packetsPerPeriod,
                      const StreamFormat* format, uint32_t sourceNode, RingFaultClient* faultClient,
                      TransportProvider* provider, uint32_t modelCode);
  void SetResource(HANDLE handle);
  // The primer headers into rings A and B, both groups filled.
  void Prime();
  uint32_t GetTransmitDescriptorCount() const;
  OutputBufferFireWire* GetCurrentGroup() const { return fGroups[fCurrent]; }
  // Ring A's packet went out: the stream starts at its completion cycle
  // + latency + 90, and both groups are filled and attached.
  void StartAt();
  // The bus time now (cycle count << 12 | offset).
  uint32_t BusTimeNow();
  void GroupCompleted(OutputBufferFireWire* group);

  // The engine's corrections, taken one period at a time.
  void SetTicksPerFrame(int32_t ticks);
  int32_t TicksPerFrame() const { return fTicks; }
  void AddCycleSkip(uint32_t cycles);
  void SetFrameAdjustment(int32_t frames);
  // The time pair of the next frame to send.
  uint64_t NextFrameTime() const { return fSchedule ? fSchedule->NextFrameTime() : 0; }
  uint32_t StartCycle() const { return fStartCycle; }
  bool Started() const { return fStarted; }
  const firewire::TransmitSchedule* Schedule() const { return fSchedule; }
  OutputBufferFireWire* Group(uint32_t i) const { return i < 2 ? fGroups[i] : nullptr; }

 private:
  TransmitPeriodClient* fClient;
  uint32_t fP = 0;
  uint32_t fF = 0;
  const StreamFormat* fFormat = nullptr;
  IsochDescriptorRing* fRingA = nullptr;
  IsochDescriptorRing* fRingB = nullptr;
  OutputBufferFireWire* fGroups[2] = {};
  uint32_t fCurrent = 0;
  uint32_t fNode = 0;
  firewire::TransmitSchedule* fSchedule = nullptr;
  firewire::MidiSchedule* fMidi = nullptr;
  firewire::TransmitPacket* fMidiScratch = nullptr;
  int32_t fAdjust = 0;
  uint32_t fSkip = 0;
  int32_t fTicks = 0;
  KSPIN_LOCK fLock = 0;
  TransportProvider* fProvider = nullptr;
  uint8_t* fPrimer = nullptr;
  uint32_t fStartCycle = 0;
  bool fStarted = false;
};
