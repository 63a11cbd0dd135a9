// The list of synchronisers the user entered ("DQV.xml" in the local
// application data): which WINMM input and output pair leads to each box.
// Discovery reads it entry by entry, since a synchroniser cannot be told
// by its port names.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/FileSpecification.h"
#include "midiconsole/model/MidiPort.h"

class UString;
namespace Orvanta {
class ContainerItem;
}

// local application data \ "ZARN" \ application name \ "DQV.xml"; the two
// folders are made whenever they are missing.
Orvanta::FileSpecification GetSynchroniserFilePath();
// The list as the file holds it; empty when there is no file or it cannot
// be read. A file that is there but unreadable (no item file, or one with
// no list in it) is copied to "DQV.xml.bak" before anything can write over
// it, and a line says so.
std::shared_ptr<Orvanta::ContainerItem> ReadSynchroniserList();
// The same for the list at `path`.
std::shared_ptr<Orvanta::ContainerItem> ReadSynchroniserList(const Orvanta::FileSpecification& path);
// True while entry n exists; the location is filled (model 7, found) only
// when both of the entry's ports are present now.
bool ReadSynchroniserEntry(UINT n, InterfaceLocation& location);
// The first device whose name equals the text exactly (case counts);
// otherwise -1 and false.
bool FindMidiInByName(const UString& name, UINT& device);
bool FindMidiOutByName(const UString& name, UINT& device);
// False when the number is not below the device count.
bool GetMidiInName(UINT device, UString& name);
bool GetMidiOutName(UINT device, UString& name);
