// The single family (device subclass 2, device kind 1): a pair of
// isochronous endpoints per USB port; packets out of 3 bytes, four to a
// transfer, the bytes as they are both ways.
#pragma once

#include "drivers/midi/usb/UsbMidiDeviceBase.h"

class UsbMidiDeviceSingle final : public UsbMidiDeviceBase {
 public:
  UsbMidiDeviceSingle(UsbMidiHost* host, UsbMidiDescriptors* descriptors);
  NTSTATUS Identify() override;
  NTSTATUS SelectPipes(ULONG index, UsbMidiPipeParameters* in, UsbMidiPipeParameters* out) override;
  ULONG FrameWrite(UsbMidiTransfer& transfer, const UCHAR* bytes, ULONG count, ULONG frame) override;
  void ParseRead(UsbMidiTransfer& transfer, MidiPortListener* listener) override;
};
