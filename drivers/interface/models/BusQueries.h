// The bus queries the functional device's start makes before any model
// exists: the 1394 request sent and waited for, the unit directory entry
// of the unit's configuration ROM, and the USB device descriptor's product.
#pragma once

#include <cstdint>

#include "platform/wdm/wdm.h"

struct IRB;

// Sends the request block to the device as IOCTL_1394_CLASS and waits for
// it; the request's status, STATUS_INSUFFICIENT_RESOURCES when no request
// could be built. Passive level.
NTSTATUS SubmitIrbSync(IRB* irb, PDEVICE_OBJECT device);
// The 24-bit value of the first unit-directory entry with the key; 0 when
// there is none or a request failed.
uint32_t GetUnitDirectoryValue(uint8_t key, PDEVICE_OBJECT device);
// The idProduct of the unit's USB device descriptor; 0 on failure.
uint16_t GetUsbProductId(PDEVICE_OBJECT device);
