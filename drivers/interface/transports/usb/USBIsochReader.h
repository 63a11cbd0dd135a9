// The isochronous IN ring: every transfer waits with the bus; one that
// completes goes to the completed list and the reader's worker (priority
// 29) calls the client at DISPATCH_LEVEL, which reads the packets of each
// completed transfer and requeues it. The first transfer starts 4 frames
// after the bus frame at Start. A failed transfer (not a cancelled one)
// leaves the ring until the next Start.
#pragma once

#include "drivers/interface/shell/WorkerThread.h"
#include "drivers/interface/transports/usb/USBIsochStream.h"

class USBBusTime;

class USBIsochReader final : public USBIsochStream, private WorkerThread::Owner {
 public:
  static constexpr KPRIORITY kWorkerPriority = 29;
  static constexpr uint64_t kStartLead = 4;
  using Callback = void (*)(void* context);

  USBIsochReader(Callback callback, void* context, PDEVICE_OBJECT lower, USBD_PIPE_HANDLE pipe, uint8_t* buffer,
                 ULONG length, ULONG bytesPerPacket, USBBusTime* busTime);
  ~USBIsochReader() override;

  // False when running; otherwise every transfer is made ready and sent.
  bool Start();
  // The first completed transfer, or null.
  Transfer* GetCompleted();
  void Requeue(Transfer* transfer);
  // Transfers that left the ring after a failure since the last Start.
  uint32_t Lost() const { return __atomic_load_n(&fLost, __ATOMIC_SEQ_CST); }

 private:
  void Pump();
  void OnDone(Transfer* transfer, NTSTATUS status) override;
  void DoWork() override;

  Callback fCallback;
  void* fContext;
  USBBusTime* fBusTime;
  WorkerThread* fWorker = nullptr;
  Transfer* fReady = nullptr;
  Transfer* fCompleted = nullptr;
  KSPIN_LOCK fCompletedLock = 0;
  volatile LONG fPumping = 0;
  volatile uint32_t fLost = 0;
};
