#include "drivers/midi/port/MidiDeviceLink.h"

#include "drivers/midi/port/PortCollection.h"
#include "platform/wdm/pool.h"

namespace {
constexpr ULONG kTag = 0x6E72615A;  // "Zarn"
}

MidiDeviceLink::MidiDeviceLink(ChildBus* bus, ULONG childId) : fBus(bus), fChildId(childId) {
  KeInitializeMutex(&fMutex, 0);
}

MidiDeviceLink::~MidiDeviceLink() {
  // The bus must not call a link that is gone.
  fBus->SetChildContext(fChildId, nullptr);
  if (fDevice) fDevice->Release();
}

ULONG MidiDeviceLink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }

ULONG MidiDeviceLink::Release() {
  const LONG left = InterlockedDecrement(&fReferences);
  if (left == 0) {
    fReferences = 1;
    this->~MidiDeviceLink();
    ExFreePoolWithTag(this, kTag);
  }
  return static_cast<ULONG>(left);
}

void MidiDeviceLink::Lock() { KeWaitForMutexObject(&fMutex, Executive, KernelMode, FALSE, nullptr); }
void MidiDeviceLink::Unlock() { KeReleaseMutex(&fMutex, FALSE); }

bool MidiDeviceLink::Attach() {
  Lock();
  fDevice = static_cast<UsbMidiDevice*>(fBus->SetChildContext(fChildId, this));
  if (fDevice) fDevice->GetDeviceInfo(&fInfo);
  const bool attached = fDevice != nullptr;
  Unlock();
  return attached;
}

bool MidiDeviceLink::Reattach() {
  Lock();
  bool ok = false;
  if (!fDevice) {
    auto* device = static_cast<UsbMidiDevice*>(fBus->SetChildContext(fChildId, this));
    UsbMidiDeviceInfo info{};
    if (device && NT_SUCCESS(device->GetDeviceInfo(&info)) && info.ports == fInfo.ports &&
        info.second == fInfo.second && info.third == fInfo.third && info.mode == fInfo.mode &&
        info.kind == fInfo.kind && info.index == fInfo.index) {
      fDevice = device;
      fInfo = info;
      ok = true;
      for (ULONG i = 0; i < fCount && ok; ++i) ok = fCollections[i]->Reopen();
    } else if (device) {
      device->Release();
    }
  }
  Unlock();
  return ok;
}

void MidiDeviceLink::Detach() {
  Lock();
  for (ULONG i = 0; i < fCount; ++i) fCollections[i]->Close();
  UsbMidiDevice* device = fDevice;
  fDevice = nullptr;
  Unlock();
  if (device) device->Release();
}

void MidiDeviceLink::MarkBusy() {
  Lock();
  if (++fOpen == 1) fBus->SetChildIdle(fChildId, false);
  Unlock();
}

void MidiDeviceLink::MarkIdle() {
  Lock();
  if (fOpen > 0 && --fOpen == 0) fBus->SetChildIdle(fChildId, true);
  Unlock();
}

void MidiDeviceLink::Register(PortCollection* collection) {
  Lock();
  bool present = false;
  for (ULONG i = 0; i < fCount; ++i) present = present || fCollections[i] == collection;
  if (!present && fCount < 2) fCollections[fCount++] = collection;
  Unlock();
}

void MidiDeviceLink::Unregister(PortCollection* collection) {
  Lock();
  for (ULONG i = 0; i < fCount; ++i)
    if (fCollections[i] == collection) {
      fCollections[i] = fCollections[fCount - 1];
      fCollections[--fCount] = nullptr;
      break;
    }
  Unlock();
}
