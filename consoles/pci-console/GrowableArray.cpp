#include "consoles/pci-console/GrowableArray.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/debugapi.h"

namespace {

GrowableArray::Allocator gAllocate = &std::malloc;

void ReportAssert(int line) {
  char text[512];
  std::snprintf(text, sizeof text, "assert failed %s %s %d\n", "", __FILE__, line);
  OutputDebugStringA(text);
}

}  // namespace

void GrowableArray::SetAllocator(Allocator allocate) { gAllocate = allocate ? allocate : &std::malloc; }

GrowableArray::GrowableArray(int16_t elementSize) : fElementSize(elementSize) {}

GrowableArray::~GrowableArray() { std::free(fData); }

void GrowableArray::Append(const void* element) { Replace(element, 1, -1, 0); }

void GrowableArray::RemoveAt(int32_t index) { Replace(nullptr, 0, index, 1); }

void GrowableArray::Replace(const void* source, int32_t n, int32_t position, int32_t remove) {
  const int32_t newCount = n + fCount - remove;
  if (position < 0) position = fCount - remove;
  if (fCapacity < newCount) Resize(fCapacity + (((newCount - fCapacity) | (fIncrement - 1)) + 1));
  const size_t size = static_cast<size_t>(fElementSize);
  if (position + remove < fCount)
    std::memmove(fData + static_cast<size_t>(position + n) * size, fData + static_cast<size_t>(position + remove) * size,
                 static_cast<size_t>(fCount - position - remove) * size);
  if (source && n > 0) std::memcpy(fData + static_cast<size_t>(position) * size, source, static_cast<size_t>(n) * size);
  SetCount(newCount);
}

void GrowableArray::SetCount(int32_t n) {
  if (n < 0) {
    ReportAssert(__LINE__);
    n = 0;
  }
  if (fIncrement <= 0 || (fIncrement & (fIncrement - 1)) != 0) ReportAssert(__LINE__);
  if (fCapacity < n || n + fIncrement < fCapacity) Resize(n);
  fCount = n;
}

void GrowableArray::Resize(int32_t capacity) {
  if (capacity < 0) {
    ReportAssert(__LINE__);
    capacity = 0;
  }
  const size_t bytes = static_cast<size_t>(capacity) * static_cast<size_t>(fElementSize);
  uint8_t* storage = nullptr;
  if (bytes >= 1) {
    storage = static_cast<uint8_t*>(gAllocate(bytes));
    if (!storage) throw kOutOfMemory;
  }
  const size_t old = static_cast<size_t>(fCapacity) * static_cast<size_t>(fElementSize);
  if (storage && fData) std::memcpy(storage, fData, old < bytes ? old : bytes);
  std::free(fData);
  fData = storage;
  fCapacity = capacity;
  if (fCount > capacity) fCount = capacity;
}
