// One direction of an open port: a pool of transfers that stay in flight
// (reads resubmitted from their own completion), writes taken only while a
// transfer is free, recovery of a failed pipe on a system work item (abort,
// wait, reset and clear the stall, resubmit; failed writes again in
// sequence order), and start frames for isochronous writes.
#pragma once

#include "drivers/midi/usb/UsbMidiDeviceBase.h"

class OutputBudget;

struct UsbMidiTransfer {
  class UsbMidiPipe* pipe;
  PIRP irp;
  PURB urb;
  USHORT urbSize;
  UCHAR* buffer;
  ULONG bufferSize;
  ULONG sequence;
  UCHAR useCounter;
  bool failed;     // a write that did not go out (sent again after a restart)
  ULONG length;    // a write's bytes: a failed transfer reports none sent
  bool isoch;
  ULONG packetSize;
  ULONG packets;    // of the transfer's URB
  USBD_PIPE_HANDLE handle;
  UsbMidiTransfer* next;  // free list
  OutputBudget* budget;   // select family writes
};

class UsbMidiPipe : public UsbMidiPoolObject {
 public:
  enum WriteState : LONG { kReady = 0, kRecovering = 1, kRecoveringRefused = 2 };

  UsbMidiPipe(UsbMidiDeviceBase* device, const UsbMidiPipeParameters& parameters, bool in, MidiPortListener* listener);
  ~UsbMidiPipe();  // the teardown: abort, wait, free

  // Allocates the pool; a read pipe then submits every transfer.
  NTSTATUS Create(OutputBudget* budget);
  // The write operation (any level); answers the bytes taken.
  ULONG Write(const UCHAR* bytes, ULONG count);
  void Suspend();
  void Resume();
  void SetStop(bool stop);
  OutputBudget* Budget() { return fBudget; }
  // A write pipe at passive level: waits until the writes in flight are
  // complete, up to `milliseconds` of machine time.
  void WaitForWrites(ULONG milliseconds);
  ULONG ConsecutiveFailures() const { return static_cast<ULONG>(__atomic_load_n(&fFailures, __ATOMIC_ACQUIRE)); }

 private:
  static NTSTATUS Completion(PDEVICE_OBJECT, PIRP irp, PVOID context);
  static void RecoveryRoutine(PDEVICE_OBJECT, PVOID context);
  void OnReadDone(UsbMidiTransfer* t, bool ok);
  void OnWriteDone(UsbMidiTransfer* t, bool ok);
  void SubmitRead(UsbMidiTransfer* t);
  void Submit(UsbMidiTransfer* t);
  // Schedules an isochronous write's start frame; answers it.
  ULONG ScheduleStart(ULONG packets);
  ULONG CurrentFrame();
  void RequestRecovery();
  bool Restart();
  NTSTATUS PipeRequest(USHORT function);
  void WaitForTransfers();
  void PushFree(UsbMidiTransfer* t);
  UsbMidiTransfer* PopFree();

  UsbMidiDeviceBase* fDevice;
  UsbMidiPipeParameters fParameters;
  bool fIn;
  MidiPortListener* fListener;
  volatile LONG fListenerAttached = 1;
  ULONG fBufferSize = 0;
  UsbMidiTransfer* fTransfers = nullptr;  // the pool (pool array)
  UsbMidiTransfer* fFree = nullptr;
  bool fWriterRefused = false;
  volatile LONG fOut = 0;
  KEVENT fAllBack;
  volatile LONG fStop = 0;
  volatile LONG fSuspended = 0;
  volatile LONG fClosing = 0;
  volatile LONG fFailures = 0;
  volatile LONG fWriteState = kReady;
  bool fRecoveryQueued = false;
  KEVENT fRecoveryIdle;
  PIO_WORKITEM fWorkItem = nullptr;
  KSPIN_LOCK fLock;
  PIRP fFrameIrp = nullptr;
  URB fFrameUrb{};
  ULONG fNextStart = 0;
  OutputBudget* fBudget = nullptr;
};
