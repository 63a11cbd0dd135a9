#include "video/lib/GlobalMutex.h"

#include "framework/app/Mutex.h"

namespace Orvanta {

namespace {
// Made before any client can call in, and never gone while the library is
// loaded: a library-level static rather than a function-local one, whose
// guard a first use from two threads would have to sort out.
Mutex gGlobalMutex;
// The calling thread's depth of holds.
thread_local int tDepth = 0;
}  // namespace

Mutex& GlobalMutex::Get() { return gGlobalMutex; }

GlobalMutex::WithLock::WithLock() {
  gGlobalMutex.Lock();
  ++tDepth;
}

GlobalMutex::WithLock::~WithLock() {
  --tDepth;
  gGlobalMutex.Unlock();
}

bool GlobalMutex::IsHeldByCurrentThread() { return tDepth > 0; }

GlobalMutex::WithoutOneLevel::WithoutOneLevel() {
  --tDepth;
  gGlobalMutex.Unlock();
}

GlobalMutex::WithoutOneLevel::~WithoutOneLevel() {
  gGlobalMutex.Lock();
  ++tDepth;
}

}  // namespace Orvanta
