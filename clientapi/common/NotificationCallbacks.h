// The forms in which a session's notification thread calls the callback
// that a ClientTarget names, by notification kind. The first argument is
// always the target's 64-bit context.
#pragma once

#include <cstdint>

namespace clientapi {

// Kind 0: the period stamp, then the halves of the shared buffer to process
// now and next: their whole 8-byte addresses, since the process's mapping
// of the buffers may lie above 4 GiB.
using BufferSwitchCallback = void (*)(uint64_t context, const void* stamp, uint64_t current, uint64_t other);
// Kinds 1 (event: code, first value, second value) and 2 (MIDI: source word,
// data bytes, count).
using EventCallback = void (*)(uint64_t context, uint32_t first, uint32_t second, uint32_t third);
// Kind 3: the 32-byte period stamp.
using TickCallback = void (*)(uint64_t context, const void* stamp);

template <class F>
uint64_t CallbackWord(F function) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(function));
}
inline uint64_t ContextWord(const void* object) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}

}  // namespace clientapi
