#include "drivers/midi/interface/InterfaceMidiAdapter.h"

#include <cstring>
#include <new>

#include "drivers/midi/interface/InterfaceMidiStream.h"
#include "drivers/midi/port/PortRegistryNames.h"
#include "drivers/wave/client/KernelClient.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/ps.h"
#include "platform/wdm/rtl.h"
#include "platform/wdm/zw.h"

namespace {

constexpr ULONG kTag = 0x4E52415A;  // "ZARN"
constexpr ULONG kMaxSubdevices = 8;
constexpr uint32_t kMidiCapability = 3;
constexpr uint32_t kDeviceListEvent = 8;
constexpr uint32_t kNameChars = 64;

enum : uint32_t {
  kOpDeviceHasCapability = 5,
  kOpRegisterClient = 6,
  kOpUnregisterClient = 7,
  kOpStartClientAudio = 8,
  kOpStopClientAudio = 9,
  kOpGetDeviceIdAtIndex = 15,
  kOpDeviceExistsAndReady = 17,
  kOpIsDeviceConnected = 18,
  kOpGetDeviceInfoString = 19,
  kOpEnableMidiPort = 101,
  kOpSetMidiReceiver = 102,
  kOpSendMidiBytes = 103,
};

#pragma pack(push, 1)
struct BlockU {
  uint64_t status;
  uint32_t value;
};
struct BlockD {
  uint64_t status;
  uint64_t device;
};
struct BlockDU {
  uint64_t status;
  uint64_t device;
  uint32_t value;
};
struct BlockUT {
  uint64_t status;
  uint32_t value;
  ClientTarget target;
};
struct BlockBU {
  uint64_t status;
  BufferDescriptor buffer;
  uint32_t index;
};
struct BlockDUB {
  uint64_t status;
  uint64_t device;
  uint32_t kind;
  BufferDescriptor buffer;
};
struct BlockDPU {
  uint64_t status;
  uint64_t device;
  uint64_t bytes;
  uint32_t count;
};
#pragma pack(pop)

ChildBus* gBus = nullptr;
ULONG gChildId = 0;
volatile LONG gTransfer = 1;
char16_t gServicePath[MidiTextBuffer::kChars + 1] = {};

template <typename Block>
uint32_t Call(uint32_t op, Block& block) {
  return ZFWAKernelDispatch(op, &block, sizeof(block));
}

uint32_t CallU(StatusBlock* s, uint32_t op, uint32_t value) {
  BlockU b{BlockAddress(s), value};
  return Call(op, b);
}
uint32_t CallD(StatusBlock* s, uint32_t op, uint64_t device) {
  BlockD b{BlockAddress(s), device};
  return Call(op, b);
}
uint32_t CallDU(StatusBlock* s, uint32_t op, uint64_t device, uint32_t value) {
  BlockDU b{BlockAddress(s), device, value};
  return Call(op, b);
}
uint32_t CallUT(StatusBlock* s, uint32_t op, uint32_t value, KernelTargetCallback callback, void* context) {
  BlockUT b{BlockAddress(s), value,
            {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(callback)), BlockAddress(context), 0}};
  return Call(op, b);
}

// The interface driver's events: the device list changed (bit 3 of the
// code) stops MIDI until the bus reattaches the child.
void OnEvent(uint64_t, uint64_t code, uint64_t, uint64_t) {
  if (code & kDeviceListEvent) InterlockedExchange(&gTransfer, 0);
}

void OnMidi(uint64_t context, uint64_t source, uint64_t packed, uint64_t count) {
  auto* adapter = reinterpret_cast<InterfaceMidiAdapter*>(static_cast<uintptr_t>(context));
  if (adapter) adapter->OnMidiIn(source, static_cast<uint32_t>(packed), static_cast<uint32_t>(count));
}

