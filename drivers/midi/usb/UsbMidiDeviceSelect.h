// The select family (device subclass 1): the model by product string (" AV"
// kind 4, " XT" kind 3, "Micro" kind 2), interrupt IN and isochronous OUT.
// Packets out: the bytes the output budget lets go, 0xFF fill, the use
// counter, 00; packets in: a count byte, then the bytes and 0xFF fill.
#pragma once

#include "drivers/midi/usb/UsbMidiDeviceBase.h"

class UsbMidiDeviceSelect final : public UsbMidiDeviceBase {
 public:
  UsbMidiDeviceSelect(UsbMidiHost* host, UsbMidiDescriptors* descriptors);
  NTSTATUS Identify() override;
  NTSTATUS SetPortValues(ULONG third, ULONG second) override;
  NTSTATUS SelectPipes(ULONG index, UsbMidiPipeParameters* in, UsbMidiPipeParameters* out) override;
  ULONG FrameWrite(UsbMidiTransfer& transfer, const UCHAR* bytes, ULONG count, ULONG frame) override;
  void ParseRead(UsbMidiTransfer& transfer, MidiPortListener* listener) override;
  bool HasBudget() const override { return true; }
};
