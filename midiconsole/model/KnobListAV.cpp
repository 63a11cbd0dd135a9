#include "midiconsole/model/KnobListAV.h"

#include <cstdio>

#include "midiconsole/model/ProviderMessenger.h"

KnobListAV::KnobListAV(MIDIMediatorAV* engine) : fEngine(engine) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

KnobListAV::~KnobListAV() {
  for (KnobAV* knob : fKnobs) knob->Release();
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

KnobProvider* KnobListAV::GetKnob(size_t index) { return index < fKnobs.size() ? fKnobs[index] : nullptr; }

void KnobListAV::KnobMsgReceived(const uint8_t* bytes, unsigned long length) { UpdateKnobMsg(bytes, length); }

void KnobListAV::TellKnobChanged(KnobAV* knob) {
  Message1<KnobListProvider::Listener, KnobProvider*, KnobProvider*> messenger(
      &KnobListProvider::Listener::KnobChanged, knob);
  NotifyDependents(messenger);
}

void KnobListAV::UpdateKnobMsg(const uint8_t* bytes, unsigned long length) {
  std::printf("UpdateKnobMsg\n");
  if (length <= 13 || (bytes[6] & 0x08)) return;
  // The knob keeps 46 bytes: a longer message is dropped, not cut.
  if (length > KnobProvider::kBufferSize) {
    std::printf("Knob message of %lu bytes dropped\n", length);
    return;
  }
  const uint8_t number = bytes[6];
  for (KnobAV* knob : fKnobs)
    if (knob->GetKnobId() == number) {
      if (knob->Take(bytes, length)) TellKnobChanged(knob);
      return;
    }
  KnobAV* knob = new KnobAV(fEngine, this, number);
  fKnobs.push_back(knob);
  knob->Take(bytes, length);
  Message1<KnobListProvider::Listener, KnobProvider*, KnobProvider*> messenger(&KnobListProvider::Listener::KnobAdded,
                                                                               knob);
  NotifyDependents(messenger);
}
