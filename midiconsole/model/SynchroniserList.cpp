#include "midiconsole/model/SynchroniserList.h"

#include <memory>

#include "framework/core/UString.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/UStringItem.h"
#include "midiconsole/model/MidiPort.h"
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

bool ReadSynchroniserEntry(UINT n, InterfaceLocation& location) {
  const Orvanta::FileSpecification path = GetSynchroniserFilePath();
  if (path.IsEmpty() || !path.Exists()) return false;
  std::shared_ptr<Orvanta::ContainerItem> root;
  try {
    root = Orvanta::ReadItemFile(path);
  } catch (...) {
    // A damaged list names no synchroniser.
    return false;
  }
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
