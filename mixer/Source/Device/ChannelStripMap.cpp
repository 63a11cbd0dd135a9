#include "mixer/Source/Device/ChannelStripMap.h"

#include <algorithm>

#include "framework/core/UString.h"

namespace {

// Index of `value` in the ascending list, or kNone.
uint32_t FindSorted(const std::vector<uint32_t>& list, uint32_t value) {
  const auto it = std::lower_bound(list.begin(), list.end(), value);
  if (it == list.end() || *it != value) return ChannelStripMap::kNone;
  return uint32_t(it - list.begin());
}

const std::vector<uint32_t> kNoChannels;

}  // namespace

ChannelStripMap::ChannelStripMap(CoreDeviceClient* client, uint32_t channelCount)
    : fChannelCount(channelCount),
      fStripOfChannel(channelCount),
      fChannelsOfStrip(channelCount),
      fClient(client) {
  ResetToMono();
}

ChannelStripMap::~ChannelStripMap() = default;

void ChannelStripMap::ResetToMono() {
  fStripOfChannel.assign(fChannelCount, 0);
  fChannelsOfStrip.assign(fChannelCount, {});
  for (uint32_t c = 0; c < fChannelCount; ++c) {
    fStripOfChannel[c] = c;
    fChannelsOfStrip[c] = {c};
  }
}

void ChannelStripMap::Refresh() {
  fEnabledChannels.clear();
  fVisibleStrips.clear();
  if (!fClient) return;
  for (uint32_t c = 0; c < fChannelCount; ++c) {
    if (fClient->IsChannelEnabled(this, c)) fEnabledChannels.push_back(c);
  }
  for (uint32_t c : fEnabledChannels) {
    const uint32_t s = fStripOfChannel[c];
    if (fVisibleStrips.empty() || fVisibleStrips.back() != s) fVisibleStrips.push_back(s);
  }
}

void ChannelStripMap::JoinPair(uint32_t strip) {
  if (strip >= fChannelsOfStrip.size() || fChannelsOfStrip[strip].size() != 1) return;
  uint32_t c = fChannelsOfStrip[strip][0];
  if (c & 1) {
    c -= 1;
    strip = fStripOfChannel[c];
  }
  if (c + 1 >= fChannelCount) return;
  fChannelsOfStrip[strip].push_back(c + 1);
  fChannelsOfStrip.erase(fChannelsOfStrip.begin() + strip + 1);
  for (uint32_t k = c + 1; k < fChannelCount; ++k) --fStripOfChannel[k];
  Refresh();
}

void ChannelStripMap::SplitPair(uint32_t strip) {
  if (strip >= fChannelsOfStrip.size() || fChannelsOfStrip[strip].size() != 2) return;
  const uint32_t c = fChannelsOfStrip[strip][0];
  fChannelsOfStrip[strip].pop_back();
  fChannelsOfStrip.insert(fChannelsOfStrip.begin() + strip + 1, std::vector<uint32_t>{c + 1});
  for (uint32_t k = c + 1; k < fChannelCount; ++k) ++fStripOfChannel[k];
  Refresh();
}

uint32_t ChannelStripMap::FirstChannelOfStrip(uint32_t position) const {
  if (position >= fVisibleStrips.size()) return kNone;
  const uint32_t s = fVisibleStrips[position];
  if (s >= fChannelsOfStrip.size() || fChannelsOfStrip[s].empty()) return kNone;
  return fChannelsOfStrip[s][0];
}

bool ChannelStripMap::IsStereoStrip(uint32_t channel) const {
  if (channel >= fChannelCount) return false;
  const uint32_t s = fStripOfChannel[channel];
  return s < fChannelsOfStrip.size() && fChannelsOfStrip[s].size() == 2;
}

uint32_t ChannelStripMap::PartnerChannel(uint32_t strip) const {
  if (strip >= fChannelsOfStrip.size() || fChannelsOfStrip[strip].empty()) return kNone;
  const std::vector<uint32_t>& channels = fChannelsOfStrip[strip];
  if (channels.size() == 2) return channels[1];
  const uint32_t c = channels[0];
  return (c & 1) ? c - 1 : c + 1;
}

uint32_t ChannelStripMap::StripOfChannel(uint32_t channel) const {
  return channel < fChannelCount ? fStripOfChannel[channel] : kNone;
}

uint32_t ChannelStripMap::EnabledChannelPosition(uint32_t channel) const {
  return FindSorted(fEnabledChannels, channel);
}

uint32_t ChannelStripMap::StripPosition(uint32_t strip) const {
  return FindSorted(fVisibleStrips, strip);
}

const std::vector<uint32_t>& ChannelStripMap::ChannelsOfStrip(uint32_t strip) const {
  return strip < fChannelsOfStrip.size() ? fChannelsOfStrip[strip] : kNoChannels;
}

uint32_t ChannelStripMap::EnabledChannelAt(uint32_t position) const {
  return position < fEnabledChannels.size() ? fEnabledChannels[position] : kNone;
}

uint32_t ChannelStripMap::VisibleStripAt(uint32_t position) const {
  return position < fVisibleStrips.size() ? fVisibleStrips[position] : kNone;
}

ChannelDescriptor ChannelStripMap::ConnectorOfChannel(int32_t deviceType, int32_t side, uint32_t channel) {
  return DescribeChannel(deviceType, 0, 0, 0, 0, 0, channel, side != 0);
}

UString ChannelStripMap::ConnectorName(int32_t kind) { return ConnectorKindName(kind); }
UString ChannelStripMap::ConnectorShortName8(int32_t kind) { return ConnectorKindName4(kind); }
UString ChannelStripMap::ConnectorShortName4(int32_t kind) { return ConnectorKindName3(kind); }
