// The PCI audio console's one container: a contiguous array of fixed-size
// plain records, grown in blocks of `increment` elements and shrunk to its
// count once it holds more than one block of spare room. Elements are
// copied as bytes; no constructor or destructor of an element runs.
// Assertion failures go to the debugger output ("assert failed ...") and
// the operation goes on with a corrected value; running out of memory
// throws the console's application error 3 and keeps the array as it was.
#pragma once

#include <cstddef>
#include <cstdint>

class GrowableArray {
 public:
  static constexpr uint32_t kOutOfMemory = 3;

  explicit GrowableArray(int16_t elementSize);
  ~GrowableArray();
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;

  void Append(const void* element);
  void RemoveAt(int32_t index);
  void SetCount(int32_t n);
  // Copies `n` elements from `source` to `position` in place of `remove`
  // elements there; a negative position is count - remove.
  void Replace(const void* source, int32_t n, int32_t position, int32_t remove);
  // Room for exactly `capacity` elements; the count is cut to it.
  void Resize(int32_t capacity);

  int32_t Count() const { return fCount; }
  int32_t Capacity() const { return fCapacity; }
  int16_t ElementSize() const { return fElementSize; }
  // Element i (not bounds-checked).
  void* At(int32_t i) { return fData + static_cast<ptrdiff_t>(i) * fElementSize; }
  const void* At(int32_t i) const { return fData + static_cast<ptrdiff_t>(i) * fElementSize; }
  template <class T>
  T& Item(int32_t i) {
    return *static_cast<T*>(At(i));
  }
  template <class T>
  const T& Item(int32_t i) const {
    return *static_cast<const T*>(At(i));
  }

  // The storage allocator; tests put one in that fails.
  using Allocator = void* (*)(size_t bytes);
  static void SetAllocator(Allocator allocate);

 private:
  uint8_t* fData = nullptr;
  int32_t fCapacity = 0;
  int32_t fIncrement = 4;
  int16_t fElementSize;
  int32_t fCount = 0;
};
