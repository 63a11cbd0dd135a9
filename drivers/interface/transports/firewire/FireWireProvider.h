// The transport of a unit on the IEEE 1394 bus: its register requests, the
// host address ranges the unit writes its status quadlets and status
// blocks into, the unit's identity from its configuration ROM, speed,
// generation count and cycle time, the isochronous bandwidth, channels and
// resources of its two streams, and the stream engine while audio runs.
//
// Requests that wait (the generation count, the address ranges, the
// isochronous requests, StartStreaming, StopStreaming) run below dispatch
// level; WriteBlock and GetCycleTime never wait. Notifications, the
// bus-reset routine and completions arrive in the bus driver's context.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/interface/models/DeviceContext.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/transports/CycleTimeSource.h"
#include "platform/bus/1394.h"

class CycleTimeSampler;
class FireWireStreamEngine;
class Irb1394Request;

// Sends the request block to the lower device as IOCTL_1394_CLASS and
// waits; STATUS_INSUFFICIENT_RESOURCES when no request can be built.
// Below dispatch level.
NTSTATUS SubmitIrbAndWait(IRB* irb, PDEVICE_OBJECT lower);

class FireWireProvider final : public TransportProvider, public CycleTimeSource, public PoolObject {
 public:
  static constexpr uint32_t kQuadletElements = 128;
  static constexpr uint32_t kBlockElements = 12;
  static constexpr uint32_t kBlockBytes = 512;
  static constexpr uint32_t kMaxWriteBlock = 248;
  static constexpr uint64_t kQuadletRangeOffset = 0x000100000000ull;
  static constexpr uint64_t kBlockRangeOffset = 0x000300000000ull;
  static constexpr uint64_t kUniqueIdMarker = 0x0000001234567890ull;
  static constexpr uint32_t kNoChannel = 64;

  // `guard` is the functional device's I/O guard: every request of the
  // provider holds it while with the bus.
  FireWireProvider(PDEVICE_OBJECT lower, Driver* model, RemoveGate* guard);
  ~FireWireProvider() override;
  // The provider of a model's unit: its lower device is the device below
  // the context's device object (the object itself when nothing is below).
  static TransportProvider* Make(const DeviceContext& context);

