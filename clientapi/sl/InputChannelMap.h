// The host's strips of the card's 96 input channels: the usable inputs in
// order, each alone (mono) or with its odd neighbour (a stereo pair, even
// channel first). Each input carries a group value, equal for the two
// channels of a pair, which the host sends to the driver as its pairing.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn {

class CoreDeviceClient;

class InputChannelMap {
 public:
  static constexpr uint32_t kInputs = 96;
  static constexpr uint32_t kNone = 0xFFFF;

  explicit InputChannelMap(CoreDeviceClient* host) : fHost(host) {}

  // The usable inputs (asked of the host) become the strips.
  void Rebuild();
  uint32_t GetEnabledInputCount() const { return static_cast<uint32_t>(fStrips.size()); }
  uint32_t GetEnabledInput(uint32_t strip) const;
  uint32_t GetPartnerChannel(uint32_t strip) const;
  bool IsStereoStrip(uint32_t strip) const;
  uint32_t GetInput(uint32_t input) const;
  void JoinStripPair(uint32_t strip);
  void SplitStrip(uint32_t strip);
  // Marks the pair starting at even input `first` stereo or not (as the
  // driver's stored pairings say), without rebuilding.
  void SetPaired(uint32_t first, bool paired);
  void Clear();

 private:
  CoreDeviceClient* fHost;
  bool fPaired[kInputs / 2] = {};
  std::vector<uint32_t> fUsable;
  std::vector<std::vector<uint32_t>> fStrips;
};

}  // namespace zarn
