// The receive side of the second-generation USB engine: four isochronous
// IN transfers of 512 packets kept in flight over a 2 MiB ring of
// 1024-byte slots, one slot a microframe. The host tags every slot empty
// (0xA in byte 6 bits 4-7) before the unit writes it; a scan, every 3 ms
// and at every engine tick, walks the slots the unit has written: the
// first five after a start are dropped, then each packet's 5-bit frame
// counter keeps a running count of the frames the unit holds (a restart
// packet, tag 0xC, sets it to 15; a data packet, tag 0xD, takes g frames
// off it) and each data packet enters the packet table with that count
// and its stamp B, the unit's 27-bit sample counter at its newest frame.
//
// The table keeps four periods of data packets; the period read goes
// from a read index that follows the unit's packets, so a tick that
// comes a packet early or late neither repeats nor drops frames. The
// position of a period (the time of the frame at the table's period
// boundary, counted from the restart) comes from the newest packet's
// stamp through the USB clock.
//
// Input packet header: stamp A (counter at the microframe's start) in
// bytes 0, 1, 3, 2 (bits 8-15, 0-7, 16-23, 24-26 in byte 2 bits 0-2),
// byte 2 bits 3-7 the frame counter; stamp B the same way in bytes 4, 5,
// 7, 6; byte 6 bit 3 the error bit, bits 4-7 the tag. Frames after the
// 8-byte header: byte 0 bit 0 MIDI byte present (byte 2), bits 3-7 the
// device-data kind; samples 24-bit big-endian from the sample offset.
#pragma once


#include <cstdint>

#include "drivers/interface/shell/FixedPoint64.h"
#include "drivers/interface/transports/InputBuffer.h"
#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "drivers/interface/transports/usb/SyncWordDecoder.h"
#include "drivers/interface/transports/usb/USBTavrikmk2Transfer.h"
#include "platform/wdm/wdm.h"

class TimecodeEngine;
class Driver;
class RemoveGate;
class USBClock;

class InputBufferUSBTavrikmk2 final : public InputBuffer {
 public:
  static constexpr uint32_t kRingBytes = 0x200000;
  static constexpr uint32_t kSlotBytes = 1024;
  static constexpr uint32_t kSlots = kRingBytes / kSlotBytes;
  static constexpr uint32_t kTransfers = 4;
  static constexpr uint32_t kPacketsPerTransfer = 512;
  static constexpr uint32_t kFramesPerTransfer = kPacketsPerTransfer / 8;
  static constexpr uint32_t kHeaderBytes = 8;
  static constexpr uint8_t kEmptyTag = 0xA;
  static constexpr uint8_t kRestartTag = 0xC;
  static constexpr uint8_t kDataTag = 0xD;
  static constexpr uint32_t kDiscarded = 5;
  static constexpr uint32_t kCountMask = 0x7FFFFFF;
  static constexpr uint32_t kMaxMidiBytes = 32;
  static constexpr uint32_t kErrorScans = 5;
  static constexpr uint32_t kResetErrors = 18;
  static constexpr uint32_t kTablePeriods = 4;
  // Packets left unread when the read index has to be set again.
  static constexpr uint32_t kReadSlack = 2;
  static constexpr LONG kScanMs = 3;

  // What the buffer asks of its engine and the host.
  struct Hooks {
    bool (*isLocked)(void* context);
    void (*transferDone)(void* context, USBTavrikmk2Transfer* transfer, NTSTATUS status);
    void (*postMidi)(void* context, uint32_t port, const uint8_t* bytes, uint32_t count);
    bool (*hasListeners)(void* context);
    // The driver model's engine reset (the model's own when null).
    void (*reset)(void* context, uint32_t reason);
    void* context;
  };

  InputBufferUSBTavrikmk2();
  ~InputBufferUSBTavrikmk2() override;

  void SetHooks(const Hooks& hooks) { fHooks = hooks; }
  // The ring and geometry; with a lower device the four transfers are
  // allocated. False when something is missing.
  bool Initialize(uint32_t framesPerPacket, uint32_t packetsPerPeriod, uint32_t multiplier, const StreamFormat* layout,
                  uint8_t* ring, PDEVICE_OBJECT lower, USBClock* clock, Driver* model);

  // ---- InputBuffer ----
  void EnableInput(bool on) override { __atomic_store_n(&fMidiOn, on, __ATOMIC_SEQ_CST); }
  void FeedStatus(bool locked) override;
  const void* GetLayout() override { return fLayout; }
  void PrepareMidi() override;
  void CopyFrames(uint32_t frames, const void* source, void* destination) override;

  // ---- the transfers ----
  // Four transfers from the frame on, 64 frames apart; the status of the
  // first that failed (STATUS_DELETE_PENDING when removing).
  NTSTATUS StartTransfers(USBD_PIPE_HANDLE pipe, RemoveGate* guard, uint64_t frame);
  // Resubmits a completed transfer four transfers ahead.
  NTSTATUS Resubmit(USBTavrikmk2Transfer* transfer);
  // Cancels the scan timer, aborts the pipe and waits for the transfers.
  void StopTransfers();
  void StartScanTimer();

