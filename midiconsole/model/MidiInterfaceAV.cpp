#include "midiconsole/model/MidiInterfaceAV.h"

#include "midiconsole/model/ProviderMessenger.h"

MidiInterfaceAV::MidiInterfaceAV(const InterfaceLocation& location) : fMediator(new MIDIMediatorAV(location)) {
  fMediator->AddDependent(this);
}

MidiInterfaceAV::~MidiInterfaceAV() {
  fMediator->RemoveDependent(this);
  RemoveProvider(fMediator);
  fMediator->Release();
}

InterfaceModelInfo MidiInterfaceAV::GetModelId() const { return fMediator->GetDescription(); }

void MidiInterfaceAV::DataIsCurrent(INTERFACE_MSGS message) {
  Message1<MidiInterfaceProvider::Listener, unsigned long, INTERFACE_MSGS> messenger(
      &MidiInterfaceProvider::Listener::DataIsCurrent, message);
  NotifyDependents(messenger);
}

void MidiInterfaceAV::MemoryRemainingReceived() {
  Message1<MidiInterfaceProvider::Listener, uint16_t, const Field*> messenger(
      &MidiInterfaceProvider::Listener::MemoryRemainingChanged, &fMediator->fMemoryRemaining.GetField(1));
  NotifyDependents(messenger);
}

void MidiInterfaceAV::RemoteControlPanicReceived(RemoteControlPanic* panic) {
  Message1<MidiInterfaceProvider::Listener, bool, bool> messenger(
      &MidiInterfaceProvider::Listener::RemoteControlPanicChanged, panic->Byte(8) != 0);
  NotifyDependents(messenger);
}
