#include "drivers/midi/port/MidiStream.h"

#include "drivers/midi/port/MidiMiniport.h"
#include "drivers/midi/port/PortCollection.h"

MidiStream::~MidiStream() {
  if (fRegistered) fCollection->RemoveStream(this);
  if (fCollection) fCollection->Release();
  if (fGroup) fGroup->Release();
  if (fMiniport) fMiniport->Release();
}

NTSTATUS MidiStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown) {
    *object = static_cast<PUNKNOWN>(static_cast<IMiniportMidiStream*>(this));
  } else if (iid == IID_IMiniportMidiStream) {
    *object = static_cast<IMiniportMidiStream*>(this);
  } else {
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  AddRef();
  return STATUS_SUCCESS;
}

NTSTATUS MidiStream::Init(MidiMiniport* miniport, bool capture, PortCollection* collection, ULONG port,
                          PSERVICEGROUP* serviceGroup) {
  fCapture = capture;
  fPortNumber = port;
  NTSTATUS status = PcNewServiceGroup(&fGroup, nullptr);
  if (!NT_SUCCESS(status)) return status;
  if (serviceGroup) {
    fGroup->AddRef();
    *serviceGroup = fGroup;
  }
  if (!collection) return STATUS_INVALID_PARAMETER;
  fCollection = collection;
  fCollection->AddRef();
  fMiniport = miniport;
  fMiniport->AddRef();
  status = fCollection->AddStream(this);
  if (NT_SUCCESS(status)) fRegistered = true;
  return status;
}

NTSTATUS MidiStream::SetState(KSSTATE state) {
  const LONG old = InterlockedExchange(&fState, state);
  // Leaving run in the middle of a message must not hold the other
  // streams' bytes back.
  if (old == KSSTATE_RUN && state != KSSTATE_RUN && !fCapture) fCollection->ReleaseSource(this);
  return STATUS_SUCCESS;
}

NTSTATUS MidiStream::Read(PVOID buffer, ULONG length, PULONG bytesRead) {
  if (!bytesRead) return STATUS_INVALID_PARAMETER;
  *bytesRead = 0;
  if (fState != KSSTATE_RUN) return STATUS_SUCCESS;
  const ULONG n = fInput.Peek(static_cast<UCHAR*>(buffer), length);
  fInput.Remove(n);
  *bytesRead = n;
  if (n && !fInput.IsEmpty()) fMiniport->Port()->Notify(fGroup);
  return STATUS_SUCCESS;
}

NTSTATUS MidiStream::Write(PVOID buffer, ULONG length, PULONG bytesWritten) {
  if (!bytesWritten) return STATUS_INVALID_PARAMETER;
  *bytesWritten = length;
  if (fState != KSSTATE_RUN || length == 0) return STATUS_SUCCESS;  // discarded
  // A full queue takes fewer bytes; the port offers the rest again.
  *bytesWritten = fCollection->Write(this, fPortNumber, static_cast<const UCHAR*>(buffer), length);
  return STATUS_SUCCESS;
}

void MidiStream::DeliverInput(const UCHAR* bytes, ULONG count) {
  if (fState != KSSTATE_RUN) return;
  fInput.AppendRaw(bytes, count);
  fMiniport->Port()->Notify(fGroup);
}
