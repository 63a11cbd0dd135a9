// System threads, kernel handles and object references.
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "Internal.h"
#include "platform/wdm/caller.h"
#include "platform/wdm/probe.h"
#include "platform/wdm/ps.h"
#include "platform/wdm/rtl.h"
#include "platform/win32/dispatcher.h"
#include "platform/win32/handles.h"

// Object types: distinct addresses compared by ObReferenceObjectByHandle.
namespace {
char gEventType, gSemaphoreType, gThreadType, gProcessType, gFileType;
POBJECT_TYPE gEventTypePtr = reinterpret_cast<POBJECT_TYPE>(&gEventType);
POBJECT_TYPE gSemaphoreTypePtr = reinterpret_cast<POBJECT_TYPE>(&gSemaphoreType);
POBJECT_TYPE gThreadTypePtr = reinterpret_cast<POBJECT_TYPE>(&gThreadType);
POBJECT_TYPE gProcessTypePtr = reinterpret_cast<POBJECT_TYPE>(&gProcessType);
POBJECT_TYPE gFileTypePtr = reinterpret_cast<POBJECT_TYPE>(&gFileType);
char gSystemProcess;
}  // namespace
POBJECT_TYPE* ExEventObjectType = &gEventTypePtr;
POBJECT_TYPE* ExSemaphoreObjectType = &gSemaphoreTypePtr;
POBJECT_TYPE* PsThreadType = &gThreadTypePtr;
POBJECT_TYPE* PsProcessType = &gProcessTypePtr;
POBJECT_TYPE* IoFileObjectType = &gFileTypePtr;

namespace platform::wdm {

PFILE_OBJECT FileObjectOfHandleObject(const std::shared_ptr<KernelObject>& object);

namespace {

// The object of a system thread: signalled when the thread ends.
class SystemThreadObject : public KernelObject {
 public:
  DispatcherObject* Waitable() override { return &fSignal; }
  const char* TypeName() const override { return "Thread"; }
  DispatcherObject fSignal{DispatcherObject::Kind::Signalled, 0};
};

struct SystemThreadExit {
  NTSTATUS status;
};

struct ObjectTables {
  std::mutex lock;
  std::set<HANDLE> kernelHandles;
  struct Ref {
    std::shared_ptr<KernelObject> keep;
    long count = 0;
  };
  std::unordered_map<const void*, Ref> refs;
  std::set<const void*> systemThreads;
};

ObjectTables& Tables() {
  static ObjectTables* t = new ObjectTables;
  return *t;
}

std::atomic<int> gRunningThreads{0};
thread_local bool tSystemThread = false;

}  // namespace

void MarkKernelHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(Tables().lock);
  Tables().kernelHandles.insert(handle);
}

bool IsKernelHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(Tables().lock);
  return Tables().kernelHandles.count(handle) != 0;
}

void ForgetKernelHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(Tables().lock);
  Tables().kernelHandles.erase(handle);
}

int RunningSystemThreads() { return gRunningThreads.load(); }

}  // namespace platform::wdm

using namespace platform::wdm;

NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG, POBJECT_ATTRIBUTES attributes, HANDLE process,
                              PCLIENT_ID clientId, PKSTART_ROUTINE routine, PVOID context) {
  if (!CheckIrql("PsCreateSystemThread", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (!threadHandle || !routine || process) return STATUS_INVALID_PARAMETER;
  auto object = std::make_shared<SystemThreadObject>();
  PDRIVER_OBJECT driver = CurrentDriver();
  {
    std::lock_guard<std::mutex> lock(Tables().lock);
    Tables().systemThreads.insert(&object->fSignal);
  }
  HANDLE handle = platform::InsertHandle(object);
  if (!handle) return STATUS_INSUFFICIENT_RESOURCES;
  if (attributes && (attributes->Attributes & OBJ_KERNEL_HANDLE)) MarkKernelHandle(handle);
  ++gRunningThreads;
  platform::Dispatcher::CountMachineThread(1);
  std::thread([object, routine, context, driver] {
    tCurrentThread = reinterpret_cast<PKTHREAD>(&object->fSignal);
    tSystemThread = true;
    SetThreadIrql(PASSIVE_LEVEL);
    platform::Dispatcher::EnterMachineThread();
    {
      DriverScope scope(driver);
      try {
        routine(context);
      } catch (const SystemThreadExit&) {
      } catch (const KernelFault& fault) {
        KernelBugCheck("a kernel fault (status " + std::to_string(static_cast<ULONG>(fault.Status())) +
                           ") left a system thread",
                       0x1E);
      }
      if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        KernelBugCheck("a system thread ended above PASSIVE_LEVEL", IRQL_NOT_LESS_OR_EQUAL);
    }
    platform::Dispatcher::LeaveMachineThread();
    object->fSignal.SignalForever();
    --gRunningThreads;
  }).detach();
  if (clientId) {
    clientId->UniqueProcess = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(getpid()));
    clientId->UniqueThread = nullptr;
  }
  *threadHandle = handle;
  return STATUS_SUCCESS;
}

NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus) {
  if (!tSystemThread) KernelBugCheck("PsTerminateSystemThread outside a system thread", 0x05);
  throw SystemThreadExit{exitStatus};
}

