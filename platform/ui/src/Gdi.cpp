#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ui/gdi.h"
#include "platform/win32/errors.h"

namespace {

struct Objects {
  std::mutex lock;
  std::map<HGDIOBJ, LOGBRUSH> brushes;
  uintptr_t next = 0x40010;
};

Objects& G() {
  static Objects* objects = new Objects;
  return *objects;
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF color) {
  std::lock_guard<std::mutex> lock(G().lock);
  HBRUSH brush = reinterpret_cast<HBRUSH>(G().next);
  G().next += 4;
  G().brushes[brush] = LOGBRUSH{BS_SOLID, color & 0x00FFFFFFu, 0};
  return brush;
}

// Each kind of GDI object beyond brushes (regions, fonts) brings its own
// deleter; a handle goes to each in turn until one knows it.
constexpr int kMaxDeleters = 8;
static std::atomic<BOOL (*)(HGDIOBJ)> gDeleters[kMaxDeleters];

BOOL DeleteObject(HGDIOBJ object) {
  {
    std::lock_guard<std::mutex> lock(G().lock);
    if (G().brushes.erase(object)) return TRUE;
  }
  for (auto& slot : gDeleters) {
    auto deleter = slot.load();
    if (deleter && deleter(object)) return TRUE;
  }
  return FALSE;
}

void platform::ui::SetGdiObjectDeleter(BOOL (*deleter)(HGDIOBJ object)) {
  if (!deleter) return;
  for (auto& slot : gDeleters) {
    BOOL (*expected)(HGDIOBJ) = nullptr;
    if (slot.load() == deleter) return;
    if (slot.compare_exchange_strong(expected, deleter)) return;
    if (expected == deleter) return;
  }
}

constexpr int kMaxCounters = 8;
static std::atomic<size_t (*)()> gCounters[kMaxCounters];

void platform::ui::SetGdiObjectCounter(size_t (*counter)()) {
  if (!counter) return;
  for (auto& slot : gCounters) {
    size_t (*expected)() = nullptr;
    if (slot.load() == counter) return;
    if (slot.compare_exchange_strong(expected, counter)) return;
    if (expected == counter) return;
  }
}

size_t platform::ui::LiveGdiObjectCount() {
  size_t count;
  {
    std::lock_guard<std::mutex> lock(G().lock);
    count = G().brushes.size();
  }
  for (auto& slot : gCounters) {
    auto counter = slot.load();
    if (counter) count += counter();
  }
  return count;
}

static std::atomic<int (*)(HGDIOBJ, int, LPVOID)> gDescribers[kMaxDeleters];

void platform::ui::SetGdiObjectDescriber(int (*describer)(HGDIOBJ object, int size, LPVOID buffer)) {
  if (!describer) return;
  for (auto& slot : gDescribers) {
    int (*expected)(HGDIOBJ, int, LPVOID) = nullptr;
    if (slot.load() == describer) return;
    if (slot.compare_exchange_strong(expected, describer)) return;
    if (expected == describer) return;
  }
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  bool brush;
  {
    std::lock_guard<std::mutex> lock(G().lock);
    brush = G().brushes.count(object) != 0;
  }
  if (!brush) {
    for (auto& slot : gDescribers) {
      auto describer = slot.load();
      if (!describer) continue;
      if (int n = describer(object, size, buffer)) return n;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(G().lock);
  auto it = G().brushes.find(object);
  if (it == G().brushes.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!buffer) return sizeof(LOGBRUSH);
  if (size < static_cast<int>(sizeof(LOGBRUSH))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, &it->second, sizeof(LOGBRUSH));
  return sizeof(LOGBRUSH);
}

DWORD GetObjectType(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(G().lock);
  return G().brushes.count(object) ? OBJ_BRUSH : 0;
}
