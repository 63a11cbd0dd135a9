#include "drivers/pcicard/MeterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drivers/pcicard/CardMixer.h"
#include "drivers/pcicard/SLStatus.h"

namespace sl {

namespace {

constexpr uint32_t kRequestListWord = 28;  // + 4 x request toggle
constexpr uint32_t kResultWord = 32;       // - 4 x request toggle
constexpr uint32_t kSlotMapWord = 40;      // - 4 x map toggle
constexpr uint32_t kMeterBusyWord = 48;
constexpr uint32_t kMeterRequestWord = 124;

uint16_t Halfword(const uint32_t* words, uint32_t h) {
  return static_cast<uint16_t>(h & 1 ? words[h / 2] >> 16 : words[h / 2] & 0xFFFF);
}

}  // namespace

MeterBank::MeterBank(CardMixerHost* host, uint32_t slotCount) : fHost(host), fSlotCount(slotCount > 48 ? 48 : slotCount) {
  for (uint32_t s = 0; s < fSlotCount; ++s) fFree[fFreeCount++] = static_cast<uint8_t>(s);
  fLastUpdate = Ticks60();
}

uint32_t MeterBank::State(int64_t clip, int64_t now) {
  if (now - clip < 11) return 1;
  if (now - clip < 300) return 2;
  return 0;
}

void MeterBank::MarkUsed(uint32_t channel) {
  if (channel >= kChannels) return;
  uint32_t at = fUsed;
  for (uint32_t i = 0; i < fUsed; ++i)
    if (fOrder[i] == channel) at = i;
  if (at == fUsed) ++fUsed;
  for (uint32_t i = at; i > 0; --i) fOrder[i] = fOrder[i - 1];
  fOrder[0] = static_cast<uint8_t>(channel);
}

void MeterBank::Exchange(bool sendMap, uint32_t results[26]) {
  fRequestToggle ^= 1;
  if (sendMap) {
    fMapToggle ^= 1;
    const uint32_t map = fHost->ReadControl(kSlotMapWord - 4 * fMapToggle);
    uint8_t bytes[48];
    std::memset(bytes, 0xFF, sizeof bytes);
    for (uint32_t c = 0; c < kChannels; ++c)
      if (fMeters[c].slot >= 0) bytes[static_cast<uint32_t>(fMeters[c].slot) ^ 3] = static_cast<uint8_t>(c + c / 24);
    for (uint32_t w = 0; w < 12; ++w)
      fHost->WriteDsp(map + 4 * w, bytes[4 * w] | (bytes[4 * w + 1] << 8) | (bytes[4 * w + 2] << 16) |
                                      (static_cast<uint32_t>(bytes[4 * w + 3]) << 24));
  }
  // The request list: (slots + 4) halfwords, cleared.
  const uint32_t request = fHost->ReadControl(kRequestListWord + 4 * fRequestToggle);
  for (uint32_t w = 0; w < (fSlotCount + 4) / 2; ++w) fHost->WriteDsp(request + 4 * w, 0);
  fHost->WriteControl(kMeterRequestWord, (fMapToggle << 1) | fRequestToggle);
  WaitTicksFor(3, [&] { return fHost->ReadControl(kMeterBusyWord) == 0; });
  const uint32_t result = fHost->ReadControl(kResultWord - 4 * fRequestToggle);
  for (uint32_t w = 0; w < 26; ++w) results[w] = fHost->ReadDsp(result + 4 * w);
}

void MeterBank::Update(int64_t now) {
  const int64_t d = now - fLastUpdate;
  fLastUpdate = now;
  const uint32_t decay = d < 60 ? static_cast<uint32_t>(546 * (d < 0 ? 0 : d)) : 0x7FFF;
  for (auto& m : fMeters) m.level = m.level > decay ? static_cast<uint16_t>(m.level - decay) : 0;
  for (auto& b : fBus) b.level = b.level > decay ? static_cast<uint16_t>(b.level - decay) : 0;

  // The most recent meters keep or take a slot; the rest give theirs back.
  for (uint32_t i = fSlotCount; i < fUsed; ++i) {
    Meter& m = fMeters[fOrder[i]];
    if (m.slot >= 0) {
      fFree[fFreeCount++] = static_cast<uint8_t>(m.slot);
      m.previousSlot = m.slot;
      m.slot = -1;
      fMapChanged = true;
    }
  }
  for (uint32_t i = 0; i < fUsed && i < fSlotCount; ++i) {
    Meter& m = fMeters[fOrder[i]];
    if (m.slot < 0 && fFreeCount) {
      m.slot = fFree[--fFreeCount];
      fMapChanged = true;
    }
  }
  uint32_t results[26] = {};
  Exchange(fMapChanged, results);
  fMapChanged = false;

  for (auto& m : fMeters) {
    if (m.slot < 0) continue;
    uint32_t v = (static_cast<uint32_t>(Halfword(results, static_cast<uint32_t>(m.slot) ^ 1)) * m.scale) >> 6;
    // No threshold set: a full-scale peak clips.
    const uint32_t threshold = m.clipThreshold ? m.clipThreshold : 0x7FFF;
    if (v >= threshold) {
      m.clip = now;
      v = 0x7FFF;
    }
    const uint64_t g = static_cast<uint64_t>(v) * m.gain;
    if (g > 0x7FFFF && static_cast<uint64_t>(m.level) * m.level < g)
      m.level = static_cast<uint16_t>(std::min<uint64_t>(0x7FFF, static_cast<uint64_t>(std::sqrt(static_cast<double>(g)))));
  }
  for (uint32_t i = 0; i < kBusMeters; ++i) {
    const uint32_t e = Halfword(results, (fSlotCount + i) ^ 1);
    if (e & 0x8000) fBus[i].clip = now;
    const uint64_t power = static_cast<uint64_t>(e & 0x7FFF) << 15;
    if ((e & 0x7FFF) > 15 && static_cast<uint64_t>(fBus[i].level) * fBus[i].level < power)
      fBus[i].level = static_cast<uint16_t>(std::min<uint64_t>(0x7FFF, static_cast<uint64_t>(std::sqrt(static_cast<double>(power)))));
  }
}

void MeterBank::Reset(int64_t now) {
  for (auto& m : fMeters) {
    m.level = 0;
    m.clip = kNever;
  }
  for (auto& b : fBus) {
    b.level = 0;
    b.clip = kNever;
  }
  uint32_t results[26];
  Exchange(fMapChanged, results);
  fMapChanged = false;
  fLastUpdate = now;
}

}  // namespace sl
