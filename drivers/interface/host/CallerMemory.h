// Results written to a caller's memory. The addresses were checked for the
// access before the host's mutex was taken; the stores are byte copies, so
// a caller field need not be aligned.
#pragma once

#include <cstdint>
#include <cstring>

namespace caller_memory {

inline void* At(uint64_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }

template <typename T>
inline void Store(uint64_t address, const T& value) {
  if (address) std::memcpy(At(address), &value, sizeof(T));
}

template <typename T>
inline T Load(uint64_t address) {
  T value{};
  if (address) std::memcpy(&value, At(address), sizeof(T));
  return value;
}

// A text built in kernel memory and copied to the caller's buffer of
// `capacity` characters: at most the capacity, always terminated, nothing
// for a buffer at address 0 or of no room.
class Text {
 public:
  static constexpr uint32_t kMaxChars = 260;
  Text(uint64_t address, uint32_t capacity)
      : fAddress(address), fCount(capacity < kMaxChars ? capacity : kMaxChars) {
    fText[0] = 0;
  }
  char16_t* Buffer() { return fText; }
  // Characters the producer may write, the terminating zero included; at
  // least 1 so producers never see an empty buffer.
  uint32_t Count() const { return fCount ? fCount : 1; }
  void Store() {
    if (!fAddress || fCount == 0) return;
    fText[fCount - 1] = 0;
    uint32_t n = 0;
    while (n < fCount && fText[n]) ++n;
    std::memcpy(At(fAddress), fText, (n + 1 < fCount ? n + 1 : fCount) * sizeof(char16_t));
  }

 private:
  uint64_t fAddress;
  uint32_t fCount;
  char16_t fText[kMaxChars];
};

}  // namespace caller_memory
