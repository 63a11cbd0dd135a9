#include "drivers/midi/usb/UsbMidiDeviceBase.h"

#include <cstring>

#include "drivers/midi/usb/UsbMidiPipe.h"
#include "drivers/midi/usb/UsbMidiPortObject.h"

namespace {

constexpr GUID kUnknownId = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

NTSTATUS GetDescriptor(PDEVICE_OBJECT lower, UCHAR type, UCHAR index, void* buffer, ULONG length, ULONG* got) {
  URB urb{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), type, index, 0, buffer, nullptr, length,
                               nullptr);
  NTSTATUS status = UsbMidiSubmitUrb(lower, &urb);
  if (NT_SUCCESS(status) && urb.UrbHeader.Status != 0) status = STATUS_UNSUCCESSFUL;
  if (got) *got = urb.UrbControlDescriptorRequest.TransferBufferLength;
  return status;
}

}  // namespace

NTSTATUS UsbMidiSubmitUrb(PDEVICE_OBJECT lower, PURB urb) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_INTERNAL_USB_SUBMIT_URB, lower, nullptr, 0, nullptr, 0, TRUE, &done, &io);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = urb;
  NTSTATUS status = IoCallDriver(lower, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = io.Status;
  }
  return status;
}

UsbMidiDescriptors* UsbMidiDescriptors::Read(PDEVICE_OBJECT lower) {
  auto* d = new (std::nothrow) UsbMidiDescriptors;
  if (!d) return nullptr;
  ULONG got = 0;
  USB_CONFIGURATION_DESCRIPTOR head{};
  d->status = GetDescriptor(lower, USB_DEVICE_DESCRIPTOR_TYPE, 0, &d->device, sizeof d->device, &got);
  if (NT_SUCCESS(d->status) && got == sizeof d->device)
    d->status = GetDescriptor(lower, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, &head, sizeof head, &got);
  if (!NT_SUCCESS(d->status) || got != sizeof head || head.wTotalLength < sizeof head) {
    delete d;
    return nullptr;
  }
  d->configuration = static_cast<UCHAR*>(UsbMidiAllocate(head.wTotalLength));
  if (!d->configuration ||
      !NT_SUCCESS(GetDescriptor(lower, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, d->configuration, head.wTotalLength, &got)) ||
      got != head.wTotalLength) {
    delete d;
    return nullptr;
  }
  d->configurationLength = got;
  // The product string: language 0, at most 204 bytes, cut at its length.
  UCHAR text[204] = {};
  if (d->device.iProduct &&
      NT_SUCCESS(GetDescriptor(lower, USB_STRING_DESCRIPTOR_TYPE, d->device.iProduct, text, sizeof text, &got)) &&
      got >= 2) {
    ULONG length = text[0] < got ? text[0] : got;
    for (ULONG i = 2, n = 0; i + 1 < length && n + 1 < sizeof d->product / sizeof d->product[0]; i += 2, ++n)
      d->product[n] = static_cast<WCHAR>(text[i] | text[i + 1] << 8);
  }
  return d;
}

UsbMidiDeviceBase::UsbMidiDeviceBase(UsbMidiHost* host, UsbMidiDescriptors* descriptors)
    : fHost(host), fDescriptors(descriptors) {
  KeInitializeMutex(&fMutex, 0);
  KeInitializeSpinLock(&fPortsLock);
}

UsbMidiDeviceBase::~UsbMidiDeviceBase() {
  if (fConfiguration) UsbMidiFree(fConfiguration);
  delete fDescriptors;
}

NTSTATUS UsbMidiDeviceBase::QueryInterface(const GUID& id, void** object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (id == kUnknownId || id == kUsbMidiDeviceInterfaceId) {
    AddRef();
    *object = static_cast<UsbMidiDevice*>(this);
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

ULONG UsbMidiDeviceBase::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }

ULONG UsbMidiDeviceBase::Release() {
  const LONG n = InterlockedDecrement(&fReferences);
  if (n == 0) {
    fReferences = 1;
    delete this;
  }
  return static_cast<ULONG>(n);
}

NTSTATUS UsbMidiDeviceBase::GetDeviceInfo(UsbMidiDeviceInfo* info) {
  if (!info) return STATUS_UNSUCCESSFUL;
  info->ports = fPorts;
  info->second = fSecond;
  info->third = fThird;
  info->mode = fMode;
  info->kind = fKind;
  info->index = fHost->DeviceIndex();
  info->product = fDescriptors->product;
  return STATUS_SUCCESS;
}

NTSTATUS UsbMidiDeviceBase::Start() {
  const NTSTATUS status = Identify();
  if (NT_SUCCESS(status)) InterlockedExchange(&fStarted, 1);
  return status;
}

void UsbMidiDeviceBase::Stop() { InterlockedExchange(&fStarted, 0); }
void UsbMidiDeviceBase::MarkRemoved() { InterlockedExchange(&fRemoved, 1); }

void UsbMidiDeviceBase::PausePorts() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  for (UsbMidiPortObject* port : fOpen)
    if (port) port->Pause();
  KeReleaseMutex(&fMutex, FALSE);
}

