// The port-class MIDI miniport of one MIDI port of a collection: the
// filter (render-only when the port has no input), its names, and the
// streams it makes.
#pragma once

#include "drivers/midi/port/MidiTextBuffer.h"
#include "platform/ks/portcls.h"

class PortCollection;

class MidiMiniport final : public IMiniportMidi, public CUnknown {
 public:
  MidiMiniport() : CUnknown(nullptr) {}
  ~MidiMiniport() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override;
  NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
    return STATUS_NOT_IMPLEMENTED;
  }
  NTSTATUS Init(PUNKNOWN unknownAdapter, PRESOURCELIST resourceList, PPORTMIDI port,
                PSERVICEGROUP* serviceGroup) override;
  void Service() override {}
  NTSTATUS NewStream(PMINIPORTMIDISTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE poolType, ULONG pin,
                     BOOLEAN capture, PKSDATAFORMAT dataFormat, PSERVICEGROUP* serviceGroup) override;
  void SetPortNumber(ULONG collection, ULONG port);
  void GetNames(MidiTextBuffer** subdevice, MidiTextBuffer** friendly);
  PPORTMIDI Port() const { return fPort; }

 private:
  PPCFILTER_DESCRIPTOR fDescription = nullptr;
  PPORTMIDI fPort = nullptr;
  PortCollection* fCollection = nullptr;
  ULONG fCollectionIndex = 0;
  ULONG fPortNumber = 0;
  MidiTextBuffer fSubdevice;
  MidiTextBuffer fFriendly;
};
