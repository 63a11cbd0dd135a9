// The register request of one device address: a small, reference-counted
// object that a transport provider creates and a driver model executes as
// often as it needs, synchronously (no callback: Execute waits) or
// asynchronously (the callback runs on completion). The FireWire quadlet
// requests, the USB register messages and the PCI Express register
// requests derive from it.
//
// A request is idle, running (from Execute until its completion has been
// processed) or gone (the last reference dropped). The creator holds the
// first reference; Execute and Complete hold one each while they run, so a
// request released while its submission is outstanding is freed by the
// completion.
//
// An Execute while the request is running sends nothing at once: it
// latches the request, and the completion sends it again with the value
// stored last, so that the latest value set always reaches the device
// (a kept request's caller records its value as sent).
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class RemoveGate;

class AsyncRequest : public PoolObject {
 public:
  // Runs on completion with (the lower device object, the context, the
  // completion status); answers the status handed back to the I/O manager
  // (STATUS_MORE_PROCESSING_REQUIRED keeps the request's IRP).
  using Callback = NTSTATUS (*)(PDEVICE_OBJECT device, void* context, NTSTATUS status);

  explicit AsyncRequest(RemoveGate* guard);
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;

  virtual void SetValue(uint32_t value) = 0;
  virtual uint32_t GetValue() const = 0;
  virtual void SetData(const void* bytes, uint32_t length) = 0;
  virtual const void* GetData() const = 0;
  // The completion work of the transport; answers the status for the I/O
  // manager.
  virtual NTSTATUS OnComplete(NTSTATUS status) = 0;
  // Sends the request once.
  virtual NTSTATUS Submit() = 0;

  // Runs the request once (see the top). A synchronous request that timed
  // out (STATUS_IO_TIMEOUT) is sent exactly once more.
  NTSTATUS Execute();
  void AddRef();
  void Release();
  // The completion path: called with the final status of a submission.
  NTSTATUS Complete(NTSTATUS status);

  // Circular doubly linked lists of requests through their links: Link
  // takes a reference and appends at the tail (or makes the request the
  // only element); Unlink removes it, moves the head on (null after the
  // last), clears its links and drops the reference; IsLinked is true
  // while a link is set.
  static void Link(AsyncRequest* request, AsyncRequest** head);
  static void Unlink(AsyncRequest* request, AsyncRequest** head);
  static bool IsLinked(const AsyncRequest* request);

  Callback GetCallback() const { return fCallback; }
  void* GetContext() const { return fContext; }
  LONG References() const { return __atomic_load_n(&fReferences, __ATOMIC_SEQ_CST); }
  bool IsRunning() const { return __atomic_load_n(&fRunning, __ATOMIC_SEQ_CST) != 0; }
  NTSTATUS LastStatus() const { return fLastStatus; }
  NTSTATUS CompletionStatus() const { return __atomic_load_n(&fCompletionStatus, __ATOMIC_SEQ_CST); }
  RemoveGate* Guard() const { return fGuard; }

  AsyncRequest* fNextLink = nullptr;
  AsyncRequest* fPreviousLink = nullptr;

 protected:
  virtual ~AsyncRequest() = default;
  // A submission of an asynchronous request that ends without reaching
  // the bus (refused, no IRP): the request is idle again.
  void EndRun() {
    InterlockedExchange(&fLatched, 0);
    InterlockedExchange(&fRunning, 0);
  }
  void SetCallback(Callback callback, void* context) {
    fCallback = callback;
    fContext = context;
  }

  Callback fCallback = nullptr;
  void* fContext = nullptr;
  volatile LONG fReferences = 1;
  UCHAR fInFlight = 0;
  uint32_t fArgument = 0;
  NTSTATUS fLastStatus = 0;
  volatile NTSTATUS fCompletionStatus = 0;
  RemoveGate* fGuard;
  volatile LONG fRunning = 0;
  // An Execute arrived while running: send again on completion.
  volatile LONG fLatched = 0;
};
