// The USB interfaces behind the service host as the console lists them:
// one entry per service whose client opens, in the host's order, with its
// device type (23 when the interface answers model 73, else 17), its name
// (the type's model name, with " - n" and unit number n when there are two
// or more services), its unique ID (name + "_" + the serial as "%08X", empty
// without a serial) and its service ID. The console's device list and the
// machine program share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PennaplexInterfaceEntry {
  std::u16string name;
  std::u16string uniqueID;
  int32_t deviceType = 0;
  int32_t unit = -1;
  uint32_t serviceID = 0;
};

// The model name of a device type.
using DeviceTypeNamer = std::u16string (*)(int32_t type);

// Appends the entries to `entries` as it finds them, so an exception on the
// way (from the namer) leaves those found so far.
void ListPennaplexInterfaces(DeviceTypeNamer nameOf, std::vector<PennaplexInterfaceEntry>& entries);
