#include "midiconsole/model/PedalListAV.h"

#include <cstdio>

#include "midiconsole/model/PedalAV.h"
#include "midiconsole/model/PedalType2AV.h"
#include "midiconsole/model/ProviderMessenger.h"

PedalListAV::PedalListAV(MIDIMediatorAV* engine) : fEngine(engine) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

PedalListAV::~PedalListAV() {
  for (auto it = fPedals.rbegin(); it != fPedals.rend(); ++it) (*it)->Release();
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

void PedalListAV::Tell(void (PedalListProvider::Listener::*method)(PedalProvider*), PedalProvider* pedal) {
  Message1<PedalListProvider::Listener, PedalProvider*, PedalProvider*> messenger(method, pedal);
  NotifyDependents(messenger);
}

PedalProvider* PedalListAV::Find(uint8_t key) {
  for (PedalProvider* pedal : fPedals)
    if (pedal->GetPedalKey() == key) return pedal;
  return nullptr;
}

void PedalListAV::UpdatePedalMsg(const uint8_t* bytes, unsigned long length) {
  std::printf("UpdatePedalMsg\n");
  if (length < 8 || (bytes[6] & 0x08)) return;
  // The pedal keeps 46 bytes: a longer message is dropped, not cut.
  if (length > PedalAV::kBufferSize) {
    std::printf("Pedal message of %lu bytes dropped\n", length);
    return;
  }
  const uint8_t key = static_cast<uint8_t>((bytes[6] & 0x10) | 1);
  if (auto* pedal = static_cast<PedalAV*>(Find(key))) {
    const bool changed = pedal->Take(bytes, length);
    if (!pedal->fAnnounced) {
      pedal->fAnnounced = true;
      Tell(&PedalListProvider::Listener::PedalAdded, pedal);
    } else if (changed) {
      Tell(&PedalListProvider::Listener::PedalChanged, pedal);
    }
    return;
  }
  auto* pedal = new PedalAV(fEngine, this, key);
  fPedals.push_back(pedal);
  pedal->Take(bytes, length);
  pedal->fAnnounced = true;
  Tell(&PedalListProvider::Listener::PedalAdded, pedal);
}

void PedalListAV::UpdatePedalCurve(PedalCurveTableMsg* table) {
  std::printf("UpdatePedalCurve\n");
  const uint8_t b = table->Byte(6);
  if (b & 0x08) return;
  const uint8_t key = static_cast<uint8_t>((b & 1) << 4 | 1);
  if (auto* pedal = static_cast<PedalAV*>(Find(key))) {
    pedal->TakeCurve(*table);
    Tell(&PedalListProvider::Listener::PedalCurveChanged, pedal);
    return;
  }
  // A curve ahead of its pedal's message is kept; the pedal is announced
  // when its message arrives.
  auto* pedal = new PedalAV(fEngine, this, key);
  fPedals.push_back(pedal);
  pedal->TakeCurve(*table);
}

void PedalListAV::UpdatePedalType2Msg() {
  std::printf("UpdatePedalType2Msg\n");
  if (auto* pedal = static_cast<PedalType2AV*>(Find(2))) {
    if (pedal->AnyFieldChanged()) Tell(&PedalListProvider::Listener::PedalChanged, pedal);
    return;
  }
  auto* pedal = new PedalType2AV(fEngine, this);
  fPedals.push_back(pedal);
  Tell(&PedalListProvider::Listener::PedalAdded, pedal);
}
