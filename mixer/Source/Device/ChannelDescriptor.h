// Which physical connector a hardware channel of an interface model sits on,
// and its number there, for the current sample rate and optical-bank modes.
// The core devices name channels from it ("Analog 1", "ADAT A 3") and decide
// which channels exist. Pure functions: no state, no hardware access.
#pragma once

#include <cstdint>

class UString;

enum ConnectorKind : int32_t {
  kConnectorInvalid = -1,
  kConnectorMic = 0,
  kConnectorGuitar = 1,
  kConnectorMicGuitar = 2,
  kConnectorMicInst = 3,
  kConnectorMicLine = 4,
  kConnectorMainHost = 5,  // the "Main" of the USB family's layouts
  kConnectorMain = 6,      // the "Main" of every other layout
  kConnectorLine = 7,
  kConnectorLineOut = 8,
  kConnectorLineIn = 9,
  kConnectorAnalog = 10,
  kConnectorPhones = 11,
  kConnectorSPDIF = 12,
  kConnectorAESEBU = 13,
  kConnectorTOSLink = 14,
  kConnectorTOSLinkA = 15,
  kConnectorTOSLinkB = 16,
  kConnectorADAT = 17,
  kConnectorADATA = 18,
  kConnectorADATB = 19,
  kConnectorADATC = 20,
  kConnectorTDIF = 21,
  kConnectorSDI = 22,
  kConnectorUSB = 23,
  kConnectorFromHost = 24,
  kConnectorAux = 25,
};

// Mode of an optical bank: off, TOSLink (optical S/PDIF, two channels) or
// ADAT (eight channels at the base rates, four at double, none at quad).
enum OpticalMode : int32_t {
  kOpticalOff = 0,
  kOpticalTOSLink = 1,
  kOpticalADAT = 2,
};

struct ChannelDescriptor {
  int32_t kind;     // a ConnectorKind
  uint32_t number;  // 1-based number of the channel on its connector
  bool operator==(const ChannelDescriptor&) const = default;
};

// The channel does not exist on that model in that state.
constexpr ChannelDescriptor kInvalidChannel{kConnectorInvalid, 0};

// `rateIndex` as SampleRateToIndex gives it (an unknown rate counts as a base
// rate); `output` false for inputs.
ChannelDescriptor DescribeChannel(int32_t deviceType, int32_t rateIndex, int32_t inputBankA,
                                  int32_t inputBankB, int32_t outputBankA,
                                  int32_t outputBankB, uint32_t channel, bool output);

// Long ("TOSLink A"), four-letter ("TOSA") and three-letter ("TSA") names.
UString ConnectorKindName(int32_t kind);
UString ConnectorKindName4(int32_t kind);
UString ConnectorKindName3(int32_t kind);
