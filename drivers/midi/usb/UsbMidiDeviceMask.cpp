#include "drivers/midi/usb/UsbMidiDeviceMask.h"

#include <algorithm>
#include <cstring>

#include "drivers/midi/usb/UsbMidiPipe.h"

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
