// The device-control entry as the editor's device-control modules call it,
// with the device kind (1 FireWire, 2 PCI). The work is the device-control
// library's.
#include <cstdint>

#include "plugins/premiere/DeviceControl.h"

extern "C" __attribute__((visibility("default"))) int32_t CommonDeviceEntry(int16_t selector, char** record,
                                                                            int32_t kind) {
  return zarn::DeviceControlEntry(selector, record, kind);
}
