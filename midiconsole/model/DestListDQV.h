// The synchroniser has no MIDI routing of its own: its output cables are
// counted from the port description and everything else is empty.
#pragma once

#include "midiconsole/model/DestListProvider.h"
#include "midiconsole/model/MIDIMediatorDQV.h"

class DestListDQV : public DestListProvider {
 public:
  explicit DestListDQV(MIDIMediatorDQV* engine) : fEngine(engine) { fEngine->AddReference(); }
  ~DestListDQV() override { fEngine->Release(); }

  uint32_t GetOutputCount() override { return fEngine->GetDescription().outputCables; }
  uint8_t GetChannelize(uint8_t, uint8_t) override { return 0; }
  void SetChannelize(uint8_t, uint8_t, uint8_t) override {}
  uint8_t GetChannelMute(uint8_t, uint8_t) override { return 0; }
  void SetChannelMute(uint8_t, uint8_t, uint8_t) override {}
  uint8_t GetSystemMute(uint8_t) override { return 0; }
  void SetSystemMute(uint8_t, uint8_t) override {}
  void SendMutes() override {}
  void SendChannelize() override {}

 private:
  MIDIMediatorDQV* fEngine;
};
