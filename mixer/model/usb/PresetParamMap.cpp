#include "mixer/model/usb/PresetParamMap.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "framework/core/UString.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamIDNames.h"
#include "mixer/model/values/Value.h"

namespace {

uint32_t Pattern(float v) {
  uint32_t word;
  std::memcpy(&word, &v, sizeof word);
  return word;
}

float FromPattern(uint32_t word) {
  float v;
  std::memcpy(&v, &word, sizeof v);
  return v;
}

}  // namespace

void PresetParamMap::AddFloat(ParamID id) {
  EndFlags();
  fEntries[id] = Entry{fNext, -1};
  fByQuadlet[fNext].push_back(id);
  ++fNext;
}

void PresetParamMap::AddBit(ParamID id) {
  ++fFlagBit;
  fEntries[id] = Entry{fNext, fFlagBit};
  fByQuadlet[fNext].push_back(id);
}

void PresetParamMap::EndFlags() {
  if (fFlagBit < 0) return;
  fFlagBit = -1;
  ++fNext;
}

void PresetParamMap::AddInputBands(uint32_t kind, uint32_t channel) {
  for (uint32_t section = kEQ_HPF; section <= kEQ_LPF; ++section) {
    auto id = [&](uint32_t p) { return BuildParamID(kind, channel, section, p); };
    AddFloat(id(kEQFreq));
    const bool passFilter = section == kEQ_HPF || section == kEQ_LPF;
    if (!passFilter) {
      AddFloat(id(kEQGain));
      AddFloat(id(kEQQ));
    }
    AddFloat(id(kEQType));
    AddBit(id(kEQBandEnabled));
    EndFlags();
  }
  const uint32_t compParams[] = {kCompThresh, kCompRatio, kCompAttack, kCompRelease, kCompTrim, kCompKnee};
  for (uint32_t p : compParams) AddFloat(BuildParamID(kind, channel, kComp, p));
}

void PresetParamMap::Build() {
  fEntries.clear();
  fByQuadlet.clear();
  fNext = int32_t(kFirstParamQuadlet);
  fFlagBit = -1;
  for (uint32_t c = 0; c < 4; ++c) {
    auto id = [c](uint32_t section, uint32_t p) { return BuildParamID(kInputProperty, c, section, p); };
    const bool even = c % 2 == 0;
    AddFloat(id(kInput, kInputTrim));
    if (even) AddFloat(id(kInput, kStereoWidth));
    AddInputBands(kInputProperty, c);
    EndFlags();
    if (c == 0) {
      AddBit(id(kInput, kInputPad));
      AddBit(id(kInput, kPhantom));
    }
    AddBit(id(kInput, kInputPhaseInv));
    if (even) {
      AddBit(id(kInput, kInputIsStereoPair));
      AddBit(id(kInput, kOddIsMidOrLeft));
      AddBit(id(kInput, kStereoMode));
    }
    AddBit(id(kEQ, kEQEnable));
    AddBit(id(kDynamics, kDynamicsEnable));
    EndFlags();
  }
  for (uint32_t m = 0; m < 5; ++m) {
    for (uint32_t i = 0; i < 6; ++i) {
      auto id = [m, i](uint32_t p) { return BuildParamID(kBusInputProperty, m, i, p); };
      const bool even = i % 2 == 0;
      AddFloat(id(kInputPan));
      AddFloat(id(kInputFader));
      if (even) {
        AddFloat(id(kInputBalance));
        AddFloat(id(kInputWidth));
      }
      AddBit(id(kInputSolo));
      AddBit(id(kInputMute));
      if (even) AddBit(id(kInputBalanceWidthPref));
      EndFlags();
    }
    AddFloat(BuildParamID(kBusProperty, m, kMix, kBusFader));
    AddBit(BuildParamID(kBusProperty, m, kMix, kBusMute));
    EndFlags();
  }
  for (uint32_t o = 0; o < 6; o += 2) {
    AddFloat(BuildParamID(kOutputProperty, o, kOutput, kOutputBusAssign));
    AddFloat(BuildParamID(kOutputProperty, o, kOutput, kOutputFader));
    AddInputBands(kOutputProperty, o);
    AddBit(BuildParamID(kOutputProperty, o, kMaster, kMasterFaderEnable));
    AddBit(BuildParamID(kOutputProperty, o, kEQ, kEQEnable));
    AddBit(BuildParamID(kOutputProperty, o, kDynamics, kDynamicsEnable));
    EndFlags();
  }
  AddFloat(BuildParamID(kOutputProperty, 6, kOutput, kOutputFader));
  AddBit(BuildParamID(kOutputProperty, 6, kMaster, kMasterFaderEnable));
  EndFlags();
  for (uint32_t h = 0; h < 4; ++h) AddFloat(BuildParamID(kHostInputProperty, h, kHostInput, kHostInputAssign));
  const uint32_t deviceParams[] = {kMonitorLevel, kScopeLHostInID, kScopeRHostInID, kSineFreq,
                                   kSineAmp,      kWhiteAmp,       kPinkAmp};
  for (uint32_t p : deviceParams) AddFloat(BuildParamID(kDeviceProperty, 0, 0, p));
  EndFlags();
}

bool PresetParamMap::Find(ParamID id, Entry* entry) const {
  auto it = fEntries.find(id);
  if (it == fEntries.end()) return false;
  if (entry) *entry = it->second;
  return true;
}

bool PresetParamMap::IsBitParam(ParamID id) const {
  Entry entry{};
  return Find(id, &entry) && entry.fBit >= 0;
}

bool PresetParamMap::IsStored(Device* device, ParamID id) const { return device->IsOwnParam(id); }

