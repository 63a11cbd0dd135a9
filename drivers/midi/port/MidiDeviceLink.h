// One bus child of the MIDI port driver: the USB MIDI device behind it,
// its description, the collections made on it, and whether any of them
// has the device port open (the child is busy while one has).
#pragma once

#include "drivers/bus/include/ChildBus.h"
#include "drivers/midi/include/UsbMidi.h"
#include "platform/wdm/ke.h"

class PortCollection;

class MidiDeviceLink final : public ChildContext {
 public:
  MidiDeviceLink(ChildBus* bus, ULONG childId);
  bool Reattach() override;
  void Detach() override;
  ULONG AddRef();
  ULONG Release();

  // Takes the device from the bus (start); false without one.
  bool Attach();
  UsbMidiDevice* Device() const { return fDevice; }
  const UsbMidiDeviceInfo& Info() const { return fInfo; }
  void MarkBusy();
  void MarkIdle();
  void Register(PortCollection* collection);
  void Unregister(PortCollection* collection);
  ULONG CollectionCount() const { return fCount; }

 private:
  ~MidiDeviceLink();
  void Lock();
  void Unlock();

  volatile LONG fReferences = 1;
  ChildBus* fBus;
  ULONG fChildId;
  UsbMidiDevice* fDevice = nullptr;
  UsbMidiDeviceInfo fInfo{};
  PortCollection* fCollections[2] = {};
  ULONG fCount = 0;
  ULONG fOpen = 0;
  KMUTEX fMutex;
};
