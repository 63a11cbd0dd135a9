// The driver-wide object behind the numbered FireWire video API: the list
// of nodes with their handles, the registered clients and the pool of
// client ids, the notifications for them, and the selector switch that
// IOCTL_FWVIDEO_CALL_METHOD and the kernel gateway deliver. Made on first
// use, destroyed at unload.
#pragma once

#include "drivers/video/fwvideo/FWVideoApiStatus.h"
#include "drivers/video/fwvideo/FWVideoNodeEvents.h"
#include "drivers/video/fwvideo/FWVideoPool.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "platform/wdm/wdm.h"

class DriverApiSession;
class FireWireNode;
class IsocStream;

// What the API needs of the driver's device manager.
class FWVideoApiManager {
 public:
  virtual bool IsShuttingDown() = 0;
  // A use of the manager's gate (false once it closes), and its release.
  virtual bool TakeUse() = 0;
  virtual void DropUse() = 0;
  // A client that held a device reference left: one release is owed to
  // the next close of the control device.
  virtual void OweRelease() = 0;
  virtual PDEVICE_OBJECT ControlDevice() = 0;

 protected:
  ~FWVideoApiManager() = default;
};

struct FWVideoClient {
  UCHAR target[16];
  DriverApiSession* session;
  ULONG id;
  ULONG kind;         // 0, 1 or 2
  ULONG mappingMode;  // 0 system space, 1 the caller's process
  IsocStream* stream;
  ULONG nodeHandle;
  PMDL mappingMdl;
  PVOID mapping;
  bool holdsDeviceReference;
};

class DriverApi final : public FWVideoObject, public FWVideoNodeEvents {
 public:
  static constexpr ULONG kMaxNodes = 64;

  // The one API object (made on first use; null when short of memory).
  static DriverApi* Get();
  static DriverApi* Existing();
  static void Destroy();
  void SetManager(FWVideoApiManager* manager);

  // The control device's DEVICE_CONTROL.
  static NTSTATUS DispatchDeviceControl(PIRP irp);
  static void SetError(FWVideoApiStatus* status, ULONG code, long line) {
    FWVideoSetError(status, code, "DriverApi", line);
  }

  ULONG CallMethod(DriverApiSession* session, ULONG selector, ULONGLONG record, KPROCESSOR_MODE mode);
  // Every client registered through the session leaves, as selector 5
  // makes it leave.
  void UnregisterSessionClients(DriverApiSession* session);

  // FWVideoNodeEvents
  void NodeJoined(FireWireNode* node) override;
  void NodeLeft(FireWireNode* node) override;
  void BusReset() override;
  void PostToAll(ULONG key, ULONG a, ULONG b, ULONG c, ULONG exceptClient) override;
  void PostTo(ULONG clientId, ULONG key, ULONG a, ULONG b, ULONG c) override;

  ULONG NodeCount();
  ULONG ClientCount();

 private:
  DriverApi();
  ~DriverApi();

  void LockApi() { KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr); }
  void UnlockApi() { KeReleaseMutex(&fMutex, FALSE); }
  FireWireNode* FindNode(ULONG handle);
  // The client of the id registered through the session (null when none).
  FWVideoClient* FindClient(ULONG id, DriverApiSession* session);
  ULONG Register(FWVideoApiStatus* status, DriverApiSession* session, ULONG kind, const UCHAR* target,
                 KPROCESSOR_MODE mode);
  void Unregister(FWVideoClient* client);
  void CloseStream(FWVideoClient* client);
  void RemoveMapping(FWVideoClient* client);
  void Post(FWVideoClient* client, ULONG key, ULONG a, ULONG b, ULONG c);
  static void OnResetWork(PDEVICE_OBJECT device, PVOID context);

  FWVideoApiManager* fManager = nullptr;
  KMUTEX fMutex;
  KSPIN_LOCK fClientLock;
  struct NodeEntry {
    FireWireNode* node;
    ULONG handle;
  };
  NodeEntry fNodes[kMaxNodes] = {};
  ULONG fNodeCount = 0;
  ULONG fNextHandle = 1;
  FWVideoClient* fClients[kFWVideoMaxClients] = {};
  ULONG fClientCount = 0;
  ULONG fFreeIds[kFWVideoMaxClients] = {};
  ULONG fFreeHead = 0;
  ULONG fFreeCount = 0;
  volatile LONG fPendingWork = 0;
};
