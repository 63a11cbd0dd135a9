// The device-class entries that name a MIDI port to the multimedia system:
// for the render, capture and audio categories, the interface key of the
// child's instance with the subdevice's "Device Parameters" holding its
// "FriendlyName".
#pragma once

#include "platform/wdm/ntdef.h"

namespace PortRegistryNames {

// `instance` is the child's instance path ("ZarnUSB64\ZarnMidi64\0000").
NTSTATUS Write(const char16_t* instance, const char16_t* subdevice, const char16_t* friendly);
// Deletes what Write made, for each category, stopping at the first key
// that cannot be opened.
void Remove(const char16_t* instance, const char16_t* subdevice);

}  // namespace PortRegistryNames
