// The scoped lock of the service host's connection list: enters the
// critical section when made, leaves it when destroyed.
#pragma once

#include "platform/win32/sync.h"

class WithMutex {
 public:
  explicit WithMutex(CRITICAL_SECTION* section) : fSection(section) { EnterCriticalSection(fSection); }
  virtual ~WithMutex() { LeaveCriticalSection(fSection); }
  WithMutex(const WithMutex&) = delete;
  WithMutex& operator=(const WithMutex&) = delete;

 private:
  CRITICAL_SECTION* fSection;
};
