// One list of isochronous descriptors of a FireWire stream object: the
// descriptors and their MDLs, one bus request that attaches and detaches
// them on an isochronous resource, and a small device queue that runs
// attach, detach and stop one at a time, each queued at most once.
//
// Descriptor callbacks arrive in the bus driver's completion context and
// only post reports to the CallbackQueue; the clients hear of them on its
// worker thread:
//   the client          OnListComplete when the list has run;
//   the fault client    OnRingFault when an attach or detach failed;
//   the descriptor client (optional) OnDescriptors(first, count, flags)
//                       every N descriptors (the intermediate interval).
// States: 0 detached, 1 attach submitted, 2 attached, 3 detach submitted,
// 4 detaching for stop, 5 stopped, 6 failed.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/1394.h"
#include "platform/wdm/wdm.h"

class CallbackQueue;
class Irb1394Request;
class IsochDescriptorRing;

class RingClient {
 public:
  virtual void OnListComplete(IsochDescriptorRing* ring, uint64_t flags) = 0;

 protected:
  ~RingClient() = default;
};

class RingFaultClient {
 public:
  virtual void OnRingFault(IsochDescriptorRing* ring, NTSTATUS status) = 0;

 protected:
  ~RingFaultClient() = default;
};

class DescriptorClient {
 public:
  virtual void OnDescriptors(uint32_t first, uint32_t count, uint64_t flags) = 0;

 protected:
  ~DescriptorClient() = default;
};

class IsochDescriptorRing : public PoolObject {
 public:
  enum State : uint32_t { kDetached, kAttachSubmitted, kAttached, kDetachSubmitted, kStopDetaching, kStopped, kFailed };
  static constexpr uint64_t kIntermediateFlag = 1ull << 16;

  IsochDescriptorRing(CallbackQueue* queue, PDEVICE_OBJECT lower, uint32_t count, RingClient* client,
                      RingFaultClient* faultClient);
  // Stops (detaching first when attached) and waits until no request is
  // outstanding, then frees the descriptors.
  ~IsochDescriptorRing();

  // The driver-wide intermediate-callback interval (16 until the shell
  // sets it when audio starts).
  static void SetIntermediateInterval(uint32_t n);
  static uint32_t IntermediateInterval();

  NTSTATUS AddDescriptor(void* buffer, uint32_t quadlets, bool noSync);
  void SetResource(HANDLE resource) { fResource = resource; }
  void SetDescriptorCount(uint32_t n) { fAttachCount = n <= fAdded ? n : fAdded; }
  void SetDescriptorLength(uint32_t index, uint32_t quadlets);
  void RequestTimestamp();
  void SetDescriptorClient(DescriptorClient* client) { fDescriptorClient = client; }
  CYCLE_TIME LastCycleTime() const;
  // Queues the attach from descriptor `first`; nonzero (without acting)
  // while stopping or when an attach is already queued.
  uint32_t Attach(uint32_t first);

  State GetState() const { return static_cast<State>(__atomic_load_n(&fState, __ATOMIC_SEQ_CST)); }
  const ISOCH_DESCRIPTOR* Descriptor(uint32_t i) const { return i < fAdded ? &fDescriptors[i] : nullptr; }

 private:
  enum Kind { kAttach, kDetach, kStop, kKinds };

  bool Queue(Kind kind);
  void RunEntry(Kind kind);
  void StartNext();
  void AttachRoutine();
  void DetachRoutine();
  void StopRoutine();

  static NTSTATUS RequestDone(PDEVICE_OBJECT device, PIRP irp, PVOID context);
  static void IntermediateCallback(PVOID context1, PVOID context2);
  static void ListEndCallback(PVOID context1, PVOID context2);
  static void EmptyCallback(PVOID context1, PVOID context2);
  static void ProgressReport(void* context, uint64_t flags);
  static void ListCompleteReport(void* context, uint64_t flags);

  CallbackQueue* fQueue;
  HANDLE fResource = nullptr;
  Irb1394Request* fRequest = nullptr;
  ISOCH_DESCRIPTOR* fDescriptors = nullptr;
  PMDL* fMdls = nullptr;
  uint32_t fCount;
  uint32_t fAdded = 0;
  uint32_t fAttachCount;
  RingClient* fClient;
  RingFaultClient* fFaultClient;
  bool fQueued[kKinds] = {};
  Kind fPending[kKinds] = {};
  uint32_t fPendingCount = 0;
  int fRunning = -1;  // the entry now running, -1 when the queue is idle
  uint32_t fPendingFirst = 0;
  uint32_t fAttachedFirst = 0;
  uint32_t fAttachedNumber = 0;
  volatile LONG fStopping = 0;
  volatile LONG fLengthsChanged = 0;
  KSPIN_LOCK fQueueLock = 0;
  KEVENT fStopped;
  DescriptorClient* fDescriptorClient = nullptr;
  uint32_t fNextExpected = 0;
  volatile uint32_t fState = kDetached;
};
