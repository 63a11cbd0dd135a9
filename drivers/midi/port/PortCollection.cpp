#include "drivers/midi/port/PortCollection.h"

#include <cstdio>
#include <cstring>

#include "drivers/midi/port/MidiDeviceLink.h"
#include "drivers/midi/port/MidiMiniport.h"
#include "drivers/midi/port/MidiStream.h"
#include "drivers/midi/port/PortRegistryNames.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/pool.h"

namespace {
constexpr ULONG kTag = 0x6E72615A;  // "Zarn"

ULONG NowMs() { return static_cast<ULONG>(KeQueryInterruptTime() / 10000); }
}  // namespace

PortCollection::PortCollection(MidiDeviceLink* link, ULONG index) : fLink(link), fIndex(index) {
  KeInitializeSpinLock(&fStreamsLock);
  KeInitializeSpinLock(&fPortLock);
  KeInitializeDpc(&fDpc, TimerDpc, this);
  KeInitializeTimerEx(&fTimer, NotificationTimer);
  fLink->AddRef();
  fLink->Register(this);
}

PortCollection::~PortCollection() {
  fLink->Unregister(this);
  StopTimer();
  // A service already queued must not run on a freed collection.
  KeFlushQueuedDpcs();
  ReleaseDevicePort();
  if (fStreams) ExFreePoolWithTag(fStreams, kTag);
  fLink->Release();
}

NTSTATUS PortCollection::QueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown) {
    *object = static_cast<IUnknown*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

ULONG PortCollection::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }

ULONG PortCollection::Release() {
  const LONG left = InterlockedDecrement(&fReferences);
  if (left == 0) {
    fReferences = 1;
    this->~PortCollection();
    ExFreePoolWithTag(this, kTag);
  }
  return static_cast<ULONG>(left);
}

void PortCollection::CreatePorts(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources, const ULONG* ports,
                                 ULONG count) {
  const UsbMidiDeviceInfo& info = fLink->Info();
  MidiTextBuffer instance;
  instance.Set((info.mode & 2) ? u"ZarnUSB64\\ZarnMidi64\\" : u"ZarnPar64\\ZarnMidi64\\");
  // The bus child's own instance, the whole index (the AV's is the number
  // its identity exchange read, above 16 bits): the device-class entries
  // must stand under the instance the port's interfaces name.
  char number[12];
  std::snprintf(number, sizeof(number), "%04x", static_cast<unsigned>(info.index));
  instance.AppendAscii(number);
  for (ULONG k = 0; k < count; ++k) {
    const ULONG p = ports[k];
    PPORT port = nullptr;
    NTSTATUS status = PcNewPort(&port, CLSID_PortMidi);
    MidiMiniport* miniport = nullptr;
    if (NT_SUCCESS(status)) {
      miniport = new (NonPagedPool, ZARN_POOL_TAG("PcCr")) MidiMiniport();
      if (!miniport) status = STATUS_INSUFFICIENT_RESOURCES;
    }
    if (NT_SUCCESS(status)) {
      miniport->NonDelegatingAddRef();
      miniport->SetPortNumber(fIndex, p);
      status = port->Init(device, irp, static_cast<IMiniportMidi*>(miniport), static_cast<IUnknown*>(this),
                          resources);
    }
    MidiTextBuffer *subdevice = nullptr, *friendly = nullptr;
    if (NT_SUCCESS(status)) {
      miniport->GetNames(&subdevice, &friendly);
      MakeNames(p, subdevice, friendly);
      status = PcRegisterSubdevice(device, reinterpret_cast<PCWSTR>(subdevice->text), port);
    }
    if (NT_SUCCESS(status)) status = PortRegistryNames::Write(instance.text, subdevice->text, friendly->text);
    if (miniport) miniport->NonDelegatingRelease();
    if (port) port->Release();
    if (!NT_SUCCESS(status)) {
      fCreation = status;
      return;
    }
  }
}

NTSTATUS PortCollection::AddStream(MidiStream* stream) {
  bool first = false;
  {
    KIRQL irql;
    KeAcquireSpinLock(&fStreamsLock, &irql);
    if (fStreamCount == fStreamCapacity) {
      const ULONG grown = fStreamCapacity ? fStreamCapacity * 2 : 8;
      auto* block = static_cast<MidiStream**>(ExAllocatePoolZero(NonPagedPool, grown * sizeof(MidiStream*), kTag));
      if (!block) {
        KeReleaseSpinLock(&fStreamsLock, irql);
        return STATUS_INSUFFICIENT_RESOURCES;
      }
      if (fStreams) {
        std::memcpy(block, fStreams, fStreamCount * sizeof(MidiStream*));
        ExFreePoolWithTag(fStreams, kTag);
      }
      fStreams = block;
      fStreamCapacity = grown;
    }
    fStreams[fStreamCount++] = stream;
    first = fStreamCount == 1;
    KeReleaseSpinLock(&fStreamsLock, irql);
  }
  if (first) {
    OpenDevicePort();  // without it, output is discarded
    fLink->MarkBusy();
    if (HavePort()) OnOpen();
    Reset();
    StartTimer();
  }
  return STATUS_SUCCESS;
}

void PortCollection::RemoveStream(MidiStream* stream) {
  ReleaseSource(stream);
  bool last = false, found = false;
  {
    KIRQL irql;
    KeAcquireSpinLock(&fStreamsLock, &irql);
    for (ULONG i = 0; i < fStreamCount; ++i)
      if (fStreams[i] == stream) {
        std::memmove(&fStreams[i], &fStreams[i + 1], (fStreamCount - i - 1) * sizeof(MidiStream*));
        --fStreamCount;
        found = true;
        break;
      }
    last = found && fStreamCount == 0;
    KeReleaseSpinLock(&fStreamsLock, irql);
  }
  if (last) {
    DrainOutput(InterlockedExchange(&fWrote, 0) != 0);
    fLink->MarkIdle();
    Close();
  }
}

