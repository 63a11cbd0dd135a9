// Raw bytes with USB port 0 of an interface, outside the MIDI system: a
// write sends a block (a SysEx request) and empties the receive buffer, so
// that the next read returns only what arrived after it. Used by user
// programs through the control device and by the driver for the identity
// exchange.
#pragma once

#include "drivers/midi/include/UsbMidi.h"
#include "drivers/midi/usb/UsbMidiPool.h"
#include "platform/wdm/wdm.h"

class BytePipe : public UsbMidiPoolObject {
 public:
  // The most bytes offered to the port in one write.
  static constexpr ULONG kOfferBytes = 16;

  explicit BytePipe(UsbMidiDevice* device);
  ~BytePipe();
  // Opens port 0; answers the creation status (kept).
  NTSTATUS Create();
  NTSTATUS Status() const { return fStatus; }

  void Write(const UCHAR* bytes, ULONG count);
  // The received bytes since the last read or write, and the overflow flag;
  // empties the buffer.
  void Read(BytePipeReadReply* reply);
  // One exchange: empty, write, wait 500 ms of machine time, read; true
  // when something arrived and nothing overflowed.
  bool Exchange(const UCHAR* request, ULONG count, BytePipeReadReply* reply);

 private:
  class Listener final : public MidiPortListener {
   public:
    explicit Listener(BytePipe* pipe) : fPipe(pipe) {}
    NTSTATUS QueryInterface(const GUID&, void** object) override {
      if (object) *object = nullptr;
      return STATUS_NOT_SUPPORTED;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void OnData(const UCHAR* bytes, ULONG count, const ULONGLONG*) override { fPipe->OnData(bytes, count); }
    void OnWriteDone() override { fPipe->OnWriteDone(); }

   private:
    BytePipe* fPipe;
  };
  void OnData(const UCHAR* bytes, ULONG count);
  void OnWriteDone();
  void SendBacklog();
  static void BacklogDpc(PKDPC dpc, PVOID context, PVOID, PVOID);

  UsbMidiDevice* fDevice;
  UsbMidiPort* fPort = nullptr;
  Listener fListener{this};
  UCHAR fReceived[kBytePipeBufferBytes] = {};
  ULONG fCount = 0;
  ULONG fOverflow = 0;
  UCHAR fRing[kBytePipeBufferBytes] = {};
  ULONG fRead = 0;
  ULONG fWrite = 0;
  // Under the spin lock: 1 when the port last took bytes or signalled that
  // it takes them; the signals counted since the pipe was made.
  LONG fReady = 1;
  ULONG fSignals = 0;
  KSPIN_LOCK fLock;
  KDPC fBacklogDpc;
  // Set while no backlog write is under way; the close waits for it.
  KEVENT fBacklogIdle;
  bool fClosing = false;
  NTSTATUS fStatus = STATUS_UNSUCCESSFUL;
};
