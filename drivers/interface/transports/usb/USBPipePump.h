// The base of the bulk and interrupt pipe pumps (USBPipeReader and
// USBPipeWriter): a reference-counted object with a few transfers, each an
// IRP of its own, a 128-byte URB, a non-paged buffer and its MDL, re-used
// for every submission. An outstanding count that starts at 1 (the
// owner's hold) falls to zero once Stop has dropped the hold and every
// transfer is back; transfers refused while stopping are counted.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/WorkerThread.h"
#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

class USBPipePump : public PoolObject, protected WorkerThread::Owner {
 public:
  static constexpr KPRIORITY kWorkerPriority = 16;

  struct Transfer {
    USBPipePump* owner;
    PIRP irp;
    URB urb;  // the 128 bytes of a bulk or interrupt transfer
    uint8_t* buffer;
    PMDL mdl;
    ULONG length;  // the writer's bytes to send
    Transfer* next;
  };

  USBPipePump(const USBPipePump&) = delete;
  USBPipePump& operator=(const USBPipePump&) = delete;

  void AddRef() { InterlockedIncrement(&fReferences); }
  // The last release stops the pump and deletes it.
  void Release();

  bool IsRunning() const { return __atomic_load_n(&fRunning, __ATOMIC_SEQ_CST) != 0; }
  USBD_PIPE_HANDLE Pipe() const { return fPipe; }
  LONG Refused() const { return __atomic_load_n(&fRefused, __ATOMIC_SEQ_CST); }
  LONG Outstanding() const { return __atomic_load_n(&fOutstanding, __ATOMIC_SEQ_CST); }
  ULONG BufferSize() const { return fBufferSize; }
  // A pump whose transfers could all be made.
  bool IsComplete() const { return fComplete; }

  // When running: clears running, aborts the pipe, forgets it, drops the
  // owner's hold and waits for every transfer. Below dispatch level.
  void Stop();
  // Stop, then Start on the same pipe.
  bool Restart();
  virtual bool Start(USBD_PIPE_HANDLE pipe) = 0;

 protected:
  USBPipePump(PDEVICE_OBJECT lower, ULONG bufferSize, uint32_t transfers, bool useWorker);
  virtual ~USBPipePump();
  virtual void OnTransferDone(Transfer* transfer, NTSTATUS status) = 0;
  virtual void OnStopped() {}

  // Resets the counts and stores the pipe (the start of Start).
  void Begin(USBD_PIPE_HANDLE pipe);
  // Sends one transfer (see the .cpp); false when nothing was sent.
  bool SubmitTransfer(Transfer* transfer, ULONG flags, ULONG length);
  void DropOutstanding();

  KSPIN_LOCK fLock = 0;
  volatile LONG fOutstanding = 1;
  KEVENT fIdle;
  volatile LONG fRefused = 0;
  volatile LONG fStopping = 0;
  WorkerThread* fWorker = nullptr;
  PDEVICE_OBJECT fLower;
  USBD_PIPE_HANDLE fPipe = nullptr;
  Transfer* fTransfers = nullptr;
  uint32_t fTransferCount;
  ULONG fBufferSize;
  volatile LONG fRunning = 0;
  volatile LONG fReferences = 1;
  bool fComplete = false;

 private:
  static NTSTATUS Completion(PDEVICE_OBJECT device, PIRP irp, PVOID context);
};
