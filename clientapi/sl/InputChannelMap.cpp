#include "clientapi/sl/InputChannelMap.h"

#include <algorithm>
#include <cstdio>

#include "clientapi/sl/SLHost.h"

namespace zarn {

namespace {

// Position of `value` in an ascending list, by bisection.
uint32_t Bisect(const std::vector<uint32_t>& list, uint32_t value) {
  const auto it = std::lower_bound(list.begin(), list.end(), value);
  return it != list.end() && *it == value ? static_cast<uint32_t>(it - list.begin()) : InputChannelMap::kNone;
}

uint32_t At(const std::vector<uint32_t>& list, uint32_t k) {
  return k < list.size() ? list[k] : InputChannelMap::kNone;
}

uint32_t PartnerOf(uint32_t channel) { return channel % 2 ? channel - 1 : channel + 1; }

}  // namespace

InputChannelMap::InputChannelMap(CoreDeviceClient* host)
    : fHost(host), fInputs(kInputs, Entry{0, 0}), fChannelStrips(kInputs) {
  Reset();
}

void InputChannelMap::Reset() {
  fInputs.assign(kInputs, Entry{0, 0});
  fChannelStrips.assign(kInputs, {});
  for (uint32_t i = 0; i < kInputs; ++i) {
    fInputs[i] = Entry{i, 1};
    fChannelStrips[i] = {i};
  }
}

void InputChannelMap::Rebuild() {
  fEnabledInputs.clear();
  fEnabledStrips.clear();
  for (uint32_t n = 0; n < fInputs.size(); ++n)
    if (fHost && fHost->IsInputUsable(n)) fEnabledInputs.push_back(n);
  for (uint32_t n : fEnabledInputs) {
    const uint32_t strip = fInputs[n].strip;
    if (fEnabledStrips.empty() || fEnabledStrips.back() != strip) fEnabledStrips.push_back(strip);
  }
}

bool InputChannelMap::Split(uint32_t strip) {
  if (strip >= fChannelStrips.size() || fChannelStrips[strip].size() != 2) return false;
  const uint32_t first = fChannelStrips[strip][0];
  fChannelStrips[strip].resize(1);
  const uint32_t partner = first % 2 == 0 ? first + 1 : first;
  fChannelStrips.insert(fChannelStrips.begin() + strip + 1, std::vector<uint32_t>{partner});
  for (uint32_t n = partner; n < fInputs.size(); ++n) fInputs[n].strip += 1;
  return true;
}

bool InputChannelMap::Join(uint32_t strip) {
  if (strip >= fChannelStrips.size() || fChannelStrips[strip].size() != 1) return false;
  const uint32_t channel = fChannelStrips[strip][0];
  const uint32_t partner = channel % 2 ? channel : channel + 1;
  const uint32_t target = channel % 2 ? GetInput(channel - 1) : strip;
  if (partner >= fInputs.size() || target + 1 >= fChannelStrips.size() || fChannelStrips[target].size() != 1 ||
      fChannelStrips[target + 1] != std::vector<uint32_t>{partner})
    return false;
  fChannelStrips[target].push_back(partner);
  fChannelStrips.erase(fChannelStrips.begin() + target + 1);
  for (uint32_t n = partner; n < fInputs.size(); ++n) fInputs[n].strip -= 1;
  return true;
}

void InputChannelMap::SplitStrip(uint32_t strip) {
  if (Split(strip)) Rebuild();
}

void InputChannelMap::JoinStrip(uint32_t strip) {
  if (Join(strip)) Rebuild();
}

void InputChannelMap::SplitEnabledStrip(uint32_t k) {
  if (k < fEnabledStrips.size()) SplitStrip(fEnabledStrips[k]);
}

void InputChannelMap::JoinEnabledStrip(uint32_t k) {
  if (k < fEnabledStrips.size()) JoinStrip(fEnabledStrips[k]);
}

void InputChannelMap::SetPaired(uint32_t first, bool paired) {
  if (first % 2 || first + 1 >= fInputs.size()) return;
  const uint32_t strip = GetInput(first);
  if (paired) Join(strip);
  else if (IsStripStereo(strip)) Split(strip);
}

void InputChannelMap::Clear() {
  fInputs.clear();
  fChannelStrips.clear();
  fEnabledInputs.clear();
  fEnabledStrips.clear();
}

uint32_t InputChannelMap::GetInput(uint32_t channel) const {
  return channel < fInputs.size() ? fInputs[channel].strip : kNone;
}

uint32_t InputChannelMap::GetStripCount() const { return fInputs.empty() ? 0 : fInputs.back().strip + 1; }

uint32_t InputChannelMap::GetEnabledStrip(uint32_t k) const { return At(fEnabledStrips, k); }

uint32_t InputChannelMap::GetEnabledInput(uint32_t k) const { return GetStripFirstInput(GetEnabledStrip(k)); }

uint32_t InputChannelMap::GetEnabledInputChannel(uint32_t k) const { return At(fEnabledInputs, k); }

uint32_t InputChannelMap::FindEnabledStrip(uint32_t strip) const { return Bisect(fEnabledStrips, strip); }

uint32_t InputChannelMap::FindEnabledInput(uint32_t channel) const { return Bisect(fEnabledInputs, channel); }

uint32_t InputChannelMap::GetInputEnabledStrip(uint32_t channel) const { return FindEnabledStrip(GetInput(channel)); }

uint32_t InputChannelMap::GetEnabledInputStrip(uint32_t k) const {
  return GetInputEnabledStrip(GetEnabledInputChannel(k));
}

uint32_t InputChannelMap::GetStripFirstInput(uint32_t strip) const {
  return strip < fChannelStrips.size() && !fChannelStrips[strip].empty() ? fChannelStrips[strip][0] : kNone;
}

std::vector<uint32_t> InputChannelMap::GetStripInputs(uint32_t strip) const {
  return strip < fChannelStrips.size() ? fChannelStrips[strip] : std::vector<uint32_t>{};
}

std::vector<uint32_t> InputChannelMap::GetEnabledStripInputs(uint32_t k) const {
  return GetStripInputs(GetEnabledStrip(k));
}

uint32_t InputChannelMap::GetStripInputCount(uint32_t strip) const {
  return strip < fChannelStrips.size() ? static_cast<uint32_t>(fChannelStrips[strip].size()) : kNone;
}

uint32_t InputChannelMap::GetEnabledStripInputCount(uint32_t k) const {
  return GetStripInputCount(GetEnabledStrip(k));
}

bool InputChannelMap::IsStripStereo(uint32_t strip) const {
  return strip < fChannelStrips.size() && fChannelStrips[strip].size() == 2;
}

bool InputChannelMap::IsEnabledStripStereo(uint32_t k) const { return IsStripStereo(GetEnabledStrip(k)); }

bool InputChannelMap::IsInputStereo(uint32_t channel) const { return IsStripStereo(GetInput(channel)); }

bool InputChannelMap::IsEnabledInputStereo(uint32_t k) const { return IsInputStereo(GetEnabledInputChannel(k)); }

uint32_t InputChannelMap::GetPartnerInput(uint32_t strip) const {
  if (strip >= fChannelStrips.size() || fChannelStrips[strip].empty()) return kNone;
  const std::vector<uint32_t>& channels = fChannelStrips[strip];
  return channels.size() == 2 ? channels[1] : PartnerOf(channels[0]);
}

uint32_t InputChannelMap::GetEnabledStripPartnerInput(uint32_t k) const {
  return GetPartnerInput(GetEnabledStrip(k));
}

uint32_t InputChannelMap::GetPartnerStrip(uint32_t strip) const {
  if (strip >= fChannelStrips.size() || fChannelStrips[strip].empty()) return kNone;
  if (fChannelStrips[strip].size() == 2) return strip + 1;
  return GetInput(PartnerOf(fChannelStrips[strip][0]));
}

uint32_t InputChannelMap::GetPartnerEnabledStrip(uint32_t k) const {
  return FindEnabledStrip(GetPartnerStrip(GetEnabledStrip(k)));
}

std::string InputChannelMap::DumpToDebugger() const {
  std::string text;
  char line[96];
  auto add = [&](int length) { text.append(line, static_cast<size_t>(std::max(length, 0))); };
  add(std::snprintf(line, sizeof line, "fInputs.size() = %d\nfEnabledInputs.size() = %d\n",
                    static_cast<int>(fInputs.size()), static_cast<int>(fEnabledInputs.size())));
  for (uint32_t n = 0; n < fInputs.size(); ++n)
    add(std::snprintf(line, sizeof line, "In: %3d Ch: %3d enIn: %d\n", static_cast<int>(n),
                      static_cast<int>(fInputs[n].strip), static_cast<int>(FindEnabledInput(n))));
  add(std::snprintf(line, sizeof line, "\nnumber of channel strips = %d\nenabled channel strips = %d\n",
                    static_cast<int>(GetStripCount()), static_cast<int>(fEnabledStrips.size())));
  for (uint32_t s = 0; s < fChannelStrips.size(); ++s) {
    add(std::snprintf(line, sizeof line, "Ch: %3d ", static_cast<int>(s)));
    add(std::snprintf(line, sizeof line, "enCh: %5d ", static_cast<int>(FindEnabledStrip(s))));
    text += "Ins: ";
    for (uint32_t channel : fChannelStrips[s]) add(std::snprintf(line, sizeof line, "%d ", static_cast<int>(channel)));
    text += "\n";
  }
  text += "\n";
  return text;
}

}  // namespace zarn
