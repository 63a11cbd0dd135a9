// The send side of the first-generation USB engine: plans the isochronous
// output transfers (a packet of g frames whenever the frame clock has one
// due, every frame stamped with the unit count at which it is played),
// keeps a ring of the packets placed so the client's period and MIDI
// bytes find theirs, and keeps the three transfers in flight.
//
// Output frames: bytes 0-3 the presentation stamp (big-endian), 6-7 the
// timecode event word, 9 a MIDI byte with bit 0 of byte 10 its flag
// (bytes 8 and 6 for the models with codes 6, 9 and 21), the samples from
// the layout's sample offset.
//
// Times: cycle times are FixedPoint64 bus cycles (microframes) within the
// second; frame periods are 16.16 ticks of 3072 a cycle.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/FixedPoint64.h"
#include "drivers/interface/transports/OutputBuffer.h"
#include "drivers/interface/transports/OutputProgram.h"
#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "drivers/interface/transports/usb/USBIsochWriter.h"

class USBClock;
class OutputProgramUSB;

class OutputBufferUSB final : public OutputBuffer {
 public:
  OutputBufferUSB(OutputProgramUSB* program, int32_t g, int32_t e, int32_t quadlets);
  // The first frame of the k-th scheduled packet after the read position.
  uint8_t* FrameData(int32_t packet) override;

 private:
  OutputProgramUSB* fProgram;
};

class OutputProgramUSB final : public OutputProgram {
 public:
  static constexpr uint32_t kRingPackets = 2048;
  static constexpr uint32_t kPacketsPerTransfer = 256;
  static constexpr uint32_t kInFlight = 3;
  static constexpr uint32_t kStampOffset = 30000;
  static constexpr uint32_t kMidiStep = 21126;
  static constexpr int64_t kTicksPerCycle16 = 0x0C000000;

  struct Scheduled {
    uint8_t* frame;
    uint32_t stamp;
  };
  struct Record {
    int32_t period;
    uint32_t index;       // ring index of its first packet (moved back by the excess)
    FixedPoint64 time;    // cycle time of that packet's first frame
  };

  OutputProgramUSB(IOManager* engine, USBClock* clock, uint32_t g, uint32_t e, const StreamFormat* layout);
  ~OutputProgramUSB() override;

  // The isochronous output stream (owned from here on); false without one.
  bool SetStream(USBIsochWriter* writer);
  USBIsochWriter* Stream() const { return fWriter; }
  OutputBufferUSB* Buffer() { return &fBuffer; }

  void Prepare() { fStampOffset = kStampOffset; }
  // Starts at bus cycle B (absolute microframes): three transfers filled.
  void Start(int64_t busCycle, int32_t period);
  void Stop();

  // ---- OutputProgram ----
  void CopyOutput(const int32_t* clientArea) override;
  uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count) override;

  // One output transfer planned and submitted; false when none was free.
  bool FillNext(int32_t period);
  // An output transfer completed: the oldest record leaves.
  void OnTransferDone();
  // The read position: `packets` after the first packet of the oldest
  // transfer in flight.
  void SetReadPosition(int64_t packets);
  // The first frame of the oldest transfer in flight (its cycle time).
  FixedPoint64 CurrentOutputTime();
  uint8_t* PacketData(int32_t k);

  // For the tests.
  uint32_t ReadIndex() const { return fRead; }
  uint32_t WriteIndex() const { return fWrite; }
  uint32_t Records() const { return fRecordCount; }
  const Scheduled& At(uint32_t index) const { return fRing[index % kRingPackets]; }
  uint32_t LastExcess() const { return fExcess; }

 private:
  uint32_t FrameBytes() const { return fLayout->transmitQuadlets * 4; }
  static FixedPoint64 CyclesPerFrame(int32_t ticks);
  static FixedPoint64 WrapSecond(FixedPoint64 t);

  OutputBufferUSB fBuffer;
  USBClock* fClock;
  uint32_t fG;
  uint32_t fE;
  const StreamFormat* fLayout;
  uint32_t fMidiData = 9;
  uint32_t fMidiFlag = 10;
  USBIsochWriter* fWriter = nullptr;
  Scheduled* fRing = nullptr;
  uint32_t fWrite = 0;
  uint32_t fRead = 0;
  uint32_t fMidi = 0;
  uint32_t fMidiTime = 0;
  bool fMidiTimeSet = false;
  int64_t fBusCycle = 0;       // the next microframe to plan
  FixedPoint64 fTime;          // cycle time of the next frame to place
  FixedPoint64 fPhase;         // cycles until the next packet is due
  uint32_t fStartMicro = 0;
  bool fFirst = false;
  uint32_t fExcess = 0;
  uint32_t fStampOffset = kStampOffset;
  Record fRecords[kInFlight + 1] = {};
  uint32_t fRecordCount = 0;
  bool fRunning = false;
  KSPIN_LOCK fLock = 0;
};