// The last stream went: what it (and the others before it) already wrote
// and still waits in the queues goes to the device, as fast as the device
// takes it, within a bound, and when the streams wrote since the port
// opened the device port stays until those writes are complete; only then
// do the queues empty. A program's last message (a setting written right
// before it closes the port) is not lost on the way. The drain waits (a
// millisecond at a time) only while the device takes nothing.
void PortCollection::DrainOutput(bool wrote) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL || !HavePort()) return;
  LARGE_INTEGER millisecond;
  millisecond.QuadPart = -10000;
  const ULONGLONG until = KeQueryInterruptTime() + ULONGLONG{kCloseDrainMs} * 10000;
  if (!wrote && !HasPendingOutput()) return;
  while (HasPendingOutput() && KeQueryInterruptTime() < until) {
    // The timer's service pumps only for open streams: the drain pumps
    // here.
    bool progress = false;
    if (InterlockedExchange(&fServing, 1) == 0) {
      const ULONG before = PendingOutputBytes();
      Pump();
      progress = PendingOutputBytes() < before;
      InterlockedExchange(&fServing, 0);
    }
    if (!progress) KeDelayExecutionThread(KernelMode, FALSE, &millisecond);
  }
  // The last writes are on the bus now: the device port is released only
  // once they are complete (its teardown aborts what is still in flight).
  KIRQL irql;
  KeAcquireSpinLock(&fPortLock, &irql);
  UsbMidiPort* port = fPort;
  if (port) port->AddRef();
  KeReleaseSpinLock(&fPortLock, irql);
  if (!port) return;
  UsbMidiPortWrites* writes = nullptr;
  if (NT_SUCCESS(port->QueryInterface(kUsbMidiPortWritesInterfaceId, reinterpret_cast<void**>(&writes))) && writes) {
    const ULONGLONG now = KeQueryInterruptTime();
    writes->WaitForWrites(now < until ? static_cast<ULONG>((until - now) / 10000) + 1 : 1);
    writes->Release();
  }
  port->Release();
}

bool PortCollection::OpenDevicePort() {
  UsbMidiDevice* device = fLink->Device();
  UsbMidiPort* port = nullptr;
  if (!device || !NT_SUCCESS(device->OpenPort(fIndex, this, &port))) port = nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&fPortLock, &irql);
  UsbMidiPort* old = fPort;
  fPort = port;
  KeReleaseSpinLock(&fPortLock, irql);
  if (old) old->Release();
  return port != nullptr;
}

bool PortCollection::Reopen() {
  if (!OpenDevicePort()) return false;
  OnOpen();
  Reset();
  StartTimer();
  return true;
}

void PortCollection::ReleaseDevicePort() {
  KIRQL irql;
  KeAcquireSpinLock(&fPortLock, &irql);
  UsbMidiPort* old = fPort;
  fPort = nullptr;
  KeReleaseSpinLock(&fPortLock, irql);
  if (old) old->Release();
}

void PortCollection::Close() {
  ReleaseDevicePort();
  StopTimer();
  Reset();
}

void PortCollection::StartTimer() {
  LARGE_INTEGER due;
  due.QuadPart = -3333;
  KeSetTimerEx(&fTimer, due, 1, &fDpc);
}

void PortCollection::StopTimer() {
  KeCancelTimer(&fTimer);
  KeRemoveQueueDpc(&fDpc);
}

void PortCollection::TimerDpc(PKDPC, PVOID context, PVOID, PVOID) { static_cast<PortCollection*>(context)->Service(); }

void PortCollection::Service() {
  if (InterlockedExchange(&fServing, 1)) return;
  if (fStreamCount > 0) {
    const ULONG now = NowMs();
    const ULONG elapsed = now - fLastService;
    if (elapsed) fLastService = now;
    const ULONG catchUp = elapsed < 4 ? elapsed : 3;
    bool more = Pump();
    for (ULONG i = 0; more && i < catchUp; ++i) more = Pump();
  }
  InterlockedExchange(&fServing, 0);
}

ULONG PortCollection::Write(MidiStream* stream, ULONG port, const UCHAR* bytes, ULONG count) {
  if (count) InterlockedExchange(&fWrote, 1);
  const ULONG taken = QueueOutput(stream, port, bytes, count);
  if (NowMs() != fLastService) Service();
  return taken;
}

ULONG PortCollection::WriteDevice(const UCHAR* bytes, ULONG count) {
  KIRQL irql;
  KeAcquireSpinLock(&fPortLock, &irql);
  UsbMidiPort* port = fPort;
  if (port) port->AddRef();
  KeReleaseSpinLock(&fPortLock, irql);
  // Without a device port the bytes count as sent, so the queues drain.
  if (!port) return count;
  ULONG taken = count;
  if (!NT_SUCCESS(port->Write(bytes, &taken))) taken = 0;
  port->Release();
  return taken;
}

void PortCollection::OnData(const UCHAR* bytes, ULONG count, const ULONGLONG*) {
  if (fStreamCount > 0) ParseInput(bytes, count);
}

void PortCollection::OnWriteDone() { InterlockedExchange(&fReady, 1); }

void PortCollection::Deliver(ULONG port, const UCHAR* bytes, ULONG count) {
  KIRQL irql;
  KeAcquireSpinLock(&fStreamsLock, &irql);
  for (ULONG i = 0; i < fStreamCount; ++i)
    if (fStreams[i]->Capture() && fStreams[i]->PortNumber() == port) fStreams[i]->DeliverInput(bytes, count);
  KeReleaseSpinLock(&fStreamsLock, irql);
}
