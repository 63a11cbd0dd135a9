// The output cables of a multiport interface: channelizing and the mutes
// of the current setup, filled from the bulk dump and sent when modified.
#pragma once

#include "midiconsole/model/DestListProvider.h"
#include "midiconsole/model/MIDIMediatorAV.h"

class DestListAV : public DestListProvider, public MIDIMediatorAV::BulkDumpListener {
 public:
  explicit DestListAV(MIDIMediatorAV* engine);
  ~DestListAV() override;

  uint32_t GetOutputCount() override;
  uint8_t GetChannelize(uint8_t cable, uint8_t channel) override;
  void SetChannelize(uint8_t cable, uint8_t channel, uint8_t value) override;
  uint8_t GetChannelMute(uint8_t cable, uint8_t channel) override;
  void SetChannelMute(uint8_t cable, uint8_t channel, uint8_t value) override;
  uint8_t GetSystemMute(uint8_t cable) override;
  void SetSystemMute(uint8_t cable, uint8_t value) override;
  void SendMutes() override;
  void SendChannelize() override;

  void BulkDumpReceived(BulkDump* dump) override;

 private:
  void Tell(void (DestListProvider::Listener::*method)());

  MIDIMediatorAV* fEngine;
};