  // ---- TransportProvider ----
  NTSTATUS Start() override { return STATUS_SUCCESS; }
  void StopNotifications() override;
  AsyncRequest* CreateReadRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                  void* context = nullptr) override;
  AsyncRequest* CreateWriteRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                   void* context = nullptr) override;
  // The unit directory's key 0x17 packed into four bytes (see the .cpp);
  // the word holds them first byte lowest.
  const uint32_t* GetFirmwareVersion() override;
  uint64_t GetUniqueID() override;
  uint32_t GetTransmitChannel() override { return fTransmitChannel; }
  uint32_t GetReceiveChannel() override { return fReceiveChannel; }
  bool IsHostCapable() override;
  bool IsHighSpeed() override { return fSpeed > 3; }
  uint32_t GetCycleTime() override;
  void StartStreaming(StatusBlock* status, const StreamStart& start) override;
  void StopStreaming(StatusBlock* status, bool final) override;
  void UpdateGenerationCount() override { RefreshGenerationCount(); }
  void MarkResetPending(Driver*) override { ApplyPendingReset(); }
  void ApplyPendingReset() override { RefreshGenerationCount(); }
  void StopDevice() override {}
  void ResetDevice() override {}
  // ---- what the model's base asks of the transport ----
  // The bus generation (bits 0-11) and the speed code (bits 12-15).
  uint16_t GetStatusBits() override;
  // The periodic poll (time in ms, device power state, Plug and Play
  // state): in D0 the generation count is read again, so a reset the
  // notification missed is caught before the next request.
  void Poll(uint32_t timeMs, uint32_t powerState, uint32_t pnpState) override;
  // The buffer period's step (dispatch level): the next cycle-time query
  // goes out, so the seconds the period's stamps take stay one period old.
  void PeriodStep(uint32_t time, uint32_t, uint32_t) override;

  // ---- FireWire ----
  // GET_GENERATION_COUNT under the I/O guard; the count is kept on success.
  NTSTATUS RefreshGenerationCount();
  ULONG GetGenerationCount() const { return fGeneration; }
  // The first unit-directory entry with the key, 24 bits; 0 when absent.
  static uint32_t ReadUnitDirectoryEntry(uint8_t key, PDEVICE_OBJECT lower);
  // Reallocates both host ranges and answers the words the unit's
  // registers 0x0B04/0x0B08 take; the outputs stay as they were on failure.
  void GetNotifyAddresses(uint32_t* high, uint32_t* low) override;
  void GetBlockNotifyAddresses(uint32_t* high, uint32_t* low) override;
  // Sends up to 248 bytes as one asynchronous write; false while one is in
  // flight, when the block is longer, or when it could not be sent.
  bool WriteBlock(uint64_t address, const void* data, uint32_t length) override;
  // Listen, then talk; records error 18 at lines 1000 and 1007.
  void StartEngine(StatusBlock* status) override;
  NTSTATUS Shutdown();
  void DetermineSpeed();
  uint32_t GetSpeed() const { return fSpeed; }
  CycleTimeSampler* GetClock() const { return fClock; }
  HANDLE GetTransmitResource() const { return fTransmitResource; }
  HANDLE GetReceiveResource() const { return fReceiveResource; }

  // ---- CycleTimeSource ----
  void AddClockListener(StreamClock* listener) override { AddListener(listener); }
  void RemoveClockListener(StreamClock* listener) override { RemoveListener(listener); }

 private:
  struct FifoElement {
    ADDRESS_FIFO fifo;  // first: the bus hands the element back by it
    void* buffer;
    ULONG size;
  };
  struct Range {
    ADDRESS_RANGE range;
    HANDLE handle;
  };

  bool FillFifo(FifoElement* elements, uint32_t count, ULONG bytes, PSLIST_HEADER head, PKSPIN_LOCK lock);
  void FreeFifo(FifoElement* elements, uint32_t count);
  NTSTATUS AllocateRange(Range& range, uint64_t offset, ULONG length, PNOTIFICATION_ROUTINE routine,
                         PSLIST_HEADER head, PKSPIN_LOCK lock);
  void FreeRange(Range& range);
  void FreeRanges();
  NTSTATUS LocalNodeAddress(USHORT* address);
  NTSTATUS Isoch(ULONG function, HANDLE handle);
  RemoveGate* Guard() const;

  static void QuadletNotify(PNOTIFICATION_INFO info);
  static void BlockNotify(PNOTIFICATION_INFO info);
  static void BusResetRoutine(PVOID context);
  static NTSTATUS CycleTimeDone(PDEVICE_OBJECT device, PIRP irp, PVOID context);
  static NTSTATUS WriteBlockDone(PDEVICE_OBJECT device, PIRP irp, PVOID context);

  HANDLE fBandwidth = nullptr;
  SLIST_HEADER fQuadletFifo;
  KSPIN_LOCK fQuadletLock = 0;
  FifoElement fQuadletElements[kQuadletElements] = {};
  Range fQuadletRange = {};
  SLIST_HEADER fBlockFifo;
  KSPIN_LOCK fBlockLock = 0;
  FifoElement fBlockElements[kBlockElements] = {};
  Range fBlockRange = {};
  uint32_t fReceiveChannel = kNoChannel;
  uint32_t fTransmitChannel = kNoChannel;
  HANDLE fReceiveResource = nullptr;
  HANDLE fTransmitResource = nullptr;
  KSPIN_LOCK fCycleLock = 0;
  Irb1394Request* fCycleRequest = nullptr;
  uint32_t fLastCycleTime = 0;
  uint8_t fCycleInFlight = 0;
  Irb1394Request* fBlockRequest = nullptr;
  uint8_t fBlockBuffer[kMaxWriteBlock] = {};
  PMDL fBlockMdl = nullptr;
  volatile LONG fWriteInFlight = 0;
  // Refreshed by the poll and bus resets, read by every request as it goes out.
  std::atomic<ULONG> fGeneration{0};
  uint32_t fSpeed = SPEED_FLAGS_400;
  CycleTimeSampler* fClock = nullptr;
  uint64_t fUniqueId = kUniqueIdMarker;
  uint8_t fResetRegistered = 0;
  uint32_t fFirmware = 0;
  RemoveGate* fGuard;  // the four bytes, first in the low byte
};
