// One open pin of a MIDI port: its state, its received bytes, and its
// writes handed to the collection.
#pragma once

#include "drivers/midi/port/MidiByteQueue.h"
#include "platform/ks/portcls.h"

class MidiMiniport;
class PortCollection;

class MidiStream final : public IMiniportMidiStream, public CUnknown {
 public:
  MidiStream() : CUnknown(nullptr) {}
  ~MidiStream() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS Init(MidiMiniport* miniport, bool capture, PortCollection* collection, ULONG port,
                PSERVICEGROUP* serviceGroup);
  NTSTATUS SetFormat(PKSDATAFORMAT) override { return STATUS_SUCCESS; }
  NTSTATUS SetState(KSSTATE state) override;
  NTSTATUS Read(PVOID buffer, ULONG length, PULONG bytesRead) override;
  NTSTATUS Write(PVOID buffer, ULONG length, PULONG bytesWritten) override;
  // Input from the collection, at dispatch level.
  void DeliverInput(const UCHAR* bytes, ULONG count);
  bool Capture() const { return fCapture; }
  ULONG PortNumber() const { return fPortNumber; }
  ULONG InputDropped() { return fInput.Dropped(); }

 private:
  volatile LONG fState = KSSTATE_STOP;
  bool fCapture = false;
  bool fRegistered = false;
  ULONG fPortNumber = 0;
  PSERVICEGROUP fGroup = nullptr;
  MidiMiniport* fMiniport = nullptr;
  PortCollection* fCollection = nullptr;
  MidiByteQueue fInput;
};
