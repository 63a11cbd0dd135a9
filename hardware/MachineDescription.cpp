#include "hardware/MachineDescription.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hardware/dspmixer/DspMixerUnit.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "hardware/effectsmixer/PcieEffectsMixerUnit.h"
#include "hardware/effectsmixer/UsbEffectsMixerUnit.h"
#include "hardware/firewire/profiles/FirstGenerationUnits.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/firewire/UnitStreams.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/CardBridge.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "hardware/decks/NinePinDeck.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/pcie/PcieUnit.h"
#include "hardware/pcie/ThunderboltUnit.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "hardware/pcivideo/VideoCardBridge.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"
#include "hardware/usb/PennaplexUnit.h"
#include "hardware/usb/SecondGenerationUsbUnit.h"
#include "hardware/usb/UsbUnit.h"
#include "hardware/usbmidi/UsbMidiUnit.h"

namespace hardware {

const char* FamilyName(BusFamily family) {
  switch (family) {
    case BusFamily::kFireWire:
      return "firewire";
    case BusFamily::kUsb:
      return "usb";
    case BusFamily::kPcie:
      return "pcie";
  }
  return "?";
}

namespace {

// How many units of a kind a machine has room for.
constexpr uint32_t kMaxVideoCards = 255;
constexpr uint32_t kMaxFireWireUnits = 62;
constexpr uint32_t kMaxUsbUnits = 127;

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v > max) return false;
  *out = v;
  return true;
}

bool ParseFamily(const std::string& word, BusFamily* family) {
  for (BusFamily f : {BusFamily::kFireWire, BusFamily::kUsb, BusFamily::kPcie})
    if (word == FamilyName(f)) {
      *family = f;
      return true;
    }
  return false;
}

// A USB unit's release when its line gives none: the interface driver's
// USB audio interfaces carry their product number there.
uint32_t UsbReleaseDefault(uint32_t product) {
  return FirstGenerationUsbUnit::IsFirstGeneration(product) || SecondGenerationUsbUnit::IsSecondGeneration(product)
             ? product
             : 0x0100;
}

// The widest value each key takes on each family.
uint64_t KeyLimit(BusFamily family, const std::string& key) {
  const bool fw = family == BusFamily::kFireWire;
  if (key == "unique") return UINT64_MAX;
  if (key == "product" || key == "vendor") return fw ? 0xFFFFFF : 0xFFFF;
  if (key == "model") return fw ? 0xFFFFFF : 0xFFFF;
  if (key == "specifier") return fw ? 0xFFFFFF : 0;
  if (key == "serial") return family == BusFamily::kUsb ? 0xFFFFFFFF : 0;
  if (key == "device") return family == BusFamily::kPcie ? 0xFFFF : 0;
  if (key == "release") return family == BusFamily::kUsb ? 0xFFFF : 0;
  if (key == "firmware") return fw ? 0xFFFFFF : family == BusFamily::kUsb ? 0xFFFFFFFF : 0;
  return 0;
}

}  // namespace

MachineDescription MachineDescription::Default(bool effectsMixer) {
  MachineDescription d;
  UnitDescription unit;
  unit.family = BusFamily::kFireWire;
  unit.name = "Tavrikmk3";
  unit.product = 21;
  unit.firmware = 0x010400;
  unit.unique = (static_cast<uint64_t>(kSimulatedVendorId) << 40) | 0x0000150001ull;
  unit.effectsMixer = effectsMixer;
  d.units.push_back(unit);
  return d;
}

MachineDescription MachineDescription::MainJob() {
  MachineDescription d = Default(true);
  d.units.front().sources = {"sine:1000:0.251189:0.25", "sine:440:0.5:0.4",  "sine:220:0.125:0.15",
                             "sine:2000:0.0625:0.3",    "sine:330:0.35:0.2", "sine:660:0.35:0.35"};
  UnitDescription bridge;
  bridge.family = BusFamily::kPcie;
  bridge.name = kPciBridgeUnitName;
  d.units.push_back(bridge);
  UnitDescription card;
  card.family = BusFamily::kPcie;
  card.name = kPciCardUnitName;
  card.device = 4;
  d.units.push_back(card);
  return d;
}

