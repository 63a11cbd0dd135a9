// The handle table: every HANDLE of a kernel object (event, mutex, thread,
// file, device, mailslot...) names a reference-counted object here.
// Closing the last handle of an object tells it (a device file then sends
// its cleanup request); the object itself lives while references remain.
#pragma once

#include <atomic>
#include <memory>

#include "platform/win32/types.h"

namespace platform {

class DispatcherObject;

class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  virtual ~KernelObject();
  // The wait state, for objects that can be waited on.
  virtual DispatcherObject* Waitable() { return nullptr; }
  // Called once when the last handle to the object is closed.
  virtual void OnLastHandleClosed() {}
  virtual const char* TypeName() const { return "Object"; }

  std::atomic<int> fHandleCount{0};
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Number of open handles (for leak checks in tests).
size_t OpenHandleCount();

}  // namespace platform

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

BOOL CloseHandle(HANDLE handle);
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                     BOOL inherit, DWORD options);
