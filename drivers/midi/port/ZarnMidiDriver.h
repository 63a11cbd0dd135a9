// The MIDI port driver (ZarnMidi64): an audio adapter driver on the bus
// children of the USB MIDI driver. Every MIDI port of an interface becomes
// one port-class MIDI subdevice whose friendly name is the Windows MIDI
// port name.
#pragma once

#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/wdm.h"

inline constexpr char16_t kZarnMidiServiceName[] = u"ZarnMidi64";

class MidiDeviceLink;
struct IResourceList;

// The collections of the link's device kind, with their ports on the
// adapter device; STATUS_NO_SUCH_DEVICE for a kind the driver does not know.
NTSTATUS CreateCollections(MidiDeviceLink* link, PDEVICE_OBJECT device, PIRP irp, IResourceList* resources);

NTSTATUS ZarnMidi64DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
// The package: its driver file is ZarnMidi64.sys.
inline platform::wdm::DriverPackage ZarnMidiDriverPackage() { return {kZarnMidiServiceName, u"ZarnMidi64.sys", {}, {}}; }
// Registers the driver with the machine under "ZarnMidi64" (its children's
// IDs are bound to it by the machine's installed drivers).
void InstallZarnMidiDriver(platform::wdm::Machine& machine);
