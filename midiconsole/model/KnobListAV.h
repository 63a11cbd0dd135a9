// Model 3's knobs in the order the interface first reported them.
#pragma once

#include <vector>

#include "midiconsole/model/KnobAV.h"
#include "midiconsole/model/KnobListProvider.h"
#include "midiconsole/model/MIDIMediatorAV.h"

class KnobListAV : public MIDIMediatorAV::KnobMsgListener, public KnobListProvider {
 public:
  explicit KnobListAV(MIDIMediatorAV* engine);
  ~KnobListAV() override;

  KnobProvider* GetKnob(size_t index) override;
  size_t GetKnobCount() override { return fKnobs.size(); }

  void KnobMsgReceived(const uint8_t* bytes, unsigned long length) override;
  void UpdateKnobMsg(const uint8_t* bytes, unsigned long length);
  void TellKnobChanged(KnobAV* knob);

 private:
  MIDIMediatorAV* fEngine;
  std::vector<KnobAV*> fKnobs;
};
