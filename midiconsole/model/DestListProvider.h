// What the pages see of an interface's output cables: channelizing and the
// channel and system message mutes per cable.
#pragma once

#include <cstdint>

#include "midiconsole/model/Provider.h"
#include "midiconsole/model/WithReferenceCount.h"

class DestListProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void ChannelizeChanged() = 0;
    virtual void ChannelMutesChanged() = 0;
    virtual void SystemMutesChanged() = 0;
  };

  virtual uint32_t GetOutputCount() = 0;
  // Cables and channels outside 0 to 15 read 0 and are not written.
  virtual uint8_t GetChannelize(uint8_t cable, uint8_t channel) = 0;
  virtual void SetChannelize(uint8_t cable, uint8_t channel, uint8_t value) = 0;
  virtual uint8_t GetChannelMute(uint8_t cable, uint8_t channel) = 0;
  virtual void SetChannelMute(uint8_t cable, uint8_t channel, uint8_t value) = 0;
  virtual uint8_t GetSystemMute(uint8_t cable) = 0;
  virtual void SetSystemMute(uint8_t cable, uint8_t value) = 0;
  virtual void SendMutes() = 0;
  virtual void SendChannelize() = 0;
};
