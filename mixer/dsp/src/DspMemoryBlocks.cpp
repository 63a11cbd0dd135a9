// 32-byte aligned memory blocks of the signal-processing operations: the raw
// address from the run-time allocator is kept in the word just before the
// aligned block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mixer/dsp/Dsp.h"

void* DspMalloc(int64_t size) {
  if (size <= 0) return nullptr;
  unsigned char* raw = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 32 + sizeof(void*)));
  if (!raw) return nullptr;
  // At least one pointer's room before the block for the raw address.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + 31) & ~uintptr_t{31};
  unsigned char* block = reinterpret_cast<unsigned char*>(aligned);
  std::memcpy(block - sizeof(void*), &raw, sizeof(void*));
  return block;
}

void DspFree(void* block) {
  if (!block) return;
  void* raw;
  std::memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

float* DspMallocFloat(int32_t n) {
  if (n <= 0) return nullptr;
  return static_cast<float*>(DspMalloc(static_cast<int64_t>(n) * 4));
}
