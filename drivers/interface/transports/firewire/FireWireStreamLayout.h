// The channel layout of a unit's two FireWire streams as the engine keeps
// it: the nine words the driver model passes when audio starts (channel
// positions count 16-frame blocks of 32-bit client samples, 64 bytes each),
// then the quadlets per frame of both directions and the driver model.
//
// Reading a received frame (for the model classes whose meter bytes or
// device data ride in it): frame k of a received packet lies at byte
// 16 + k * 4 * receiveQuadlets of the packet (the controller word, the
// isochronous header and the two CIP quadlets come first); its first
// quadlet is the big-endian timestamp and the payload follows. Payload
// byte 0 of a frame carries the device-data kind on the models whose
// receive buffer hands frames to HandleDevicePacket (kinds above 7 are
// device data); the samples start at receiveSampleOffset, three bytes a
// channel, big-endian.
#pragma once

#include <cstdint>

class Driver;

struct StreamFormat {
  uint32_t channelsPerBlock;
  uint32_t receiveSlots;
  uint32_t receiveChannels;
  uint32_t receiveSampleOffset;
  uint32_t firstInputChannel;
  uint32_t transmitSlots;
  uint32_t transmitChannels;
  uint32_t transmitSampleOffset;
  uint32_t firstOutputChannel;
  uint32_t receiveQuadlets;
  uint32_t transmitQuadlets;
  Driver* model;
};

// The layout words as the driver model passes them.
struct ChannelLayoutWords {
  uint32_t words[9];
};
static_assert(sizeof(ChannelLayoutWords) == 36);
