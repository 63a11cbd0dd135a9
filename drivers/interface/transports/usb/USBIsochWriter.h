// The isochronous OUT ring: the client takes a free transfer, fills its
// packets (descriptors and transfer length are the client's) and submits
// it for the next start frame; a transfer that completes with success is
// free again and the client's callback runs in the completion.
#pragma once

#include "drivers/interface/transports/usb/USBIsochStream.h"

class USBIsochWriter final : public USBIsochStream {
 public:
  using Callback = void (*)(void* context, Transfer* transfer);

  USBIsochWriter(PDEVICE_OBJECT lower, Callback callback, void* context, USBD_PIPE_HANDLE pipe, uint8_t* buffer,
                 ULONG length, ULONG bytesPerPacket);
  ~USBIsochWriter() override;

  // False when running; every transfer becomes free, the first goes out
  // for `firstFrame`.
  bool Start(uint64_t firstFrame);
  Transfer* GetFree();
  // False when not running or stopping (a refusal is counted), or when
  // the bus refused it.
  bool Submit(Transfer* transfer);
  // The transfers free now.
  uint32_t FreeCount();

 private:
  void OnDone(Transfer* transfer, NTSTATUS status) override;

  Callback fCallback;
  void* fContext;
  Transfer* fFree = nullptr;
};