// The instance path of this device: value "0" of the service's Enum key.
bool InstancePath(MidiTextBuffer* out) {
  MidiTextBuffer path;
  path.Set(gServicePath);
  path.Append(u"\\Enum");
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(path.text));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key = nullptr;
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) return false;
  UNICODE_STRING value;
  RtlInitUnicodeString(&value, reinterpret_cast<PCWSTR>(u"0"));
  alignas(8) uint8_t data[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + 256 + 2] = {};
  ULONG got = 0;
  const NTSTATUS status = ZwQueryValueKey(key, &value, KeyValuePartialInformation, data, sizeof(data) - 2, &got);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return false;
  auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(data);
  if (info->Type != REG_SZ) return false;
  out->Clear();
  const auto* text = reinterpret_cast<const char16_t*>(info->Data);
  for (ULONG i = 0; i < info->DataLength / 2 && text[i] && out->length < MidiTextBuffer::kChars; ++i)
    out->text[out->length++] = text[i];
  out->text[out->length] = 0;
  return true;
}

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  void* block = ExAllocatePoolZero(NonPagedPool, sizeof(InterfaceMidiAdapter), kTag);
  if (!block) return STATUS_INSUFFICIENT_RESOURCES;
  auto* adapter = new (block) InterfaceMidiAdapter();
  adapter->Start(device, irp, resources);
  adapter->Release();
  return STATUS_SUCCESS;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  gBus = nullptr;
  gChildId = 0;
  auto* child = static_cast<ChildDeviceExtension*>(pdo ? pdo->DeviceExtension : nullptr);
  if (child && (child->flags & kChildFlagChildDevice)) {
    gBus = child->bus;
    gChildId = child->id;
  }
  return PcAddAdapterDevice(driver, pdo, StartDevice, kMaxSubdevices, 0);
}

}  // namespace

// The flag is cleared by the parent's notification thread while streams
// read it: read it as the interlocked writes set it.
bool ZfwaMidiTransferEnabled() { return InterlockedOr(&gTransfer, 0) != 0; }

NTSTATUS ZfwaMidiDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  if (!IoIsWdmVersionAvailable(1, 0)) return STATUS_UNSUCCESSFUL;
  const ULONG units = registryPath ? registryPath->Length / 2 : 0;
  ULONG i = 0;
  for (; i < units && i < MidiTextBuffer::kChars; ++i) gServicePath[i] = registryPath->Buffer[i];
  gServicePath[i] = 0;
  InterlockedExchange(&gTransfer, 1);
  ZFWAKernelSetEnabled(true);
  return PcInitializeAdapterDriver(driver, registryPath, AddDevice);
}

void InstallZfwaMidiDriver(platform::wdm::Machine& machine) {
  platform::wdm::InstallLinkedDriver(machine, ZfwaMidiDriverPackage(), ZfwaMidiDriverEntry);
}

InterfaceMidiAdapter::InterfaceMidiAdapter() {
  KeInitializeSpinLock(&fLock);
  KeInitializeTimerEx(&fRetryTimer, NotificationTimer);
  KeInitializeDpc(&fRetryDpc, RetryDpc, this);
}

InterfaceMidiAdapter::~InterfaceMidiAdapter() {
  // No stream is left, so nothing arms the timer again; a queued offer
  // holds a reference, so none is on its way.
  KeCancelTimer(&fRetryTimer);
  KeRemoveQueueDpc(&fRetryDpc);
  KeFlushQueuedDpcs();
  if (fRetryItem) IoFreeWorkItem(fRetryItem);
  if (gBus) gBus->SetChildContext(gChildId, nullptr);
  Detach();
}

NTSTATUS InterfaceMidiAdapter::QueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown) {
    *object = static_cast<IUnknown*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

ULONG InterfaceMidiAdapter::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }

ULONG InterfaceMidiAdapter::Release() {
  const LONG left = InterlockedDecrement(&fReferences);
  if (left == 0) {
    fReferences = 1;
    this->~InterfaceMidiAdapter();
    ExFreePoolWithTag(this, kTag);
  }
  return static_cast<ULONG>(left);
}

ULONG InterfaceMidiAdapter::Enumerate(uint64_t* ids, MidiTextBuffer* names, ULONG room) {
  ULONG n = 0;
  for (uint32_t index = 0; n < room; ++index) {
    uint64_t id = 0;
    BlockBU b{BlockAddress(&fStatus), {BlockAddress(&id), sizeof(id)}, index};
    fStatus.code = 0;
    Call(kOpGetDeviceIdAtIndex, b);
    if (id == 0) break;
    if (!CallDU(&fStatus, kOpDeviceHasCapability, id, kMidiCapability) ||
        !CallD(&fStatus, kOpDeviceExistsAndReady, id) || !CallD(&fStatus, kOpIsDeviceConnected, id))
      continue;
    char16_t name[kNameChars] = {};
    BlockDUB text{BlockAddress(&fStatus), id, 0, {BlockAddress(name), kNameChars}};
    Call(kOpGetDeviceInfoString, text);
    name[kNameChars - 1] = 0;
    ids[n] = id;
    names[n].Set(name);
    ++n;
  }
  return n;
}

