// What the routing, mapping and muting pages see of an interface's MIDI
// sources: input channelizing and mutes per cable, and the routing matrix
// of sources to destinations.
#pragma once

#include <cstdint>

#include "midiconsole/model/Provider.h"
#include "midiconsole/model/WithReferenceCount.h"

// Sources and destinations as the routing page numbers them: 0-15 the
// MIDI cables, then these.
enum RoutingEnd : uint8_t {
  kRouteComputer = 16,
  kRouteADAT = 17,
  kRouteMTC = 18,
  kRouteMMC = 19,
  kRoutePedal = 20,  // a source only
};

class SourceListProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void InputChannelizeChanged() = 0;
    virtual void InputChannelMutesChanged() = 0;
    virtual void InputSystemMutesChanged() = 0;
    virtual void RoutingsChanged() = 0;
  };

  virtual uint32_t GetCableCount() = 0;
  // Cables and channels outside 0 to 15 read 0 and are not written.
  virtual uint8_t GetInputChannelize(uint8_t cable, uint8_t channel) = 0;
  virtual void SetInputChannelize(uint8_t cable, uint8_t channel, uint8_t value) = 0;
  virtual uint8_t GetInputChannelMute(uint8_t cable, uint8_t channel) = 0;
  virtual void SetInputChannelMute(uint8_t cable, uint8_t channel, uint8_t value) = 0;
  virtual uint8_t GetInputSystemMute(uint8_t cable) = 0;
  virtual void SetInputSystemMute(uint8_t cable, uint8_t value) = 0;
  virtual void SetRoute(uint8_t source, uint8_t destination, bool on) = 0;
  virtual bool IsRouted(uint8_t source, uint8_t destination) = 0;
  virtual void SendRoutings() = 0;
  virtual void SendInputMutes() = 0;
  virtual void SendInputChannelize() = 0;
};

// Where destination d sits in a three-byte destination mask: the byte
// (0 to 2) and the bit; false for a destination no mask holds.
bool DestinationBit(uint8_t destination, uint8_t* byte, uint8_t* bit);
