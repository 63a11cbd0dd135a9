// The mask family (device subclass 3, device kind 5): interface 1 alternate
// 2 with two interrupt endpoints; its values and mode come from its first
// class-specific descriptor. Packets: A0 00, then the bytes.
#pragma once

#include "drivers/midi/usb/UsbMidiDeviceBase.h"

class UsbMidiDeviceMask final : public UsbMidiDeviceBase {
 public:
  UsbMidiDeviceMask(UsbMidiHost* host, UsbMidiDescriptors* descriptors);
  NTSTATUS Identify() override;
  NTSTATUS SelectPipes(ULONG index, UsbMidiPipeParameters* in, UsbMidiPipeParameters* out) override;
  ULONG FrameWrite(UsbMidiTransfer& transfer, const UCHAR* bytes, ULONG count, ULONG frame) override;
  void ParseRead(UsbMidiTransfer& transfer, MidiPortListener* listener) override;
};
