#include "drivers/midi/usb/UsbMidiPortObject.h"

#include <cstring>

#include "drivers/midi/usb/OutputBudget.h"
#include "drivers/midi/usb/UsbMidiPipe.h"

namespace {
constexpr GUID kUnknownId = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

UsbMidiPortObject::UsbMidiPortObject(UsbMidiDeviceBase* device, ULONG index, MidiPortListener* listener)
    : fDevice(device), fIndex(index), fListener(listener) {
  fDevice->AddRef();
  fDevice->AddConfigurationReference();
}

NTSTATUS UsbMidiPortObject::Create(const UsbMidiPipeParameters& in, const UsbMidiPipeParameters& out) {
  fRegistered = fDevice->RegisterPort(fIndex, this);
  if (!fRegistered) return STATUS_INSUFFICIENT_RESOURCES;
  fRead = new (std::nothrow) UsbMidiPipe(fDevice, in, true, fListener);
  if (!fRead || !NT_SUCCESS(fRead->Create(nullptr))) return STATUS_INSUFFICIENT_RESOURCES;
  if (fDevice->HasBudget()) {
    fBudget = new (std::nothrow) OutputBudget;
    if (!fBudget) return STATUS_INSUFFICIENT_RESOURCES;
  }
  fWrite = new (std::nothrow) UsbMidiPipe(fDevice, out, false, fListener);
  if (!fWrite || !NT_SUCCESS(fWrite->Create(fBudget))) return STATUS_INSUFFICIENT_RESOURCES;
  return STATUS_SUCCESS;
}

UsbMidiPortObject::~UsbMidiPortObject() {
  delete fWrite;
  delete fRead;
  delete fBudget;
  if (fRegistered) fDevice->UnregisterPort(fIndex, this);
  fDevice->ReleaseConfiguration();
  fDevice->Release();
}

NTSTATUS UsbMidiPortObject::QueryInterface(const GUID& id, void** object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (id == kUnknownId || id == kUsbMidiPortInterfaceId) {
    AddRef();
    *object = static_cast<UsbMidiPort*>(this);
    return STATUS_SUCCESS;
  }
  if (id == kUsbMidiPortWritesInterfaceId) {
    AddRef();
    *object = static_cast<UsbMidiPortWrites*>(this);
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

ULONG UsbMidiPortObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }

ULONG UsbMidiPortObject::Release() {
  const LONG n = InterlockedDecrement(&fReferences);
  if (n == 0) {
    fReferences = 1;
    delete this;
  }
  return static_cast<ULONG>(n);
}

NTSTATUS UsbMidiPortObject::GetPortInfo(void* record) {
  if (!record) return STATUS_UNSUCCESSFUL;
  ULONG words[2] = {0, 0};
  switch (fDevice->GetKind()) {
    case 5:
      words[0] = 3;
      words[1] = 0x001400C8;
      break;
    case 1:
      break;
    default:
      words[0] = 2;
      words[1] = 0x001400C8;
      break;
  }
  std::memcpy(record, words, sizeof words);
  return STATUS_SUCCESS;
}

NTSTATUS UsbMidiPortObject::GetTime(ULONGLONG* microseconds) {
  if (!microseconds) return STATUS_INVALID_PARAMETER;
  *microseconds = KeQueryInterruptTime() / 10;
  return STATUS_SUCCESS;
}

NTSTATUS UsbMidiPortObject::Write(const UCHAR* bytes, ULONG* count) {
  if (!count) return STATUS_SUCCESS;
  *count = fWrite ? fWrite->Write(bytes, *count) : 0;
  return STATUS_SUCCESS;
}

void UsbMidiPortObject::WaitForWrites(ULONG milliseconds) {
  if (fWrite && KeGetCurrentIrql() == PASSIVE_LEVEL) fWrite->WaitForWrites(milliseconds);
}

void UsbMidiPortObject::Suspend() {
  if (fRead) fRead->Suspend();
  if (fWrite) fWrite->Suspend();
}

void UsbMidiPortObject::Resume() {
  if (fRead) fRead->Resume();
  if (fWrite) fWrite->Resume();
}

void UsbMidiPortObject::Pause() {
  if (fRead) fRead->SetStop(true);
  if (fWrite) fWrite->SetStop(true);
}

void UsbMidiPortObject::Unpause() {
  if (fRead) fRead->SetStop(false);
  if (fWrite) fWrite->SetStop(false);
}
