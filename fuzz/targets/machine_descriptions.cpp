// Machine descriptions as a user writes them for --machine FILE: a text
// that is refused names its line ("line N: ...", N a line of the text) and
// leaves the description it was to fill as it was; a text that is taken
// formats into a text that reads back into the same units and formats into
// the very same text again. The units of a taken description are made as
// the machine makes them, each reporting the family and name its line gave
// (and a FireWire or USB unit its product) (lines that name files are left to the targets of those
// files: they would read whatever the input names).
#include <algorithm>
#include <cstdio>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "hardware/MachineDescription.h"
#include "hardware/Unit.h"

namespace {

using hardware::MachineDescription;
using hardware::UnitDescription;

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

bool SameUnit(const UnitDescription& a, const UnitDescription& b) {
  return a.family == b.family && a.name == b.name && a.product == b.product && a.unique == b.unique &&
         a.vendor == b.vendor && a.device == b.device && a.release == b.release && a.firmware == b.firmware &&
         a.serial == b.serial && a.drift == b.drift && a.sources == b.sources && a.timecode == b.timecode &&
         a.timecodeCapture == b.timecodeCapture && a.pedal == b.pedal && a.effectsMixer == b.effectsMixer &&
         a.noMixer == b.noMixer && a.video == b.video && a.linkSpeed == b.linkSpeed && a.boxes == b.boxes &&
         a.loopbackLinks == b.loopbackLinks && a.captures == b.captures && a.pciVideo == b.pciVideo &&
         a.deck == b.deck && a.picture == b.picture && a.levelInterrupt == b.levelInterrupt &&
         a.firmwareUpdate == b.firmwareUpdate && a.bridge == b.bridge && a.busNumber == b.busNumber;
}

bool NamesFiles(const UnitDescription& unit) {
  if (!unit.picture.empty() || !unit.timecodeCapture.empty() || !unit.captures.empty()) return true;
  for (const std::string& word : unit.sources)
    if (word.rfind("wav:", 0) == 0) return true;
  return false;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MachineDescription parsed = MachineDescription::Default(false);
  const std::string before = parsed.Format();
  std::string error;
  if (!MachineDescription::Parse(text, &parsed, &error)) {
    FUZZ_CHECK(parsed.Format() == before);
    unsigned long line = 0;
    char rest = 0;
    FUZZ_CHECK(std::sscanf(error.c_str(), "line %lu: %c", &line, &rest) == 2);
    FUZZ_CHECK(line >= 1 && line <= LineCount(text));
    return 0;
  }
  const std::string formatted = parsed.Format();
  MachineDescription again;
  FUZZ_CHECK(MachineDescription::Parse(formatted, &again, &error));
  FUZZ_CHECK(again.units.size() == parsed.units.size());
  for (size_t i = 0; i < parsed.units.size(); ++i) FUZZ_CHECK(SameUnit(parsed.units[i], again.units[i]));
  FUZZ_CHECK(again.Format() == formatted);

  // A few units are made: a description of thousands is the machine's
  // limit to mind, not the parser's.
  for (size_t i = 0; i < parsed.units.size() && i < 8; ++i) {
    const UnitDescription& unit = parsed.units[i];
    if (NamesFiles(unit)) continue;
    for (const auto& made : hardware::MakeUnits(unit)) {
      FUZZ_CHECK(made != nullptr);
      FUZZ_CHECK(made->Family() == unit.family);
      if (unit.pciVideo || unit.video) continue;  // several units, named after the line
      FUZZ_CHECK(made->Name() == unit.name);
      // FireWire: the unit directory's software version; USB: idProduct.
      if (unit.family != hardware::BusFamily::kPcie) FUZZ_CHECK(made->ProductId() == unit.product);
    }
  }
  return 0;
}
