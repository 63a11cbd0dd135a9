#include "hardware/firewire/ConfigRom.h"

namespace hardware {

namespace {

uint32_t EntryWord(uint8_t key, uint32_t value) { return (static_cast<uint32_t>(key) << 24) | (value & 0xFFFFFF); }

// A directory: its header (entry count, CRC over the entries) and entries.
void AppendDirectory(std::vector<uint32_t>& rom, const std::vector<uint32_t>& entries) {
  const uint16_t crc = ConfigRom::Crc16(entries.data(), entries.size());
  rom.push_back((static_cast<uint32_t>(entries.size()) << 16) | crc);
  rom.insert(rom.end(), entries.begin(), entries.end());
}

}  // namespace

uint16_t ConfigRom::Crc16(const uint32_t* quadlets, size_t count) {
  uint32_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t data = quadlets[i];
    for (int shift = 28; shift >= 0; shift -= 4) {
      const uint32_t sum = ((crc >> 12) ^ (data >> shift)) & 0xF;
      crc = (crc << 4) ^ (sum << 12) ^ (sum << 5) ^ sum;
    }
    crc &= 0xFFFF;
  }
  return static_cast<uint16_t>(crc);
}

ConfigRom::ConfigRom(const Fields& f) {
  // Bus information block; its CRC covers quadlets 1 to 4.
  const uint32_t info[4] = {kBusName, f.busCapabilities,
                            static_cast<uint32_t>(f.uniqueId >> 32), static_cast<uint32_t>(f.uniqueId)};
  fQuadlets.push_back((4u << 24) | (4u << 16) | Crc16(info, 4));
  fQuadlets.insert(fQuadlets.end(), info, info + 4);

  // Root directory: a unit directory's offset is counted in quadlets from
  // the entry that holds it.
  std::vector<uint32_t> versions = {f.softwareVersion};
  versions.insert(versions.end(), f.moreUnitSoftwareVersions.begin(), f.moreUnitSoftwareVersions.end());
  fUnitDirectories = static_cast<uint32_t>(versions.size());
  std::vector<uint32_t> root = {EntryWord(kKeyVendorId, f.vendorId), EntryWord(kKeyNodeCapabilities, f.nodeCapabilities),
                                EntryWord(kKeyModelId, f.modelId)};
  const size_t firstOffsetEntry = root.size();
  root.resize(root.size() + versions.size());
  const uint32_t rootStart = static_cast<uint32_t>(fQuadlets.size());
  std::vector<std::vector<uint32_t>> units;
  for (size_t k = 0; k < versions.size(); ++k) {
    std::vector<uint32_t> unit = {EntryWord(kKeySpecifierId, f.specifierId), EntryWord(kKeySoftwareVersion, versions[k]),
                                  EntryWord(kKeyFirmwareVersion, f.firmwareVersion)};
    if (k == 0)
      for (const Entry& e : f.extraUnitEntries) unit.push_back(EntryWord(e.key, e.value));
    units.push_back(std::move(unit));
  }
  uint32_t at = rootStart + 1 + static_cast<uint32_t>(root.size());
  std::vector<uint32_t> starts;
  for (size_t k = 0; k < units.size(); ++k) {
    const uint32_t entryIndex = rootStart + 1 + static_cast<uint32_t>(firstOffsetEntry + k);
    root[firstOffsetEntry + k] = EntryWord(kKeyUnitDirectory, at - entryIndex);
    starts.push_back(at);
    at += 1 + static_cast<uint32_t>(units[k].size());
  }
  AppendDirectory(fQuadlets, root);
  for (const auto& unit : units) AppendDirectory(fQuadlets, unit);
  const uint32_t mine = f.unitIndex < units.size() ? f.unitIndex : 0;
  fUnitIndex = starts[mine];
  fUnitQuadlets = 1 + static_cast<uint32_t>(units[mine].size());
  fQuadlets[starts[0]] += f.unitLengthExcess << 16;
}

std::vector<uint8_t> ConfigRom::Bytes() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(fQuadlets.size() * 4);
  for (uint32_t q : fQuadlets) {
    bytes.push_back(static_cast<uint8_t>(q >> 24));
    bytes.push_back(static_cast<uint8_t>(q >> 16));
    bytes.push_back(static_cast<uint8_t>(q >> 8));
    bytes.push_back(static_cast<uint8_t>(q));
  }
  return bytes;
}

bool ConfigRom::FindUnitEntry(uint8_t key, uint32_t* value) const {
  for (uint32_t i = fUnitIndex + 1; i < fUnitIndex + fUnitQuadlets; ++i) {
    if ((fQuadlets[i] >> 24) == key) {
      *value = fQuadlets[i] & 0xFFFFFF;
      return true;
    }
  }
  return false;
}

}  // namespace hardware
