// The USB MIDI driver (zarnusb64): the function driver of the USB
// multiport MIDI interfaces. Each interface gets a functional device (the
// first one named "\DosDevices\ZARNUSB64", the byte pipe's device), a
// device index, its family's UsbMidiDevice and one child on the software
// bus ("ZarnUSB64\ZarnMidi64", instance the index as "%04x").
#pragma once

#include "platform/wdm/wdm.h"

namespace platform::wdm {
class Machine;
}

NTSTATUS ZarnUsb64DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

// Registers the driver with the machine under "zarnusb64" and binds the
// interfaces' USB IDs to it, as its INF file installs it.
void InstallUsbMidiDriver(platform::wdm::Machine& machine);

// The USB IDs of the interfaces the driver serves.
extern const char16_t* const kUsbMidiHardwareIds[5];
