// Pedal A or B of model 3: its own copy of the interface's last pedal
// message and curve table, edited in place and sent back whole.
#pragma once

#include "midiconsole/model/PedalProvider.h"
#include "midiconsole/model/SetupMessages.h"

class MIDIMediatorAV;
class PedalListAV;

class PedalAV : public PedalMCVAVProvider {
 public:
  static constexpr size_t kBufferSize = 46;

  PedalAV(MIDIMediatorAV* engine, PedalListAV* list, uint8_t key);
  ~PedalAV() override;

  uint8_t GetPedalKey() override { return fKey; }
  int GetPolarity() override { return fBuffer[6] & 0x20 ? 2 : 1; }
  void SetPolarity(uint8_t polarity) override;
  int GetPedalMode() override;
  void SetPedalMode(int mode) override;
  void GetClickSettings(uint8_t out[6]) override;
  void SetClickSettings(const uint8_t in[6]) override;
  void SendPedal() override;
  void GetValueBytes(uint8_t out[5]) override;
  void SetValueBytes(const uint8_t in[3]) override;
  void GetShortMessage(uint8_t out[3]) override;
  void SetShortMessage(const uint8_t in[3]) override;
  void GetSysExMessage(uint8_t out[30]) override;
  void SetSysExMessage(const uint8_t* in) override;
  void GetCurve(uint8_t out[128]) override;
  void SetCurve(const uint8_t in[128]) override;

  // A received pedal message (the list checked that it fits); answers
  // whether any byte changed.
  bool Take(const uint8_t* bytes, size_t length);
  void TakeCurve(const PedalCurveTableMsg& table) { fCurve.UpdateFrom(table); }
  size_t Length() const { return fLength; }
  const uint8_t* Bytes() const { return fBuffer; }
  // Set once the pages were told of this pedal.
  bool fAnnounced = false;

 private:
  void Changed();

  MIDIMediatorAV* fEngine;
  PedalListAV* fList;
  uint8_t fKey;
  PedalCurveTableMsg fCurve;
  uint8_t fBuffer[kBufferSize] = {};
  uint8_t fLength = 0;
  uint8_t fLastMode = 5;
};
