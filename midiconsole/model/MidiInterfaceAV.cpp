#include "midiconsole/model/MidiInterfaceAV.h"

#include <cstdio>

#include "midiconsole/model/BaseSetupAV.h"
#include "midiconsole/model/CStream.h"
#include "midiconsole/model/DestListAV.h"
#include "midiconsole/model/KnobListAV.h"
#include "midiconsole/model/PedalListAV.h"
#include "midiconsole/model/ProviderMessenger.h"
#include "midiconsole/model/SMPTEEngineAV.h"
#include "midiconsole/model/SourceListAV.h"
#include "midiconsole/model/TransportAV.h"

MidiInterfaceAV::MidiInterfaceAV(const InterfaceLocation& location)
    : fMediator(new MIDIMediatorAV(location)),
      fBaseSetups(new BaseSetupAV(fMediator)),
      fDestList(new DestListAV(fMediator)),
      fKnobList(new KnobListAV(fMediator)),
      fPedalList(new PedalListAV(fMediator)),
      fSMPTEEngine(new SMPTEEngineAV(fMediator)),
      fSourceList(new SourceListAV(fMediator)),
      fTransport(new TransportAV(fMediator, fSMPTEEngine)) {
  fMediator->AddDependent(this);
}

MidiInterfaceAV::~MidiInterfaceAV() {
  fTransport->Release();
  fSourceList->Release();
  fSMPTEEngine->Release();
  fPedalList->Release();
  fKnobList->Release();
  fDestList->Release();
  fBaseSetups->Release();
  fMediator->RemoveDependent(this);
  RemoveProvider(fMediator);
  fMediator->Release();
}

InterfaceModelInfo MidiInterfaceAV::GetModelId() const { return fMediator->GetDescription(); }

void MidiInterfaceAV::GetModelName(char* buffer, size_t limit) const {
  GetInterfaceModelName(fMediator->GetDescription().modelId, buffer, limit);
}

void MidiInterfaceAV::GetCableName(uint8_t cable, int isInput, char* buffer, size_t size) const {
  if (!buffer || size <= 12) return;
  std::snprintf(buffer, size, "%s %d", isInput ? "In" : "Out", cable + 1);
}

BaseSetupProvider* MidiInterfaceAV::GetBaseSetupProvider() const { return fBaseSetups; }
DestListProvider* MidiInterfaceAV::GetDestListProvider() const { return fDestList; }
KnobListProvider* MidiInterfaceAV::GetKnobListProvider() const { return fKnobList; }
PedalListProvider* MidiInterfaceAV::GetPedalListProvider() const { return fPedalList; }
SMPTEEngineProvider* MidiInterfaceAV::GetSMPTEEngineProvider() const { return fSMPTEEngine; }
SourceListProvider* MidiInterfaceAV::GetSourceListProvider() const { return fSourceList; }
TransportProvider* MidiInterfaceAV::GetTransportProvider() const { return fTransport; }

uint16_t MidiInterfaceAV::GetMemoryRemaining() const {
  return static_cast<uint16_t>(fMediator->fMemoryRemaining.Byte(7) << 8 | fMediator->fMemoryRemaining.Byte(8));
}

void MidiInterfaceAV::SendPanic(int on) {
  RemoteControlPanic panic;
  panic.SetByte(8, on == 1 ? 1 : 0);
  fMediator->SendMsg(panic);
}

void MidiInterfaceAV::SaveConfiguration(CStream* stream) {
  fSaveStream = stream;
  fMediator->BeginSaveWalk();
}

void MidiInterfaceAV::DataIsCurrent(INTERFACE_MSGS message) {
  if (message == kInterfaceSaveWalkDone || message == kInterfaceSaveWalkFailed) {
    CStream* stream = fSaveStream;
    fSaveStream = nullptr;
    if (!stream) return;
    if (message == kInterfaceSaveWalkDone) {
      fMediator->SaveConfiguration(*stream);
      Message1<MidiInterfaceProvider::Listener, CStream*, CStream*> messenger(
          &MidiInterfaceProvider::Listener::ConfigurationSaved, stream);
      NotifyDependents(messenger);
    } else {
      stream->Discard();
      Message1<MidiInterfaceProvider::Listener, CStream*, CStream*> messenger(
          &MidiInterfaceProvider::Listener::ConfigurationFailed, stream);
      NotifyDependents(messenger);
    }
    return;
  }
  Message1<MidiInterfaceProvider::Listener, unsigned long, INTERFACE_MSGS> messenger(
      &MidiInterfaceProvider::Listener::DataIsCurrent, message);
  NotifyDependents(messenger);
}

void MidiInterfaceAV::MemoryRemainingReceived() {
  std::printf("UpdateMemoryRemaining\n");
  Message1<MidiInterfaceProvider::Listener, uint16_t, uint16_t> messenger(
      &MidiInterfaceProvider::Listener::MemoryRemainingChanged, GetMemoryRemaining());
  NotifyDependents(messenger);
}

void MidiInterfaceAV::RemoteControlPanicReceived(RemoteControlPanic* panic) {
  std::printf("UpdateRemoteControlPanic\n");
  Message1<MidiInterfaceProvider::Listener, bool, bool> messenger(
      &MidiInterfaceProvider::Listener::RemoteControlPanicChanged, panic->Byte(8) != 0);
  NotifyDependents(messenger);
}
