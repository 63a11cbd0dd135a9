// Slim reader/writer locks: one pointer-sized word, initialised to
// SRWLOCK_INIT or by InitializeSRWLock and never destroyed. Readers share
// the lock; a writer waiting keeps new readers out, so a stream of
// overlapping readers cannot starve it. A machine thread blocked on one
// counts as asleep, as on a critical section another thread holds.
#pragma once

#include "platform/win32/types.h"

struct SRWLOCK {
  PVOID Ptr;
};
typedef SRWLOCK* PSRWLOCK;
#define SRWLOCK_INIT {nullptr}

void InitializeSRWLock(PSRWLOCK lock);
void AcquireSRWLockExclusive(PSRWLOCK lock);
void AcquireSRWLockShared(PSRWLOCK lock);
BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock);
BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock);
void ReleaseSRWLockExclusive(PSRWLOCK lock);
void ReleaseSRWLockShared(PSRWLOCK lock);
