// A vector of object pointers whose storage comes from the driver's pool, so
// that a failed growth is answered instead of thrown. Kernel lists of the
// host (devices, clients) use it; the caller provides the locking.
#pragma once

#include <cstdint>
#include <cstring>

#include "drivers/interface/shell/DriverPool.h"

template <typename T>
class PtrVector {
 public:
  PtrVector() = default;
  ~PtrVector() { DriverPool::Free(fItems); }
  PtrVector(const PtrVector&) = delete;
  PtrVector& operator=(const PtrVector&) = delete;

  uint32_t Size() const { return fSize; }
  bool Empty() const { return fSize == 0; }
  T* At(uint32_t i) const { return i < fSize ? fItems[i] : nullptr; }
  T* const* Data() const { return fItems; }
  T** MutableData() { return fItems; }

  // Inserts `item` before position `at` (at most Size()); false when the
  // storage cannot grow, the vector is then unchanged.
  bool Insert(uint32_t at, T* item) {
    if (at > fSize) at = fSize;
    if (fSize == fCapacity && !Reserve(fCapacity ? fCapacity * 2 : 8)) return false;
    std::memmove(fItems + at + 1, fItems + at, (fSize - at) * sizeof(T*));
    fItems[at] = item;
    ++fSize;
    return true;
  }
  bool Append(T* item) { return Insert(fSize, item); }
  // Removes position `at`; the later items move up.
  void RemoveAt(uint32_t at) {
    if (at >= fSize) return;
    std::memmove(fItems + at, fItems + at + 1, (fSize - at - 1) * sizeof(T*));
    --fSize;
  }
  // Position of `item`, or Size() when absent.
  uint32_t IndexOf(const T* item) const {
    for (uint32_t i = 0; i < fSize; ++i)
      if (fItems[i] == item) return i;
    return fSize;
  }
  void Clear() { fSize = 0; }
  // Makes this a copy of `other`; false (unchanged) when memory is short.
  bool CopyFrom(const PtrVector& other) {
    if (other.fSize > fCapacity && !Reserve(other.fSize)) return false;
    if (other.fSize) std::memcpy(fItems, other.fItems, other.fSize * sizeof(T*));
    fSize = other.fSize;
    return true;
  }
  bool SameAs(const PtrVector& other) const {
    return fSize == other.fSize && (fSize == 0 || std::memcmp(fItems, other.fItems, fSize * sizeof(T*)) == 0);
  }
  // Exchanges the contents without allocating.
  void Swap(PtrVector& other) {
    T** items = fItems;
    uint32_t size = fSize, capacity = fCapacity;
    fItems = other.fItems;
    fSize = other.fSize;
    fCapacity = other.fCapacity;
    other.fItems = items;
    other.fSize = size;
    other.fCapacity = capacity;
  }

 private:
  bool Reserve(uint32_t capacity) {
    if (capacity <= fCapacity) return true;
    auto** items = static_cast<T**>(DriverPool::Allocate(capacity * sizeof(T*)));
    if (!items) return false;
    if (fSize) std::memcpy(items, fItems, fSize * sizeof(T*));
    DriverPool::Free(fItems);
    fItems = items;
    fCapacity = capacity;
    return true;
  }

  T** fItems = nullptr;
  uint32_t fSize = 0;
  uint32_t fCapacity = 0;
};
