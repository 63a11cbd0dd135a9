// The isochronous output of the second-generation USB interface. The
// unit plays each frame for the duration written into it, so the host's
// planning paces playback: every engine tick one period of microframes is
// planned into one of the two output buffers (alternately), deciding
// which microframes carry a packet of g frames and which an empty packet,
// the client's samples are copied into the frames, and the transfers are
// submitted one after the other on the bus.
//
// Times: the program time is the time of the next frame to place and the
// bus position the microframe of the next packet, both absolute (cycles
// in 32.32 since the bus's frame 0); their difference, under two cycles,
// is the phase the planning carries from one period to the next.
// Packets owed but not placed (planning ends on whole frames of eight
// microframes) are carried into the next plan, and the client frames they
// would have held wait for it.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/FixedPoint64.h"
#include "drivers/interface/transports/OutputProgram.h"
#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "drivers/interface/transports/usb/OutputBufferUSBTavrikmk2.h"
#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

class RemoveGate;
class USBClock;

class OutputProgramUSBTavrikmk2 final : public OutputProgram {
 public:
  static constexpr uint32_t kInitialBuffers = 2;
  static constexpr uint32_t kMarkerCount = 18;
  static constexpr LONG kWatchdogMs = 2500;
  static constexpr uint32_t kMaxHeld = 16 * 16;  // frames
  // The most packets one plan places more or fewer than a period for an
  // engine's shift request (the engine asks only for shifts above four
  // packets, so a request is taken in steps of at most this); the rest of
  // a larger request is dropped and asked again.
  static constexpr int32_t kMaxShift = 4;

  // What the program asks of its engine.
  struct Hooks {
    // A transfer came back (not cancelled, the unit not gone).
    void (*transferDone)(void* context, OutputBufferUSBTavrikmk2* buffer, NTSTATUS status, ULONG errorCount,
                         ULONG packets);
    // No transfer completed for 2.5 s.
    void (*watchdog)(void* context);
    void* context;
  };

  OutputProgramUSBTavrikmk2(IOManager* engine, USBClock* clock, uint32_t framesPerPacket, uint32_t packetsPerPeriod,
                            const StreamFormat* layout);
  ~OutputProgramUSBTavrikmk2() override;

  void SetHooks(const Hooks& hooks) { fHooks = hooks; }
  // Both buffers take their transfer buffers, the first of each is filled
  // with the start's empty packets; STATUS_INSUFFICIENT_RESOURCES when a
  // buffer or an allocation is missing.
  NTSTATUS Prepare(uint8_t* const* setA, uint8_t* const* setB, PDEVICE_OBJECT lower, USBD_PIPE_HANDLE pipe,
                   RemoveGate* guard);
  // Both buffers' empty packets go out from the frame on; the watchdog
  // starts. The NT status of a failed submission.
  NTSTATUS Start(uint64_t startFrame);
  void Stop();

  // One period (plus the packets carried) into the buffer after the one
  // planned last; false when that buffer is still on the bus.
  bool Plan();
  // The last plan's transfers; the number submitted.
  uint32_t Submit();
  // The buffer's unchanged transfers again, the time moved by its packets
  // (the start's pre-roll).
  uint32_t Resubmit(OutputBufferUSBTavrikmk2* buffer);
  // The next plan goes into the other buffer than this one.
  void PlanAfter(OutputBufferUSBTavrikmk2* buffer) { fLast = buffer; }

  void ShiftTime(int64_t cyclesRaw);
  void SetPendingShift(int32_t packets) { fPendingShift = packets; }
  // The time (32.32 cycles) the last plan moved by for the shift it took,
  // handed over once.
  int64_t TakeShiftTime() {
    const int64_t t = fShiftTime;
    fShiftTime = 0;
    return t;
  }
  void RequestResync() { fResync = true; }
  void ClearPhaseCorrection() { fPendingShift = 0; }
  // The frame period (16.16 ticks) and the header v - 1 it gives.
  void SetPeriod(int32_t ticksPerFrame);
  void SetFrameDurationHeader(int32_t ticksPerFrame);
  void SetClockSource(int32_t source) { fClockSource = source; }
  void SetLocked(bool locked) { fLocked = locked; }

  // ---- OutputProgram ----
  void CopyOutput(const int32_t* client) override;
  uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count) override;

  // The time of the next frame to place (absolute cycles, 32.32) and that
  // time with the packets owed counted in (where the client's periods end).
  int64_t Time() const { return fTime; }
  int64_t NextTime() const;
  int64_t BusPosition() const { return fBus; }
  int32_t Period() const { return fPeriod; }
  uint32_t Carried() const { return fCarried; }
  uint32_t DurationHeader() const { return fDurationHeader; }
  OutputBufferUSBTavrikmk2* Buffer(int i) const { return fBuffers[i]; }
  OutputBufferUSBTavrikmk2* LastPlanned() const { return fLast; }
  LONG InFlight() const { return __atomic_load_n(&fInFlight, __ATOMIC_SEQ_CST); }
  uint64_t Completed() const { return __atomic_load_n(&fCompleted, __ATOMIC_SEQ_CST); }
  uint64_t NextFrame() const { return fNextFrame; }
  bool Started() const { return fStarted; }
  uint32_t Collisions() const { return fCollisions; }
  int64_t CyclesPerPacket() const;

 private:
  struct Context {
    OutputProgramUSBTavrikmk2* program;
    OutputBufferUSBTavrikmk2* buffer;
  };
  static void TransferDone(void* context, USBTavrikmk2Transfer* transfer, NTSTATUS status);
  static void WatchdogDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  void ArmWatchdog();
  void WriteDurations(OutputBufferUSBTavrikmk2* buffer);

  USBClock* fClock;
  const StreamFormat* fLayout;
  uint32_t fG;
  uint32_t fE;
  OutputBufferUSBTavrikmk2* fBuffers[2] = {};
  Context fContexts[2] = {};
  OutputBufferUSBTavrikmk2* fLast = nullptr;
  Hooks fHooks = {};
  USBD_PIPE_HANDLE fPipe = nullptr;
  RemoveGate* fGuard = nullptr;
  PDEVICE_OBJECT fLower = nullptr;
  int64_t fTime = 0;
  int64_t fBus = 0;
  int32_t fPeriod = 0;
  int32_t fCountdown = 0;
  uint32_t fCarried = 0;
  // The packets carried into the last plan.
  uint32_t fCarriedBefore = 0;
  int32_t fPendingShift = 0;
  int64_t fShiftTime = 0;
  bool fResync = true;
  bool fLocked = false;
  int32_t fClockSource = 0;
  uint32_t fDurationHeader = 0;
  FixedPoint64 fCountAccumulator;
  uint64_t fNextFrame = 0;
  // Client frames owed to packets the last plan carried.
  int32_t fHeld[kMaxHeld * 32] = {};
  uint32_t fHeldFrames = 0;
  uint32_t fMidiFrame = 0;
  uint32_t fCollisions = 0;
  volatile LONG fInFlight = 0;
  volatile uint64_t fCompleted = 0;
  volatile LONG fActivity = 0;
  volatile LONG fStopping = 0;
  bool fStarted = false;
  KEVENT fDrained;
  KTIMER fWatchdog;
  KDPC fWatchdogDpc;
  KSPIN_LOCK fLock = 0;
};
