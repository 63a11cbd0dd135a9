// The card's 96 input channels grouped into channel strips, each one channel
// (mono) or an even channel with its odd neighbour (stereo), with two lists
// derived from the host's answer whether a channel is usable now: the
// usable channels, and the strips that hold at least one of them. Console
// input numbers are positions in the list of enabled strips; the strip
// number of a channel is what the host sends the driver as its pairing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

class CoreDeviceClient;

class InputChannelMap {
 public:
  static constexpr uint32_t kInputs = 96;
  // The answer of every lookup that finds nothing.
  static constexpr uint32_t kNone = 0xFFFF;

  // 96 mono strips; the derived lists stay empty until Rebuild.
  explicit InputChannelMap(CoreDeviceClient* host);

  // Channel i in strip i, flag 1.
  void Reset();
  // Asks the host which channels are usable and derives both lists.
  void Rebuild();
  // A stereo strip (by strip number) becomes two mono strips.
  void SplitStrip(uint32_t strip);
  // A mono strip (by strip number) takes its channel's even/odd partner.
  void JoinStrip(uint32_t strip);
  // The same on the k-th enabled strip; nothing when k is out of range.
  void SplitEnabledStrip(uint32_t k);
  void JoinEnabledStrip(uint32_t k);
  // The host's start-up pairing: the pair starting at even channel `first`
  // stereo or not, as the driver stored it, without a rebuild.
  void SetPaired(uint32_t first, bool paired);
  void Clear();

  uint32_t GetInput(uint32_t channel) const;
  uint32_t GetStripCount() const;
  uint32_t GetEnabledInputCount() const { return static_cast<uint32_t>(fEnabledStrips.size()); }
  uint32_t GetEnabledStrip(uint32_t k) const;
  uint32_t GetEnabledInput(uint32_t k) const;
  uint32_t GetEnabledInputChannel(uint32_t k) const;
  uint32_t FindEnabledStrip(uint32_t strip) const;
  uint32_t FindEnabledInput(uint32_t channel) const;
  uint32_t GetInputEnabledStrip(uint32_t channel) const;
  uint32_t GetEnabledInputStrip(uint32_t k) const;
  uint32_t GetStripFirstInput(uint32_t strip) const;
  std::vector<uint32_t> GetStripInputs(uint32_t strip) const;
  std::vector<uint32_t> GetEnabledStripInputs(uint32_t k) const;
  uint32_t GetStripInputCount(uint32_t strip) const;
  uint32_t GetEnabledStripInputCount(uint32_t k) const;
  bool IsStripStereo(uint32_t strip) const;
  bool IsEnabledStripStereo(uint32_t k) const;
  bool IsInputStereo(uint32_t channel) const;
  bool IsEnabledInputStereo(uint32_t k) const;
  uint32_t GetPartnerInput(uint32_t strip) const;
  uint32_t GetEnabledStripPartnerInput(uint32_t k) const;
  uint32_t GetPartnerStrip(uint32_t strip) const;
  uint32_t GetPartnerEnabledStrip(uint32_t k) const;
  // The map as diagnostic text, for the debugger's eyes only.
  std::string DumpToDebugger() const;

  // The names the card mixer model calls, on the k-th enabled strip.
  uint32_t GetPartnerChannel(uint32_t k) const { return GetEnabledStripPartnerInput(k); }
  bool IsStereoStrip(uint32_t k) const { return IsEnabledStripStereo(k); }
  void JoinStripPair(uint32_t k) { JoinEnabledStrip(k); }

 private:
  struct Entry {
    uint32_t strip;
    uint8_t flag;
  };
  bool Split(uint32_t strip);
  bool Join(uint32_t strip);

  CoreDeviceClient* fHost;
  std::vector<Entry> fInputs;
  std::vector<std::vector<uint32_t>> fChannelStrips;
  std::vector<uint32_t> fEnabledInputs;
  std::vector<uint32_t> fEnabledStrips;
};

}  // namespace zarn
