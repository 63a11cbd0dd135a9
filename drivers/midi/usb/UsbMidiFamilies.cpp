#include "drivers/midi/usb/UsbMidiFamilies.h"

#include <algorithm>
#include <cstring>

#include "drivers/midi/usb/OutputBudget.h"
#include "drivers/midi/usb/UsbMidiPipe.h"

namespace {

constexpr ULONGLONG kNoTime = 0;
constexpr ULONG kRecoveryLimit = 5;

UsbMidiPipeParameters Parameters(const USBD_PIPE_INFORMATION& endpoint, ULONG packets, ULONG size, ULONG transfers,
                                 ULONG latency) {
  return {endpoint, packets, size, transfers, kRecoveryLimit, latency};
}

bool Contains(const WCHAR* text, const char* word) {
  const size_t n = std::strlen(word);
  for (const WCHAR* p = text; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] == static_cast<WCHAR>(word[i])) ++i;
    if (i == n) return true;
  }
  return false;
}

void BuildIsoch(UsbMidiTransfer& t, USBD_PIPE_HANDLE pipe, ULONG packets, ULONG length) {
  auto& x = t.urb->UrbIsochronousTransfer;
  t.urb->UrbHeader.Length = t.urbSize;
  t.urb->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
  x.PipeHandle = pipe;
  x.TransferFlags = 0;
  x.TransferBuffer = t.buffer;
  x.TransferBufferLength = length;
  x.NumberOfPackets = packets;
}

}  // namespace

UsbMidiDeviceBase* MakeUsbMidiDevice(UsbMidiHost* host, UsbMidiDescriptors* descriptors, NTSTATUS* status) {
  UsbMidiDeviceBase* device = nullptr;
  switch (descriptors->device.bDeviceSubClass) {
    case 3:
      device = new (std::nothrow) UsbMidiDeviceMask(host, descriptors);
      break;
    case 1:
      device = new (std::nothrow) UsbMidiDeviceSelect(host, descriptors);
      break;
    case 2:
      device = new (std::nothrow) UsbMidiDeviceSingle(host, descriptors);
      break;
    default:
      delete descriptors;
      *status = STATUS_NO_SUCH_DEVICE;
      return nullptr;
  }
  if (!device) {
    delete descriptors;
    *status = STATUS_INSUFFICIENT_RESOURCES;
    return nullptr;
  }
  *status = STATUS_SUCCESS;
  return device;
}

// ---- the mask family ----

UsbMidiDeviceMask::UsbMidiDeviceMask(UsbMidiHost* host, UsbMidiDescriptors* descriptors)
    : UsbMidiDeviceBase(host, descriptors) {
  ChooseInterface(1, 2, 0xFF, 3, -1, 2, 2);
  fPorts = fInterface ? 1 : 0;
  // The first class-specific interface descriptor of the configuration.
  const UCHAR* base = descriptors->configuration;
  for (ULONG at = 0; at + 2 <= descriptors->configurationLength && base[at] >= 2; at += base[at]) {
    if (base[at + 1] == 0x24 && base[at] >= 10 && at + 10 <= descriptors->configurationLength) {
      fSecond = base[at + 7];
      fThird = base[at + 4];
      fMode = (base[at + 9] & 1) ? 3 : 2;
      break;
    }
  }
}

NTSTATUS UsbMidiDeviceMask::Identify() {
  fKind = 5;
  return STATUS_SUCCESS;
}

NTSTATUS UsbMidiDeviceMask::SelectPipes(ULONG index, UsbMidiPipeParameters* in, UsbMidiPipeParameters* out) {
  const USBD_PIPE_INFORMATION* i = FindPipe(index, UsbdPipeTypeInterrupt, true);
  const USBD_PIPE_INFORMATION* o = FindPipe(index, UsbdPipeTypeInterrupt, false);
  if (!i || !o) return STATUS_DEVICE_PROTOCOL_ERROR;
  *in = Parameters(*i, 1, i->MaximumPacketSize, 100, 0);
  *out = Parameters(*o, 1, o->MaximumPacketSize, 100, 2);
  return STATUS_SUCCESS;
}

ULONG UsbMidiDeviceMask::FrameWrite(UsbMidiTransfer& t, const UCHAR* bytes, ULONG count, ULONG) {
  const ULONG size = t.packetSize;
  if (count + 2 > size) return 0;
  t.buffer[0] = 0xA0;
  t.buffer[1] = 0x00;
  std::memcpy(t.buffer + 2, bytes, count);
  UsbBuildInterruptOrBulkTransferRequest(t.urb, t.urbSize, t.handle, t.buffer, nullptr, count + 2, 0,
                                         nullptr);
  return count;
}

void UsbMidiDeviceMask::ParseRead(UsbMidiTransfer& t, MidiPortListener* listener) {
  const ULONG length = t.urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
  if (length > 2) listener->OnData(t.buffer + 2, length - 2, &kNoTime);
}

// ---- the select family ----

UsbMidiDeviceSelect::UsbMidiDeviceSelect(UsbMidiHost* host, UsbMidiDescriptors* descriptors)
    : UsbMidiDeviceBase(host, descriptors) {
  ChooseInterface(-1, -1, 0xFF, 5, 0xFF, 2, 2);
  RewriteAsOnlyInterface();
  fPorts = fInterface ? 1 : 0;
  fMode = 3;
  fSecond = 8;
  fThird = 8;
}