void UsbMidiDeviceBase::ResumePorts() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  for (UsbMidiPortObject* port : fOpen)
    if (port) port->Unpause();
  KeReleaseMutex(&fMutex, FALSE);
}

NTSTATUS UsbMidiDeviceBase::SetPortValues(ULONG, ULONG) { return STATUS_SUCCESS; }

bool UsbMidiDeviceBase::RegisterPort(ULONG index, UsbMidiPortObject* port) {
  KIRQL old;
  KeAcquireSpinLock(&fPortsLock, &old);
  const bool free = index < kMaxPorts && !fOpen[index];
  if (free) fOpen[index] = port;
  KeReleaseSpinLock(&fPortsLock, old);
  return free;
}

void UsbMidiDeviceBase::UnregisterPort(ULONG index, UsbMidiPortObject* port) {
  KIRQL old;
  KeAcquireSpinLock(&fPortsLock, &old);
  if (index < kMaxPorts && fOpen[index] == port) fOpen[index] = nullptr;
  KeReleaseSpinLock(&fPortsLock, old);
}

NTSTATUS UsbMidiDeviceBase::OpenPort(ULONG index, MidiPortListener* listener, UsbMidiPort** out) {
  if (out) *out = nullptr;
  if (!out || !listener) return STATUS_INVALID_PARAMETER;
  if (index >= fPorts) return STATUS_NO_MORE_ENTRIES;
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  AddConfigurationReference();
  NTSTATUS status = STATUS_SUCCESS;
  if (!fConfiguration) status = CreateConfiguration();
  UsbMidiPortObject* port = nullptr;
  if (NT_SUCCESS(status)) {
    KIRQL old;
    KeAcquireSpinLock(&fPortsLock, &old);
    const bool busy = index < kMaxPorts && fOpen[index];
    KeReleaseSpinLock(&fPortsLock, old);
    if (busy) status = STATUS_DEVICE_BUSY;
  }
  UsbMidiPipeParameters in{}, outParameters{};
  if (NT_SUCCESS(status)) status = SelectPipes(index, &in, &outParameters);
  if (NT_SUCCESS(status)) {
    status = CreatePort(index, listener, in, outParameters, &port);
    if (port) {
      port->AddRef();
      *out = port;
      port->Release();
    }
  }
  KeReleaseMutex(&fMutex, FALSE);
  ReleaseConfiguration();
  return status;
}

NTSTATUS UsbMidiDeviceBase::CreatePort(ULONG index, MidiPortListener* listener, const UsbMidiPipeParameters& in,
                                       const UsbMidiPipeParameters& out, UsbMidiPortObject** port) {
  *port = new (std::nothrow) UsbMidiPortObject(this, index, listener);
  if (!*port) return STATUS_INSUFFICIENT_RESOURCES;
  return (*port)->Create(in, out);
}

void UsbMidiDeviceBase::AddConfigurationReference() { InterlockedIncrement(&fConfigurationRefs); }

void UsbMidiDeviceBase::ReleaseConfiguration() {
  if (InterlockedDecrement(&fConfigurationRefs) != 0) return;
  PURB request = static_cast<PURB>(InterlockedExchangePointer(reinterpret_cast<PVOID*>(&fConfiguration), nullptr));
  if (!request) return;
  if (!fRemoved) {
    // Back to the unconfigured state: a selection without a descriptor.
    URB urb{};
    urb.UrbHeader.Length = sizeof(_URB_SELECT_CONFIGURATION);
    urb.UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    UsbMidiSubmitUrb(fHost->LowerDevice(), &urb);
  }
  fInterfaceInfo = nullptr;
  UsbMidiFree(request);
  if (fHoldsRemoveLock) {
    fHoldsRemoveLock = false;
    fHost->ReleaseRemoveLock();
  }
}

