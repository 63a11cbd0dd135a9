#include "hardware/dspmixer/QuivenMixer.h"

#include <algorithm>

#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

namespace {

enum Kind : uint8_t {
  kSelect = 1,
  kLevel = 2,
  kPan = 3,
  kFlags = 4,
  kFader = 5,
  kOutput = 6,
  kDimLevel = 7,
  kMirrorLevel = 8,
  kWidth = 23,
  kBalance = 24,
  kPairBit = 25,
  kMeter = 31,
};

}  // namespace

QuivenMixer::QuivenMixer(FireWireUnit& unit) : fUnit(unit) {
  auto hook = [this](FireWireUnit&, uint32_t offset, uint32_t value) { OnRegister(offset, value); };
  for (uint32_t m = 0; m < kMixes; ++m) {
    for (uint32_t i = 0; i < kInputs; ++i) {
      fUnit.SetWriteHook(kEntries + 256 * m + 4 * i, hook);
      fUnit.SetWriteHook(kBalances + 256 * m + 4 * i, hook);
    }
    fUnit.SetRegister(kOutputPairs + 4 * m, 0x03000000u | fMixes[m].fader);
    fUnit.SetWriteHook(kOutputPairs + 4 * m, hook);
  }
  for (uint32_t i = 0; i < kInputs; ++i) fUnit.SetWriteHook(kPairing + 4 * i, hook);
}

QuivenMixer::~QuivenMixer() {
  for (uint32_t m = 0; m < kMixes; ++m) {
    for (uint32_t i = 0; i < kInputs; ++i) {
      fUnit.SetWriteHook(kEntries + 256 * m + 4 * i, nullptr);
      fUnit.SetWriteHook(kBalances + 256 * m + 4 * i, nullptr);
    }
    fUnit.SetWriteHook(kOutputPairs + 4 * m, nullptr);
  }
  for (uint32_t i = 0; i < kInputs; ++i) fUnit.SetWriteHook(kPairing + 4 * i, nullptr);
}

QuivenMixer::Entry QuivenMixer::EntryAt(uint32_t mix, uint32_t input) const {
  std::lock_guard<std::mutex> lock(fLock);
  return mix < kMixes && input < kInputs ? fMixes[mix].entries[input] : Entry{};
}

QuivenMixer::Mix QuivenMixer::MixAt(uint32_t mix) const {
  std::lock_guard<std::mutex> lock(fLock);
  return mix < kMixes ? fMixes[mix] : Mix{};
}

bool QuivenMixer::PairingBit(uint32_t input) const {
  std::lock_guard<std::mutex> lock(fLock);
  return input < kInputs && fPairing[input];
}

uint32_t QuivenMixer::RoundLength() const {
  // Per mix six selects and runs, the fader and the output; the dim and
  // mirror levels; the meters' select and meters.
  return kMixes * (6 * (2 + 2 * kInputs) + 4) + 4 + 2 + 2 * kInputs;
}

void QuivenMixer::PressMute(uint32_t mix, uint32_t input) {
  std::lock_guard<std::mutex> lock(fLock);
  if (mix < kMixes && input < kInputs) fMixes[mix].entries[input].flags ^= 1;
}

void QuivenMixer::PressDim(uint32_t mix) {
  std::lock_guard<std::mutex> lock(fLock);
  if (mix < kMixes) fMixes[mix].dimmed = !fMixes[mix].dimmed;
}

void QuivenMixer::TurnDimLevel(uint8_t level) {
  std::lock_guard<std::mutex> lock(fLock);
  fDimLevel = level;
}

void QuivenMixer::TurnMirrorLevel(uint8_t level) {
  std::lock_guard<std::mutex> lock(fLock);
  fMirrorLevel = level;
}

void QuivenMixer::SetInputSignal(uint32_t input, uint8_t level) {
  std::lock_guard<std::mutex> lock(fLock);
  if (input < kInputs) fSignal[input] = level;
}

