// The handle-table objects behind events, mutexes and semaphores, for the
// layers that must reach the dispatcher object of a user handle (the kernel
// layer's ObReferenceObjectByHandle).
#pragma once

#include "platform/win32/dispatcher.h"
#include "platform/win32/handles.h"

namespace platform {

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : fObject(manualReset ? DispatcherObject::Kind::NotificationEvent : DispatcherObject::Kind::SynchronizationEvent,
                initialState ? 1 : 0) {}
  DispatcherObject* Waitable() override { return &fObject; }
  const char* TypeName() const override { return "Event"; }
  DispatcherObject fObject;
};

class MutexObject : public KernelObject {
 public:
  explicit MutexObject(bool initialOwner) : fObject(DispatcherObject::Kind::Mutant, initialOwner ? 1 : 0) {}
  // Lets go of the machine-wide name (CreateMutexW).
  ~MutexObject() override;
  DispatcherObject* Waitable() override { return &fObject; }
  const char* TypeName() const override { return "Mutant"; }
  DispatcherObject fObject;
  // The lock file that holds the name for the whole machine root; -1 when
  // unnamed or held by another process.
  int fNameLock = -1;
};

class SemaphoreObject : public KernelObject {
 public:
  SemaphoreObject(int32_t initial, int32_t limit) : fObject(DispatcherObject::Kind::Semaphore, initial, limit) {}
  DispatcherObject* Waitable() override { return &fObject; }
  const char* TypeName() const override { return "Semaphore"; }
  DispatcherObject fObject;
};

}  // namespace platform
