// What the two USB providers share: the USB side of one attached
// interface. The provider selects the configuration's alternate setting
// and takes its pipes, carries register reads and writes as
// sequence-numbered messages over a pair of bulk pipes (one request on the
// wire at a time, the others queued behind it, each answered within a
// response time-out or failed), hands the unit's notifications to its
// driver model, and reports the bus's speed and controller. The
// generations differ in their message formats, their configuration and
// alternate tables and their streams (USBProvider, USBProviderTavrikmk2).
//
// Levels: register requests are queued at up to DISPATCH_LEVEL and
// answered from the response pipe's completion; selection, Start, the
// time-out's work and StopStreaming run at passive level.
#pragma once

#include <cstdint>

#include "drivers/interface/models/DeviceContext.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/transports/usb/USBPipeWriter.h"
#include "platform/bus/usb.h"

class RemoveGate;
class USBClock;
class USBPipeReader;
class USBRegisterRequest;

class USBProviderBase : public TransportProvider, public PoolObject {
 public:
  static constexpr uint32_t kErrorResources = 13;
  static constexpr uint32_t kErrorSystem = 18;
  static constexpr uint32_t kErrorBandwidth = 25;
  static constexpr uint32_t kBusInfoBytes = 1624;
  static constexpr uint32_t kUniqueIdMarker = 0xDEADBEEF;

  // What tells the generations apart.
  struct Traits {
    const char* source;
    uint8_t configurationIndex;
    ULONG notifyBytes;
    ULONG responseBytes;
    ULONG commandBytes;
    LONG responseTimeoutMs;
    uint32_t deviceCountRate;
  };
  ~USBProviderBase() override;

  // Queues a register request: refused with STATUS_UNSUCCESSFUL unless
  // the pipes are open and the device is not removed; appended unless it
  // is the head; sent at once when the queue was empty (else
  // STATUS_PENDING).
  virtual NTSTATUS QueueRequest(USBRegisterRequest* request);
  // Takes a request that timed out off the queue (the one on the wire
  // too: the next goes out); false when it was no longer queued.
  bool ForgetRequest(USBRegisterRequest* request);
  KMUTEX* ControlMutex() { return &fControlMutex; }

