// The IEEE 1394 bus driver's request service (not for driver code): the
// asynchronous requests into the units' address spaces, the isochronous
// bandwidth, channels, resources and buffers worked cycle by cycle on the
// machine clock, the host address ranges the units write into, host
// information, node addresses, speed, generation and bus resets.
//
// Requests complete on the bus's own thread at DISPATCH_LEVEL, as do
// descriptor callbacks, address-range notifications and bus-reset
// notifications. The cycle clock runs at 8000 cycles per second on the
// machine clock; the thread works the elapsed cycles in batches whenever it
// runs (on real time at least every millisecond while a stream runs or a
// unit has a report of its own to make on the bus clock; on the manual
// clock when something wakes it, see Settle).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bus/1394.h"
#include "platform/wdm/wdm.h"

namespace hardware {
class FireWireUnit;
}

namespace platform::bus {

class Bus1394 {
 public:
  static constexpr uint32_t kDefaultBandwidthBytes = 5000;
  static constexpr USHORT kLocalBus = 0x3FF;
  static constexpr ULONG kDefaultHostCapabilities =
      HOST_INFO_PACKET_BASED | HOST_INFO_SUPPORTS_START_ON_CYCLE | HOST_INFO_SUPPORTS_RETURNING_ISO_HDR;

  Bus1394();
  ~Bus1394();
  Bus1394(const Bus1394&) = delete;
  Bus1394& operator=(const Bus1394&) = delete;

  // A child came or went (the unit behind it gets or loses its host port).
  void AddChild(PDEVICE_OBJECT pdo, std::shared_ptr<hardware::FireWireUnit> unit, USHORT node);
  void RemoveChild(PDEVICE_OBJECT pdo);

  // Serves one IOCTL_1394_CLASS request of a child; answers what the
  // dispatch routine returns (STATUS_PENDING for the requests that
  // complete on the bus thread).
  NTSTATUS Serve(PDEVICE_OBJECT pdo, PIRB irb, PIRP irp);

  // A bus reset: the generation grows, the units see it, the registered
  // routines run on the bus thread.
  void Reset();
  ULONG Generation() const;
  // The cycle-time register now (seconds 7 bits, cycle 13, offset 12).
  static ULONG CycleTimeNow();

  // Waits (real time) until the bus thread has worked every cycle up to
  // the machine clock's now and has nothing left to do.
  void Settle();

  // Test knobs.
  void SetBandwidthBudget(ULONG bytesPerFrame);
  ULONG BandwidthAvailable() const;
  ULONGLONG ChannelsInUse() const;
  void SetHostCapabilities(ULONG capabilities);
  void SetSpeed(ULONG speedFlags);
  size_t AddressRanges() const;
  size_t Resources() const;
  // Descriptor lists attached to all resources, not yet run or detached.
  size_t AttachedLists() const;
  // While paused the bus thread completes nothing (Settle must wait for
  // the resume).
  void Pause(bool paused);

 private:
  struct Range;
  struct Resource;
  struct Registration {
    PDEVICE_OBJECT pdo;
    PBUS_NOTIFICATION routine;
    PVOID context;
  };
  struct ChildInfo {
    std::shared_ptr<hardware::FireWireUnit> unit;
    USHORT node;
  };

  // Completes the IRP on the bus thread (after `before` ran there).
  NTSTATUS Pend(PIRP irp, NTSTATUS status, std::function<void()> before = nullptr);
  void Post(std::function<void()> work);
  void Run();
  void WorkCycles();
  // Moves one cycle's packet between the resource's descriptor and the
  // streaming units on its channel (under fLock).
  // Answers whether the descriptor was used (a listening one only when a
  // unit talked on its channel).
  bool CarryPacket(Resource& r, ISOCH_DESCRIPTOR& d, ULONG packet);
  static ULONG PacketsOf(const ISOCH_DESCRIPTOR& d);
  // The first cycle at which a child unit has a report of its own to make
  // (-1: none), under fLock.
  int64_t NextReportLocked() const;
  bool HostWrite(PDEVICE_OBJECT pdo, uint16_t node, uint64_t offset, const uint8_t* bytes, uint32_t length);

  NTSTATUS AsyncRead(PDEVICE_OBJECT pdo, IRB_REQ_ASYNC_READ& r, PIRP irp);
  NTSTATUS AsyncWrite(PDEVICE_OBJECT pdo, IRB_REQ_ASYNC_WRITE& r, PIRP irp);
  NTSTATUS AsyncStream(IRB_REQ_ASYNC_STREAM& r, PIRP irp);

  // fLock guards the bus state, fQueueLock the bus thread's work; a holder
  // of fLock may post work, never the other way round.
  mutable std::mutex fLock;
  std::mutex fQueueLock;
  std::condition_variable fWake;
  std::condition_variable fIdle;
  std::deque<std::function<void()>> fWork;
  bool fBusy = false;
  bool fStop = false;
  bool fPaused = false;
  std::thread fThread;

  std::map<PDEVICE_OBJECT, ChildInfo> fChildren;
  ULONG fGeneration = 0;
  ULONG fBandwidthBudget = kDefaultBandwidthBytes;
  ULONG fBandwidthUsed = 0;
  std::map<HANDLE, ULONG> fBandwidth;
  ULONGLONG fChannels = 0;
  std::vector<Resource*> fResources;
  std::vector<Range*> fRanges;
  std::vector<Registration> fRegistrations;
  ULONG fHostCapabilities = kDefaultHostCapabilities;
  ULONG fSpeed = SPEED_FLAGS_400;
  std::atomic<int64_t> fCycle{-1};  // the last cycle worked (counted from boot)
  void DrainWork();
};

// The machine's one 1394 bus service: made when the buses are built,
// ended (its thread joined) when they go; null in between.
Bus1394* Current1394Bus();
void Start1394Bus();
void Stop1394Bus();

}  // namespace platform::bus
