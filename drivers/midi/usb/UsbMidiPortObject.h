// One open USB port of an interface: its read and write pipes (and the
// select family's output budget), a reference on its device and on the
// device's configuration, registered in the device's table of open ports
// while it lives.
#pragma once

#include "drivers/midi/usb/UsbMidiDeviceBase.h"

class UsbMidiPipe;
class OutputBudget;

class UsbMidiPortObject final : public UsbMidiPort, public UsbMidiPortWrites, public UsbMidiPoolObject {
 public:
  UsbMidiPortObject(UsbMidiDeviceBase* device, ULONG index, MidiPortListener* listener);
  // Registers, creates the read pipe (its pool submitted), then the write
  // pipe and, for the select family, the budget.
  NTSTATUS Create(const UsbMidiPipeParameters& in, const UsbMidiPipeParameters& out);

  NTSTATUS QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  NTSTATUS GetPortInfo(void* record) override;
  NTSTATUS GetTime(ULONGLONG* microseconds) override;
  NTSTATUS Write(const UCHAR* bytes, ULONG* count) override;
  void Suspend() override;
  void Resume() override;
  void Pause() override;
  void Unpause() override;
  void WaitForWrites(ULONG milliseconds) override;

  UsbMidiPipe* ReadPipe() { return fRead; }
  UsbMidiPipe* WritePipe() { return fWrite; }

 private:
  ~UsbMidiPortObject();

  volatile LONG fReferences = 1;
  UsbMidiDeviceBase* fDevice;
  ULONG fIndex;
  MidiPortListener* fListener;
  bool fRegistered = false;
  UsbMidiPipe* fRead = nullptr;
  UsbMidiPipe* fWrite = nullptr;
  OutputBudget* fBudget = nullptr;
};
