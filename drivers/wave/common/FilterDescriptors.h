// What every wave miniport describes to the port class: one filter with a
// streaming pin (PCM to or from the program) and a bridge pin (the physical
// channels), the formats the streaming pin offers and their negotiation,
// the allocator framing of WaveRT pins, and the pin-name identifiers with
// their display names.
#pragma once

#include <cstdint>

#include "drivers/wave/common/WaveSession.h"
#include "platform/ks/portcls.h"

namespace wave {

struct FilterDescriptorBlock {
  KSDATARANGE_AUDIO streamRange;
  KSDATARANGE bridgeRange;
  PKSDATARANGE streamRanges[1];
  PKSDATARANGE bridgeRanges[1];
  GUID pinName;
  PCAUTOMATION_TABLE framingTable;
  PCPIN_DESCRIPTOR renderPins[2];
  PCPIN_DESCRIPTOR capturePins[2];
  PCNODE_DESCRIPTOR renderNode;
  PCNODE_DESCRIPTOR captureNode;
  PCCONNECTION_DESCRIPTOR renderConnections[2];
  PCCONNECTION_DESCRIPTOR captureConnections[2];
  PCFILTER_DESCRIPTOR renderFilter;
  PCFILTER_DESCRIPTOR captureFilter;
};

// What a miniport's descriptors depend on.
struct FilterSettings {
  WaveParent parent = WaveParent::Interface;
  bool capture = false;
  bool realTime = false;      // WaveRT: the framing property on every pin, node and filter
  uint32_t firstChannel = 0;  // the pin-name pair is firstChannel / 2
  uint32_t channels = 0;
};

// Builds the block (zeroed non-paged pool) with the streaming range filled;
// null when pool is short.
FilterDescriptorBlock* NewFilterDescriptorBlock(const FilterSettings& settings);
void FreeFilterDescriptorBlock(FilterDescriptorBlock* block);

// The bridge pin's name for the settings' direction and pair.
GUID PinNameGuid(WaveParent parent, bool capture, uint32_t firstChannel);
// "{DFFB6AE6-103B-41d2-B556-0AC015F27359}": upper-case hexadecimal but for
// the fixed "41d2". `text` holds 39 characters with the terminating zero.
void PinNameText(const GUID& guid, char16_t text[39]);
// Creates the volatile MediaCategories key of the pin name with "Name" =
// `friendlyName`. Pairs past the families' end share the default name and
// register nothing.
NTSTATUS RegisterPinName(WaveParent parent, bool capture, uint32_t firstChannel, const char16_t* friendlyName);
// Whether this system shows pin names (from Vista on): the interface wave
// driver asks its OS class (above 3), the card's its major version (above 5).
bool PinNamesShown(WaveParent parent);

// The parent's current rate (interface: 1 when the call reports an error).
uint32_t CurrentRate(WaveParent parent);
// The range of rates the streaming pin offers at the current rate; the
// card's WaveCyclic pins offer the card's whole rate window.
void StreamRateRange(WaveParent parent, bool realTime, ULONG* minimum, ULONG* maximum);

// The streaming pin's answer to a client range (WAVEFORMATEXTENSIBLE or
// DirectSound, by the client range's specifier).
NTSTATUS WaveDataRangeIntersection(const FilterSettings& settings, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                   ULONG outputSize, PVOID resultantFormat, PULONG resultantFormatLength);

// A stream that answers the allocator framing of its pin.
class FramingSource {
 public:
  virtual ULONG FramingBytes() = 0;

 protected:
  ~FramingSource() = default;
};
// The identifier under which a stream hands out its FramingSource.
extern const GUID IID_WaveFramingSource;
// KSPROPERTY_CONNECTION_ALLOCATORFRAMING of a WaveRT pin; the request's
// minor target is the stream.
NTSTATUS FramingPropertyHandler(PCPROPERTY_REQUEST* request);

}  // namespace wave
