// Which endpoints the interface wave driver (ZFWAWave) presents, and their
// names: the system's OS class, the grouping of each direction's channels
// by WAVE_FLAGS, and for every endpoint its first channel, offset in its
// group, channel count, kind (WaveRT or WaveCyclic), friendly name and
// subdevice name. The adapter creates one port-class subdevice per
// endpoint the plan hands it, render endpoints before capture ones.
//
// Every question goes to the interface driver through a dispatcher (the
// kernel API client), so the plan sees what the driver's clients see.
#pragma once

#include <cstdint>

#include "drivers/wave/client/KernelClient.h"
#include "platform/wdm/wdm.h"

namespace wave {

// WAVE_FLAGS bits.
constexpr uint32_t kWaveFlagPairs = 2;
constexpr uint32_t kWaveFlagWaveRT = 4;
constexpr uint32_t kWaveFlagMono = 8;

// The OS class of a system version: 1 for 5.1, 2 with service pack 2 (and
// for 5.2), 3 with service pack 3; for 6.0 and later 5 when the minor
// version is above 1 or it is 6.1 on a workstation, else 4; 0 otherwise.
uint32_t OsClassOf(uint32_t major, uint32_t minor, uint32_t servicePackMajor, uint8_t productType);
// This system's, asked once (RtlGetVersion) and kept.
uint32_t WaveOsClass();
// Forgets the kept class (a test changes the system version).
void ForgetWaveOsClass();

// A bounded wide text of 512 characters: appends that do not fit are cut.
class BoundedName {
 public:
  static constexpr uint32_t kChars = 512;
  void Clear() { fLength = 0, fText[0] = 0; }
  void Append(const char16_t* text);
  void AppendAscii(const char* text);
  void AppendDecimal(uint32_t value);
  void AppendHex8(uint32_t value);
  void Replace(char16_t from, char16_t to);
  const char16_t* Text() const { return fText; }
  uint32_t Length() const { return fLength; }

 private:
  char16_t fText[kChars + 1] = {};
  uint32_t fLength = 0;
};

struct EndpointSpec {
  bool capture;
  bool waveRT;
  // First channel index of the direction (over all attached interfaces),
  // offset inside its group, and the endpoint's channel count.
  uint32_t first;
  uint32_t offset;
  uint32_t channels;
  // The endpoint number in the subdevice name.
  uint32_t number;
  BoundedName friendlyName;
  BoundedName subdeviceName;
};

class EndpointPlan {
 public:
  // Creates one endpoint; a failure ends the plan with its status.
  using CreateEndpoint = NTSTATUS (*)(void* context, const EndpointSpec& endpoint);
  // Channels read from a name buffer of this size (with the terminator).
  static constexpr uint32_t kChannelNameChars = 64;

  // `waveFlags` as the interface driver gives them (GetWaveFlags).
  EndpointPlan(KernelDispatchFunction dispatch, uint32_t waveFlags, uint32_t osClass);

  // 1 (mono), 2 (pairs) or 96 (one endpoint per channel group).
  uint32_t ChannelsPerEndpoint() const { return fPerEndpoint; }
  bool UsesWaveRT() const { return fWaveRT; }
  // The output endpoints, then the input ones; the first failing creation
  // ends the walk and its status is answered.
  NTSTATUS Walk(CreateEndpoint create, void* context);
  // One direction's endpoints.
  NTSTATUS WalkDirection(bool capture, CreateEndpoint create, void* context);
  // The group size of channel `index` of a direction (0 past the count).
  uint32_t GroupSize(bool capture, uint32_t index, uint32_t count);

 private:
  uint32_t ChannelCode(bool capture, uint32_t index);
  void ChannelName(bool capture, uint32_t code, char16_t* text);
  NTSTATUS Emit(bool capture, uint32_t first, uint32_t offset, uint32_t channels, const char16_t* channelName,
                uint32_t code, CreateEndpoint create, void* context);

  KernelDispatchFunction fDispatch;
  uint32_t fOsClass;
  uint32_t fPerEndpoint;
  bool fWaveRT;
  StatusBlock fStatus = {};
  EndpointSpec fSpec = {};
};

}  // namespace wave
