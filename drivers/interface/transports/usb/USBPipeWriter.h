// Writes a bulk OUT pipe from two buffers: the caller takes a free one,
// fills it and sends it (at once, or through the pump's worker in order);
// a completed transfer is free again whatever its status.
#pragma once

#include "drivers/interface/transports/usb/USBPipePump.h"

class USBPipeWriter final : public USBPipePump {
 public:
  static constexpr uint32_t kTransfers = 2;

  static USBPipeWriter* Create(PDEVICE_OBJECT lower, ULONG bufferSize, bool useWorker);
  // False when running or without a pipe; both transfers become free.
  bool Start(USBD_PIPE_HANDLE pipe) override;
  // The most recently freed transfer (last in, first out), or null.
  Transfer* GetFree();
  // False when not running; the caller has set the transfer's length.
  bool Send(Transfer* transfer);

 private:
  USBPipeWriter(PDEVICE_OBJECT lower, ULONG bufferSize, bool useWorker);
  void OnTransferDone(Transfer* transfer, NTSTATUS status) override;
  void DoWork() override;
  void PushFree(Transfer* transfer);

  Transfer* fFree = nullptr;
  Transfer* fPending = nullptr;  // oldest first
};
