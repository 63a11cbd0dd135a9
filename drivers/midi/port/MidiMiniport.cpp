#include "drivers/midi/port/MidiMiniport.h"

#include <cstdio>

#include "drivers/midi/port/MidiDeviceLink.h"
#include "drivers/midi/port/MidiFilter.h"
#include "drivers/midi/port/MidiStream.h"
#include "drivers/midi/port/PortCollection.h"
#include "drivers/midi/port/PortRegistryNames.h"

namespace {
constexpr ULONG kTag = 0x6E72615A;  // "Zarn"
}

MidiMiniport::~MidiMiniport() {
  if (fPort) fPort->Release();
  if (fCollection) {
    const UsbMidiDeviceInfo& info = fCollection->Link()->Info();
    MidiTextBuffer instance;
    instance.Set((info.mode & 2) ? u"ZarnUSB64\\ZarnMidi64\\" : u"ZarnPar64\\ZarnMidi64\\");
    // The bus child's instance, as PortCollection wrote the entries under.
    char number[12];
    std::snprintf(number, sizeof(number), "%04x", static_cast<unsigned>(info.index));
    instance.AppendAscii(number);
    PortRegistryNames::Remove(instance.text, fSubdevice.text);
    fCollection->Release();
  }
}

NTSTATUS MidiMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown) {
    *object = static_cast<PUNKNOWN>(static_cast<IMiniportMidi*>(this));
  } else if (iid == IID_IMiniport || iid == IID_IMiniportMidi) {
    *object = static_cast<IMiniportMidi*>(this);
  } else {
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  AddRef();
  return STATUS_SUCCESS;
}

void MidiMiniport::SetPortNumber(ULONG collection, ULONG port) {
  fCollectionIndex = collection;
  fPortNumber = port;
  fSubdevice.Set(u"EMPTY");
  fFriendly.Set(u"EMPTY");
}

void MidiMiniport::GetNames(MidiTextBuffer** subdevice, MidiTextBuffer** friendly) {
  *subdevice = &fSubdevice;
  *friendly = &fFriendly;
}

NTSTATUS MidiMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) {
  if (!description) return STATUS_INVALID_PARAMETER;
  *description = fDescription;
  return STATUS_SUCCESS;
}

NTSTATUS MidiMiniport::Init(PUNKNOWN unknownAdapter, PRESOURCELIST, PPORTMIDI port, PSERVICEGROUP*) {
  if (!unknownAdapter || !port) return STATUS_UNSUCCESSFUL;
  // The adapter is always a collection of this driver.
  fCollection = static_cast<PortCollection*>(unknownAdapter);
  fCollection->AddRef();
  fPort = port;
  fPort->AddRef();
  fDescription = MidiFilterDescriptor(fCollection->HasCapture(fPortNumber));
  return STATUS_SUCCESS;
}

NTSTATUS MidiMiniport::NewStream(PMINIPORTMIDISTREAM* stream, PUNKNOWN, POOL_TYPE, ULONG, BOOLEAN capture,
                                 PKSDATAFORMAT, PSERVICEGROUP* serviceGroup) {
  if (!stream || !fCollection) return STATUS_INVALID_PARAMETER;
  *stream = nullptr;
  auto* made = new (NonPagedPool, kTag) MidiStream();
  if (!made) return STATUS_INSUFFICIENT_RESOURCES;
  made->NonDelegatingAddRef();
  const NTSTATUS status = made->Init(this, capture != FALSE, fCollection, fPortNumber, serviceGroup);
  if (!NT_SUCCESS(status)) {
    made->NonDelegatingRelease();
    return status;
  }
  *stream = made;
  return STATUS_SUCCESS;
}
