#include "clientapi/sl/InputChannelMap.h"

#include <algorithm>

#include "clientapi/sl/SLHost.h"

namespace zarn {

void InputChannelMap::Rebuild() {
  fUsable.clear();
  fStrips.clear();
  for (uint32_t input = 0; input < kInputs; ++input)
    if (fHost && fHost->IsInputUsable(input)) fUsable.push_back(input);
  for (size_t i = 0; i < fUsable.size(); ++i) {
    const uint32_t channel = fUsable[i];
    const bool pairs = channel % 2 == 0 && fPaired[channel / 2] && i + 1 < fUsable.size() &&
                       fUsable[i + 1] == channel + 1;
    if (pairs) {
      fStrips.push_back({channel, channel + 1});
      ++i;
    } else {
      fStrips.push_back({channel});
    }
  }
}

uint32_t InputChannelMap::GetEnabledInput(uint32_t strip) const {
  return strip < fStrips.size() ? fStrips[strip][0] : kNone;
}

uint32_t InputChannelMap::GetPartnerChannel(uint32_t strip) const {
  if (strip >= fStrips.size()) return kNone;
  return fStrips[strip].size() == 2 ? fStrips[strip][1] : fStrips[strip][0] ^ 1u;
}

bool InputChannelMap::IsStereoStrip(uint32_t strip) const {
  return strip < fStrips.size() && fStrips[strip].size() == 2;
}

uint32_t InputChannelMap::GetInput(uint32_t input) const {
  if (input >= kInputs) return kNone;
  // Group values count the strips the pairings give, over all 96 inputs.
  uint32_t group = 0;
  for (uint32_t first = 0; first < kInputs; first += 2) {
    if (fPaired[first / 2]) {
      if (input == first || input == first + 1) return group;
      group += 1;
    } else {
      if (input == first) return group;
      if (input == first + 1) return group + 1;
      group += 2;
    }
  }
  return kNone;
}

void InputChannelMap::SetPaired(uint32_t first, bool paired) {
  if (first < kInputs && first % 2 == 0) fPaired[first / 2] = paired;
}

void InputChannelMap::JoinStripPair(uint32_t strip) {
  if (strip >= fStrips.size() || fStrips[strip].size() != 1) return;
  const uint32_t channel = fStrips[strip][0] & ~1u;
  fPaired[channel / 2] = true;
  Rebuild();
}

void InputChannelMap::SplitStrip(uint32_t strip) {
  if (!IsStereoStrip(strip)) return;
  fPaired[fStrips[strip][0] / 2] = false;
  Rebuild();
}

void InputChannelMap::Clear() {
  fUsable.clear();
  fStrips.clear();
}

}  // namespace zarn
