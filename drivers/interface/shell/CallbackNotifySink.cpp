#include "drivers/interface/shell/CallbackNotifySink.h"

bool CallbackNotifySink::Post(uint32_t kind, const void* payload, uint32_t size) {
  if (!fBlock || !fBlock->kernelCallback) return false;
  auto callback = reinterpret_cast<KernelNotifyCallback>(static_cast<uintptr_t>(fBlock->kernelCallback));
  callback(fClientAddress, kind, payload, size);
  return true;
}
