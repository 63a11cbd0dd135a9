// The driver's object for one FireWire unit of a video interface: made by
// the unit's device object when it starts, by the unit's software version
// (18/34 RS-422, 19/35 isochronous, 20/36 configuration), it joins the API's
// node list and answers the node operations the API selectors reach:
// properties, register reads and writes, block transfers, configuration
// upload and isochronous ownership.
#pragma once

#include "drivers/video/fwvideo/FWVideoBusRequest.h"
#include "drivers/video/fwvideo/BusTarget.h"
#include "drivers/video/fwvideo/FWVideoApiStatus.h"
#include "drivers/video/fwvideo/FWVideoNodeEvents.h"
#include "drivers/video/fwvideo/FWVideoPool.h"
#include "platform/wdm/wdm.h"

class IsocStream;
class RemovalGate;

// What the device object gives its node.
struct FWVideoNodeContext {
  PDEVICE_OBJECT lower = nullptr;  // the bus device below the unit's device
  RemovalGate* gate = nullptr;
  ULONG osClass = 4;
  FWVideoNodeEvents* events = nullptr;
};

class FireWireNode : public FWVideoObject, public BusTarget {
 public:
  static constexpr ULONG kBlockBytes = 248;
  static constexpr ULONG kStreamBytes = 2048;
  static constexpr ULONG kSpeedCodeS100 = 0;
  static constexpr ULONG kSpeedCodeS200 = 256;
  static constexpr ULONG kSpeedCodeS400 = 512;
  static constexpr ULONG kSpeedCodeS800 = 768;

  // The unit's software version from its unit directory (0 when none).
  static ULONG ReadDeviceType(PDEVICE_OBJECT lower);
  // The node of the device type's class, built and joined; null for any
  // other type or when it could not be built.
  static FireWireNode* Create(const FWVideoNodeContext& context, ULONG deviceType);

  virtual ~FireWireNode();
  FireWireNode(const FireWireNode&) = delete;
  FireWireNode& operator=(const FireWireNode&) = delete;

  virtual void OnSystemSleep() {}
  virtual void OnPowerUp() { RefreshGenerationCount(); }
  virtual ULONG GetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key);
  virtual ULONG SetProperty(FWVideoApiStatus* status, ULONG clientId, ULONG key, ULONG value);
  virtual ULONG ReadQuadlet(FWVideoApiStatus* status, ULONG offset);
  virtual void WriteQuadlet(FWVideoApiStatus* status, ULONG clientId, ULONG offset, ULONG value);
  // Answers 1 while a block write is in flight (nothing sent), else 0.
  virtual ULONG WriteBlock(FWVideoApiStatus* status, ULONG offset, const UCHAR* data, ULONG length);
  virtual ULONG ReadBlock(FWVideoApiStatus*, UCHAR*, ULONG) { return 0; }
  virtual void SendStream(FWVideoApiStatus* status, const UCHAR* data, ULONG length, ULONG channel);
  virtual void UploadConfig(FWVideoApiStatus*, ULONG, const UCHAR*, ULONG) {}
  virtual void OnBusReset() { RefreshGenerationCount(); }
  // A bus reset as the driver takes it: the speed is forgotten, then the
  // node's own OnBusReset.
  void BusReset();
  virtual void RefreshNotifyAddress() {}
  virtual ULONG IsocOwner() const { return 0; }
  virtual IsocStream* OpenIsoc(FWVideoApiStatus*, ULONG, ULONG) { return nullptr; }
  virtual void CloseIsoc(FWVideoApiStatus*, ULONG) {}

  // The bus cycle time of the last completed query (0 when it failed);
  // may be called at DISPATCH_LEVEL.
  ULONG ReadBusCycleTime();
  // 512 (S400) or 768 (S800 or faster).
  ULONG LinkSpeedCode();
  // The bus speed flags to the node (SPEED_FLAGS_400 or faster).
  ULONG Speed();
  // Whether the host answers the host-capability query (level 8; asked
  // only on OS class 5).
  bool HostHasCapability();
  ULONGLONG UniqueId();

  ULONG DeviceType() const { return fDeviceType; }
  ULONG Handle() const { return fHandle; }
  void SetHandle(ULONG handle) { fHandle = handle; }
  FWVideoNodeEvents* Events() const { return fContext.events; }
  ULONG OsClass() const { return fContext.osClass; }

  // BusTarget
  PDEVICE_OBJECT BusDevice() const override { return fContext.lower; }
  RemovalGate* Gate() const override { return fContext.gate; }
  ULONG Generation() const override { return __atomic_load_n(&fGeneration, __ATOMIC_SEQ_CST); }
  bool RefreshGeneration() override;

 protected:
  FireWireNode(const FWVideoNodeContext& context, ULONG deviceType);
  // Creates the requests, reads the generation, registers for bus resets,
  // joins the node list and allocates the stream buffer.
  virtual bool Init();
  void RefreshGenerationCount();
  // Writes the 48-bit host address to the device's register pair.
  void WriteAddress(ULONG highOffset, ULONG lowOffset, ULONG high, ULONG low);

 private:
  static void OnReset(PVOID context);
  static void OnCycleTime(void* context, NTSTATUS status);
  static void OnBlockWritten(void* context, NTSTATUS status);

  FWVideoNodeContext fContext;
  ULONG fDeviceType;
  ULONG fHandle = 0;
  volatile ULONG fGeneration = 0;
  bool fUniqueIdRead = false;
  ULONGLONG fUniqueId = 0;
  bool fSpeedKnown = false;
  ULONG fSpeed = SPEED_FLAGS_400;
  bool fResetRegistered = false;
  bool fJoined = false;

  KSPIN_LOCK fCycleLock;
  RawRequest fCycleRequest;
  IRB fCycleIrb{};
  volatile LONG fCycleBusy = 0;
  ULONG fCycleTime = 0;

  RawRequest fBlockRequest;
  IRB fBlockIrb{};
  volatile LONG fBlockBusy = 0;
  UCHAR* fBlockBuffer = nullptr;
  PMDL fBlockMdl = nullptr;
  UCHAR* fStreamBuffer = nullptr;
  PMDL fStreamMdl = nullptr;
};
