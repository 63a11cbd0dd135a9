// The request blocks the driver sends to the IEEE 1394 bus driver, carried
// by IRP_MJ_INTERNAL_DEVICE_CONTROL / IOCTL_1394_CLASS with the IRB as the
// first argument, to the bus device below the unit's device object:
//   CallBus      a one-shot IRB, synchronously (bandwidth, channels,
//                resources, buffers, address ranges, host and
//                configuration information, generation, resets);
//   FWVideoBusRequest   a reusable, reference-counted request for register reads
//                and writes and asynchronous-stream packets, through the
//                device's removal gate;
//   RawRequest   a reusable IRP that completes into a function, for the
//                block write and the cycle-time query (may be sent at
//                DISPATCH_LEVEL, never waits).
#pragma once

#include "drivers/video/fwvideo/FWVideoPool.h"
#include "platform/bus/1394.h"
#include "platform/wdm/wdm.h"

class BusTarget;

// Sends the IRB and waits for it; answers the final status.
NTSTATUS CallBus(PIRB irb, PDEVICE_OBJECT busDevice);

// Whether a bus status says the request was of an older generation (bits
// 8-15 are the bus driver's own and ignored).
inline bool IsGenerationFailure(NTSTATUS status) {
  return (static_cast<ULONG>(status) & 0xFFFF00FFu) == static_cast<ULONG>(STATUS_INVALID_GENERATION);
}

class FWVideoBusRequest : public FWVideoObject {
 public:
  FWVideoBusRequest(const FWVideoBusRequest&) = delete;
  FWVideoBusRequest& operator=(const FWVideoBusRequest&) = delete;

  virtual void SetQuadlet(ULONG value);  // stored big-endian
  virtual ULONG GetQuadlet() const;      // host order
  virtual void Complete(NTSTATUS status);
  // Sends the request once and waits; answers the bus status when it is
  // negative, else 0. A generation failure makes the node refresh its
  // generation and the request go once more.
  virtual NTSTATUS Submit();

  // Submit unless a run is busy (then 0, nothing sent).
  NTSTATUS Run();
  void AddRef() { InterlockedIncrement(&fReferences); }
  void Release();
  IRB& Irb() { return fIrb; }
  PMDL QuadletMdl() const { return fQuadletMdl; }
  NTSTATUS LastStatus() const { return fLastStatus; }

 protected:
  FWVideoBusRequest(BusTarget* node, ULONG function);
  virtual ~FWVideoBusRequest();
  // Allocates the IRP and the quadlet's MDL; false when short.
  bool Init();
  virtual void PrepareIrb() = 0;
  BusTarget* Node() const { return fNode; }

 private:
  NTSTATUS SubmitOnce();
  static NTSTATUS OnComplete(PDEVICE_OBJECT device, PIRP irp, PVOID context);

  BusTarget* fNode;
  ULONG fFunction;
  PIRP fIrp = nullptr;
  IRB fIrb{};
  KEVENT fEvent;
  ULONG fQuadlet = 0;
  PMDL fQuadletMdl = nullptr;
  volatile LONG fReferences = 1;
  volatile LONG fBusy = 0;
  volatile LONG fInFlight = 0;
  NTSTATUS fLastStatus = STATUS_SUCCESS;
};

// A quadlet read of the node at a 48-bit offset.
class AsyncReadRequest final : public FWVideoBusRequest {
 public:
  static AsyncReadRequest* Create(BusTarget* node, ULONGLONG offset);

 private:
  explicit AsyncReadRequest(BusTarget* node) : FWVideoBusRequest(node, REQUEST_ASYNC_READ) {}
  void PrepareIrb() override;
};

// A quadlet write (or, with SetData, a block write) of the node.
class AsyncWriteRequest final : public FWVideoBusRequest {
 public:
  static AsyncWriteRequest* Create(BusTarget* node, ULONGLONG offset);

 private:
  explicit AsyncWriteRequest(BusTarget* node) : FWVideoBusRequest(node, REQUEST_ASYNC_WRITE) {}
  void PrepareIrb() override;
};

// Asynchronous-stream packets on a channel: tag 0, synch 0, S400.
class AsyncStreamRequest final : public FWVideoBusRequest {
 public:
  static AsyncStreamRequest* Create(BusTarget* node, ULONG channel);
  // The next packet: the first `length` bytes of the MDL.
  void SetChunk(PMDL mdl, ULONG length);

 private:
  explicit AsyncStreamRequest(BusTarget* node) : FWVideoBusRequest(node, REQUEST_ASYNC_STREAM) {}
  void PrepareIrb() override {}
};

// A pre-allocated IRP that completes into a function with the status; the
// IRB is the caller's and must live until the function ran.
class RawRequest {
 public:
  using Completion = void (*)(void* context, NTSTATUS status);

  RawRequest() = default;
  ~RawRequest();
  RawRequest(const RawRequest&) = delete;
  RawRequest& operator=(const RawRequest&) = delete;

  bool Init(BusTarget* node, Completion completion, void* context);
  // Sends the IRB. A closing gate answers STATUS_DELETE_PENDING and calls
  // the completion at once.
  NTSTATUS Submit(PIRB irb);

 private:
  static NTSTATUS OnComplete(PDEVICE_OBJECT device, PIRP irp, PVOID context);

  BusTarget* fNode = nullptr;
  Completion fCompletion = nullptr;
  void* fContext = nullptr;
  PIRP fIrp = nullptr;
};
