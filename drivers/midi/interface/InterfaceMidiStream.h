// The miniport and stream of zfwamidi's MIDI ports: the filter of the MIDI
// port driver with one render stream at a time, writes to the interface
// with their carry, and input kept for the port class to read.
#pragma once

#include "drivers/midi/port/MidiByteQueue.h"
#include "platform/ks/portcls.h"

class InterfaceMidiAdapter;

class InterfaceMidiMiniport final : public IMiniportMidi, public CUnknown {
 public:
  InterfaceMidiMiniport() : CUnknown(nullptr) {}
  ~InterfaceMidiMiniport() override;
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
  void SetPortRecord(ULONG record) { fRecord = record; }
  PPORTMIDI Port() const { return fPort; }

 private:
  PPORTMIDI fPort = nullptr;
  InterfaceMidiAdapter* fAdapter = nullptr;
  ULONG fRecord = 0;
};

class InterfaceMidiStream final : public IMiniportMidiStream, public CUnknown {
 public:
  InterfaceMidiStream() : CUnknown(nullptr) {}
  ~InterfaceMidiStream() override;
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  NTSTATUS Init(InterfaceMidiMiniport* miniport, bool capture, InterfaceMidiAdapter* adapter, ULONG record,
                PSERVICEGROUP* serviceGroup);
  NTSTATUS SetFormat(PKSDATAFORMAT) override { return STATUS_SUCCESS; }
  NTSTATUS SetState(KSSTATE state) override;
  NTSTATUS Read(PVOID buffer, ULONG length, PULONG bytesRead) override;
  NTSTATUS Write(PVOID buffer, ULONG length, PULONG bytesWritten) override;
  void OnMidiIn(const UCHAR* bytes, ULONG count);
  ULONG Carry() const { return fCarry; }

 private:
  volatile LONG fState = KSSTATE_STOP;
  bool fCapture = false;
  bool fRegistered = false;
  ULONG fRecord = 0;
  ULONG fCarry = 0;
  PSERVICEGROUP fGroup = nullptr;
  InterfaceMidiMiniport* fMiniport = nullptr;
  InterfaceMidiAdapter* fAdapter = nullptr;
  MidiByteQueue fInput;
};
