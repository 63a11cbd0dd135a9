// The USB MIDI driver (zarnusb64): the function driver of the USB
// multiport MIDI interfaces. Each interface gets a functional device (the
// first one named "\DosDevices\ZARNUSB64", the byte pipe's device), a
// device index, its family's UsbMidiDevice and one child on the software
// bus ("ZarnUSB64\ZarnMidi64", instance the index as "%04x").
#pragma once

#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/wdm.h"
#include "drivers/midi/include/UsbMidi.h"

NTSTATUS ZarnUsb64DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

// Registers the driver with the machine under "zarnusb64" and binds the
// interfaces' USB IDs to it, as its INF file installs it.
void InstallUsbMidiDriver(platform::wdm::Machine& machine);

// The USB IDs of the interfaces the driver serves.
inline constexpr const char16_t* kUsbMidiHardwareIds[5] = {u"USB\\VID_524E&PID_0201", u"USB\\VID_524E&PID_0202",
                                                           u"USB\\VID_524E&PID_0203", u"USB\\VID_524E&PID_0204",
                                                           u"USB\\VID_524E&PID_0205"};
// The package: its driver file is zarnusb64.sys.
inline platform::wdm::DriverPackage UsbMidiDriverPackage() {
  return {kUsbMidiServiceName, u"zarnusb64.sys", {kUsbMidiHardwareIds, kUsbMidiHardwareIds + 5}, {}};
}
