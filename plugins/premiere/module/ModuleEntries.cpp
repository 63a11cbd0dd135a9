// ZARNPremiereLib's device and transmit entries, as the video editor's host
// modules call them (the capture and playback entries have files of their
// own). The selectors of the deck and transmit instances answer as
// selectors the module does not serve until those instances are part of
// the module.
#include <cstdint>

#include "platform/hosts/premiere/PremiereHost.h"

using premiere_host::BlockHandle;
using premiere_host::HostFunction;
using premiere_host::StandardParms;

namespace {

constexpr int32_t kDeviceUnsupported = 99;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t CommonDeviceEntry(int16_t selector, BlockHandle,
                                                                            int32_t) {
  switch (selector) {
    case 1:
      return 0;
    case 6:
      return 12;
    default:
      return kDeviceUnsupported;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t xTransmitEntry(void*, int32_t, void*, HostFunction*) {
  return 0;
}
