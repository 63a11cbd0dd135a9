#include "drivers/midi/interface/InterfaceMidiStream.h"

#include "drivers/midi/interface/InterfaceMidiAdapter.h"
#include "drivers/midi/port/MidiFilter.h"
#include "platform/wdm/irql.h"
#include "platform/win32/sync.h"

namespace {
constexpr ULONG kTag = 0x4E52415A;  // "ZARN"
}

InterfaceMidiMiniport::~InterfaceMidiMiniport() {
  if (fPort) fPort->Release();
  if (fAdapter) fAdapter->Release();
}

NTSTATUS InterfaceMidiMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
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

NTSTATUS InterfaceMidiMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) {
  if (!description) return STATUS_INVALID_PARAMETER;
  // One render stream at a time: a second writer would break the carry.
  *description = MidiFilterDescriptor(true, 1);
  return STATUS_SUCCESS;
}

NTSTATUS InterfaceMidiMiniport::Init(PUNKNOWN unknownAdapter, PRESOURCELIST, PPORTMIDI port, PSERVICEGROUP*) {
  if (!unknownAdapter || !port) return STATUS_UNSUCCESSFUL;
  fAdapter = static_cast<InterfaceMidiAdapter*>(unknownAdapter);
  fAdapter->AddRef();
  fPort = port;
  fPort->AddRef();
  return STATUS_SUCCESS;
}

NTSTATUS InterfaceMidiMiniport::NewStream(PMINIPORTMIDISTREAM* stream, PUNKNOWN, POOL_TYPE, ULONG, BOOLEAN capture,
                                          PKSDATAFORMAT, PSERVICEGROUP* serviceGroup) {
  if (!stream || !fAdapter) return STATUS_INVALID_PARAMETER;
  *stream = nullptr;
  if (!ZfwaMidiTransferEnabled()) return STATUS_UNSUCCESSFUL;
  auto* made = new (NonPagedPool, kTag) InterfaceMidiStream();
  if (!made) return STATUS_INSUFFICIENT_RESOURCES;
  made->NonDelegatingAddRef();
  const NTSTATUS status = made->Init(this, capture != FALSE, fAdapter, fRecord, serviceGroup);
  if (!NT_SUCCESS(status)) {
    made->NonDelegatingRelease();
    return status;
  }
  *stream = made;
  return STATUS_SUCCESS;
}

InterfaceMidiStream::~InterfaceMidiStream() {
  if (fRegistered) fAdapter->RemoveStream(this, fRecord, fCapture);
  if (fAdapter) fAdapter->Release();
  if (fGroup) fGroup->Release();
  if (fMiniport) fMiniport->Release();
}

NTSTATUS InterfaceMidiStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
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

NTSTATUS InterfaceMidiStream::Init(InterfaceMidiMiniport* miniport, bool capture, InterfaceMidiAdapter* adapter,
                                   ULONG record, PSERVICEGROUP* serviceGroup) {
  fCapture = capture;
  fRecord = record;
  NTSTATUS status = PcNewServiceGroup(&fGroup, nullptr);
  if (!NT_SUCCESS(status)) return status;
  if (serviceGroup) {
    fGroup->AddRef();
    *serviceGroup = fGroup;
  }
  if (!adapter || !adapter->Record(record)) return STATUS_INVALID_PARAMETER;
  fAdapter = adapter;
  fAdapter->AddRef();
  fMiniport = miniport;
  fMiniport->AddRef();
  fAdapter->AddStream(this, record, capture);
  fRegistered = true;
  return STATUS_SUCCESS;
}

NTSTATUS InterfaceMidiStream::SetState(KSSTATE state) {
  InterlockedExchange(&fState, state);
  return STATUS_SUCCESS;
}

NTSTATUS InterfaceMidiStream::Read(PVOID buffer, ULONG length, PULONG bytesRead) {
  if (!bytesRead) return STATUS_INVALID_PARAMETER;
  *bytesRead = 0;
  if (fState != KSSTATE_RUN || !ZfwaMidiTransferEnabled()) {
    fInput.Clear();
    return STATUS_SUCCESS;
  }
  const ULONG n = fInput.Peek(static_cast<UCHAR*>(buffer), length);
  fInput.Remove(n);
  *bytesRead = n;
  if (n && !fInput.IsEmpty()) fMiniport->Port()->Notify(fGroup);
  return STATUS_SUCCESS;
}

NTSTATUS InterfaceMidiStream::Write(PVOID buffer, ULONG length, PULONG bytesWritten) {
  if (!bytesWritten) return STATUS_INVALID_PARAMETER;
  if (!ZfwaMidiTransferEnabled() || fState != KSSTATE_RUN) {
    *bytesWritten = length;
    fCarry = 0;
    return STATUS_SUCCESS;
  }
  // The interface driver's operations run at passive level only; above
  // it nothing is taken, and the adapter has the port offer the bytes
  // again at passive level.
  if (KeGetCurrentIrql() > PASSIVE_LEVEL) {
    *bytesWritten = 0;
    if (length) fAdapter->RenderPending(fRecord, fMiniport->Port(), true);
    return STATUS_SUCCESS;
  }
  const ULONG carry = fCarry < length ? fCarry : length;
  const ULONG n = fAdapter->Send(fRecord, static_cast<const UCHAR*>(buffer) + carry, length - carry) + carry;
  if (n >= length) {
    fCarry = 0;
    *bytesWritten = length;
  } else {
    // The port class offers the bytes past the written ones again; the
    // first `fCarry` of them went out already.
    fCarry = n % 4;
    *bytesWritten = n - fCarry;
  }
  // The interface takes more as its stream moves on: bytes it left wait in
  // the port until the adapter's next offer.
  fAdapter->RenderPending(fRecord, fMiniport->Port(), n < length);
  return STATUS_SUCCESS;
}

void InterfaceMidiStream::OnMidiIn(const UCHAR* bytes, ULONG count) {
  if (!ZfwaMidiTransferEnabled() || fState != KSSTATE_RUN) return;
  fInput.AppendRaw(bytes, count);
  fMiniport->Port()->Notify(fGroup);
}
