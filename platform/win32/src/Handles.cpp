// The handle table. Handle values are multiples of 4 starting at 4, as on
// Windows; a closed value is not handed out again soon (the counter runs on),
// so a stale handle fails instead of naming someone else's object.
#include "platform/win32/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/win32/errors.h"

namespace platform {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> entries;
  uintptr_t next = 4;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

constexpr uintptr_t kCurrentProcess = static_cast<uintptr_t>(-1);
constexpr uintptr_t kCurrentThread = static_cast<uintptr_t>(-2);

}  // namespace

std::shared_ptr<KernelObject> CurrentThreadObject();

KernelObject::~KernelObject() = default;

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  if (t.next >= 0x7FFFFFF0u) t.next = 4;
  while (t.entries.count(value)) {
    value = t.next;
    t.next += 4;
  }
  object->fHandleCount.fetch_add(1);
  t.entries.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == kCurrentThread) return CurrentThreadObject();
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.entries.find(value);
  if (it == t.entries.end()) return nullptr;
  return it->second;
}

size_t OpenHandleCount() {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.lock);
  return t.entries.size();
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == platform::kCurrentProcess || value == platform::kCurrentThread) return TRUE;
  std::shared_ptr<platform::KernelObject> object;
  {
    auto& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.entries.find(value);
    if (it == t.entries.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    t.entries.erase(it);
  }
  // Outside the table lock: a device's cleanup may open or close handles.
  if (object->fHandleCount.fetch_sub(1) == 1) object->OnLastHandleClosed();
  return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(platform::kCurrentProcess); }
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(platform::kCurrentThread); }

BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, LPHANDLE target, DWORD, BOOL, DWORD options) {
  auto object = platform::LookupHandle(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HANDLE copy = platform::InsertHandle(object);
  if (target) *target = copy;
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}