uint32_t PresetParamMap::Capture(Device* device, Image& image) const {
  if (!device) return 0;
  uint32_t written = 0;
  for (const auto& [id, entry] : fEntries) {
    if (!IsStored(device, id)) continue;
    Value* value = device->GetValueByIDChecked(id);
    if (!value) continue;
    auto it = image.find(entry.fQuadlet);
    if (entry.fBit < 0) {
      if (it == image.end()) ++written;
      image[entry.fQuadlet] = Pattern(value->GetValue());
      continue;
    }
    const uint32_t bit = uint32_t(value->GetValue() == 1.0f) << entry.fBit;
    if (it == image.end()) {
      image[entry.fQuadlet] = bit;
      ++written;
    } else {
      it->second |= bit;
    }
  }
  return written;
}

uint32_t PresetParamMap::Checksum(Device* device) const {
  Image image;
  Capture(device, image);
  uint32_t sum = 0;
  for (const auto& [quadlet, word] : image) sum += word;
  return sum;
}

uint32_t PresetParamMap::ImageChecksum(Device* device, const uint32_t* words, size_t count) const {
  Image image;
  Capture(device, image);
  uint32_t sum = 0;
  for (const auto& [quadlet, word] : image)
    if (quadlet >= 0 && size_t(quadlet) < count) sum += words[quadlet];
  return sum;
}

uint32_t PresetParamMap::MakeImage(Device* device, std::vector<uint32_t>& indices, std::vector<uint32_t>& words) {
  Build();
  Image image;
  uint32_t sum = 0;
  Capture(device, image);
  for (const auto& [quadlet, word] : image) sum += word;
  for (uint32_t q = 0; q < kImageQuadlets; ++q) image.emplace(int32_t(q), 0u);
  image[0] = kFormat;
  image[1] = sum;
  image[2] = kParamQuadlets;
  indices.clear();
  words.clear();
  for (const auto& [quadlet, word] : image) {
    indices.push_back(uint32_t(quadlet));
    words.push_back(word);
  }
  return uint32_t(indices.size());
}

int32_t PresetParamMap::ApplyImage(ApplyCallback callback, const PresetParamMap& map, Device* device,
                                   const uint32_t* words, size_t count, void* context) {
  if (!device || count < kFirstParamQuadlet || words[0] != kFormat) return kRefusedFormat;
  if (words[1] != map.ImageChecksum(device, words, count)) return kRefusedChecksum;
  int32_t applied = 0;
  for (const auto& [id, entry] : map.fEntries) {
    if (entry.fQuadlet >= kStoreQuadlets || size_t(entry.fQuadlet) >= count) continue;
    if (!map.IsStored(device, id)) continue;
    Value* value = device->GetValueByIDChecked(id);
    if (!value) continue;
    const uint32_t word = words[entry.fQuadlet];
    const float v = entry.fBit < 0 ? FromPattern(word) : ((word >> entry.fBit) & 1 ? 1.0f : 0.0f);
    value->SetFromHardwareAndNotify(v);
    if (callback) callback(id, v, context);
    ++applied;
  }
  return applied;
}

int32_t PresetParamMap::PackParam(Device* device, ParamID id, Image& image) const {
  Entry entry{};
  if (!device || !Find(id, &entry) || !IsStored(device, id)) return -1;
  if (entry.fBit < 0) {
    Value* value = device->GetValueByID(id);
    image[entry.fQuadlet] = value ? Pattern(value->GetValue()) : 0;
    return entry.fQuadlet;
  }
  uint32_t word = 0;
  auto it = fByQuadlet.find(entry.fQuadlet);
  for (ParamID other : it->second) {
    if (!IsStored(device, other)) continue;
    Value* value = device->GetValueByID(other);
    if (value && value->GetValue() == 1.0f) word |= 1u << fEntries.at(other).fBit;
  }
  image[entry.fQuadlet] = word;
  return entry.fQuadlet;
}

uint32_t PresetParamMap::ResetToDefaults(Device* device) const {
  if (!device) return 0;
  uint32_t reset = 0;
  for (const auto& [id, entry] : fEntries) {
    if (entry.fQuadlet >= kStoreQuadlets || !IsStored(device, id)) continue;
    Value* value = device->GetValueByIDChecked(id);
    if (!value) continue;
    value->SetValue(value->GetDefault(), 0, nullptr);
    ++reset;
  }
  return reset;
}

std::string PresetParamMap::Listing() const {
  std::string text;
  char line[160];
  for (const auto& [quadlet, ids] : fByQuadlet) {
    for (ParamID id : ids) {
      const Entry& entry = fEntries.at(id);
      std::snprintf(line, sizeof line, "%4d bit %2d %08X %s\n", quadlet, entry.fBit, id,
                    ParamIDName(id).ToUTF8().c_str());
      text += line;
    }
  }
  return text;
}

std::string PresetParamMap::CompareListing(Device* device, const uint32_t* words, size_t count) const {
  std::string text;
  if (!device) return text;
  char line[200];
  for (const auto& [id, entry] : fEntries) {
    if (size_t(entry.fQuadlet) >= count || !IsStored(device, id)) continue;
    Value* value = device->GetValueByIDChecked(id);
    if (!value) continue;
    const uint32_t word = words[entry.fQuadlet];
    const float stored = entry.fBit < 0 ? FromPattern(word) : ((word >> entry.fBit) & 1 ? 1.0f : 0.0f);
    if (stored == value->GetValue()) continue;
    std::snprintf(line, sizeof line, "%4d %s stored %g current %g\n", entry.fQuadlet,
                  ParamIDName(id).ToUTF8().c_str(), double(stored), double(value->GetValue()));
    text += line;
  }
  return text;
}