NTSTATUS InterfaceMidiAdapter::Start(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  fRetryItem = IoAllocateWorkItem(device);
  if (gBus) gBus->SetChildContext(gChildId, this);
  fClientId = CallUT(&fStatus, kOpRegisterClient, 0, OnEvent, this);
  uint64_t ids[kMaxRecords];
  MidiTextBuffer names[kMaxRecords];
  fCount = Enumerate(ids, names, kMaxRecords);
  for (ULONG i = 0; i < fCount; ++i) {
    fRecords[i].deviceId = ids[i];
    fRecords[i].friendly = names[i];
    fRecords[i].subdevice = names[i];
  }
  MidiTextBuffer instance;
  const bool haveInstance = InstancePath(&instance);
  for (ULONG i = 0; i < fCount; ++i)
    if (!NT_SUCCESS(CreatePort(device, irp, resources, i, haveInstance ? instance.text : nullptr))) break;
  CallUT(&fStatus, kOpSetMidiReceiver, fClientId, OnMidi, this);
  return STATUS_SUCCESS;
}

NTSTATUS InterfaceMidiAdapter::CreatePort(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources, ULONG index,
                                          const char16_t* instance) {
  PPORT port = nullptr;
  NTSTATUS status = PcNewPort(&port, CLSID_PortMidi);
  if (!NT_SUCCESS(status)) return status;
  auto* miniport = new (NonPagedPool, kTag) InterfaceMidiMiniport();
  if (!miniport) {
    port->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  miniport->NonDelegatingAddRef();
  miniport->SetPortRecord(index);
  status = port->Init(device, irp, static_cast<IMiniportMidi*>(miniport), static_cast<IUnknown*>(this), resources);
  InterfaceMidiPortRecord& record = fRecords[index];
  if (NT_SUCCESS(status)) {
    record.subdevice.Replace(u' ', u'_');
    record.subdevice.Append(u"Port");
    record.subdevice.AppendNumber(index);
    status = PcRegisterSubdevice(device, reinterpret_cast<PCWSTR>(record.subdevice.text), port);
  }
  if (NT_SUCCESS(status) && instance)
    status = PortRegistryNames::Write(instance, record.subdevice.text, record.friendly.text);
  miniport->NonDelegatingRelease();
  port->Release();
  return status;
}

void InterfaceMidiAdapter::AddStream(InterfaceMidiStream* stream, ULONG index, bool capture) {
  AddRef();
  InterfaceMidiPortRecord& record = fRecords[index];
  if (++fOpen == 1 && ZfwaMidiTransferEnabled()) {
    CallU(&fStatus, kOpStartClientAudio, fClientId);
    if (gBus) gBus->SetChildIdle(gChildId, false);
  }
  // The port is enabled by its first stream and disabled by its last, so
  // closing one stream leaves the port's other stream working.
  if (++record.opens == 1) CallDU(&fStatus, kOpEnableMidiPort, record.deviceId, 1);
  if (capture) {
    KIRQL irql;
    KeAcquireSpinLock(&fLock, &irql);
    for (InterfaceMidiStream*& r : record.receivers)
      if (!r) {
        r = stream;
        break;
      }
    KeReleaseSpinLock(&fLock, irql);
  }
}

void InterfaceMidiAdapter::RemoveStream(InterfaceMidiStream* stream, ULONG index, bool capture) {
  InterfaceMidiPortRecord& record = fRecords[index];
  if (capture) {
    KIRQL irql;
    KeAcquireSpinLock(&fLock, &irql);
    for (InterfaceMidiStream*& r : record.receivers)
      if (r == stream) r = nullptr;
    KeReleaseSpinLock(&fLock, irql);
  }
  if (!capture) {
    KIRQL irql;
    KeAcquireSpinLock(&fLock, &irql);
    record.renderPort = nullptr;
    record.renderPending = false;
    KeReleaseSpinLock(&fLock, irql);
  }
  if (record.opens > 0 && --record.opens == 0) CallDU(&fStatus, kOpEnableMidiPort, record.deviceId, 0);
  if (fOpen > 0 && --fOpen == 0) {
    if (ZfwaMidiTransferEnabled()) CallU(&fStatus, kOpStopClientAudio, fClientId);
    if (gBus) gBus->SetChildIdle(gChildId, true);
  }
  Release();
}

ULONG InterfaceMidiAdapter::Send(ULONG index, const UCHAR* bytes, ULONG count) {
  if (index >= fCount || count == 0) return count;
  StatusBlock status{};
  BlockDPU b{BlockAddress(&status), fRecords[index].deviceId, BlockAddress(bytes), count};
  return Call(kOpSendMidiBytes, b);
}

void InterfaceMidiAdapter::RenderPending(ULONG index, PPORTMIDI port, bool pending) {
  if (index >= fCount) return;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  fRecords[index].renderPort = port;
  fRecords[index].renderPending = pending;
  KeReleaseSpinLock(&fLock, irql);
  if (pending && fRetryItem && !InterlockedExchange(&fRetryArmed, 1)) {
    LARGE_INTEGER due;
    due.QuadPart = -10000;  // 1 ms, then every millisecond
    KeSetTimerEx(&fRetryTimer, due, 1, &fRetryDpc);
  }
}

bool InterfaceMidiAdapter::AnyRenderPending() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  bool any = false;
  for (ULONG i = 0; i < fCount && !any; ++i) any = fRecords[i].renderPending && fRecords[i].renderPort;
  KeReleaseSpinLock(&fLock, irql);
  return any;
}

