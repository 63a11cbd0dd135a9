// The software bus object behind ChildBus: the clients, one ChildRecord per
// child, the identifier pool, the worker that creates child devices in
// batches, the passes that report and remove them, and the teardown.
#pragma once

#include <atomic>

#include "drivers/bus/BusDriver.h"
#include "drivers/bus/include/ChildBus.h"
#include "drivers/bus/src/BusPool.h"
#include "platform/wdm/wdm.h"

// One child. The raw and translated resource descriptors stay zero (type
// null): the children have no hardware.
struct ChildRecord : BusPoolObject {
  BusClient* owner;
  ChildContext* context;
  ChildDescription description;
  ULONG id;
  PDEVICE_OBJECT device;
  CM_PARTIAL_RESOURCE_DESCRIPTOR rawResource;
  CM_PARTIAL_RESOURCE_DESCRIPTOR translatedResource;
  ULONG state;  // kChildNew, kChildPresent, kChildBeingRemoved
  UCHAR busy;
  UCHAR revive;
};

inline constexpr ULONG kChildNew = 0;
inline constexpr ULONG kChildPresent = 1;
inline constexpr ULONG kChildBeingRemoved = 2;

class ChildBusObject final : public ChildBus, public BusPoolObject {
 public:
  // How long the teardown waits for child devices that function drivers
  // keep busy, on the machine clock, before it detaches them.
  static constexpr LONG kTeardownWaitMs = kSoftwareBusTeardownWaitMs;
  static constexpr LONG kEnumerationDelayMs = 2000;
  static constexpr LONG kIdleWakeMs = 180'000;

  // Made when the bus device starts: registers and enables the bus's device
  // interface and starts the worker. Null when it cannot be made.
  static ChildBusObject* Create(PDRIVER_OBJECT driver, PDEVICE_OBJECT busDevice, PDEVICE_OBJECT busPdo);
  // Enables the bus interface registered at creation. The bus device calls
  // it once it hands the object out: a client told of the arrival asks for
  // the object at once and, refused, would not ask again.
  void EnableInterface();
  // The teardown, when the bus device is removed; frees the object.
  static void Destroy(ChildBusObject* bus);

  bool RegisterClient(BusClient* client) override;
  bool UnregisterClient(BusClient* client) override;
  ULONG AddChild(BusClient* client, const ChildDescription* description) override;
  void RemoveChild(ULONG id) override;
  ChildParentObject* SetChildContext(ULONG id, ChildContext* context) override;
  void SetChildIdle(ULONG id, bool idle) override;
  ULONG GetInterfaceVersion() override;

  // The bus device's answer to the bus-relations query; completes nothing,
  // the caller passes the request down.
  void AnswerBusRelations(PIRP irp);
  // A child device's remove request.
  void CompleteRemoval(PDEVICE_OBJECT child);
  // A child device's start: a child that Plug and Play removed while it was
  // present (disabled) and starts again is a live child once more.
  void ChildStarted(PDEVICE_OBJECT child);
  // A copy of the record that holds the child device; false when none.
  bool CopyRecordOf(PDEVICE_OBJECT child, ChildRecord* copy);

  // The interface reference count (handed-out child resource interfaces).
  LONG InterfaceReferences() const { return fInterfaceReferences; }
  static ChildBusObject* OfContext(PVOID context);
  static void InterfaceReference(PVOID context);
  static void InterfaceDereference(PVOID context);
  static NTSTATUS GetChildResources(PVOID context, PDEVICE_OBJECT child, PCM_RESOURCE_LIST* raw,
                                    PCM_RESOURCE_LIST* translated);

  // Counters of the bus's own work (nothing in the bus reads them).
  SoftwareBusStatistics Statistics();
  // The worker waits for its timer and nothing is due at once.
  bool WorkerIdle();

 private:
  ChildBusObject() = default;
  ~ChildBusObject() = default;

  void Lock();
  void Unlock();
  void Schedule();
  void IdleRearm();
  void EnumerationPass();
  void RemovalPass();
  bool CreateChildDevice(ChildRecord* record);
  // What RemoveChild does to one record (the caller runs the removal pass).
  void RemoveRecord(ULONG index);
  void EraseRecord(ULONG index);
  ChildRecord* FindById(ULONG id, bool skipBeingRemoved);
  LONG IndexOfDevice(PDEVICE_OBJECT device);
  void ChildDeviceGone();
  void DetachRemaining();
  static void WorkerMain(PVOID context);

  PDRIVER_OBJECT fDriver = nullptr;
  PDEVICE_OBJECT fBusDevice = nullptr;
  PDEVICE_OBJECT fBusPdo = nullptr;
  UNICODE_STRING fInterfaceLink{};
  KMUTEX fLock;  // the bus lock (recursive)
  volatile LONG fInterfaceReferences = 0;
  volatile LONG fLiveChildren = 1;
  KEVENT fChildrenGone;
  bool fClosing = false;

  BusClient** fClients = nullptr;
  ULONG fClientCount = 0;
  ULONG fClientCapacity = 0;
  ChildRecord* fChildren[kChildBusMaxChildren] = {};
  ULONG fChildCount = 0;
  ULONG fFreeIds[kChildBusMaxChildren] = {};
  ULONG fFreeCount = 0;

  // The worker.
  PVOID fThread = nullptr;
  KTIMER fTimer;
  std::atomic<bool> fStop{false};
  bool fPending = false;
  LARGE_INTEGER fDueTime{};
  std::atomic<bool> fWaiting{false};

  std::atomic<ULONG> fWakeups{0};
  std::atomic<ULONG> fPasses{0};
  std::atomic<ULONG> fInvalidations{0};
  std::atomic<ULONG> fRelationsQueries{0};
};
