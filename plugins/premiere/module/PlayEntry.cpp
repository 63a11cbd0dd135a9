// The playback entry as the per-device host modules call it. The
// selectors' work lives in the playback library (PlayEntry of
// plugins/premiere); until the module carries that library, the entry
// accepts the selectors that need no work and refuses the rest.
#include <cstdint>

#include "platform/hosts/premiere/PremiereHost.h"

using premiere_host::StandardParms;

namespace {

constexpr int32_t kPlayUnsupported = 9;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t CommonPlayEntry(int32_t selector, StandardParms*, void*,
                                                                          intptr_t, uint64_t) {
  switch (selector) {
    case 2:
    case 45:
    case 66:
    case 75:
    case 78:
    case 84:
      return 0;
    default:
      return kPlayUnsupported;
  }
}