void InterfaceMidiAdapter::RetryDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* self = static_cast<InterfaceMidiAdapter*>(context);
  if (!self->AnyRenderPending()) {
    // Disarmed first: a write that leaves bytes after this look arms it
    // again.
    InterlockedExchange(&self->fRetryArmed, 0);
    KeCancelTimer(&self->fRetryTimer);
    if (self->AnyRenderPending() && !InterlockedExchange(&self->fRetryArmed, 1)) {
      LARGE_INTEGER due;
      due.QuadPart = -10000;
      KeSetTimerEx(&self->fRetryTimer, due, 1, &self->fRetryDpc);
    }
    return;
  }
  if (InterlockedExchange(&self->fRetryQueued, 1)) return;  // the last offer is still on its way
  self->AddRef();
  IoQueueWorkItem(self->fRetryItem, RetryWork, DelayedWorkQueue, self);
}

void InterfaceMidiAdapter::RetryWork(PDEVICE_OBJECT, PVOID context) {
  auto* self = static_cast<InterfaceMidiAdapter*>(context);
  InterlockedExchange(&self->fRetryQueued, 0);
  for (ULONG i = 0; i < self->fCount; ++i) {
    PPORTMIDI port = nullptr;
    KIRQL irql;
    KeAcquireSpinLock(&self->fLock, &irql);
    InterfaceMidiPortRecord& record = self->fRecords[i];
    if (record.renderPending && record.renderPort) {
      // The write this offer leads to says again whether bytes remain.
      record.renderPending = false;
      port = record.renderPort;
      port->AddRef();
    }
    KeReleaseSpinLock(&self->fLock, irql);
    if (!port) continue;
    // At passive level the port offers its render bytes at this level.
    port->Notify(nullptr);
    port->Release();
  }
  self->Release();
}

void InterfaceMidiAdapter::OnMidiIn(uint64_t source, uint32_t packed, uint32_t count) {
  if (count == 0 || count > 4) return;
  UCHAR bytes[4];
  for (uint32_t i = 0; i < 4; ++i) bytes[i] = static_cast<UCHAR>(packed >> (8 * i));
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  for (ULONG i = 0; i < fCount; ++i) {
    if (static_cast<uint32_t>(fRecords[i].deviceId) != static_cast<uint32_t>(source)) continue;
    for (InterfaceMidiStream* r : fRecords[i].receivers)
      if (r) r->OnMidiIn(bytes, count);
  }
  KeReleaseSpinLock(&fLock, irql);
}

bool InterfaceMidiAdapter::Reattach() {
  ZFWAKernelSetEnabled(true);
  fClientId = CallUT(&fStatus, kOpRegisterClient, 0, OnEvent, this);
  CallUT(&fStatus, kOpSetMidiReceiver, fClientId, OnMidi, this);
  uint64_t ids[kMaxRecords];
  MidiTextBuffer names[kMaxRecords];
  const ULONG n = Enumerate(ids, names, kMaxRecords);
  for (ULONG k = 0; k < n; ++k) {
    InterfaceMidiPortRecord* match = nullptr;
    for (ULONG i = 0; i < fCount && !match; ++i)
      if (fRecords[i].friendly.length == names[k].length &&
          std::memcmp(fRecords[i].friendly.text, names[k].text, names[k].length * sizeof(char16_t)) == 0)
        match = &fRecords[i];
    if (!match) return false;
    match->deviceId = ids[k];
    if (match->opens > 0) CallDU(&fStatus, kOpEnableMidiPort, match->deviceId, 1);
  }
  if (n != fCount) return false;
  if (fOpen > 0) CallU(&fStatus, kOpStartClientAudio, fClientId);
  InterlockedExchange(&gTransfer, 1);
  return true;
}

void InterfaceMidiAdapter::Detach() {
  InterlockedExchange(&gTransfer, 0);
  if (fClientId) {
    CallU(&fStatus, kOpUnregisterClient, fClientId);
    fClientId = 0;
  }
  ZFWAKernelDestroyClient();
  ZFWAKernelSetEnabled(false);
}
