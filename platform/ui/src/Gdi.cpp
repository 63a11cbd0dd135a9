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

static std::atomic<BOOL (*)(HGDIOBJ)> gDeleter{nullptr};

BOOL DeleteObject(HGDIOBJ object) {
  {
    std::lock_guard<std::mutex> lock(G().lock);
    if (G().brushes.erase(object)) return TRUE;
  }
  auto deleter = gDeleter.load();
  return deleter ? deleter(object) : FALSE;
}

void platform::ui::SetGdiObjectDeleter(BOOL (*deleter)(HGDIOBJ object)) { gDeleter.store(deleter); }

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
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
