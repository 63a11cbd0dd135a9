// ChannelStripMap: how one side (inputs or outputs) of an interface groups its
// hardware channels into channel strips. A strip is one channel or a stereo
// pair (an even channel and the odd one after it); a strip is shown while at
// least one of its channels exists, which the map asks its core device.
// Used on the UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/Source/Device/ChannelDescriptor.h"
#include "mixer/Source/Device/ModelServicesFwd.h"

class UString;

class ChannelStripMap {
 public:
  // The answer of every lookup that finds nothing.
  static constexpr uint32_t kNone = 0xFFFF;

  // Tells the map whether hardware channel n of a map exists now.
  class CoreDeviceClient {
   public:
    virtual ~CoreDeviceClient() = default;
    virtual bool IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) = 0;
  };

  ChannelStripMap(CoreDeviceClient* client, uint32_t channelCount);
  ~ChannelStripMap();
  ChannelStripMap(const ChannelStripMap&) = delete;
  ChannelStripMap& operator=(const ChannelStripMap&) = delete;

  // Every channel becomes a mono strip of its own; the derived lists are left
  // as they are until the next Refresh.
  void ResetToMono();
  // Rebuilds the existing channels and the shown strips from the client.
  void Refresh();
  // Makes a mono strip and its partner one stereo strip.
  void JoinPair(uint32_t strip);
  // Makes a stereo strip two mono strips.
  void SplitPair(uint32_t strip);

  // First channel of the strip shown at `position` (an index into the shown
  // strips, not a strip number).
  uint32_t FirstChannelOfStrip(uint32_t position) const;
  bool IsStereoStrip(uint32_t channel) const;
  // The second channel of a stereo strip, or the even/odd neighbour of the
  // channel of a mono strip.
  uint32_t PartnerChannel(uint32_t strip) const;
  uint32_t StripOfChannel(uint32_t channel) const;
  uint32_t EnabledChannelPosition(uint32_t channel) const;
  uint32_t StripPosition(uint32_t strip) const;

  uint32_t ChannelCount() const { return fChannelCount; }
  uint32_t StripCount() const { return uint32_t(fChannelsOfStrip.size()); }
  const std::vector<uint32_t>& ChannelsOfStrip(uint32_t strip) const;
  uint32_t EnabledChannelCount() const { return uint32_t(fEnabledChannels.size()); }
  // The existing channel at `position`, kNone past the end.
  uint32_t EnabledChannelAt(uint32_t position) const;
  uint32_t VisibleStripCount() const { return uint32_t(fVisibleStrips.size()); }
  // The strip number shown at `position`, kNone past the end.
  uint32_t VisibleStripAt(uint32_t position) const;

  // Strip display names. `position` counts shown strips of the input or
  // output map of the device's core device. Style: 0 names only, 1 numbers
  // after a default name, 2 numbers always. Prefix: 0 none, 1 long ("Inputs:
  // "), 2 short ("Ins: ").
  static void InputStripName(Device* device, uint32_t position, int style, int prefix,
                             UString& name);
  static void OutputStripName(Device* device, uint32_t position, int style, int prefix,
                              UString& name);
  // The category name of a strip ("Analog Outputs 3-4", "Mic/Guitar Input 1").
  static void StripName(Device* device, uint32_t position, bool output, UString& name);

  // Which connector a hardware channel of an interface type sits on, at the
  // base rates with no optical bank (`side` 0 inputs, 1 outputs); {-1, 0}
  // for a type without a layout.
  static ChannelDescriptor ConnectorOfChannel(int32_t deviceType, int32_t side, uint32_t channel);
  // The connector's long name, and the short names for eight- and
  // four-character fields.
  static UString ConnectorName(int32_t kind);
  static UString ConnectorShortName8(int32_t kind);
  static UString ConnectorShortName4(int32_t kind);

 private:
  uint32_t fChannelCount;
  std::vector<uint32_t> fStripOfChannel;
  std::vector<std::vector<uint32_t>> fChannelsOfStrip;
  std::vector<uint32_t> fEnabledChannels;
  std::vector<uint32_t> fVisibleStrips;
  CoreDeviceClient* fClient;
};
