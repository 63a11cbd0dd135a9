#include "midiconsole/model/MidiInterfaceDQV.h"

#include "midiconsole/model/DestListDQV.h"
#include "midiconsole/model/ProviderMessenger.h"
#include "midiconsole/model/SMPTEEngineDQV.h"
#include "midiconsole/model/SourceListDQV.h"
#include "midiconsole/model/TransportDQV.h"
#include "midiconsole/model/VideoDQV.h"

MidiInterfaceDQV::MidiInterfaceDQV(const InterfaceLocation& location)
    : fEngine(new MIDIMediatorDQV(location)),
      fDestList(new DestListDQV(fEngine)),
      fSMPTEEngine(new SMPTEEngineDQV(fEngine)),
      fSourceList(new SourceListDQV(fEngine)),
      fTransport(new TransportDQV(fEngine, fSMPTEEngine)),
      fVideo(new VideoDQV(fEngine)) {
  fEngine->AddDependent(this);
}

MidiInterfaceDQV::~MidiInterfaceDQV() {
  fVideo->Release();
  fTransport->Release();
  fSourceList->Release();
  fSMPTEEngine->Release();
  fDestList->Release();
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

void MidiInterfaceDQV::GetModelName(char* buffer, size_t limit) const {
  GetInterfaceModelName(fEngine->GetDescription().modelId, buffer, limit);
}

DestListProvider* MidiInterfaceDQV::GetDestListProvider() const { return fDestList; }
SMPTEEngineProvider* MidiInterfaceDQV::GetSMPTEEngineProvider() const { return fSMPTEEngine; }
SourceListProvider* MidiInterfaceDQV::GetSourceListProvider() const { return fSourceList; }
TransportProvider* MidiInterfaceDQV::GetTransportProvider() const { return fTransport; }
VideoProvider* MidiInterfaceDQV::GetVideoProvider() const { return fVideo; }

void MidiInterfaceDQV::ResetToFactorySettings() { fEngine->SendToBox({0x02, 0x20, MIDIMediatorDQV::kResetCode}); }

void MidiInterfaceDQV::SaveConfiguration(CStream* stream) {
  fEngine->SaveConfiguration(*stream);
  Message1<MidiInterfaceProvider::Listener, CStream*, CStream*> messenger(
      &MidiInterfaceProvider::Listener::ConfigurationSaved, stream);
  NotifyDependents(messenger);
}

void MidiInterfaceDQV::DataIsCurrent(INTERFACE_MSGS message) {
  if (message == kInterfaceSaveWalkDone) return;
  Message1<MidiInterfaceProvider::Listener, unsigned long, INTERFACE_MSGS> messenger(
      &MidiInterfaceProvider::Listener::DataIsCurrent, message);
  NotifyDependents(messenger);
}
