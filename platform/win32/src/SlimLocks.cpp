#include "platform/win32/slim_locks.h"

#include <atomic>
#include <cstdint>

#include "platform/win32/dispatcher.h"

using platform::Dispatcher;

namespace {

// The word: bit 0 a writer holds the lock, bit 1 a writer waits for it,
// the rest the number of readers (in steps of 4).
constexpr uintptr_t kWriter = 1, kWriterWaiting = 2, kReader = 4;

uintptr_t Bits(PVOID word) { return reinterpret_cast<uintptr_t>(word); }
PVOID Word(uintptr_t bits) { return reinterpret_cast<PVOID>(bits); }

bool TakeExclusive(std::atomic_ref<PVOID>& word, PVOID& seen) {
  // Free but for a waiting writer's mark: this writer takes it.
  return (Bits(seen) & ~kWriterWaiting) == 0 && word.compare_exchange_weak(seen, Word(kWriter));
}

bool TakeShared(std::atomic_ref<PVOID>& word, PVOID& seen) {
  return (Bits(seen) & (kWriter | kWriterWaiting)) == 0 && word.compare_exchange_weak(seen, Word(Bits(seen) + kReader));
}

// Takes the lock with `take`; `ready` readies the word seen for a wait on
// it (false: look again at once). The thread counts as asleep from its
// first wait on, until it has the lock.
template <typename Take, typename Ready>
void Acquire(PSRWLOCK lock, Take take, Ready ready) {
  std::atomic_ref<PVOID> word(lock->Ptr);
  bool blocked = false;
  for (;;) {
    PVOID seen = word.load();
    if (take(word, seen)) break;
    if (!ready(word, seen)) continue;
    if (!blocked) Dispatcher::NoteBlockedOutside(blocked = true);
    word.wait(seen);
  }
  if (blocked) Dispatcher::NoteBlockedOutside(false);
}

}  // namespace

void InitializeSRWLock(PSRWLOCK lock) { lock->Ptr = nullptr; }

void AcquireSRWLockExclusive(PSRWLOCK lock) {
  Acquire(lock, TakeExclusive, [](std::atomic_ref<PVOID>& word, PVOID& seen) {
    if ((Bits(seen) & ~kWriterWaiting) == 0) return false;  // lost a race for a free lock
    if (Bits(seen) & kWriterWaiting) return true;
    // Keeps new readers out until this writer had its turn.
    const PVOID marked = Word(Bits(seen) | kWriterWaiting);
    if (!word.compare_exchange_weak(seen, marked)) return false;
    seen = marked;
    return true;
  });
}

void AcquireSRWLockShared(PSRWLOCK lock) {
  Acquire(lock, TakeShared,
          [](std::atomic_ref<PVOID>&, PVOID& seen) { return (Bits(seen) & (kWriter | kWriterWaiting)) != 0; });
}

BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock) {
  std::atomic_ref<PVOID> word(lock->Ptr);
  PVOID seen = nullptr;
  return word.compare_exchange_strong(seen, Word(kWriter)) ? 1 : 0;
}

BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock) {
  std::atomic_ref<PVOID> word(lock->Ptr);
  PVOID seen = word.load();
  while ((Bits(seen) & (kWriter | kWriterWaiting)) == 0)
    if (word.compare_exchange_weak(seen, Word(Bits(seen) + kReader))) return 1;
  return 0;
}

void ReleaseSRWLockExclusive(PSRWLOCK lock) {
  std::atomic_ref<PVOID> word(lock->Ptr);
  // Clears the waiting mark too: the writers still waiting set it again.
  word.store(nullptr);
  word.notify_all();
}

void ReleaseSRWLockShared(PSRWLOCK lock) {
  std::atomic_ref<PVOID> word(lock->Ptr);
  PVOID seen = word.load();
  while (!word.compare_exchange_weak(seen, Word(Bits(seen) - kReader))) {
  }
  word.notify_all();
}