NTSTATUS UsbMidiDeviceSelect::Identify() {
  const WCHAR* product = Descriptors().product;
  if (Contains(product, " AV")) {
    fKind = 4;
  } else if (Contains(product, " XT")) {
    fKind = 3;
  } else if (Contains(product, "Micro")) {
    fKind = 2;
    fSecond = 6;
    fThird = 4;
  } else {
    return STATUS_DEVICE_PROTOCOL_ERROR;
  }
  return STATUS_SUCCESS;
}

NTSTATUS UsbMidiDeviceSelect::SetPortValues(ULONG third, ULONG second) {
  fThird = third;
  fSecond = second;
  return STATUS_SUCCESS;
}

NTSTATUS UsbMidiDeviceSelect::SelectPipes(ULONG index, UsbMidiPipeParameters* in, UsbMidiPipeParameters* out) {
  const USBD_PIPE_INFORMATION* i = FindPipe(index, UsbdPipeTypeInterrupt, true);
  const USBD_PIPE_INFORMATION* o = FindPipe(index, UsbdPipeTypeIsochronous, false);
  if (!i || !o) return STATUS_DEVICE_PROTOCOL_ERROR;
  *in = Parameters(*i, 1, i->MaximumPacketSize, 100, 0);
  *out = Parameters(*o, 1, o->MaximumPacketSize, 100, 2);
  return STATUS_SUCCESS;
}

ULONG UsbMidiDeviceSelect::FrameWrite(UsbMidiTransfer& t, const UCHAR* bytes, ULONG count, ULONG frame) {
  const ULONG size = t.packetSize;
  if (count == 0 || size < 3) return 0;
  const ULONG m = std::min(count, size - 2);
  ULONG k = 0;
  while (k < m && t.budget->Offer(bytes[k], frame)) ++k;
  if (k == 0) k = 1;  // one byte always goes
  std::memcpy(t.buffer, bytes, k);
  for (ULONG i = k; i + 2 < size; ++i) t.buffer[i] = 0xFF;
  t.buffer[size - 2] = t.useCounter++;
  t.buffer[size - 1] = 0x00;
  BuildIsoch(t, t.handle, 1, size);
  t.urb->UrbIsochronousTransfer.IsoPacket[0].Offset = 0;
  t.urb->UrbIsochronousTransfer.IsoPacket[0].Length = size;
  return k;
}

void UsbMidiDeviceSelect::ParseRead(UsbMidiTransfer& t, MidiPortListener* listener) {
  const ULONG length = std::min(t.urb->UrbBulkOrInterruptTransfer.TransferBufferLength, t.bufferSize);
  UCHAR data[1024];
  ULONG n = 0;
  for (ULONG i = 1; i < length && n < sizeof data; ++i)
    if (t.buffer[i] != 0xFF) data[n++] = t.buffer[i];
  if (n) listener->OnData(data, n, &kNoTime);
}

// ---- the single family ----

UsbMidiDeviceSingle::UsbMidiDeviceSingle(UsbMidiHost* host, UsbMidiDescriptors* descriptors)
    : UsbMidiDeviceBase(host, descriptors) {
  ChooseInterface(-1, -1, 0xFF, 3, 0xFF, 2, 255);
  RewriteAsOnlyInterface();
  fPorts = fInterface ? fInterface->bNumEndpoints / 2 : 0;
  fSecond = 1;
  fThird = 1;
  fMode = 2;
}

NTSTATUS UsbMidiDeviceSingle::Identify() {
  fKind = 1;
  return STATUS_SUCCESS;
}

NTSTATUS UsbMidiDeviceSingle::SelectPipes(ULONG index, UsbMidiPipeParameters* in, UsbMidiPipeParameters* out) {
  const USBD_PIPE_INFORMATION* i = FindPipe(index, UsbdPipeTypeIsochronous, true);
  const USBD_PIPE_INFORMATION* o = FindPipe(index, UsbdPipeTypeIsochronous, false);
  if (!i || !o) return STATUS_DEVICE_PROTOCOL_ERROR;
  *in = Parameters(*i, 4, i->MaximumPacketSize, 25, 0);
  // OUT packets of 3 bytes (device subclass 2), as many as carry 10 bytes.
  const ULONG size = Descriptors().device.bDeviceSubClass == 2 ? 3 : o->MaximumPacketSize;
  const ULONG packets = 10 / size + 1;
  *out = Parameters(*o, packets, size, 100 / packets, 2);
  return STATUS_SUCCESS;
}

ULONG UsbMidiDeviceSingle::FrameWrite(UsbMidiTransfer& t, const UCHAR* bytes, ULONG count, ULONG) {
  if (count == 0) return 0;
  const ULONG size = t.packetSize;
  const ULONG k = std::min(count, t.bufferSize);
  const ULONG packets = (k - 1) / size + 1;
  std::memcpy(t.buffer, bytes, k);
  BuildIsoch(t, t.handle, packets, k);
  for (ULONG i = 0; i < packets; ++i) {
    t.urb->UrbIsochronousTransfer.IsoPacket[i].Offset = i * size;
    t.urb->UrbIsochronousTransfer.IsoPacket[i].Length = std::min(size, k - i * size);
  }
  return k;
}

void UsbMidiDeviceSingle::ParseRead(UsbMidiTransfer& t, MidiPortListener* listener) {
  auto& x = t.urb->UrbIsochronousTransfer;
  for (ULONG i = 0; i < x.NumberOfPackets; ++i) {
    USBD_ISO_PACKET_DESCRIPTOR& p = x.IsoPacket[i];
    if (x.ErrorCount && !USBD_SUCCESS(p.Status)) {
      p.Length = 0;
      continue;
    }
    if (p.Length) listener->OnData(t.buffer + i * t.packetSize, p.Length, &kNoTime);
  }
}
