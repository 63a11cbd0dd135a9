// Reads a bulk or interrupt IN pipe with four transfers always waiting:
// each one that completes with data goes to the client's callback (on the
// pump's worker thread when it has one, else in the completion routine)
// and is sent again; a failed transfer is not.
#pragma once

#include "drivers/interface/transports/usb/USBPipePump.h"

class USBPipeReader final : public USBPipePump {
 public:
  static constexpr uint32_t kTransfers = 4;
  using Callback = void (*)(void* context, const uint8_t* bytes, ULONG length);

  // Null when memory is short.
  static USBPipeReader* Create(Callback callback, void* context, PDEVICE_OBJECT lower, ULONG bufferSize,
                               bool useWorker);
  // False when already running or without a pipe; otherwise all four
  // transfers go out.
  bool Start(USBD_PIPE_HANDLE pipe) override;

 private:
  USBPipeReader(Callback callback, void* context, PDEVICE_OBJECT lower, ULONG bufferSize, bool useWorker);
  void OnTransferDone(Transfer* transfer, NTSTATUS status) override;
  void OnStopped() override;
  void DoWork() override;
  void Resubmit(Transfer* transfer);

  Callback fCallback;
  void* fContext;
  Transfer* fCompleted = nullptr;  // oldest first
};
