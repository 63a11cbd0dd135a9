// The playback entry as the per-device host modules call it, with the
// software-ID mask of their device family. The selectors' work is the
// playback library's.
#include <cstdint>

#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/PlayEntry.h"

extern "C" __attribute__((visibility("default"))) int32_t CommonPlayEntry(int32_t selector,
                                                                          premiere_host::StandardParms* stdParms,
                                                                          void* instance, intptr_t param,
                                                                          uint64_t swidMask) {
  return zarn::PlayEntry(selector, stdParms, instance, param, swidMask);
}
