#include "midiconsole/model/SynchroniserList.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/core/UString.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/UStringItem.h"
#include "midiconsole/model/MidiPort.h"
#include "platform/win32/files.h"
#include "platform/winmm/mmsystem.h"

Orvanta::FileSpecification GetSynchroniserFilePath() {
  const Orvanta::FileSpecification folder =
      Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(
          Orvanta::GetApplicationName());
  return Orvanta::FileSpecification(folder, u"DQV.xml");
}

bool FindMidiInByName(const UString& name, UINT& device) {
  const UINT count = midiInGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    UString found;
    if (GetMidiInName(i, found) && found == name) {
      device = i;
      return true;
    }
  }
  device = static_cast<UINT>(-1);
  return false;
}

bool FindMidiOutByName(const UString& name, UINT& device) {
  const UINT count = midiOutGetNumDevs();
  for (UINT i = 0; i < count; ++i) {
    UString found;
    if (GetMidiOutName(i, found) && found == name) {
      device = i;
      return true;
    }
  }
  device = static_cast<UINT>(-1);
  return false;
}

bool GetMidiInName(UINT device, UString& name) {
  if (device >= midiInGetNumDevs()) return false;
  MIDIINCAPSW caps{};
  if (midiInGetDevCapsW(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  name = UString(caps.szPname);
  return true;
}

bool GetMidiOutName(UINT device, UString& name) {
  if (device >= midiOutGetNumDevs()) return false;
  MIDIOUTCAPSW caps{};
  if (midiOutGetDevCapsW(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  name = UString(caps.szPname);
  return true;
}

namespace {

std::string Bytes(const Orvanta::FileSpecification& file) {
  std::ifstream stream(platform::HostPathUtf8(file.GetNarrowPath()), std::ios::in | std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

}  // namespace

std::shared_ptr<Orvanta::ContainerItem> ReadSynchroniserList() { return ReadSynchroniserList(GetSynchroniserFilePath()); }

std::shared_ptr<Orvanta::ContainerItem> ReadSynchroniserList(const Orvanta::FileSpecification& path) {
  if (path.IsEmpty() || !path.Exists()) return nullptr;
  // Something else in the file's place (a folder) is no list and no bytes
  // of the user's.
  const DWORD attributes = GetFileAttributesW(path.GetPath().CStr());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  std::shared_ptr<Orvanta::ContainerItem> root;
  try {
    root = Orvanta::ReadItemFile(path);
  } catch (...) {
    root.reset();
  }
  if (root) return root;
  // A damaged list names no synchroniser; the setup dialog's Apply would
  // write a new one over it, so the user's bytes go aside first (once: a
  // copy that holds them already stays as it is).
  const Orvanta::FileSpecification backup(path.GetParentFolder(), path.GetName() + UString(u".bak"));
  const std::string bytes = Bytes(path);
  if (backup.Exists() && Bytes(backup) == bytes) return nullptr;
  if (platform::WriteFileAtomically(platform::HostPathUtf8(backup.GetNarrowPath()), bytes))
    std::printf("%s is unreadable; no synchroniser is listed and the file is kept as %s\n",
                path.GetNarrowPath().c_str(), backup.GetNarrowPath().c_str());
  else
    std::printf("%s is unreadable; no synchroniser is listed (no copy of it could be kept)\n",
                path.GetNarrowPath().c_str());
  return nullptr;
}

bool ReadSynchroniserEntry(UINT n, InterfaceLocation& location) {
  const std::shared_ptr<Orvanta::ContainerItem> root = ReadSynchroniserList();
  if (!root || n >= root->GetItemCount()) return false;
  auto entry = std::dynamic_pointer_cast<Orvanta::ContainerItem>(root->GetItem(n));
  if (!entry) return false;
  UINT input = 0, output = 0;
  if (FindMidiInByName(entry->GetUStringValue(u"in"), input) &&
      FindMidiOutByName(entry->GetUStringValue(u"out"), output)) {
    location.modelId = kModelDigitalChronvale;
    location.inputDevice = input;
    location.outputDevice = output;
    location.found = 1;
  }
  return true;
}
