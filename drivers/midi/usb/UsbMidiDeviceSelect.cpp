#include "drivers/midi/usb/UsbMidiDeviceSelect.h"

#include <algorithm>
#include <cstring>

#include "drivers/midi/usb/OutputBudget.h"
#include "drivers/midi/usb/UsbMidiPipe.h"

namespace {

bool Contains(const WCHAR* text, const char* word) {
  const size_t n = std::strlen(word);
  for (const WCHAR* p = text; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] == static_cast<WCHAR>(word[i])) ++i;
    if (i == n) return true;
  }
  return false;
}

}  // namespace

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
