// The sink of a kernel client: every record is handed to the callback that
// the client stored in its ClientBlock.
#pragma once

#include "drivers/interface/shell/NotifySink.h"

// The kernel client's routine: (its ClientBlock address, kind, payload,
// payload size). The payload lives on the poster's stack; the callback
// copies what it keeps.
typedef void (*KernelNotifyCallback)(uint64_t clientBlock, uint32_t kind, const void* payload, uint32_t size);

class CallbackNotifySink : public NotifySink {
 public:
  // `block` is the driver's mapping of the ClientBlock; `clientAddress` is
  // the block's address as the client knows it.
  CallbackNotifySink(ClientBlock* block, uint64_t clientAddress) : fBlock(block), fClientAddress(clientAddress) {}
  bool Post(uint32_t kind, const void* payload, uint32_t size) override;

 private:
  ClientBlock* fBlock;
  uint64_t fClientAddress;
};
