// The ports of one USB MIDI device port, multiplexed over it: the streams
// open on each MIDI port, the output queues, the 1 ms pump, the framing
// of port changes on the wire and the routing of input bytes to ports, as
// the device kind asks (the select, mask and single collections).
#pragma once

#include "drivers/midi/include/UsbMidi.h"
#include "drivers/midi/port/MidiByteQueue.h"
#include "drivers/midi/port/MidiTextBuffer.h"
#include "platform/ks/portcls.h"
#include "platform/wdm/ke.h"

class MidiDeviceLink;
class MidiStream;

class PortCollection : public IUnknown, public MidiPortListener {
 public:
  static constexpr ULONG kPorts = 100;
  // How long the last stream's close lets the output already queued go to
  // the device before the queues are emptied (machine milliseconds).
  static constexpr ULONG kCloseDrainMs = 500;

  PortCollection(MidiDeviceLink* link, ULONG index);
  virtual ~PortCollection();
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  void OnData(const UCHAR* bytes, ULONG count, const ULONGLONG* time) override;
  void OnWriteDone() override;

  virtual bool HasCapture(ULONG port) = 0;
  // Answers the bytes taken.
  virtual ULONG QueueOutput(MidiStream* stream, ULONG port, const UCHAR* bytes, ULONG count) = 0;
  virtual void ParseInput(const UCHAR* bytes, ULONG count) = 0;
  virtual void MakeNames(ULONG port, MidiTextBuffer* subdevice, MidiTextBuffer* friendly) = 0;
  virtual void OnOpen() = 0;
  virtual bool Pump() = 0;
  virtual void Reset() = 0;
  // The bytes waiting in the output queues (with a packet to be written
  // again).
  virtual ULONG PendingOutputBytes() = 0;
  bool HasPendingOutput() { return PendingOutputBytes() != 0; }
  // A stream stopped or went: its bytes still waiting and any message it
  // left unfinished stop holding the queues.
  virtual void ReleaseSource(MidiStream* stream) = 0;

  // Creates the collection's MIDI ports on the adapter device.
  void CreatePorts(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources, const ULONG* ports, ULONG count);
  NTSTATUS CreationStatus() const { return fCreation; }

  NTSTATUS AddStream(MidiStream* stream);
  void RemoveStream(MidiStream* stream);
  ULONG Write(MidiStream* stream, ULONG port, const UCHAR* bytes, ULONG count);
  bool Reopen();
  void Close();
  void Service();
  ULONG Index() const { return fIndex; }
  MidiDeviceLink* Link() const { return fLink; }
  ULONG OpenStreams() const { return fStreamCount; }

 protected:
  // Hands input bytes to the capture streams of `port`.
  void Deliver(ULONG port, const UCHAR* bytes, ULONG count);
  // Writes to the device port; answers the bytes it took.
  ULONG WriteDevice(const UCHAR* bytes, ULONG count);
  bool HavePort() const { return fPort != nullptr; }

  MidiTextBuffer fPrefix;
  volatile LONG fReady = 1;

 private:
  static void TimerDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  void StartTimer();
  void StopTimer();
  // `wrote`: the streams wrote since the device port opened.
  void DrainOutput(bool wrote);
  bool OpenDevicePort();
  void ReleaseDevicePort();

  volatile LONG fReferences = 1;
  MidiDeviceLink* fLink;
  ULONG fIndex;
  NTSTATUS fCreation = STATUS_SUCCESS;
  KSPIN_LOCK fStreamsLock = 0;
  MidiStream** fStreams = nullptr;
  ULONG fStreamCount = 0, fStreamCapacity = 0;
  UsbMidiPort* volatile fPort = nullptr;
  KSPIN_LOCK fPortLock = 0;
  ULONG fLastService = 0;
  KDPC fDpc;
  KTIMER fTimer;
  volatile LONG fServing = 0;
  // Set by a stream's write, taken by the last stream's close.
  volatile LONG fWrote = 0;
};

// Kinds 2, 3, 4, 6, 7: one port at a time on the wire, chosen by F5 p.
class SelectPortCollection final : public PortCollection {
 public:
  SelectPortCollection(MidiDeviceLink* link, const UsbMidiDeviceInfo& info, const WCHAR* prefix);
  bool HasCapture(ULONG port) override;
  ULONG QueueOutput(MidiStream* stream, ULONG port, const UCHAR* bytes, ULONG count) override;
  void ParseInput(const UCHAR* bytes, ULONG count) override;
  void MakeNames(ULONG port, MidiTextBuffer* subdevice, MidiTextBuffer* friendly) override;
  void OnOpen() override;
  bool Pump() override;
  void Reset() override;
  ULONG PendingOutputBytes() override { return fOutput.Size(); }
  void ReleaseSource(MidiStream* stream) override;
  void RouteInputByte(UCHAR b, UCHAR port);

 private:
  UsbMidiDeviceInfo fInfo;
  UCHAR fDefaultPort;
  UCHAR fInputPort;
  bool fCapturing = false;
  UCHAR fHeader[5] = {};
  ULONG fHeaderCount = 0;
  bool fSelecting = false;
  UCHAR fDiversion[kPorts] = {};
  MidiByteQueue fOutput;
};

// Kind 5: every port's bytes in groups under a mask byte.
class MaskPortCollection final : public PortCollection {
 public:
  MaskPortCollection(MidiDeviceLink* link, const UsbMidiDeviceInfo& info, const WCHAR* prefix);
  bool HasCapture(ULONG port) override;
  ULONG QueueOutput(MidiStream* stream, ULONG port, const UCHAR* bytes, ULONG count) override;
  void ParseInput(const UCHAR* bytes, ULONG count) override;
  void MakeNames(ULONG port, MidiTextBuffer* subdevice, MidiTextBuffer* friendly) override;
  void OnOpen() override {}
  bool Pump() override;
  void Reset() override;
  ULONG PendingOutputBytes() override;
  void ReleaseSource(MidiStream* stream) override;

  static constexpr ULONG kMaxPorts = 8;

 private:
  UsbMidiDeviceInfo fInfo;
  ULONG fPortCount;
  MidiByteQueue fOutput[kMaxPorts];
  UCHAR fPacket[30] = {};
  ULONG fPending = 0;
  UCHAR fState = 1;
  UCHAR fMask = 0;
};

// Kind 1: one device port, one MIDI port.
class SinglePortCollection final : public PortCollection {
 public:
  SinglePortCollection(MidiDeviceLink* link, const UsbMidiDeviceInfo& info, ULONG index);
  bool HasCapture(ULONG) override { return true; }
  ULONG QueueOutput(MidiStream* stream, ULONG port, const UCHAR* bytes, ULONG count) override;
  void ParseInput(const UCHAR* bytes, ULONG count) override { Deliver(0, bytes, count); }
  void MakeNames(ULONG port, MidiTextBuffer* subdevice, MidiTextBuffer* friendly) override;
  void OnOpen() override {}
  bool Pump() override;
  void Reset() override;
  ULONG PendingOutputBytes() override { return fOutput.Size(); }
  void ReleaseSource(MidiStream* stream) override { fOutput.Release(stream); }

 private:
  UsbMidiDeviceInfo fInfo;
  MidiByteQueue fOutput;
};