bool MachineDescription::Parse(const std::string& text, MachineDescription* out, std::string* error) {
  MachineDescription parsed;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  uint32_t videoCards = 0;
  uint32_t fireWireUnits = 0;
  uint32_t usbUnits = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string family;
    if (!(words >> family)) continue;
    UnitDescription unit;
    if (!ParseFamily(family, &unit.family)) return fail("unknown bus \"" + family + "\"");
    if (!(words >> unit.name) || unit.name.find('=') != std::string::npos) return fail("the unit has no name");
    std::string pair;
    bool productGiven = false;
    // Keys a usb line takes only as an interface behind the service host.
    std::string serviceOnlyKey;
    while (words >> pair) {
      const size_t eq = pair.find('=');
      if (eq == std::string::npos) return fail("\"" + pair + "\" is not key=value");
      const std::string key = pair.substr(0, eq);
      const std::string text = pair.substr(eq + 1);
      // The product decides what the other keys mean: it is given once.
      if (key == "product" && productGiven) return fail("key \"product\" is given twice");
      if (key == "product") productGiven = true;
      if (key == "mixer") {
        // On USB and PCI Express only the hybrids of the mk3 family carry
        // it (their product given first).
        const bool carries = unit.family == BusFamily::kFireWire ||
                             (unit.family == BusFamily::kUsb && UsbEffectsMixerUnit::HasEffectsMixer(unit.product)) ||
                             (unit.family == BusFamily::kPcie && unit.product == ThunderboltUnit::kProductTavrikx);
        if (!carries) return fail("key \"mixer\" does not apply to a " + family + " unit");
        if (text != "0" && text != "1") return fail("bad value for \"mixer\" (0 or 1)");
        unit.effectsMixer = text == "1";
        unit.noMixer = text == "0";
        continue;
      }
      if (key == "speed") {
        if (unit.family != BusFamily::kFireWire)
          return fail("key \"speed\" does not apply to a " + family + " unit");
        const uint32_t speed = text == "s100" ? 1 : text == "s200" ? 2 : text == "s400" ? 4 : text == "s800" ? 8 : 0;
        if (!speed) return fail("bad value for \"speed\" (s100, s200, s400 or s800)");
        unit.linkSpeed = speed;
        continue;
      }
      if (key == "video") {
        if (unit.family != BusFamily::kFireWire)
          return fail("key \"video\" does not apply to a " + family + " unit");
        if (text != "0" && text != "1") return fail("bad value for \"video\" (0 or 1)");
        unit.video = text == "1";
        continue;
      }
      if ((key == "timecode" || key == "timecodeout") && unit.family == BusFamily::kPcie &&
          unit.name == kPciCardUnitName) {
        if (key == "timecodeout") {
          if (text.empty()) return fail("bad value for \"timecodeout\" (a file name)");
          unit.timecodeCapture = text;
        } else {
          CardTimecode check;
          if (text.empty() || !check.SetInput(text))
            return fail("bad value for \"timecode\" (ltc:24, ltc:25 or ltc:30, then :<level 0 to 1> if wanted)");
          unit.timecode = text;
        }
        continue;
      }
      if (key == "timecode") {
        if (unit.family != BusFamily::kFireWire &&
            !(unit.family == BusFamily::kPcie && unit.product == ThunderboltUnit::kProductTavrikx))
          return fail("key \"timecode\" does not apply to a " + family + " unit");
        if (text != "ltc:24" && text != "ltc:25" && text != "ltc:30")
          return fail("bad value for \"timecode\" (ltc:24, ltc:25 or ltc:30)");
        unit.timecode = text;
        continue;
      }
      if (key == "pedal") {
        if (unit.family != BusFamily::kFireWire)
          return fail("key \"pedal\" does not apply to a " + family + " unit");
        unit.pedal.clear();
        std::stringstream list(text);
        std::string press;
        while (std::getline(list, press, ',')) {
          const size_t colon = press.find(':');
          char* end = nullptr;
          const std::string downText = colon == std::string::npos ? press : press.substr(0, colon);
          const double down = std::strtod(downText.c_str(), &end);
          const bool downOk = !downText.empty() && end && *end == 0;
          const std::string upText = colon == std::string::npos ? "" : press.substr(colon + 1);
          const double up = std::strtod(upText.c_str(), &end);
          const bool upOk = !upText.empty() && end && *end == 0;
          if (!downOk || !upOk || !(down >= 0) || !(up > down) || up > 1e6)
            return fail("bad value for \"pedal\" (<down s>:<up s>[,...], each up after its down)");
          unit.pedal.emplace_back(down, up);
        }
        if (unit.pedal.empty()) return fail("bad value for \"pedal\"");
        continue;
      }
      if (key == "boxes") {
        if (unit.family != BusFamily::kPcie || unit.name != kPciCardUnitName)
          return fail("key \"boxes\" does not apply to a " + family + " unit other than the PCI card");
        unit.boxes.clear();
        std::stringstream list(text);
        std::string word;
        while (std::getline(list, word, ',')) {
          BreakoutBox::Model model{};
          if (word != "-" && !BreakoutBox::ModelOfName(word, &model))
            return fail("bad value for \"boxes\" (Pyrrin, Morvath, Trosk, Troskmk3, Halvek or - per link)");
          unit.boxes.push_back(word);
        }
        if (unit.boxes.empty() || unit.boxes.size() > 4) return fail("bad value for \"boxes\" (one to four links)");
        continue;
      }
      if (key == "loopback" || key == "capture") {
        if (unit.family != BusFamily::kPcie || unit.name != kPciCardUnitName)
          return fail("key \"" + key + "\" does not apply to a " + family + " unit other than the PCI card");
        if (key == "loopback") {
          unit.loopbackLinks.clear();
          std::stringstream list(text);
          std::string word;
          while (std::getline(list, word, ',')) {
            if (word.size() != 1 || word[0] < '0' || word[0] > '3')
              return fail("bad value for \"loopback\" (links 0 to 3, comma-separated)");
            unit.loopbackLinks.push_back(static_cast<uint32_t>(word[0] - '0'));
          }
          if (unit.loopbackLinks.empty()) return fail("bad value for \"loopback\" (links 0 to 3, comma-separated)");
        } else {
          if (text.size() < 3 || text[0] < '0' || text[0] > '3' || text[1] != ':')
            return fail("bad value for \"capture\" (<link 0 to 3>:<file>)");
          const uint32_t link = static_cast<uint32_t>(text[0] - '0');
          for (const auto& c : unit.captures)
            if (c.first == link) return fail("link " + std::to_string(link) + " has a capture file already");
          unit.captures.emplace_back(link, text.substr(2));
        }
        continue;
      }
      if (unit.family == BusFamily::kPcie && key == "product" && text == "pcivideo") {
        unit.pciVideo = true;
        continue;
      }
      if (unit.pciVideo && key == "firmware") {
        if (text != "update") return fail("bad value for \"firmware\" of a pcivideo card (update)");
        unit.firmwareUpdate = true;
        continue;
      }
      if (key == "deck") {
        // A video device's RS-422 port; the FireWire line says video=1
        // before or after, which is checked once the line is read.
        if (!unit.pciVideo && unit.family != BusFamily::kFireWire)
          return fail("key \"deck\" applies only to a pcivideo card or a FireWire video interface");
        std::string why;
        if (!NinePinDeck::FromWord(text, &why)) return fail(why);
        unit.deck = text;
        continue;
      }
      if (key == "picture") {
        if (unit.family != BusFamily::kFireWire || text.rfind("dv:", 0) != 0 || text.size() < 4)
          return fail("bad value for \"picture\" of a FireWire video interface (dv:<file>)");
        unit.picture = text;
        continue;
      }
      if (key == "record") {
        if (unit.family != BusFamily::kFireWire || text.empty())
          return fail("bad value for \"record\" of a FireWire video interface (<file>)");
        unit.record = text;
        continue;
      }
      if (key == "faults") {
        std::vector<FwVideoNode::InputFault> faults;
        std::string why;
        if (unit.family != BusFamily::kFireWire) return fail("key \"faults\" applies only to a FireWire video interface");
        if (!FwVideoNode::ParseInputFaults(text, &faults, &why)) return fail(why);
        unit.faults = text;
        continue;
      }
      if (key == "interrupt" || key == "bridge") {
        if (!unit.pciVideo) return fail("key \"" + key + "\" applies only to a pcivideo card (product=pcivideo first)");
        if (key == "interrupt") {
          if (text != "level" && text != "latched") return fail("bad value for \"interrupt\" (level or latched)");
          unit.levelInterrupt = text == "level";
        } else {
          if (text != "0" && text != "1") return fail("bad value for \"bridge\" (0 or 1)");
          unit.bridge = text == "1";
        }
        continue;
      }
      if (key == "drift" || key == "sources") {
        // The interface on PCI Express (product 71) keeps its own clock and
        // has inputs; a PCI video card has its sources.
        if (unit.family == BusFamily::kPcie && unit.product != ThunderboltUnit::kProductTavrikx && !unit.pciVideo)
          return fail("key \"" + key + "\" does not apply to a " + family + " unit");
        if (key == "drift") {
          errno = 0;
          char* end = nullptr;
          const double ppm = text.empty() ? 0 : std::strtod(text.c_str(), &end);
          if (text.empty() || errno != 0 || *end != 0 || !std::isfinite(ppm) || ppm < -1000 || ppm > 1000)
            return fail("bad value for \"drift\" (ppm between -1000 and 1000)");
          unit.drift = ppm;
        } else {
          unit.sources.clear();
          std::stringstream list(text);
          std::string word;
          while (std::getline(list, word, ','))
            if (!word.empty()) unit.sources.push_back(word);
          if (unit.sources.empty()) return fail("bad value for \"sources\"");
          if (unit.pciVideo) {
            if (unit.sources.size() > PciVideoCard::kAudioChannels)
              return fail("bad value for \"sources\" (at most 16 input channels)");
            for (const std::string& w : unit.sources)
              if (!PciVideoCard::IsAudioSource(w))
                return fail("bad source \"" + w + "\" (silence, counter, sine:<Hz>[:<level>] or loopback:<output>[:<delay>])");
          } else {
            for (const std::string& w : unit.sources) {
              std::string why;
              if (!UnitStreams::IsSourceWord(w, &why)) return fail(why);
            }
          }
        }
        continue;
      }
      const uint64_t limit = KeyLimit(unit.family, key);
      if (limit == 0) return fail("key \"" + key + "\" does not apply to a " + family + " unit");
      uint64_t value = 0;
      if (!ParseNumber(pair.substr(eq + 1), limit, &value)) return fail("bad value for \"" + key + "\"");
      if (key == "unique") unit.unique = value;
      else if (key == "product") unit.product = static_cast<uint32_t>(value);
      else if (key == "vendor") unit.vendor = static_cast<uint32_t>(value);
      else if (key == "model") unit.model = static_cast<uint32_t>(value);
      else if (key == "specifier") unit.specifier = static_cast<uint32_t>(value);
      else if (key == "device") unit.device = static_cast<uint32_t>(value);
      else if (key == "release") unit.release = static_cast<uint32_t>(value);
      else if (key == "firmware") unit.firmware = static_cast<uint32_t>(value);
      else if (key == "serial") unit.serial = static_cast<uint32_t>(value);
      if (unit.family == BusFamily::kUsb && (key == "firmware" || key == "serial") && serviceOnlyKey.empty())
        serviceOnlyKey = key;
    }
    if (unit.family == BusFamily::kUsb && unit.model == 0 && !serviceOnlyKey.empty())
      return fail("key \"" + serviceOnlyKey + "\" does not apply to a usb unit");
    // Keys that depend on the product are checked again for the product the
    // line ends with (a later "product" may have changed it).
    const bool mixerApplies =
        unit.family == BusFamily::kFireWire ||
        (unit.family == BusFamily::kUsb && UsbEffectsMixerUnit::HasEffectsMixer(unit.product)) ||
        (unit.family == BusFamily::kPcie && unit.product == ThunderboltUnit::kProductTavrikx && !unit.pciVideo);
    if ((unit.effectsMixer || unit.noMixer) && !mixerApplies)
      return fail("key \"mixer\" does not apply to a " + family + " unit of product " + std::to_string(unit.product));
    if (unit.family == BusFamily::kPcie && unit.name != kPciCardUnitName && !unit.pciVideo &&
        unit.product != ThunderboltUnit::kProductTavrikx && (unit.drift != 0 || !unit.sources.empty() || !unit.timecode.empty()))
      return fail("keys \"drift\", \"sources\" and \"timecode\" do not apply to a pcie unit of product " +
                  std::to_string(unit.product));
    if (unit.family == BusFamily::kUsb && unit.model != 0 && unit.product == 0)
      unit.product = unit.model == PennaplexUnit::kModelSecond ? PennaplexUnit::kProductSecond
                                                               : PennaplexUnit::kProductFirst;
    auto boxOn = [&](uint32_t link) { return link < unit.boxes.size() && unit.boxes[link] != "-"; };
    for (uint32_t link : unit.loopbackLinks)
      if (!boxOn(link)) return fail("\"loopback\" names link " + std::to_string(link) + ", which has no box");
    for (const auto& c : unit.captures)
      if (!boxOn(c.first)) return fail("\"capture\" names link " + std::to_string(c.first) + ", which has no box");
    if (unit.family == BusFamily::kPcie && unit.model != 0 && !unit.pciVideo)
      return fail("key \"model\" does not apply to a pcie unit");
    if (!unit.deck.empty() && unit.family == BusFamily::kFireWire &&
        !(unit.video && FwVideoNode::IsVideoProduct(unit.product)))
      return fail("key \"deck\" applies only to a pcivideo card or a FireWire video interface");
    if (!unit.picture.empty() && !(unit.video && FwVideoNode::IsVideoProduct(unit.product)))
      return fail("key \"picture\" applies only to a FireWire video interface");
    if (!unit.record.empty() && !(unit.video && FwVideoNode::IsVideoProduct(unit.product)))
      return fail("key \"record\" applies only to a FireWire video interface");
    if (!unit.faults.empty() && !(unit.video && FwVideoNode::IsVideoProduct(unit.product)))
      return fail("key \"faults\" applies only to a FireWire video interface");
    if (unit.pciVideo) {
      if (unit.model == 0) unit.model = 1;
      // Each card sits behind its own bridge on the next bus number, and a
      // machine numbers its buses 1 to 255 behind the root.
      if (videoCards == kMaxVideoCards)
        return fail("more than " + std::to_string(kMaxVideoCards) +
                    " pcivideo cards (each takes a PCI bus number of its own, 1 to 255)");
      unit.busNumber = ++videoCards;
    }
    // The FireWire bus gives each unit a node of its own beside the host's.
    if (unit.family == BusFamily::kFireWire && ++fireWireUnits > kMaxFireWireUnits)
      return fail("more than " + std::to_string(kMaxFireWireUnits) +
                  " firewire units (a bus has 63 nodes, one of them the host's)");
    if (unit.family == BusFamily::kUsb && ++usbUnits > kMaxUsbUnits)
      return fail("more than " + std::to_string(kMaxUsbUnits) + " usb units (a bus has addresses 1 to 127)");
    if (unit.family != BusFamily::kFireWire && unit.vendor > 0xFFFF) unit.vendor &= 0xFFFF;
    if (unit.unique == 0)
      unit.unique = (static_cast<uint64_t>(unit.vendor) << 40) | (static_cast<uint64_t>(unit.product) << 16) |
                    static_cast<uint64_t>(number);
    parsed.units.push_back(unit);
  }
  *out = std::move(parsed);
  return true;
}

