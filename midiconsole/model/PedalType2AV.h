// The single pedal of models 5 and 6. It keeps no copy of its own: it
// reads and writes the pedal message of the engine's current setup record,
// so its settings belong to the current base setup.
#pragma once

#include "midiconsole/model/PedalProvider.h"
#include "midiconsole/model/SetupMessages.h"

class MIDIMediatorAV;
class PedalListAV;

class PedalType2AV : public PedalType2Provider {
 public:
  PedalType2AV(MIDIMediatorAV* engine, PedalListAV* list);
  ~PedalType2AV() override;

  uint8_t GetPedalKey() override { return 2; }
  int GetPolarity() override;
  void SetPolarity(uint8_t polarity) override;
  int GetPedalMode() override;
  void SetPedalMode(int mode) override;
  void GetClickSettings(uint8_t out[6]) override;
  void SetClickSettings(const uint8_t in[6]) override;
  void SendPedal() override;
  int GetPackedValue() override;
  void SetPackedValue(int value) override;
  int GetMessageCount(int list) override;
  bool AddMessage(int list, const uint8_t* bytes, uint8_t count) override;
  int GetMessage(int list, int index, uint8_t* out) override;
  void ClearMessages() override;
  int GetBytesRemaining(int list) override;

  // Whether the last received message changed a field this model shows.
  bool AnyFieldChanged();

 private:
  PedalType2Msg& Msg();
  void Changed();

  MIDIMediatorAV* fEngine;
  PedalListAV* fList;
};
