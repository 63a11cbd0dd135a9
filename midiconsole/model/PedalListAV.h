// The pedals of one interface, in the order the interface first reported
// them; the pages register here for every pedal's notifications.
#pragma once

#include <vector>

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/PedalProvider.h"

class PedalListAV : public PedalListProvider,
                    public MIDIMediatorAV::PedalCurveTableListener,
                    public MIDIMediatorAV::PedalMsgListener,
                    public MIDIMediatorAV::PedalType2Listener {
 public:
  explicit PedalListAV(MIDIMediatorAV* engine);
  ~PedalListAV() override;

  PedalProvider* GetPedal(size_t index) override { return index < fPedals.size() ? fPedals[index] : nullptr; }
  int GetPedalCount() override { return static_cast<int>(fPedals.size()); }

  void PedalCurveTableReceived(PedalCurveTableMsg* table) override { UpdatePedalCurve(table); }
  void PedalMsgReceived(const uint8_t* bytes, unsigned long length) override { UpdatePedalMsg(bytes, length); }
  void PedalType2Received() override { UpdatePedalType2Msg(); }
  void UpdatePedalCurve(PedalCurveTableMsg* table);
  void UpdatePedalMsg(const uint8_t* bytes, unsigned long length);
  void UpdatePedalType2Msg();

  void Tell(void (PedalListProvider::Listener::*method)(PedalProvider*), PedalProvider* pedal);

 private:
  PedalProvider* Find(uint8_t key);

  MIDIMediatorAV* fEngine;
  std::vector<PedalProvider*> fPedals;
};
