// The transport of the interfaces on PCI Express. The provider owns the
// unit's two register windows and its interrupt, and talks to the unit
// through one page of common memory with three rings: the timing ring (the
// unit's clock count at every period boundary), the command buffer (register
// reads and writes as small records) and the message ring (replies, status
// words and status blocks). At most one command is in flight; a reply that
// does not match it is ignored, and the command then fails after 2 seconds.
// When audio starts it creates the stream engine, describes the engine's
// frame rings to the unit with scatter-gather tables, starts the unit's DMA
// and ticks the engine on every timing entry, which also calibrate the
// provider's ThunderboltClock.
#pragma once

#include <cstdint>

#include "drivers/interface/models/BusRequest.h"
#include "drivers/interface/models/TransportProvider.h"
#include "platform/bus/pci.h"
#include "platform/wdm/hal.h"

class CommonBuffer;
class DmaChannel;
class IOManagerThunderbolt;
class PageBuffer;
class ResourceLock;
class ScatterGatherTransfer;
class ThunderboltClock;

class ThunderboltProvider final : public TransportProvider, public RequestTransport {
 public:
  // Device registers reached through command records.
  static constexpr uint32_t kRegFirmware = 0xF0000000;
  static constexpr uint32_t kRegProduct = 0xF0000002;
  static constexpr uint32_t kRegUnitId = 0xF0000004;
  static constexpr uint32_t kRegStreamControl = 0x0100010B;
  static constexpr uint32_t kRegReceiveTable = 0x01000101;
  static constexpr uint32_t kRegTransmitTable = 0x01000102;
  static constexpr uint32_t kRegReceiveTableLength = 0x01000103;
  static constexpr uint32_t kRegTransmitTableLength = 0x01000104;
  static constexpr uint32_t kRegDmaStart1 = 0x01000105;
  static constexpr uint32_t kRegDmaStart2 = 0x01000106;
  static constexpr uint32_t kRegDmaStop1 = 0x01000107;
  static constexpr uint32_t kRegDmaStop2 = 0x01000108;
  static constexpr uint32_t kRegDeviceStop = 0x01000009;

  // The shared page.
  static constexpr uint32_t kRingSlots = 12;
  static constexpr uint32_t kTimingEntryBytes = 16;
  static constexpr uint32_t kCommandOffset = 192;
  static constexpr uint32_t kCommandBytes = 256;
  static constexpr uint32_t kMessageOffset = 448;
  static constexpr uint32_t kMessageEntryBytes = 260;
  // Status-block data starts at byte 8 of its slot: no more fits.
  static constexpr uint32_t kMaxStatusBlock = kMessageEntryBytes - 8;

  // Request kinds (the request's argument word).
  static constexpr uint32_t kKindRead = 0;
  static constexpr uint32_t kKindWrite = 1;
  static constexpr uint32_t kKindBlock = 2;

  static constexpr LONGLONG kReplyTimeout = -2LL * 10000000;  // 2 seconds
  static constexpr uint32_t kInitialFlags = 0xB3;
  static constexpr uint32_t kStartInterval = 1920;

  // Made by the functional device when it starts a unit on PCI Express: the
  // provider and the product read from the unit (null when the unit could
  // not be started).
  static TransportProvider* Make(PDEVICE_OBJECT lower, PCM_PARTIAL_RESOURCE_LIST resources, uint32_t* productId);

  ThunderboltProvider(PDEVICE_OBJECT lower, PCM_PARTIAL_RESOURCE_LIST resources);
  ~ThunderboltProvider() override;

