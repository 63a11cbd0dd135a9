// The transmit entry: a non-zero flag fills the host's table of callbacks,
// flag 0 is the host unloading the module. The work is the transmit
// library's.
#include <cstdint>

#include "plugins/premiere/Transmit.h"

extern "C" __attribute__((visibility("default"))) int32_t xTransmitEntry(void*, int32_t flag, void*,
                                                                         void (**callbacks)()) {
  return zarn::TransmitEntry(flag, callbacks);
}
