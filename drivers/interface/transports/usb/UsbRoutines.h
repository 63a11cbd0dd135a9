// Small routines of the USB transports: synchronous URB submission, pipe
// abort, port reset, the device descriptor's revision, the USBDI interface
// query and the fix-up that opens interrupt endpoints as bulk pipes. Every
// one sends to the lower device object and waits: below dispatch level.
#pragma once

#include <cstdint>

#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

// IOCTL_INTERNAL_USB_SUBMIT_URB with the URB as argument 1, waited for (no
// time-out); the final status, STATUS_INSUFFICIENT_RESOURCES when no
// request could be built.
NTSTATUS SubmitUrbAndWait(PURB urb, PDEVICE_OBJECT lower);
// URB_FUNCTION_ABORT_PIPE (a 40-byte URB) for the pipe.
NTSTATUS AbortPipe(USBD_PIPE_HANDLE pipe, PDEVICE_OBJECT lower);
// IOCTL_INTERNAL_USB_RESET_PORT, no buffers, waited for.
NTSTATUS ResetPort(PDEVICE_OBJECT lower);
// bcdDevice of the 18-byte device descriptor; 0 on failure.
uint16_t GetDeviceRevision(PDEVICE_OBJECT lower);
// The USBDI interface version 1: the high-speed flag and level-1 bus
// information into `buffer`; the flag is 0 when version 1 is not served.
// 0, or STATUS_UNSUCCESSFUL when no request could be built.
NTSTATUS QueryUSBDICapabilities(PDEVICE_OBJECT lower, uint8_t* highSpeed, void* buffer, ULONG length);
// Every interrupt endpoint (transfer type 3) becomes bulk (2), the other
// attribute bits kept.
void PatchInterruptEndpoints(USB_CONFIGURATION_DESCRIPTOR* configuration, ULONG length);
// Sends an IRP_MN_QUERY_INTERFACE for a USBDI version; the status.
NTSTATUS QueryUsbdiInterface(PDEVICE_OBJECT lower, USHORT version, USHORT size, void* interface);
