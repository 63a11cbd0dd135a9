// Thread-local slots. Each slot carries a generation that changes when it
// is freed; a thread's value counts only under the generation it was set
// in, so a slot handed out again reads null everywhere without visiting
// other threads' storage.
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

namespace {

// As many slots as the system offers a process.
constexpr DWORD kSlots = 1088;

struct Slots {
  std::mutex mutex;
  std::array<bool, kSlots> used{};
  std::array<std::atomic<uint64_t>, kSlots> generation{};
};

Slots& Table() {
  static Slots slots;
  return slots;
}

struct ThreadValue {
  uint64_t generation = 0;
  LPVOID value = nullptr;
};

// Grown to the highest slot the thread set.
thread_local std::vector<ThreadValue> tValues;

bool InUse(DWORD index) {
  if (index >= kSlots) return false;
  Slots& slots = Table();
  std::lock_guard<std::mutex> lock(slots.mutex);
  return slots.used[index];
}

}  // namespace

DWORD TlsAlloc() {
  Slots& slots = Table();
  std::lock_guard<std::mutex> lock(slots.mutex);
  for (DWORD i = 0; i < kSlots; ++i) {
    if (slots.used[i]) continue;
    slots.used[i] = true;
    return i;
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

LPVOID TlsGetValue(DWORD index) {
  if (!InUse(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  if (index >= tValues.size()) return nullptr;
  const ThreadValue& own = tValues[index];
  return own.generation == Table().generation[index].load(std::memory_order_acquire) ? own.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  if (!InUse(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= tValues.size()) tValues.resize(index + 1);
  tValues[index] = {Table().generation[index].load(std::memory_order_acquire), value};
  return TRUE;
}

BOOL TlsFree(DWORD index) {
  Slots& slots = Table();
  std::lock_guard<std::mutex> lock(slots.mutex);
  if (index >= kSlots || !slots.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  slots.used[index] = false;
  slots.generation[index].fetch_add(1, std::memory_order_acq_rel);
  return TRUE;
}