HANDLE PsGetCurrentThreadId() {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(platform::Dispatcher::CurrentThreadId()));
}
HANDLE PsGetCurrentProcessId() {
  const pid_t caller = platform::wdm::CallerProcess();
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(caller ? caller : getpid()));
}
PETHREAD PsGetCurrentThread() { return KeGetCurrentThread(); }
PEPROCESS PsGetCurrentProcess() { return reinterpret_cast<PEPROCESS>(&gSystemProcess); }
PEPROCESS IoGetCurrentProcess() { return PsGetCurrentProcess(); }

BOOLEAN PsIsSystemThread(PETHREAD thread) {
  std::lock_guard<std::mutex> lock(Tables().lock);
  return Tables().systemThreads.count(thread) != 0;
}

BOOLEAN PsGetVersion(PULONG major, PULONG minor, PULONG build, PUNICODE_STRING) {
  WindowsVersion v = GetWindowsVersion();
  if (major) *major = v.major;
  if (minor) *minor = v.minor;
  if (build) *build = v.build;
  return FALSE;  // a free build
}

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                                   PVOID* object, POBJECT_HANDLE_INFORMATION info) {
  if (!CheckIrql("ObReferenceObjectByHandle", APC_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (!object) return STATUS_INVALID_PARAMETER;
  *object = nullptr;
  if (mode == UserMode && IsKernelHandle(handle)) return STATUS_INVALID_HANDLE;
  // An attached program's handle values are its own process's: the same
  // value here names a machine object, never one the program may name. The
  // program's link answers for its handles (its events, set machine-wide).
  std::shared_ptr<platform::KernelObject> found;
  if (mode == UserMode && platform::wdm::CallerProcess()) {
    const platform::wdm::CallerLink* link = platform::wdm::CurrentCallerLink();
    if (link && link->resolveHandle) found = link->resolveHandle(handle);
  } else {
    found = platform::LookupHandle(handle);
  }
  if (!found) return STATUS_INVALID_HANDLE;
  std::string kind = found->TypeName();
  if (PFILE_OBJECT file = FileObjectOfHandleObject(found)) {
    if (type && type != *IoFileObjectType) return STATUS_OBJECT_TYPE_MISMATCH;
    ReferenceFileObject(file);
    *object = file;
  } else {
    platform::DispatcherObject* waitable = found->Waitable();
    bool fits = !type || (type == *ExEventObjectType && kind == "Event") ||
                (type == *ExSemaphoreObjectType && kind == "Semaphore") || (type == *PsThreadType && kind == "Thread");
    if (!fits || !waitable) return STATUS_OBJECT_TYPE_MISMATCH;
    std::lock_guard<std::mutex> lock(Tables().lock);
    auto& ref = Tables().refs[waitable];
    ref.keep = found;
    ++ref.count;
    *object = waitable;
  }
  if (info) {
    info->HandleAttributes = 0;
    info->GrantedAccess = 0x1F0003;
  }
  return STATUS_SUCCESS;
}

NTSTATUS ObReferenceObjectByPointer(PVOID object, ACCESS_MASK, POBJECT_TYPE, KPROCESSOR_MODE) {
  ObfReferenceObject(object);
  return STATUS_SUCCESS;
}

LONG_PTR ObfReferenceObject(PVOID object) {
  if (!object) return 0;
  {
    std::lock_guard<std::mutex> lock(Tables().lock);
    auto it = Tables().refs.find(object);
    if (it != Tables().refs.end()) return ++it->second.count;
  }
  if (IsFileObject(object)) {
    ReferenceFileObject(static_cast<PFILE_OBJECT>(object));
  } else if (IsDeviceObject(object)) {
    ReferenceDeviceObject(static_cast<PDEVICE_OBJECT>(object));
  }
  return 1;
}

LONG_PTR ObfDereferenceObject(PVOID object) {
  if (!object) return 0;
  std::shared_ptr<platform::KernelObject> last;  // released outside the lock
  {
    std::lock_guard<std::mutex> lock(Tables().lock);
    auto it = Tables().refs.find(object);
    if (it != Tables().refs.end()) {
      long left = --it->second.count;
      if (left == 0) {
        last = std::move(it->second.keep);
        Tables().refs.erase(it);
      }
      return left;
    }
  }
  if (IsFileObject(object)) {
    DereferenceFileObject(static_cast<PFILE_OBJECT>(object));
  } else if (IsDeviceObject(object)) {
    DereferenceDeviceObject(static_cast<PDEVICE_OBJECT>(object));
  }
  return 0;
}

NTSTATUS ZwClose(HANDLE handle) {
  if (!CheckIrql("ZwClose", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  ForgetKernelHandle(handle);
  return CloseHandle(handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}