NTSTATUS UsbMidiDeviceBase::CreateConfiguration() {
  if (!fInterface) return STATUS_DEVICE_CONFIGURATION_ERROR;
  if (!fHost->AcquireRemoveLock()) return STATUS_DELETE_PENDING;
  auto* config = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(fDescriptors->configuration);
  USBD_INTERFACE_LIST_ENTRY list[3] = {};
  ULONG n = 0;
  if (fInterface->bAlternateSetting != 0)
    if (auto* first = USBD_ParseConfigurationDescriptorEx(config, config, 0, 0, -1, -1, -1))
      list[n++].InterfaceDescriptor = first;
  list[n++].InterfaceDescriptor = fInterface;
  PURB urb = USBD_CreateConfigurationRequestEx(config, list);
  if (!urb) {
    fHost->ReleaseRemoveLock();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // The request goes to our pool so that it is freed like our objects.
  PURB kept = static_cast<PURB>(UsbMidiAllocate(urb->UrbHeader.Length));
  if (!kept) {
    ExFreePool(urb);
    fHost->ReleaseRemoveLock();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  std::memcpy(kept, urb, urb->UrbHeader.Length);
  const size_t chosenOffset = reinterpret_cast<UCHAR*>(list[n - 1].Interface) - reinterpret_cast<UCHAR*>(urb);
  ExFreePool(urb);
  NTSTATUS status = UsbMidiSubmitUrb(fHost->LowerDevice(), kept);
  if (NT_SUCCESS(status) && kept->UrbHeader.Status != 0) status = STATUS_DEVICE_CONFIGURATION_ERROR;
  if (!NT_SUCCESS(status)) {
    UsbMidiFree(kept);
    fHost->ReleaseRemoveLock();
    return status;
  }
  fConfiguration = kept;
  fInterfaceInfo = reinterpret_cast<USBD_INTERFACE_INFORMATION*>(reinterpret_cast<UCHAR*>(kept) + chosenOffset);
  fHoldsRemoveLock = true;
  return STATUS_SUCCESS;
}

const USBD_PIPE_INFORMATION* UsbMidiDeviceBase::FindPipe(ULONG n, USBD_PIPE_TYPE type, bool in) const {
  if (!fInterfaceInfo) return nullptr;
  for (ULONG i = 0; i < fInterfaceInfo->NumberOfPipes; ++i) {
    const USBD_PIPE_INFORMATION& p = fInterfaceInfo->Pipes[i];
    if (p.PipeType == type && USB_ENDPOINT_DIRECTION_IN(p.EndpointAddress) == in && n-- == 0) return &p;
  }
  return nullptr;
}

NTSTATUS UsbMidiDeviceBase::SelectPipes(ULONG, UsbMidiPipeParameters*, UsbMidiPipeParameters*) {
  return STATUS_DEVICE_PROTOCOL_ERROR;
}

void UsbMidiDeviceBase::ChooseInterface(LONG number, LONG alternate, LONG cls, LONG subclass, LONG protocol,
                                        ULONG minEndpoints, ULONG maxEndpoints) {
  auto* config = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(fDescriptors->configuration);
  auto* d = USBD_ParseConfigurationDescriptorEx(config, config, number, alternate, cls, subclass, protocol);
  if (d && d->bNumEndpoints >= minEndpoints && d->bNumEndpoints <= maxEndpoints) fInterface = d;
}

void UsbMidiDeviceBase::RewriteAsOnlyInterface() {
  if (!fInterface) return;
  auto* config = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(fDescriptors->configuration);
  UCHAR alternate = static_cast<UCHAR>(fInterface->bAlternateSetting + 1);
  UCHAR* base = fDescriptors->configuration;
  for (ULONG at = 0; at + 2 <= fDescriptors->configurationLength && base[at] >= 2; at += base[at]) {
    if (base[at + 1] != USB_INTERFACE_DESCRIPTOR_TYPE || at + sizeof(USB_INTERFACE_DESCRIPTOR) > fDescriptors->configurationLength)
      continue;
    auto* d = reinterpret_cast<USB_INTERFACE_DESCRIPTOR*>(base + at);
    if (d == fInterface) continue;
    d->bInterfaceNumber = fInterface->bInterfaceNumber;
    d->bAlternateSetting = alternate++;
  }
  config->bNumInterfaces = 1;
}

void UsbMidiDeviceBase::BuildIsoch(UsbMidiTransfer& t, USBD_PIPE_HANDLE pipe, ULONG packets, ULONG length) {
  auto& x = t.urb->UrbIsochronousTransfer;
  t.urb->UrbHeader.Length = t.urbSize;
  t.urb->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
  x.PipeHandle = pipe;
  x.TransferFlags = 0;
  x.TransferBuffer = t.buffer;
  x.TransferBufferLength = length;
  x.NumberOfPackets = packets;
}