  // ---- scanning ----
  void Scan();
  // The period position (cycle time) and the measured frame period
  // (16.16 ticks); false while unknown.
  bool GetPositionTime(FixedPoint64* position, int32_t* ticksPerFrame);
  // A period of e packets from the read index into the client blocks;
  // with `syncWord` the sync word decoder reads the same frames and the
  // position it found lands there (0 when no word ended in the period).
  void ReadPeriod(int32_t* destination, uint32_t* syncWord = nullptr);
  // The timecode input of the data packets the table took since the last
  // call (a period back after a restart), by the timecode engine's reader
  // mode: edge words (bit 15
  // marker, position in bits 0-11 of frame bytes 4-5) to EdgeInput once the
  // lock count is above 6 and every frame counted; the timecode channel's
  // samples of every multiplier-th frame to the reader, then decoded; or
  // every frame counted. Answers the engine's sample position taken before
  // the frames. The lock count grows (to 100) at each call while `locked`
  // and returns to 0 at a call while not.
  int64_t ProcessTimecode(TimecodeEngine* timecode, bool locked);
  uint32_t TimecodeLockCount() const { return fTimecodeLock; }
  // The frame time of frame `frame` of the table's entry `index` (from the
  // newest back), as the reader takes it: cycle in bits 12-24, offset in
  // 16.16 ticks; false while the table or the clock has none.
  bool FrameTime(uint32_t index, uint32_t frame, uint32_t* cycleWord, uint32_t* ticks);
  // The same for the table's entry written `at`-th.
  bool EntryFrameTime(uint64_t at, uint32_t frame, uint32_t* cycleWord, uint32_t* ticks);
  // The sync word's byte stream (see SyncWordDecoder::TakeBytes).
  bool TakeSyncBytes(uint32_t* count, const uint8_t** data);
  // The table starts again from its first entry.
  void RestartTable();
  void ClearOverrun() { __atomic_store_n(&fOverrun, false, __ATOMIC_SEQ_CST); }
  bool Overrun() const { return __atomic_load_n(&fOverrun, __ATOMIC_SEQ_CST); }

  // For the tests and the engine.
  uint8_t* Ring() const { return fRing; }
  bool Searching() const { return fSearching; }
  uint32_t ScanSlot() const { return fScan; }
  uint32_t RunningCount() const { return static_cast<uint32_t>(fRunning); }
  uint64_t Written() const { return fWrite; }
  uint64_t ReadIndex() const { return fRead; }
  uint32_t ErrorScans() const { return fErrorScans; }
  uint32_t Resyncs() const { return fResyncs; }
  int32_t MeasuredTicks() const { return fMeasured; }
  static uint32_t StampA(const uint8_t* slot);
  static uint32_t StampB(const uint8_t* slot);
  // The tag is the byte the unit writes last.
  static uint8_t Tag(const uint8_t* slot) { return __atomic_load_n(&slot[6], __ATOMIC_ACQUIRE) >> 4; }

 private:
  struct Entry {
    const uint8_t* packet;
    int32_t count;
    uint32_t stampB;
  };
  uint8_t* Slot(uint32_t i) const { return fRing + static_cast<size_t>(i % kSlots) * kSlotBytes; }
  void Take(uint8_t* slot, bool locked, bool* sawError);
  void PostMidi(const uint8_t* packet);
  static void ScanDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  static void TransferDone(void* context, USBTavrikmk2Transfer* transfer, NTSTATUS status);

  const StreamFormat* fLayout = nullptr;
  Driver* fModel = nullptr;
  USBClock* fClock = nullptr;
  uint8_t* fRing = nullptr;
  uint32_t fG = 8;
  uint32_t fE = 1;
  uint32_t fMultiplier = 1;
  uint32_t fFrameBytes = 0;
  SyncWordDecoder fSync;
  Entry* fTable = nullptr;
  uint32_t fTableSize = 0;
  uint64_t fWrite = 0;
  uint64_t fRead = 0;
  bool fSearching = true;
  uint32_t fFound = 0;
  uint32_t fScan = 0;
  int32_t fRunning = 0;
  uint8_t fLast5 = 0;
  bool fHaveLast = false;
  uint32_t fLastB = 0;
  uint32_t fPreviousB = 0;
  bool fHavePrevious = false;
  uint32_t fFramesSince = 0;
  bool fLastStoredLocked = false;
  volatile bool fOverrun = false;
  uint32_t fErrorScans = 0;
  uint32_t fResyncs = 0;
  int32_t fMeasured = 0;
  uint32_t fTimecodeLock = 0;
  uint64_t fTimecodeRead = 0;
  bool fMidiOn = false;
  uint32_t fMidiPort = 0;
  Hooks fHooks = {};
  USBTavrikmk2Transfer fTransfers[kTransfers];
  USBD_PIPE_HANDLE fPipe = nullptr;
  RemoveGate* fGuard = nullptr;
  PDEVICE_OBJECT fLower = nullptr;
  volatile LONG fInFlight = 0;
  volatile LONG fStopping = 0;
  KEVENT fIdle;
  KTIMER fTimer;
  KDPC fDpc;
  volatile LONG fTimerOn = 0;
  KSPIN_LOCK fLock = 0;
};