// Runs after the write landed, outside the unit's lock.
void QuivenMixer::OnRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::mutex> lock(fLock);
  if (offset >= kEntries && offset < kEntries + 256 * kMixes) {
    // Entries without the marker are not the host's: ignored.
    if ((value >> 24) != 0xFF) return;
    Entry& e = fMixes[(offset - kEntries) / 256].entries[(offset % 256) / 4];
    e.stereo = (value >> 20) & 1;
    e.flags = static_cast<uint8_t>((value >> 16) & 3);
    e.pan = static_cast<uint8_t>(value >> 8);
    e.level = static_cast<uint8_t>(value);
  } else if (offset >= kBalances && offset < kBalances + 256 * kMixes) {
    if ((value >> 30) != 3) return;
    Entry& e = fMixes[(offset - kBalances) / 256].entries[(offset % 256) / 4];
    e.balance = static_cast<uint8_t>(value >> 8);
    e.width = static_cast<uint8_t>(value);
  } else if (offset >= kPairing && offset < kPairing + 4 * kInputs) {
    fPairing[(offset - kPairing) / 4] = (value & 1) != 0;
  } else if (offset >= kOutputPairs && offset < kOutputPairs + 4 * kMixes) {
    if ((value >> 24) != 0x03) return;
    Mix& mix = fMixes[(offset - kOutputPairs) / 4];
    mix.fader = static_cast<uint8_t>(value);
    mix.on = (value >> 15) & 1;
  }
}

void QuivenMixer::BuildRound() {
  fRound.clear();
  fRoundAt = 0;
  auto put = [this](uint8_t kind, uint8_t b) {
    fRound.push_back(kind);
    fRound.push_back(b);
  };
  for (uint32_t m = 0; m < kMixes; ++m) {
    const Mix& mix = fMixes[m];
    for (const Kind kind : {kLevel, kPan, kFlags, kWidth, kBalance, kPairBit}) {
      put(kSelect, static_cast<uint8_t>(m));
      for (uint32_t i = 0; i < kInputs; ++i) {
        const Entry& e = mix.entries[i];
        switch (kind) {
          case kLevel: put(kind, e.level); break;
          case kPan: put(kind, e.pan); break;
          case kFlags: put(kind, static_cast<uint8_t>((e.flags & 3) | (e.stereo ? 0x10 : 0))); break;
          case kWidth: put(kind, e.width); break;
          case kBalance: put(kind, e.balance); break;
          default: put(kind, fPairing[i] ? 1 : 0); break;
        }
      }
    }
    put(kFader, mix.fader);
    put(kOutput, static_cast<uint8_t>((mix.on ? 0x80 : 0) | (mix.dimmed ? 0x40 : 0)));
  }
  put(kDimLevel, fDimLevel);
  put(kMirrorLevel, fMirrorLevel);
  put(kSelect, 0);
  for (uint32_t i = 0; i < kInputs; ++i) put(kMeter, fSignal[i]);
}

void QuivenMixer::Service(int64_t now) {
  std::vector<std::vector<uint8_t>> blocks;
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (fLastSent < 0) fLastSent = now - kBlockInterval;
    // A late call sends what fell due, a few blocks at most: the host's
    // buffers are few.
    for (int n = 0; now - fLastSent >= kBlockInterval && n < 4; ++n) {
      fLastSent += kBlockInterval;
      if (fRoundAt >= fRound.size()) BuildRound();
      const size_t length = std::min<size_t>(kBlockBytes, fRound.size() - fRoundAt);
      blocks.emplace_back(fRound.begin() + static_cast<long>(fRoundAt),
                          fRound.begin() + static_cast<long>(fRoundAt + length));
      fRoundAt += length;
    }
    if (now - fLastSent >= kBlockInterval) fLastSent = now;
  }
  for (const auto& block : blocks)
    if (fUnit.SendStatusBlock(block.data(), static_cast<uint32_t>(block.size()))) ++fTaken;
}

}  // namespace hardware
