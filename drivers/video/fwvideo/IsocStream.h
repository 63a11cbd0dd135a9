// The isochronous receive (capture) or transmit (playback) stream of a
// video interface's isochronous node: a buffer geometry set up once, the
// stream memory the client maps, and buffers handed to the bus one at a
// time with a start cycle; at most three are attached at once. Each
// finished buffer comes back to its owner as a 'BCPT' notification with
// its cycle-time stamp. Transmit buffers carry 22 lead-in descriptors of
// 4-byte packets that fill the gap between one buffer's end and the next
// one's start; a null-packet filler keeps the channel busy while a single
// buffer is attached (the transmit workaround).
#pragma once

#include "drivers/video/fwvideo/CompletionQueue.h"
#include "drivers/video/fwvideo/FWVideoPool.h"
#include "drivers/video/fwvideo/IsocChannel.h"
#include "platform/bus/1394.h"
#include "platform/wdm/wdm.h"

class FireWireNode;

// Bus cycle times: bits 0-11 offset (0-3071), 12-24 count (0-7999), 25-27
// seconds modulo 8; sums and differences carry across the fields.
namespace cycle_time {
ULONG Add(ULONG t, LONG cycles);
// The signed cycle difference a - b (within half the 8-second range).
LONG Cycles(ULONG a, ULONG b);
inline ULONG Count(ULONG t) { return (t >> 12) & 0x1FFF; }
inline ULONG Seconds(ULONG t) { return (t >> 25) & 7; }
inline ULONG Make(ULONG seconds, ULONG count, ULONG offset) { return ((seconds & 7) << 25) | (count << 12) | offset; }
}  // namespace cycle_time

static_assert(sizeof(ISOCH_DESCRIPTOR) == 328);

class IsocStream : public FWVideoObject {
 public:
  static constexpr ULONG kMaxBuffers = 128;
  static constexpr ULONG kMaxAttached = 3;
  static constexpr ULONG kLeadInDescriptors = 22;
  static constexpr ULONG kPacketsPerDescriptor = 10;
  static constexpr ULONG kLeadInPackets = kLeadInDescriptors * kPacketsPerDescriptor;
  enum State : ULONG { kStopped = 0, kStartRequested = 1, kSynchronising = 2, kRunning = 3 };

  struct IsocBuffer {
    PISOCH_DESCRIPTOR descriptors = nullptr;
    ULONG descriptorCount = 0;  // lead-in + data
    PMDL leadInMdl = nullptr;
    ULONG bytesPerDescriptor = 0;
    ULONG leadInCount = 0;
    ULONG leadInPackets = 0;
    ULONG leadInQuadlets = kPacketsPerDescriptor;
    ULONG dataCount = 0;
    ULONG firstAttached = 0;
    ULONG attachedCount = 0;
    ULONG attached = 0;
  };

  explicit IsocStream(FireWireNode* node);
  virtual ~IsocStream();
  IsocStream(const IsocStream&) = delete;
  IsocStream& operator=(const IsocStream&) = delete;

  bool Init();
  virtual bool Setup(bool receive, ULONG bytesPerPacket, ULONG bufferSize, ULONG bufferCount);
  virtual void Teardown();
  bool Start();
  void Stop();
  void SetContinuousPlayback(bool on);
  void SetWorkaround(bool on);
  bool AttachBuffer(ULONG index, ULONG startCycleTime);
  void DetachBuffer(ULONG index);
  PVOID BufferAddress() const { return fMemory; }
  PMDL BufferMdl() const { return fMemoryMdl; }
  ULONG BufferBytes() const { return fBufferSize * fBufferCount; }
  ULONG Channel() const { return fChannel.Channel(); }
  HANDLE ResourceHandle() const { return fResource; }
  const IsocBuffer* Buffers() const { return fBuffers; }
  ULONG BufferCount() const { return fBufferCount; }
  ULONG PacketsPerBuffer() const { return fPacketsPerBuffer; }
  ULONG State() const { return fState; }
  ULONG AttachedCount() const { return fAttached; }
  ULONG Owner() const { return fOwner; }
  void SetOwner(ULONG clientId) { fOwner = clientId; }
  bool HasFiller() const { return fFiller.descriptors != nullptr; }

 protected:
  FireWireNode* Node() const { return fNode; }

 private:
  void Lock();
  void Unlock();
  bool BuildBuffer(ULONG index, bool transmit, bool capability);
  bool BuildFiller();
  void FreeBuffers();
  bool AllocateResources();
  void FreeResources();
  bool AttachLoop();
  bool Attach(ULONG index, ULONG start);
  bool AttachDescriptors(PISOCH_DESCRIPTOR first, ULONG count);
  void DetachDescriptors(PISOCH_DESCRIPTOR first, ULONG count);
  void Detach(ULONG index);
  void AttachFiller();
  void DetachFiller();
  bool InStartWindow(ULONG start, ULONG now) const;
  NTSTATUS Talk();
  void IssueStop();
  static void OnDescriptorDone(PVOID context1, PVOID context2);
  static void OnNothing(PVOID, PVOID) {}
  static void OnBufferWork(void* context, ULONG_PTR index);
  static void OnFillerWork(void* context, ULONG_PTR);
  void BufferDone(ULONG index);
  void FillerDone();

  FireWireNode* fNode;
  CompletionQueue fQueue;
  KMUTEX fMutex;
  struct Pending {
    ULONG index;
    ULONG start;
  };
  Pending fPending[kMaxBuffers] = {};
  ULONG fPendingCount = 0;
  volatile LONG fAttachInProgress[kMaxBuffers] = {};
  volatile LONG fCompletedDuringAttach[kMaxBuffers] = {};
  IsocChannel fChannel;
  ULONG fReceive = 1;
  ULONG fOwner = 0;
  HANDLE fBandwidth = nullptr;
  HANDLE fResource = nullptr;
  ULONG fLastStart = 0;
  ULONG fBytesPerPacket = 0;
  ULONG fPacketsPerBuffer = 0;
  ULONG fBufferCount = 0;
  ULONG fBufferSize = 0;
  IsocBuffer* fBuffers = nullptr;
  ULONG fBuiltBuffers = 0;
  IsocBuffer fFiller;
  UCHAR* fFillerPage = nullptr;
  ULONG fFillerAttached = 0;
  ULONG fAttached = 0;
  PMDL fMemoryMdl = nullptr;
  UCHAR* fMemory = nullptr;
  ULONG fMemorySize = 0;
  bool fContinuous = false;
  bool fWorkaround = false;
  ULONG fStartCycle = 0;
  volatile ULONG fState = kStopped;
};
