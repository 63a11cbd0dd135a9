#include "framework/app/AutoVMBuffer.h"

#include <cstdint>
#include <cstdlib>

namespace Orvanta {

AutoVMBuffer::AutoVMBuffer(size_t size) {
  if (size > SIZE_MAX - 63) return;
  fRaw = std::malloc(size + 63);
  if (!fRaw) return;
  uintptr_t raw = reinterpret_cast<uintptr_t>(fRaw);
  fStart = reinterpret_cast<void*>((raw + 63) & ~static_cast<uintptr_t>(63));
  fSize = size;
}

AutoVMBuffer::~AutoVMBuffer() { std::free(fRaw); }

}  // namespace Orvanta