  NTSTATUS Start() override;
  bool IsHostCapable() override { return true; }
  bool IsHighSpeed() override { return true; }
  uint32_t GetCycleTime() override { return 1; }
  const char16_t* GetHostControllerName() override { return nullptr; }
  uint32_t GetStreamWord() override { return 0; }
  void GetNotifyAddresses(uint32_t* high, uint32_t* low) override {
    *high = 0;
    *low = 4;
  }
  void GetBlockNotifyAddresses(uint32_t* high, uint32_t* low) override {
    *high = 0;
    *low = 0x08000000;
  }
  bool WriteBlock(uint64_t address, const void* data, uint32_t length) override;
  void StartEngine(StatusBlock* status) override;
  AsyncRequest* CreateReadRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                  void* context = nullptr) override;
  AsyncRequest* CreateWriteRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                   void* context = nullptr) override;
  AsyncRequest* CreateBlockWriteRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                        void* context = nullptr);
  const uint32_t* GetFirmwareVersion() override { return fVersion; }
  uint64_t GetUniqueID() override { return fUniqueId; }
  uint32_t GetTransmitChannel() override { return 0; }
  uint32_t GetReceiveChannel() override { return 0; }
  void StartStreaming(StatusBlock* status, const StreamStart& start) override;
  void StopStreaming(StatusBlock* status, bool final) override;
  void UpdateGenerationCount() override {}
  // Runs the hardware start sequence again.
  void MarkResetPending(Driver* model) override;
  void ApplyPendingReset() override {}
  void StopDevice() override;
  void ResetDevice() override {}
  void NotifyRemoval() override {
    TransportProvider::NotifyRemoval();
    Shutdown();
  }
  // The presence check, then the device stop.
  void Shutdown();
  // ---- what the model's base asks of the transport ----
  // The timing interval in frames (at most 0xFFFF).
  uint16_t GetStatusBits() override;
  // The periodic poll (time in ms, device power state, Plug and Play
  // state): in D0 the presence check, so a unit gone from the bus fails
  // its requests at once instead of after their 2 seconds.
  void Poll(uint32_t timeMs, uint32_t powerState, uint32_t pnpState) override;
  // The command in flight for this register address is answered with
  // `value` (a read takes it) as the unit's reply would answer it.
  bool CompletePendingRequest(uint32_t address, uint32_t value) override;
  // The presence check alone: a unit whose vendor id no longer reads is gone.
  bool CheckPresence();

  NTSTATUS SubmitRequest(BusRequest* request) override { return QueueRequest(request); }
  NTSTATUS QueueRequest(BusRequest* request);

  uint32_t ProductId() const { return fProductId; }
  bool IsStarted() const { return __atomic_load_n(&fStarted, __ATOMIC_SEQ_CST) != 0; }
  bool IsGone() const { return __atomic_load_n(&fGone, __ATOMIC_SEQ_CST) != 0; }
  bool IsDmaRunning() const { return fDmaRunning != 0; }
  ThunderboltClock* Clock() const { return fClock; }
  IOManagerThunderbolt* Engine() const { return fTbEngine; }
  uint32_t Flags() const { return fFlags; }
  uint32_t Control() const { return fControl; }
  uint32_t Interval() const { return fInterval; }
  // Timing entries whose work (the engine's tick with its period) is done.
  uint32_t TimingEntriesDone() const { return __atomic_load_n(&fTimingDone, __ATOMIC_ACQUIRE); }

  // The stream control words for an interval of `frames` (0: none).
  static void SetInterval(uint32_t* flags, uint32_t* control, uint32_t frames);

  // What tests reach: the worker's drain with a pending timing count as the
  // interrupt routine left it, the entries it then processed and where it
  // read; and table buffers short by some pages.
  struct TestAccess;

 private:
  static KSERVICE_ROUTINE InterruptRoutine;
  static KDEFERRED_ROUTINE InterruptDpc;
  static KDEFERRED_ROUTINE TimeoutDpc;
  static KSTART_ROUTINE WorkerMain;
  static NTSTATUS IntervalWritten(void* context, uint32_t argument, NTSTATUS status, uint32_t extra);

  bool HardwareStart();
  void Worker();
  void Drain();
  void ProcessTiming(uint32_t slot);
  void ProcessMessage(uint32_t slot);
  void SendHead();
  void FailPending(NTSTATUS status);
  void UpdateInterval();
  void WriteStreamControl(bool wait);
  NTSTATUS WriteQuadlet(uint32_t address, uint32_t value);
  void StopDma();
  void ReleaseRings();
  bool ProgramRings();
  bool BuildTable(PageBuffer* ring, bool transmit, uint32_t slot, uint64_t* address, uint32_t* length);
  void DeviceStop();
  void DisconnectInterrupt();
  BusRequest* MakeRequest(uint64_t address, uint32_t kind, AsyncRequest::Callback callback, void* context);

  // Interrupt and registers.
  ULONG fVector = 0;
  KIRQL fIrql = 0;
  KAFFINITY fAffinity = 0;
  bool fLatchedInterrupt = true;
  bool fSharedInterrupt = false;
  bool fHasInterrupt = false;
  PKINTERRUPT fInterrupt = nullptr;
  volatile ULONG* fWindow[2] = {nullptr, nullptr};
  SIZE_T fWindowLength[2] = {0, 0};
  volatile LONG fGone = 0;

  // The shared page.
  DmaChannel* fPageChannel = nullptr;
  CommonBuffer* fPage = nullptr;
  volatile uint8_t* fPageMemory = nullptr;
  uint64_t fPageLogical = 0;

  // Ring state: the interrupt routine's read indices and counters, the
  // worker's processing positions.
  volatile LONG fTimingIndex = 0;
  volatile LONG fMessageIndex = 0;
  volatile LONG fTimingPending = 0;
  volatile LONG fMessagePending = 0;
  uint32_t fTimingPosition = 0;
  uint32_t fMessagePosition = 0;
  uint8_t fTimingSeen[kRingSlots] = {};
  uint8_t fMessageSeen[kRingSlots] = {};
  LONGLONG fArrival[kRingSlots] = {};
  uint32_t fTimingProcessed = 0;
  uint32_t fTimingDone = 0;

  // Commands.
  uint8_t fSequence = 0;
  uint32_t fFlags = 0;
  uint32_t fControl = 0;
  uint32_t fInterval = 0;
  AsyncRequest* fPending = nullptr;
  AsyncRequest* fDeferred = nullptr;
  KSPIN_LOCK fDeferredLock;
  ULONGLONG fSentAt = 0;
  volatile LONG fTimeout = 0;

  // Threads, timers, DPCs.
  PVOID fWorkerThread = nullptr;
  KEVENT fWake;
  volatile LONG fStopping = 0;
  KTIMER fTimeoutTimer;
  KDPC fTimeoutDpc;
  KDPC fInterruptDpc;

  ThunderboltClock* fClock = nullptr;

  // Frame rings.
  DmaChannel* fRingChannel = nullptr;
  PageBuffer* fTable[2] = {nullptr, nullptr};
  ScatterGatherTransfer* fMapping[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t fTableShortBy = 0;
  NTSTATUS fLastTableStatus = STATUS_SUCCESS;
  IOManagerThunderbolt* fTbEngine = nullptr;

  volatile LONG fStarted = 0;
  uint8_t fDmaRunning = 0;
  ResourceLock* fStateLock = nullptr;
  ResourceLock* fDmaLock = nullptr;

  uint32_t fVersion[4] = {};
  uint64_t fUniqueId = 0;
  uint32_t fProductId = 0;
};