bool MachineDescription::Load(const std::string& path, MachineDescription* out, std::string* error) {
  std::error_code folderError;
  if (std::filesystem::is_directory(path, folderError)) {
    if (error) *error = path + " is a folder, not a machine description";
    return false;
  }
  std::ifstream file(path);
  if (!file) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  if (!Parse(text.str(), out, error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

std::string MachineDescription::Format() const {
  std::string text;
  char line[256];
  for (const UnitDescription& u : units) {
    // The name as it stands, whatever bytes it holds: it reads back as the
    // same word.
    text += std::string(FamilyName(u.family)) + " " + u.name;
    if (u.pciVideo)
      std::snprintf(line, sizeof line, " product=pcivideo unique=0x%016llX vendor=0x%X",
                    static_cast<unsigned long long>(u.unique), u.vendor);
    else
      std::snprintf(line, sizeof line, " product=%u unique=0x%016llX vendor=0x%X", u.product,
                    static_cast<unsigned long long>(u.unique), u.vendor);
    text += line;
    if (u.family == BusFamily::kFireWire) {
      std::snprintf(line, sizeof line, " model=0x%X specifier=0x%X firmware=0x%06X", u.model, u.specifier, u.firmware);
      text += line;
      if (u.drift != 0) {
        std::snprintf(line, sizeof line, " drift=%.17g", u.drift);
        text += line;
      }
      if (!u.sources.empty()) {
        text += " sources=";
        for (size_t i = 0; i < u.sources.size(); ++i) text += (i ? "," : "") + u.sources[i];
      }
      if (!u.timecode.empty()) text += " timecode=" + u.timecode;
      for (size_t i = 0; i < u.pedal.size(); ++i) {
        std::snprintf(line, sizeof line, "%s%.17g:%.17g", i ? "," : " pedal=", u.pedal[i].first, u.pedal[i].second);
        text += line;
      }
      if (u.effectsMixer) text += " mixer=1";
      if (u.noMixer) text += " mixer=0";
      if (u.video) text += " video=1";
      if (!u.deck.empty()) text += " deck=" + u.deck;
      if (!u.picture.empty()) text += " picture=" + u.picture;
      if (!u.record.empty()) text += " record=" + u.record;
      if (!u.faults.empty()) text += " faults=" + u.faults;
      if (u.linkSpeed) text += " speed=s" + std::to_string(u.linkSpeed * 100);
    } else if (u.family == BusFamily::kUsb) {
      if (u.release) {
        std::snprintf(line, sizeof line, " release=0x%X", u.release);
        text += line;
      }
      if (u.model != 0) {
        std::snprintf(line, sizeof line, " model=%u serial=0x%08X firmware=0x%08X", u.model, u.serial, u.firmware);
        text += line;
      }
      if (u.drift != 0) {
        std::snprintf(line, sizeof line, " drift=%.17g", u.drift);
        text += line;
      }
      if (!u.sources.empty()) {
        text += " sources=";
        for (size_t i = 0; i < u.sources.size(); ++i) text += (i ? "," : "") + u.sources[i];
      }
      if (u.effectsMixer) text += " mixer=1";
      if (u.noMixer) text += " mixer=0";
    } else if (u.pciVideo) {
      std::snprintf(line, sizeof line, " model=0x%X interrupt=%s bridge=%d", u.model, u.levelInterrupt ? "level" : "latched",
                    u.bridge ? 1 : 0);
      text += line;
      if (u.device != 0) {
        std::snprintf(line, sizeof line, " device=0x%X", u.device);
        text += line;
      }
      if (u.firmwareUpdate) text += " firmware=update";
      if (u.drift != 0) {
        std::snprintf(line, sizeof line, " drift=%.17g", u.drift);
        text += line;
      }
      if (!u.sources.empty()) {
        text += " sources=";
        for (size_t i = 0; i < u.sources.size(); ++i) text += (i ? "," : "") + u.sources[i];
      }
      if (!u.deck.empty()) text += " deck=" + u.deck;
    } else {
      std::snprintf(line, sizeof line, " device=0x%X", u.device);
      text += line;
      if (u.product == ThunderboltUnit::kProductTavrikx) {
        if (u.drift != 0) {
          std::snprintf(line, sizeof line, " drift=%.17g", u.drift);
          text += line;
        }
        if (!u.sources.empty()) {
          text += " sources=";
          for (size_t i = 0; i < u.sources.size(); ++i) text += (i ? "," : "") + u.sources[i];
        }
        if (!u.timecode.empty()) text += " timecode=" + u.timecode;
        if (u.effectsMixer) text += " mixer=1";
        if (u.noMixer) text += " mixer=0";
      }
      if (!u.boxes.empty()) {
        text += " boxes=";
        for (size_t i = 0; i < u.boxes.size(); ++i) text += (i ? "," : "") + u.boxes[i];
      }
      if (!u.timecode.empty()) text += " timecode=" + u.timecode;
      if (!u.timecodeCapture.empty()) text += " timecodeout=" + u.timecodeCapture;
      for (size_t i = 0; i < u.loopbackLinks.size(); ++i)
        text += (i ? "," : " loopback=") + std::to_string(u.loopbackLinks[i]);
      for (const auto& c : u.captures) text += " capture=" + std::to_string(c.first) + ":" + c.second;
    }
    text += "\n";
  }
  return text;
}

namespace {

ConfigRom::Fields FireWireFields(const UnitDescription& d) {
  ConfigRom::Fields f;
  f.vendorId = d.vendor;
  f.uniqueId = d.unique;
  f.modelId = d.model ? d.model : d.product;
  f.specifierId = d.specifier ? d.specifier : d.vendor;
  f.softwareVersion = d.product;
  f.firmwareVersion = d.firmware;
  return f;
}

}  // namespace

std::vector<std::shared_ptr<Unit>> MakeUnits(const UnitDescription& d) {
  if (d.family == BusFamily::kPcie && d.pciVideo) {
    std::vector<std::shared_ptr<Unit>> units;
    if (d.bridge) units.push_back(std::make_shared<VideoCardBridge>(d.name + " bridge", d.unique ^ 0xB, d.busNumber));
    auto card = std::make_shared<PciVideoCard>(d.name, d.model, d.unique, d.busNumber, d.levelInterrupt);
    if (d.firmwareUpdate) card->SetFirmwareUpdateMode(true);
    card->SetDriftPpm(d.drift);
    if (!d.sources.empty()) card->SetAudioSources(d.sources);
    if (!d.deck.empty()) card->AttachDeck(NinePinDeck::FromWord(d.deck, nullptr));
    units.push_back(std::move(card));
    return units;
  }
  if (d.family == BusFamily::kFireWire && d.video && FwVideoNode::IsVideoProduct(d.product)) {
    std::vector<std::shared_ptr<Unit>> units;
    for (auto& u : FwVideoNode::Make(d.name, FireWireFields(d))) {
      u->SetLinkSpeed(d.linkSpeed);
      units.push_back(std::move(u));
    }
    if (!d.deck.empty() && !units.empty())
      static_cast<FwVideoUnit&>(*units.front()).Node().AttachDeck(NinePinDeck::FromWord(d.deck, nullptr));
    // A file that cannot be read leaves the node's own picture.
    if (!d.picture.empty() && !units.empty()) static_cast<FwVideoUnit&>(*units.front()).Node().SetFrameSource(d.picture);
    if (!d.record.empty() && !units.empty()) static_cast<FwVideoUnit&>(*units.front()).Node().SetRecordFile(d.record);
    std::vector<FwVideoNode::InputFault> faults;
    if (!d.faults.empty() && !units.empty() && FwVideoNode::ParseInputFaults(d.faults, &faults, nullptr))
      static_cast<FwVideoUnit&>(*units.front()).Node().ScheduleInputFaults(std::move(faults));
    return units;
  }
  return {MakeUnit(d)};
}

std::shared_ptr<Unit> MakeUnit(const UnitDescription& d) {
  if (d.family == BusFamily::kPcie && d.pciVideo) return MakeUnits(d).back();
  if (d.family == BusFamily::kFireWire && d.video && FwVideoNode::IsVideoProduct(d.product))
    return MakeUnits(d).back();
  switch (d.family) {
    case BusFamily::kFireWire: {
      ConfigRom::Fields f;
      f.vendorId = d.vendor;
      f.uniqueId = d.unique;
      f.modelId = d.model ? d.model : d.product;
      f.specifierId = d.specifier ? d.specifier : d.vendor;
      f.softwareVersion = d.product;
      f.firmwareVersion = d.firmware;
      std::shared_ptr<FireWireUnit> unit;
      if (d.effectsMixer && EffectsMixerUnit::HasEffectsMixer(d.product))
        unit = std::make_shared<EffectsMixerUnit>(d.name, f, true);
      else if (!d.noMixer && DspMixerUnit::HasDspMixer(d.product))
        unit = std::make_shared<DspMixerUnit>(d.name, f);
      else if (!(unit = MakeFirstGenerationUnit(d.product, d.name, f)) && !(unit = MakeQuivenUnit(d.product, d.name, f)))
        unit = std::make_shared<FireWireUnit>(d.name, f);
      unit->SetDriftPpm(d.drift);
      unit->SetSignalSources(d.sources);
      unit->SetTimecodeSource(d.timecode);
      if (!d.pedal.empty()) unit->SetPedalSchedule(d.pedal);
      return unit;
    }
    case BusFamily::kUsb: {
      UsbUnit::DeviceDescriptor desc;
      desc.idVendor = static_cast<uint16_t>(d.vendor);
      desc.idProduct = static_cast<uint16_t>(d.product);
      desc.bcdDevice = static_cast<uint16_t>(d.release ? d.release : UsbReleaseDefault(d.product));
      if (d.model != 0) {
        const uint32_t serial = d.serial ? d.serial : static_cast<uint32_t>(d.unique);
        return std::make_shared<PennaplexUnit>(d.name, desc, d.unique, d.model, serial, d.firmware);
      }
      if (FirstGenerationUsbUnit::IsFirstGeneration(d.product)) {
        auto unit = d.effectsMixer && UsbEffectsMixerUnit::HasEffectsMixer(d.product)
                        ? std::make_shared<UsbEffectsMixerUnit>(d.name, desc, d.unique, true)
                        : std::make_shared<FirstGenerationUsbUnit>(d.name, desc, d.unique);
        unit->SetDriftPpm(d.drift);
        unit->SetSignalSources(d.sources);
        return unit;
      }
      if (UsbMidiUnit::IsUsbMidi(d.product)) {
        const UsbMidiUnit::Profile profile = UsbMidiUnit::ProfileOf(d.product);
        UsbUnit::DeviceDescriptor midi = UsbMidiUnit::DescriptorOf(desc.idProduct, profile);
        midi.idVendor = desc.idVendor;
        midi.bcdDevice = desc.bcdDevice;
        return std::make_shared<UsbMidiUnit>(d.name, midi, d.unique, profile);
      }
      if (SecondGenerationUsbUnit::IsSecondGeneration(d.product)) {
        auto unit = d.firmware ? std::make_shared<SecondGenerationUsbUnit>(d.name, desc, d.unique, d.firmware)
                               : std::make_shared<SecondGenerationUsbUnit>(d.name, desc, d.unique);
        unit->SetDriftPpm(d.drift);
        unit->SetSignalSources(d.sources);
        return unit;
      }
      return std::make_shared<UsbUnit>(d.name, desc, d.unique);
    }
    case BusFamily::kPcie: {
      // The audio card and the bridge in front of it are named units.
      if (d.name == kPciCardUnitName) {
        auto card = std::make_shared<PciKqrCard>(d.name, static_cast<uint16_t>(d.device ? d.device : 4), d.unique);
        for (size_t link = 0; link < d.boxes.size(); ++link) {
          BreakoutBox::Model model{};
          if (!BreakoutBox::ModelOfName(d.boxes[link], &model)) continue;
          auto box = std::make_shared<BreakoutBox>(model);
          for (uint32_t looped : d.loopbackLinks)
            if (looped == link) box->LoopOutputsToInputs();
          for (const auto& c : d.captures)
            if (c.first == link) box->SetCaptureFile(c.second);
          card->PlugBox(static_cast<uint32_t>(link), box);
        }
        card->SetTimecodeInput(d.timecode);
        std::string why;
        if (!d.timecodeCapture.empty() && !card->SetTimecodeCapture(d.timecodeCapture, &why))
          std::fprintf(stderr, "%s: %s\n", d.name.c_str(), why.c_str());
        return card;
      }
      if (d.name == kPciBridgeUnitName) return std::make_shared<CardBridge>(d.name, d.unique);
      // The interface on PCI Express answers its product from its own
      // register space as well as from the subsystem id.
      PcieUnit::Identity id;
      id.vendorId = static_cast<uint16_t>(d.vendor);
      id.deviceId = static_cast<uint16_t>(d.device ? d.device : d.product);
      id.subsystemVendorId = static_cast<uint16_t>(d.vendor);
      id.subsystemId = static_cast<uint16_t>(d.product);
      if (d.product == ThunderboltUnit::kProductTavrikx) {
        const uint32_t firmware = d.firmware ? d.firmware : 0x01020304;
        std::shared_ptr<ThunderboltUnit> unit =
            d.effectsMixer ? std::make_shared<PcieEffectsMixerUnit>(d.name, id, d.unique, firmware, true)
                           : std::make_shared<ThunderboltUnit>(d.name, id, d.unique, firmware);
        unit->SetDriftPpm(d.drift);
        unit->SetSignalSources(d.sources);
        unit->SetTimecodeSource(d.timecode);
        return unit;
      }
      return std::make_shared<PcieUnit>(d.name, id, d.unique);
    }
  }
  return nullptr;
}

}  // namespace hardware
