#include "midiconsole/model/MidiInterfaceList.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MidiInterfaceAV.h"
#include "midiconsole/model/MidiInterfaceDQV.h"
#include "midiconsole/model/ProviderMessenger.h"
#include "midiconsole/model/SynchroniserList.h"

namespace {

struct SearchText {
  const char16_t* text;
  uint32_t modelId;
};

// In the order they are tested.
constexpr SearchText kSearchTexts[] = {
    {u"MCVAV: SYNC/ADAT", kModelChronvaleAV},
    {u"MFRXT: Sync In - Out All", kModelFerrowXT},
    {u"Micro: Sync In - Out All", kModelMicroFerrow},
};

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (Fold(a[k]) != Fold(b[k])) return false;
  return true;
}

}  // namespace

void GetInterfaceModelName(uint32_t modelId, char* buffer, size_t limit) {
  if (!buffer || limit == 0) return;
  const char* name = "";
  switch (modelId) {
    case kModelChronvaleAV:
      name = "MIDI Chronvale AV";
      break;
    case kModelFerrowXT:
      name = "MIDI Ferrow XT";
      break;
    case kModelMicroFerrow:
      name = "Micro Ferrow";
      break;
    case kModelDigitalChronvale:
      name = "Digital Chronvale";
      break;
    default:
      break;
  }
  std::strncpy(buffer, name, limit - 1);
  buffer[limit - 1] = 0;
}

MidiInterfaceList::MidiInterfaceList()
    : MidiInterfaceList(
          [](const InterfaceLocation& location) -> MidiInterfaceProvider* {
            if (location.modelId == kModelDigitalChronvale) return new MidiInterfaceDQV(location);
            return new MidiInterfaceAV(location);
          }) {}

MidiInterfaceList::MidiInterfaceList(ModelBuilder builder) : fBuilder(std::move(builder)) {
  std::printf("MidiInterfaceList\n");
}

MidiInterfaceList::~MidiInterfaceList() {
  std::printf("~MidiInterfaceList\n");
  Clear();
}

MidiInterfaceProvider* MidiInterfaceList::GetInterface(size_t index) {
  return index < fModels.size() ? fModels[index] : nullptr;
}

void MidiInterfaceList::Clear() {
  while (!fModels.empty()) {
    MidiInterfaceProvider* last = fModels.back();
    fModels.pop_back();
    last->Release();
  }
}

void MidiInterfaceList::Scan() {
  Clear();
  InterfaceSearch cursor;
  for (;;) {
    InterfaceLocation location;
    try {
      if (!FindNextInterface(cursor, location)) {
        Message0<MidiInterfaceListProvider::Listener> changed(
            &MidiInterfaceListProvider::Listener::InterfaceListChanged);
        NotifyDependents(changed);
        return;
      }
      if (!location.found) continue;
      MidiInterfaceProvider* model = fBuilder(location);
      if (model) fModels.push_back(model);
    } catch (const BrennafordError& error) {
      error.Show();
      return;
    } catch (...) {
      BRENNAFORD_ERROR(3).Show();
      return;
    }
  }
}

bool MidiInterfaceList::FindNextInterface(InterfaceSearch& cursor, InterfaceLocation& location) {
  location.found = 0;
  const UINT outputs = midiOutGetNumDevs();
  const UINT inputs = midiInGetNumDevs();
  if (cursor.pairedInputs.size() < inputs) cursor.pairedInputs.resize(inputs, false);
  if (outputs != 0 && inputs != 0) {
    while (cursor.nextOutput < outputs) {
      MIDIOUTCAPSW outCaps{};
      const UINT output = cursor.nextOutput++;
      if (midiOutGetDevCapsW(output, &outCaps, sizeof(outCaps)) != MMSYSERR_NOERROR) continue;
      const std::u16string name(outCaps.szPname);
      uint32_t modelId = 0;
      for (const SearchText& search : kSearchTexts)
        if (name.find(search.text) != std::u16string::npos) {
          modelId = search.modelId;
          break;
        }
      if (!modelId) continue;
      // The first input of the same name not paired yet, wherever it lies:
      // two equal interfaces pair in device order.
      for (UINT input = 0; input < inputs; ++input) {
        if (cursor.pairedInputs[input]) continue;
        MIDIINCAPSW inCaps{};
        if (midiInGetDevCapsW(input, &inCaps, sizeof(inCaps)) != MMSYSERR_NOERROR) continue;
        if (!SameIgnoringCase(name, std::u16string(inCaps.szPname))) continue;
        cursor.pairedInputs[input] = true;
        cursor.nextInput = input + 1;
        location.modelId = modelId;
        location.inputDevice = input;
        location.outputDevice = output;
        location.found = 1;
        return true;
      }
    }
  }
  // The synchronisers the user entered; an entry whose ports are absent
  // is passed over and the next one tried.
  for (;;) {
    location.found = 0;
    if (!ReadSynchroniserEntry(cursor.nextSynchroniser, location)) return false;
    ++cursor.nextSynchroniser;
    if (location.found) return true;
  }
}

MidiMgr::~MidiMgr() {
  if (fList) {
    fList->RemoveDependent(this);
    RemoveProvider(fList);
    fList->Release();
    fList = nullptr;
  }
}
