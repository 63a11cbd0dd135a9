// The configured surfaces in the registry, under the plug-in's class key:
// one subkey per surface with its MIDI ports by name, and the change flag
// the configuration program raises after a save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "surface/SurfaceEntry.h"

namespace SurfaceList {

// HKEY_CURRENT_USER from system version 6 on, HKEY_LOCAL_MACHINE before.
bool UsePerUserKey();
std::vector<SurfaceEntry> ReadSurfaceList();
uint32_t FindMidiInByName(const char* name);
uint32_t FindMidiOutByName(const char* name);
bool TakeChangePending();
void DeleteSurfaceKeys();
void WriteSurfaceList(const std::vector<SurfaceEntry>& list);
// The port's name from its capabilities, cut to `size` - 1 bytes; false
// when there is no such port.
bool MidiInName(uint32_t index, char* name, size_t size);
bool MidiOutName(uint32_t index, char* name, size_t size);

}  // namespace SurfaceList
