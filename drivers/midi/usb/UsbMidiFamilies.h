// The three families of USB MIDI interfaces, chosen by the device
// subclass: the mask family (3), the select family (1, models by product
// string) and the single family (2). Each finds its USB interface, knows
// its device kind and values, its pipes and its packet format.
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

class UsbMidiDeviceSingle final : public UsbMidiDeviceBase {
 public:
  UsbMidiDeviceSingle(UsbMidiHost* host, UsbMidiDescriptors* descriptors);
  NTSTATUS Identify() override;
  NTSTATUS SelectPipes(ULONG index, UsbMidiPipeParameters* in, UsbMidiPipeParameters* out) override;
  ULONG FrameWrite(UsbMidiTransfer& transfer, const UCHAR* bytes, ULONG count, ULONG frame) override;
  void ParseRead(UsbMidiTransfer& transfer, MidiPortListener* listener) override;
};
