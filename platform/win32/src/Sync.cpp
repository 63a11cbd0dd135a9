// Events, mutexes and semaphores as handle-table objects over the
// dispatcher, the waits on their handles, and critical sections.
#include "platform/win32/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/dispatcher.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync_objects.h"

namespace platform {
namespace {

// Named objects of the machine, by name (case-sensitive, as Windows' object
// names). A name stays taken while a handle to its object is open.
struct NameTable {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<KernelObject>> names;
};

NameTable& Names() {
  static NameTable* t = new NameTable;
  return *t;
}

std::u16string Widen(const char* s) {
  std::u16string out;
  if (s)
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

// Creates or opens a named object. `make` builds a new one; `fits` says
// whether an existing one is of the wanted type.
template <class T, class Make>
HANDLE CreateNamed(const char16_t* name, Make make) {
  if (!name || !*name) {
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(make());
  }
  NameTable& t = Names();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.names.find(name);
  if (it != t.names.end()) {
    if (auto existing = it->second.lock()) {
      if (!std::dynamic_pointer_cast<T>(existing)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      SetLastError(ERROR_ALREADY_EXISTS);
      return InsertHandle(existing);
    }
  }
  std::shared_ptr<T> object = make();
  t.names[name] = object;
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(object);
}

template <class T>
HANDLE OpenNamed(const char16_t* name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  NameTable& t = Names();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.names.find(name);
  if (it != t.names.end())
    if (auto existing = std::dynamic_pointer_cast<T>(it->second.lock())) return InsertHandle(existing);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

template <class T>
std::shared_ptr<T> Lookup(HANDLE h) {
  auto object = LookupHandleAs<T>(h);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

DWORD WaitOnObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The references keep every object alive for the whole wait.
  std::vector<std::shared_ptr<KernelObject>> keep(count);
  std::vector<DispatcherObject*> objects(count);
  // A named event of the serving machine is waited on there, alone.
  if (count == 1)
    if (auto remote = LookupHandleAs<machine::MachineEvent>(handles[0])) return remote->WaitInMachine(ms);
  for (DWORD i = 0; i < count; ++i) {
    keep[i] = LookupHandle(handles[i]);
    objects[i] = keep[i] ? keep[i]->Waitable() : nullptr;
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  WaitOutcome outcome = Dispatcher::Wait(objects.data(), static_cast<int>(count), waitAll, DeadlineAfterMs(ms));
  switch (outcome.result) {
    case WaitResult::Object:
      return WAIT_OBJECT_0 + static_cast<DWORD>(outcome.index);
    case WaitResult::Abandoned:
      return WAIT_ABANDONED_0 + static_cast<DWORD>(outcome.index);
    case WaitResult::Timeout:
      return WAIT_TIMEOUT;
    default:
      return WAIT_FAILED;
  }
}

}  // namespace
}  // namespace platform

using namespace platform;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name && *name && machine::NamedEventsAreTheMachines())
    return machine::OpenMachineEvent(name, true, manualReset != FALSE, initialState != FALSE);
  return CreateNamed<EventObject>(name, [&] { return std::make_shared<EventObject>(manualReset, initialState); });
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  std::u16string wide = Widen(name);
  return CreateEventW(attributes, manualReset, initialState, name ? wide.c_str() : nullptr);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (name && *name && machine::NamedEventsAreTheMachines()) return machine::OpenMachineEvent(name, false, false, false);
  return OpenNamed<EventObject>(name);
}

namespace {
// An event of the serving machine, signalled there (operation as
// MachineEvent::Signal); false when `event` is no such handle.
bool SignalInMachine(HANDLE event, int operation, BOOL* result) {
  auto remote = LookupHandleAs<machine::MachineEvent>(event);
  if (!remote) return false;
  *result = remote->Signal(operation);
  return true;
}
}  // namespace

BOOL SetEvent(HANDLE event) {
  if (BOOL result; SignalInMachine(event, 0, &result)) return result;
  auto e = Lookup<EventObject>(event);
  if (!e) return FALSE;
  e->fObject.Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  if (BOOL result; SignalInMachine(event, 1, &result)) return result;
  auto e = Lookup<EventObject>(event);
  if (!e) return FALSE;
  e->fObject.Reset();
  return TRUE;
}

BOOL PulseEvent(HANDLE event) {
  if (BOOL result; SignalInMachine(event, 2, &result)) return result;
  auto e = Lookup<EventObject>(event);
  if (!e) return FALSE;
  e->fObject.Pulse();
  return TRUE;
}

MutexObject::~MutexObject() {
  if (fNameLock >= 0) close(fNameLock);
}

namespace {

// The lock file of a mutex name under the machine root: the name's UTF-16
// units in hexadecimal, so any name (backslashes, "Global\" prefixes) is a
// plain file name. -1 when the folder or file cannot be made.
int OpenNameLockFile(const char16_t* name) {
  const std::string folder = MachineRoot() + "/objects";
  mkdir(folder.c_str(), 0755);
  std::string file = folder + "/mutex-";
  char unit[8];
  for (const char16_t* p = name; *p; ++p) {
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(*p));
    file += unit;
  }
  file += ".lock";
  return open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  HANDLE h = CreateNamed<MutexObject>(name, [&] { return std::make_shared<MutexObject>(initialOwner); });
  // Opening an existing mutex does not take ownership, as on Windows.
  if (!h || !name || !*name || GetLastError() != ERROR_SUCCESS) return h;
  // A new name in this process: named mutexes are machine-wide, so another
  // program on the same machine root may hold it already. The name is held
  // as an exclusive lock on its file for as long as the object lives; the
  // system drops the lock when the holding process ends, however it ends.
  if (auto mutex = Lookup<MutexObject>(h)) {
    const int file = OpenNameLockFile(name);
    if (file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0) {
      mutex->fNameLock = file;
    } else {
      if (file >= 0) close(file);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  std::u16string wide = Widen(name);
  return CreateMutexW(attributes, initialOwner, name ? wide.c_str() : nullptr);
}

namespace {

// Whether another open of the name's lock file holds it: another program
// of the machine has a mutex of that name.
bool HeldElsewhere(const char16_t* name) {
  const std::string folder = MachineRoot() + "/objects";
  std::string file = folder + "/mutex-";
  char unit[8];
  for (const char16_t* p = name; *p; ++p) {
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(*p));
    file += unit;
  }
  file += ".lock";
  const int descriptor = open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool held = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
  close(descriptor);
  return held;
}

}  // namespace

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  HANDLE h = OpenNamed<MutexObject>(name);
  if (h || !name || !*name || !HeldElsewhere(name)) return h;
  h = CreateNamed<MutexObject>(name, [] { return std::make_shared<MutexObject>(FALSE); });
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name) {
  std::u16string wide = Widen(name);
  return OpenMutexW(access, inherit, name ? wide.c_str() : nullptr);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = Lookup<MutexObject>(mutex);
  if (!m) return FALSE;
  if (!m->fObject.ReleaseMutant(Dispatcher::CurrentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed<SemaphoreObject>(
      name, [&] { return std::make_shared<SemaphoreObject>(initialCount, maximumCount); });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto s = Lookup<SemaphoreObject>(semaphore);
  if (!s) return FALSE;
  int32_t previous = 0;
  if (!s->fObject.ReleaseSemaphore(releaseCount, &previous)) {
    SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = previous;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) { return WaitOnObjects(1, &handle, false, ms); }
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD ms, BOOL) { return WaitOnObjects(1, &handle, false, ms); }
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  return WaitOnObjects(count, handles, waitAll != FALSE, ms);
}
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, BOOL) {
  return WaitOnObjects(count, handles, waitAll != FALSE, ms);
}

DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD ms, BOOL) {
  auto object = LookupHandle(toSignal);
  if (auto e = std::dynamic_pointer_cast<EventObject>(object)) {
    e->fObject.Set();
  } else if (auto m = std::dynamic_pointer_cast<MutexObject>(object)) {
    if (!m->fObject.ReleaseMutant(Dispatcher::CurrentThreadId())) {
      SetLastError(ERROR_NOT_OWNER);
      return WAIT_FAILED;
    }
  } else if (auto s = std::dynamic_pointer_cast<SemaphoreObject>(object)) {
    if (!s->fObject.ReleaseSemaphore(1, nullptr)) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return WAIT_FAILED;
    }
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WaitForSingleObject(toWaitOn, ms);
}

// Critical sections: a recursive mutex behind the caller's record.
void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  section->Impl = new std::recursive_mutex;
  section->LockCount = -1;
  section->RecursionCount = 0;
  section->OwningThread = 0;
  section->SpinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
  InitializeCriticalSection(section);
  section->SpinCount = spinCount;
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  auto* mutex = static_cast<std::recursive_mutex*>(section->Impl);
  if (!mutex->try_lock()) {
    Dispatcher::NoteBlockedOutside(true);
    mutex->lock();
    Dispatcher::NoteBlockedOutside(false);
  }
  section->OwningThread = static_cast<DWORD>(Dispatcher::CurrentThreadId());
  ++section->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  if (!static_cast<std::recursive_mutex*>(section->Impl)->try_lock()) return FALSE;
  section->OwningThread = static_cast<DWORD>(Dispatcher::CurrentThreadId());
  ++section->RecursionCount;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (--section->RecursionCount == 0) section->OwningThread = 0;
  static_cast<std::recursive_mutex*>(section->Impl)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<std::recursive_mutex*>(section->Impl);
  section->Impl = nullptr;
}