  // ---- TransportProvider ----
  AsyncRequest* CreateReadRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                  void* context = nullptr) override;
  AsyncRequest* CreateWriteRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                   void* context = nullptr) override;
  // A block write of `length` bytes (the first generation only).
  virtual AsyncRequest* CreateBlockWriteRequest(uint64_t address, uint32_t length);
  const uint32_t* GetFirmwareVersion() override { return &fVersion; }
  uint64_t GetUniqueID() override { return fUniqueId; }
  uint32_t GetTransmitChannel() override { return 0; }
  uint32_t GetReceiveChannel() override { return 0; }
  bool IsHostCapable() override { return true; }
  bool IsHighSpeed() override { return fHighSpeed != 0; }
  uint32_t GetCycleTime() override { return 1; }
  const char16_t* GetHostControllerName() override;
  void UpdateGenerationCount() override {}
  void MarkResetPending(Driver*) override { InterlockedExchange(&fResetPending, 1); }
  void ApplyPendingReset() override;
  void StopDevice() override {}
  void StopNotifications() override;
  // Removal: requests are refused from now on and the pumps stop.
  void Shutdown();
  // ---- what the model's base asks of the transport ----
  // The functional device told of the removal: Shutdown.
  void NotifyRemoval() override;
  // The alternate selected (bits 0-7, 0xFF for none) and the register
  // sequence (bits 8-15).
  uint16_t GetStatusBits() override;
  // The periodic poll (time in ms, device power state, Plug and Play
  // state): in D0 the bus's speed and controller are asked again.
  void Poll(uint32_t timeMs, uint32_t powerState, uint32_t pnpState) override;
  // The request on the wire for this register address is answered with
  // `value` (a read takes it) as the unit's response would answer it.
  bool CompletePendingRequest(uint32_t address, uint32_t value) override;
  // Queries high speed and the bus information again.
  void RefreshBusInfo();

  // ---- for the engines and tests ----
  USBClock* GetUSBClock() const { return fClock; }
  int32_t CurrentAlternate() const { return fAlternate; }
  uint8_t Sequence() const { return fSequence; }
  bool PipesOpen() const { return __atomic_load_n(&fPipesOpen, __ATOMIC_SEQ_CST) != 0; }
  bool IsRemoved() const { return __atomic_load_n(&fRemoved, __ATOMIC_SEQ_CST) != 0; }
  uint32_t Selections() const { return fSelections; }
  // Requests waiting, the one on the wire included.
  uint32_t QueuedRequests();
  USBD_PIPE_HANDLE IsochInPipe() const { return fIsochInPipe; }
  USBD_PIPE_HANDLE IsochOutPipe() const { return fIsochOutPipe; }
  USBD_PIPE_HANDLE NotifyPipe() const { return fNotifyPipe; }

 protected:
  // What a message on the response pipe is.
  struct Response {
    uint8_t sequence;
    uint8_t kind;  // 6 read response, 2 write acknowledgement
    uint32_t address;
    uint32_t value;
  };

  USBProviderBase(const Traits& traits, PDEVICE_OBJECT lower, PDEVICE_OBJECT device, RemoveGate* guard);

  // ---- the generation's own parts ----
  // The message of a request into `bytes` (the writer's buffer); its length.
  virtual ULONG BuildMessage(const USBRegisterRequest& request, uint8_t sequence, uint8_t* bytes) = 0;
  // A notification handled (or dropped) here answers true; otherwise a
  // response is parsed into `response` (false: not one).
  virtual bool TakeNotification(const uint8_t* bytes, ULONG length) = 0;
  virtual bool ParseResponse(const uint8_t* bytes, ULONG length, Response* response) = 0;
  // The configuration descriptor's fix-ups after reading.
  virtual void FixConfiguration(uint8_t* descriptor, ULONG length) = 0;
  // The alternate for the two packet sizes; -1 when none fits.
  virtual int32_t ChooseAlternate(uint32_t inSize, uint32_t outSize) = 0;
  // Before submission (the second generation's transfer sizes).
  virtual void PrepareSelection(USBD_INTERFACE_INFORMATION* info, int32_t alternate, uint32_t inSize,
                                uint32_t outSize) = 0;
  // The pipes of the selected interface; false when one is missing.
  virtual bool TakePipes(const USBD_INTERFACE_INFORMATION* info, int32_t alternate, uint32_t inSize,
                         uint32_t outSize) = 0;
  // A word on the notification pipe.
  virtual void OnNotification(const uint8_t* bytes, ULONG length) = 0;

  // ---- shared steps ----
  void Report(StatusBlock* status, uint32_t code, long line);
  // Reads the configuration descriptor (9 bytes, then its total length).
  NTSTATUS ReadConfiguration();
  // Selects the alternate for the sizes (nothing when it is the current one).
  NTSTATUS SelectAlternate(uint32_t inSize, uint32_t outSize);
  // Stops the pumps, aborts the pipes, cancels the queued requests.
  void Close();
  // Waits (passive) until no request is in flight.
  void WaitIdle();
  NTSTATUS SendNext();
  // The head request answered as `response` says, when it matches it
  // (sequence, kind, address); false otherwise.
  bool AnswerHead(const Response* response);
  void CancelAll(NTSTATUS status);
  // A synchronous register access through a one-shot request.
  NTSTATUS ReadRegister(uint32_t address, uint32_t* value);
  NTSTATUS WriteRegisterWord(uint32_t address, uint32_t value);
  // The version record's four bytes from the word read.
  static uint32_t VersionRecord(uint32_t word);
  USBRegisterRequest* MakeRequest(uint32_t kind, uint32_t address, uint32_t length, AsyncRequest::Callback callback,
                                  void* context);
  // The notification gate: callbacks in progress are counted so a stop can
  // wait for them.
  bool EnterNotification();
  void LeaveNotification();
  void CloseNotifications();
  void OpenNotifications();
  // The model hears status words and blocks only while its gate is open.
  bool EnterModel();
  void LeaveModel();

  static void ResponseCallback(void* context, const uint8_t* bytes, ULONG length);
  static void NotifyCallback(void* context, const uint8_t* bytes, ULONG length);
  static void TimeoutDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  static void TimeoutWork(PDEVICE_OBJECT device, PVOID context);
  void OnResponse(const uint8_t* bytes, ULONG length);

  Traits fTraits;
  PDEVICE_OBJECT fDevice;
  RemoveGate* fGuard;
  volatile LONG fPipesOpen = 0;
  volatile LONG fConfiguring = 0;
  volatile LONG fRemoved = 0;
  volatile LONG fBusy = 0;
  volatile LONG fRunning = 0;
  volatile LONG fResetPending = 0;
  KEVENT fIdle;
  KSPIN_LOCK fQueueLock = 0;
  AsyncRequest* fHead = nullptr;
  uint8_t fSequence = 0;
  uint8_t fSentSequence = 0;
  KTIMER fTimer;
  KDPC fTimerDpc;
  PIO_WORKITEM fTimeoutItem = nullptr;
  volatile LONG fTimeoutQueued = 0;
  uint8_t fTimeoutSequence = 0;
  USBD_PIPE_HANDLE fCommandPipe = nullptr;
  USBD_PIPE_HANDLE fResponsePipe = nullptr;
  USBD_PIPE_HANDLE fIsochInPipe = nullptr;
  USBD_PIPE_HANDLE fIsochOutPipe = nullptr;
  USBD_PIPE_HANDLE fNotifyPipe = nullptr;
  USBD_CONFIGURATION_HANDLE fConfigHandle = nullptr;
  int32_t fAlternate = -1;
  uint32_t fInSize = 0;
  uint32_t fOutSize = 0;
  uint32_t fSelections = 0;
  uint8_t* fConfiguration = nullptr;
  ULONG fConfigurationLength = 0;
  USBPipeReader* fNotifyReader = nullptr;
  USBPipeReader* fResponseReader = nullptr;
  USBPipeWriter* fCommandWriter = nullptr;
  uint8_t fHighSpeed = 0;
  uint8_t* fBusInfo = nullptr;
  uint32_t fVersion = 0;
  uint32_t fUniqueId = kUniqueIdMarker;
  USBClock* fClock = nullptr;
  volatile LONG fNotifyGate = 0;
  volatile LONG fNotifyCallbacks = 0;
  KEVENT fNotifyDrained;
  volatile LONG fModelGate = 1;
  volatile LONG fModelCallbacks = 0;
  KEVENT fModelDrained;
};
