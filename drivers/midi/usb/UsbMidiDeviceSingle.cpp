#include "drivers/midi/usb/UsbMidiDeviceSingle.h"

#include <algorithm>
#include <cstring>

#include "drivers/midi/usb/UsbMidiPipe.h"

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
